/*
 * Tests for property groups and model property groups. Each test builds a record from hand-laid
 * bytes in a chosen form (binary or text, plus a file version), constructs the object from that
 * stream and checks the fields it read. Most tests then call Relink with an owner. Some of them
 * set context.FileVersion and compare Write's bytes with the record that version should hold. The
 * fixtures supply the real owners a group can be linked to: a model, a data container, a unit with
 * its block unit, a horizon surface and a geobody with its part. StandIn objects carry an owner's
 * type code without being of that owner's class.
 */
#include "model/RescuePropertyGroup.h"

#include "PropertyGroupRecordBytes.h"
#include "RecordBytes.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueProgressReporter.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueDataContainer.h"
#include "model/RescueGeobody.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/RescueTimeStepGroup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using pgtest::ContainerRecord;
using pgtest::EmptyGroup;
using pgtest::GroupHead;
using pgtest::OldProperty;
using pgtest::TimeStepRecord;
using vtest::Contents;
using vtest::EmptyStream;
using vtest::Form;
using vtest::RecordBytes;
using vtest::RecordReader;

namespace {

// An object of no library class: it answers the code given it, the other
// codes given, and 1.
class StandIn : public RescueObject {
public:
    StandIn(RescueIOContext& context, int code, int objectId, std::vector<int> also = {})
        : RescueObject(context, code), also_(std::move(also)) {
        id = objectId;
    }
    // Only IsA is overridden, so the object passes any check by type code while not being an
    // instance of the class that code names.
    int16_t IsA(int code) override {
        if (code == typeCode || code == RescueTypeObject) return 1;
        for (int a : also_)
            if (a == code) return 1;
        return 0;
    }

private:
    std::vector<int> also_;
};

// Write follows whatever context.FileVersion holds, so callers set the version before calling
// this. The returned string is compared byte for byte with RecordBytes::Bytes().
template <class T> std::string Written(T& object) {
    auto out = EmptyStream();
    object.Write(out.get());
    return Contents(out.get());
}

// The parameter is a Form, which carries the binary flag and the file version used both to lay out
// the record and to read it.
class PropertyGroupRecord : public ::testing::TestWithParam<Form> {};

// From version 11 on the record holds time-step group records, and before that it holds old-format
// property records. The trailing 99 must be the next int read, which proves the constructor
// stopped exactly at the end of the record.
TEST_P(PropertyGroupRecord, ReadsTheFieldsOfItsVersionAndWritesThemBack) {
    const Form form = GetParam();
    const int v = form.version;
    RecordBytes r(form.binary, v);
    GroupHead(r, 200, "Pressure", 1, 0);
    if (v >= 11) {
        r.Int(2);
        TimeStepRecord(r, 300, "Step 1", 1, {11, 12}, {40, 0});
        TimeStepRecord(r, 301, "Step 2", 0, {13}, {});
    } else {
        r.Int(2);
        OldProperty(r, "Pressure 1");
        OldProperty(r, "Pressure 2");
    }
    r.EodFrom37();
    r.Int(99);
    RecordReader in(r);
    RescueIdRegistry registry;
    in.context.PropertyGroupRegistry = &registry;
    RescuePropertyGroup group(in.context, in.file.get());
    EXPECT_STREQ(in.context.GetErrorText(), "");
    EXPECT_EQ(in.context.ReadInt(in.file.get()), 99);
    EXPECT_EQ(group.typeCode, 10);
    EXPECT_EQ(group.id, 200);
    EXPECT_STREQ(group.GroupName->GetText(), "Pressure");
    EXPECT_EQ(group.Version21Flag, v >= 21 ? 1 : 0);
    EXPECT_EQ(group.OwnerSubObjectId, 0);
    EXPECT_EQ(group.context, &in.context);
    EXPECT_EQ(registry.Find(200), &group);

    if (v >= 11) {
        EXPECT_EQ(group.OldFormatProperties, nullptr);
        ASSERT_EQ(group.TimeStepGroups->Count(), 2);
        auto* step = dynamic_cast<RescueTimeStepGroup*>(group.TimeStepGroups->GetItem(1));
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->id, 301);
        // The second step's property ids stay as a pending list of ints, here {13}, until they are
        // resolved against a container.
        EXPECT_EQ(*step->PendingProperties, std::vector<int>{13});
    } else {
        // The old-format list waits for the unit; one "Default Group" is
        // made for it.
        ASSERT_NE(group.OldFormatProperties, nullptr);
        ASSERT_EQ(group.OldFormatProperties->Count(), 2);
        auto* second = dynamic_cast<RescueProperty*>(group.OldFormatProperties->GetItem(1));
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(second->NameEquals("Pressure 2"));
        ASSERT_EQ(group.TimeStepGroups->Count(), 1);
        auto* step = dynamic_cast<RescueTimeStepGroup*>(group.TimeStepGroups->GetItem(0));
        ASSERT_NE(step, nullptr);
        EXPECT_STREQ(step->TimeStepName->GetText(), "Default Group");
        EXPECT_EQ(step->PropertyGroup, &group);
        EXPECT_EQ(step->PropertyCount(), 0);
    }

