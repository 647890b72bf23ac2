/*
 * Tests RescueTimeStepGroup records: an id, a name, a flag from version 21 on, property ids, and
 * from version 37 on a keyed "lgrBag" value of (root id, reference id) pairs closed by Eod. A read
 * keeps these ids pending and registers the group by id. Relinking against the current model ties
 * the group to the model; the first query, or a write, resolves the pending ids and drops those
 * that name nothing. Further tests cover the ownership check of AddProperty, refused counts, the
 * registry after a throwing read, and the list reader stopping at a truncated record.
 */
#include "model/RescueTimeStepGroup.h"
#include "PropertyGroupRecordBytes.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "model/RescueDataContainer.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::RecordReader;

namespace {

// A keyed value of ints.
void IntsValue(RecordBytes& r, const std::vector<int32_t>& ints) {
    // Binary form: the byte length, then each int in big-endian order. Text form: the int count,
    // the character length, then one unsigned decimal per line, so -1 is written as 4294967295.
    if (r.Binary()) {
        std::string payload;
        for (int32_t v : ints) payload += vtest::BE32(static_cast<uint32_t>(v));
        r.Int(static_cast<int>(payload.size())).Raw(payload);
    } else {
        std::string lines;
        for (int32_t v : ints) lines += std::to_string(static_cast<uint32_t>(v)) + "\n";
        r.Int(static_cast<int>(ints.size())).Int(static_cast<int>(lines.size())).Raw(lines);
    }
}

// The record as the format lays it out; bag holds (root id, reference id)
// pairs for the "lgrBag" of version 37.
void GroupRecord(RecordBytes& r, int id, const std::string& name, int16_t flag,
                 const std::vector<int>& propertyIds, const std::vector<int>& bag) {
    r.Comment("; RescueTimeStepGroup").Int(id).String(name);
    if (r.Version() >= 21) r.Flag(flag);
    r.Int(static_cast<int>(propertyIds.size()));
    for (int p : propertyIds) r.Int(p);
    if (r.Version() >= 37) {
        // The value starts with the pair count, so the bag {40, 0, 41, 7} is written as {2, 40, 0,
        // 41, 7}.
        std::vector<int32_t> value = {static_cast<int32_t>(bag.size() / 2)};
        value.insert(value.end(), bag.begin(), bag.end());
        r.String("lgrBag");
        IntsValue(r, value);
        r.Eod();
    }
}

std::string Written(RescueTimeStepGroup& group) {
    auto out = EmptyStream();
    group.Write(out.get());
    return Contents(out.get());
}

// A geometry of the model with this id, for its global list.
RescueGeometry* NewGeometry(RescueModel& model, int objectId) {
    auto* geometry =
        new RescueGeometry(&model, new RescueGrid(*model.IOContext, 2, 0, 2, 0, 2, 0, 2), 0.0f);
    // The id is set after construction, to the one the record refers to.
    geometry->id = objectId;
    return geometry;
}

// An object of the model's global list that is no geometry: it answers the
// type code it is given and nothing else.
class StandInGeometry : public RescueObject {
public:
    StandInGeometry(RescueIOContext& context, int objectId, int code)
        : RescueObject(context, code), code_(code) {
        id = objectId;
    }
    // Answers only its own code and RescueTypeObject, so a check for a geometry fails.
    int16_t IsA(int code) override { return code == code_ || code == RescueTypeObject; }

private:
    int code_;
};

using Form = vtest::Form;

class TimeStepGroupForms : public ::testing::TestWithParam<Form> {};

TEST_P(TimeStepGroupForms, ReadsTheFieldsTheVersionHoldsAndWritesBackWhatItHasNotResolved) {
    const auto [binary, version] = GetParam();
    RecordBytes r(binary, version);
    // The int 99 after the record must be the next one read.
    GroupRecord(r, 300, "Step 2001", 1, {11, 12}, {40, 0, 41, 7});
    r.Int(99);
    RecordReader in(r);
    RescueIdRegistry registry;
    // The read registers the group under its id in this registry.
    in.context.TimeStepGroupRegistry = &registry;
    RescueTimeStepGroup group(in.context, in.file.get());
    EXPECT_STREQ(in.context.GetErrorText(), "");
    EXPECT_EQ(in.context.ReadInt(in.file.get()), 99);
    EXPECT_EQ(group.typeCode, 46);
    EXPECT_EQ(group.id, 300);
    EXPECT_STREQ(group.TimeStepName->GetText(), "Step 2001");
    // Below version 21 the record has no flag, and the flag reads as 0.
    EXPECT_EQ(group.Version21Flag, version >= 21 ? 1 : 0);
    ASSERT_NE(group.PendingProperties, nullptr);
    EXPECT_EQ(*group.PendingProperties, (std::vector<int>{11, 12}));
    if (version >= 37) {
        ASSERT_NE(group.PendingGeometries, nullptr);
        // The pending geometry list holds the pairs flattened, without the leading count.
        EXPECT_EQ(*group.PendingGeometries, (std::vector<int>{40, 0, 41, 7}));
    } else {
        EXPECT_EQ(group.PendingGeometries, nullptr);
    }
    EXPECT_EQ(registry.Find(300), &group);

    RecordBytes expected(binary, version);
    // Below version 21 GroupRecord writes no flag, so the flag value passed here only matters from
    // 21 on.
    GroupRecord(expected, 300, "Step 2001", version >= 21 ? 1 : 0, {11, 12}, {40, 0, 41, 7});
    EXPECT_EQ(Written(group), expected.Bytes());
}

// Versions 20, 21 and 37, in the forms vtest::Forms gives for them.
INSTANTIATE_TEST_SUITE_P(Forms, TimeStepGroupForms, ::testing::ValuesIn(vtest::Forms({20, 21, 37})),
                         vtest::FormName());

TEST(TimeStepGroup, IsAnswersItsCodesAndTheHistoryObjects) {
    RecordBytes r(false, 20);
    GroupRecord(r, 1, "t", 0, {}, {});
    RecordReader in(r);
    RescueTimeStepGroup group(in.context, in.file.get());
    // 46 is the group's own typeCode.
    for (int code : {46, 50, 1}) EXPECT_TRUE(group.IsA(code)) << code;
    for (int code : {9, 29, 80}) EXPECT_FALSE(group.IsA(code)) << code;
}

TEST(TimeStepGroup, RelinkedGroupResolvesAgainstTheModelAndDropsWhatNamesNothing) {
    RecordBytes r(true, 37);
    // Property 11 is nowhere; 40 is a geometry, 41 is no geometry, 42 has no
    // refinement with reference id 7.
    GroupRecord(r, 300, "t", 0, {11}, {40, 0, 41, 0, 42, 7, 40, 0});
    RecordReader in(r);
    RescueTimeStepGroup group(in.context, in.file.get());
    RescueModel model(in.context);
    auto* geometry = NewGeometry(model, 40);
    auto* other = new StandInGeometry(in.context, 41, RescueTypeProperty);
    auto* parent = NewGeometry(model, 42);
    model.GlobalGeometries->Append(geometry);
    model.GlobalGeometries->Append(other);
    model.GlobalGeometries->Append(parent);
    in.context.CurrentModel = &model;
    // A stand-in owner is no property group: the group keeps none.
    RescueObject propertyGroup(in.context, 47);
    // The owner's code 47 is not a property group; the model is already current.
    group.Relink(&propertyGroup);
    EXPECT_EQ(group.PropertyGroup, nullptr);
    // Relink only records the model; nothing is resolved yet.
    EXPECT_EQ(group.model, &model);

    // The first query resolves everything: property 11 is dropped, 41 is no geometry, 42 has no
    // refinement 7, and 40 appears twice but is kept once. The pending lists and the model pointer
    // are then cleared.
    EXPECT_EQ(group.PropertyCount(), 0);
    EXPECT_EQ(group.GetProperty(0), nullptr);
    EXPECT_EQ(group.PendingProperties, nullptr);
    EXPECT_EQ(group.PendingGeometries, nullptr);
    EXPECT_EQ(group.model, nullptr);
    ASSERT_EQ(group.Geometries->Count(), 1); // the set keeps one entry per object
    EXPECT_EQ(group.Geometries->GetItem(0), geometry);

    RecordBytes expected(true, 37);
    // Only the pair that survived is written back.
    GroupRecord(expected, 300, "t", 0, {}, {40, 0});
    EXPECT_EQ(Written(group), expected.Bytes());
    // The context is cleared so it does not point at the model once the model leaves scope.
    in.context.CurrentModel = nullptr;
}

TEST(TimeStepGroup, WriteResolvesAGroupNobodyQueried) {
    RecordBytes r(true, 37);
    GroupRecord(r, 300, "t", 0, {11}, {40, 0});
    RecordReader in(r);
    RescueTimeStepGroup group(in.context, in.file.get());
    RescueModel model(in.context);
    auto* geometry = NewGeometry(model, 40);
    model.GlobalGeometries->Append(geometry);
    in.context.CurrentModel = &model;
    RescueObject propertyGroup(in.context, 47);
    group.Relink(&propertyGroup);
    // The context no longer has a current model; the group resolves with the model pointer that
    // Relink gave it.
    in.context.CurrentModel = nullptr;

    // Property 11 names nothing and goes; geometry 40 stays.
    RecordBytes expected(true, 37);
    GroupRecord(expected, 300, "t", 0, {}, {40, 0});
    EXPECT_EQ(Written(group), expected.Bytes());
    EXPECT_EQ(group.PendingProperties, nullptr);
    EXPECT_EQ(group.model, nullptr);
    ASSERT_EQ(group.Geometries->Count(), 1);
    EXPECT_EQ(group.Geometries->GetItem(0), geometry);
}

// A property read from the smallest record there is (version 4: a float
// array record alone), owned by no data container.
std::unique_ptr<RescueProperty> ReadProperty(RescueIOContext& context) {
    RecordBytes b(false, 4);
    // A text record at version 4: three strings, then -999 and 0.
    b.Comment("; Property").String("Porosity").String("porosity").String("fraction");
    b.Float(-999.0f).Int(0);
    vtest::File in = vtest::StreamOf(b.Bytes());
    // The caller's version and form are saved and put back after the read.
    const int version = context.ReadFileVersion;
    const int16_t binary = context.BinaryFlag;
    context.ReadFileVersion = 4;
    context.BinaryFlag = 0;
    auto property = std::make_unique<RescueProperty>(context, in.get());
    context.ReadFileVersion = version;
    context.BinaryFlag = binary;
    EXPECT_STREQ(context.GetErrorText(), "");
    return property;
}

TEST(TimeStepGroup, AddsAPropertyOfItsContainerAndRefusesAnyOther) {
    RecordBytes r(false, 37);
    GroupRecord(r, 1, "t", 0, {}, {});
    RecordReader in(r);
    RescueTimeStepGroup group(in.context, in.file.get());
    // The group's property group has no data container: a property of none
    // matches, one of a container does not, and neither does a non-property.
    auto matching = ReadProperty(in.context);
    auto foreign = ReadProperty(in.context);
    RescueModel model(in.context);
    RecordBytes containerRecord(false, 37);
    // Data container 70, read at version 37.
    pgtest::ContainerRecord(containerRecord, 70, 1, {}, {}, 0, RecordBytes(false, 37));
    vtest::File containerIn = vtest::StreamOf(containerRecord.Bytes());
    RescueDataContainer container(&model, containerIn.get());
    ASSERT_STREQ(in.context.GetErrorText(), "");
    // Giving this property a container makes its owner differ from the group's.
    foreign->OwnerDataContainer = &container;
    // An object with the property type code that is not a property; it is refused with the same
    // message.
    RescueObject notAProperty(in.context, RescueTypeProperty);

    group.AddProperty(matching.get());
    for (RescueObject* refused : {static_cast<RescueObject*>(foreign.get()), &notAProperty}) {
        try {
            group.AddProperty(refused);
            FAIL() << "no exception";
        } catch (const RescueException& e) {
            EXPECT_STREQ(e.Text(), "Property owner is mismatched to container");
        }
    }
    ASSERT_EQ(group.PropertyCount(), 1);
    EXPECT_EQ(group.GetProperty(0), matching.get());
}

TEST(TimeStepGroup, ARecordThatThrowsLeavesNothingInTheRegistry) {
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    // With IntWidth 8 ints take 64 bits, so the property id 1<<40 can be read but does not fit an
    // int. The read throws, and the registry must be left with no entry and a count of 0.
    context.IntWidth = 8;
    RescueIdRegistry registry;
    context.TimeStepGroupRegistry = &registry;
    // Id 300, name "t", flag 0, one property id beyond 32 bits.
    std::string bytes = vtest::BE64(300) + std::string("\0\2t\0", 4) + std::string("\0\0", 2) +
                        vtest::BE64(1) + vtest::BE64(uint64_t{1} << 40);
    auto stream = vtest::StreamOf(bytes);
    EXPECT_THROW({ RescueTimeStepGroup group(context, stream.get()); }, RescueException);
    EXPECT_EQ(registry.Find(300), nullptr);
    EXPECT_EQ(registry.count, 0);
}

TEST(TimeStepGroup, CreatingAGroupNeedsAPropertyGroupWithAContext) {
    try {
        RescueTimeStepGroup group("Step 1", nullptr);
        FAIL() << "no exception";
    } catch (const RescueException& e) {
        EXPECT_STREQ(e.Text(), "Time-step group needs a property group with an I/O context");
    }
}

TEST(TimeStepGroup, CountsTheFileCannotHoldAreRefused) {
    for (bool binary : {false, true}) {
        // -1 is negative, 5 is more than the two ints that follow, and 2147483647 is far too
        // large. Each of them sets the error text, fails the stream and leaves no pending
        // properties.
        for (int count : {-1, 5, 2147483647}) {
            RecordBytes r(binary, 37);
            r.Int(1).String("t").Flag(0).Int(count).Int(1).Int(2);
            RecordReader in(r);
            RescueTimeStepGroup group(in.context, in.file.get());
            EXPECT_STREQ(in.context.GetErrorText(), "Bad count in time-step group record.")
                << binary << " " << count;
            EXPECT_TRUE(in.context.StreamFailed());
            EXPECT_EQ(group.PendingProperties, nullptr);
        }
    }
}

TEST(TimeStepGroup, ABagCountBeyondItsValueIsRefusedAndOtherKeysAreSkipped) {
    for (bool binary : {false, true}) {
        RecordBytes r(binary, 37);
        r.Int(1).String("t").Flag(0).Int(0);
        // A key that is not exactly "lgrBag" has its value skipped.
        r.String("lgrBagX");
        IntsValue(r, {1, 2, 3});
        r.String("lgrBag");
        // This bag claims 1000 pairs, but only two ints follow. It is refused, yet reading still
        // reaches Eod, so 42 is the next int read.
        IntsValue(r, {1000, 2, 3});
        r.Eod().Int(42);
        RecordReader in(r);
        RescueTimeStepGroup group(in.context, in.file.get());
        EXPECT_STREQ(in.context.GetErrorText(), "Bad count in time-step group record.");
        EXPECT_EQ(in.context.ReadInt(in.file.get()), 42);
        EXPECT_EQ(group.PendingGeometries, nullptr);
    }
}

TEST(TimeStepGroup, ListReaderStopsAtATruncatedRecord) {
    RecordBytes r(true, 21);
    // The list claims three records: one whole record, then a truncated one.
    r.Int(3);
    GroupRecord(r, 1, "a", 0, {5}, {});
    r.Int(2).String("b");
    RecordReader in(r);
    RescueObjectList list;
    list.ReadTimeStepGroups(in.context, in.file.get());
    EXPECT_TRUE(in.context.StreamFailed());
    ASSERT_GE(list.Count(), 1);
    EXPECT_STREQ(static_cast<RescueTimeStepGroup*>(list.GetItem(0))->TimeStepName->GetText(), "a");
    // DeleteAll frees the groups the list holds.
    list.DeleteAll();
}

} // namespace
