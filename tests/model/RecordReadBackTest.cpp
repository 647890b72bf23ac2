// What the record writers write reads back at the version it was written,
// in both forms, at every version from 4 to 37: each kind of record writes
// a small object, the bytes are read back at that version (cleanly, up to a
// sentinel) and written again, and the second write gives the same bytes.
// The first object may hold more than a version can keep; what that
// version keeps comes back whole.

#include "IJSurfaceRecordBytes.h"
#include "PropertyGroupRecordBytes.h"
#include "RecordBytes.h"
#include "StandInSurface.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "WireframeRecordBytes.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueNameValueTable.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescuePillar.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueSOctTreeNode.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "geometry/RescueTripletArray.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueColor.h"
#include "model/RescueColorTable.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueDataContainer.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueHistory.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueLookup.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueStairSteppedFault.h"
#include "model/RescueSurface.h"
#include "model/RescueWellbore.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using vtest::RecordBytes;

constexpr int kSentinel = 4711;

// A model with its side files in a directory of its own, block 1, section
// 16 and the open's registries, in one form and version.
struct Bench {
    Bench(bool binary, int version) : binary(binary), version(version), model(context) {
        context.BinaryFlag = binary ? 1 : 0;
        context.ReadFileVersion = context.FileVersion = 37;
        context.GridRegistry = &grids;
        context.PropertyRegistry = &properties;
        context.MacroVolumeRegistry = &volumes;
        context.BlockUnitSideRegistry = &sides;
        context.PropertyGroupRegistry = &groups;
        context.GeometryRegistry = &geometries;
        context.CurrentModel = &model;
        model.SetBasePath(dir.File("field.bin").c_str());
        model.BinaryFlag = binary ? 1 : 0;
        model.ReadVersion = model.WriteVersion = 37;
        model.WireframeLoaded = 1;
        block = static_cast<RescueBlock*>(surftest::NewHolder(context, RescueTypeBlock, &model, 1));
        model.Blocks->Append(block);
        model.Sections->Append(new vtest::StandInSurface(context, &model, 16));
    }
    ~Bench() {
        kept.clear();
        context.GridRegistry = context.PropertyRegistry = nullptr;
        context.MacroVolumeRegistry = context.BlockUnitSideRegistry = nullptr;
        context.PropertyGroupRegistry = nullptr;
        context.GeometryRegistry = nullptr;
        context.CurrentModel = nullptr;
    }
    // A record of the bench's form at version 37.
    RecordBytes Record37() const { return RecordBytes(binary, 37); }
    // Reads an object of class T from a record at the record's version.
    template <class T> T* Read(const RecordBytes& r) {
        vtest::File stream = vtest::StreamOf(r.Bytes());
        context.ReadFileVersion = r.Version();
        T* object = new T(context, stream.get());
        EXPECT_FALSE(context.StreamFailed());
        return object;
    }
    template <class T> T* Keep(T* object) {
        kept.emplace_back(object);
        return object;
    }

    bool binary;
    int version;
    vtest::TempDir dir;
    RescueIOContext context;
    RescueIdRegistry grids, properties, volumes, sides, geometries, groups;
    RescueModel model;
    RescueBlock* block = nullptr;
    std::vector<std::unique_ptr<RescueObject>> kept; // goes before the model
};

using Writer = std::function<void(FILE*)>;

struct Kind {
    const char* name;
    // Makes the object, kept by the bench or the model, and answers its
    // writer.
    std::function<Writer(Bench&)> make;
    // Reads one record from the stream at the context's read version as
    // the record's owner would, and answers the writer of what it read.
    std::function<Writer(Bench&, FILE*)> read;
};

RescueGrid* CubeGrid(RescueIOContext& c) {
    auto* grid = new RescueGrid(c, 2, 0, 2, 0, 2, 0, 2);
    for (int n = 0; n < 3; ++n) {
        grid->GetAxis(n)->Origin = 10.0f * n + 0.5f;
        grid->GetAxis(n)->Step = n + 1.25f;
    }
    return grid;
}

// A geometry of 2 x 2 x 2 nodes with its fields set, loaded and modified.
RescueGeometry* SmallGeometry(Bench& b) {
    auto* g = new RescueGeometry(&b.model, CubeGrid(b.context), -999.5f);
    g->LapType = 1;
    g->TopOffset = 1.5f;
    g->KLayerThickness = 2.25f;
    g->LayerValues[0] = 7;
    g->LayerValues[1] = 8;
    g->CellStatusArray->Words[0] = 2;
    return g;
}

// A float property of block-unit geometry 0 (relinked later), at 37.
RescueProperty* FloatProperty(Bench& b, int id) {
    RecordBytes r = b.Record37();
    r.Comment("; Property").Int(id).Flag(1).Int(1).Int(0).Int(43);
    r.String("Pressure").String("pressure").String("bar").Flag(0).Int(id + 1);
    r.Eod().Float(-1.5f).Int(0).Int(0).Eod();
    return b.Read<RescueProperty>(r);
}

// A block unit of block 1 with two geometries, a property on each, and a
// macro volume of section 16 with one side of section 16.
Writer BlockUnit(Bench& b) {
    RecordBytes head = b.Record37();
    head.Comment("; Block Unit").Int(70).Int(1).Int(4).Int(0).Int(0).Int(0);
    head.Int(0).Int(0).Int(0).Eod(); // no geometry, macro volume or colour
    auto* unit = b.Read<RescueBlockUnit>(head);
    b.block->BlockUnits->Append(unit);
    for (int property : {300, 302}) {
        RescueGeometry* geometry = SmallGeometry(b);
        unit->Geometries->Append(geometry);
        geometry->Properties->Append(FloatProperty(b, property));
    }
    RecordBytes volume = b.Record37();
    surftest::MacroVolumeRecord(volume, 44, {16}, {{81, 16}});
    unit->MacroVolumes->Append(b.Read<RescueMacroVolume>(volume));
    unit->Relink(b.block);
    return [unit](FILE* f) { unit->Write(f); };
}

