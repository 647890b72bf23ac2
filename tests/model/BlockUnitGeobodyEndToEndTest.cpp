// Block units, geobodies, blocks, horizons and wellbore surfaces end to
// end: colours that older files keep on geometries, the geometry the older
// writers must invent, nested lists read and relinked, and whole models
// opened and torn down.

#include "BlockUnitRecordBytes.h"
#include "IJSurfaceRecordBytes.h"
#include "MainModelFile.h"
#include "ModelInForm.h"
#include "RecordBytes.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "WireframeRecordBytes.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueIJSurface.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueColor.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueGeobody.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"
#include "model/RescueSurface.h"
#include "model/RescueWellbore.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

constexpr int kSentinel = 4711;

// --- hand-laid records --------------------------------------------------------

using unittest::ColourField;
using unittest::ColourFields;
using unittest::ColourRecord;
using unittest::CubeGrid;
using unittest::GeometryFile;

const ColourFields kTeal{"Teal", 0.0f, 0.5f, 0.5f};

// A geometry record of versions 14 to 27: id and grid (the body lives in
// the geometry file).
void GeometryRecord(RecordBytes& r, int id, int gridId, int count = 2) {
    r.Comment("; Geometry").Int(id);
    CubeGrid(r, gridId, count);
}

// A block unit of block 1 and unit 4 without horizon surfaces, property
// groups, macro volumes or properties, holding the given geometry records.
RecordBytes BlockUnitRecord(bool binary, int version, int id, const RecordBytes& geometries,
                            int geometryCount, const ColourFields* colour) {
    RecordBytes r(binary, version);
    r.Comment("; Block Unit").Int(id).Int(1).Int(4).Int(0).Int(0).Int(0);
    r.Int(geometryCount).Append(geometries);
    r.Int(0); // macro volumes
    if (version >= 11 && version <= 27) r.Int(0);
    if (version >= 22) ColourField(r, colour);
    return r.EodFrom37();
}

// A model with side files in a temporary directory that loads geometry at
// relink, its block 1 and the open's registries.
struct UnitModel {
    vtest::TempDir dir;
    RescueIOContext context;
    RescueIdRegistry grids, properties, volumes, sides, parts, geobodyVolumes, groups;
    std::unique_ptr<RescueModel> model;
    RescueBlock* block = nullptr;

    UnitModel(bool binary, int version) {
        model = vtest::ModelInForm(context, dir, binary, version);
        model->WriteVersion = version;
        model->LoadGeometryAtRelink = 1;
        context.CurrentModel = model.get();
        context.GridRegistry = &grids;
        context.PropertyRegistry = &properties;
        context.MacroVolumeRegistry = &volumes;
        context.BlockUnitSideRegistry = &sides;
        context.GeobodyPartRegistry = &parts;
        context.GeobodyVolumeRegistry = &geobodyVolumes;
        context.PropertyGroupRegistry = &groups;
        block = static_cast<RescueBlock*>(
            surftest::NewHolder(context, RescueTypeBlock, model.get(), 1));
        model->Blocks->Append(block);
    }
    ~UnitModel() {
        model.reset();
        context.CurrentModel = nullptr;
        context.GridRegistry = context.PropertyRegistry = nullptr;
        context.MacroVolumeRegistry = context.BlockUnitSideRegistry = nullptr;
        context.GeobodyPartRegistry = context.GeobodyVolumeRegistry = nullptr;
        context.PropertyGroupRegistry = nullptr;
    }
    std::string GeometryPath(int id) const { return RescueSideFile::Name(model->BasePath, id); }

    // Reads the record (followed by the sentinel) at its version.
    template <class T> T* Read(const RecordBytes& record) {
        RecordBytes bytes = record;
        bytes.Int(kSentinel);
        auto file = StreamOf(bytes.Bytes());
        context.ReadFileVersion = record.Version();
        auto* object = new T(context, file.get());
        EXPECT_FALSE(context.StreamFailed()) << context.GetErrorText();
        EXPECT_EQ(context.ReadInt(file.get()), kSentinel);
        return object;
    }
    RescueBlockUnit* AddBlockUnit(const RecordBytes& record) {
        auto* blockUnit = Read<RescueBlockUnit>(record);
        block->BlockUnits->Append(blockUnit);
        blockUnit->Relink(block);
        return blockUnit;
    }
    template <class T> std::string Written(T* object, int version) {
        context.FileVersion = version;
        auto out = EmptyStream();
        object->Write(out.get());
        return Contents(out.get());
    }
};

RescueGeometry* GeometryOf(RescueObjectList* geometries, int index) {
    return dynamic_cast<RescueGeometry*>(geometries->GetItem(index));
}

void ExpectColour(const RescueColor* colour, const ColourFields& c, const std::string& where) {
    ASSERT_NE(colour, nullptr) << where;
    EXPECT_STREQ(colour->name->GetText(), c.name.c_str()) << where;
    EXPECT_FLOAT_EQ(colour->components[0], c.red) << where;
    EXPECT_FLOAT_EQ(colour->components[1], c.green) << where;
    EXPECT_FLOAT_EQ(colour->components[2], c.blue) << where;
}

// --- block-unit colours -------------------------------------------------------

// Versions 15 to 21 keep the colour in the geometry's body (18 on, as
// here, with the geometry in its own file): relinking moves it to the block
// unit, and writing at the same version copies it back into the geometry
// file.
TEST(BlockUnitColour, Versions20And21TakeItFromTheGeometryAndWriteItBackThere) {
    for (bool binary : {false, true}) {
        for (int version : {20, 21}) {
            const std::string where = std::to_string(version) + (binary ? " binary" : " text");
            UnitModel m(binary, version);
            vtest::WriteFile(m.GeometryPath(80),
                             GeometryFile(binary, version, 41, 2, -999, &kTeal));
            RecordBytes geometry(binary, version);
            GeometryRecord(geometry, 80, 60);
            const RecordBytes record = BlockUnitRecord(binary, version, 70, geometry, 1, nullptr);
            RescueBlockUnit* blockUnit = m.AddBlockUnit(record);
            RescueGeometry* g = GeometryOf(blockUnit->Geometries, 0);
            ASSERT_NE(g, nullptr);
            ASSERT_EQ(g->Loaded, 1) << m.context.GetErrorText();
            ExpectColour(blockUnit->Color, kTeal, where);
            EXPECT_EQ(g->Color, nullptr) << where;

            EXPECT_EQ(m.Written(blockUnit, version), record.Bytes()) << where;
            ExpectColour(g->Color, kTeal, where);
            EXPECT_NE(g->Color, blockUnit->Color) << "a copy, not the block unit's own";
            EXPECT_EQ(vtest::ReadFile(m.GeometryPath(80)),
                      GeometryFile(binary, version, 42, 2, -999, &kTeal))
                << where;
            EXPECT_STREQ(m.context.GetErrorText(), "") << where;
        }
    }
}

