/*
 * Tests how block unit records, macro volumes and their sides are read, relinked and written
 * across file versions, and how their edge sets reach wireframes. BlockModel sets up a model with
 * block 1 in its Blocks list and installs four id registries on the context, so the tests can see
 * what reading registers and what it removes. Helper functions lay out record parts by hand. Each
 * test reads a record through a constructor, usually followed by the sentinel -7 to prove the
 * whole record was consumed. It then relinks to resolve ids into objects and checks the links, the
 * registries, the bytes written back or the wireframe set's queued entries. The placement test
 * reads old-format sections, reference surfaces and a macro volume, then runs the wireframe set's
 * Relink to move each queued edge set into its owner's wireframe.
 */
#include "model/RescueBlockUnit.h"
#include "PropertyGroupRecordBytes.h"
#include "RecordBytes.h"
#include "StandInSurface.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescueProperty.h"
#include "model/RescueBlock.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueSurface.h"
#include "model/RescueTimeStepGroup.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using vtest::RecordBytes;

// A model with its wireframe loaded, block 1 and the open's registries.
struct BlockModel {
    wftest::ModelWithFiles m{20};
    RescueObject* block = nullptr;
    // The registries the context points at during reading. The tests query them directly to see
    // what a constructor registered or removed.
    RescueIdRegistry grids, properties, volumes, sides;

    // The registries go into the context before any record is read, and block 1 is built with the
    // model and appended to its Blocks list for block units to hang from.
    explicit BlockModel(bool binary = true) {
        m.context.BinaryFlag = binary ? 1 : 0;
        m.context.GridRegistry = &grids;
        m.context.PropertyRegistry = &properties;
        m.context.MacroVolumeRegistry = &volumes;
        m.context.BlockUnitSideRegistry = &sides;
        block = surftest::NewHolder(m.context, RescueTypeBlock, m.model.get(), 1);
        m.model->Blocks->Append(block);
    }
    // The registries are declared after the model wrapper, so they are destroyed before it.
    // Clearing the context's pointers first keeps the wrapper's teardown from reaching destroyed
    // registries.
    ~BlockModel() {
        m.context.GridRegistry = nullptr;
        m.context.PropertyRegistry = nullptr;
        m.context.MacroVolumeRegistry = nullptr;
        m.context.BlockUnitSideRegistry = nullptr;
    }
    // Reads at the record's own version and form, so a caller can mix records of different
    // versions. The caller takes the new object, and the stream is released on return.
    template <class T> T* Read(const RecordBytes& r) {
        auto stream = vtest::StreamOf(r.Bytes());
        m.context.ReadFileVersion = r.Version();
        m.context.BinaryFlag = r.Binary() ? 1 : 0;
        return new T(m.context, stream.get());
    }
    RescueBlockUnit* AddBlockUnit(const RecordBytes& r) {
        auto* blockUnit = Read<RescueBlockUnit>(r);
        // The block's held list takes the block unit, so later relinks can resolve it through
        // block 1.
        surftest::HeldList(block)->Append(blockUnit);
        return blockUnit;
    }
};

// The fields of a block unit up to its geometries.
void BlockUnitHead(RecordBytes& r, int id, int unitId) {
    // The three zeros after the unit id are the first and second horizon surface ids and one more
    // int; the writer test below fills the first two.
    r.Comment("; Block Unit").Int(id).Int(1).Int(unitId).Int(0).Int(0).Int(0);
}

// At version 5 the grid record comes before the block unit's fields, and the geometry body and
// macro volume body follow inline.
TEST(BlockUnitRecord, Version5ReadsTheGridFirstAndTheMacroVolumeBodyInline) {
    for (bool binary : {false, true}) {
        BlockModel b(binary);
        RecordBytes r(binary, 5);
        surftest::BlockGridRecord(r, 60);
        BlockUnitHead(r, 70, 4);
        // The geometry: the body alone, 10 x 10 columns without pillars.
        r.Comment("; Rescue Geometry").Float(-999).Int(10).Int(10).Int(10);
        // One int per column: 10 x 10 = 100.
        for (int i = 0; i < 100; ++i) r.Int(0);
        r.Int(0).Int(0);
        // One int per K layer, matching the K dimension of 10 checked below.
        for (int k = 0; k < 10; ++k) r.Int(0);
        r.Int(0).Int(0).Float(0).Float(0).Float(0).Int(0);
        // One section, 16, and one side of id 0 on it.
        surftest::MacroVolumeBody(r, {16}, {{0, 16}});
        // The sentinel that must follow the record.
        r.Int(-7);
        auto stream = vtest::StreamOf(r.Bytes());
        b.m.context.ReadFileVersion = 5;
        RescueBlockUnit blockUnit(b.m.context, stream.get());
        EXPECT_FALSE(b.m.context.StreamFailed());
        EXPECT_STREQ(b.m.context.GetErrorText(), "");
        EXPECT_EQ(b.m.context.ReadInt(stream.get()), -7);
        EXPECT_EQ(blockUnit.id, 70);
        ASSERT_EQ(blockUnit.Geometries->Count(), 1);
        // The geometry holds the record's grid, the one in the grid registry,
        // and its inline body fits it.
        auto* geometry = dynamic_cast<RescueGeometry*>(blockUnit.FirstGeometry());
        ASSERT_NE(geometry, nullptr);
        ASSERT_NE(geometry->Grid, nullptr);
        EXPECT_EQ(geometry->Grid->id, 60);
        // The geometry's grid is the same object the grid registry holds under id 60.
        EXPECT_EQ(b.grids.Find(60), geometry->Grid);
        EXPECT_EQ(geometry->Loaded, 1);
        EXPECT_EQ(geometry->KDimension, 10);
        ASSERT_EQ(blockUnit.MacroVolumes->Count(), 1);
        auto* volume = static_cast<RescueMacroVolume*>(blockUnit.MacroVolumes->GetItem(0));
        EXPECT_EQ(volume->BlockUnit, &blockUnit);
        EXPECT_EQ(volume->Sides->Count(), 1);
        // A macro volume made from the block unit is not registered.
        EXPECT_EQ(b.volumes.Find(volume->id), nullptr);
    }
}

