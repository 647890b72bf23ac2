/*
 * Tests how a RescueHistory record is read, resolved against a model, written back and torn down,
 * in text and binary form and at several file versions. Records are built value by value with
 * RecordBytes and read through a RescueIOContext into the model set up by ModelFixture. Each
 * history must be appended to the model's history list before RelinkAll, which turns its stored
 * ids into two-sided link sets; a written record then keeps only the pairs and references that
 * resolved. Other tests destroy objects, histories or the model in different orders and check that
 * the surviving side's sets are emptied. Negative, oversized or truncated counts must be refused
 * with a fixed error text.
 */
#include "model/RescueHistory.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::Form;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

// A type code and an id, in the order a history's object lists store them.
struct Pair {
    int code;
    int id;
};

// A model object that histories can mention, of any type code.
class StandIn : public RescueHistoryObject {
public:
    // The id is set after base construction so that model lists and registries find the object
    // under objectId.
    StandIn(RescueIOContext& context, int code, int objectId) : RescueHistoryObject(context, code) {
        id = objectId;
    }
    int16_t IsA(int code) override { return code == typeCode || RescueHistoryObject::IsA(code); }
};

// A string record as laid out in the file: the length of the stored text,
// then the text as a value. Text files store the escaped text, given here
// as it appears in the file.
void StringRecord(RecordBytes& r, const std::string& plain, const std::string& escaped) {
    // Binary records store the plain text and text records store the escaped form. The length
    // written is the size of whichever form is stored.
    const std::string& stored = r.Binary() ? plain : escaped;
    r.Int(static_cast<int>(stored.size()));
    // An empty text writes only its length 0 and no value, which is the layout the empty-texts
    // test reads and expects back.
    if (!stored.empty()) r.String(stored);
}

// Every HistoryRecord carries these three texts, and tests compare RawText with the plain forms,
// so reading gives back plain text in both forms.
const char* const kChange = "Moved fault F1";
const char* const kParsable = "move F1 dz=10";
const char* const kStamp = "2024-05-01 10:00:00 Z";

// A whole history record with the three texts above.
RecordBytes HistoryRecord(const Form& f, int id, const std::vector<int>& referenced,
                          const std::vector<Pair>& first, const std::vector<Pair>& second) {
    // Layout: comment, id, the three texts, the referenced-history count and ids, then the first
    // and second lists, each a count followed by code/id pairs.
    RecordBytes r(f.binary, f.version);
    r.Comment("; RescueHistory").Int(id);
    StringRecord(r, kChange, "Moved+fault+F1");
    StringRecord(r, kParsable, "move+F1+dz%3d10");
    StringRecord(r, kStamp, "2024%2d05%2d01+10%3a00%3a00+Z");
    r.Int(static_cast<int>(referenced.size()));
    for (int history : referenced) r.Int(history);
    for (const auto* list : {&first, &second}) {
        r.Int(static_cast<int>(list->size()));
        for (const Pair& pair : *list) r.Int(pair.code).Int(pair.id);
    }
    // The version-36 test shows no end marker belongs to a record written below version 37.
    r.EodFrom37();
    return r;
}

// A model with a few objects that histories can name: units 11 and 15 and
// lookup 12 in the model's lists, and, through the open's registry of
// property groups, property group 13. A plain object that is no history
// object waits in the grid registry under id 14.
struct ModelFixture {
    RescueIOContext context;
    // Registry of property groups that the fixture puts on the context; the property-group pair
    // resolves only through it.
    RescueIdRegistry groups;
    RescueIdRegistry grids;
    // The group and the grid are owned here, not by the model, so tests can destroy the group
    // apart from the model.
    std::unique_ptr<StandIn> group;
    std::unique_ptr<RescueObject> grid;
    std::unique_ptr<RescueModel> model;
    // These three are handed to the model's lists: tests free them with Destroy, or leave them to
    // the model.
    StandIn* unit = nullptr;
    StandIn* otherUnit = nullptr;
    StandIn* lookup = nullptr;

    // Read and write versions are both set to the form's version, so a history written back uses
    // the layout it was read with.
    explicit ModelFixture(const Form& form) {
        context.BinaryFlag = form.binary ? 1 : 0;
        context.ReadFileVersion = form.version;
        context.FileVersion = form.version;
        model = std::make_unique<RescueModel>(context);
        unit = new StandIn(context, RescueTypeUnit, 11);
        otherUnit = new StandIn(context, RescueTypeUnit, 15);
        lookup = new StandIn(context, RescueTypeLookup, 12);
        model->Units->Append(unit);
        model->Units->Append(otherUnit);
        model->Lookups->Append(lookup);
        group = std::make_unique<StandIn>(context, RescueTypePropertyGroup, 13);
        groups.Add(group.get());
        context.PropertyGroupRegistry = &groups;
        grid = std::make_unique<RescueObject>(context, RescueTypeGrid);
        grid->id = 14;
        grids.Add(grid.get());
        context.GridRegistry = &grids;
    }
    // The model goes first, so its histories unlink while the group and grid still exist. Members
    // are destroyed in reverse order, so the registries die before the context; its pointers to
    // them are cleared first.
    ~ModelFixture() {
        model.reset();
        context.PropertyGroupRegistry = nullptr;
        context.GridRegistry = nullptr;
    }