// A block unit without colour takes the colour away from its geometries
// when written at 15 to 21.
TEST(BlockUnitColour, WithoutOneTheGeometriesLoseTheirsAtVersion21) {
    UnitModel m(true, 20);
    vtest::WriteFile(m.GeometryPath(80), GeometryFile(true, 20, 5, 2, -999, nullptr));
    RecordBytes geometry(true, 20);
    GeometryRecord(geometry, 80, 60);
    RescueBlockUnit* blockUnit =
        m.AddBlockUnit(BlockUnitRecord(true, 20, 70, geometry, 1, nullptr));
    EXPECT_EQ(blockUnit->Color, nullptr);
    RescueGeometry* g = GeometryOf(blockUnit->Geometries, 0);
    ASSERT_NE(g, nullptr);
    RecordBytes colourBytes(true, 20);
    ColourRecord(colourBytes, kTeal);
    auto colourFile = StreamOf(colourBytes.Bytes());
    g->SetColor(new RescueColor(m.context, colourFile.get()));
    ASSERT_NE(g->Color, nullptr);

    m.model->WriteVersion = 21;
    RecordBytes written(true, 21);
    GeometryRecord(written, 80, 60);
    EXPECT_EQ(m.Written(blockUnit, 21), BlockUnitRecord(true, 21, 70, written, 1, nullptr).Bytes());
    EXPECT_EQ(g->Color, nullptr);
    EXPECT_EQ(vtest::ReadFile(m.GeometryPath(80)), GeometryFile(true, 21, 6, 2, -999, nullptr));
}

// Version 22 keeps the colour in the block unit's own record: relinking
// leaves the geometry alone, and only writing below 22 copies it there.
TEST(BlockUnitColour, Version22KeepsItInTheRecordAndCopiesItOnlyBelow22) {
    for (bool binary : {false, true}) {
        const std::string where = binary ? "binary" : "text";
        UnitModel m(binary, 22);
        vtest::WriteFile(m.GeometryPath(80), GeometryFile(binary, 22, 7, 2, -999, nullptr));
        RecordBytes geometry(binary, 22);
        GeometryRecord(geometry, 80, 60);
        const RecordBytes record = BlockUnitRecord(binary, 22, 70, geometry, 1, &kTeal);
        RescueBlockUnit* blockUnit = m.AddBlockUnit(record);
        RescueGeometry* g = GeometryOf(blockUnit->Geometries, 0);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->Loaded, 1) << m.context.GetErrorText();
        ExpectColour(blockUnit->Color, kTeal, where);
        EXPECT_EQ(g->Color, nullptr) << where;

        EXPECT_EQ(m.Written(blockUnit, 22), record.Bytes()) << where;
        EXPECT_EQ(g->Color, nullptr) << where;
        EXPECT_EQ(vtest::ReadFile(m.GeometryPath(80)),
                  GeometryFile(binary, 22, 8, 2, -999, nullptr))
            << where;

        m.model->WriteVersion = 21;
        RecordBytes older(binary, 21);
        GeometryRecord(older, 80, 60);
        EXPECT_EQ(m.Written(blockUnit, 21),
                  BlockUnitRecord(binary, 21, 70, older, 1, nullptr).Bytes())
            << where;
        ExpectColour(g->Color, kTeal, where);
        EXPECT_EQ(vtest::ReadFile(m.GeometryPath(80)), GeometryFile(binary, 21, 9, 2, -999, &kTeal))
            << where;
        ExpectColour(blockUnit->Color, kTeal, where);
    }
}

// --- the geometry that older writers need ---------------------------------------

struct DefaultGeometryCase {
    int version;
    bool created;
};

// Only a colour flag of exactly 1 announces a colour record: after a flag
// of 2 the record goes on with its keyed block.
TEST(BlockUnitColour, OnlyAFlagOfOneReadsAColourRecord) {
    for (bool binary : {false, true}) {
        for (int version : {22, 37}) {
            const std::string where = std::to_string(version) + (binary ? " binary" : " text");
            UnitModel m(binary, version);
            RecordBytes r(binary, version);
            r.Comment("; Block Unit").Int(70).Int(1).Int(4).Int(0).Int(0).Int(0);
            r.Int(0).Int(0);             // geometries, macro volumes
            if (version <= 27) r.Int(0); // properties
            r.Int(2).EodFrom37();        // colour flag 2
            std::unique_ptr<RescueBlockUnit> blockUnit(m.Read<RescueBlockUnit>(r));
            EXPECT_EQ(blockUnit->Color, nullptr) << where;
        }
    }
}

// Below write version 23 a block unit without geometry is written with a new
// 10 x 10 x 10 one (orientation 2, low bounds 0, missing value -9999) whose
// body goes to its geometry file; from 23 on the count 0 is written.
TEST(BlockUnitWriter, WithoutGeometryBelow23ItCreatesATenCubedOne) {
    for (bool binary : {false, true}) {
        for (const DefaultGeometryCase c :
             {DefaultGeometryCase{20, true}, DefaultGeometryCase{22, true},
              DefaultGeometryCase{23, false}, DefaultGeometryCase{37, false}}) {
            const std::string where = std::to_string(c.version) + (binary ? " binary" : " text");
            UnitModel m(binary, 23);
            const RecordBytes record =
                BlockUnitRecord(binary, 23, 70, RecordBytes(binary, 23), 0, nullptr);
            RescueBlockUnit* blockUnit = m.AddBlockUnit(record);
            ASSERT_EQ(blockUnit->Geometries->Count(), 0);
            m.model->WriteVersion = c.version;
            const std::string written = m.Written(blockUnit, c.version);
            ASSERT_EQ(blockUnit->Geometries->Count(), c.created ? 1 : 0) << where;
            if (!c.created) {
                EXPECT_EQ(written, BlockUnitRecord(binary, c.version, 70,
                                                   RecordBytes(binary, c.version), 0, nullptr)
                                       .Bytes())
                    << where;
                continue;
            }
            RescueGeometry* g = GeometryOf(blockUnit->Geometries, 0);
            ASSERT_NE(g, nullptr);
            ASSERT_NE(g->Grid, nullptr);
            EXPECT_EQ(g->Model, m.model.get()) << where;
            RecordBytes geometry(binary, c.version);
            geometry.Comment("; Geometry").Int(g->id);
            CubeGrid(geometry, g->Grid->id, 10, 0);
            EXPECT_EQ(written, BlockUnitRecord(binary, c.version, 70, geometry, 1, nullptr).Bytes())
                << where;
            EXPECT_EQ(vtest::ReadFile(m.GeometryPath(g->id)),
                      GeometryFile(binary, c.version, 1, 10, -9999, nullptr))
                << where;
            EXPECT_STREQ(m.context.GetErrorText(), "") << where;
        }
    }
}