Writer ReadBlockUnit(Bench& b, FILE* stream) {
    auto* unit = new RescueBlockUnit(b.context, stream);
    b.block->BlockUnits->Append(unit);
    unit->Relink(b.block);
    const int v = b.version;
    // Below 18 a block unit holds one geometry, and only its property.
    EXPECT_EQ(unit->Geometries->Count(), v >= 18 ? 2 : 1);
    EXPECT_EQ(unit->MacroVolumes->Count(), 1);
    if (auto* volume = static_cast<RescueMacroVolume*>(unit->MacroVolumes->GetItem(0))) {
        EXPECT_EQ(volume->Sides->Count(), 1);
        EXPECT_EQ(volume->Sections->Count(), 1);
    }
    // The properties travel with the block unit from 11 to 27 and with
    // their geometries from 28 on, each on its own geometry.
    EXPECT_EQ(unit->PropertyCount(), v < 11 ? 0 : v < 18 ? 1 : 2);
    for (int g = 0; g < unit->Geometries->Count() && v >= 11; ++g) {
        auto* geometry = static_cast<RescueGeometry*>(unit->Geometries->GetItem(g));
        EXPECT_EQ(geometry->Properties->Count(), 1) << g;
        if (geometry->Properties->Count() == 1) {
            EXPECT_EQ(geometry->Properties->GetItem(0)->id, 300 + 2 * g) << g;
        }
    }
    return [unit](FILE* f) { unit->Write(f); };
}

Writer Geometry(Bench& b) {
    RescueGeometry* g = b.Keep(SmallGeometry(b));
    return [g](FILE* f) { g->Write(f); };
}

Writer ReadGeometry(Bench& b, FILE* stream) {
    auto* g = b.Keep(new RescueGeometry(b.context, stream));
    // Before version 14 the owner gives the geometry its grid.
    if (b.version < 14) {
        EXPECT_TRUE(g->SetGrid(CubeGrid(b.context)));
    }
    g->Relink(&b.model);
    if (b.version < 14) {
        // The body came with the record.
        EXPECT_EQ(g->MissingValue, -999.5f);
        EXPECT_EQ(g->LapType, b.version >= 5 ? 1 : 0);
    }
    return [g](FILE* f) { g->Write(f); };
}

Writer Grid(Bench& b) {
    RescueGrid* grid = b.Keep(CubeGrid(b.context));
    return [grid, &b](FILE* f) { grid->Write(b.context, f); };
}

Writer ReadGrid(Bench& b, FILE* stream) {
    RescueGrid* grid = b.Keep(new RescueGrid(b.context, stream));
    EXPECT_EQ(grid->Axes.Count(), 3);
    return [grid, &b](FILE* f) { grid->Write(b.context, f); };
}

float* Floats(std::initializer_list<float> values) {
    auto* out = static_cast<float*>(std::malloc(values.size() * sizeof(float)));
    std::copy(values.begin(), values.end(), out);
    return out;
}

Writer Triplets(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; Triplet Array").Float(-999.0f).Int(7).Eod();
    auto* array = b.Keep(b.Read<RescueTripletArray>(r));
    array->Relink(&b.model);
    array->X = Floats({1.5f, 2});
    array->Y = Floats({3, 4.25f});
    array->Z = Floats({5, 6});
    array->XCount = array->YCount = array->ZCount = 2;
    array->Loaded = 1;
    array->Modified = 1;
    return [array](FILE* f) { array->Write(f); };
}

Writer ReadTriplets(Bench& b, FILE* stream) {
    auto* array = b.Keep(new RescueTripletArray(b.context, stream));
    array->Relink(&b.model);
    if (b.version < 14) {
        EXPECT_EQ(array->XCount, 2);
        EXPECT_EQ(array->Y ? array->Y[1] : 0, 4.25f);
    }
    return [array](FILE* f) { array->Write(f); };
}

Writer Block(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; Block").Int(12).String("Fault block A").Int(0).Eod();
    auto* block = b.Read<RescueBlock>(r);
    b.model.Blocks->Append(block);
    block->Relink(&b.model);
    return [block](FILE* f) { block->Write(f); };
}

Writer ReadBlock(Bench& b, FILE* stream) {
    auto* block = new RescueBlock(b.context, stream);
    b.model.Blocks->Append(block);
    block->Relink(&b.model);
    return [block](FILE* f) { block->Write(f); };
}

Writer Colour(Bench& b) {
    RecordBytes r = b.Record37();
    r.String("ochre").Float(0.75f).Float(0.5f).Float(0.125f).Eod();
    auto* colour = b.Read<RescueColor>(r);
    b.Keep(colour);
    return [colour, &b](FILE* f) { colour->Write(b.context, f); };
}

Writer ReadColour(Bench& b, FILE* stream) {
    auto* colour = b.Keep(new RescueColor(b.context, stream));
    return [colour, &b](FILE* f) { colour->Write(b.context, f); };
}

Writer Bits(Bench& b) {
    auto* bits = b.Keep(new RescueBitArray(b.context, 40, 3));
    bits->Words[0] = 0x12345678u;
    bits->Words[3] = 7;
    return [bits](FILE* f) { bits->Write(f); };
}

Writer ReadBits(Bench& b, FILE* stream) {
    auto* bits = b.Keep(new RescueBitArray(b.context, stream));
    EXPECT_EQ(bits->Count, 40);
    return [bits](FILE* f) { bits->Write(f); };
}

// An edge set of a wireframe owned by a section stand-in: two boundary
// loops of trim edges on poly lines 1, 2 and 3.
Writer EdgeSet(Bench& b) {
    wftest::Bytes record(b.binary, 37);
    wftest::EdgeSet(record, 66, {{1, 2}, {3}});
    vtest::File stream = vtest::StreamOf(record.out);
    b.context.ReadFileVersion = 37;
    auto* edgeSet = b.Keep(new RescueEdgeSet(b.context, stream.get()));
    EXPECT_FALSE(b.context.StreamFailed());
    auto* owner = b.Keep(new wftest::StandInOwner(b.context, 6, &b.model, 16));
    edgeSet->Relink(owner->GetOrCreateWireframe());
    return [edgeSet, &b](FILE* f) { edgeSet->WriteRecord(b.context, f); };
}