    // Reads one record and appends the history to the model's list.
    RescueHistory* Read(const RecordBytes& record) {
        // The stream is local, so the constructor must consume the whole record. Appending lets
        // RelinkAll and the model's teardown reach the history.
        auto stream = StreamOf(record.Bytes());
        auto* history = new RescueHistory(context, stream.get());
        model->Histories->Append(history);
        return history;
    }
    // Resolves each history in the list against this model.
    void Relink() { model->Histories->RelinkAll(model.get()); }
    std::string Written(RescueHistory& history) {
        auto out = EmptyStream();
        history.Write(out.get());
        return Contents(out.get());
    }
    // Takes an object out of its list and destroys it.
    void Destroy(RescueObjectList* list, RescueObject* object) {
        // Removed before deletion, so the list never holds a freed object.
        list->Remove(object);
        delete object;
    }
};

// Link sets stay null until something is linked, so a null set counts as holding nothing.
bool Holds(RescueTypedSet* set, const RescueObject* object) {
    return set && set->set->Contains(object);
}

int CountOf(RescueTypedSet* set) {
    return set ? set->Count() : 0;
}

class HistoryRecordForms : public ::testing::TestWithParam<Form> {};

TEST_P(HistoryRecordForms, ReadsTheRecordAndWritesWhatResolved) {
    const Form form = GetParam();
    ModelFixture f(form);
    // Id 5 is read and appended first, so the reference to 5 below has a history to resolve to.
    RescueHistory* earlier = f.Read(HistoryRecord(form, 5, {}, {}, {}));
    // Code 22 names no class, so that pair cannot resolve.
    const std::vector<Pair> first = {{RescueTypeUnit, 11}, {22, 11}, {RescueTypeLookup, 12}};
    // No unit has id 404, so this pair drops out too.
    const std::vector<Pair> second = {{RescueTypePropertyGroup, 13}, {RescueTypeUnit, 404}};
    // The reference to 99 matches no history.
    RecordBytes record = HistoryRecord(form, 7, {5, 99}, first, second);
    RecordBytes next(form.binary, form.version);
    // A value after the record proves the constructor reads exactly one record: the -8 must still
    // be next.
    next.Int(-8);
    auto stream = StreamOf(record.Bytes() + next.Bytes());
    auto* history = new RescueHistory(f.context, stream.get());
    f.model->Histories->Append(history);

    EXPECT_EQ(history->Id(), 7);
    EXPECT_EQ(history->TypeCode(), RescueTypeHistory);
    EXPECT_STREQ(history->ChangeDescription->RawText(), kChange);
    EXPECT_STREQ(history->ParsableDescription->RawText(), kParsable);
    EXPECT_STREQ(history->TimeStamp->RawText(), kStamp);
    ASSERT_EQ(history->referencedHistoryCount, 2);
    EXPECT_EQ(history->referencedHistoryIds[0], 5);
    EXPECT_EQ(history->referencedHistoryIds[1], 99);
    ASSERT_EQ(history->firstObjectCount, 3);
    ASSERT_EQ(history->secondObjectCount, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(history->firstObjectTypeCodes[i], first[i].code);
        EXPECT_EQ(history->firstObjectIds[i], first[i].id);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(history->secondObjectTypeCodes[i], second[i].code);
        EXPECT_EQ(history->secondObjectIds[i], second[i].id);
    }
    EXPECT_EQ(f.context.ReadInt(stream.get()), -8);
    EXPECT_FALSE(f.context.StreamFailed());
    EXPECT_STREQ(f.context.GetErrorText(), "");
    // Before relinking only the stored ids exist and the object sets stay null.
    EXPECT_EQ(history->FirstObjects, nullptr);

    // Relinking frees the id arrays and zeroes their counts. Of 2 references, 1 resolves; of 3
    // first pairs, 2 resolve; of 2 second pairs, 1 resolves. Each link is also recorded on the
    // other side.
    f.Relink();
    EXPECT_EQ(history->model, f.model.get());
    EXPECT_EQ(history->referencedHistoryIds, nullptr);
    EXPECT_EQ(history->firstObjectCount, 0);
    EXPECT_EQ(history->secondObjectIds, nullptr);
    ASSERT_EQ(CountOf(history->ReferencedHistories), 1);
    EXPECT_EQ(history->ReferencedHistories->GetItem(0), earlier);
    ASSERT_EQ(CountOf(earlier->ReferringHistories), 1);
    EXPECT_EQ(earlier->ReferringHistories->GetItem(0), history);
    EXPECT_EQ(CountOf(history->ReferringHistories), 0);
    ASSERT_EQ(CountOf(history->FirstObjects), 2);
    EXPECT_EQ(history->FirstObjects->GetItem(0), f.unit);
    EXPECT_EQ(history->FirstObjects->GetItem(1), f.lookup);
    ASSERT_EQ(CountOf(history->SecondObjects), 1);
    EXPECT_EQ(history->SecondObjects->GetItem(0), f.group.get());
    EXPECT_TRUE(Holds(f.unit->FirstHistoryLinks, history));
    EXPECT_EQ(f.unit->SecondHistoryLinks, nullptr);
    EXPECT_TRUE(Holds(f.lookup->FirstHistoryLinks, history));
    EXPECT_TRUE(Holds(f.group->SecondHistoryLinks, history));
    EXPECT_EQ(f.group->FirstHistoryLinks, nullptr);
    // Unit 15 is named by no pair, so its set is never created.
    EXPECT_EQ(f.otherUnit->FirstHistoryLinks, nullptr);

    // The ids that named nothing are gone from the written record.
    EXPECT_EQ(f.Written(*history),
              HistoryRecord(form, 7, {5}, {{RescueTypeUnit, 11}, {RescueTypeLookup, 12}},
                            {{RescueTypePropertyGroup, 13}})
                  .Bytes());
    // The earlier history has nothing to resolve and is written back byte for byte.
    EXPECT_EQ(f.Written(*earlier), HistoryRecord(form, 5, {}, {}, {}).Bytes());
}

