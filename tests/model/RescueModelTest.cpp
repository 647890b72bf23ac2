/*
 * Tests RescueModel: how the constructor takes its id from the context, its starting fields and
 * its type answers. FindObject dispatches by type code to the model's lists, its geometries, the
 * context's id registries and its set of registered objects. StandIn is a bare RescueObject of a
 * chosen code that can count its deletions and unregister itself from a model. Most finder tests
 * run twice, once walking the lists and once while a FinderPass is alive, which the tests say
 * holds indexes. Both runs must give the same answers, so an index has to keep the walk's
 * first-match order.
 */
#include "model/RescueModel.h"
#include "RecordBytes.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueNameValueTable.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueSurface.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A test-only object of a given type code: it answers IsA for that code
// (and 1), optionally counts its deletions and optionally unregisters itself
// from a model when destroyed, as coordinate systems and vertices do.
class StandIn : public RescueObject {
public:
    // Both deletions and registeredWith may be null, in which case nothing is counted and nothing
    // is unregistered.
    StandIn(RescueIOContext& context, int code, int objectId, int* deletions = nullptr,
            RescueModel* registeredWith = nullptr)
        : RescueObject(context, code), deletions_(deletions), model_(registeredWith) {
        id = objectId;
    }
    // The object leaves the model's registered set before its deletion is counted, so the model
    // never keeps a pointer to a deleted object.
    ~StandIn() override {
        if (model_) model_->UnregisterObject(this);
        if (deletions_) ++*deletions_;
    }
    // It answers only its own code and the base object code. Finders that need a real library
    // class (surface, geometry, block unit, property) pass over it even when its code matches.
    int16_t IsA(int code) override { return code == typeCode || code == RescueTypeObject ? 1 : 0; }

private:
    int* deletions_;
    RescueModel* model_;
};

// The model takes context.NextId (7) as its own id and resets the counter to 1, so the ids of
// objects made after it start again from 1.
TEST(RescueModel, PreparationTakesTheNextIdAndRestartsTheCounter) {
    RescueIOContext context;
    context.NextId = 7;
    context.SwapOnWrite = 0;
    RescueModel model(context);
    EXPECT_EQ(model.Id(), 7);
    EXPECT_EQ(model.TypeCode(), RescueTypeModel);
    EXPECT_EQ(context.NextId, 1);
    EXPECT_EQ(model.IOContext, &context);
    EXPECT_STREQ(model.ModelName->GetText(), "Unnamed");
    EXPECT_EQ(model.ReadVersion, 37);
    EXPECT_EQ(model.WriteVersion, 37);
    EXPECT_EQ(model.NameValueTable->Count(), 0);
    // The name-value table starts empty with room for 10 pairs.
    EXPECT_EQ(model.NameValueTable->capacity, 10);
    EXPECT_EQ(model.RegisteredObjects->Count, 0);
    EXPECT_EQ(model.CoordinateSystem, nullptr);
    EXPECT_EQ(model.LogicalOrder, nullptr);
    EXPECT_EQ(model.ColorTables, nullptr);
    EXPECT_EQ(model.BasePath, nullptr);
    EXPECT_EQ(model.SourcePath, nullptr);
    // The integer formats start as 4-byte values in the host's swap setting.
    EXPECT_EQ(model.UnsignedWidth, 4);
    EXPECT_EQ(model.IntWidth, 4);
    EXPECT_EQ(model.UnsignedSwap, 0);
    EXPECT_EQ(model.IntSwap, 0);
    for (RescueObjectList* list :
         {model.Units, model.Blocks, model.Horizons, model.Wellbores, model.Sections,
          model.ReferenceSurfaces, model.Lookups, model.ModelPropertyGroups, model.Histories,
          model.Geobodies, model.EventDescriptions, model.FaultIntersections, model.Reservoirs,
          model.GlobalGeometries, model.GlobalGeometryPropertyGroups}) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Count(), 0);
    }

    RescueIOContext swapping;
    // Any nonzero SwapOnWrite, 5 here, is stored as a swap of 1.
    swapping.SwapOnWrite = 5;
    RescueModel other(swapping);
    EXPECT_EQ(other.UnsignedSwap, 1);
    EXPECT_EQ(other.IntSwap, 1);
}

