// Rules of block units, macro volumes, sides and geobodies that reach across
// their records: the write versions that carry a macro volume's edge sets,
// the grid an older block unit gives its one geometry, lists cut short by
// the end of the file, stub counts in the model wireframe file, and the
// progress texts of opening a model that holds geobodies.

#include "BlockUnitRecordBytes.h"
#include "IJSurfaceRecordBytes.h"
#include "MainModelFile.h"
#include "RecordBytes.h"
#include "StandInSurface.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "WireframeRecordBytes.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueProgressReporter.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueGeobody.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using vtest::RecordBytes;

constexpr int kSentinel = 4711;

std::string Where(bool binary, int version) {
    return std::to_string(version) + (binary ? " binary" : " text");
}

// A model with side files in a temporary directory, its block 1 and the
// open's registries that block units, grids, macro volumes and sides use.
struct UnitModel {
    wftest::ModelWithFiles m;
    RescueIdRegistry grids, properties, volumes, sides;
    RescueBlock* block = nullptr;

    UnitModel(bool binary, int version) : m(version) {
        m.context.BinaryFlag = binary ? 1 : 0;
        m.model->BinaryFlag = binary ? 1 : 0;
        m.model->WriteVersion = version;
        m.context.GridRegistry = &grids;
        m.context.PropertyRegistry = &properties;
        m.context.MacroVolumeRegistry = &volumes;
        m.context.BlockUnitSideRegistry = &sides;
        block = static_cast<RescueBlock*>(
            surftest::NewHolder(m.context, RescueTypeBlock, m.model.get(), 1));
        m.model->Blocks->Append(block);
    }
    ~UnitModel() {
        m.context.GridRegistry = m.context.PropertyRegistry = nullptr;
        m.context.MacroVolumeRegistry = m.context.BlockUnitSideRegistry = nullptr;
    }

    // Reads the record, which the sentinel follows, at its version and form.
    template <class T> T* Read(const RecordBytes& record) {
        RecordBytes bytes = record;
        bytes.Int(kSentinel);
        auto stream = vtest::StreamOf(bytes.Bytes());
        m.context.ReadFileVersion = record.Version();
        m.context.BinaryFlag = record.Binary() ? 1 : 0;
        auto* object = new T(m.context, stream.get());
        EXPECT_FALSE(m.context.StreamFailed());
        EXPECT_EQ(m.context.ReadInt(stream.get()), kSentinel);
        return object;
    }
    RescueBlockUnit* AddBlockUnit(const RecordBytes& record) {
        auto* blockUnit = Read<RescueBlockUnit>(record);
        block->BlockUnits->Append(blockUnit);
        return blockUnit;
    }
};

// The ids of a block unit of block 1 up to its geometries: no horizon
// surfaces and no property groups.
void BlockUnitIds(RecordBytes& r, int id, int unitId) {
    r.Int(id).Int(1).Int(unitId).Int(0).Int(0).Int(0);
}

// The comment and the ids: how records from version 18 on begin.
void BlockUnitHead(RecordBytes& r, int id, int unitId) {
    r.Comment("; Block Unit");
    BlockUnitIds(r, id, unitId);
}

// What follows the geometries of a block unit of version 18 or later that
// has no macro volumes: the properties and the colour where the version
// holds them, and the keyed block.
void BlockUnitTail(RecordBytes& r) {
    const int v = r.Version();
    if (v >= 11 && v <= 27) r.Int(0);
    if (v >= 22) r.Int(0);
    r.EodFrom37();
}

// --- macro volumes and sides at write versions 4 to 13 ------------------------------

// A macro volume of section 16 with one side of section 16, laid out for
// versions below 20 (no ids); with edge sets, the side's edge set, one old
// edge set and a first edge set follow where the layout holds them.
RecordBytes OldMacroVolume(bool binary, int version, bool edgeSets) {
    RecordBytes r(binary, version);
    r.Comment("; Macro Volume").Int(1).Int(16).Int(1);
    r.Comment("; block unit side");
    if (edgeSets) surftest::EmptyEdgeSet(r);
    if (version < 5) r.Int(1); // a list of one section id
    r.Int(16);
    if (edgeSets) {
        r.Int(1);
        surftest::EmptyEdgeSet(r); // the old edge set
        r.Int(1);
        surftest::EmptyEdgeSet(r); // the first edge set
        r.Int(0);                  // no second edge set
    }
    return r;
}