// A block unit that never reached a model has none to make a geometry in:
// the writer refuses with the library's message before it writes anything,
// and keeps nothing it made on the way.
TEST(BlockUnitWriter, WithoutAModelItRefusesToInventAGeometry) {
    RecordBytes record = BlockUnitRecord(true, 23, 70, RecordBytes(true, 23), 0, nullptr);
    vtest::RecordReader reader(record);
    RescueBlockUnit blockUnit(reader.context, reader.file.get());
    ASSERT_FALSE(reader.context.StreamFailed());
    reader.context.FileVersion = 22;
    auto out = EmptyStream();
    try {
        blockUnit.Write(out.get());
        ADD_FAILURE() << "no message thrown";
    } catch (const RescueException& message) {
        EXPECT_STREQ(message.what(), "A new RescueGeometry needs a model with an I/O context.");
    }
    EXPECT_EQ(Contents(out.get()), "");
    EXPECT_EQ(blockUnit.Geometries->Count(), 0);
    // From 23 on it needs none.
    reader.context.FileVersion = 23;
    blockUnit.Write(out.get());
    EXPECT_EQ(Contents(out.get()), record.Bytes());
}

// --- geobody parts: colours and writers -------------------------------------------

// A geobody "Channel" with one part of the given geometries, without
// property groups, volumes, properties or block units.
RecordBytes GeobodyRecord(bool binary, int version, const RecordBytes& geometries,
                          int geometryCount, const ColourFields* colour) {
    RecordBytes r(binary, version);
    r.Comment("; RescueGeobody").Int(55).Int(7).String("Channel").Int(0).Int(1);
    r.Comment("; RescueGeobodyPart").Int(60).Int(0);
    r.Int(geometryCount).Append(geometries);
    r.Int(0);                   // volumes
    if (version < 28) r.Int(0); // properties of older files
    r.Int(0);                   // block units
    if (version >= 22) ColourField(r, colour);
    r.EodFrom37();        // the part's block
    return r.EodFrom37(); // the geobody's block
}

RescueGeobodyPart* FirstPart(RescueGeobody* geobody) {
    return static_cast<RescueGeobodyPart*>(geobody->Parts->GetItem(0));
}

// Versions 20 and 21 keep a part's colour on its first geometry: relinking
// moves it to the part; writing at the same version puts a copy back.
TEST(GeobodyPartColour, Versions20And21TakeItFromTheFirstGeometry) {
    for (bool binary : {false, true}) {
        for (int version : {20, 21}) {
            const std::string where = std::to_string(version) + (binary ? " binary" : " text");
            UnitModel m(binary, version);
            vtest::WriteFile(m.GeometryPath(80), GeometryFile(binary, version, 3, 2, -999, &kTeal));
            vtest::WriteFile(m.GeometryPath(81),
                             GeometryFile(binary, version, 3, 2, -999, nullptr));
            RecordBytes geometries(binary, version);
            GeometryRecord(geometries, 80, 60);
            GeometryRecord(geometries, 81, 61);
            const RecordBytes record = GeobodyRecord(binary, version, geometries, 2, nullptr);
            auto* geobody = m.Read<RescueGeobody>(record);
            m.model->Geobodies->Append(geobody);
            geobody->Relink(m.model.get());
            RescueGeobodyPart* part = FirstPart(geobody);
            RescueGeometry* first = GeometryOf(part->Geometries, 0);
            RescueGeometry* second = GeometryOf(part->Geometries, 1);
            ASSERT_TRUE(first && second) << where;
            ASSERT_EQ(first->Loaded, 1) << m.context.GetErrorText();
            ExpectColour(part->Color, kTeal, where);
            EXPECT_EQ(first->Color, nullptr) << where;
            EXPECT_EQ(second->Color, nullptr) << where;
            EXPECT_EQ(first->OwnerGeobodyPart, part) << where;

            EXPECT_EQ(m.Written(geobody, version), record.Bytes()) << where;
            ExpectColour(first->Color, kTeal, where);
            ExpectColour(second->Color, kTeal, where);
            for (int id : {80, 81}) {
                EXPECT_EQ(vtest::ReadFile(m.GeometryPath(id)),
                          GeometryFile(binary, version, 4, 2, -999, &kTeal))
                    << where << " " << id;
            }
            EXPECT_STREQ(m.context.GetErrorText(), "") << where;
        }
    }
}

std::vector<RescueObject*> Members(RescueTypedSet* set) {
    std::vector<RescueObject*> members;
    for (int n = 0; n < set->Count(); ++n) members.push_back(set->GetItem(n));
    return members;
}

// Parts 60 and 61 both lie in block units 70 and 71. A block unit that is
// destroyed leaves the sets of both parts, and a part that is destroyed
// leaves the set of the block unit that is left.
TEST(GeobodyPartBlockUnits, DestroyingEitherSideLeavesTheOthersSets) {
    for (bool binary : {false, true}) {
        const std::string where = binary ? "binary" : "text";
        UnitModel m(binary, 37);
        RescueBlockUnit* first =
            m.AddBlockUnit(BlockUnitRecord(binary, 37, 70, RecordBytes(binary, 37), 0, nullptr));
        RescueBlockUnit* second =
            m.AddBlockUnit(BlockUnitRecord(binary, 37, 71, RecordBytes(binary, 37), 0, nullptr));
        RecordBytes r(binary, 37);
        r.Comment("; RescueGeobody").Int(55).Int(7).String("Channel").Int(0).Int(2);
        for (int part : {60, 61}) {
            r.Comment("; RescueGeobodyPart").Int(part).Int(0).Int(0).Int(0); // no groups, ...
            r.Int(2).Int(70).Int(71).Int(0).Eod();                           // block units, colour
        }
        r.Eod();
        auto* geobody = m.Read<RescueGeobody>(r);
        m.model->Geobodies->Append(geobody);
        geobody->Relink(m.model.get());
        auto* part60 = static_cast<RescueGeobodyPart*>(geobody->Parts->GetItem(0));
        auto* part61 = static_cast<RescueGeobodyPart*>(geobody->Parts->GetItem(1));
        const std::vector<RescueObject*> both = {part60, part61};
        ASSERT_EQ(Members(first->Geobodies), both) << where;
        ASSERT_EQ(Members(second->Geobodies), both) << where;
        ASSERT_EQ(Members(part61->BlockUnits), (std::vector<RescueObject*>{first, second}));

        m.block->BlockUnits->Remove(first);
        delete first;
        EXPECT_EQ(Members(part60->BlockUnits), std::vector<RescueObject*>{second}) << where;
        EXPECT_EQ(Members(part61->BlockUnits), std::vector<RescueObject*>{second}) << where;
        EXPECT_EQ(Members(second->Geobodies), both) << where;

        geobody->Parts->Remove(part60);
        delete part60;
        EXPECT_EQ(Members(second->Geobodies), std::vector<RescueObject*>{part61}) << where;
        EXPECT_EQ(Members(part61->BlockUnits), std::vector<RescueObject*>{second}) << where;

        // Detaching takes each out of the other's set.
        part61->DetachBlockUnit(second);
        EXPECT_EQ(second->Geobodies->Count(), 0) << where;
        EXPECT_EQ(part61->BlockUnits->Count(), 0) << where;
    }
}