// Runs the suite over the forms vtest::Forms builds from versions 20 and 37.
INSTANTIATE_TEST_SUITE_P(Forms, HistoryRecordForms, ::testing::ValuesIn(vtest::Forms({20, 37})),
                         vtest::FormName());

TEST(RescueHistory, AnswersItsCodeFiftyAndOne) {
    ModelFixture f(Form{true, 37});
    RescueHistory* history = f.Read(HistoryRecord(Form{true, 37}, 3, {}, {}, {}));
    // The test expects 1 for codes 49, 50 and 1 and 0 for 2, 4 and 0.
    for (int code : {49, 50, 1}) {
        EXPECT_EQ(history->IsA(code), 1) << code;
    }
    for (int code : {2, 4, 0}) EXPECT_EQ(history->IsA(code), 0) << code;
}

TEST(RescueHistory, EmptyTextsAreWrittenAsALengthOfZero) {
    for (bool binary : {false, true}) {
        const Form form{binary, 37};
        RecordBytes record(binary, 37);
        // Id 4 followed by six zeros: three text lengths and three list counts, all empty.
        record.Comment("; RescueHistory").Int(4).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Eod();
        ModelFixture f(form);
        RescueHistory* history = f.Read(record);
        // An empty text reads back as a null raw text, not as an empty string.
        EXPECT_EQ(history->ChangeDescription->RawText(), nullptr);
        EXPECT_EQ(history->TimeStamp->RawText(), nullptr);
        f.Relink();
        EXPECT_EQ(f.Written(*history), record.Bytes());
    }
}

TEST(RescueHistory, AKeyedBlockIsReadAndDroppedFrom37) {
    for (bool binary : {false, true}) {
        const Form form{binary, 37};
        RecordBytes plain = HistoryRecord(form, 6, {}, {{RescueTypeUnit, 11}}, {});
        // The same record with one unknown key before "EOD".
        std::string eod = RecordBytes(binary, 37).Eod().Bytes();
        RecordBytes extra(binary, 37);
        extra.String("futureKey");
        // The unknown block is laid out differently in binary and text form, as built here.
        if (binary) {
            extra.Int(3).Raw("abc");
        } else {
            extra.Int(2).Int(5).String("a").String("bc");
        }
        std::string bytes = plain.Bytes();
        bytes.insert(bytes.size() - eod.size(), extra.Bytes());
        RecordBytes after(binary, 37);
        after.Int(1234);

        ModelFixture f(form);
        auto stream = StreamOf(bytes + after.Bytes());
        auto* history = new RescueHistory(f.context, stream.get());
        f.model->Histories->Append(history);
        // Reading 1234 next proves the reader consumed both the unknown block and the end marker.
        EXPECT_EQ(f.context.ReadInt(stream.get()), 1234);
        f.Relink();
        // The unknown key is dropped: the written record equals the one without it.
        EXPECT_EQ(f.Written(*history), plain.Bytes());
    }
}

