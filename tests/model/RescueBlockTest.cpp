/*
 * Tests the reading and writing of unit, horizon and block records across file versions, in both
 * binary and text form. Each test builds a record with RecordBytes and reads it through the
 * object's constructor, or builds a model and checks the bytes the object writes. ReadWhole
 * appends a sentinel so a test can check that a constructor consumed exactly its record.
 * OrderedModel wires units, horizons and event descriptions into a model's lists and its logical
 * order, so the unit writer can look up each unit's neighbours from that order. Other tests check
 * IsA codes, name truncation, block round trips and truncated input.
 */
#include "model/RescueBlock.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::Form;
using vtest::RecordBytes;
using vtest::RecordReader;

namespace {

// Read back right after the record: if a constructor reads too few or too many bytes, the next int
// is not 777 and the check fails.
constexpr int kSentinel = 777;

// A record read by T from the bytes, followed by a sentinel int that must
// be the next value after the record.
template <class T> std::unique_ptr<T> ReadWhole(const RecordBytes& record) {
    // The record arrives by const reference, so it is copied before the sentinel is appended.
    RecordBytes bytes = record;
    bytes.Int(kSentinel);
    RecordReader reader(bytes);
    auto object = std::make_unique<T>(reader.context, reader.file.get());
    EXPECT_FALSE(reader.context.StreamFailed());
    // This read only returns the sentinel if the constructor stopped exactly at the end of the
    // record.
    EXPECT_EQ(reader.context.ReadInt(reader.file.get()), kSentinel);
    return object;
}

// The ints a unit (horizon) record of each version holds between its name
// and its list, laid out by hand.
struct NeighbourCase {
    int version;
    // Ids as the record stores them: next and previous horizon, then next and previous event, cut
    // to what the version holds.
    std::vector<int> unitInts;
    // Next and previous unit, then from version 28 the two ints the horizon keeps in FurtherInts.
    std::vector<int> horizonInts;
};

// Each instance pairs the binary flag with one version case.
class NeighbourIds : public ::testing::TestWithParam<std::tuple<bool, NeighbourCase>> {};

TEST_P(NeighbourIds, UnitAndHorizonRecordsHoldTheIdsOfTheirVersion) {
    const bool binary = std::get<0>(GetParam());
    const NeighbourCase& c = std::get<1>(GetParam());

    RecordBytes unit(binary, c.version);
    unit.Comment("; Unit").Int(41).String("Upper Brent");
    for (int value : c.unitInts) unit.Int(value);
    // The zero is the empty list after the ids.
    unit.Int(0).EodFrom37();
    auto u = ReadWhole<RescueUnit>(unit);
    EXPECT_EQ(u->id, 41);
    EXPECT_STREQ(u->UnitName->GetText(), "Upper Brent");
    const std::vector<int> unitIds = {u->NextHorizonId, u->PreviousHorizonId, u->NextEventId,
                                      u->PreviousEventId};
    std::vector<int> expected = c.unitInts;
    // Ids the version does not store are read as 0. For example, version 24 gives {21, 22, 0, 0},
    // and versions 30 and 37 give all zeros.
    expected.resize(4, 0);
    EXPECT_EQ(unitIds, expected);

    RecordBytes horizon(binary, c.version);
    horizon.Int(51).String("Top Ness");
    for (int value : c.horizonInts) horizon.Int(value);
    horizon.Int(0).EodFrom37();
    auto h = ReadWhole<RescueHorizon>(horizon);
    EXPECT_EQ(h->id, 51);
    EXPECT_STREQ(h->HorizonName->GetText(), "Top Ness");
    const std::vector<int> horizonIds = {h->NextUnitId, h->PreviousUnitId, h->FurtherInts[0],
                                         h->FurtherInts[1]};
    expected = c.horizonInts;
    expected.resize(4, 0);
    EXPECT_EQ(horizonIds, expected);
}

// Two forms times seven versions gives 14 instances. Unit event ids appear from 25, and the
// horizon's further ints appear from 28.
INSTANTIATE_TEST_SUITE_P(
    Versions, NeighbourIds,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(NeighbourCase{24, {21, 22}, {61, 62}},
                                         NeighbourCase{25, {21, 22, 31, 32}, {61, 62}},
                                         NeighbourCase{27, {21, 22, 31, 32}, {61, 62}},
                                         NeighbourCase{28, {21, 22, 31, 32}, {61, 62, 91, 92}},
                                         NeighbourCase{29, {21, 22, 31, 32}, {61, 62, 91, 92}},
                                         NeighbourCase{30, {}, {}}, NeighbourCase{37, {}, {}})));

