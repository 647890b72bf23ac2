// Boundaries of the value encoding and the side-file frame that the other
// suites pass without pinning: the width of a text number line, the byte
// order of ints read in bulk, and the number a failed write reports.

#include "FileCallsGuard.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using vtest::StreamOf;

namespace {

std::string LE32(uint32_t v) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xff);
    return out;
}

// A text number is read into a 50-character buffer: a line of exactly 50
// characters keeps its first 49, the rest of the line is consumed, and
// every reader of a value (one at a time or an array) agrees.
TEST(RescueValueEncodingEdge, ANumberLineOfFiftyCharactersKeepsItsFirstFortyNine) {
    const std::string line50 = std::string(49, '0') + "7"; // reads as 49 zeros: 0
    const std::string line49 = std::string(48, '0') + "7"; // fits: 7
    ASSERT_EQ(line50.size(), 50u);
    const std::string text = "5\n" + line50 + "\n" + line49 + "\n8\n";
    const std::vector<int32_t> expected = {5, 0, 7, 8};

    RescueIOContext context;
    auto one = StreamOf(text);
    std::vector<int32_t> single;
    for (int i = 0; i < 4; ++i) single.push_back(context.ReadInt(one.get()));
    EXPECT_EQ(single, expected);

    auto bulk = StreamOf(text);
    std::vector<int32_t> array(4);
    context.ReadPlainIntArray(array.data(), 4, bulk.get());
    EXPECT_EQ(array, expected);

    auto floats = StreamOf(text);
    std::vector<float> values(4);
    context.ReadFloatArray(values.data(), 4, 0, floats.get());
    EXPECT_EQ(values, (std::vector<float>{5, 0, 7, 8}));
    EXPECT_FALSE(context.StreamFailed());
}

// Binary ints follow the file's int byte order (IntSwap), not the order of
// the other values (SwapOnWrite), in the bulk readers as in ReadInt.
TEST(RescueValueEncodingEdge, BulkIntReadersFollowTheIntByteOrder) {
    const std::vector<int32_t> expected = {5, -2, 70000};
    struct Order {
        int16_t intSwap;
        uint8_t swapOnWrite;
    };
    for (Order order : {Order{0, 1}, Order{1, 0}}) {
        SCOPED_TRACE(order.intSwap);
        std::string bytes;
        for (int32_t v : expected)
            bytes += order.intSwap ? vtest::BE32(static_cast<uint32_t>(v))
                                   : LE32(static_cast<uint32_t>(v));
        RescueIOContext context;
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        context.IntSwap = order.intSwap;
        context.SwapOnWrite = order.swapOnWrite;

        auto plain = StreamOf(bytes);
        std::vector<int32_t> a(3);
        context.ReadPlainIntArray(a.data(), 3, plain.get());
        EXPECT_EQ(a, expected);

        auto array = StreamOf(bytes);
        std::vector<int32_t> b(3);
        context.ReadIntArray(b.data(), 3, 0, array.get());
        EXPECT_EQ(b, expected);

        auto single = StreamOf(bytes);
        EXPECT_EQ(context.ReadInt(single.get()), expected[0]);
        EXPECT_FALSE(context.StreamFailed());
    }
}

// The number in a write-error message is the stream's error indicator after
// its failed flush, exactly as the C library gives it.
TEST(RescueValueEncodingEdge, AWriteErrorNamesTheStreamsErrorIndicator) {
    // What the C library's indicator is after a flush to a full device.
    FILE* probe = std::fopen("/dev/full", "wb");
    ASSERT_NE(probe, nullptr);
    std::fputc('x', probe);
    std::fflush(probe);
    const int indicator = std::ferror(probe);
    std::fclose(probe);
    ASSERT_NE(indicator, 0);

    vtest::TempDir dir;
    RescueIOContext context;
    context.MakeBackups = 0;
    RescueModel model(context);
    model.SetBasePath(dir.File("field.bin").c_str());
    model.BinaryFlag = 1;
    const std::string name = RescueSideFile::Name(model.BasePath, 21);
    vtest::FullDevice full;
    RescueSideFile file(model.SideFileOwner(), RescueSideFile::TripletFile);
    ASSERT_TRUE(file.OpenForWriting(name.c_str(), 3));
    int counter = 0;
    file.WriteCounter(counter);
    file.WriteEndRecord();
    EXPECT_FALSE(file.Finish());
    const std::string lead = RescueSideFile::TripletFile.WriteError;
    EXPECT_EQ(std::string(context.GetErrorText()),
              lead + name + " (" + std::to_string(indicator) + ")");
}

} // namespace