// At version 20, a block unit with no geometry and two properties. With nothing to take them, the
// properties must be deleted and removed from both the registry and the model.
TEST(BlockUnitRecord, PropertiesThatNoGeometryTakesAreDeletedAndUnregistered) {
    for (bool binary : {false, true}) {
        BlockModel b(binary);
        RecordBytes r(binary, 20);
        BlockUnitHead(r, 70, 4);
        r.Int(0); // no geometry
        r.Int(0); // no macro volume
        r.Int(2);
        surftest::GeometryProperty(r, 300, 80);
        surftest::GeometryProperty(r, 302, 81);
        r.Int(-7);
        // Unit 4, read from its version-37 record.
        RecordBytes unitRecord(binary, 37);
        unitRecord.Int(4).String("u").Int(0).Eod();
        // The unit record is read at 37, and the previous version is then put back for the block
        // unit.
        const int version = b.m.context.ReadFileVersion;
        b.m.context.ReadFileVersion = 37;
        vtest::File unitStream = vtest::StreamOf(unitRecord.Bytes());
        auto* unit = new RescueUnit(b.m.context, unitStream.get());
        b.m.context.ReadFileVersion = version;
        b.m.model->Units->Append(unit);
        RescueBlockUnit* blockUnit = b.AddBlockUnit(r);
        EXPECT_FALSE(b.m.context.StreamFailed());
        EXPECT_STREQ(b.m.context.GetErrorText(), "");
        EXPECT_EQ(blockUnit->PropertyCount(), 0);
        // The registries still exist: the discarded properties are gone from
        // them.
        for (int id : {300, 302}) {
            EXPECT_EQ(b.properties.Find(id), nullptr) << id;
            EXPECT_EQ(b.m.model->FindObject(RescueTypeProperty, id), nullptr) << id;
        }
        // Relink resolves unit id 4 through the model's Units list and makes the block unit
        // findable by its id, 70.
        blockUnit->Relink(b.block);
        EXPECT_EQ(blockUnit->Block, b.block);
        EXPECT_EQ(blockUnit->Unit, unit);
        EXPECT_EQ(blockUnit->GetModel(), b.m.model.get());
        EXPECT_EQ(b.m.model->FindBlockUnit(70), blockUnit);
    }
}

// A geometry record of versions 14 to 27: its id and its grid.
void GeometryRecord(RecordBytes& r, int id, int gridId) {
    r.Comment("; Geometry").Int(id);
    surftest::BlockGridRecord(r, gridId);
}

// A float property of a block-unit geometry of versions 18 to 27.
void PropertyOn(RecordBytes& r, int id, int geometryId) {
    // Fields appear by version: a flag from 21, the owner kind from 20, the element selector from
    // 27 and the colour table from 20.
    const int v = r.Version();
    r.Comment("; Property").Int(id);
    if (v >= 21) r.Flag(0);
    if (v >= 20) r.Int(1); // owner kind: a block-unit geometry
    if (v >= 27) r.Int(0); // element selector
    r.Int(43);
    r.String("Pressure").String("pressure").String("bar").Flag(0).Int(id + 1).Float(-1.0f);
    // The geometry id decides which geometry takes the property.
    r.Int(geometryId);
    if (v >= 20) r.Int(0); // no colour table
}