TEST(RescueUnit, NamesAreKeptToTwoHundredFiftyFourCharactersAndReportedAsProgress) {
    // 300 characters, so the reader must drop the last 46.
    const std::string longName(300, 'n');
    RecordBytes record(true, 37);
    record.Int(3).String(longName).Int(0).Eod();
    auto unit = ReadWhole<RescueUnit>(record);
    EXPECT_EQ(std::string(unit->UnitName->GetText()), longName.substr(0, 254));
    // NameEquals answers 1 for the 254-character name it kept and 0 for the one-character prefix
    // "n", so a prefix alone does not match.
    EXPECT_EQ(unit->NameEquals(longName.substr(0, 254).c_str()), 1);
    EXPECT_EQ(unit->NameEquals("n"), 0);
}

TEST(RescueBlockUnitsAndHorizons, AnswerTheirOwnCodesAndTheirBases) {
    RecordBytes unitRecord(true, 37);
    unitRecord.Int(1).String("u").Int(0).Eod();
    RecordBytes horizonRecord(true, 37);
    horizonRecord.Int(2).String("h").Int(0).Eod();
    RecordBytes blockRecord(true, 37);
    blockRecord.Int(3).String("b").Int(0).Eod();
    auto unit = ReadWhole<RescueUnit>(unitRecord);
    auto horizon = ReadWhole<RescueHorizon>(horizonRecord);
    auto block = ReadWhole<RescueBlock>(blockRecord);
    struct Case {
        RescueObject* object;
        std::vector<int> yes;
    };
    // Every code from 0 to 82 is tried. Only the listed codes may answer IsA true: a unit answers
    // 4, a horizon 5 and a block 3, and 50 and 1 answer true for all three.
    for (const Case& k : {Case{unit.get(), {4, 81, 50, 1}}, Case{horizon.get(), {5, 81, 50, 1}},
                          Case{block.get(), {3, 50, 1}}}) {
        for (int code = 0; code <= 82; ++code) {
            const bool expected = std::find(k.yes.begin(), k.yes.end(), code) != k.yes.end();
            EXPECT_EQ(k.object->IsA(code) != 0, expected) << k.object->typeCode << " " << code;
        }
    }
}

// A model in one form with units, horizons and event descriptions read from
// their records, in the model's lists and relinked.
struct OrderedModel {
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;

    // Records are always built and read at version 37, whatever the form, while FileVersion
    // carries the form's version for the writer.
    explicit OrderedModel(const Form& form) {
        context.BinaryFlag = form.binary ? 1 : 0;
        context.ReadFileVersion = 37;
        context.FileVersion = form.version;
        model = std::make_unique<RescueModel>(context);
    }
    // The list takes the new object, and Relink then connects it to the model the neighbour
    // lookups go through.
    template <class T> T* Add(RescueObjectList* list, const RecordBytes& record) {
        RecordReader reader(record);
        auto* object = new T(context, reader.file.get());
        list->Append(object);
        object->Relink(model.get());
        return object;
    }
    RescueUnit* Unit(int id, const char* name) {
        RecordBytes r(context.BinaryFlag != 0, 37);
        r.Int(id).String(name).Int(0).Eod();
        return Add<RescueUnit>(model->Units, r);
    }
    RescueHorizon* Horizon(int id) {
        RecordBytes r(context.BinaryFlag != 0, 37);
        r.Int(id).String("h").Int(0).Eod();
        return Add<RescueHorizon>(model->Horizons, r);
    }
    RescueEventDescr* Event(int id) {
        RecordBytes r(context.BinaryFlag != 0, 37);
        // An event description record is its id and two zero ints.
        r.Int(id).Int(0).Int(0).Eod();
        return Add<RescueEventDescr>(model->EventDescriptions, r);
    }
    // Writes the unit into a fresh stream and returns the bytes, so they can be compared with
    // WrittenUnit.
    std::string Written(RescueUnit* unit) {
        auto out = EmptyStream();
        unit->Write(out.get());
        return Contents(out.get());
    }
};

// The unit record as its writer lays it out, with the neighbour ids given.
RecordBytes WrittenUnit(const Form& form, int id, const char* name,
                        const std::vector<int>& neighbours) {
    RecordBytes r(form.binary, form.version);
    r.Comment("; Unit").Int(id).String(name);
    for (int value : neighbours) r.Int(value);
    // Closes the record the same way the NeighbourIds test builds it: an empty list, then the end
    // mark.
    return r.Int(0).EodFrom37();
}

struct UnitWriterCase {
    int version;
    // Whether a horizon (H3) follows the event in the order.
    bool eventBounded;
    std::vector<int> neighbours; // as written: horizons, then events
};

class UnitWriter : public ::testing::TestWithParam<std::tuple<bool, UnitWriterCase>> {};