// Macro volumes and sides carry their edge sets at every write version up
// to 12, where the readers expect them; from 13 on the writer leaves them
// out and keeps them in memory. What is written reads back as written.
TEST(MacroVolumeWriter, WriteVersionsUpToTwelveCarryTheEdgeSets) {
    for (bool binary : {false, true}) {
        UnitModel b(binary, 12);
        // The older layout's flat sections, here empty, precede the
        // placement pass.
        RecordBytes flat(binary, 12);
        flat.Int(0).Int(0);
        auto flatFile = vtest::StreamOf(flat.Bytes());
        b.m.context.ReadFileVersion = 12;
        b.m.Set().ReadPolyLines(b.m.context, flatFile.get());
        b.m.Set().ReadTrimVertices(b.m.context, flatFile.get());
        b.m.model->Sections->Append(new vtest::StandInSurface(b.m.context, b.m.model.get(), 16));
        auto* volume = b.Read<RescueMacroVolume>(OldMacroVolume(binary, 12, true));
        RecordBytes unit(binary, 20);
        BlockUnitHead(unit, 70, 4);
        unit.Int(0).Int(0);
        BlockUnitTail(unit);
        RescueBlockUnit* blockUnit = b.AddBlockUnit(unit);
        blockUnit->MacroVolumes->Append(volume);
        b.m.context.ReadFileVersion = 12;
        blockUnit->Relink(b.block);
        b.m.Set().Relink(b.m.model.get());
        ASSERT_EQ(volume->Sections->Count(), 1);
        ASSERT_NE(blockUnit->Wireframe, nullptr);
        EXPECT_EQ(blockUnit->Wireframe->EdgeSets->Count(), 3);
        ASSERT_NE(volume->GetFirstEdgeSet(), nullptr);
        // Each write version in turn, on the same volume: what 13 leaves
        // out, the older versions still write afterwards.
        for (int w : {13, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
            const bool carried = w <= 12;
            b.m.context.FileVersion = w;
            b.m.context.BinaryFlag = binary ? 1 : 0;
            auto out = vtest::EmptyStream();
            volume->Write(out.get());
            const std::string written = vtest::Contents(out.get());
            EXPECT_EQ(written, OldMacroVolume(binary, w, carried).Bytes()) << Where(binary, w);
            EXPECT_STREQ(b.m.context.GetErrorText(), "") << Where(binary, w);
            // Read back at its version, the record gives the same bytes.
            RecordBytes again(binary, w);
            again.Raw(written);
            std::unique_ptr<RescueMacroVolume> back(b.Read<RescueMacroVolume>(again));
            EXPECT_EQ(back->Sides->Count(), 1) << Where(binary, w);
            EXPECT_EQ(back->OldEdgeSets->Count(), carried ? 1 : 0) << Where(binary, w);
            EXPECT_EQ(back->FirstOldEdgeSet != nullptr, carried) << Where(binary, w);
            EXPECT_EQ(static_cast<RescueBlockUnitSide*>(back->Sides->GetItem(0))->SectionId, 16)
                << Where(binary, w);
        }
        auto* side = static_cast<RescueBlockUnitSide*>(volume->Sides->GetItem(0));
        EXPECT_NE(side->GetEdgeSet(), nullptr);
        EXPECT_EQ(volume->EdgeSetStubs->Count(), 1);
        EXPECT_NE(volume->GetFirstEdgeSet(), nullptr);
        EXPECT_EQ(volume->GetSecondEdgeSet(), nullptr);
    }
}

// --- the grid of a block unit below version 18 ---------------------------------------

using unittest::CubeGrid;

// A geometry file (format 3) whose body has n x n x n nodes, no pillars, no
// cells and every status 0.
std::string GeometryFile(bool binary, int version, int n) {
    return unittest::GeometryFile(binary, version, 1, n, -999, nullptr);
}

std::string DimensionsMessage(int ni, int nj, int nk, int gi, int gj, int gk) {
    char text[160];
    std::snprintf(text, sizeof text, kRescueGeometryDimensions, ni, nj, nk, gi, gj, gk);
    return text;
}

void ExpectFieldOneGrid(UnitModel& b, RescueGeometry* geometry, const std::string& where) {
    ASSERT_NE(geometry, nullptr) << where;
    ASSERT_NE(geometry->Grid, nullptr) << where;
    EXPECT_EQ(geometry->Grid->id, 60) << where;
    EXPECT_EQ(b.grids.Find(60), geometry->Grid) << where;
    ASSERT_EQ(geometry->Grid->Axes.Count(), 3) << where;
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(geometry->Grid->GetAxis(axis)->Count, 10) << where << " axis " << axis;
    }
}