struct PartWriterCase {
    int version;
    bool created;
    bool copied;
};

// A part without geometry written below 23 gets a 10 x 10 x 10 geometry of
// its own; at 21 that geometry takes a copy of the part's colour, at 22 the
// colour is written in the part's record instead.
TEST(GeobodyPartWriter, WritesAtVersions21To23) {
    for (bool binary : {false, true}) {
        for (const PartWriterCase c :
             {PartWriterCase{21, true, true}, PartWriterCase{22, true, false},
              PartWriterCase{23, false, false}}) {
            const std::string where = std::to_string(c.version) + (binary ? " binary" : " text");
            UnitModel m(binary, 23);
            auto* geobody = m.Read<RescueGeobody>(
                GeobodyRecord(binary, 23, RecordBytes(binary, 23), 0, &kTeal));
            m.model->Geobodies->Append(geobody);
            geobody->Relink(m.model.get());
            RescueGeobodyPart* part = FirstPart(geobody);
            ExpectColour(part->Color, kTeal, where);
            m.model->WriteVersion = c.version;
            const std::string written = m.Written(geobody, c.version);
            ASSERT_EQ(part->Geometries->Count(), c.created ? 1 : 0) << where;
            if (!c.created) {
                EXPECT_EQ(written, GeobodyRecord(binary, c.version, RecordBytes(binary, c.version),
                                                 0, &kTeal)
                                       .Bytes())
                    << where;
                continue;
            }
            RescueGeometry* g = GeometryOf(part->Geometries, 0);
            ASSERT_NE(g, nullptr);
            ASSERT_NE(g->Grid, nullptr);
            EXPECT_EQ(g->OwnerGeobodyPart, part) << where;
            EXPECT_EQ(g->Model, m.model.get()) << where;
            RecordBytes geometry(binary, c.version);
            geometry.Comment("; Geometry").Int(g->id);
            CubeGrid(geometry, g->Grid->id, 10, 0);
            EXPECT_EQ(written, GeobodyRecord(binary, c.version, geometry, 1, &kTeal).Bytes())
                << where;
            if (c.copied) {
                ExpectColour(g->Color, kTeal, where);
                EXPECT_NE(g->Color, part->Color);
            } else {
                EXPECT_EQ(g->Color, nullptr) << where;
            }
            EXPECT_EQ(vtest::ReadFile(m.GeometryPath(g->id)),
                      GeometryFile(binary, c.version, 1, 10, -9999, c.copied ? &kTeal : nullptr))
                << where;
            ExpectColour(part->Color, kTeal, where);
        }
    }
}

// --- whole models -------------------------------------------------------------------

// A model opened from a main file written into a directory of its own; the
// model goes before its context.
struct OpenedModel {
    vtest::TempDir dir;
    std::unique_ptr<RescueIOContext> context = std::make_unique<RescueIOContext>();
    std::unique_ptr<RescueModel> model;

    // sideFiles writes the side files of the model whose base path it is
    // given.
    OpenedModel(const vtest::MainFileSpec& spec, const std::string& wireframe = "",
                const std::function<void(const std::string&)>& sideFiles = {}) {
        mkdir(dir.File("field").c_str(), 0755);
        const std::string main = dir.File(spec.binary ? "field/field.bin" : "field/field.txt");
        vtest::WriteFile(main, vtest::MainModelFile(spec));
        if (sideFiles) sideFiles(main);
        if (!wireframe.empty()) vtest::WriteFile(main + ".wireframe", wireframe);
        if (!wireframe.empty()) context->DeferGeometryData = 0;
        model.reset(RescueOpenModel(*context, dir.File("field").c_str()));
    }
    ~OpenedModel() {
        model.reset();
        context.reset();
    }
};

using ijtest::SurfacePart;

void SectionRecord(RecordBytes& r, int id, int ijId, int gridId) {
    r.Comment("; Section");
    SurfacePart(r, 1, ijId, gridId);
    r.Int(id).String("Fault " + std::to_string(id)).EodFrom37();
}

void HorizonSurfaceRecord(RecordBytes& r, int id, int ijId, int gridId, int first = 0,
                          int second = 0) {
    SurfacePart(r, 4, ijId, gridId);
    r.Int(id).Int(first).Int(second).EodFrom37();
}

// A horizon record: neighbour ints as its version holds them, then the
// block-unit horizon surfaces laid out by the caller.
void HorizonHead(RecordBytes& r, int id, const std::string& name) {
    r.Int(id).String(name);
    if (r.Version() < 30) r.Int(0).Int(0);
    if (r.Version() >= 28 && r.Version() < 30) r.Int(0).Int(0);
}

void WellboreSurfaceRecord(RecordBytes& r, int surfaceId) {
    const float f = static_cast<float>(surfaceId);
    r.Int(surfaceId).Float(f).Float(2 * f).Float(3 * f).EodFrom37();
}

// A wellbore of three stations without samplings, meeting the surfaces of
// the given ids at (id, 2 id, 3 id).
void WellboreRecord(RecordBytes& r, int id, const std::vector<int>& surfaceIds) {
    vtest::GridRecord(r, 200, 0, {{.lowBound = 1, .count = 3}});
    r.Int(id);
    r.Comment("; Triplet Array").Float(-999).Int(250).EodFrom37();
    r.String("Well A").Int(0);
    r.Int(static_cast<int>(surfaceIds.size()));
    for (int surfaceId : surfaceIds) WellboreSurfaceRecord(r, surfaceId);
    r.EodFrom37();
}

RescueIJSurface* FirstIJ(RescueObjectList* surfaces, int index) {
    auto* surface = dynamic_cast<RescueSurface*>(surfaces->GetItem(index));
    return surface ? surface->FirstIJSurface() : nullptr;
}