// At versions 18 to 27 each property names its geometry by id. Here 300 goes to geometry 81 (the
// second), 302 goes to 80 (the first), and 304 names 99, which no geometry has.
TEST(BlockUnitRecord, PropertiesMoveIntoTheGeometriesTheyNameFrom18To27) {
    for (bool binary : {false, true}) {
        for (int v : {18, 20, 22, 26, 27}) {
            BlockModel b(binary);
            RecordBytes r(binary, v);
            BlockUnitHead(r, 70, 4);
            // Two geometries, the edge case a version-17 record cannot hold.
            r.Int(2);
            GeometryRecord(r, 80, 60);
            GeometryRecord(r, 81, 61);
            r.Int(0); // no macro volume
            r.Int(3);
            PropertyOn(r, 300, 81);
            PropertyOn(r, 302, 80);
            PropertyOn(r, 304, 99); // no geometry of that id
            // The block unit's colour field exists only from 22.
            if (v >= 22) r.Int(0);  // no colour
            r.Int(-7);
            auto stream = vtest::StreamOf(r.Bytes());
            b.m.context.ReadFileVersion = v;
            b.m.context.BinaryFlag = binary ? 1 : 0;
            auto* blockUnit = new RescueBlockUnit(b.m.context, stream.get());
            surftest::HeldList(b.block)->Append(blockUnit);
            const std::string where = std::to_string(v) + (binary ? " binary" : " text");
            EXPECT_FALSE(b.m.context.StreamFailed()) << where;
            EXPECT_STREQ(b.m.context.GetErrorText(), "") << where;
            EXPECT_EQ(b.m.context.ReadInt(stream.get()), -7) << where;
            ASSERT_EQ(blockUnit->Geometries->Count(), 2) << where;
            auto* first = dynamic_cast<RescueGeometry*>(blockUnit->Geometries->GetItem(0));
            auto* second = dynamic_cast<RescueGeometry*>(blockUnit->Geometries->GetItem(1));
            ASSERT_TRUE(first && second) << where;
            ASSERT_EQ(first->Properties->Count(), 1) << where;
            ASSERT_EQ(second->Properties->Count(), 1) << where;
            EXPECT_EQ(first->Properties->GetItem(0)->id, 302) << where;
            EXPECT_EQ(second->Properties->GetItem(0)->id, 300) << where;
            EXPECT_EQ(blockUnit->PropertyCount(), 2) << where;
            // FindProperty looks through the geometries, so it returns the moved property and
            // gives null for 304.
            EXPECT_EQ(blockUnit->FindProperty(300), second->Properties->GetItem(0)) << where;
            EXPECT_EQ(blockUnit->FindProperty(304), nullptr) << where;
            // The taken ones stay registered; the one nobody took is gone.
            EXPECT_EQ(b.properties.Find(300), second->Properties->GetItem(0)) << where;
            EXPECT_EQ(b.properties.Find(304), nullptr) << where;
            // A property on a geometry answers the geometry's grid.
            auto* moved = static_cast<RescueProperty*>(second->Properties->GetItem(0));
            // Relink sets the property's owner geometry and points its array at that geometry's
            // grid, which for 81 is grid 61.
            blockUnit->Relink(b.block);
            EXPECT_EQ(moved->OwnerGeometry, second) << where;
            ASSERT_NE(moved->array, nullptr) << where;
            EXPECT_EQ(moved->array->grid, second->Grid) << where;
            EXPECT_EQ(second->Grid->id, 61) << where;
        }
    }
}

// Before version 18 a block unit's record starts with its grid and holds
// its one geometry's body inline (versions below 14): 10 x 10 columns
// without pillars.
void InlineBlockUnit(RecordBytes& r, int id, int unitId, int gridId) {
    surftest::BlockGridRecord(r, gridId);
    BlockUnitHead(r, id, unitId);
    r.Comment("; Rescue Geometry").Float(-999).Int(10).Int(10).Int(10);
    for (int i = 0; i < 100; ++i) r.Int(0);
    r.Int(0).Int(0);
    for (int k = 0; k < 10; ++k) r.Int(0);
    r.Int(0).Int(0).Float(0).Float(0).Float(0).Int(0);
}