// A block unit of versions 14 to 17: its leading grid 60 of 10 x 10 x 10
// nodes, and geometry 80 whose record holds a grid of 2 x 2 x 2 nodes.
RecordBytes BlockUnitWithTwoGrids(bool binary, int v, int ownGridId) {
    RecordBytes r(binary, v);
    r.Comment("; Block Unit");
    CubeGrid(r, 60, 10);
    BlockUnitIds(r, 70, 4);
    r.Comment("; Geometry").Int(80);
    CubeGrid(r, ownGridId, 2);
    r.Int(0); // no macro volume
    r.Int(0); // no property
    return r;
}

// From version 14 to 17 the geometry record carries a grid of its own, but
// the block unit's leading grid (10 x 10 x 10, id 60) is the one its
// geometry keeps: the geometry's own (2 x 2 x 2) is deleted and gone from
// the grid registry, also when it has the leading grid's id. The body in
// the geometry file is then checked against the leading grid.
TEST(BlockUnitGrid, From14To17TheLeadingGridReplacesTheGeometrysOwn) {
    for (bool binary : {false, true}) {
        for (int v : {14, 15, 16, 17}) {
            for (int ownGridId : {61, 60}) {
                for (int bodyNodes : {10, 2}) {
                    const std::string where = Where(binary, v) + " own grid " +
                                              std::to_string(ownGridId) + " body " +
                                              std::to_string(bodyNodes);
                    UnitModel b(binary, v);
                    b.m.model->LoadGeometryAtRelink = 1;
                    RescueBlockUnit* blockUnit =
                        b.AddBlockUnit(BlockUnitWithTwoGrids(binary, v, ownGridId));
                    EXPECT_STREQ(b.m.context.GetErrorText(), "") << where;
                    ASSERT_EQ(blockUnit->Geometries->Count(), 1) << where;
                    auto* geometry = dynamic_cast<RescueGeometry*>(blockUnit->FirstGeometry());
                    ExpectFieldOneGrid(b, geometry, where);
                    if (ownGridId != 60) {
                        EXPECT_EQ(b.grids.Find(ownGridId), nullptr) << where;
                    }

                    const std::string path = RescueSideFile::Name(b.m.model->BasePath, 80);
                    vtest::WriteFile(path, GeometryFile(binary, v, bodyNodes));
                    blockUnit->Relink(b.block);
                    EXPECT_EQ(geometry->Loaded, 1) << where;
                    if (bodyNodes == 10) {
                        EXPECT_FALSE(geometry->LoadFailed()) << where;
                        EXPECT_EQ(geometry->KDimension, 10) << where;
                        EXPECT_STREQ(b.m.context.GetErrorText(), "") << where;
                    } else {
                        EXPECT_TRUE(geometry->LoadFailed()) << where;
                        const std::string errors = b.m.context.GetErrorText();
                        EXPECT_EQ(errors.rfind(DimensionsMessage(2, 2, 2, 10, 10, 10), 0), 0u)
                            << where << ": " << errors;
                    }
                    // The geometry still holds the leading grid.
                    EXPECT_EQ(geometry->Grid, b.grids.Find(60)) << where;
                }
            }
        }
    }
}