    // Written in its own version: the time-step groups from 11 on; a
    // version-10 group writes the (empty) property list of its time-step
    // groups, which a version-10 reader reads.
    in.context.FileVersion = v;
    // Because the flag was read as 0 below version 21, it is written back as 0. At version 21 and
    // above, the 1 survives.
    RecordBytes expected(form.binary, v);
    GroupHead(expected, 200, "Pressure", v >= 21 ? 1 : 0, 0);
    if (v >= 11) {
        expected.Int(2);
        TimeStepRecord(expected, 300, "Step 1", v >= 21 ? 1 : 0, {11, 12}, {40, 0});
        TimeStepRecord(expected, 301, "Step 2", 0, {13}, {});
    } else {
        // A version-10 write gives count 0, which is the property count of the empty "Default
        // Group". The two old-format properties are not written.
        expected.Int(0);
    }
    expected.EodFrom37();
    EXPECT_EQ(Written(group), expected.Bytes());
}

// The versions sit on both sides of the boundaries the record checks: 11 for time-step groups and
// 21 for the flag.
INSTANTIATE_TEST_SUITE_P(Forms, PropertyGroupRecord,
                         ::testing::ValuesIn(vtest::Forms({10, 11, 21, 37})), vtest::FormName());

TEST(PropertyGroup, IsAnswersItsCodeAndTheHistoryObjects) {
    RecordBytes r(true, 37);
    EmptyGroup(r, 1, 0);
    RecordReader in(r);
    RescuePropertyGroup group(in.context, in.file.get());
    for (int code : {10, 50, 1}) EXPECT_TRUE(group.IsA(code)) << code;
    for (int code : {9, 45, 46}) EXPECT_FALSE(group.IsA(code)) << code;
    EXPECT_FALSE(group.NameEquals("Group 1"));
}

// A container read from hand-laid bytes: properties 11 and 12 on a grid of
// four cells, and the groups given.
struct ContainerFixture {
    // The container record is id 70 with four cells and properties 11 and 12, followed by the
    // given group records. Its read form is set on the context before the container is constructed
    // from the stream.
    explicit ContainerFixture(const RecordBytes& groups, int groupCount = 1, bool binary = true)
        : model(context) {
        context.CurrentModel = &model;
        RecordBytes r(binary, 37);
        ContainerRecord(r, 70, 4, {}, {11, 12}, groupCount, groups);
        vtest::File in = vtest::StreamOf(r.Bytes());
        context.BinaryFlag = binary;
        context.ReadFileVersion = 37;
        context.FileVersion = 37;
        container = std::make_unique<RescueDataContainer>(&model, in.get());
        EXPECT_STREQ(context.GetErrorText(), "");
    }
    // Returns null when item n is not a property group, because of the dynamic_cast.
    RescuePropertyGroup* Group(int n = 0) {
        return dynamic_cast<RescuePropertyGroup*>(container->PropertyGroups->GetItem(n));
    }
    // Always looks in the first group, whatever n is.
    RescueTimeStepGroup* Step(int n = 0) {
        return dynamic_cast<RescueTimeStepGroup*>(Group()->TimeStepGroups->GetItem(n));
    }
    RescueIOContext context;
    RescueModel model;
    std::unique_ptr<RescueDataContainer> container;
};