TEST(RescueModel, AnswersItsOwnCodeAndItsBases) {
    RescueIOContext context;
    RescueModel model(context);
    EXPECT_TRUE(model.IsA(RescueTypeModel));
    EXPECT_TRUE(model.IsA(RescueTypeHistoryObject));
    EXPECT_TRUE(model.IsA(RescueTypeObject));
    EXPECT_FALSE(model.IsA(RescueTypeBlock));
    EXPECT_FALSE(model.IsA(RescueTypeCoordinateSystem));
}

TEST(RescueModel, PathsAreCopies) {
    RescueIOContext context;
    RescueModel model(context);
    std::string path = "/models/field/field.bin";
    model.SetBasePath(path.c_str());
    model.SetSourcePath("/archive/field.bin");
    // The source string is changed after the call; BasePath must not follow it, which shows the
    // setter keeps its own copy.
    path[1] = 'X';
    EXPECT_STREQ(model.BasePath, "/models/field/field.bin");
    EXPECT_STREQ(model.SourcePath, "/archive/field.bin");
    // Passing null clears the path rather than copying.
    model.SetSourcePath(nullptr);
    EXPECT_EQ(model.SourcePath, nullptr);
}

// The model code answers the model itself for any id, including 0, negative ids and ids that match
// nothing.
TEST(RescueModelFindObject, CodeTwoIsTheModelWhateverTheId) {
    RescueIOContext context;
    RescueModel model(context);
    for (int id : {0, 1, -3, model.Id(), 123456}) {
        EXPECT_EQ(model.FindObject(RescueTypeModel, id), &model) << id;
    }
}

TEST(RescueModelFindObject, ListCodesAreAnsweredFromTheModelsLists) {
    RescueIOContext context;
    RescueModel model(context);
    struct Row {
        int code;
        RescueObjectList* list;
    };
    // Each list code maps to one list of the model; the table is the expected mapping.
    const std::vector<Row> rows = {
        {RescueTypeBlock, model.Blocks},
        {RescueTypeUnit, model.Units},
        {RescueTypeHorizon, model.Horizons},
        {RescueTypeSection, model.Sections},
        {RescueTypeWellbore, model.Wellbores},
        {RescueTypeLookup, model.Lookups},
        {RescueTypeHistory, model.Histories},
        {RescueTypeGeobody, model.Geobodies},
        {RescueTypeEventDescr, model.EventDescriptions},
        {RescueTypeFaultIntersection, model.FaultIntersections},
        {RescueTypeReferenceSurface, model.ReferenceSurfaces},
    };
    // The surface finders answer only surfaces: the sections and reference
    // surfaces are real ones, a reference surface read from a hand-laid
    // version-37 binary record.
    auto make = [&context](int code, int id) -> RescueObject* {
        // Sections are real RescueSection objects, so the surface finder, which needs that class,
        // can answer them.
        if (code == RescueTypeSection) {
            auto* section = new RescueSection(context);
            section->id = id;
            return section;
        }
        if (code != RescueTypeReferenceSurface) return new StandIn(context, code, id);
        vtest::RecordBytes r(true, 37);
        surftest::ReferenceSurfaceRecord(r, id, 4);
        vtest::File in = vtest::StreamOf(r.Bytes());
        // Reading the reference surface sets the context to binary version 37 as a side effect,
        // for the rest of the test.
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        return new RescueReferenceSurface(context, in.get());
    };
    std::vector<RescueObject*> objects;
    for (const Row& row : rows) {
        // Two objects per list; the one asked for is the second.
        row.list->Append(make(row.code, 1000 + row.code));
        // The first object gets id 1000 + code and the one asked for 2000 + code. Finding 2000 +
        // code checks that the search goes past the first item, and 3000 + code checks a miss.
        RescueObject* object = make(row.code, 2000 + row.code);
        row.list->Append(object);
        objects.push_back(object);
    }
    EXPECT_STREQ(context.GetErrorText(), "");
    for (size_t i = 0; i < rows.size(); ++i) {
        const int code = rows[i].code;
        EXPECT_EQ(model.FindObject(code, 2000 + code), objects[i]) << code;
        EXPECT_EQ(model.FindObject(code, 3000 + code), nullptr) << code;
    }
    // Each code searches only its own list.
    EXPECT_EQ(model.FindObject(RescueTypeUnit, 2000 + RescueTypeBlock), nullptr);
    // An id that exists only in another list is not found, because each code searches only its own
    // list.
    EXPECT_EQ(model.FindObject(RescueTypeHorizon, 2000 + RescueTypeSection), nullptr);
    // Surfaces include the sections; reference surfaces come from their list.
    EXPECT_EQ(model.FindObject(RescueTypeSurface, 2000 + RescueTypeSection), objects[3]);
    EXPECT_EQ(static_cast<RescueObject*>(model.FindSurface(2000 + RescueTypeSection)), objects[3]);
    EXPECT_EQ(
        static_cast<RescueObject*>(model.FindReferenceSurface(2000 + RescueTypeReferenceSurface)),
        objects.back());
    // The surface code does not search the reference surface list.
    EXPECT_EQ(model.FindObject(RescueTypeSurface, 2000 + RescueTypeReferenceSurface), nullptr);
}