// Wherever the record ends, the grids read so far are either held by the
// geometry or deleted, and the registry answers only grids still alive:
// the sanitizer build sees any grid it answers after that grid went.
TEST(BlockUnitGrid, ARecordCutAnywhereLeavesOnlyLiveGridsRegistered) {
    for (bool binary : {false, true}) {
        for (int v : {14, 17}) {
            for (int ownGridId : {61, 60}) {
                const std::string bytes = BlockUnitWithTwoGrids(binary, v, ownGridId).Bytes();
                UnitModel b(binary, v);
                for (size_t size = 0; size < bytes.size(); ++size) {
                    const std::string where = Where(binary, v) + " own grid " +
                                              std::to_string(ownGridId) + " prefix " +
                                              std::to_string(size);
                    RescueIdRegistry grids;
                    b.m.context.GridRegistry = &grids;
                    b.m.context.ClearStreamFailure();
                    auto stream = vtest::StreamOf(bytes.substr(0, size));
                    b.m.context.ReadFileVersion = v;
                    RescueBlockUnit blockUnit(b.m.context, stream.get());
                    // A text file's last line may lack its line end.
                    if (binary || size + 1 < bytes.size()) {
                        EXPECT_TRUE(b.m.context.StreamFailed()) << where;
                    }
                    auto* geometry = dynamic_cast<RescueGeometry*>(blockUnit.FirstGeometry());
                    for (int id : {60, 61}) {
                        RescueObject* grid = grids.Find(id);
                        if (!grid) continue;
                        EXPECT_EQ(grid->id, id) << where;
                        ASSERT_NE(geometry, nullptr) << where;
                        EXPECT_EQ(grid, geometry->Grid) << where;
                    }
                    b.m.context.GridRegistry = &b.grids;
                }
            }
        }
    }
}

// Below version 14 the geometry's body is inline and its record has no
// grid: the body is checked once the block unit gives it the leading grid,
// and a body that does not fit fails with its message while the record
// reads on to its end.
TEST(BlockUnitGrid, Below14AnInlineBodyIsCheckedAgainstTheLeadingGrid) {
    for (bool binary : {false, true}) {
        for (int v : {5, 10, 13}) {
            for (int nk : {10, 5}) {
                const std::string where = Where(binary, v) + " nk " + std::to_string(nk);
                UnitModel b(binary, v);
                RecordBytes r(binary, v);
                r.Comment("; Block Unit");
                CubeGrid(r, 60, 10);
                BlockUnitIds(r, 70, 4);
                r.Comment("; Rescue Geometry").Float(-999).Int(10).Int(10).Int(nk);
                for (int column = 0; column < 100; ++column) r.Int(0);
                r.Int(0).Int(0);
                for (int k = 0; k < nk; ++k) r.Int(0);
                r.Int(0).Int(0).Float(0).Float(0).Float(0).Int(0);
                if (v >= 6) {
                    r.Int(0); // no macro volume
                } else {
                    surftest::MacroVolumeBody(r, {}, {});
                }
                if (v >= 11) r.Int(0);
                RescueBlockUnit* blockUnit = b.AddBlockUnit(r);
                ASSERT_EQ(blockUnit->Geometries->Count(), 1) << where;
                auto* geometry = dynamic_cast<RescueGeometry*>(blockUnit->FirstGeometry());
                ExpectFieldOneGrid(b, geometry, where);
                EXPECT_EQ(blockUnit->MacroVolumes->Count(), v < 6 ? 1 : 0) << where;
                EXPECT_EQ(geometry->Loaded, 1) << where;
                if (nk == 10) {
                    EXPECT_FALSE(geometry->LoadFailed()) << where;
                    EXPECT_STREQ(b.m.context.GetErrorText(), "") << where;
                } else {
                    EXPECT_TRUE(geometry->LoadFailed()) << where;
                    EXPECT_EQ(b.m.context.GetErrorText(), DimensionsMessage(10, 10, 5, 10, 10, 10))
                        << where;
                }
            }
        }
    }
}

// --- lists cut short by the end of the file -------------------------------------------

// The first half of a record's bytes.
std::string FirstHalf(const RecordBytes& r) {
    return r.Bytes().substr(0, r.Bytes().size() / 2);
}