Writer ReadEdgeSet(Bench& b, FILE* stream) {
    auto* edgeSet = b.Keep(new RescueEdgeSet(b.context, stream));
    auto* owner = b.Keep(new wftest::StandInOwner(b.context, 6, &b.model, 17));
    edgeSet->Relink(owner->GetOrCreateWireframe());
    // Before 6 an edge set holds one boundary loop and one interior loop.
    EXPECT_EQ(edgeSet->CountOfBoundaryLoop(), b.version >= 6 ? 2 : 1);
    return [edgeSet, &b](FILE* f) { edgeSet->WriteRecord(b.context, f); };
}

// A property group of block unit 70 with one time-step group.
Writer PropertyGroup(Bench& b) {
    RecordBytes r = b.Record37();
    pgtest::GroupHead(r, 200, "Saturation", 1, 70);
    r.Int(1);
    pgtest::TimeStepRecord(r, 300, "Step 1", 1, {}, {});
    r.Eod();
    auto* group = b.Keep(b.Read<RescuePropertyGroup>(r));
    return [group](FILE* f) { group->Write(f); };
}

Writer ReadPropertyGroup(Bench& b, FILE* stream) {
    auto* group = b.Keep(new RescuePropertyGroup(b.context, stream));
    EXPECT_EQ(group->id, 200);
    EXPECT_EQ(group->TimeStepGroups->Count(), 1);
    return [group](FILE* f) { group->Write(f); };
}

// A coordinate system with three axes, an origin vertex and its
// projection fields.
Writer CoordinateSystem(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; Coordinate System").Int(40).String("Local grid").Int(4);
    for (int axis = 0; axis < 3; ++axis) {
        r.Comment("; Coordinate system axis").Int(41 + axis).String("Axis").String("m").Eod();
    }
    r.Int(1).Comment("; Vertex").String("Origin").Double(10.5).Double(20.25).Double(-3);
    r.Int(0).Eod();
    r.Int(1).Int(31).Int(2).Int(7);
    for (double d : {6378137.0, 0.0818191908426, 60.5, 61.25, -3.0, 58.0, 500000.0, 0.5})
        r.Double(d);
    r.Eod();
    auto* system = b.Keep(b.Read<RescueCoordinateSystem>(r));
    return [system](FILE* f) { system->Write(f); };
}

Writer ReadCoordinateSystem(Bench& b, FILE* stream) {
    auto* system = b.Keep(new RescueCoordinateSystem(b.context, stream));
    EXPECT_NE(system->OriginVertex(), nullptr);
    return [system](FILE* f) { system->Write(f); };
}

// A lookup of a string, an empty slot and a table of two rows.
Writer Lookup(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; Lookup").Int(30).String("Facies").Int(3);
    r.Int(RescueTypeLookupString).Comment("; Lookup String").Int(31).String("Sand").Eod();
    r.Int(0);
    r.Int(RescueTypeLookupTable).Comment("; Lookup Table").Int(32).Int(2);
    r.Float(0.5f).Float(1.5f).Float(2.5f).Float(3.5f).Eod();
    r.Eod();
    auto* lookup = b.Keep(b.Read<RescueLookup>(r));
    lookup->Relink(&b.model);
    return [lookup](FILE* f) { lookup->Write(f); };
}

Writer ReadLookup(Bench& b, FILE* stream) {
    auto* lookup = b.Keep(new RescueLookup(b.context, stream));
    lookup->Relink(&b.model);
    EXPECT_EQ(lookup->itemCount, 3);
    return [lookup](FILE* f) { lookup->Write(f); };
}

// A unit of the model with one property group of block unit 70; the
// model's logical order is empty, so every neighbour it writes is 0.
Writer Unit(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; Unit").Int(4).String("Tarbert").Int(1);
    pgtest::GroupHead(r, 200, "Saturation", 1, 70);
    r.Int(1);
    pgtest::TimeStepRecord(r, 300, "Step 1", 1, {}, {});
    r.Eod().Eod();
    auto* unit = b.Read<RescueUnit>(r);
    b.model.Units->Append(unit);
    unit->Relink(&b.model);
    return [unit](FILE* f) { unit->Write(f); };
}

Writer ReadUnit(Bench& b, FILE* stream) {
    auto* unit = new RescueUnit(b.context, stream);
    b.model.Units->Append(unit);
    unit->Relink(&b.model);
    EXPECT_EQ(unit->PropertyGroups->Count(), 1);
    return [unit](FILE* f) { unit->Write(f); };
}

// A stair-stepped fault of two cell pairs with their faces and local-grid
// ids; faces come back from 33 on and local-grid ids from 37 on.
Writer StairSteppedFault(Bench& b) {
    RecordBytes r = b.Record37();
    ijtest::FaultRecord(r, 700, 61,
                        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {-1, 0, 11, 2, 0, 12, 13, -14, 3, 1}});
    auto* fault = b.Keep(b.Read<RescueStairSteppedFault>(r));
    return [fault](FILE* f) { fault->Write(f); };
}

Writer ReadStairSteppedFault(Bench& b, FILE* stream) {
    auto* fault = b.Keep(new RescueStairSteppedFault(b.context, stream));
    EXPECT_EQ(fault->IJSurfaceId, 61);
    EXPECT_EQ(fault->CellPairCount, 2);
    if (RescueIJKCellPair* pair = fault->GetCellPair(1)) {
        const int v = b.version;
        EXPECT_EQ(std::vector<int>({pair->i1, pair->j1, pair->k1, pair->i2, pair->j2, pair->k2}),
                  std::vector<int>({-1, 0, 11, 12, 13, -14}));
        EXPECT_EQ(pair->face1, v >= 33 ? 2 : 0);
        EXPECT_EQ(pair->face2, v >= 33 ? 3 : 0);
        EXPECT_EQ(pair->lgrid2, v >= 37 ? 1 : -1);
    }
    return [fault](FILE* f) { fault->Write(f); };
}