// Wellbore surfaces name an IJ surface from version 23 on and the surface
// that owns it before: the model finds horizons' IJ surfaces before
// sections' and block-unit horizon surfaces before sections, and the
// writer stores whichever its version asks for.
TEST(WellboreSurfaceEndToEnd, RelinkedThroughHorizonsAndSectionsAndWrittenInBothForms) {
    for (const vtest::Form form :
         {vtest::Form{true, 22}, vtest::Form{false, 22}, vtest::Form{true, 23},
          vtest::Form{false, 23}, vtest::Form{true, 37}}) {
        const std::string where =
            std::to_string(form.version) + (form.binary ? " binary" : " text");
        const bool older = form.version < 23;
        vtest::MainFileSpec spec;
        spec.binary = form.binary;
        spec.version = form.version;
        // Horizon 5 holds block-unit horizon surfaces 40 and 50; sections 16
        // and 40 follow, section 40's IJ surface sharing its id with the one
        // of horizon surface 40.
        RecordBytes horizons(form.binary, form.version);
        horizons.Int(1);
        HorizonHead(horizons, 5, "Top Ness");
        horizons.Int(2);
        HorizonSurfaceRecord(horizons, 40, 140, 300);
        HorizonSurfaceRecord(horizons, 50, 150, 310);
        horizons.EodFrom37();
        RecordBytes sections(form.binary, form.version);
        sections.Int(2);
        SectionRecord(sections, 16, 116, 320);
        SectionRecord(sections, 40, 140, 330);
        const std::vector<int> named =
            older ? std::vector<int>{16, 40, 50, 999} : std::vector<int>{116, 140, 150, 999};
        RecordBytes wellbores(form.binary, form.version);
        wellbores.Int(1);
        WellboreRecord(wellbores, 120, named);
        spec.payloads[vtest::MainSection::Horizons] = horizons.Bytes();
        spec.payloads[vtest::MainSection::Sections] = sections.Bytes();
        spec.payloads[vtest::MainSection::Wellbores] = wellbores.Bytes();

        OpenedModel opened(spec);
        ASSERT_NE(opened.model, nullptr) << opened.context->GetErrorText();
        EXPECT_STREQ(opened.context->GetErrorText(), "") << where;
        RescueModel& model = *opened.model;
        auto* horizon = dynamic_cast<RescueHorizon*>(model.Horizons->GetItem(0));
        ASSERT_NE(horizon, nullptr);
        RescueIJSurface* section16 = FirstIJ(model.Sections, 0);
        RescueIJSurface* section40 = FirstIJ(model.Sections, 1);
        RescueIJSurface* horizon40 = FirstIJ(horizon->BlockUnitHorizonSurfaces, 0);
        RescueIJSurface* horizon50 = FirstIJ(horizon->BlockUnitHorizonSurfaces, 1);
        ASSERT_TRUE(section16 && section40 && horizon40 && horizon50) << where;
        if (!older) {
            EXPECT_EQ(horizon->FindIJSurface(140), horizon40) << where;
            EXPECT_EQ(horizon->FindIJSurface(150), horizon50) << where;
            EXPECT_EQ(horizon->FindIJSurface(116), nullptr) << where;
        }

        auto* wellbore = dynamic_cast<RescueWellbore*>(model.Wellbores->GetItem(0));
        ASSERT_NE(wellbore, nullptr);
        ASSERT_EQ(wellbore->Surfaces.Count(), 4) << where;
        const std::vector<RescueIJSurface*> met = {section16, horizon40, horizon50, nullptr};
        for (int n = 0; n < 4; ++n) {
            auto* surface = static_cast<RescueWellboreSurface*>(wellbore->Surfaces.GetItem(n));
            EXPECT_EQ(surface->Wellbore, wellbore) << where << " " << n;
            EXPECT_EQ(surface->IJSurface, static_cast<RescueObject*>(met[n])) << where << " " << n;
            if (met[n]) {
                EXPECT_EQ(met[n]->WellboreSurfaces->Count(), 1) << where << " " << n;
                EXPECT_EQ(met[n]->WellboreSurfaces->GetItem(0), surface) << where << " " << n;
            }
        }
        EXPECT_EQ(section40->WellboreSurfaces->Count(), 0) << where;

        // Written at 22 each names the surface owning its IJ surface; from 23
        // on the IJ surface itself (for a version-22 model, the ids the IJ
        // surfaces took when read); one that met nothing keeps its id.
        for (int write : {22, 23, 37}) {
            opened.context->FileVersion = write;
            opened.context->BinaryFlag = form.binary ? 1 : 0;
            const std::vector<int> ids =
                write < 23 ? std::vector<int>{16, 40, 50, 999}
                           : std::vector<int>{section16->id, horizon40->id, horizon50->id, 999};
            auto out = EmptyStream();
            RecordBytes expected(form.binary, write);
            for (int n = 0; n < 4; ++n) {
                static_cast<RescueWellboreSurface*>(wellbore->Surfaces.GetItem(n))
                    ->Write(out.get());
                const float f = static_cast<float>(named[n]);
                expected.Int(ids[n]).Float(f).Float(2 * f).Float(3 * f).EodFrom37();
            }
            EXPECT_EQ(Contents(out.get()), expected.Bytes()) << where << " written at " << write;
        }
        if (!older) {
            EXPECT_EQ(section16->id, 116);
        }

        // A section that goes takes its IJ surface's links along.
        RescueObject* first = model.Sections->GetItem(0);
        model.Sections->Remove(first);
        delete first;
        EXPECT_EQ(static_cast<RescueWellboreSurface*>(wellbore->Surfaces.GetItem(0))->IJSurface,
                  nullptr)
            << where;
        // The sanitizer build sees any link reached after its target went.
        opened.model.reset();
    }
}

// A block unit of versions 23 and later without geometry, macro volumes or
// property groups, with its links.
void LinkedBlockUnit(RecordBytes& r, int id, int blockId, int unitId, int firstSurface,
                     int secondSurface) {
    r.Comment("; Block Unit").Int(id).Int(blockId).Int(unitId).Int(firstSurface);
    r.Int(secondSurface).Int(0).Int(0).Int(0);
    if (r.Version() <= 27) r.Int(0); // properties
    r.Int(0).EodFrom37();            // no colour
}

void UnitRecord(RecordBytes& r, int id, const std::string& name) {
    r.Comment("; Unit").Int(id).String(name);
    if (r.Version() < 30) r.Int(0).Int(0);
    if (r.Version() >= 25 && r.Version() < 30) r.Int(0).Int(0);
    r.Int(0).EodFrom37();
}