TEST(RescueModelFindObject, TheSurfaceAndBlockUnitFindersPassOverObjectsOfAnotherClass) {
    RescueIOContext context;
    RescueModel model(context);
    RescueObject* block = surftest::NewHolder(context, RescueTypeBlock, &model, 1);
    model.Blocks->Append(block);
    RescueObject* horizon = surftest::NewHolder(context, RescueTypeHorizon, &model, 2);
    model.Horizons->Append(horizon);
    // Each carries the code of the list it is in, and is of no library class.
    surftest::HeldList(block)->Append(new StandIn(context, RescueTypeBlockUnit, 70));
    surftest::HeldList(horizon)->Append(
        new StandIn(context, RescueTypeBlockUnitHorizonSurface, 50));
    model.Sections->Append(new StandIn(context, RescueTypeSection, 16));
    model.ReferenceSurfaces->Append(new StandIn(context, RescueTypeReferenceSurface, 34));
    // Walking the lists, and from the indexes a finder pass holds.
    for (bool indexed : {false, true}) {
        // The optional creates the pass only in the indexed run and destroys it at the end of that
        // run, so the index never outlives the run.
        std::optional<RescueModel::FinderPass> pass;
        if (indexed) pass.emplace(model);
        EXPECT_EQ(model.FindBlockUnit(70), nullptr) << indexed;
        EXPECT_EQ(model.FindObject(RescueTypeBlockUnit, 70), nullptr) << indexed;
        for (int id : {50, 16, 34}) {
            EXPECT_EQ(model.FindBlockUnitHorizonSurface(id), nullptr) << id << indexed;
            EXPECT_EQ(model.FindSurface(id), nullptr) << id << indexed;
            EXPECT_EQ(model.FindReferenceSurface(id), nullptr) << id << indexed;
            EXPECT_EQ(model.FindObject(RescueTypeSurface, id), nullptr) << id << indexed;
            EXPECT_EQ(model.FindObject(RescueTypeReferenceSurface, id), nullptr) << id << indexed;
        }
        EXPECT_EQ(model.FindObject(RescueTypeBlockUnitHorizonSurface, 50), nullptr) << indexed;
    }
}

TEST(RescueModelFindObject, GlobalGeometriesAreFoundById) {
    RescueIOContext context;
    RescueModel model(context);
    // Geometries are real RescueGeometry objects built on a small grid, so the geometry finder
    // accepts them.
    auto* geometry = new RescueGeometry(&model, new RescueGrid(context, 2, 0, 2, 0, 2, 0, 2), 0.0f);
    geometry->id = 44;
    model.GlobalGeometries->Append(geometry);
    // An object of another class with a geometry's code is no geometry.
    model.GlobalGeometries->Append(new StandIn(context, RescueTypeGeometry, 46));
    // Walking the list, and from the index a finder pass holds.
    for (bool indexed : {false, true}) {
        std::optional<RescueModel::FinderPass> pass;
        if (indexed) pass.emplace(model);
        EXPECT_EQ(model.FindGeometry(44), geometry) << indexed;
        EXPECT_EQ(model.FindGeometry(45), nullptr) << indexed;
        EXPECT_EQ(model.FindGeometry(46), nullptr) << indexed;
    }
}