// Owners of the classes a property group takes, read from hand-laid
// version-37 binary records: unit 90 of the model, block unit 7 of unit 90
// in block 1 of the model, the block-unit horizon surface 80, and geobody
// 55 with its part 7.
struct Owners {
    Owners() : model(context) {
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        context.FileVersion = 37;
        RecordBytes u(true, 37);
        u.Comment("; Unit").Int(90).String("Tarbert").Int(0).Eod();
        unit = Read<RescueUnit>(u);
        unit->model = &model;
        RecordBytes b(true, 37);
        b.Comment("; Block Unit").Int(7).Int(1).Int(90).Int(0).Int(0);
        b.Int(0).Int(0).Int(0).Int(0).Eod(); // groups, geometries, volumes, colour
        block = surftest::NewHolder(context, RescueTypeBlock, &model, 1);
        model.Blocks->Append(block);
        // release() hands the block unit to the block's list, so the fixture keeps only a raw
        // pointer to it.
        blockUnit = Read<RescueBlockUnit>(b).release();
        surftest::HeldList(block)->Append(blockUnit);
        RecordBytes s(true, 37);
        surftest::BlockUnitHorizonSurfaceRecord(s, 80, 0, 0);
        surface = Read<RescueBlockUnitHorizonSurface>(s);
        RecordBytes g(true, 37);
        // Geobody 55 is read with part 7 nested inside its record. The part's Eod closes the part,
        // and the second Eod closes the geobody.
        g.Comment("; RescueGeobody").Int(55).Int(7).String("Channel").Int(0).Int(1);
        // The part: no groups, geometries, volumes, block units or colour.
        g.Comment("; RescueGeobodyPart").Int(7).Int(0).Int(0).Int(0).Int(0).Int(0).Eod();
        g.Eod();
        geobody = Read<RescueGeobody>(g);
        EXPECT_STREQ(context.GetErrorText(), "");
        EXPECT_FALSE(context.StreamFailed());
    }
    // Every owner is read with the fixture's shared context, so all of them see the version-37
    // binary form set above.
    template <class T> std::unique_ptr<T> Read(const RecordBytes& r) {
        vtest::File in = vtest::StreamOf(r.Bytes());
        return std::make_unique<T>(context, in.get());
    }
    RescueGeobodyPart* Part() { return geobody->FindPart(7); }
    RescueIOContext context;
    RescueModel model;
    std::unique_ptr<RescueUnit> unit;
    RescueObject* block = nullptr;        // the model's
    RescueBlockUnit* blockUnit = nullptr; // the block's
    std::unique_ptr<RescueBlockUnitHorizonSurface> surface;
    std::unique_ptr<RescueGeobody> geobody;
};