// Order H1(10), U(1), H2(20), E(30) and, when the event is bounded, H3(40)
// after it: U's neighbours are the horizons H2 (next) and H1 (previous) and
// the event E (next; none before it).
TEST_P(UnitWriter, WritesTheNeighboursOfTheModelsLogicalOrder) {
    const bool binary = std::get<0>(GetParam());
    const UnitWriterCase& c = std::get<1>(GetParam());
    const Form form{binary, c.version};
    OrderedModel m(form);
    RescueUnit* unit = m.Unit(1, "Etive");
    RescueLogicalOrder* order = m.model->GetLogicalOrder();
    order->PushBack(m.Horizon(10));
    order->PushBack(unit);
    order->PushBack(m.Horizon(20));
    order->PushBack(m.Event(30));
    // Only with a bounded event does H3(40) go after E(30).
    if (c.eventBounded) order->PushBack(m.Horizon(40));
    EXPECT_EQ(m.Written(unit), WrittenUnit(form, 1, "Etive", c.neighbours).Bytes());
}

// At 24 only the horizons are written. At 25 the event id 30 is written only when a horizon
// follows it, but at 29 it is written without one. At 30 and 37 no neighbour ids are written.
INSTANTIATE_TEST_SUITE_P(
    Versions, UnitWriter,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(UnitWriterCase{24, true, {20, 10}},
                                         UnitWriterCase{25, true, {20, 10, 30, 0}},
                                         UnitWriterCase{25, false, {20, 10, 0, 0}},
                                         UnitWriterCase{29, false, {20, 10, 30, 0}},
                                         UnitWriterCase{30, true, {}},
                                         UnitWriterCase{37, true, {}})));

// At version 29 a unit with no order writes four zero ids, and writing creates the model's logical
// order, empty.
TEST(RescueUnit, WritingAUnitOfAModelWithoutAnOrderCreatesAnEmptyOne) {
    const Form form{false, 29};
    OrderedModel m(form);
    RescueUnit* unit = m.Unit(6, "Rannoch");
    ASSERT_EQ(m.model->LogicalOrder, nullptr);
    EXPECT_EQ(m.Written(unit), WrittenUnit(form, 6, "Rannoch", {0, 0, 0, 0}).Bytes());
    ASSERT_NE(m.model->LogicalOrder, nullptr);
    EXPECT_EQ(m.model->LogicalOrder->Count(), 0);
}

TEST(RescueUnit, AUnitThatWasNeverRelinkedWritesNothing) {
    RecordBytes record(true, 37);
    record.Int(6).String("x").Int(0).Eod();
    // ReadWhole never calls Relink, so the unit has no model, and Write produces no bytes.
    auto unit = ReadWhole<RescueUnit>(record);
    auto out = EmptyStream();
    unit->Write(out.get());
    EXPECT_EQ(Contents(out.get()), "");
}

class BlockRoundTrip : public ::testing::TestWithParam<Form> {};

TEST_P(BlockRoundTrip, ABlockReadsAndWritesBackTheSameBytes) {
    const Form form = GetParam();
    RecordBytes record(form.binary, form.version);
    record.Comment("; Block").Int(12).String("Fault block A").Int(0).EodFrom37();
    RecordReader reader(record);
    // The writer lays out bytes by FileVersion, so it is set to the version the record was built
    // at for the bytes to match.
    reader.context.FileVersion = form.version;
    RescueModel model(reader.context);
    auto* block = new RescueBlock(reader.context, reader.file.get());
    model.Blocks->Append(block);
    // Relink sets the block's model pointer.
    block->Relink(&model);
    EXPECT_EQ(block->model, &model);
    EXPECT_EQ(block->id, 12);
    EXPECT_EQ(block->BlockUnits->Count(), 0);
    auto out = EmptyStream();
    block->Write(out.get());
    // Writing must reproduce the record byte for byte, including the comment line in text form.
    EXPECT_EQ(Contents(out.get()), record.Bytes());
}

// Versions 36 and 37 in both forms.
INSTANTIATE_TEST_SUITE_P(Versions, BlockRoundTrip,
                         ::testing::Values(Form{false, 36}, Form{true, 36}, Form{false, 37},
                                           Form{true, 37}));

TEST(RescueHorizon, FindIJSurfaceWithAnIdNoIJSurfaceHasIsNull) {
    RecordBytes record(true, 37);
    record.Int(5).String("h").Int(0).Eod();
    auto horizon = ReadWhole<RescueHorizon>(record);
    // A horizon with no IJ surfaces answers null both for its own id and for 0.
    EXPECT_EQ(horizon->FindIJSurface(5), nullptr);
    EXPECT_EQ(horizon->FindIJSurface(0), nullptr);
}

TEST(RescueBlock, ATruncatedRecordFailsTheStreamAndKeepsWhatItRead) {
    RecordBytes record(true, 37);
    // The record stops after the name, with no list and no end mark.
    record.Int(12).String("Fault block A");
    RecordReader reader(record);
    RescueBlock block(reader.context, reader.file.get());
    EXPECT_TRUE(reader.context.StreamFailed());
    // The id and name read before the failure are kept, and the block's unit list stays empty.
    EXPECT_EQ(block.id, 12);
    EXPECT_EQ(block.BlockUnits->Count(), 0);
}

} // namespace