namespace {

// A real geometry on a small grid with the given id, owned by whichever list it is appended to.
RescueGeometry* NewGeometry(RescueIOContext& context, RescueModel& model, int id) {
    auto* geometry = new RescueGeometry(&model, new RescueGrid(context, 2, 0, 2, 0, 2, 0, 2), 0.0f);
    geometry->id = id;
    return geometry;
}

// A real property read from a binary version-37 record. Like the reference surface above, it
// leaves the context binary at version 37.
RescueProperty* NewProperty(RescueIOContext& context, int id) {
    vtest::RecordBytes r(true, 37);
    surftest::SurfaceProperty(r, id);
    vtest::File in = vtest::StreamOf(r.Bytes());
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    return new RescueProperty(context, in.get());
}

} // namespace

// Where ids repeat, the first match in the finders' order answers: the
// list's first item with the id (when it is of another class the list has
// no answer), roots before any refinement, refinements depth first, a
// geometry's properties before its refinements'.
TEST(RescueModelFindObject, GeometriesAndTheirPropertiesAnswerTheFirstMatchInTheFindersOrder) {
    RescueIOContext context;
    RescueModel model(context);
    RescueGeometry* first = NewGeometry(context, model, 44);
    model.GlobalGeometries->Append(first);
    model.GlobalGeometries->Append(new StandIn(context, RescueTypeGeometry, 46));
    RescueGeometry* second = NewGeometry(context, model, 45);
    model.GlobalGeometries->Append(second);
    model.GlobalGeometries->Append(NewGeometry(context, model, 46)); // behind the stand-in
    model.GlobalGeometries->Append(NewGeometry(context, model, 45)); // behind the second
    // Refinements of the first: one with a root's id, one with the id the
    // stand-in hides, one whose own refinement precedes the second's.
    first->LGRs->Append(NewGeometry(context, model, 45));
    RescueGeometry* hidden = NewGeometry(context, model, 46);
    first->LGRs->Append(hidden);
    RescueGeometry* outer = NewGeometry(context, model, 47);
    RescueGeometry* deep = NewGeometry(context, model, 48);
    outer->LGRs->Append(deep);
    first->LGRs->Append(outer);
    first->LGRs->Append(NewGeometry(context, model, 48));
    second->LGRs->Append(NewGeometry(context, model, 47));

    // Properties: the second's own 400 and a refinement's 401, the
    // first's refinement's 400 and its own 402 (twice), and a stand-in
    // 403 before a property 403 in one list.
    RescueProperty* own = NewProperty(context, 402);
    first->Properties->Append(own);
    first->Properties->Append(NewProperty(context, 402));
    RescueProperty* ofRefinement = NewProperty(context, 400);
    deep->Properties->Append(ofRefinement);
    second->Properties->Append(NewProperty(context, 400));
    RescueProperty* later = NewProperty(context, 401);
    second->GetLGR(0)->Properties->Append(later);
    second->Properties->Append(new StandIn(context, RescueTypeVertex, 403));
    second->Properties->Append(NewProperty(context, 403));
    ASSERT_STREQ(context.GetErrorText(), "");

    for (bool indexed : {false, true}) {
        std::optional<RescueModel::FinderPass> pass;
        if (indexed) pass.emplace(model);
        EXPECT_EQ(model.FindGeometry(44), first) << indexed;
        EXPECT_EQ(model.FindGeometry(45), second) << indexed;
        EXPECT_EQ(model.FindGeometry(46), hidden) << indexed;
        EXPECT_EQ(model.FindGeometry(47), outer) << indexed;
        EXPECT_EQ(model.FindGeometry(48), deep) << indexed;
        EXPECT_EQ(model.FindGeometry(49), nullptr) << indexed;
        // Property 402 is first's own, found before its duplicate. Property 400 is deep's, found
        // before second's own 400, so the search covers each root's whole tree, its own properties
        // first, before the next root.
        EXPECT_EQ(model.FindGeometryProperty(402), own) << indexed;
        EXPECT_EQ(model.FindGeometryProperty(400), ofRefinement) << indexed;
        // Id 401 sits only in second's first refinement, so it is found after second's own
        // properties miss.
        EXPECT_EQ(model.FindGeometryProperty(401), later) << indexed;
        // The list's first 403 is no property; no refinement has one.
        EXPECT_EQ(model.FindGeometryProperty(403), nullptr) << indexed;
        EXPECT_EQ(model.FindGeometryProperty(404), nullptr) << indexed;
    }
}