TEST(RescueHistory, BeforeVersion37TheRecordEndsAfterTheSecondList) {
    // At version 36 an "EOD" after the record is the next value, not part
    // of it; writing at 36 leaves it out as well.
    const Form form{true, 36};
    RecordBytes record = HistoryRecord(form, 6, {}, {}, {{RescueTypeUnit, 11}});
    ModelFixture f(form);
    // A version-37 end marker follows a version-36 record. The reader must stop before it, leaving
    // "EOD" as the next string.
    auto stream = StreamOf(record.Bytes() + RecordBytes(true, 37).Eod().Bytes());
    auto* history = new RescueHistory(f.context, stream.get());
    f.model->Histories->Append(history);
    char key[16];
    ASSERT_NE(f.context.ReadString(key, sizeof key, stream.get()), nullptr);
    EXPECT_STREQ(key, "EOD");
    f.Relink();
    EXPECT_EQ(f.Written(*history), record.Bytes());
}

TEST(RescueHistory, PairsResolveOnlyToHistoryObjectsOfTheClassNamed) {
    const Form form{true, 37};
    struct Case {
        Pair pair;
        bool resolves;
    } cases[] = {
        {{RescueTypeUnit, 11}, true},
        {{RescueTypeHorizon, 11}, false},     // a unit is no horizon
        {{22, 11}, false},                    // no class has code 22
        {{RescueTypeProperty, 13}, false},    // no registry of properties open
        {{RescueTypeGrid, 14}, false},        // found, but no history object
        {{RescueTypeModel, 9999}, true},      // the model, whatever the id
        {{RescueTypeLookup, 11}, false},      // no lookup 11
        {{RescueTypePropertyGroup, 13}, true} // through the open's registry
    };
    // Each case gets a fresh fixture, so no link from an earlier case stays behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pair.code) + " " + std::to_string(c.pair.id));
        ModelFixture f(form);
        RescueHistory* history = f.Read(HistoryRecord(form, 7, {}, {c.pair}, {}));
        f.Relink();
        ASSERT_EQ(CountOf(history->FirstObjects), c.resolves ? 1 : 0);
        if (!c.resolves) continue;
        // The cast relies on resolved objects being history objects; the grid case shows an object
        // that is not one is never linked.
        auto* object = static_cast<RescueHistoryObject*>(history->FirstObjects->GetItem(0));
        EXPECT_EQ(object->TypeCode(), c.pair.code);
        EXPECT_TRUE(Holds(object->FirstHistoryLinks, history));
    }
}

TEST(RescueHistory, AHistoryNamingItselfIsInBothItsSetsAndEndsCleanly) {
    const Form form{false, 37};
    ModelFixture f(form);
    // History 3 references itself and lists itself as a first object, and history 4 names 3 in
    // both ways too.
    RescueHistory* self = f.Read(HistoryRecord(form, 3, {3}, {{RescueTypeHistory, 3}}, {}));
    RescueHistory* later = f.Read(HistoryRecord(form, 4, {3}, {{RescueTypeHistory, 3}}, {}));
    f.Relink();
    EXPECT_TRUE(Holds(self->ReferencedHistories, self));
    EXPECT_TRUE(Holds(self->ReferringHistories, self));
    EXPECT_TRUE(Holds(self->ReferringHistories, later));
    // Two histories refer to 3: itself and the later one.
    EXPECT_EQ(CountOf(self->ReferringHistories), 2);
    EXPECT_TRUE(Holds(self->FirstObjects, self));
    EXPECT_TRUE(Holds(self->FirstHistoryLinks, self));
    EXPECT_TRUE(Holds(self->FirstHistoryLinks, later));
    EXPECT_EQ(f.Written(*self), HistoryRecord(form, 3, {3}, {{RescueTypeHistory, 3}}, {}).Bytes());

    // Destroying the self-naming history must remove it from the later one's sets, so the later
    // record is written with neither its reference nor its pair.
    f.Destroy(f.model->Histories, self);
    EXPECT_EQ(CountOf(later->ReferencedHistories), 0);
    EXPECT_EQ(CountOf(later->FirstObjects), 0);
    EXPECT_EQ(f.Written(*later), HistoryRecord(form, 4, {}, {}, {}).Bytes());
}

TEST(RescueHistory, ALaterHistoryKeepsTheLinkFromAnEarlierOne) {
    // The earlier history is relinked first and names the later one, whose
    // own relink must keep that link.
    for (bool laterFirst : {false, true}) {
        const Form form{true, 20};
        ModelFixture f(form);
        // Read first, this history is relinked first and links the later one before that one's own
        // relink runs.
        RescueHistory* earlier = f.Read(HistoryRecord(form, 1, {2}, {}, {}));
        RescueHistory* later = f.Read(HistoryRecord(form, 2, {}, {}, {}));
        f.Relink();
        ASSERT_TRUE(Holds(later->ReferringHistories, earlier));
        ASSERT_TRUE(Holds(earlier->ReferencedHistories, later));
        // Both destruction orders are tried, and each must empty the survivor's set.
        if (laterFirst) {
            f.Destroy(f.model->Histories, later);
            EXPECT_EQ(CountOf(earlier->ReferencedHistories), 0);
        } else {
            f.Destroy(f.model->Histories, earlier);
            EXPECT_EQ(CountOf(later->ReferringHistories), 0);
        }
    }
}