// The group's record says sub-object id 5, but Write takes the id from the owner. It writes 0 for
// the model and for the surface, and the container's own id for a data container.
TEST(PropertyGroup, OwnerSubObjectIdsAreWrittenByOwner) {
    // The record says 5; the writer takes the id from the owner.
    RecordBytes groups(true, 37);
    EmptyGroup(groups, 200, 5);
    ContainerFixture f(groups);
    Owners o;
    struct Row {
        const char* owner;
        RescueObject* object;
        int written;
    };
    for (const Row& row : {Row{"model", &f.model, 0}, Row{"surface", o.surface.get(), 0},
                           Row{"data container", f.container.get(), f.container->id}}) {
        SCOPED_TRACE(row.owner);
        RecordBytes r(true, 37);
        EmptyGroup(r, 201, 5);
        RecordReader in(r);
        // FileVersion is set so Write lays out a version-37 record. The reader's context only has
        // the read version.
        in.context.FileVersion = 37;
        RescuePropertyGroup group(in.context, in.file.get());
        group.Relink(row.object);
        RecordBytes expected(true, 37);
        EmptyGroup(expected, 201, row.written);
        EXPECT_EQ(Written(group), expected.Bytes());
    }
    // Guards the container row: with id 0 it would match the other rows and prove nothing.
    EXPECT_NE(f.container->id, 0);
}

// Sub-object id 7 matches both block unit 7 and geobody part 7. A unit owner therefore also sets
// ParentBlockUnit, and a geobody owner also sets GeobodyPart, while every other owner field stays
// null.
TEST(PropertyGroup, EachOwnerSetsItsOwnFieldAndRelinksTheTimeStepGroups) {
    RecordBytes groups(true, 37);
    EmptyGroup(groups, 200, 0, {300});
    ContainerFixture f(groups);
    Owners o;
    // A block unit owns no property group by its code.
    RescueObject* other = o.blockUnit;
    const std::vector<RescueObject*> owners = {&f.model,     o.surface.get(), f.container.get(),
                                               o.unit.get(), o.geobody.get(), other};
    ASSERT_NE(o.Part(), nullptr);
    for (RescueObject* owner : owners) {
        SCOPED_TRACE(owner->typeCode);
        // The owner sub-object id names block unit 7 and geobody part 7.
        RecordBytes r(true, 37);
        EmptyGroup(r, 201, 7, {301});
        RecordReader in(r);
        RescuePropertyGroup group(in.context, in.file.get());
        group.Relink(owner);
        auto* step = dynamic_cast<RescueTimeStepGroup*>(group.TimeStepGroups->GetItem(0));
        EXPECT_EQ(group.model, owner == &f.model ? &f.model : nullptr);
        EXPECT_EQ(group.Surface, owner == o.surface.get() ? o.surface.get() : nullptr);
        EXPECT_EQ(static_cast<RescueObject*>(group.DataContainer),
                  owner == f.container.get() ? owner : nullptr);
        EXPECT_EQ(group.ParentUnit, owner == o.unit.get() ? o.unit.get() : nullptr);
        EXPECT_EQ(group.ParentBlockUnit, owner == o.unit.get() ? o.blockUnit : nullptr);
        EXPECT_EQ(group.Geobody, owner == o.geobody.get() ? o.geobody.get() : nullptr);
        EXPECT_EQ(group.GeobodyPart, owner == o.geobody.get() ? o.Part() : nullptr);
        // Any other owner leaves the time-step groups unrelinked.
        EXPECT_EQ(step->PropertyGroup, owner == other ? nullptr : &group);
    }
}

TEST(PropertyGroup, AnOwnersCodeOnAnObjectOfAnotherClassLeavesTheGroupAsItIs) {
    RescueIOContext context;
    StandIn unit(context, RescueTypeUnit, 90);
    StandIn geobody(context, RescueTypeGeobody, 55);
    StandIn surface(context, RescueTypeBlockUnitHorizonSurface, 80, {RescueTypeSurface});
    StandIn container(context, RescueTypeDataContainer, 70);
    for (RescueObject* owner : std::vector<RescueObject*>{&unit, &geobody, &surface, &container}) {
        SCOPED_TRACE(owner->typeCode);
        RecordBytes r(true, 37);
        EmptyGroup(r, 201, 7, {301});
        RecordReader in(r);
        RescuePropertyGroup group(in.context, in.file.get());
        group.Relink(owner);
        EXPECT_EQ(group.ParentUnit, nullptr);
        EXPECT_EQ(group.ParentBlockUnit, nullptr);
        EXPECT_EQ(group.Geobody, nullptr);
        EXPECT_EQ(group.GeobodyPart, nullptr);
        EXPECT_EQ(group.Surface, nullptr);
        EXPECT_EQ(group.DataContainer, nullptr);
        auto* step = dynamic_cast<RescueTimeStepGroup*>(group.TimeStepGroups->GetItem(0));
        EXPECT_EQ(step->PropertyGroup, nullptr);
        RecordBytes expected(true, 37);
        EmptyGroup(expected, 201, 0, {301});
        in.context.FileVersion = 37;
        EXPECT_EQ(Written(group), expected.Bytes());
    }
}