TEST(RescueModelFindObject, BlockUnitGeometriesAreSearchedBeforeGlobalOnes) {
    RescueIOContext context;
    context.BinaryFlag = 1;
    RescueModel model(context);
    vtest::RecordBytes blockRecord(true, 37);
    // A block record with id 3, name "b" and no block units, read as binary version 37.
    blockRecord.Int(3).String("b").Int(0).Eod(); // no block units of its own
    context.ReadFileVersion = 37;
    vtest::File blockFile = vtest::StreamOf(blockRecord.Bytes());
    auto* block = new RescueBlock(context, blockFile.get());
    model.Blocks->Append(block);
    vtest::RecordBytes unitRecord(true, 20);
    unitRecord.Int(70).Int(3).Int(4).Int(0).Int(0).Int(0); // id, block, unit, no links
    unitRecord.Int(0).Int(0).Int(0); // no geometries, macro volumes, properties
    // The block unit record is laid out for version 20, so the read version must be switched to
    // match before it is read.
    context.ReadFileVersion = 20;
    vtest::File unitFile = vtest::StreamOf(unitRecord.Bytes());
    auto* blockUnit = new RescueBlockUnit(context, unitFile.get());
    block->BlockUnits->Append(blockUnit);
    ASSERT_FALSE(context.StreamFailed()) << context.GetErrorText();

    auto make = [&](int id) {
        auto* geometry =
            new RescueGeometry(&model, new RescueGrid(context, 2, 0, 2, 0, 2, 0, 2), 0.0f);
        geometry->id = id;
        return geometry;
    };
    RescueGeometry* ofBlockUnit = make(44);
    blockUnit->Geometries->Append(ofBlockUnit);
    model.GlobalGeometries->Append(make(44));
    RescueGeometry* global = make(45);
    model.GlobalGeometries->Append(global);
    // A refinement in an earlier list still comes after every root.
    ofBlockUnit->LGRs->Append(make(45));
    RescueGeometry* refinement = make(46);
    ofBlockUnit->LGRs->Append(refinement);
    global->LGRs->Append(make(46));
    for (bool indexed : {false, true}) {
        std::optional<RescueModel::FinderPass> pass;
        if (indexed) pass.emplace(model);
        // 44 gives the block unit's geometry over the global one, so block unit roots are searched
        // first. 45 gives the global root over ofBlockUnit's refinement, because all roots come
        // before any refinement. 46 gives ofBlockUnit's refinement before global's, following the
        // order of the roots.
        EXPECT_EQ(model.FindGeometry(44), ofBlockUnit) << indexed;
        EXPECT_EQ(model.FindGeometry(45), global) << indexed;
        EXPECT_EQ(model.FindGeometry(46), refinement) << indexed;
    }
}