RecordBytes SideOf(bool binary, int version, int id) {
    RecordBytes r(binary, version);
    surftest::SideRecord(r, id, 16);
    return r;
}

RecordBytes VolumeOf(bool binary, int version, int id) {
    RecordBytes r(binary, version);
    surftest::MacroVolumeRecord(r, id, {16}, {{id + 40, 16}});
    return r;
}

RecordBytes UnitOf(bool binary, int version, int id) {
    RecordBytes r(binary, version);
    BlockUnitHead(r, id, 4);
    r.Int(0).Int(1).Append(VolumeOf(binary, version, id - 26));
    BlockUnitTail(r);
    return r;
}

// Which list of block 1 the end of the file cuts: its block units, the
// macro volumes of its block unit 70, or the sides of that unit's macro
// volume 44. Each list claims more items than it holds: one whole item,
// then half of the next, where the file ends.
enum class Cut { BlockUnits, MacroVolumes, Sides };

std::string CutBlock(bool binary, int version, Cut cut) {
    RecordBytes r(binary, version);
    r.Comment("; Block").Int(1).String("Fault block A");
    if (cut == Cut::BlockUnits) {
        r.Int(3).Append(UnitOf(binary, version, 70));
        return r.Bytes() + FirstHalf(UnitOf(binary, version, 71));
    }
    r.Int(1);
    BlockUnitHead(r, 70, 4);
    r.Int(0);
    if (cut == Cut::MacroVolumes) {
        r.Int(3).Append(VolumeOf(binary, version, 44));
        return r.Bytes() + FirstHalf(VolumeOf(binary, version, 45));
    }
    r.Int(1).Comment("; Macro Volume").Int(44).Int(1).Int(16);
    r.Int(4).Append(SideOf(binary, version, 84));
    return r.Bytes() + FirstHalf(SideOf(binary, version, 85));
}

// The list reader stops at the stream failure: it keeps the whole item and
// the one the end cut short, and reads no further; the open of a main file
// that ends there fails with its message and releases everything.
TEST(TruncatedLists, ReadingStopsAtTheFailureAndTheOpenFailsWithAMessage) {
    for (bool binary : {false, true}) {
        for (int v : {20, 37}) {
            for (Cut cut : {Cut::BlockUnits, Cut::MacroVolumes, Cut::Sides}) {
                const std::string where =
                    Where(binary, v) + " cut " + std::to_string(static_cast<int>(cut));
                const std::string blockBytes = CutBlock(binary, v, cut);
                {
                    vtest::RecordReader reader(binary, v, blockBytes);
                    auto block = reader.Read<RescueBlock>();
                    EXPECT_TRUE(reader.context.StreamFailed()) << where;
                    RescueObjectList* list = block->BlockUnits;
                    if (cut != Cut::BlockUnits) {
                        ASSERT_EQ(list->Count(), 1) << where;
                        list = static_cast<RescueBlockUnit*>(list->GetItem(0))->MacroVolumes;
                    }
                    if (cut == Cut::Sides) {
                        ASSERT_EQ(list->Count(), 1) << where;
                        list = static_cast<RescueMacroVolume*>(list->GetItem(0))->Sides;
                    }
                    ASSERT_EQ(list->Count(), 2) << where;
                    EXPECT_EQ(list->GetItem(0)->id, cut == Cut::BlockUnits     ? 70
                                                    : cut == Cut::MacroVolumes ? 44
                                                                               : 84)
                        << where;
                }

                vtest::MainFileSpec spec;
                spec.binary = binary;
                spec.version = v;
                const std::string payload = RecordBytes(binary, v).Int(1).Bytes() + blockBytes;
                spec.payloads[vtest::MainSection::Blocks] = payload;
                const std::string whole = vtest::MainModelFile(spec);
                const size_t at = whole.find(payload);
                ASSERT_NE(at, std::string::npos) << where;
                vtest::TempDir dir;
                mkdir(dir.File("field").c_str(), 0755);
                const std::string main = dir.File(binary ? "field/field.bin" : "field/field.txt");
                vtest::WriteFile(main, whole.substr(0, at + payload.size()));
                RescueIOContext context;
                std::unique_ptr<RescueModel> model(
                    RescueOpenModel(context, dir.File("field").c_str()));
                EXPECT_EQ(model, nullptr) << where;
                EXPECT_EQ(context.GetErrorText(), "Truncated or damaged main model file:" + main)
                    << where;
                EXPECT_EQ(context.CurrentModel, nullptr) << where;
            }
        }
    }
}