TEST(PropertyGroup, OldFormatPropertiesWithoutAGeometryStayOutOfTheDefaultGroup) {
    // A unit whose block unit cannot be found, and an owner that is no unit:
    // the properties stay in the old-format list and go with the group.
    RescueIOContext context;
    RescueModel model(context);
    RecordBytes unitRecord(true, 37);
    unitRecord.Comment("; Unit").Int(90).String("Tarbert").Int(0).Eod();
    RecordReader unitIn(unitRecord);
    std::unique_ptr<RescueUnit> unit = unitIn.Read<RescueUnit>();
    ASSERT_STREQ(unitIn.context.GetErrorText(), "");
    // The model has no block unit 7.
    unit->model = &model;
    const std::vector<RescueObject*> owners = {unit.get(), &model};
    for (RescueObject* owner : owners) {
        RecordBytes r(false, 10);
        GroupHead(r, 200, "Old", 0, 7);
        r.Int(1);
        OldProperty(r, "Pressure");
        RecordReader in(r);
        // The group is held in a unique_ptr, so it is deleted at the end of each iteration
        // together with its old-format list.
        auto group = std::make_unique<RescuePropertyGroup>(in.context, in.file.get());
        group->Relink(owner);
        EXPECT_EQ(group->ParentUnit, owner == unit.get() ? unit.get() : nullptr);
        EXPECT_EQ(group->ParentBlockUnit, nullptr);
        ASSERT_NE(group->OldFormatProperties, nullptr);
        EXPECT_EQ(group->OldFormatProperties->Count(), 1);
        auto* step = dynamic_cast<RescueTimeStepGroup*>(group->TimeStepGroups->GetItem(0));
        // The default time-step group stays empty because the property was never moved into it.
        EXPECT_EQ(step->PropertyCount(), 0);
        // Deleting the group deletes the property (the leak checker of the
        // sanitizer build sees it otherwise).
    }
}

// Pending ids resolve against the container and the model. Property 13 is dropped, while 12 and 11
// keep their record order. The geometry entry naming 40 resolves to the global geometry, and the
// one naming 99 is dropped.
TEST(PropertyGroup, TimeStepGroupsResolveThroughTheirDataContainer) {
    RecordBytes groups(true, 37);
    GroupHead(groups, 200, "Saturation", 0, 0);
    groups.Int(1);
    // 13 is in no container; 40 is a global geometry, 99 names none.
    TimeStepRecord(groups, 300, "Step 1", 0, {12, 13, 11}, {40, 0, 99, 0});
    groups.Eod();
    ContainerFixture f(groups);
    // The geometry gets id 40 and is appended to GlobalGeometries, so the time step's reference to
    // 40 has something to resolve to.
    auto* geometry =
        new RescueGeometry(&f.model, new RescueGrid(f.context, 2, 0, 2, 0, 2, 0, 2), 0.0f);
    geometry->id = 40;
    f.model.GlobalGeometries->Append(geometry);
    f.container->Relink(&f.model);
    RescueTimeStepGroup* step = f.Step();
    EXPECT_EQ(step->PropertyGroup, f.Group());

    // Written before anyone asked: the ids are resolved first, so the
    // record names what the group holds.
    RecordBytes expected(true, 37);
    // The owner sub-object id written here is the container's id, because the container owns the
    // group.
    GroupHead(expected, 200, "Saturation", 0, f.container->id);
    expected.Int(1);
    TimeStepRecord(expected, 300, "Step 1", 0, {12, 11}, {40, 0});
    expected.Eod();
    EXPECT_EQ(Written(*f.Group()), expected.Bytes());

    // Resolution already happened during the Write above. These checks show the resolved lists
    // match what was written.
    ASSERT_EQ(step->PropertyCount(), 2);
    EXPECT_EQ(step->GetProperty(0), f.container->FindProperty(12));
    EXPECT_EQ(step->GetProperty(1), f.container->FindProperty(11));
    ASSERT_EQ(step->Geometries->Count(), 1);
    EXPECT_EQ(step->Geometries->GetItem(0), geometry);
    EXPECT_EQ(f.Group()->DataContainer, f.container.get());
    // For property 11, FindOwnerProperty returns the container's property and sets final to true.
    bool final = false;
    EXPECT_EQ(f.Group()->FindOwnerProperty(11, final), f.container->FindProperty(11));
    EXPECT_TRUE(final);
}