TEST(RescueHistory, AnObjectInBothListsIsInBothItsSetsAndLeavesBothLists) {
    const Form form{true, 37};
    ModelFixture f(form);
    // Unit 11 sits in both lists and unit 15 only in the first.
    RescueHistory* history = f.Read(HistoryRecord(
        form, 7, {}, {{RescueTypeUnit, 11}, {RescueTypeUnit, 15}}, {{RescueTypeUnit, 11}}));
    f.Relink();
    EXPECT_TRUE(Holds(f.unit->FirstHistoryLinks, history));
    EXPECT_TRUE(Holds(f.unit->SecondHistoryLinks, history));

    // Destroying unit 11 takes it out of both sets; unit 15 stays, and the record is written with
    // only its pair.
    f.Destroy(f.model->Units, f.unit);
    ASSERT_EQ(CountOf(history->FirstObjects), 1);
    EXPECT_EQ(history->FirstObjects->GetItem(0), f.otherUnit);
    EXPECT_EQ(CountOf(history->SecondObjects), 0);
    EXPECT_EQ(f.Written(*history), HistoryRecord(form, 7, {}, {{RescueTypeUnit, 15}}, {}).Bytes());
}

TEST(RescueHistory, AnObjectNamedByTwoHistoriesDestroyedFirstLeavesBoth) {
    const Form form{false, 20};
    ModelFixture f(form);
    RescueHistory* one = f.Read(HistoryRecord(form, 7, {}, {{RescueTypePropertyGroup, 13}}, {}));
    // History 8 names the group in its second list and references history 7, which names the group
    // in its first.
    RescueHistory* two = f.Read(HistoryRecord(form, 8, {7}, {}, {{RescueTypePropertyGroup, 13}}));
    f.Relink();
    EXPECT_EQ(CountOf(f.group->FirstHistoryLinks), 1);
    EXPECT_EQ(CountOf(f.group->SecondHistoryLinks), 1);

    // The group is owned by the fixture, so resetting it destroys it while both histories live.
    f.group.reset();
    EXPECT_EQ(CountOf(one->FirstObjects), 0);
    EXPECT_EQ(CountOf(two->SecondObjects), 0);
    // The reference to 7 survives, because only the group went away.
    EXPECT_EQ(f.Written(*two), HistoryRecord(form, 8, {7}, {}, {}).Bytes());
    // The model then deletes both histories, which no longer point at it.
}

TEST(RescueHistory, HistoriesDestroyedFirstLeaveTheObjectsWithoutLinks) {
    const Form form{true, 37};
    ModelFixture f(form);
    f.Read(HistoryRecord(form, 7, {8}, {{RescueTypeUnit, 11}, {RescueTypePropertyGroup, 13}},
                         {{RescueTypeUnit, 11}}));
    // History 8 names the model as a second object; it and history 7 each name the group in their
    // first lists, giving it two links.
    f.Read(HistoryRecord(form, 8, {7}, {{RescueTypePropertyGroup, 13}}, {{RescueTypeModel, 1}}));
    f.Relink();
    EXPECT_EQ(CountOf(f.group->FirstHistoryLinks), 2);
    EXPECT_EQ(CountOf(f.model->SecondHistoryLinks), 1);

    // Clearing the histories first must empty every link set on the objects, so destroying them
    // afterwards touches no history.
    f.model->Histories->Clear();
    EXPECT_EQ(CountOf(f.unit->FirstHistoryLinks), 0);
    EXPECT_EQ(CountOf(f.unit->SecondHistoryLinks), 0);
    EXPECT_EQ(CountOf(f.group->FirstHistoryLinks), 0);
    EXPECT_EQ(CountOf(f.model->SecondHistoryLinks), 0);
    // The objects, then the model, end without touching a history.
    f.Destroy(f.model->Units, f.unit);
    f.group.reset();
}

TEST(RescueHistory, TheModelDeletesItsHistoriesAndObjectsInAnyMix) {
    // Histories naming the model, a unit, a registered group and each
    // other, torn down by the model's destructor with the group gone last.
    const Form form{false, 37};
    ModelFixture f(form);
    f.Read(HistoryRecord(form, 7, {7, 8}, {{RescueTypeModel, 1}, {RescueTypeHistory, 8}},
                         {{RescueTypeUnit, 11}}));
    f.Read(HistoryRecord(form, 8, {7}, {{RescueTypeHistory, 7}, {RescueTypeUnit, 15}},
                         {{RescueTypePropertyGroup, 13}}));
    f.Relink();
    // The group outlives the model, so the histories' teardown must have emptied its set.
    f.model.reset();
    EXPECT_EQ(CountOf(f.group->SecondHistoryLinks), 0);
}