// A version-10 property group names block unit 7. Relinking it through unit 4 finds that block
// unit, puts one "Default Group" time step in place, and moves the old properties into the first
// geometry.
TEST(BlockUnitRecord, AVersion10GroupsOldPropertiesMoveIntoTheFirstGeometry) {
    for (bool binary : {false, true}) {
        BlockModel b(binary);
        RecordBytes r(binary, 10);
        InlineBlockUnit(r, 7, 4, 60);
        r.Int(0); // no macro volume
        RescueBlockUnit* blockUnit = b.AddBlockUnit(r);
        ASSERT_FALSE(b.m.context.StreamFailed());
        RecordBytes unitRecord(binary, 37);
        unitRecord.Comment("; Unit").Int(4).String("Tarbert").Int(0).Eod();
        auto unitFile = vtest::StreamOf(unitRecord.Bytes());
        b.m.context.ReadFileVersion = 37;
        auto* unit = new RescueUnit(b.m.context, unitFile.get());
        b.m.model->Units->Append(unit);
        // The unit is never relinked, so its model is set by hand for the group's relink to reach
        // the model.
        unit->model = b.m.model.get();
        blockUnit->Relink(b.block);

        RecordBytes g(binary, 10);
        pgtest::GroupHead(g, 200, "Old", 0, 7);
        g.Int(2);
        pgtest::OldProperty(g, "Pressure");
        pgtest::OldProperty(g, "Porosity");
        auto groupFile = vtest::StreamOf(g.Bytes());
        b.m.context.ReadFileVersion = 10;
        RescuePropertyGroup group(b.m.context, groupFile.get());
        ASSERT_FALSE(b.m.context.StreamFailed());
        group.Relink(unit);
        EXPECT_EQ(group.ParentBlockUnit, blockUnit);
        ASSERT_EQ(group.TimeStepGroups->Count(), 1);
        auto* step = dynamic_cast<RescueTimeStepGroup*>(group.TimeStepGroups->GetItem(0));
        ASSERT_NE(step, nullptr);
        EXPECT_STREQ(step->TimeStepName->GetText(), "Default Group");
        auto* geometry = dynamic_cast<RescueGeometry*>(blockUnit->FirstGeometry());
        ASSERT_NE(geometry, nullptr);
        ASSERT_EQ(geometry->Properties->Count(), 2);
        ASSERT_EQ(step->PropertyCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(step->GetProperty(i), geometry->Properties->GetItem(i)) << i;
        }
        // The group keeps none of them: the geometry owns them now.
        if (RescueObjectList* old = group.OldFormatProperties) {
            for (int i = 0; i < old->Count(); ++i) EXPECT_EQ(old->GetItem(i), nullptr) << i;
        }
    }
}

// A block unit of version 20 with one geometry and nothing else.
void OneGeometryBlockUnit(RecordBytes& r, int id, int geometryId, int gridId) {
    BlockUnitHead(r, id, 4);
    r.Int(1);
    GeometryRecord(r, geometryId, gridId);
    // Both zeros are counts: macro volumes, then properties.
    r.Int(0).Int(0); // no macro volume, no property
}

TEST(BlockUnitGeometry, SurfaceCellsAndMapsResolveThroughItAndTheModelTearsDownClean) {
    // The model goes whole, or its section (with the IJ surface the cells
    // name) goes first.
    for (bool sectionFirst : {false, true}) {
        BlockModel b;
        RecordBytes sectionRecord(true, 37);
        surftest::SectionRecord(sectionRecord, 16, "Fault", 1, 0);
        auto* section = b.Read<RescueSection>(sectionRecord);
        b.m.model->Sections->Append(section);
        section->Relink(b.m.model.get());
        RescueObject* ijSurface = section->FirstIJSurface();
        ASSERT_NE(ijSurface, nullptr);
        // The section of id 16 holds the IJ surface of id 116.
        ASSERT_EQ(ijSurface->id, 116);

        RecordBytes unitRecord(true, 20);
        OneGeometryBlockUnit(unitRecord, 70, 80, 60);
        RescueBlockUnit* blockUnit = b.AddBlockUnit(unitRecord);
        auto* geometry = dynamic_cast<RescueGeometry*>(blockUnit->FirstGeometry());
        ASSERT_NE(geometry, nullptr);
        // Two cells on the IJ surface, one on an id no surface has, and a map.
        RecordBytes cells(true, 37);
        cells.Int(3);
        // The first two cells name surface 116, and the third names 999, which matches no surface
        // and must stay unresolved.
        for (int surfaceId : {116, 116, 999}) {
            cells.Comment("; Surface cell").Int(surfaceId).Int(7).Int(-8).Int(9).Int(0).Eod();
        }
        cells.Int(1);
        cells.Comment("; Surface to grid").Int(900).Int(116).Int(1).Int(3).Int(4).Eod();
        auto cellFile = vtest::StreamOf(cells.Bytes());
        b.m.context.ReadFileVersion = 37;
        geometry->SurfaceCells->ReadSurfaceCells(b.m.context, cellFile.get());
        geometry->SurfaceToGrids->ReadSurfaceToGrids(b.m.context, cellFile.get());
        ASSERT_FALSE(b.m.context.StreamFailed());
        // Relinking the block unit resolves the cells and the map and adds them to the IJ
        // surface's own lists: 2 cells and 1 map.
        blockUnit->Relink(b.block);
        EXPECT_EQ(geometry->Model, b.m.model.get());
        auto* ij = dynamic_cast<RescueIJSurface*>(ijSurface);
        ASSERT_NE(ij, nullptr);
        ASSERT_EQ(geometry->SurfaceCells->Count(), 3);
        for (int n = 0; n < 3; ++n) {
            auto* cell = static_cast<RescueSurfaceCell*>(geometry->SurfaceCells->GetItem(n));
            EXPECT_EQ(cell->Geometry, geometry) << n;
            EXPECT_EQ(cell->IJSurface, n < 2 ? ij : nullptr) << n;
        }
        EXPECT_EQ(ij->SurfaceCells->Count(), 2);
        auto* map = static_cast<RescueSurfaceToGrid*>(geometry->SurfaceToGrids->GetItem(0));
        EXPECT_EQ(map->Geometry, geometry);
        EXPECT_EQ(map->IJSurface, ij);
        EXPECT_EQ(ij->SurfaceToGrids->Count(), 1);
        // Deleting the section first must clear every cell's and the map's pointer to its IJ
        // surface.
        if (sectionFirst) {
            b.m.model->Sections->Remove(section);
            delete section;
            for (int n = 0; n < 2; ++n) {
                EXPECT_EQ(
                    static_cast<RescueSurfaceCell*>(geometry->SurfaceCells->GetItem(n))->IJSurface,
                    nullptr);
            }
            EXPECT_EQ(map->IJSurface, nullptr);
        }
        // The sanitizer build sees any cell or surface reached after it went.
        b.m.context.CurrentModel = nullptr;
        b.m.model.reset();
    }
}