// A history of the model naming block 1 among its first objects and
// itself among the histories it refers to.
void HistoryRecord(RecordBytes& r) {
    r.Comment("; RescueHistory").Int(90);
    for (const char* text : {"Moved", "move", "2024"})
        r.Int(static_cast<int>(std::strlen(text))).String(text);
    r.Int(1).Int(90);
    r.Int(1).Int(RescueTypeBlock).Int(1);
    r.Int(0).Eod();
}

RescueHistory* LinkedHistory(Bench& b, RescueHistory* history) {
    b.model.Histories->Append(history);
    history->Relink(&b.model);
    return history;
}

Writer History(Bench& b) {
    RecordBytes r = b.Record37();
    HistoryRecord(r);
    RescueHistory* history = LinkedHistory(b, b.Read<RescueHistory>(r));
    return [history](FILE* f) { history->Write(f); };
}

Writer ReadHistory(Bench& b, FILE* stream) {
    RescueHistory* history = LinkedHistory(b, new RescueHistory(b.context, stream));
    EXPECT_EQ(history->ChangeDescription ? history->ChangeDescription->GetLength() : 0, 5);
    EXPECT_EQ(history->FirstObjects ? history->FirstObjects->GetItem(0) : nullptr, b.block);
    // The history it names is the one written first, of the same id.
    RescueObject* named =
        history->ReferencedHistories ? history->ReferencedHistories->GetItem(0) : nullptr;
    EXPECT_EQ(named ? named->id : 0, 90);
    return [history](FILE* f) { history->Write(f); };
}

// Records of the wireframe of a section stand-in: the object is read from
// bytes laid out at 37 and written through the model's context.
template <class T> T* ReadWireframeRecord(Bench& b, const wftest::Bytes& record) {
    vtest::File stream = vtest::StreamOf(record.out);
    b.context.ReadFileVersion = 37;
    T* object = b.Keep(new T(b.context, stream.get()));
    EXPECT_FALSE(b.context.StreamFailed());
    return object;
}

RescueWireframe* StandInWireframe(Bench& b, int id) {
    return b.Keep(new wftest::StandInOwner(b.context, 6, &b.model, id))->GetOrCreateWireframe();
}

// A poly line between trim vertices 3 and 4 with two inner nodes.
Writer PolyLine(Bench& b) {
    wftest::Bytes record(b.binary, 37);
    wftest::PolyLine(record, 12, 3, 4, 2, 16);
    auto* line = ReadWireframeRecord<RescuePolyLine>(b, record);
    line->Relink(StandInWireframe(b, 16));
    return [line, &b](FILE* f) { line->WriteRecord(b.context, f); };
}

Writer ReadPolyLine(Bench& b, FILE* stream) {
    auto* line = b.Keep(new RescuePolyLine(b.context, stream));
    line->Relink(StandInWireframe(b, 16));
    EXPECT_EQ(line->InnerNodeCount(), 2);
    if (auto* node = static_cast<RescuePolyLineNode*>(line->InnerNodes.GetItem(1))) {
        EXPECT_EQ(node->Z, 3.0);
    }
    return [line, &b](FILE* f) { line->WriteRecord(b.context, f); };
}

// A poly-line node at a point that a float does not hold; before 7 the
// node is stored in floats, and what comes back is the float.
Writer PolyLineNode(Bench& b) {
    wftest::Bytes record(b.binary, 37);
    wftest::Node(record, 0.1, 2.5, -7.25);
    auto* node = ReadWireframeRecord<RescuePolyLineNode>(b, record);
    return [node, &b](FILE* f) { node->Write(b.context, f); };
}

Writer ReadPolyLineNode(Bench& b, FILE* stream) {
    auto* node = b.Keep(new RescuePolyLineNode(b.context, stream));
    EXPECT_EQ(node->X, b.version >= 7 ? 0.1 : static_cast<double>(0.1f));
    EXPECT_EQ(node->Z, -7.25);
    return [node, &b](FILE* f) { node->Write(b.context, f); };
}

// A trim vertex on poly lines 1 and 2. From 23 to 27 the record holds no
// poly lines; below 23 it holds their bare ids, which the reader drops, so
// there the vertex written holds none and only its point and id compare.
Writer TrimVertex(Bench& b) {
    wftest::Bytes record(b.binary, 37);
    if (b.version >= 23) {
        wftest::TrimVertex(record, 5, 1.5, {1, 2}, 16);
    } else {
        wftest::TrimVertex(record, 5, 1.5, {}, 16);
    }
    auto* vertex = ReadWireframeRecord<RescueTrimVertex>(b, record);
    return [vertex, &b](FILE* f) { vertex->Write(b.context, f); };
}

Writer ReadTrimVertex(Bench& b, FILE* stream) {
    auto* vertex = b.Keep(new RescueTrimVertex(b.context, stream));
    EXPECT_EQ(vertex->X, 1.5);
    EXPECT_EQ(vertex->id, 5);
    EXPECT_EQ(vertex->PolyLineStubs.Count(), b.version >= 28 ? 2 : 0);
    return [vertex, &b](FILE* f) { vertex->Write(b.context, f); };
}

// A fault intersection of section 16 and of a section the model lacks,
// which keeps the id it read.
Writer FaultIntersection(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; FaultIntersection").Int(65).Int(16).Int(17).Eod();
    auto* intersection = b.Keep(b.Read<RescueFaultIntersection>(r));
    intersection->Relink(&b.model);
    return [intersection](FILE* f) { intersection->Write(f); };
}

Writer ReadFaultIntersection(Bench& b, FILE* stream) {
    auto* intersection = b.Keep(new RescueFaultIntersection(b.context, stream));
    intersection->Relink(&b.model);
    EXPECT_NE(intersection->FirstSection, nullptr);
    EXPECT_EQ(intersection->SecondSectionId, 17);
    return [intersection](FILE* f) { intersection->Write(f); };
}