TEST(RescueModelFindObject, RegistryCodesAnswerOnlyWhileTheRegistriesExist) {
    RescueIOContext context;
    RescueModel model(context);
    struct Row {
        int code;
        // A pointer to a member of the context, so one loop can create, fill and delete each
        // registry field in turn.
        RescueIdRegistry* RescueIOContext::*registry;
    };
    const std::vector<Row> rows = {
        {RescueTypeWellboreProperty, &RescueIOContext::WellborePropertyRegistry},
        {RescueTypeTimeStepGroup, &RescueIOContext::TimeStepGroupRegistry},
        {RescueTypeProperty, &RescueIOContext::PropertyRegistry},
        {RescueTypeModelPropertyGroup, &RescueIOContext::ModelPropertyGroupRegistry},
        {RescueTypeMacroVolume, &RescueIOContext::MacroVolumeRegistry},
        {RescueTypeGrid, &RescueIOContext::GridRegistry},
        {RescueTypeGeometry, &RescueIOContext::GeometryRegistry},
        {RescueTypeGeobodyVolume, &RescueIOContext::GeobodyVolumeRegistry},
        {RescueTypeGeobodyPart, &RescueIOContext::GeobodyPartRegistry},
        {RescueTypeBlockUnitSide, &RescueIOContext::BlockUnitSideRegistry},
        {RescueTypePropertyGroup, &RescueIOContext::PropertyGroupRegistry},
    };
    // Outside an open there are no registries.
    for (const Row& row : rows) EXPECT_EQ(model.FindObject(row.code, 1), nullptr) << row.code;

    // The open creates all eleven; each record registers itself in its own.
    std::vector<std::unique_ptr<StandIn>> objects;
    for (const Row& row : rows) {
        context.*row.registry = new RescueIdRegistry();
        objects.push_back(std::make_unique<StandIn>(context, row.code, 500));
        (context.*row.registry)->Add(objects.back().get());
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(model.FindObject(rows[i].code, 500), objects[i].get()) << rows[i].code;
        EXPECT_EQ(model.FindObject(rows[i].code, 501), nullptr) << rows[i].code;
    }

    // After the open the registries are deleted and their pointers null.
    for (const Row& row : rows) {
        // Each pointer is set to null after deletion; the finder then answers null instead of
        // reading a freed registry.
        delete (context.*row.registry);
        context.*row.registry = nullptr;
    }
    for (const Row& row : rows) EXPECT_EQ(model.FindObject(row.code, 500), nullptr) << row.code;
}

TEST(RescueModelFindObject, CoordinateSystemCodeSkipsOtherRegisteredClasses) {
    RescueIOContext context;
    RescueModel model(context);
    // A vertex and a coordinate system may share an id; only the coordinate
    // system answers code 20.
    // Walking the set, and from the index a finder pass holds, which
    // follows the members registered and unregistered while it lives.
    for (bool indexed : {false, true}) {
        std::optional<RescueModel::FinderPass> pass;
        if (indexed) pass.emplace(model);
        // The StandIn is given the model, so its destructor unregisters it again after the
        // explicit UnregisterObject below. This is harmless, because unregistering an object that
        // is not in the set does nothing.
        auto* vertex = new StandIn(context, RescueTypeVertex, 7, nullptr, &model);
        model.RegisterObject(vertex);
        EXPECT_EQ(model.FindObject(RescueTypeCoordinateSystem, 7), nullptr) << indexed;
        EXPECT_EQ(model.FindRegisteredObject(7), vertex) << indexed;
        auto* system = new StandIn(context, RescueTypeCoordinateSystem, 7, nullptr, &model);
        model.RegisterObject(system);
        // The coordinate system code checks the class code of the registered objects, so the
        // vertex with the same id is passed over.
        EXPECT_EQ(model.FindObject(RescueTypeCoordinateSystem, 7), system) << indexed;
        EXPECT_EQ(model.FindObject(RescueTypeCoordinateSystem, 8), nullptr) << indexed;
        // The plain finder tests only the id: the first member answers.
        EXPECT_EQ(model.FindRegisteredObject(7), vertex) << indexed;
        EXPECT_EQ(model.FindRegisteredObject(8), nullptr) << indexed;
        // Removing the vertex lets the system answer; in the indexed run this shows the pass's
        // index follows unregistration.
        model.UnregisterObject(vertex);
        EXPECT_EQ(model.FindRegisteredObject(7), system) << indexed;
        model.UnregisterObject(system);
        EXPECT_EQ(model.FindRegisteredObject(7), nullptr) << indexed;
        EXPECT_EQ(model.FindObject(RescueTypeCoordinateSystem, 7), nullptr) << indexed;
        delete vertex;
        delete system;
    }
}