// Two objects share id 5. Remove drops an entry only when the object matches, and a null object
// removes nothing.
TEST(IdRegistry, RemoveDropsOnlyTheEntryOfThatVeryObject) {
    RescueIOContext context;
    wftest::StandInObject first(context, RescueTypeProperty, 5);
    wftest::StandInObject second(context, RescueTypeProperty, 5);
    RescueIdRegistry registry;
    registry.Add(&first);
    registry.Add(&second);
    registry.Remove(5, &second);
    EXPECT_EQ(registry.Find(5), &first);
    registry.Remove(5, nullptr);
    EXPECT_EQ(registry.Find(5), &first);
    registry.Remove(5, &first);
    EXPECT_EQ(registry.Find(5), nullptr);
}

// ---------------------------------------------------------------------------
// Macro volumes and sides

TEST(MacroVolumeRecord, WritesBackWhatItReadAtNineTwelveTwentyAndThirtySeven) {
    for (bool binary : {false, true}) {
        for (int v : {9, 12, 20, 37}) {
            BlockModel b(binary);
            RecordBytes r(binary, v);
            // Volume 44 with sections 16 and 17 and sides 81 and 82 on them.
            surftest::MacroVolumeRecord(r, 44, {16, 17}, {{81, 16}, {82, 17}});
            std::unique_ptr<RescueMacroVolume> volume(b.Read<RescueMacroVolume>(r));
            EXPECT_FALSE(b.m.context.StreamFailed()) << v;
            EXPECT_EQ(volume->Sides->Count(), 2);
            // Only from version 20 does reading put the volume and its sides into the registries.
            if (v >= 20) {
                EXPECT_EQ(b.volumes.Find(44), volume.get());
                EXPECT_EQ(b.sides.Find(81), volume->Sides->GetItem(0));
            }
            // Each side's inline edge set waits in the wireframe set.
            EXPECT_EQ(b.m.Set().EntryCount(), v <= 12 ? 2 : 0) << v;
            // The sections resolve through the model's list.
            b.m.model->Sections->Append(
                new vtest::StandInSurface(b.m.context, b.m.model.get(), 16));
            b.m.model->Sections->Append(
                new vtest::StandInSurface(b.m.context, b.m.model.get(), 17));
            RecordBytes unit(binary, 20);
            BlockUnitHead(unit, 70, 4);
            unit.Int(0).Int(0).Int(0);
            RescueBlockUnit* blockUnit = b.AddBlockUnit(unit);
            // The block unit's list now holds the volume, so the unique_ptr gives it up rather
            // than delete it a second time.
            blockUnit->MacroVolumes->Append(volume.get());
            RescueMacroVolume* held = volume.release();
            blockUnit->Relink(b.block);
            EXPECT_EQ(held->Sections->Count(), 2);
            auto* side = static_cast<RescueBlockUnitSide*>(held->Sides->GetItem(1));
            EXPECT_EQ(side->Section, b.m.model->Sections->GetItem(1));

            // The writer lays out bytes by FileVersion, so it must match the version the record
            // was built at.
            b.m.context.FileVersion = v;
            auto out = vtest::EmptyStream();
            held->Write(out.get());
            EXPECT_EQ(vtest::Contents(out.get()), r.Bytes()) << v << (binary ? " binary" : " text");
        }
    }
}