// Block 1 holds block units 70 (unit 4) and 71 (unit 6); horizon 5 holds
// the block-unit horizon surfaces 40 (between 70 and 71) and 50 (below 71;
// its second block unit 999 does not exist). Read, relinked and written
// back.
TEST(BlocksAndHorizons, NonEmptyListsAreReadRelinkedAndWrittenBack) {
    for (const vtest::Form form :
         {vtest::Form{true, 23}, vtest::Form{false, 29}, vtest::Form{true, 37}}) {
        const std::string where =
            std::to_string(form.version) + (form.binary ? " binary" : " text");
        vtest::MainFileSpec spec;
        spec.binary = form.binary;
        spec.version = form.version;
        RecordBytes units(form.binary, form.version);
        units.Int(2);
        UnitRecord(units, 4, "Tarbert");
        UnitRecord(units, 6, "Ness");
        RecordBytes block(form.binary, form.version);
        block.Comment("; Block").Int(1).String("Fault block A").Int(2);
        LinkedBlockUnit(block, 70, 1, 4, 0, 40);
        LinkedBlockUnit(block, 71, 1, 6, 40, 50);
        block.EodFrom37();
        RecordBytes horizons(form.binary, form.version);
        horizons.Int(1);
        HorizonHead(horizons, 5, "Top Ness");
        horizons.Int(2);
        HorizonSurfaceRecord(horizons, 40, 140, 300, 70, 71);
        HorizonSurfaceRecord(horizons, 50, 150, 310, 71, 999);
        horizons.EodFrom37();
        spec.payloads[vtest::MainSection::Units] = units.Bytes();
        spec.payloads[vtest::MainSection::Blocks] =
            RecordBytes(form.binary, form.version).Int(1).Append(block).Bytes();
        spec.payloads[vtest::MainSection::Horizons] = horizons.Bytes();

        OpenedModel opened(spec);
        ASSERT_NE(opened.model, nullptr) << opened.context->GetErrorText();
        EXPECT_STREQ(opened.context->GetErrorText(), "") << where;
        RescueModel& model = *opened.model;
        auto* theBlock = dynamic_cast<RescueBlock*>(model.Blocks->GetItem(0));
        auto* tarbert = dynamic_cast<RescueUnit*>(model.Units->GetItem(0));
        auto* ness = dynamic_cast<RescueUnit*>(model.Units->GetItem(1));
        auto* horizon = dynamic_cast<RescueHorizon*>(model.Horizons->GetItem(0));
        ASSERT_TRUE(theBlock && tarbert && ness && horizon) << where;
        EXPECT_EQ(theBlock->model, &model);
        EXPECT_EQ(horizon->model, &model);
        ASSERT_EQ(theBlock->BlockUnits->Count(), 2) << where;
        ASSERT_EQ(horizon->BlockUnitHorizonSurfaces->Count(), 2) << where;
        auto* upper = dynamic_cast<RescueBlockUnit*>(theBlock->BlockUnits->GetItem(0));
        auto* lower = dynamic_cast<RescueBlockUnit*>(theBlock->BlockUnits->GetItem(1));
        auto* between = dynamic_cast<RescueBlockUnitHorizonSurface*>(
            horizon->BlockUnitHorizonSurfaces->GetItem(0));
        auto* below = dynamic_cast<RescueBlockUnitHorizonSurface*>(
            horizon->BlockUnitHorizonSurfaces->GetItem(1));
        ASSERT_TRUE(upper && lower && between && below) << where;

        EXPECT_EQ(upper->Block, theBlock);
        EXPECT_EQ(lower->Block, theBlock);
        EXPECT_EQ(upper->GetModel(), &model);
        EXPECT_EQ(upper->Unit, tarbert);
        EXPECT_EQ(lower->Unit, ness);
        ASSERT_EQ(tarbert->BlockUnits->Count(), 1) << where;
        EXPECT_EQ(tarbert->BlockUnits->GetItem(0), upper);
        ASSERT_EQ(ness->BlockUnits->Count(), 1) << where;
        EXPECT_EQ(ness->BlockUnits->GetItem(0), lower);
        EXPECT_EQ(upper->FirstHorizonSurface, nullptr);
        EXPECT_EQ(upper->SecondHorizonSurface, between);
        EXPECT_EQ(lower->FirstHorizonSurface, between);
        EXPECT_EQ(lower->SecondHorizonSurface, below);
        EXPECT_EQ(model.FindBlockUnit(71), lower);

        EXPECT_EQ(between->Horizon, horizon);
        EXPECT_EQ(below->Horizon, horizon);
        EXPECT_EQ(between->FirstBlockUnit, upper);
        EXPECT_EQ(between->SecondBlockUnit, lower);
        EXPECT_EQ(below->FirstBlockUnit, lower);
        EXPECT_EQ(below->SecondBlockUnit, nullptr);
        EXPECT_EQ(below->SecondBlockUnitId, 999);
        EXPECT_EQ(model.FindBlockUnitHorizonSurface(50), below);

        // The horizon finds the IJ surface of either of its surfaces.
        ASSERT_NE(below->FirstIJSurface(), nullptr);
        EXPECT_EQ(horizon->FindIJSurface(150), below->FirstIJSurface()) << where;
        EXPECT_EQ(horizon->FindIJSurface(140), between->FirstIJSurface()) << where;
        EXPECT_EQ(horizon->FindIJSurface(300), nullptr) << where; // a grid's id
        EXPECT_EQ(model.FindIJSurface(150), below->FirstIJSurface()) << where;

        opened.context->FileVersion = form.version;
        opened.context->BinaryFlag = form.binary ? 1 : 0;
        auto out = EmptyStream();
        theBlock->Write(out.get());
        EXPECT_EQ(Contents(out.get()), block.Bytes()) << where;
        opened.model.reset();
    }
}