// A reservoir of three members.
Writer Reservoir(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; Reservoir").Int(77).Int(5).String("Brent").Int(3).Int(4).Int(-1).Int(9).Eod();
    auto* reservoir = b.Keep(b.Read<RescueReservoir>(r));
    return [reservoir, &b](FILE* f) { reservoir->Write(b.context, f); };
}

Writer ReadReservoir(Bench& b, FILE* stream) {
    auto* reservoir = b.Keep(new RescueReservoir(b.context, stream));
    EXPECT_EQ(reservoir->MemberCount(), 3);
    EXPECT_EQ(reservoir->MemberId(2), 9);
    EXPECT_STREQ(reservoir->ReservoirName ? reservoir->ReservoirName->RawText() : "", "Brent");
    return [reservoir, &b](FILE* f) { reservoir->Write(b.context, f); };
}

// A geometry unit of layers 2 to 5 with its first int.
Writer GeometryUnit(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; GeometryUnit").Int(76).Int(-3).Int(2).Int(5).Eod();
    auto* unit = b.Keep(b.Read<RescueGeometryUnit>(r));
    return [unit, &b](FILE* f) { unit->WriteRecord(b.context, f); };
}

Writer ReadGeometryUnit(Bench& b, FILE* stream) {
    auto* unit = b.Keep(new RescueGeometryUnit(b.context, stream));
    EXPECT_EQ(std::vector<int>({unit->id, unit->FirstInt, unit->TopLayerNdx, unit->BottomLayerNdx}),
              std::vector<int>({76, -3, 2, 5}));
    return [unit, &b](FILE* f) { unit->WriteRecord(b.context, f); };
}

// A wellbore surface of IJ surface 61 at a point, and a wellbore cell of
// wellbore 8; neither is attached, so both write the ids they read.
Writer WellboreSurface(Bench& b) {
    RecordBytes r = b.Record37();
    r.Int(61).Float(1.5f).Float(-2.25f).Float(1e6f).Eod();
    auto* surface = b.Keep(b.Read<RescueWellboreSurface>(r));
    return [surface](FILE* f) { surface->Write(f); };
}

Writer ReadWellboreSurface(Bench& b, FILE* stream) {
    auto* surface = b.Keep(new RescueWellboreSurface(b.context, stream));
    EXPECT_EQ(surface->SurfaceId, 61);
    EXPECT_EQ(surface->Z, 1e6f);
    return [surface](FILE* f) { surface->Write(f); };
}

Writer WellboreCell(Bench& b) {
    RecordBytes r = b.Record37();
    r.Int(8).Int(-12).Eod();
    auto* cell = b.Keep(b.Read<RescueWellboreCell>(r));
    return [cell](FILE* f) { cell->Write(f); };
}

Writer ReadWellboreCell(Bench& b, FILE* stream) {
    auto* cell = b.Keep(new RescueWellboreCell(b.context, stream));
    EXPECT_EQ(cell->WellboreId, 8);
    EXPECT_EQ(cell->Value, -12);
    return [cell](FILE* f) { cell->Write(f); };
}

// A typed array of the model's kinds other than floats, in no model: its
// record holds the null value, a lookup id for bytes and 16-bit values,
// and before 12 the values inline (not for vectors); from 12 the values
// live in the property file, which an array of no model does not write.
template <class A> struct ArrayCase {
    using T = typename A::Element;
    T null;
    std::vector<T> values;
    std::function<void(RecordBytes&)> typedPart; // the null value and lookup id
};

template <class A> Writer TypedArray(Bench& b, const ArrayCase<A>& c) {
    RecordBytes r(b.binary, 12);
    r.String("Facies").String("facies").String("none").Flag(1).Int(16);
    c.typedPart(r);
    auto* array = b.Keep(b.Read<A>(r));
    using T = typename A::Element;
    array->Value = static_cast<T*>(RescueAllocateBulk(c.values.size() * sizeof(T)));
    std::copy(c.values.begin(), c.values.end(), array->Value);
    array->ValueLength = static_cast<int>(c.values.size());
    return [array](FILE* f) { array->Write(f); };
}

template <class A> Writer ReadTypedArray(Bench& b, FILE* stream, const ArrayCase<A>& c) {
    auto* array = b.Keep(new A(b.context, stream));
    EXPECT_TRUE(array->NullValue == c.null);
    EXPECT_EQ(array->CellCentered, b.version >= 5 ? 1 : 0);
    const bool inline_ = RescueElementTraits<typename A::Element>::InlineValues && b.version < 12;
    EXPECT_EQ(array->ValueLength, inline_ ? static_cast<int>(c.values.size()) : 0);
    if (inline_ && array->Value) {
        EXPECT_TRUE(std::equal(c.values.begin(), c.values.end(), array->Value));
    }
    return [array](FILE* f) { array->Write(f); };
}

const ArrayCase<RescueArrayInt> kInts{-99, {1, -2, 3}, [](RecordBytes& r) { r.Int(-99); }};
const ArrayCase<RescueArrayByte> kBytes{
    255, {0, 7, 200}, [](RecordBytes& r) { r.Byte(255).Int(30); }};
const ArrayCase<RescueArrayShort> kShorts{
    65535, {1, 40000, 9}, [](RecordBytes& r) { r.UShort(65535).Int(30); }};
const ArrayCase<RescueArray2dVector> kVectors2{
    {-1.5f, 2.5f}, {{1, 2}, {3, 4}}, [](RecordBytes& r) { r.Float(-1.5f).Float(2.5f); }};
const ArrayCase<RescueArray3dVector> kVectors3{
    {-1.5f, 2.5f, 0.25f}, {{1, 2, 3}}, [](RecordBytes& r) {
        r.Float(-1.5f).Float(2.5f).Float(0.25f);
    }};

// A surface cell of IJ surface 61 with its eight points, and one without
// points; neither is attached, so each writes the reference it read.
Writer SurfaceCell(Bench& b, bool points) {
    RecordBytes r = b.Record37();
    r.Comment("; Surface cell").Int(61).Int(3).Int(-4).Int(5).Int(points ? 8 : 0);
    for (int n = 0; points && n < 8; ++n) r.Float(n + 0.5f);
    r.Eod();
    auto* cell = b.Keep(b.Read<RescueSurfaceCell>(r));
    return [cell](FILE* f) { cell->Write(f); };
}

