/*
 * Checks the grid and grid-axis classes against records built byte by byte with RecordBytes in
 * text or binary form for a chosen file version. Tests build grids directly to check the counting
 * and indexing arithmetic. They also read grid records from a stream and then check three things:
 * the fields, that the following sentinel value is still readable, and what the writer produces
 * for each version. Reading needs the context's BinaryFlag and ReadFileVersion to match the bytes,
 * and writing follows FileVersion. Relinking against a model connects each axis to the
 * coordinate-system axis whose id it read.
 */
#include "geometry/RescueGrid.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

using AxisFields = vtest::GridAxisFields;

// A grid record; vertex, when given, is the record after a vertex flag 1.
RecordBytes GridRecord(bool binary, int version, int id, int orientation,
                       const std::vector<AxisFields>& axes, const RecordBytes* vertex = nullptr) {
    // The builder object fixes the encoding and version, and vtest::GridRecord appends the grid
    // fields to it in that layout.
    RecordBytes r(binary, version);
    vtest::GridRecord(r, id, orientation, axes, vertex);
    return r;
}

TEST(RescueGridAxis, ValueAtMapsIndexesLinearly) {
    RescueIOContext context;
    // Arguments after the context are orientation, then a low bound and count for each axis, so
    // this axis runs from index 1 over 5 nodes.
    RescueGrid grid(context, 0, 1, 5);
    RescueGridAxis* axis = grid.GetAxis(0);
    axis->Origin = 100;
    axis->Step = 10;
    struct Case {
        int index;
        float value;
    } cases[] = {{1, 100}, {3, 120}, {0, 90}, {5, 140}, {-2147483647, -21474836380.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(axis->ValueAt(c.index), c.value) << c.index;

    // With a zero step every index gives the origin, whatever the low bound.
    axis->Step = 0; // irregular: every index sits at the origin
    EXPECT_FLOAT_EQ(axis->ValueAt(3), 100);
    EXPECT_FLOAT_EQ(axis->ValueAt(-40), 100);
}

TEST(RescueGrid, NodeCountsAndVertices) {
    struct Case {
        std::vector<int> counts;
        int nodes;
        int cells;
        int vertices;
        bool valid;
    } cases[] = {
        {{4, 3, 2}, 24, 6, 12, true},
        {{4, 3, 1}, 12, 6, 12, true}, // the K axis of Count 1 contributes 1
        {{7}, 7, 6, 0, true},
        {{0, 5, 5}, 0, 0, 0, true},
        {{46340, 46340, 1}, 2147395600, 2147302921, 2147395600, true},
        // Counts that cannot size anything answer 0.
        {{46341, 46341, 1}, 0, 0, 0, false},
        {{65536, 65536, 2}, 0, 0, 0, false},
        {{2147483647, 2147483647, 2147483647}, 0, 0, 0, false},
        {{2147483647, 2147483647, 0}, 0, 0, 0, false},
        {{-1, 3, 2}, 0, 0, 0, false},
        {{3, 4, -2147483647 - 1}, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        RescueIOContext context;
        std::unique_ptr<RescueGrid> grid;
        // A single count uses the one-axis constructor, and three counts use the (low bound,
        // count) pair form with every low bound 0.
        if (c.counts.size() == 1) {
            grid = std::make_unique<RescueGrid>(context, 0, 0, c.counts[0]);
        } else {
            grid = std::make_unique<RescueGrid>(context, 0, 0, c.counts[0], 0, c.counts[1], 0,
                                                c.counts[2]);
        }
        SCOPED_TRACE(::testing::PrintToString(c.counts));
        EXPECT_EQ(grid->NodeCount(0), c.nodes);
        EXPECT_EQ(grid->NodeCount(1), c.cells);
        EXPECT_EQ(grid->Vertices(), c.vertices);
        EXPECT_EQ(grid->IsValid(), c.valid);
    }
}

// An empty axis list gives the empty product: one node and one cell. The vertices still need two
// axes, and IsRegular has no axis to check.
TEST(RescueGrid, AGridWithoutAxesHasOneNodeAndNoVertices) {
    RescueIOContext context;
    RescueGrid grid(context, 0, 0, 1);
    grid.Axes.Clear();
    EXPECT_EQ(grid.NodeCount(0), 1);
    EXPECT_EQ(grid.NodeCount(1), 1);
    EXPECT_EQ(grid.Vertices(), 0);
    EXPECT_EQ(grid.IsRegular(0), 0);
}

TEST(RescueGrid, IsRegularAndAxisIndex) {
    RescueIOContext context;
    // Ids come from the context counter in construction order: the grid takes 20 and its three
    // axes 21 to 23.
    context.NextId = 20;
    RescueGrid grid(context, 3, 0, 4, 1, 3, 2, 2);
    EXPECT_EQ(grid.Id(), 20);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grid.GetAxis(i)->Id(), 21 + i);
        EXPECT_EQ(grid.GetAxis(i)->AxisIndex(), i);
        EXPECT_EQ(grid.GetAxis(i)->Grid, &grid);
        EXPECT_EQ(grid.GetAxis(i)->LowBound, i);
    }
    // IsRegular answers 1 only for an index inside the axis list whose axis has a nonzero step.
    // Axes start with step 0, and indexes 3 and -1 lie outside the list.
    grid.GetAxis(1)->Step = 2.5f;
    EXPECT_EQ(grid.IsRegular(0), 0);
    EXPECT_EQ(grid.IsRegular(1), 1);
    EXPECT_EQ(grid.IsRegular(3), 0);
    EXPECT_EQ(grid.IsRegular(-1), 0);

    // An axis that is absent from the grid's list, and one with no grid at all, both answer 3 from
    // AxisIndex here.
    RescueGridAxis stray(context, &grid, 0, 1); // names the grid but is not in its list
    EXPECT_EQ(stray.AxisIndex(), 3);
    RescueGridAxis loose(context, nullptr, 0, 1);
    EXPECT_EQ(loose.AxisIndex(), 3);
    EXPECT_EQ(grid.IsA(RescueTypeGrid), 1);
    EXPECT_EQ(grid.IsA(RescueTypeHistoryObject), 1);
    // A grid axis, unlike the grid, is not a history object.
    EXPECT_EQ(stray.IsA(RescueTypeGridAxis), 1);
    EXPECT_EQ(stray.IsA(RescueTypeHistoryObject), 0);
}

class GridRecordTest : public ::testing::TestWithParam<vtest::Form> {};

TEST_P(GridRecordTest, ReadsItsVersionsLayoutAndTheNextRecordFollows) {
    const auto [binary, version] = GetParam();
    // Each entry is the system axis id, low bound, count, origin and step, so the counts 4, 3 and
    // 2 give 24 nodes.
    std::vector<AxisFields> axes = {{41, 1, 4, 100.5f, 25}, {42, 0, 3, 7, 0}, {43, 1, 2, -5, 1}};
    // From version 5 to 31 a vertex, here carrying a coordinate system of
    // its own, follows the axes and is read past.
    RecordBytes nested(binary, version);
    nested.Comment("; Coordinate System");
    // The coordinate-system id is present only from version 20, and the four ints and eight
    // doubles only from version 6.
    if (version >= 20) nested.Int(70);
    nested.String("cs").Int(0);
    for (int i = 0; i < 3; ++i) {
        nested.Comment("; Coordinate system axis").Int(71 + i).String("a").String("m").EodFrom37();
    }
    nested.Int(0);
    if (version >= 6) {
        for (int i = 0; i < 4; ++i) nested.Int(0);
        for (int i = 0; i < 8; ++i) nested.Double(0);
    }
    nested.EodFrom37();
    RecordBytes vertex(binary, version);
    vertex.Comment("; Vertex").String("v").Double(1).Double(2).Double(3).Int(1).Append(nested);
    vertex.EodFrom37();
    // The vertex flag and vertex exist only in versions 5 to 31, matching the parameter list
    // below, which straddles both limits.
    const bool hasVertex = version >= 5 && version <= 31;
    RecordBytes record = GridRecord(binary, version, 7, 2, axes, hasVertex ? &vertex : nullptr);
    RecordBytes next(binary, version);
    // 4242 is the first value of the following record. Reading it after the grid shows that the
    // grid consumed its record exactly, including the nested vertex.
    next.Int(4242);
    auto stream = StreamOf(record.Bytes() + next.Bytes());

    RescueIOContext context;
    context.BinaryFlag = binary;
    context.ReadFileVersion = version;
    context.NextId = 100;
    // The context holds the registry by raw pointer, so the test deletes it and clears the field
    // itself at the end.
    context.GridRegistry = new RescueIdRegistry();
    auto grid = std::make_unique<RescueGrid>(context, stream.get());

    EXPECT_EQ(grid->Id(), 7);
    EXPECT_EQ(grid->Orientation, 2);
    ASSERT_EQ(grid->Axes.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        RescueGridAxis* axis = grid->GetAxis(i);
        EXPECT_EQ(axis->CoordinateSystemAxisId, axes[i].systemAxisId);
        EXPECT_EQ(axis->LowBound, axes[i].lowBound);
        EXPECT_EQ(axis->Count, axes[i].count);
        EXPECT_EQ(axis->Origin, axes[i].origin);
        EXPECT_EQ(axis->Step, axes[i].step);
        EXPECT_EQ(axis->CoordinateSystemAxis, nullptr);
        // Axis records hold no id: the axes keep the counter's 101 to 103.
        EXPECT_EQ(axis->Id(), 101 + i);
    }
    EXPECT_EQ(grid->NodeCount(0), 24);
    // The counter starts at 100 and the axes end at 103, while the grid reports the record's id 7.
    EXPECT_EQ(context.ReadInt(stream.get()), 4242);
    EXPECT_FALSE(context.StreamFailed());
    EXPECT_STREQ(context.GetErrorText(), "");
    // Reading registers the grid under its record id.
    EXPECT_EQ(context.GridRegistry->Find(7), grid.get());
    delete context.GridRegistry;
    context.GridRegistry = nullptr;
}

// The versions pair up each side of the vertex range (4 and 5, 31 and 32), and 37 adds the EOD
// markers. Each version except 5 and 19 runs in both encodings.
INSTANTIATE_TEST_SUITE_P(Versions, GridRecordTest,
                         ::testing::Values(vtest::Form{false, 4}, vtest::Form{true, 4},
                                           vtest::Form{false, 5}, vtest::Form{true, 19},
                                           vtest::Form{false, 31}, vtest::Form{true, 31},
                                           vtest::Form{false, 32}, vtest::Form{true, 32},
                                           vtest::Form{false, 37}, vtest::Form{true, 37}),
                         vtest::FormName());

TEST(RescueGrid, AGridRecordRoundTripsFromVersion32On) {
    for (bool binary : {false, true}) {
        for (int version : {32, 36, 37}) {
            // From version 32 the layout holds no vertex and no extra float, so writing at the
            // same version reproduces the record byte for byte. This needs FileVersion as well as
            // ReadFileVersion.
            RecordBytes record =
                GridRecord(binary, version, 9, 1, {{0, 0, 10, 0.5f, 2}, {0, 0, 20, 1, 0}});
            auto stream = StreamOf(record.Bytes());
            RescueIOContext context;
            context.BinaryFlag = binary;
            context.ReadFileVersion = version;
            context.FileVersion = version;
            RescueGrid grid(context, stream.get());
            auto out = EmptyStream();
            grid.Write(context, out.get());
            EXPECT_EQ(Contents(out.get()), record.Bytes()) << binary << " v" << version;
        }
    }
}

TEST(RescueGrid, WriterLaysOutEachVersion) {
    RescueIOContext context;
    RescueGrid grid(context, 5, 1, 3);
    grid.GetAxis(0)->Step = 0.25f;
    // Below 32 the writer writes the float, and from 5 to 31 a vertex flag
    // 0: version 4, whose reader reads no flag, has none.
    const std::string axis = "; Grid Axis\n0\n1\n3\n0\n0.25\n";
    struct Case {
        int version;
        std::string bytes;
    } cases[] = {
        {4, "; Grid\n1\n0\n5\n1\n" + axis},
        {5, "; Grid\n1\n0\n5\n1\n" + axis + "0\n"},
        {31, "; Grid\n1\n0\n5\n1\n" + axis + "0\n"},
        {32, "; Grid\n1\n5\n1\n" + axis},
        {37, "; Grid\n1\n5\n1\n" + axis.substr(0, axis.size()) + "EOD\nEOD\n"},
    };
    for (const Case& c : cases) {
        // One grid is written at every version, and only FileVersion changes between cases.
        context.FileVersion = c.version;
        auto out = EmptyStream();
        grid.Write(context, out.get());
        EXPECT_EQ(Contents(out.get()), c.bytes) << c.version;
    }
}

TEST(RescueGrid, AnOverflowingGridIsInvalidAndNamedInTheErrorText) {
    for (bool binary : {false, true}) {
        // 65536 * 65536 is 2^32, which overflows before the third count is applied.
        RecordBytes record = GridRecord(
            binary, 37, 17, 0, {{0, 0, 65536, 0, 1}, {0, 0, 65536, 0, 1}, {0, 0, 2, 0, 1}});
        RecordBytes next(binary, 37);
        next.Int(99);
        auto stream = StreamOf(record.Bytes() + next.Bytes());
        RescueIOContext context;
        context.BinaryFlag = binary;
        context.ReadFileVersion = 37;
        RescueGrid grid(context, stream.get());
        EXPECT_FALSE(grid.IsValid());
        EXPECT_EQ(grid.NodeCount(0), 0);
        EXPECT_EQ(grid.NodeCount(1), 0);
        EXPECT_EQ(grid.Vertices(), 0);
        // The error text names the grid by its record id, 17.
        EXPECT_STREQ(context.GetErrorText(),
                     "Grid 17 is invalid: an axis count is negative or the counts multiply to more "
                     "than 2147483647.");
        // The record itself was whole: reading goes on.
        EXPECT_FALSE(context.StreamFailed());
        EXPECT_EQ(context.ReadInt(stream.get()), 99);
    }
}

TEST(RescueGrid, ANegativeAxisCountMakesTheGridInvalid) {
    // A single negative count invalidates the grid even though the other axis is fine.
    RecordBytes record = GridRecord(true, 32, 3, 0, {{0, 0, 5, 0, 1}, {0, 0, -5, 0, 1}});
    auto stream = StreamOf(record.Bytes());
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 32;
    RescueGrid grid(context, stream.get());
    EXPECT_EQ(grid.NodeCount(0), 0);
    EXPECT_EQ(grid.Vertices(), 0);
    EXPECT_NE(std::string(context.GetErrorText()).find("Grid 3 is invalid"), std::string::npos);
}

TEST(RescueGrid, RelinkAttachesAxesToTheModelsCoordinateSystem) {
    RecordBytes system(false, 37);
    // The coordinate system's three axes carry ids 41, 42 and 43.
    system.Comment("; Coordinate System").Int(40).String("cs").Int(0);
    for (int i = 0; i < 3; ++i) {
        system.Comment("; Coordinate system axis").Int(41 + i).String("a").String("m").Eod();
    }
    system.Int(0);
    for (int i = 0; i < 4; ++i) system.Int(0);
    for (int i = 0; i < 8; ++i) system.Double(0);
    system.Eod();
    RecordBytes grid =
        GridRecord(false, 37, 8, 0, {{42, 0, 2, 0, 1}, {99, 0, 2, 0, 1}, {41, 0, 2, 0, 1}});
    auto stream = StreamOf(system.Bytes() + grid.Bytes());

    RescueIOContext context;
    context.ReadFileVersion = 37;
    auto model = std::make_unique<RescueModel>(context);
    // The coordinate system is read first from the shared stream, and the grid record follows it.
    auto* cs = new RescueCoordinateSystem(context, stream.get());
    cs->SetModel(model.get());
    model->CoordinateSystem = cs;
    RescueGrid read(context, stream.get());

    // Before relinking the writer has no coordinate-system axis to name.
    context.FileVersion = 37;
    auto before = EmptyStream();
    read.GetAxis(0)->Write(context, before.get());
    // The second line is 0 although 42 was read: the writer takes the id from the linked axis, and
    // none is linked yet.
    EXPECT_EQ(Contents(before.get()), "; Grid Axis\n0\n0\n2\n0\n1\nEOD\n");

    read.Relink(model.get());
    // Relinking matches by id, so id 42 finds the coordinate system's second axis and 41 its
    // first. The unmatched 99 stays unlinked, and relinking leaves the axis order as it was.
    EXPECT_EQ(read.GetAxis(0)->CoordinateSystemAxis, cs->GetAxis(1));
    EXPECT_EQ(read.GetAxis(1)->CoordinateSystemAxis, nullptr);
    EXPECT_EQ(read.GetAxis(2)->CoordinateSystemAxis, cs->GetAxis(0));
    EXPECT_EQ(read.GetAxis(2)->AxisIndex(), 2);
    auto after = EmptyStream();
    read.GetAxis(0)->Write(context, after.get());
    EXPECT_EQ(Contents(after.get()), "; Grid Axis\n42\n0\n2\n0\n1\nEOD\n");

    // Relinked against something that is not a model, nothing is attached.
    read.Relink(cs);
    EXPECT_EQ(read.GetAxis(0)->CoordinateSystemAxis, nullptr);
}

// Every 5th prefix of the record, starting at the empty one, is fed to the reader. The reader must
// report a stream failure and must not build more axes than the two the record holds.
TEST(RescueGrid, ATruncatedRecordStopsAtTheStreamFailure) {
    RecordBytes record = GridRecord(true, 31, 5, 0, {{0, 0, 5, 0, 1}, {0, 0, 6, 0, 1}});
    const std::string bytes = record.Bytes();
    for (size_t cut = 0; cut < bytes.size(); cut += 5) {
        auto stream = StreamOf(bytes.substr(0, cut));
        RescueIOContext context;
        context.BinaryFlag = 1;
        context.ReadFileVersion = 31;
        RescueGrid grid(context, stream.get());
        EXPECT_TRUE(context.StreamFailed()) << cut;
        EXPECT_LE(grid.Axes.Count(), 2);
    }
}

} // namespace