// --- stub counts of the model wireframe file --------------------------------------------

// An owner of one edge-set stub in the model wireframe file, read from its
// record, whose part of the file it then reads.
struct StubOwner {
    const char* name;
    std::function<void(RecordBytes&)> record;
    std::function<RescueObject*(RescueIOContext&, FILE*)> read;
    std::function<void(RescueObject*, RescueModel*, FILE*)> readPart;
    std::function<RescueEdgeSetStub*(RescueObject*)> stub;
    bool keyedBlock; // whether the part ends with a keyed block from 37 on
};

const std::vector<StubOwner>& StubOwners() {
    static const std::vector<StubOwner> owners = {
        {"section", [](RecordBytes& r) { surftest::SectionRecord(r, 16, "Fault", 1, 0); },
         [](RescueIOContext& c, FILE* s) -> RescueObject* { return new RescueSection(c, s); },
         [](RescueObject* o, RescueModel* m, FILE* s) {
             static_cast<RescueSection*>(o)->ReadWireframePart(m, s);
         },
         [](RescueObject* o) { return static_cast<RescueSection*>(o)->EdgeSetStub; }, true},
        {"block-unit side", [](RecordBytes& r) { surftest::SideRecord(r, 81, 16); },
         [](RescueIOContext& c, FILE* s) -> RescueObject* { return new RescueBlockUnitSide(c, s); },
         [](RescueObject* o, RescueModel* m, FILE* s) {
             static_cast<RescueBlockUnitSide*>(o)->ReadWireframePart(m, s);
         },
         [](RescueObject* o) { return static_cast<RescueBlockUnitSide*>(o)->EdgeSetStub; }, true},
        {"geobody surface",
         [](RecordBytes& r) {
             r.Comment("; RescueGeobodySurface").Int(76).Int(RescueTypeSection).Int(16).Int(3);
             r.EodFrom37();
         },
         [](RescueIOContext& c, FILE* s) -> RescueObject* {
             return new RescueGeobodySurface(c, s);
         },
         [](RescueObject* o, RescueModel* m, FILE* s) {
             static_cast<RescueGeobodySurface*>(o)->ReadWireframePart(m, s);
         },
         [](RescueObject* o) { return static_cast<RescueGeobodySurface*>(o)->EdgeSetStub; }, false},
    };
    return owners;
}

// From version 28 on an owner's part holds a stub count; any count above 0
// announces exactly one stub record, and the part goes on right after it.
TEST(WireframeStubCount, ACountAboveZeroReadsExactlyOneStub) {
    for (const StubOwner& owner : StubOwners()) {
        for (bool binary : {false, true}) {
            for (int v : {28, 37}) {
                for (int count : {1, 3, INT_MAX}) {
                    const std::string where = std::string(owner.name) + " " + Where(binary, v) +
                                              " count " + std::to_string(count);
                    wftest::ModelWithFiles m(v);
                    m.context.BinaryFlag = binary ? 1 : 0;
                    RecordBytes record(binary, v);
                    owner.record(record);
                    auto recordFile = vtest::StreamOf(record.Bytes());
                    std::unique_ptr<RescueObject> object(owner.read(m.context, recordFile.get()));
                    ASSERT_FALSE(m.context.StreamFailed()) << where;

                    RecordBytes part(binary, v);
                    part.Int(count).Int(900).Int(901);
                    if (owner.keyedBlock) part.EodFrom37();
                    part.Int(kSentinel);
                    auto partFile = vtest::StreamOf(part.Bytes());
                    owner.readPart(object.get(), m.model.get(), partFile.get());
                    EXPECT_FALSE(m.context.StreamFailed()) << where;
                    RescueEdgeSetStub* stub = owner.stub(object.get());
                    ASSERT_NE(stub, nullptr) << where;
                    EXPECT_EQ(stub->wireframeId, 900) << where;
                    EXPECT_EQ(stub->objectId, 901) << where;
                    EXPECT_EQ(m.context.ReadInt(partFile.get()), kSentinel) << where;
                    EXPECT_STREQ(m.context.GetErrorText(), "") << where;
                }
            }
        }
    }
}