Writer ReadSurfaceCell(Bench& b, FILE* stream, bool points) {
    auto* cell = b.Keep(new RescueSurfaceCell(b.context, stream));
    EXPECT_EQ(std::vector<int>({cell->SurfaceId, cell->A, cell->B, cell->C}),
              std::vector<int>({61, 3, -4, 5}));
    EXPECT_EQ(cell->Points != nullptr, points);
    if (cell->Points) {
        EXPECT_EQ(cell->Points[7], 7.5f);
    }
    return [cell](FILE* f) { cell->Write(f); };
}

// A surface-to-grid map of two index pairs naming data-container set 812,
// which only a record from 37 holds.
Writer SurfaceToGrid(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; Surface to grid").Int(71).Int(61).Int(2).Int(1).Int(2).Int(-3).Int(4);
    r.String("properties");
    pgtest::IntsValue(r, {812});
    r.Eod();
    auto* map = b.Keep(b.Read<RescueSurfaceToGrid>(r));
    return [map](FILE* f) { map->Write(f); };
}

Writer ReadSurfaceToGrid(Bench& b, FILE* stream) {
    auto* map = b.Keep(new RescueSurfaceToGrid(b.context, stream));
    EXPECT_EQ(map->Count, 2);
    if (map->Count == 2 && map->P && map->Q) {
        EXPECT_EQ(std::vector<int>({map->P[0], map->P[1], map->Q[0], map->Q[1]}),
                  std::vector<int>({1, 2, -3, 4}));
    }
    EXPECT_EQ(map->PropertiesId, b.version >= 37 ? 812 : 0);
    return [map](FILE* f) { map->Write(f); };
}

// A model property group of property group 200, which the open's registry
// finds. Version 19 lists only the groups of block units, and this one is
// in no block unit, so there it holds no member.
Writer ModelPropertyGroup(Bench& b) {
    RecordBytes head = b.Record37();
    pgtest::GroupHead(head, 200, "Saturation", 1, 70);
    head.Int(0).Eod();
    b.Keep(b.Read<RescuePropertyGroup>(head));
    RecordBytes r = b.Record37();
    r.Comment("; RescueModelPropertyGroup").Int(45).String("Fluids").Flag(1).Int(1).Int(200).Eod();
    auto* group = b.Keep(b.Read<RescueModelPropertyGroup>(r));
    group->Relink(&b.model);
    return [group](FILE* f) { group->Write(f); };
}

Writer ReadModelPropertyGroup(Bench& b, FILE* stream) {
    auto* group = b.Keep(new RescueModelPropertyGroup(b.context, stream));
    group->Relink(&b.model);
    EXPECT_EQ(group->Version21Flag, b.version >= 21 ? 1 : 0);
    EXPECT_EQ(group->Members->Count(), b.version == 19 ? 0 : 1);
    return [group](FILE* f) { group->Write(f); };
}

// A data container on a grid of 4 cells with a name/value pair, two
// properties and a property group whose time-step group names the first.
// A container's record holds no id: each read takes the context's next id,
// which its groups carry as their owner's, so both reads start from one.
// Container records hold properties from version 20 on; below it nothing
// is there for a time-step group to name, so the group names none.
constexpr int kContainerId = 900;
Writer DataContainer(Bench& b) {
    RecordBytes groups = b.Record37();
    pgtest::GroupHead(groups, 200, "Saturation", 0, 0);
    groups.Int(1);
    pgtest::TimeStepRecord(groups, 300, "Step 1", 0,
                           b.version >= 20 ? std::vector<int>{11} : std::vector<int>{}, {});
    groups.Eod();
    RecordBytes r = b.Record37();
    pgtest::ContainerRecord(r, 70, 4, {pgtest::Pair{"unit", "metres"}}, {11, 12}, 1, groups);
    vtest::File stream = vtest::StreamOf(r.Bytes());
    b.context.ReadFileVersion = 37;
    b.context.NextId = kContainerId;
    auto* container = b.Keep(new RescueDataContainer(&b.model, stream.get()));
    EXPECT_FALSE(b.context.StreamFailed());
    container->Relink(&b.model);
    return [container](FILE* f) { container->Write(f); };
}

Writer ReadDataContainer(Bench& b, FILE* stream) {
    b.context.NextId = kContainerId;
    auto* container = b.Keep(new RescueDataContainer(&b.model, stream));
    container->Relink(&b.model);
    EXPECT_EQ(container->Grid->NodeCount(0), 4);
    EXPECT_EQ(container->NameValueTable->Count(), 1);
    EXPECT_EQ(container->Properties->Count(), b.version >= 20 ? 2 : 0);
    EXPECT_EQ(container->PropertyGroups->Count(), 1);
    return [container](FILE* f) { container->Write(f); };
}

// A colour table of one entry (an ochre first colour, no second one) with
// its entries, which its file holds: the record, then the file's body
// written and read at the record's version. A colour has no fields before
// 15.
template <class T> T* OneSlot(T value) {
    auto* slot = static_cast<T*>(std::calloc(1, sizeof(T)));
    *slot = value;
    return slot;
}

Writer ColorTable(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; Color Table").Int(5).Int(-7).Eod();
    auto* table = b.Keep(b.Read<RescueColorTable>(r));
    table->Relink(&b.model);
    RecordBytes colour = b.Record37();
    colour.String("ochre").Float(0.75f).Float(0.5f).Float(0.125f).Eod();
    table->firstColors = OneSlot(b.Read<RescueColor>(colour));
    table->secondColors = OneSlot<RescueColor*>(nullptr);
    table->firstFlags = OneSlot<uint16_t>(1);
    table->secondFlags = OneSlot<uint16_t>(0);
    table->firstValues = OneSlot(2.5f);
    table->secondValues = OneSlot(-1.0f);
    table->entryCount = 1;
    table->loaded = 1;
    return [table](FILE* f) {
        table->Write(f);
        table->WriteTable(f);
    };
}