TEST(RescueHistory, RemovingAnObjectUndoesBothSidesOfTheLink) {
    const Form form{true, 37};
    ModelFixture f(form);
    RescueHistory* history =
        f.Read(HistoryRecord(form, 7, {}, {{RescueTypeUnit, 11}}, {{RescueTypeLookup, 12}}));
    f.Relink();
    // Null and an object missing from the list are both ignored by the removers.
    history->RemoveFirstObject(nullptr);
    history->RemoveSecondObject(nullptr);
    history->RemoveSecondObject(f.unit); // not in the second list
    EXPECT_EQ(CountOf(history->FirstObjects), 1);
    EXPECT_TRUE(Holds(f.unit->FirstHistoryLinks, history));

    // Removing a present object clears both the history's set and the object's set.
    history->RemoveFirstObject(f.unit);
    history->RemoveSecondObject(f.lookup);
    EXPECT_EQ(CountOf(history->FirstObjects), 0);
    EXPECT_EQ(CountOf(history->SecondObjects), 0);
    EXPECT_EQ(CountOf(f.unit->FirstHistoryLinks), 0);
    EXPECT_EQ(CountOf(f.lookup->SecondHistoryLinks), 0);
}

TEST(RescueHistory, RelinkingNeedsAModelAndHappensOnce) {
    const Form form{true, 37};
    ModelFixture f(form);
    RescueHistory* history = f.Read(HistoryRecord(form, 7, {}, {{RescueTypeUnit, 11}}, {}));
    RescueObject notAModel(f.context, RescueTypeObject);

    // Without a model nothing resolves, the ids stay and nothing is written.
    history->Relink(nullptr);
    history->Relink(&notAModel);
    EXPECT_EQ(history->model, nullptr);
    EXPECT_EQ(history->firstObjectCount, 1);
    EXPECT_EQ(history->FirstObjects, nullptr);
    EXPECT_EQ(f.Written(*history), "");

    f.Relink();
    // A second relink must not link anything twice: the counts below stay at 1.
    f.Relink();
    ASSERT_EQ(CountOf(history->FirstObjects), 1);
    EXPECT_EQ(CountOf(f.unit->FirstHistoryLinks), 1);
    EXPECT_EQ(f.Written(*history), HistoryRecord(form, 7, {}, {{RescueTypeUnit, 11}}, {}).Bytes());
}

TEST(RescueHistory, HostileCountsAreRefusedBeforeAllocating) {
    struct Case {
        // Selects which list gets the bad count; the lists before it are filled with one valid
        // entry.
        int list; // 0 referenced histories, 1 first objects, 2 second objects
        int count;
        const char* message;
    } cases[] = {
        {0, -1, "History 7: referenced-history count -1 is negative or more than the file holds."},
        {0, 2147483647,
         "History 7: referenced-history count 2147483647 is negative or more than the file "
         "holds."},
        {0, 100000,
         "History 7: referenced-history count 100000 is negative or more than the file holds."},
        {1, -5, "History 7: first-object count -5 is negative or more than the file holds."},
        {1, 1073741824,
         "History 7: first-object count 1073741824 is negative or more than the file holds."},
        {2, 2147483647,
         "History 7: second-object count 2147483647 is negative or more than the file holds."},
        {2, 50000, "History 7: second-object count 50000 is negative or more than the file holds."},
    };
    for (bool binary : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(binary ? "binary " : "text ") + c.message);
            RecordBytes r(binary, 37);
            // Id 7 and three empty texts.
            r.Int(7).Int(0).Int(0).Int(0);
            // For a later list, a referenced list of one id comes first.
            if (c.list > 0) r.Int(1).Int(5);
            // For the second list, a first list of one unit pair comes before it.
            if (c.list > 1) r.Int(1).Int(RescueTypeUnit).Int(11);
            // Only a few values follow the bad count. Every case exceeds them or is negative, so
            // the count must be refused before any allocation.
            r.Int(c.count).Int(1).Int(2).Int(3).Eod();
            auto stream = StreamOf(r.Bytes());
            RescueIOContext context;
            context.BinaryFlag = binary;
            context.ReadFileVersion = 37;
            RescueHistory history(context, stream.get());
            EXPECT_TRUE(context.StreamFailed());
            EXPECT_STREQ(context.GetErrorText(), c.message);
            // Lists read before the failure keep their single entry, and the refused list stays
            // empty with no array.
            EXPECT_EQ(history.referencedHistoryCount, c.list > 0 ? 1 : 0);
            EXPECT_EQ(history.firstObjectCount, c.list > 1 ? 1 : 0);
            EXPECT_EQ(history.secondObjectCount, 0);
            EXPECT_EQ(history.secondObjectIds, nullptr);
        }
    }
}