// --- progress texts of an open with geobodies ------------------------------------------

struct Recorder : RescueProgressReporter {
    void ReportProgress(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

using ijtest::SurfacePart;

void GeobodySurfaceRecord(RecordBytes& r, int id, int code, int surfaceId) {
    r.Comment("; RescueGeobodySurface").Int(id).Int(code).Int(surfaceId).Int(0).EodFrom37();
}

// A model of unit 4 "Tarbert", block 1 "Fault block A" with block unit 70,
// section 16 "Fault 16" and reference surface 45; with geobodies, geobody
// 55 whose part 60 lies in block unit 70 and has a volume bounded by the
// section and the reference surface.
vtest::MainFileSpec ModelSpec(bool binary, int v, bool geobodies) {
    vtest::MainFileSpec spec;
    spec.binary = binary;
    spec.version = v;
    RecordBytes units(binary, v);
    units.Int(1).Comment("; Unit").Int(4).String("Tarbert").Int(0).Int(0);
    if (v >= 25) units.Int(0).Int(0);
    units.Int(0);
    RecordBytes blocks(binary, v);
    blocks.Int(1).Comment("; Block").Int(1).String("Fault block A").Int(1);
    BlockUnitHead(blocks, 70, 4);
    blocks.Int(0).Int(0);
    BlockUnitTail(blocks);
    RecordBytes sections(binary, v);
    sections.Int(1).Comment("; Section");
    SurfacePart(sections, 1, 116, 320);
    sections.Int(16).String("Fault 16");
    RecordBytes references(binary, v);
    references.Int(1);
    SurfacePart(references, 4, 145, 340);
    references.Int(45);
    spec.payloads[vtest::MainSection::Units] = units.Bytes();
    spec.payloads[vtest::MainSection::Blocks] = blocks.Bytes();
    spec.payloads[vtest::MainSection::Sections] = sections.Bytes();
    spec.payloads[vtest::MainSection::ReferenceSurfaces] = references.Bytes();
    if (geobodies) {
        RecordBytes g(binary, v);
        g.Int(1).Comment("; RescueGeobody").Int(55).Int(7).String("Channel").Int(0);
        g.Int(1).Comment("; RescueGeobodyPart").Int(60).Int(0).Int(0);
        g.Int(1).Comment("; RescueGeobodyVolume").Int(75).Int(2);
        GeobodySurfaceRecord(g, 76, RescueTypeSection, 16);
        GeobodySurfaceRecord(g, 77, RescueTypeReferenceSurface, 45);
        g.Int(0);         // properties
        g.Int(1).Int(70); // block units
        if (v >= 22) g.Int(0);
        spec.payloads[vtest::MainSection::Geobodies] = g.Bytes();
    }
    return spec;
}

// Its model wireframe file: an edge set each for the section and the
// reference surface and, with geobodies, one for the volume and one for
// each of its surfaces.
std::string ModelWireframe(bool binary, int v, bool geobodies) {
    wftest::Bytes w(binary, v);
    w.Raw(binary ? vtest::Byte(1) + "Rescue Wireframe File"
                 : std::string("Rescue Wireframe File Version 1\n"));
    w.Int(3);                  // revision
    wftest::EdgeSet(w, 0, {}); // the section
    w.Int(0).Int(0);           // flat poly lines, trim vertices
    wftest::EdgeSet(w, 0, {}); // the reference surface
    if (geobodies) {
        w.Int(1);
        wftest::EdgeSet(w, 0, {});                             // the volume's
        for (int s = 0; s < 2; ++s) wftest::EdgeSet(w, 0, {}); // one per surface
    }
    if (v > 23) w.Int(0); // fault intersections
    return w.out;
}

// The texts the open of that model reports: each main-file section's text;
// the names of the unit, block and section and "Block Unit" where their
// records are read; "Geobody Part" for the geobody's part; the relinking
// texts with the model wireframe file's between the fault intersections
// and the histories.
std::vector<std::string> ExpectedProgress(int v, bool geobodies) {
    std::vector<std::string> texts = vtest::MainFileProgress(v);
    auto after = [&texts](const std::string& anchor, std::vector<std::string> more) {
        auto at = std::find(texts.begin(), texts.end(), anchor);
        EXPECT_NE(at, texts.end()) << anchor;
        if (at != texts.end()) texts.insert(at + 1, more.begin(), more.end());
    };
    after("Coordinate System", {"Tarbert", "Fault block A", "Block Unit", "Fault 16"});
    if (geobodies) after("GeoBodies", {"Geobody Part"});
    const size_t relinking = texts.size();
    texts.insert(texts.end(), vtest::RelinkProgress().begin(), vtest::RelinkProgress().end());
    auto at = std::find(texts.begin() + relinking, texts.end(), "Relinking fault intersections");
    EXPECT_NE(at, texts.end());
    if (at != texts.end()) {
        texts.insert(at + 1, {"Blocks wireframe", "Horizons wireframe", "Sections wireframe",
                              "Poly Lines", "Trim Vertexes", "Reference surfaces wire frame"});
    }
    return texts;
}

// Reading a geobody gives its volumes, surfaces and parts their owners at
// once, so that the wireframe set can place their edge sets before the
// geobodies are relinked; the open reports the same texts in the same
// order as for the model without geobodies, "Geobody Part" aside.
TEST(GeobodyOpenProgress, TextsComeInTheOrderOfTheModelWithoutGeobodies) {
    for (bool binary : {true, false}) {
        for (int v : {20, 22, 24, 27}) {
            std::vector<std::string> withoutGeobodies;
            for (bool geobodies : {false, true}) {
                const std::string where =
                    Where(binary, v) + (geobodies ? " with geobodies" : " without");
                vtest::TempDir dir;
                mkdir(dir.File("field").c_str(), 0755);
                const std::string main = dir.File(binary ? "field/field.bin" : "field/field.txt");
                vtest::WriteFile(main, vtest::MainModelFile(ModelSpec(binary, v, geobodies)));
                vtest::WriteFile(main + ".wireframe", ModelWireframe(binary, v, geobodies));
                auto context = std::make_unique<RescueIOContext>();
                Recorder progress;
                context->SetProgressReporter(&progress);
                context->DeferGeometryData = 0;
                std::unique_ptr<RescueModel> model(
                    RescueOpenModel(*context, dir.File("field").c_str()));
                ASSERT_NE(model, nullptr) << where << ": " << context->GetErrorText();
                // The fixture writes no triplet files for the IJ surfaces:
                // the relink reports each as it loads it.
                EXPECT_EQ(context->GetErrorText(),
                          vtest::MissingSideFiles("Rescue Triplet File:", main, {321, 341}))
                    << where;
                EXPECT_EQ(model->WireframeLoaded, 1) << where;
                EXPECT_EQ(progress.texts, ExpectedProgress(v, geobodies)) << where;
                if (!geobodies) {
                    withoutGeobodies = progress.texts;
                } else {
                    std::vector<std::string> others = progress.texts;
                    for (const char* text : {"Group 90", "Geobody Part"}) {
                        others.erase(std::remove(others.begin(), others.end(), text), others.end());
                    }
                    EXPECT_EQ(others, withoutGeobodies) << where;
                    // The volume's and the surfaces' edge sets were placed in
                    // the geobody's wireframe.
                    auto* geobody = dynamic_cast<RescueGeobody*>(model->Geobodies->GetItem(0));
                    ASSERT_NE(geobody, nullptr) << where;
                    EXPECT_EQ(geobody->GetModel(), model.get()) << where;
                    ASSERT_NE(geobody->Wireframe, nullptr) << where;
                    EXPECT_EQ(geobody->Wireframe->EdgeSetCount(), 3) << where;
                    EXPECT_EQ(model->WireframeSet->EntryCount(), 0) << where;
                }
                model.reset();
                context.reset();
            }
        }
    }
}

} // namespace