Writer ReadColorTable(Bench& b, FILE* stream) {
    auto* table = b.Keep(new RescueColorTable(b.context, stream));
    table->Relink(&b.model);
    table->ReadTable(stream);
    // The body ends with the file's end record.
    char end[32] = "";
    b.context.ReadString(end, sizeof end, stream);
    EXPECT_STREQ(end, "abracadabra jump jump");
    EXPECT_EQ(table->recordValue, -7);
    EXPECT_EQ(table->entryCount, 1);
    if (table->entryCount == 1) {
        EXPECT_NE(table->firstColors[0], nullptr);
        EXPECT_EQ(table->secondColors[0], nullptr);
        EXPECT_EQ(table->firstValues[0], 2.5f);
        EXPECT_EQ(table->secondValues[0], -1.0f);
        EXPECT_EQ(table->firstFlags[0], 1);
    }
    return [table](FILE* f) {
        table->Write(f);
        table->WriteTable(f);
    };
}

// The model's list of colour tables: one table, named, whose entries stay
// in their file.
Writer ColorTableList(Bench& b) {
    RecordBytes r = b.Record37();
    r.Int(1).Int(6).String("Facies").Comment("; Color Table").Int(5).Int(-7).Eod().Eod();
    auto* list = b.Keep(b.Read<RescueColorTableList>(r));
    list->Relink(&b.model);
    return [list, &b](FILE* f) { list->Write(b.context, f); };
}

Writer ReadColorTableList(Bench& b, FILE* stream) {
    auto* list = b.Keep(new RescueColorTableList(b.context, stream));
    list->Relink(&b.model);
    EXPECT_EQ(list->count, 1);
    return [list, &b](FILE* f) { list->Write(b.context, f); };
}

// A triangulated surface of the section stand-in with three vertices, one
// face and an octree root whose child 3 holds vertex 1, in memory.
RescueTriangulatedSurface* OwnedTSurf(Bench& b) {
    auto* surface = b.Keep(new RescueTriangulatedSurface(b.context));
    surface->id = 5;
    surface->Relink(b.model.Sections->GetItem(0));
    return surface;
}

Writer TSurfBody(Bench& b) {
    RescueTriangulatedSurface* surface = OwnedTSurf(b);
    RescueTriangleVertex* v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = new RescueTriangleVertex(b.context, i + 0.5f, -1.25f * i, 100.0f);
        v[i]->id = 40 + i;
        surface->AddVertex(v[i]);
    }
    surface->AddFace(new RescueTriangleFace(v[2], v[0], v[1]));
    const float box[6] = {0, 0, 0, 4, 4, 200};
    auto* root = new RescueSOctTreeNode(box);
    root->AddChild(3, box)->AddVertex(v[1]);
    surface->AddOctreeRoot(root);
    return [surface](FILE* f) { surface->WriteData(f); };
}

Writer ReadTSurfBody(Bench& b, FILE* stream) {
    RescueTriangulatedSurface* surface = OwnedTSurf(b);
    EXPECT_EQ(surface->ReadData(stream, b.version), 1) << b.context.GetErrorText();
    EXPECT_EQ(surface->VertexCount(), 3);
    EXPECT_EQ(surface->FaceCount(), 1);
    if (surface->FaceCount() == 1 && surface->VertexCount() == 3) {
        EXPECT_EQ(surface->GetFace(0)->GetVertex(0), surface->GetVertex(2));
        EXPECT_EQ(surface->GetVertex(1)->y, -1.25f);
    }
    EXPECT_EQ(surface->OctreeRootCount(), 1);
    RescueSOctTreeNode* child =
        surface->OctreeRootCount() == 1 ? surface->GetOctreeRoot(0)->GetChild(3) : nullptr;
    EXPECT_TRUE(child && child->VertexSet && child->VertexSet->GetItem(0) == surface->GetVertex(1));
    return [surface](FILE* f) { surface->WriteData(f); };
}

// The triangulated surface's record, whose body goes to its own file.
Writer TSurfRecord(Bench& b) {
    RescueTriangulatedSurface* surface = OwnedTSurf(b);
    surface->AddVertex(new RescueTriangleVertex(b.context, 1, 2, 3));
    return [surface](FILE* f) { surface->Write(f); };
}

Writer ReadTSurfRecord(Bench& b, FILE* stream) {
    auto* surface = b.Keep(new RescueTriangulatedSurface(b.context, stream));
    surface->Relink(b.model.Sections->GetItem(0));
    EXPECT_EQ(surface->id, 5);
    return [surface](FILE* f) { surface->Write(f); };
}

// An event description named "Uplift" on section 16, in a model whose
// logical order is empty; the name is held from 25 on.
Writer EventDescr(Bench& b) {
    RecordBytes r = b.Record37();
    r.Comment("; EventDescr").Int(63).Int(6).String("Uplift").Int(1).Int(16).Eod();
    auto* event = b.Keep(b.Read<RescueEventDescr>(r));
    event->Relink(&b.model);
    return [event, &b](FILE* f) { event->Write(&b.model, b.context, f); };
}

Writer ReadEventDescr(Bench& b, FILE* stream) {
    auto* event = b.Keep(new RescueEventDescr(b.context, stream));
    event->Relink(&b.model);
    EXPECT_EQ(event->EventDescrName->GetLength(), b.version >= 25 ? 6 : 0);
    EXPECT_EQ(event->Sections->Count(), 1);
    return [event, &b](FILE* f) { event->Write(&b.model, b.context, f); };
}

// A vertical pillar of one control point and two Z arrays of three layers,
// written run-length coded as a geometry body writes it; below 35 a pillar
// holds one Z array.
Writer Pillar(Bench& b) {
    RecordBytes r = b.Record37();
    r.Int(1).Float(1.5f).Float(2.5f).Float(-3.0f).Int(0).Int(0).Int(0).Flag(1).Int(3).Int(2);
    for (float z : {10.0f, 10.0f, 12.5f, 11.0f, 13.0f, 15.0f}) r.Float(z);
    r.Eod();
    vtest::File stream = vtest::StreamOf(r.Bytes());
    b.context.ReadFileVersion = 37;
    auto* pillar = new RescuePillar(b.context, stream.get(), 0);
    EXPECT_FALSE(b.context.StreamFailed());
    std::shared_ptr<RescuePillar> owned(pillar);
    return [owned, &b](FILE* f) { owned->Write(b.context, 3, f, 1); };
}