TEST(PropertyGroup, TheWriteForVersion9GathersResolvedProperties) {
    RecordBytes groups(true, 37);
    GroupHead(groups, 200, "Saturation", 0, 0);
    groups.Int(1);
    TimeStepRecord(groups, 300, "Step 1", 0, {11, 12}, {});
    groups.Eod();
    ContainerFixture f(groups);
    f.container->Relink(&f.model);
    // Version 9 is below the version-20 boundary named in the comment that follows.
    f.context.FileVersion = 9;
    // Container properties have no record before version 20: the gathered
    // list is empty, but the group has resolved its ids.
    RecordBytes expected(true, 9);
    GroupHead(expected, 200, "Saturation", 0, f.container->id);
    expected.Int(0);
    EXPECT_EQ(Written(*f.Group()), expected.Bytes());
    // The write consumed the pending list: it is now null, and both ids have become entries in
    // Properties.
    EXPECT_EQ(f.Step()->PendingProperties, nullptr);
    EXPECT_EQ(f.Step()->Properties->Count(), 2);
}

// Resolving pending ids adds property 11 without checking its owner. AddProperty, by contrast,
// throws while the property's owner is not the container and leaves the count unchanged. Once the
// property is relinked to the container, AddProperty accepts it.
TEST(PropertyGroup, ResolvingAddsDirectlyWhileAddPropertyChecksTheContainer) {
    RecordBytes groups(true, 37);
    GroupHead(groups, 200, "Saturation", 0, 0);
    groups.Int(1);
    TimeStepRecord(groups, 300, "Step 1", 0, {11}, {});
    groups.Eod();
    ContainerFixture f(groups);
    // Only the group is relinked: the properties do not know the container
    // yet, and resolving adds them all the same.
    f.Group()->Relink(f.container.get());
    RescueTimeStepGroup* step = f.Step();
    EXPECT_EQ(step->PropertyCount(), 1);

    RescueObject* twelve = f.container->FindProperty(12);
    try {
        step->AddProperty(twelve);
        ADD_FAILURE() << "no exception";
    } catch (const RescueException& e) {
        EXPECT_STREQ(e.what(), "Property owner is mismatched to container");
    }
    EXPECT_EQ(step->PropertyCount(), 1);
    twelve->Relink(f.container.get());
    step->AddProperty(twelve);
    EXPECT_EQ(step->PropertyCount(), 2);
}

// The record claims two billion time-step groups but holds one. In both forms the read fails at
// the end of the stream, and the list ends with no more than two entries.
TEST(PropertyGroup, AHostileTimeStepCountStopsAtTheEndOfTheFile) {
    for (bool binary : {false, true}) {
        RecordBytes r(binary, 37);
        GroupHead(r, 200, "G", 0, 0);
        r.Int(2000000000);
        TimeStepRecord(r, 300, "t", 0, {}, {});
        RecordReader in(r);
        RescuePropertyGroup group(in.context, in.file.get());
        EXPECT_TRUE(in.context.StreamFailed());
        EXPECT_LE(group.TimeStepGroups->Count(), 2);
    }
}