// Only a flag of exactly 1 announces an old first or second edge set.
TEST(MacroVolumeRecord, AtTwelveOnlyAFlagOfOneReadsAnEdgeSet) {
    for (bool binary : {false, true}) {
        BlockModel b(binary);
        RecordBytes r(binary, 12);
        r.Comment("; Macro Volume").Int(0).Int(0).Int(0); // no sections, sides or old edge sets
        // A flag of 2 reads nothing. The flag of 1 makes the reader take the edge set that
        // follows.
        r.Int(2).Int(1);                                  // first flag 2, second flag 1
        surftest::EmptyEdgeSet(r);
        r.Int(-7);
        auto stream = vtest::StreamOf(r.Bytes());
        b.m.context.ReadFileVersion = 12;
        RescueMacroVolume volume(b.m.context, stream.get());
        EXPECT_FALSE(b.m.context.StreamFailed());
        EXPECT_EQ(b.m.context.ReadInt(stream.get()), -7);
        EXPECT_EQ(volume.FirstOldEdgeSet, nullptr);
        EXPECT_NE(volume.SecondOldEdgeSet, nullptr);
    }
}

// The writer names the horizon surfaces it resolved, 0 for ids that named
// none, and keeps the properties' count up to version 27.
TEST(BlockUnitRecord, UnresolvedHorizonSurfacesAreWrittenAsZero) {
    for (bool binary : {false, true}) {
        for (int v : {27, 37}) {
            BlockModel b(binary);
            // Builds the same block unit with the given first and second horizon surface ids, so
            // the written bytes can be compared with a copy holding zeros.
            auto record = [&](int first, int second) {
                RecordBytes r(binary, v);
                r.Comment("; Block Unit").Int(70).Int(1).Int(4).Int(first).Int(second).Int(0);
                r.Int(0).Int(0); // geometries, macro volumes
                // Up to version 27 the record holds a property count.
                if (v <= 27) r.Int(0);
                r.Int(0).EodFrom37(); // no colour
                return r;
            };
            // Ids 998 and 999 name no surfaces, so relinking leaves FirstHorizonSurface null and
            // the writer puts 0 in place of each.
            RescueBlockUnit* blockUnit = b.AddBlockUnit(record(998, 999));
            ASSERT_FALSE(b.m.context.StreamFailed()) << v;
            blockUnit->Relink(b.block);
            EXPECT_EQ(blockUnit->FirstHorizonSurface, nullptr);
            b.m.context.FileVersion = v;
            auto out = vtest::EmptyStream();
            blockUnit->Write(out.get());
            EXPECT_EQ(vtest::Contents(out.get()), record(0, 0).Bytes())
                << v << (binary ? " binary" : " text");
        }
    }
}

// The macro volume's part of the model wireframe file: the first and
// second edge set (a flag, then an inline edge set before 28 and a stub
// from 28 on), each side's part, from 17 the first stub list (inline edge
// sets before 28) and from 32 the second and third. Unloading drops every
// stub again.
TEST(MacroVolumeWireframePart, EachVersionReadsItsFieldsAndUnloadingDropsThem) {
    for (bool binary : {false, true}) {
        for (int v : {16, 17, 27, 28, 31, 32, 37}) {
            const std::string where = std::to_string(v) + (binary ? " binary" : " text");
            BlockModel b(binary);
            RecordBytes record(binary, 20);
            // Volume 44 with no sections and one side, 81, on section 16.
            surftest::MacroVolumeRecord(record, 44, {}, {{81, 16}});
            std::unique_ptr<RescueMacroVolume> volume(b.Read<RescueMacroVolume>(record));
            ASSERT_EQ(volume->Sides->Count(), 1);

            RecordBytes r(binary, v);
            // Before 28 an edge set is an empty inline edge set. From 28 it is a pair of ints that
            // the stub keeps, and ObjectId later answers the second one.
            auto edgeSet = [&](int wireframe, int object) {
                if (v < 28) {
                    surftest::EmptyEdgeSet(r);
                } else {
                    r.Int(wireframe).Int(object);
                }
            };
            r.Int(1);
            edgeSet(5, 300); // the first edge set
            r.Int(2);        // a flag other than 1: no second edge set
            // From 28 the side's part holds an extra 1 before its edge set.
            if (v >= 28) r.Int(1);
            edgeSet(5, 301); // the side's
            r.EodFrom37();
            if (v >= 17) {
                r.Int(1);
                edgeSet(5, 302);
            }
            // From 32: a second stub list of one pair (6, 303), then a third of two pairs ending
            // in (6, 305).
            if (v >= 32) r.Int(1).Int(6).Int(303).Int(2).Int(6).Int(304).Int(6).Int(305);
            r.EodFrom37();
            r.Int(-7);
            auto stream = vtest::StreamOf(r.Bytes());
            b.m.context.ReadFileVersion = v;
            volume->ReadWireframePart(b.m.model.get(), stream.get());
            EXPECT_FALSE(b.m.context.StreamFailed()) << where;
            EXPECT_EQ(b.m.context.ReadInt(stream.get()), -7) << where;

            auto* side = static_cast<RescueBlockUnitSide*>(volume->Sides->GetItem(0));
            ASSERT_NE(volume->FirstEdgeSetStub, nullptr) << where;
            EXPECT_EQ(volume->SecondEdgeSetStub, nullptr) << where;
            ASSERT_NE(side->EdgeSetStub, nullptr) << where;
            EXPECT_EQ(volume->EdgeSetStubs->Count(), v >= 17 ? 1 : 0) << where;
            EXPECT_EQ(volume->SecondEdgeSetStubs->Count(), v >= 32 ? 1 : 0) << where;
            ASSERT_EQ(volume->ThirdEdgeSetStubs->Count(), v >= 32 ? 2 : 0) << where;
            if (v >= 28) {
                EXPECT_EQ(volume->FirstEdgeSetStub->ObjectId(), 300) << where;
                EXPECT_EQ(side->EdgeSetStub->ObjectId(), 301) << where;
            }
            if (v >= 32) {
                auto* third =
                    static_cast<RescueEdgeSetStub*>(volume->ThirdEdgeSetStubs->GetItem(1));
                EXPECT_EQ(third->ObjectId(), 305) << where;
            }
            // Before 28 each inline edge set waits in the wireframe set.
            EXPECT_EQ(b.m.Set().EntryCount(), v < 28 ? (v >= 17 ? 3 : 2) : 0) << where;

            // Unloading clears the first and side stubs and empties the stub lists.
            volume->UnloadWireframe();
            EXPECT_EQ(volume->FirstEdgeSetStub, nullptr) << where;
            EXPECT_EQ(side->EdgeSetStub, nullptr) << where;
            EXPECT_EQ(volume->EdgeSetStubs->Count(), 0) << where;
            EXPECT_EQ(volume->ThirdEdgeSetStubs->Count(), 0) << where;
        }
    }
}