TEST(RescueModelFindObject, CodesOutsideTheTableAnswerNull) {
    RescueIOContext context;
    RescueModel model(context);
    // A unit with id 3 exists, yet none of these codes reach the unit list: codes outside the
    // finder's table answer null.
    model.Units->Append(new StandIn(context, RescueTypeUnit, 3));
    for (int code : std::vector<int>{-1, 0, RescueTypeObject, RescueTypeGridAxis, RescueTypeVertex,
                                     22, RescueTypeTripletArray, RescueTypeColorTable,
                                     RescueTypeLogicalOrder, 83}) {
        EXPECT_EQ(model.FindObject(code, 3), nullptr) << code;
    }
}

TEST(RescueModel, RegisteringIsIdempotentAndUnregisteringAStrangerDoesNothing) {
    RescueIOContext context;
    RescueModel model(context);
    int deletions = 0;
    auto* object = new StandIn(context, RescueTypeCoordinateSystem, 2, &deletions, &model);
    model.RegisterObject(object);
    // A second registration of the same object adds nothing; the count stays 1.
    model.RegisterObject(object);
    EXPECT_EQ(model.RegisteredObjects->Count, 1);
    StandIn stranger(context, RescueTypeVertex, 3);
    model.UnregisterObject(&stranger);
    EXPECT_EQ(model.RegisteredObjects->Count, 1);
    model.UnregisterObject(object);
    EXPECT_EQ(model.RegisteredObjects->Count, 0);
    // The object was unregistered before it was deleted, so its destructor's unregister does
    // nothing and the deletion is counted once.
    delete object;
    EXPECT_EQ(deletions, 1);
}

TEST(RescueModel, TeardownDeletesEveryRegisteredObjectOnce) {
    RescueIOContext context;
    auto model = std::make_unique<RescueModel>(context);
    int system = 0, vertex = 0, vertexSystem = 0, stray = 0, unit = 0;
    // As a coordinate system attaches itself: the system, its origin vertex
    // and the vertex's own system, each unregistering itself when deleted.
    auto* cs = new StandIn(context, RescueTypeCoordinateSystem, 4, &system, model.get());
    model->RegisterObject(cs);
    // CoordinateSystem points to an object that is also registered; teardown must delete it only
    // once.
    model->CoordinateSystem = cs;
    model->RegisterObject(new StandIn(context, RescueTypeVertex, 5, &vertex, model.get()));
    model->RegisterObject(
        new StandIn(context, RescueTypeCoordinateSystem, 6, &vertexSystem, model.get()));
    // One registration whose object never unregisters itself.
    model->RegisterObject(new StandIn(context, RescueTypeVertex, 7, &stray));
    // Items of the model's lists are deleted with the model too.
    model->Units->Append(new StandIn(context, RescueTypeUnit, 8, &unit));
    model.reset();
    EXPECT_EQ(system, 1);
    EXPECT_EQ(vertex, 1);
    EXPECT_EQ(vertexSystem, 1);
    EXPECT_EQ(stray, 1);
    EXPECT_EQ(unit, 1);
}

TEST(RescueModel, ApplyReadFormatCopiesTheFormatsIntoTheContext) {
    RescueIOContext context;
    RescueModel model(context);
    model.UnsignedWidth = 8;
    model.UnsignedSwap = 0;
    model.IntWidth = 8;
    model.IntSwap = 1;
    context.UnsignedWidth = 4;
    context.UnsignedSwap = 1;
    context.IntWidth = 4;
    context.IntSwap = 0;
    // The model's four integer-format fields are copied into the context, replacing every value
    // the context had before.
    model.ApplyReadFormat();
    EXPECT_EQ(context.UnsignedWidth, 8);
    EXPECT_EQ(context.UnsignedSwap, 0);
    EXPECT_EQ(context.IntWidth, 8);
    EXPECT_EQ(context.IntSwap, 1);
}

} // namespace
