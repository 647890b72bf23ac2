#include "model/RescueLogicalOrder.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "WireframeStandIns.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "model/RescueBlock.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::Form;
using vtest::RecordBytes;
using vtest::RecordReader;
using vtest::StreamOf;

namespace {

// A model of version 29 whose units, horizons and event descriptions are
// read from hand-laid records carrying their neighbour ids.
struct OldModel {
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;

    OldModel() {
        context.BinaryFlag = 1;
        context.ReadFileVersion = 29;
        context.FileVersion = 29;
        model = std::make_unique<RescueModel>(context);
    }
    // Reads a version-29 record in the context's form.
    template <class T> T* Read(RescueObjectList* list, const RecordBytes& record) {
        const int version = context.ReadFileVersion;
        context.ReadFileVersion = 29;
        auto file = StreamOf(record.Bytes());
        auto* object = new T(context, file.get());
        EXPECT_FALSE(context.StreamFailed());
        context.ReadFileVersion = version;
        list->Append(object);
        return object;
    }
    bool Binary() const { return context.BinaryFlag != 0; }
    RescueUnit* Unit(int id, int nextHorizon, int previousHorizon) {
        RecordBytes r(Binary(), 29);
        r.Int(id).String("u" + std::to_string(id)).Int(nextHorizon).Int(previousHorizon);
        r.Int(0).Int(0).Int(0);
        return Read<RescueUnit>(model->Units, r);
    }
    RescueHorizon* Horizon(int id, int nextUnit, int previousUnit) {
        RecordBytes r(Binary(), 29);
        r.Int(id).String("h" + std::to_string(id)).Int(nextUnit).Int(previousUnit);
        r.Int(0).Int(0).Int(0);
        return Read<RescueHorizon>(model->Horizons, r);
    }
    // An event description whose neighbours are given as (horizon, event)
    // id pairs; (0, 0) stores no neighbour.
    RescueEventDescr* Event(int id, std::pair<int, int> next, std::pair<int, int> previous) {
        RecordBytes r(Binary(), 29);
        r.Int(id).Int(0); // an empty name
        for (auto side : {next, previous}) {
            if (side.first == 0 && side.second == 0) {
                r.Int(0);
            } else {
                r.Int(1).Int(900 + id).Int(side.first).Int(side.second);
            }
        }
        r.Int(0);
        return Read<RescueEventDescr>(model->EventDescriptions, r);
    }
    std::vector<int> Built() {
        RescueLogicalOrder* order = model->GetLogicalOrder();
        order->BuildFromModel(model.get());
        return Ids(order);
    }
    static std::vector<int> Ids(const RescueLogicalOrder* order) {
        std::vector<int> ids;
        for (int i = 0; i < order->Count(); ++i) ids.push_back(order->GetEntry(i)->id);
        return ids;
    }
};

TEST(RescueLogicalOrderBuild, UnitsListedAfterTheirNeighboursJoinTheirHorizons) {
    OldModel m;
    m.Horizon(101, 0, 0); // H1
    m.Horizon(102, 0, 0); // H2
    m.Unit(2, 102, 101);  // B: between H1 and H2
    m.Unit(1, 101, 0);    // A: above H1
    EXPECT_EQ(m.Built(), (std::vector<int>{1, 101, 2, 102}));
}

TEST(RescueLogicalOrderBuild, AUnitWithoutNeighboursMetLaterGoesToTheEnd) {
    OldModel m;
    m.Horizon(101, 0, 0);
    m.Unit(1, 101, 0);
    m.Unit(2, 0, 0);
    EXPECT_EQ(m.Built(), (std::vector<int>{1, 101, 2}));
}

// A neighbour id of 0 names no neighbour, even where a record of the file
// stores 0 as its own id.
TEST(RescueLogicalOrderBuild, ANeighbourIdOfZeroNamesNothing) {
    OldModel m;
    m.Horizon(0, 0, 0);
    m.Unit(1, 0, 0);
    m.Unit(2, 0, 0);
    EXPECT_EQ(m.Built(), (std::vector<int>{1, 2}));
}

TEST(RescueLogicalOrderBuild, AUnitWaitsForTheUnitBeyondItsHorizon) {
    OldModel m;
    m.Horizon(101, 2, 0); // H1: its next unit is B
    m.Horizon(102, 0, 0); // H2
    m.Unit(3, 0, 102);    // C: below H2
    m.Unit(1, 101, 0);    // A: above H1
    m.Unit(2, 102, 101);  // B: between H1 and H2
    EXPECT_EQ(m.Built(), (std::vector<int>{1, 101, 2, 102, 3}));
}

// Neither of P's horizons is placed, but the unit beyond its next horizon
// is: P goes before that unit's previous horizon, with its own previous
// horizon before it and its next one after it.
TEST(RescueLogicalOrderBuild, AUnitJoinsBeforeTheHorizonOfTheUnitBeyondItsNextHorizon) {
    OldModel m;
    m.Horizon(101, 0, 0); // T
    m.Horizon(102, 2, 0); // N: its next unit is S
    m.Horizon(103, 0, 0); // R
    m.Unit(2, 0, 101);    // S: below T, placed first
    m.Unit(1, 102, 103);  // P: between R and N
    EXPECT_EQ(m.Built(), (std::vector<int>{103, 1, 102, 101, 2}));
}

// Neither of P's horizons is placed and its next horizon leads to no placed
// unit, but the unit before its previous horizon is placed: P goes before
// that unit's next horizon, R before P and N after it.
TEST(RescueLogicalOrderBuild, AUnitJoinsBeforeTheHorizonOfTheUnitBeforeItsPreviousHorizon) {
    OldModel m;
    m.Horizon(101, 0, 0); // V
    m.Horizon(102, 0, 2); // R: its previous unit is U
    m.Horizon(103, 9, 0); // N: its next unit 9 does not exist
    m.Unit(2, 101, 0);    // U: above V, placed first
    m.Unit(1, 103, 102);  // P: between R and N
    EXPECT_EQ(m.Built(), (std::vector<int>{2, 102, 1, 103, 101}));
    OldModel without;
    without.Horizon(101, 0, 0);
    without.Horizon(102, 0, 2);
    without.Unit(2, 101, 0);
    without.Unit(1, 0, 102); // P: below R, no next horizon
    EXPECT_EQ(without.Built(), (std::vector<int>{2, 102, 1, 101}));
}

// P placed through its previous horizon goes directly after it, its next
// horizon after P; a neighbour already placed stays where it is.
TEST(RescueLogicalOrderBuild, AUnitJoinsAfterItsPlacedPreviousHorizon) {
    OldModel m;
    m.Horizon(101, 0, 0);
    m.Horizon(102, 0, 0);
    m.Horizon(103, 0, 0);
    m.Unit(1, 101, 0);   // above 101
    m.Unit(2, 102, 101); // between 101 and 102
    m.Unit(3, 101, 102); // names two placed horizons: goes directly before 101 alone
    m.Unit(4, 0, 103);   // below 103, which no placed unit names: waits for ever
    EXPECT_EQ(m.Built(), (std::vector<int>{1, 3, 101, 2, 102}));
}

// When the unit beyond P's next horizon is placed but its own previous
// horizon is not, nothing places P, and P is not tried the other way.
TEST(RescueLogicalOrderBuild, AUnitBeyondAnUnplacedHorizonPlacesNothing) {
    OldModel m;
    m.Horizon(101, 0, 0);
    m.Horizon(102, 2, 0); // N: its next unit is S
    m.Horizon(103, 0, 2); // R: its previous unit is S too
    m.Unit(2, 101, 0);    // S: above 101, without a previous horizon
    m.Unit(1, 102, 103);
    EXPECT_EQ(m.Built(), (std::vector<int>{2, 101}));
}

// An event placed beside one horizon brings its other horizon along.
TEST(RescueLogicalOrderBuild, AnEventBringsItsOtherHorizonAlong) {
    OldModel m;
    m.Horizon(101, 0, 0);
    m.Horizon(102, 0, 0);
    m.Horizon(103, 0, 0);
    m.Unit(1, 102, 101);
    m.Event(201, {101, 0}, {103, 0}); // before 101, after 103
    m.Event(202, {104, 0}, {102, 0}); // after 102, before 104
    m.Horizon(104, 0, 0);
    EXPECT_EQ(m.Built(), (std::vector<int>{103, 201, 101, 1, 102, 202, 104}));
}

TEST(RescueLogicalOrderBuild, EventsJoinBesideTheirHorizonsOrOtherEvents) {
    OldModel m;
    m.Horizon(101, 0, 0);
    m.Horizon(102, 0, 0);
    m.Unit(1, 102, 101);
    m.Event(201, {0, 202}, {0, 0});   // before event 202, met first: waits
    m.Event(202, {0, 0}, {102, 0});   // after H2
    m.Event(203, {0, 0}, {0, 0});     // no neighbours: stays out
    m.Event(204, {777, 0}, {778, 0}); // ids that name nothing: stays out
    EXPECT_EQ(m.Built(), (std::vector<int>{101, 1, 102, 201, 202}));
}

TEST(RescueLogicalOrderBuild, WithoutUnitsTheOrderStaysEmpty) {
    OldModel m;
    m.Horizon(101, 0, 0);
    m.Event(201, {101, 0}, {0, 0});
    EXPECT_TRUE(m.Built().empty());
}

// Orders whose building moves a placed horizon, places an event from
// another event's turn, or needs a pass per unit of a chain: the build
// keeps an index of what is placed, and these must come out exactly as the
// steps of the passes say.
TEST(RescueLogicalOrderBuild, MovesAndLaterPassesPlaceAsTheStepsSay) {
    struct Case {
        const char* what;
        void (*lay)(OldModel&);
        std::vector<int> order;
    };
    const Case cases[] = {
        {"one horizon on both sides, first unit: inserted after, then moved before",
         [](OldModel& m) {
             m.Horizon(101, 0, 0);
             m.Unit(1, 101, 101);
         },
         {101, 1}},
        {"one horizon on both sides, placed through the unit beyond it",
         [](OldModel& m) {
             m.Horizon(101, 5, 0); // its next unit is 5
             m.Horizon(102, 0, 0);
             m.Unit(5, 0, 102); // first: 102, 5
             m.Unit(1, 101, 101);
         },
         {1, 101, 102, 5}},
        {"one horizon on both sides, placed through the unit before it",
         [](OldModel& m) {
             m.Horizon(103, 0, 0);
             m.Horizon(104, 0, 6); // its previous unit is 6
             m.Unit(6, 103, 0);    // first: 6, 103
             m.Unit(1, 104, 104);
         },
         {6, 1, 104, 103}},
        {"a chain listed bottom up: one more unit per pass",
         [](OldModel& m) {
             // Unit k lies between horizons 100 + k - 1 (above; 250 for the
             // first) and 100 + k; horizon 100 + k lies on unit k + 1.
             for (int k = 1; k <= 5; ++k) m.Horizon(100 + k, k < 5 ? k + 1 : 0, k);
             m.Horizon(250, 1, 0);
             for (int k : {1, 5, 4, 3, 2}) m.Unit(k, 100 + k, k == 1 ? 250 : 100 + k - 1);
         },
         {250, 1, 101, 2, 102, 3, 103, 4, 104, 5, 105}},
        {"an event placed on another event's turn is passed over on its own",
         [](OldModel& m) {
             m.Horizon(101, 0, 0);
             m.Unit(1, 101, 0);
             m.Event(205, {0, 0}, {0, 0});     // no neighbours of its own
             m.Event(204, {0, 0}, {101, 0});   // after 101
             m.Event(203, {0, 204}, {0, 205}); // before 204, with 205 before it
         },
         {1, 101, 205, 203, 204}},
    };
    for (const Case& c : cases) {
        OldModel m;
        c.lay(m);
        EXPECT_EQ(m.Built(), c.order) << c.what;
        EXPECT_EQ(m.model->GetLogicalOrder()->capacity, 20) << c.what;
    }
}

TEST(RescueLogicalOrder, AStoredOrderHoldsOnlyTheEntriesItsPairsName) {
    for (bool binary : {false, true}) {
        OldModel m;
        m.context.BinaryFlag = binary ? 1 : 0;
        m.context.ReadFileVersion = 37;
        RescueUnit* unit = m.Unit(7, 0, 0);
        m.Horizon(8, 0, 0);
        RecordBytes r(binary, 37);
        r.Int(4).Int(4).Int(7).Int(22).Int(1).Int(5).Int(99).Int(5).Int(7).Eod().Int(555);
        auto file = StreamOf(r.Bytes());
        RescueLogicalOrder order(m.model.get(), file.get());
        EXPECT_FALSE(m.context.StreamFailed());
        ASSERT_EQ(order.Count(), 1);
        EXPECT_EQ(order.GetEntry(0), unit);
        EXPECT_EQ(order.capacity, 4);
        EXPECT_EQ(m.context.ReadInt(file.get()), 555);
    }
}

// An 8-byte pair beyond 32 bits throws after the slots were allocated;
// they go with the throw (the sanitizer build's leak check sees any left).
TEST(RescueLogicalOrder, AStoredOrderThatThrowsKeepsNothing) {
    OldModel m;
    m.context.ReadFileVersion = 37;
    m.Unit(7, 0, 0);
    m.context.IntWidth = 8;
    auto file = StreamOf(vtest::BE64(2) + vtest::BE64(4) + vtest::BE64(7) + vtest::BE64(4) +
                         vtest::BE64(uint64_t{1} << 40));
    EXPECT_THROW(RescueLogicalOrder(m.model.get(), file.get()), RescueException);
}

TEST(RescueLogicalOrder, AStoredVersion30OrderHasNoKeyedBlock) {
    OldModel m;
    m.context.ReadFileVersion = 30;
    RescueHorizon* horizon = m.Horizon(8, 0, 0);
    m.context.ReadFileVersion = 30;
    RecordBytes r(true, 30);
    r.Int(1).Int(5).Int(8).Int(555);
    auto file = StreamOf(r.Bytes());
    RescueLogicalOrder order(m.model.get(), file.get());
    ASSERT_EQ(order.Count(), 1);
    EXPECT_EQ(order.GetEntry(0), horizon);
    EXPECT_EQ(m.context.ReadInt(file.get()), 555);
}

TEST(RescueLogicalOrder, StoredCountsTheFileCannotHoldReadNoEntries) {
    struct Case {
        int count;
        bool fails;
    };
    for (const Case& c : {Case{-3, false}, Case{0, false}, Case{1000000, true}}) {
        OldModel m;
        m.context.ReadFileVersion = 37;
        RecordBytes r(true, 37);
        r.Int(c.count);
        if (c.count > 0) r.Int(4).Int(7);
        r.Eod();
        auto file = StreamOf(r.Bytes());
        RescueLogicalOrder order(m.model.get(), file.get());
        EXPECT_EQ(order.Count(), 0) << c.count;
        EXPECT_EQ(order.capacity, 0) << c.count;
        EXPECT_EQ(m.context.StreamFailed(), c.fails) << c.count;
        EXPECT_EQ(std::string(m.context.GetErrorText()).empty(), !c.fails) << c.count;
    }
}

TEST(RescueLogicalOrder, AnswersOnlyAsAHistoryObject) {
    RescueIOContext context;
    RescueLogicalOrder order(context);
    EXPECT_EQ(order.typeCode, 64);
    for (int code = 0; code <= 82; ++code) {
        EXPECT_EQ(order.IsA(code) != 0, code == 50 || code == 1) << code;
    }
    OldModel m;
    RescueEventDescr* event = m.Event(5, {0, 0}, {0, 0});
    for (int code = 0; code <= 82; ++code) {
        const bool yes = code == 63 || code == 81 || code == 50 || code == 1;
        EXPECT_EQ(event->IsA(code) != 0, yes) << code;
    }
}

// An order laid out by hand from entries of the old model.
struct Laid {
    OldModel m;
    RescueLogicalOrder* order = nullptr;
    Laid() { order = m.model->GetLogicalOrder(); }
};

TEST(RescueLogicalOrder, PlacingOperationsMoveTheEntryAndGrowTheSlots) {
    Laid l;
    RescueUnit* a = l.m.Unit(1, 0, 0);
    RescueUnit* b = l.m.Unit(2, 0, 0);
    RescueHorizon* h = l.m.Horizon(3, 0, 0);
    l.order->PushBack(a);
    l.order->PushBack(b);
    l.order->PushFront(b);
    EXPECT_EQ(OldModel::Ids(l.order), (std::vector<int>{2, 1}));
    EXPECT_EQ(l.order->capacity, 20);
    EXPECT_TRUE(l.order->InsertAfter(b, h));
    EXPECT_TRUE(l.order->InsertBefore(b, a));
    EXPECT_EQ(OldModel::Ids(l.order), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(l.order->IndexOf(h), 2);

    // An absent anchor: the entry leaves and nothing is inserted.
    RescueHorizon* absent = l.m.Horizon(4, 0, 0);
    EXPECT_FALSE(l.order->InsertAfter(absent, a));
    EXPECT_FALSE(l.order->InsertBefore(absent, b));
    EXPECT_EQ(OldModel::Ids(l.order), (std::vector<int>{3}));
    EXPECT_EQ(l.order->IndexOf(a), -1);
    // Placing the anchor itself: it leaves first, so it is absent.
    EXPECT_FALSE(l.order->InsertAfter(h, h));
    EXPECT_EQ(l.order->Count(), 0);

    for (int i = 0; i < 25; ++i)
        l.order->PushBack(i % 2 ? static_cast<RescueLogicalOrderEntry*>(a)
                                : static_cast<RescueLogicalOrderEntry*>(b));
    EXPECT_EQ(OldModel::Ids(l.order), (std::vector<int>{1, 2}));
    // Removing takes every occurrence: lay duplicates by hand.
    l.order->entries[l.order->count++] = a;
    l.order->entries[l.order->count++] = a;
    EXPECT_TRUE(l.order->Remove(a));
    EXPECT_EQ(OldModel::Ids(l.order), (std::vector<int>{2}));
    EXPECT_FALSE(l.order->Remove(a));
}

TEST(RescueLogicalOrder, NeighbourQueriesStopAtTheNearestUnit) {
    Laid l;
    RescueUnit* u1 = l.m.Unit(1, 0, 0);
    RescueUnit* u2 = l.m.Unit(2, 0, 0);
    RescueUnit* u3 = l.m.Unit(3, 0, 0);
    RescueHorizon* h1 = l.m.Horizon(11, 0, 0);
    RescueHorizon* h2 = l.m.Horizon(12, 0, 0);
    RescueEventDescr* e1 = l.m.Event(21, {0, 0}, {0, 0});
    RescueEventDescr* e2 = l.m.Event(22, {0, 0}, {0, 0});
    // h1, u1, e1, h2, u2, u3, e2
    for (RescueLogicalOrderEntry* e :
         std::vector<RescueLogicalOrderEntry*>{h1, u1, e1, h2, u2, u3, e2}) {
        l.order->PushBack(e);
    }
    RescueLogicalOrder& o = *l.order;
    EXPECT_EQ(o.NextHorizon(u1), h2); // past the event
    EXPECT_EQ(o.PreviousHorizon(u1), h1);
    EXPECT_EQ(o.NextEvent(u1), e1);
    EXPECT_EQ(o.PreviousEvent(u1), nullptr); // runs off the front
    EXPECT_EQ(o.NextHorizon(u2), nullptr);   // u3 follows directly
    EXPECT_EQ(o.PreviousHorizon(u2), h2);
    EXPECT_EQ(o.NextEvent(u3), e2);
    EXPECT_EQ(o.NextHorizon(u3), nullptr); // the last unit
    EXPECT_EQ(o.NextHorizonOrEvent(e1), h2);
    EXPECT_EQ(o.PreviousHorizonOrEvent(e1), nullptr); // u1 stops the scan
    EXPECT_EQ(o.PreviousHorizonOrEvent(h2), e1);
    EXPECT_EQ(o.NextHorizonOrEvent(h2), nullptr);
    EXPECT_FALSE(h2->IsBounded(l.m.model.get()));
    RescueUnit* absent = l.m.Unit(4, 0, 0);
    EXPECT_EQ(o.NextHorizon(absent), nullptr);
    EXPECT_EQ(o.PreviousHorizonOrEvent(absent), nullptr);
    // h1, u1, h2, e1, h2 keeps e1 bounded.
    o.Remove(e1);
    EXPECT_TRUE(o.InsertAfter(h2, e1));
    o.PushBack(l.m.Horizon(13, 0, 0));
    o.Remove(u2);
    o.Remove(u3);
    o.Remove(e2);
    EXPECT_TRUE(e1->IsBounded(l.m.model.get()));
}

// --- event descriptions ------------------------------------------------------

struct EventCase {
    int version;
    bool named;
    bool neighbours;
};

class EventRecord : public ::testing::TestWithParam<std::tuple<bool, EventCase>> {};

TEST_P(EventRecord, ReadsTheFieldsOfItsVersion) {
    const bool binary = std::get<0>(GetParam());
    const EventCase& c = std::get<1>(GetParam());
    RecordBytes r(binary, c.version);
    r.Comment("; EventDescr").Int(70);
    if (c.named) r.Int(6).String("Uplift");
    if (c.neighbours) {
        r.Int(1).Comment("; RescueEvent").Int(900).Int(101).Int(0);
        r.Int(1).Comment("; RescueEvent").Int(901).Int(0).Int(71);
    }
    r.Int(2).Int(31).Int(32).EodFrom37().Int(555);
    RecordReader reader(r);
    RescueEventDescr event(reader.context, reader.file.get());
    EXPECT_FALSE(reader.context.StreamFailed());
    EXPECT_EQ(reader.context.ReadInt(reader.file.get()), 555);
    EXPECT_EQ(event.id, 70);
    EXPECT_STREQ(event.EventDescrName->GetText(), c.named ? "Uplift" : "");
    const std::vector<int> ids = {event.NextHorizonId, event.NextEventId, event.PreviousHorizonId,
                                  event.PreviousEventId};
    EXPECT_EQ(ids, c.neighbours ? (std::vector<int>{101, 0, 0, 71}) : std::vector<int>(4, 0));
    ASSERT_NE(event.SectionIds, nullptr);
    EXPECT_EQ(*event.SectionIds, (std::vector<int>{31, 32}));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, EventRecord,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(EventCase{24, false, false}, EventCase{25, true, false},
                                         EventCase{26, true, true}, EventCase{29, true, true},
                                         EventCase{30, true, false}, EventCase{37, true, false})));

TEST(RescueEventDescr, RelinkKeepsTheSectionsTheIdsNameAndDropsTheIds) {
    OldModel m;
    auto* section = new wftest::StandInOwner(m.context, RescueTypeSection, m.model.get(), 31);
    m.model->Sections->Append(section);
    RescueEventDescr* event = m.Event(70, {0, 0}, {0, 0});
    event->SectionIds->assign({99, 31});
    event->Relink(m.model.get());
    EXPECT_EQ(event->SectionIds, nullptr);
    ASSERT_EQ(event->Sections->Count(), 1);
    EXPECT_EQ(event->Sections->GetItem(0), section);
}

TEST(RescueEventDescr, WritesEachNeighbourAsAnEventWithAFreshId) {
    for (bool binary : {false, true}) {
        for (int version : {26, 27, 29}) {
            OldModel m;
            m.context.BinaryFlag = binary ? 1 : 0;
            m.context.FileVersion = version;
            RescueUnit* unit = m.Unit(1, 0, 0);
            RescueEventDescr* event = m.Event(70, {0, 0}, {0, 0});
            RescueHorizon* horizon = m.Horizon(101, 0, 0);
            RescueLogicalOrder* order = m.model->GetLogicalOrder();
            order->PushBack(unit);
            order->PushBack(event);
            order->PushBack(horizon);
            m.context.NextId = 500;
            auto out = EmptyStream();
            event->Write(m.model.get(), m.context, out.get());
            EXPECT_EQ(m.context.NextId, 501);
            RecordBytes expected(binary, version);
            expected.Comment("; EventDescr").Int(70).Int(0);
            expected.Int(1).Comment("; RescueEvent").Int(500).Int(101).Int(0);
            expected.Int(0); // the unit before it ends the scan
            expected.Int(0);
            EXPECT_EQ(Contents(out.get()), expected.Bytes()) << version;
        }
        // A neighbour that is an event goes into the event's place; from
        // version 30 on no neighbours are written.
        for (int version : {28, 30}) {
            OldModel m;
            m.context.BinaryFlag = binary ? 1 : 0;
            m.context.FileVersion = version;
            RescueEventDescr* event = m.Event(70, {0, 0}, {0, 0});
            RescueEventDescr* next = m.Event(71, {0, 0}, {0, 0});
            m.model->GetLogicalOrder()->PushBack(event);
            m.model->GetLogicalOrder()->PushBack(next);
            m.context.NextId = 500;
            auto out = EmptyStream();
            event->Write(m.model.get(), m.context, out.get());
            RecordBytes expected(binary, version);
            expected.Comment("; EventDescr").Int(70).Int(0);
            if (version < 30) {
                expected.Int(1).Comment("; RescueEvent").Int(500).Int(0).Int(71);
                expected.Int(0);
            }
            expected.Int(0);
            EXPECT_EQ(Contents(out.get()), expected.Bytes()) << version;
        }
    }
}

} // namespace