TEST(RescueHistory, ATruncatedPairListIsRefusedWhole) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        const Form form{binary, 37};
        // Three pairs announced, one and a half present: the count does not
        // fit in what the file still holds, so no pair is kept.
        RecordBytes r(binary, 37);
        // Id 7, three empty texts and an empty referenced list, then the first list.
        r.Int(7).Int(0).Int(0).Int(0).Int(0);
        // Three pairs are announced, but only one pair and half of another follow.
        r.Int(3).Int(RescueTypeUnit).Int(11).Int(RescueTypeUnit);
        ModelFixture f(form);
        auto stream = StreamOf(r.Bytes());
        auto* history = new RescueHistory(f.context, stream.get());
        f.model->Histories->Append(history);
        EXPECT_TRUE(f.context.StreamFailed());
        EXPECT_STREQ(f.context.GetErrorText(),
                     "History 7: first-object count 3 is negative or more than the file holds.");
        // Neither the good first pair nor the second list is kept.
        EXPECT_EQ(history->firstObjectCount, 0);
        EXPECT_EQ(history->secondObjectCount, 0);
        f.Relink();
        EXPECT_EQ(CountOf(history->FirstObjects), 0);
    }
}

TEST(RescueHistory, TheListReaderReadsEveryRecordAndStopsAtTheEnd) {
    for (bool binary : {false, true}) {
        const Form form{binary, 37};
        RecordBytes list(binary, 37);
        // A list count of 2 followed by two records; record 1 references record 2.
        list.Int(2)
            .Append(HistoryRecord(form, 1, {2}, {}, {}))
            .Append(HistoryRecord(form, 2, {}, {{RescueTypeUnit, 11}}, {}));
        ModelFixture f(form);
        auto stream = StreamOf(list.Bytes());
        f.model->Histories->ReadHistories(f.context, stream.get());
        ASSERT_EQ(f.model->Histories->Count(), 2);
        EXPECT_EQ(f.model->Histories->GetItem(1)->Id(), 2);
        EXPECT_FALSE(f.context.StreamFailed());
        f.Relink();
        auto* second = static_cast<RescueHistory*>(f.model->Histories->GetItem(1));
        EXPECT_EQ(CountOf(second->ReferringHistories), 1);

        // A count far beyond the records that follow stops at the file's end,
        // keeping the record that met it; the relinked histories read before
        // are deleted first.
        RecordBytes hostile(binary, 37);
        // One million records are announced, but only one follows.
        hostile.Int(1000000).Append(HistoryRecord(form, 3, {}, {}, {}));
        auto more = StreamOf(hostile.Bytes());
        f.model->Histories->ReadHistories(f.context, more.get());
        EXPECT_TRUE(f.context.StreamFailed());
        // Two items are left: record 3 and the one whose read met the end. Item 0 being 3 shows
        // the earlier histories are gone.
        ASSERT_EQ(f.model->Histories->Count(), 2);
        EXPECT_EQ(f.model->Histories->GetItem(0)->Id(), 3);
        // Deleting the relinked histories removed their links from unit 11.
        EXPECT_EQ(CountOf(f.unit->FirstHistoryLinks), 0);
    }
}

TEST(RescueHistory, AnEightByteIdTooLargeThrowsAndLeavesNothingBehind) {
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    // Every int is read eight bytes wide.
    context.IntWidth = 8;
    // Widen every int to 8 bytes, the referenced id beyond 32 bits.
    std::string bytes;
    // Id 7, three empty texts and a referenced count of 1, each eight bytes.
    for (int i = 0; i < 5; ++i) bytes += vtest::BE64(i == 0 ? 7 : (i == 4 ? 1 : 0));
    // The referenced id 2^40 does not fit in an int, so the constructor is expected to throw a
    // RescueException.
    bytes += vtest::BE64(uint64_t{1} << 40);
    auto stream = StreamOf(bytes);
    EXPECT_THROW({ RescueHistory history(context, stream.get()); }, RescueException);
}