TEST(BlockUnitSide, BeforeVersionFiveTheLastSectionIdCounts) {
    BlockModel b;
    RecordBytes r(true, 4);
    // The side record carries section ids 0 and then 16, and at version 4 the later one, 16,
    // becomes SectionId.
    surftest::SideRecord(r, 0, 16);
    r.Int(-7);
    auto stream = vtest::StreamOf(r.Bytes());
    b.m.context.ReadFileVersion = 4;
    RescueBlockUnitSide side(b.m.context, stream.get());
    EXPECT_EQ(side.SectionId, 16);
    EXPECT_EQ(b.m.context.ReadInt(stream.get()), -7);
}

TEST(BlockUnitSide, ASideWhoseSectionMatchesNothingNeverCreatesAnEdgeSet) {
    BlockModel b;
    RecordBytes unit(true, 20);
    BlockUnitHead(unit, 70, 4);
    unit.Int(0).Int(1);
    // The side names section 999, which is not in the model, so relinking leaves its Section null.
    surftest::MacroVolumeRecord(unit, 44, {}, {{81, 999}});
    unit.Int(0);
    RescueBlockUnit* blockUnit = b.AddBlockUnit(unit);
    blockUnit->Relink(b.block);
    auto* volume = static_cast<RescueMacroVolume*>(blockUnit->MacroVolumes->GetItem(0));
    auto* side = static_cast<RescueBlockUnitSide*>(volume->Sides->GetItem(0));
    ASSERT_EQ(side->Section, nullptr);
    // With the wireframe loaded or not, GetEdgeSet on a side with no section answers null and
    // creates neither a stub nor a wireframe.
    for (int16_t loaded : {0, 1}) {
        b.m.model->WireframeLoaded = loaded;
        EXPECT_EQ(side->GetEdgeSet(), nullptr) << loaded;
        EXPECT_EQ(side->EdgeSetStub, nullptr);
    }
    EXPECT_EQ(b.m.Set().WireframeCount(), 0);
    // An existing stub still resolves through the block unit's model.
    auto* edgeSet = new RescueEdgeSet(blockUnit);
    // The loop ended with WireframeLoaded at 1, so this stub resolves. After it is set to 0 the
    // same stub answers null.
    side->EdgeSetStub = new RescueEdgeSetStub(b.m.context, edgeSet);
    EXPECT_EQ(side->GetEdgeSet(), edgeSet);
    b.m.model->WireframeLoaded = 0;
    EXPECT_EQ(side->GetEdgeSet(), nullptr);
}

TEST(BlockUnitSide, WithASectionTheEdgeSetIsCreatedInTheSectionsWireframe) {
    BlockModel b;
    auto* section = new vtest::StandInSurface(b.m.context, b.m.model.get(), 16);
    b.m.model->Sections->Append(section);
    RecordBytes unit(true, 20);
    BlockUnitHead(unit, 70, 4);
    unit.Int(0).Int(1);
    surftest::MacroVolumeRecord(unit, 44, {}, {{81, 16}});
    unit.Int(0);
    RescueBlockUnit* blockUnit = b.AddBlockUnit(unit);
    blockUnit->Relink(b.block);
    auto* side = static_cast<RescueBlockUnitSide*>(
        static_cast<RescueMacroVolume*>(blockUnit->MacroVolumes->GetItem(0))->Sides->GetItem(0));
    ASSERT_EQ(side->Section, section);
    // The first call creates the edge set in the section's wireframe, owned by side 81. The second
    // call returns that same edge set rather than a new one.
    RescueEdgeSet* made = side->GetEdgeSet();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->wireframe, section->Wireframe);
    EXPECT_EQ(made->OwnerTypeCode, RescueTypeBlockUnitSide);
    EXPECT_EQ(made->OwnerId, 81);
    EXPECT_EQ(side->GetEdgeSet(), made);
}