// The edge sets that a version-27 model wireframe file holds for block-unit
// horizon surfaces go to the wireframe of the surface's first block unit,
// else of its second, else to the surface's own.
TEST(BlocksAndHorizons, Version27HorizonSurfaceEdgeSetsGoToTheirBlockUnits) {
    for (bool binary : {true, false}) {
        const std::string where = binary ? "binary" : "text";
        vtest::MainFileSpec spec;
        spec.binary = binary;
        spec.version = 27;
        RecordBytes units(binary, 27);
        units.Int(2);
        UnitRecord(units, 4, "Tarbert");
        UnitRecord(units, 6, "Ness");
        RecordBytes blocks(binary, 27);
        blocks.Int(1).Comment("; Block").Int(1).String("Fault block A").Int(2);
        LinkedBlockUnit(blocks, 70, 1, 4, 0, 40);
        LinkedBlockUnit(blocks, 71, 1, 6, 40, 50);
        RecordBytes horizons(binary, 27);
        horizons.Int(1);
        HorizonHead(horizons, 5, "Top Ness");
        horizons.Int(4);
        HorizonSurfaceRecord(horizons, 40, 140, 300, 70, 71);   // both block units
        HorizonSurfaceRecord(horizons, 50, 150, 310, 71, 999);  // the first only
        HorizonSurfaceRecord(horizons, 60, 160, 320, 998, 70);  // the second only
        HorizonSurfaceRecord(horizons, 65, 165, 330, 998, 999); // neither
        spec.payloads[vtest::MainSection::Units] = units.Bytes();
        spec.payloads[vtest::MainSection::Blocks] = blocks.Bytes();
        spec.payloads[vtest::MainSection::Horizons] = horizons.Bytes();

        wftest::Bytes w(binary, 27);
        w.Raw(binary ? vtest::Byte(1) + "Rescue Wireframe File"
                     : std::string("Rescue Wireframe File Version 1\n"));
        w.Int(3);                                              // revision
        for (int s = 0; s < 4; ++s) wftest::EdgeSet(w, 0, {}); // one per horizon surface
        w.Int(0).Int(0);                                       // flat poly lines, trim vertices
        w.Int(0);                                              // fault intersections

        OpenedModel opened(spec, w.out);
        ASSERT_NE(opened.model, nullptr) << opened.context->GetErrorText();
        // The fixture writes no triplet files for the IJ surfaces: each is
        // reported when the relink loads it.
        EXPECT_EQ(opened.context->GetErrorText(),
                  vtest::MissingSideFiles("Rescue Triplet File:", opened.model->BasePath,
                                          {301, 311, 321, 331}))
            << where;
        RescueModel& model = *opened.model;
        EXPECT_EQ(model.WireframeLoaded, 1) << where;
        auto* theBlock = dynamic_cast<RescueBlock*>(model.Blocks->GetItem(0));
        auto* horizon = dynamic_cast<RescueHorizon*>(model.Horizons->GetItem(0));
        ASSERT_TRUE(theBlock && horizon) << where;
        auto* upper = dynamic_cast<RescueBlockUnit*>(theBlock->BlockUnits->GetItem(0));
        auto* lower = dynamic_cast<RescueBlockUnit*>(theBlock->BlockUnits->GetItem(1));
        ASSERT_TRUE(upper && lower && upper->Wireframe && lower->Wireframe) << where;
        auto surface = [&](int n) {
            return dynamic_cast<RescueBlockUnitHorizonSurface*>(
                horizon->BlockUnitHorizonSurfaces->GetItem(n));
        };
        const RescueWireframe* expected[] = {upper->Wireframe, lower->Wireframe, upper->Wireframe,
                                             surface(3)->Wireframe};
        for (int n = 0; n < 4; ++n) {
            ASSERT_NE(expected[n], nullptr) << where << " " << n;
            RescueEdgeSet* edgeSet = surface(n)->GetEdgeSet();
            ASSERT_NE(edgeSet, nullptr) << where << " " << n;
            EXPECT_EQ(edgeSet->wireframe, expected[n]) << where << " " << n;
            EXPECT_EQ(edgeSet->OwnerTypeCode, RescueTypeBlockUnitHorizonSurface) << where;
            EXPECT_EQ(edgeSet->OwnerId, surface(n)->id) << where;
        }
        EXPECT_EQ(upper->Wireframe->EdgeSetCount(), 2) << where;
        EXPECT_EQ(lower->Wireframe->EdgeSetCount(), 1) << where;
        EXPECT_EQ(surface(3)->Wireframe->EdgeSetCount(), 1) << where;
        EXPECT_EQ(model.WireframeSet->WireframeCount(), 3) << where;
    }
}

// --- a version-27 model with geobodies ------------------------------------------------

void GeobodySurfaceRecord(RecordBytes& r, int id, int code, int surfaceId, int carried) {
    r.Comment("; RescueGeobodySurface").Int(id).Int(code).Int(surfaceId).Int(carried);
    r.EodFrom37();
}