TEST(RescueHistory, ACoordinateSystemPairNamingAVertexIsNotLinked) {
    RescueIOContext context;
    context.ReadFileVersion = 37;
    context.FileVersion = 37;
    RescueModel model(context);
    // The registered objects hold coordinate systems and vertices, whose
    // ids may be equal: only a coordinate system answers code 20.
    auto* vertex = new StandIn(context, RescueTypeVertex, 30);
    // The vertex is known to the model only through RegisterObject.
    model.RegisterObject(vertex);
    // The same code-20 pair with vertex id 30 is placed in both lists.
    auto stream = StreamOf(HistoryRecord({false, 37}, 1, {}, {{20, 30}}, {{20, 30}}).Bytes());
    auto* history = new RescueHistory(context, stream.get());
    model.Histories->Append(history);
    model.Histories->RelinkAll(&model);
    EXPECT_EQ(CountOf(history->FirstObjects), 0);
    EXPECT_EQ(CountOf(history->SecondObjects), 0);
    EXPECT_EQ(vertex->FirstHistoryLinks, nullptr);
    EXPECT_EQ(vertex->SecondHistoryLinks, nullptr);
}

TEST(RescueHistory, APropertyGroupPairResolvesAmongAllElevenRegistriesOfAnOpen) {
    RescueIOContext context;
    context.ReadFileVersion = 37;
    context.FileVersion = 37;
    context.BinaryFlag = 1;
    // Every registry the open creates, each holding an object of its own
    // class under the same id 13.
    struct Served {
        // A pointer to the context member each registry is stored in, so the loop below can fill
        // all eleven fields.
        RescueIdRegistry* RescueIOContext::*registry;
        int code;
    };
    const Served served[] = {
        {&RescueIOContext::WellborePropertyRegistry, RescueTypeWellboreProperty},
        {&RescueIOContext::TimeStepGroupRegistry, RescueTypeTimeStepGroup},
        {&RescueIOContext::PropertyRegistry, RescueTypeProperty},
        {&RescueIOContext::ModelPropertyGroupRegistry, RescueTypeModelPropertyGroup},
        {&RescueIOContext::MacroVolumeRegistry, RescueTypeMacroVolume},
        {&RescueIOContext::GridRegistry, RescueTypeGrid},
        {&RescueIOContext::GeometryRegistry, RescueTypeGeometry},
        {&RescueIOContext::GeobodyVolumeRegistry, RescueTypeGeobodyVolume},
        {&RescueIOContext::GeobodyPartRegistry, RescueTypeGeobodyPart},
        {&RescueIOContext::BlockUnitSideRegistry, RescueTypeBlockUnitSide},
        {&RescueIOContext::PropertyGroupRegistry, RescueTypePropertyGroup},
    };
    std::vector<std::unique_ptr<RescueIdRegistry>> registries;
    std::vector<std::unique_ptr<StandIn>> objects;
    for (const Served& s : served) {
        registries.push_back(std::make_unique<RescueIdRegistry>());
        objects.push_back(std::make_unique<StandIn>(context, s.code, 13));
        registries.back()->Add(objects.back().get());
        context.*s.registry = registries.back().get();
    }
    StandIn* group = objects.back().get();
    {
        RescueModel model(context);
        auto stream = StreamOf(HistoryRecord({true, 37}, 1, {}, {{10, 13}}, {}).Bytes());
        auto* history = new RescueHistory(context, stream.get());
        model.Histories->Append(history);
        model.Histories->RelinkAll(&model);
        ASSERT_EQ(CountOf(history->FirstObjects), 1);
        EXPECT_EQ(history->FirstObjects->GetItem(0), group);
        EXPECT_TRUE(Holds(group->FirstHistoryLinks, history));
        for (size_t i = 0; i + 1 < objects.size(); ++i)
            EXPECT_EQ(objects[i]->FirstHistoryLinks, nullptr) << served[i].code;
    }
    // The registries are destroyed before the context, so the context's pointers to them are
    // cleared first.
    for (const Served& s : served) context.*s.registry = nullptr;
}

TEST(RescueHistory, ATextHistoryListEndingWithoutALineEndIsWhole) {
    // One history whose last list is one pair of one-digit values: the
    // record's last value needs no line end, so its count is not refused.
    RescueIOContext context;
    context.ReadFileVersion = 20;
    // List count 1, the comment, id 7, three empty texts, empty referenced and first lists, then a
    // second list of one pair (9, 5) with no line end after the last value.
    auto stream = StreamOf("1\n; RescueHistory\n7\n0\n0\n0\n0\n0\n1\n9\n5");
    RescueObjectList list;
    list.ReadHistories(context, stream.get());
    EXPECT_STREQ(context.GetErrorText(), "");
    EXPECT_FALSE(context.StreamFailed());
    ASSERT_EQ(list.Count(), 1);
    auto* history = static_cast<RescueHistory*>(list.GetItem(0));
    EXPECT_EQ(history->Id(), 7);
    ASSERT_EQ(history->secondObjectCount, 1);
    EXPECT_EQ(history->secondObjectTypeCodes[0], 9);
    EXPECT_EQ(history->secondObjectIds[0], 5);
    // The list belongs to no model, so the test frees its histories itself.
    list.DeleteAll();
}

} // namespace