Writer ReadPillar(Bench& b, FILE* stream) {
    std::shared_ptr<RescuePillar> pillar(new RescuePillar(b.context, stream, 1));
    EXPECT_EQ(pillar->PointCount(), 1);
    EXPECT_EQ(pillar->Vertical, 1);
    EXPECT_EQ(pillar->ZCount, 3);
    EXPECT_EQ(pillar->ZArrayCount, b.version >= 35 ? 2 : 1);
    if (pillar->ZArrays && pillar->ZCount == 3) {
        EXPECT_EQ(pillar->ZArrays[0][2], 12.5f);
    }
    return [pillar, &b](FILE* f) { pillar->Write(b.context, 3, f, 1); };
}

const std::vector<Kind> kKinds = {
    {"BlockUnit", BlockUnit, ReadBlockUnit},
    {"Geometry", Geometry, ReadGeometry},
    {"Grid", Grid, ReadGrid},
    {"TripletArray", Triplets, ReadTriplets},
    {"Block", Block, ReadBlock},
    {"Color", Colour, ReadColour},
    {"BitArray", Bits, ReadBits},
    {"EdgeSet", EdgeSet, ReadEdgeSet},
    {"PropertyGroup", PropertyGroup, ReadPropertyGroup},
    {"CoordinateSystem", CoordinateSystem, ReadCoordinateSystem},
    {"Lookup", Lookup, ReadLookup},
    {"Unit", Unit, ReadUnit},
    {"StairSteppedFault", StairSteppedFault, ReadStairSteppedFault},
    {"History", History, ReadHistory},
    {"PolyLine", PolyLine, ReadPolyLine},
    {"PolyLineNode", PolyLineNode, ReadPolyLineNode},
    {"TrimVertex", TrimVertex, ReadTrimVertex},
    {"FaultIntersection", FaultIntersection, ReadFaultIntersection},
    {"Reservoir", Reservoir, ReadReservoir},
    {"GeometryUnit", GeometryUnit, ReadGeometryUnit},
    {"WellboreSurface", WellboreSurface, ReadWellboreSurface},
    {"WellboreCell", WellboreCell, ReadWellboreCell},
    {"ArrayInt", [](Bench& b) { return TypedArray(b, kInts); },
     [](Bench& b, FILE* f) { return ReadTypedArray(b, f, kInts); }},
    {"ArrayByte", [](Bench& b) { return TypedArray(b, kBytes); },
     [](Bench& b, FILE* f) { return ReadTypedArray(b, f, kBytes); }},
    {"ArrayShort", [](Bench& b) { return TypedArray(b, kShorts); },
     [](Bench& b, FILE* f) { return ReadTypedArray(b, f, kShorts); }},
    {"Array2dVector", [](Bench& b) { return TypedArray(b, kVectors2); },
     [](Bench& b, FILE* f) { return ReadTypedArray(b, f, kVectors2); }},
    {"Array3dVector", [](Bench& b) { return TypedArray(b, kVectors3); },
     [](Bench& b, FILE* f) { return ReadTypedArray(b, f, kVectors3); }},
    {"SurfaceCell", [](Bench& b) { return SurfaceCell(b, true); },
     [](Bench& b, FILE* f) { return ReadSurfaceCell(b, f, true); }},
    {"SurfaceCellWithoutPoints", [](Bench& b) { return SurfaceCell(b, false); },
     [](Bench& b, FILE* f) { return ReadSurfaceCell(b, f, false); }},
    {"SurfaceToGrid", SurfaceToGrid, ReadSurfaceToGrid},
    {"ModelPropertyGroup", ModelPropertyGroup, ReadModelPropertyGroup},
    {"DataContainer", DataContainer, ReadDataContainer},
    {"ColorTable", ColorTable, ReadColorTable},
    {"ColorTableList", ColorTableList, ReadColorTableList},
    {"TSurfBody", TSurfBody, ReadTSurfBody},
    {"TSurfRecord", TSurfRecord, ReadTSurfRecord},
    {"EventDescr", EventDescr, ReadEventDescr},
    {"Pillar", Pillar, ReadPillar},
};

std::string WrittenBy(Bench& b, const Writer& write) {
    b.context.FileVersion = b.model.WriteVersion = b.version;
    b.context.BinaryFlag = b.binary ? 1 : 0;
    vtest::File out = vtest::EmptyStream();
    write(out.get());
    return vtest::Contents(out.get());
}

class RecordReadBack : public ::testing::TestWithParam<int> {};

TEST_P(RecordReadBack, WhatIsWrittenAtAVersionReadsBackAtIt) {
    const Kind& kind = kKinds[GetParam()];
    for (bool binary : {false, true}) {
        for (int v = 4; v <= 37; ++v) {
            SCOPED_TRACE(std::string(kind.name) + (binary ? " binary v" : " text v") +
                         std::to_string(v));
            Bench b(binary, v);
            // A colour has no fields before 15: its record is empty there.
            const std::string first = WrittenBy(b, kind.make(b));
            RecordBytes bytes(binary, v);
            bytes.Raw(first).Int(kSentinel);
            vtest::File stream = vtest::StreamOf(bytes.Bytes());
            b.context.ReadFileVersion = b.model.ReadVersion = v;
            b.context.BinaryFlag = binary ? 1 : 0;
            const Writer again = kind.read(b, stream.get());
            ASSERT_FALSE(b.context.StreamFailed()) << b.context.GetErrorText();
            EXPECT_EQ(b.context.ReadInt(stream.get()), kSentinel);
            EXPECT_EQ(WrittenBy(b, again), first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordReadBack,
                         ::testing::Range(0, static_cast<int>(kKinds.size())),
                         [](const auto& info) { return std::string(kKinds[info.param].name); });

} // namespace