// --- model property groups ---------------------------------------------------

class Progress : public RescueProgressReporter {
public:
    // Collects every text reported, in order, so tests can count how often a name was reported.
    void ReportProgress(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// The layout is comment, id, name, a flag from version 21 on, the member count, the member ids,
// and then the end marker.
void ModelGroupRecord(RecordBytes& r, int id, const std::string& name, int16_t flag,
                      const std::vector<int>& members) {
    r.Comment("; RescueModelPropertyGroup").Int(id).String(name);
    if (r.Version() >= 21) r.Flag(flag);
    r.Int(static_cast<int>(members.size()));
    for (int m : members) r.Int(m);
    r.EodFrom37();
}

// Property groups 200 and 201 registered for the open, and a model.
struct OpenFixture {
    // Groups 200 and 201 are read and registered, so a model property group's member ids can be
    // matched to them when it relinks.
    explicit OpenFixture(bool binary) : model(context) {
        context.PropertyGroupRegistry = &registry;
        context.ProgressReporter = &progress;
        for (int id : {200, 201}) {
            RecordBytes r(binary, 37);
            EmptyGroup(r, id, 0);
            RecordReader in(r);
            groups.push_back(std::make_unique<RescuePropertyGroup>(in.context, in.file.get()));
            registry.Add(groups.back().get());
        }
    }
    // The context is declared first, so it is destroyed after the registry. Clearing the pointer
    // here leaves the context with no pointer to the destroyed registry.
    ~OpenFixture() { context.PropertyGroupRegistry = nullptr; }
    RescueIOContext context;
    RescueIdRegistry registry;
    Progress progress;
    RescueModel model;
    std::vector<std::unique_ptr<RescuePropertyGroup>> groups;
};

class ModelPropertyGroupRecord : public ::testing::TestWithParam<Form> {};

// The members are {201, 999, 200, 201}. They stay pending exactly as read, and Relink turns them
// into {201, 200]: 999 matches no registered group, and the second 201 is a duplicate. The name is
// reported once on read and once more on write.
TEST_P(ModelPropertyGroupRecord, ReadsRelinksAndWritesItsMembers) {
    const Form form = GetParam();
    OpenFixture f(form.binary);
    RecordBytes r(form.binary, form.version);
    // 999 names no property group of the open; 201 twice is one member.
    ModelGroupRecord(r, 400, "Scenario A", 1, {201, 999, 200, 201});
    r.Int(99);
    vtest::File in = vtest::StreamOf(r.Bytes());
    RescueIOContext& c = f.context;
    c.BinaryFlag = form.binary;
    c.ReadFileVersion = form.version;
    RescueIdRegistry registry;
    // This registry is set only for the construction, so the group registers itself under 400
    // there. It is cleared before Relink.
    c.ModelPropertyGroupRegistry = &registry;
    RescueModelPropertyGroup group(c, in.get());
    c.ModelPropertyGroupRegistry = nullptr;
    EXPECT_STREQ(c.GetErrorText(), "");
    EXPECT_EQ(c.ReadInt(in.get()), 99);
    EXPECT_EQ(group.typeCode, 45);
    EXPECT_EQ(group.id, 400);
    EXPECT_EQ(group.Version21Flag, form.version >= 21 ? 1 : 0);
    EXPECT_TRUE(group.NameEquals("Scenario A"));
    EXPECT_FALSE(group.NameEquals("Scenario"));
    EXPECT_EQ(registry.Find(400), &group);
    EXPECT_EQ(f.progress.texts, std::vector<std::string>{"Scenario A"});
    ASSERT_NE(group.PendingMembers, nullptr);
    EXPECT_EQ(*group.PendingMembers, (std::vector<int>{201, 999, 200, 201}));

    group.Relink(&f.model);
    EXPECT_EQ(group.model, &f.model);
    EXPECT_EQ(group.PendingMembers, nullptr);
    ASSERT_EQ(group.Members->Count(), 2);
    EXPECT_EQ(group.Members->GetItem(0), f.groups[1].get());
    EXPECT_EQ(group.Members->GetItem(1), f.groups[0].get());

    c.FileVersion = form.version;
    RecordBytes expected(form.binary, form.version);
    ModelGroupRecord(expected, 400, "Scenario A", form.version >= 21 ? 1 : 0, {201, 200});
    EXPECT_EQ(Written(group), expected.Bytes());
    EXPECT_EQ(f.progress.texts, (std::vector<std::string>{"Scenario A", "Scenario A"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, ModelPropertyGroupRecord,
                         ::testing::ValuesIn(vtest::Forms({20, 21, 37})), vtest::FormName());

// An empty member list leaves PendingMembers null, and Relink keeps Members empty. The group
// answers 45, 50 and 1, but not 10.
TEST(ModelPropertyGroup, WithoutMembersItHasNoPendingList) {
    OpenFixture f(false);
    RecordBytes r(false, 37);
    ModelGroupRecord(r, 400, "Empty", 0, {});
    RecordReader in(r);
    RescueModelPropertyGroup group(in.context, in.file.get());
    EXPECT_EQ(group.PendingMembers, nullptr);
    EXPECT_EQ(group.Members->Count(), 0);
    group.Relink(&f.model);
    EXPECT_EQ(group.Members->Count(), 0);
    for (int code : {45, 50, 1}) EXPECT_TRUE(group.IsA(code)) << code;
    EXPECT_FALSE(group.IsA(10));
}

// A version-19 write lists only the members that have a ParentBlockUnit, which here is only 201
// once it is given one. A version-20 write lists both members.
TEST(ModelPropertyGroup, Version19ListsOnlyTheGroupsOfBlockUnits) {
    for (bool binary : {false, true}) {
        OpenFixture f(binary);
        RecordBytes r(binary, 37);
        ModelGroupRecord(r, 400, "Scenario", 0, {200, 201});
        vtest::File in = vtest::StreamOf(r.Bytes());
        f.context.BinaryFlag = binary;
        f.context.ReadFileVersion = 37;
        RescueModelPropertyGroup group(f.context, in.get());
        group.Relink(&f.model);
        // Owners is used only to supply a real block unit pointer.
        Owners o;
        f.groups[1]->ParentBlockUnit = o.blockUnit;
        f.context.FileVersion = 19;
        RecordBytes expected(binary, 19);
        ModelGroupRecord(expected, 400, "Scenario", 0, {201});
        EXPECT_EQ(Written(group), expected.Bytes());
        f.context.FileVersion = 20;
        RecordBytes all(binary, 20);
        ModelGroupRecord(all, 400, "Scenario", 0, {200, 201});
        EXPECT_EQ(Written(group), all.Bytes());
    }
}

// A member count of 1000000 with only one id present is refused. The error text is set, the stream
// is marked failed and no pending list is kept.
TEST(ModelPropertyGroup, AHostileMemberCountIsRefused) {
    for (bool binary : {false, true}) {
        RecordBytes r(binary, 37);
        r.Comment("; RescueModelPropertyGroup").Int(400).String("G").Flag(0).Int(1000000).Int(1);
        RecordReader in(r);
        RescueModelPropertyGroup group(in.context, in.file.get());
        EXPECT_STREQ(in.context.GetErrorText(), kRescueBadModelPropertyGroupCount);
        EXPECT_TRUE(in.context.StreamFailed());
        EXPECT_EQ(group.PendingMembers, nullptr);
    }
}

} // namespace