// ---------------------------------------------------------------------------
// The placement pass over sections, reference surfaces, sides and volumes

TEST(WireframePlacement, EdgeSetsOfOldOwnersGoToTheirWireframeOwners) {
    BlockModel b;
    // Version 12 is the old layout, in which edge sets are inline and are placed only once the
    // wireframe set relinks.
    b.m.context.ReadFileVersion = 12;
    // The older layout: the flat sections, here empty.
    RecordBytes flat(true, 12);
    flat.Int(0).Int(0);
    auto flatStream = vtest::StreamOf(flat.Bytes());
    b.m.Set().ReadPolyLines(b.m.context, flatStream.get());
    b.m.Set().ReadTrimVertices(b.m.context, flatStream.get());

    RecordBytes s(true, 12);
    surftest::SectionRecord(s, 16, "Fault", 1, 0);
    auto* section = b.Read<RescueSection>(s);
    b.m.model->Sections->Append(section);
    RecordBytes rs(true, 12);
    surftest::ReferenceSurfaceRecord(rs, 40, 4);
    auto* reference = b.Read<RescueReferenceSurface>(rs);
    b.m.model->ReferenceSurfaces->Append(reference);

    RecordBytes unit(true, 20);
    BlockUnitHead(unit, 70, 4);
    unit.Int(0).Int(0).Int(0);
    RescueBlockUnit* blockUnit = b.AddBlockUnit(unit);
    // A version-12 macro volume with one old edge set, a first edge set and
    // one side.
    RecordBytes mv(true, 12);
    // One section (16) and one side, then an old edge set behind a count of 1, then a first edge
    // set behind a flag of 1, then a second flag of 0.
    mv.Int(1).Int(16).Int(1);
    surftest::SideRecord(mv, 0, 16);
    mv.Int(1);
    surftest::EmptyEdgeSet(mv);
    mv.Int(1);
    surftest::EmptyEdgeSet(mv);
    mv.Int(0);
    auto* volume = b.Read<RescueMacroVolume>(mv);
    EXPECT_FALSE(b.m.context.StreamFailed());
    blockUnit->MacroVolumes->Append(volume);

    b.m.context.ReadFileVersion = 12;
    section->Relink(b.m.model.get());
    reference->Relink(b.m.model.get());
    blockUnit->Relink(b.block);
    // Section, reference surface, side, old edge set and first edge set.
    EXPECT_EQ(b.m.Set().EntryCount(), 5);
    b.m.Set().Relink(b.m.model.get());
    EXPECT_EQ(b.m.Set().EntryCount(), 0);

    ASSERT_NE(section->Wireframe, nullptr);
    ASSERT_NE(reference->Wireframe, nullptr);
    ASSERT_NE(blockUnit->Wireframe, nullptr);
    EXPECT_EQ(section->Wireframe->EdgeSets->Count(), 1);
    EXPECT_EQ(reference->Wireframe->EdgeSets->Count(), 1);
    // The side's edge set, the old edge set and the first edge set all go to the block unit's
    // wireframe.
    EXPECT_EQ(blockUnit->Wireframe->EdgeSets->Count(), 3);
    EXPECT_EQ(section->GetEdgeSet(), section->Wireframe->EdgeSets->GetItem(0));
    auto* side = static_cast<RescueBlockUnitSide*>(volume->Sides->GetItem(0));
    RescueEdgeSet* sideEdgeSet = side->GetEdgeSet();
    ASSERT_NE(sideEdgeSet, nullptr);
    EXPECT_EQ(sideEdgeSet->wireframe, blockUnit->Wireframe);
    EXPECT_EQ(sideEdgeSet->OwnerTypeCode, RescueTypeBlockUnitSide);
    ASSERT_NE(volume->GetFirstEdgeSet(), nullptr);
    EXPECT_EQ(volume->GetFirstEdgeSet()->wireframe, blockUnit->Wireframe);
    ASSERT_EQ(volume->EdgeSetStubs->Count(), 1);
    // The old edge set is reached through a stub and is owned by the macro volume, not the side.
    EXPECT_EQ(static_cast<RescueEdgeSetStub*>(volume->EdgeSetStubs->GetItem(0))
                  ->Resolve(b.m.model.get(), 0)
                  ->OwnerTypeCode,
              RescueTypeMacroVolume);
}

} // namespace