// The full open of a version-27 model: the geobody's volume and surfaces get
// their edge sets from the model wireframe file, the wireframe set places
// them into the geobody's wireframe before the geobodies are relinked, and
// the relink then resolves the surfaces and block units.
TEST(GeobodyOpen, Version27PlacesTheVolumesEdgeSetsBeforeTheGeobodiesRelink) {
    for (bool binary : {true, false}) {
        const std::string where = binary ? "binary" : "text";
        vtest::MainFileSpec spec;
        spec.binary = binary;
        spec.version = 27;
        RecordBytes units(binary, 27);
        units.Int(1);
        UnitRecord(units, 4, "Tarbert");
        RecordBytes blocks(binary, 27);
        blocks.Int(1).Comment("; Block").Int(1).String("Fault block A").Int(1);
        LinkedBlockUnit(blocks, 70, 1, 4, 0, 0);
        RecordBytes sections(binary, 27);
        sections.Int(1);
        SectionRecord(sections, 16, 116, 320);
        RecordBytes references(binary, 27);
        references.Int(1);
        SurfacePart(references, 4, 145, 340);
        references.Int(45);
        // Geobody 55: part 60 in block unit 70, volume 75 bounded by the
        // section, the reference surface and an object that does not exist.
        RecordBytes geobodies(binary, 27);
        geobodies.Int(1).Comment("; RescueGeobody").Int(55).Int(7).String("Channel").Int(0);
        geobodies.Int(1).Comment("; RescueGeobodyPart").Int(60).Int(0).Int(1);
        GeometryRecord(geobodies, 80, 60);
        geobodies.Int(1).Comment("; RescueGeobodyVolume").Int(75).Int(3);
        GeobodySurfaceRecord(geobodies, 76, RescueTypeSection, 16, 3);
        GeobodySurfaceRecord(geobodies, 77, RescueTypeReferenceSurface, 45, 4);
        GeobodySurfaceRecord(geobodies, 78, RescueTypeSection, 999, 5);
        geobodies.Int(0);         // properties
        geobodies.Int(1).Int(70); // block units
        geobodies.Int(0);         // no colour
        RecordBytes wellbores(binary, 27);
        wellbores.Int(1);
        WellboreRecord(wellbores, 120, {116});
        spec.payloads[vtest::MainSection::Units] = units.Bytes();
        spec.payloads[vtest::MainSection::Blocks] = blocks.Bytes();
        spec.payloads[vtest::MainSection::Wellbores] = wellbores.Bytes();
        spec.payloads[vtest::MainSection::Sections] = sections.Bytes();
        spec.payloads[vtest::MainSection::ReferenceSurfaces] = references.Bytes();
        spec.payloads[vtest::MainSection::Geobodies] = geobodies.Bytes();

        // The model wireframe file: an edge set each for the section and the
        // reference surface, two for the volume and one per geobody surface.
        wftest::Bytes w(binary, 27);
        w.Raw(binary ? vtest::Byte(1) + "Rescue Wireframe File"
                     : std::string("Rescue Wireframe File Version 1\n"));
        w.Int(3);                  // revision
        wftest::EdgeSet(w, 0, {}); // the section
        w.Int(0).Int(0);           // flat poly lines, trim vertices
        wftest::EdgeSet(w, 0, {}); // the reference surface
        w.Int(2);                  // the volume's edge sets
        wftest::EdgeSet(w, 0, {});
        wftest::EdgeSet(w, 0, {});
        for (int s = 0; s < 3; ++s) wftest::EdgeSet(w, 0, {}); // one per surface
        w.Int(0);                                              // fault intersections

        OpenedModel opened(spec, w.out, [&](const std::string& base) {
            // The part's geometry: a surface cell on the section's IJ
            // surface and a cell of the wellbore.
            vtest::WriteFile(RescueSideFile::Name(base.c_str(), 80),
                             GeometryFile(binary, 27, 1, 2, -999, nullptr, {116}, {120}));
        });
        ASSERT_NE(opened.model, nullptr) << opened.context->GetErrorText();
        // The fixture writes no triplet files for the IJ surfaces: each is
        // reported when the relink loads it.
        EXPECT_EQ(opened.context->GetErrorText(),
                  vtest::MissingSideFiles("Rescue Triplet File:", opened.model->BasePath,
                                          {321, 250, 341}))
            << where;
        RescueModel& model = *opened.model;
        EXPECT_EQ(model.WireframeLoaded, 1) << where;
        EXPECT_EQ(model.WireframeRevision, 3) << where;
        EXPECT_EQ(model.WireframeSet->EntryCount(), 0) << where;

        auto* geobody = dynamic_cast<RescueGeobody*>(model.Geobodies->GetItem(0));
        ASSERT_NE(geobody, nullptr);
        EXPECT_EQ(geobody->GetModel(), &model);
        RescueGeobodyPart* part = FirstPart(geobody);
        ASSERT_EQ(part->Volumes->Count(), 1);
        auto* volume = static_cast<RescueGeobodyVolume*>(part->Volumes->GetItem(0));
        EXPECT_EQ(volume->part, part);
        EXPECT_EQ(part->geobody, geobody);

        RescueWireframe* wireframe = geobody->Wireframe;
        ASSERT_NE(wireframe, nullptr) << where;
        EXPECT_EQ(wireframe->EdgeSetCount(), 5) << where;
        ASSERT_EQ(volume->EdgeSetStubs->Count(), 2) << where;
        for (int n = 0; n < 2; ++n) {
            auto* stub = static_cast<RescueEdgeSetStub*>(volume->EdgeSetStubs->GetItem(n));
            RescueEdgeSet* edgeSet = stub->Resolve(&model, 0);
            ASSERT_NE(edgeSet, nullptr) << where << " " << n;
            EXPECT_EQ(edgeSet->wireframe, wireframe);
            EXPECT_EQ(edgeSet->OwnerTypeCode, RescueTypeGeobodyVolume);
            EXPECT_EQ(edgeSet->OwnerId, 75);
        }
        auto* section = dynamic_cast<RescueSection*>(model.Sections->GetItem(0));
        auto* reference =
            dynamic_cast<RescueReferenceSurface*>(model.ReferenceSurfaces->GetItem(0));
        ASSERT_TRUE(section && reference);
        const std::vector<RescueObject*> named = {section, reference, nullptr};
        ASSERT_EQ(volume->Surfaces->Count(), 3);
        for (int n = 0; n < 3; ++n) {
            auto* surface = static_cast<RescueGeobodySurface*>(volume->Surfaces->GetItem(n));
            EXPECT_EQ(surface->volume, volume) << n;
            EXPECT_EQ(surface->Surface, named[n]) << where << " " << n;
            ASSERT_NE(surface->EdgeSetStub, nullptr) << where << " " << n;
            RescueEdgeSet* edgeSet = surface->EdgeSetStub->Resolve(&model, 0);
            ASSERT_NE(edgeSet, nullptr) << where << " " << n;
            EXPECT_EQ(edgeSet->wireframe, wireframe);
            EXPECT_EQ(edgeSet->OwnerTypeCode, RescueTypeGeobodySurface);
            EXPECT_EQ(edgeSet->OwnerId, 76 + n);
        }
        // The section's and the reference surface's edge sets went to their
        // own wireframes.
        ASSERT_NE(section->GetEdgeSet(), nullptr) << where;
        EXPECT_EQ(section->GetEdgeSet()->wireframe, section->Wireframe);
        ASSERT_NE(reference->GetEdgeSet(), nullptr) << where;
        EXPECT_EQ(reference->GetEdgeSet()->wireframe, reference->Wireframe);

        auto* blockUnit = dynamic_cast<RescueBlockUnit*>(model.FindBlockUnit(70));
        ASSERT_NE(blockUnit, nullptr);
        ASSERT_EQ(part->BlockUnits->Count(), 1) << where;
        EXPECT_EQ(part->BlockUnits->GetItem(0), blockUnit);
        ASSERT_EQ(blockUnit->Geobodies->Count(), 1) << where;
        EXPECT_EQ(blockUnit->Geobodies->GetItem(0), part);
        // The part's geometry holds cells of the section's IJ surface and of
        // the wellbore, which the model destroys before its geobodies.
        RescueGeometry* geometry = GeometryOf(part->Geometries, 0);
        ASSERT_NE(geometry, nullptr);
        ASSERT_EQ(geometry->Loaded, 1);
        EXPECT_EQ(geometry->OwnerGeobodyPart, part);
        RescueIJSurface* ij = section->FirstIJSurface();
        ASSERT_NE(ij, nullptr);
        ASSERT_EQ(geometry->SurfaceCells->Count(), 1) << where;
        EXPECT_EQ(ij->SurfaceCells->Count(), 1) << where;
        EXPECT_EQ(ij->SurfaceCells->GetItem(0), geometry->SurfaceCells->GetItem(0));
        EXPECT_EQ(ij->WellboreSurfaces->Count(), 1) << where;
        auto* wellbore = dynamic_cast<RescueWellbore*>(model.Wellbores->GetItem(0));
        ASSERT_NE(wellbore, nullptr);
        ASSERT_EQ(geometry->WellboreCells->Count(), 1) << where;
        EXPECT_EQ(wellbore->Cells->Count(), 1) << where;
        EXPECT_EQ(wellbore->Cells->GetItem(0), geometry->WellboreCells->GetItem(0));
        // The whole model goes; the sanitizer build sees any link reached
        // after its target.
        opened.model.reset();
    }
}

} // namespace
