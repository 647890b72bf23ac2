/*
 * Tests the keyed block that can end a record: entries, each a key, its size and its payload,
 * closed by an EOD key, in text or binary form. RescueWriteBlockEntry and
 * RescueWriteEmptyKeyedBlock write it. RescueReadKeyedBlock hands each entry's key and value to a
 * callback, which here, through ReadBlock and Known, keeps two known keys and drops the rest.
 * Hand-laid bytes, hostile sizes and cut files must either read cleanly or set the context's
 * stream failure. RescueReadRecordEnd and RescueWriteRecordEnd handle the block only from file
 * version 37 on.
 */
#include "core/RescueKeyedBlock.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescuePropertyValue.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vtest::BE32;
using vtest::BEString;
using vtest::Contents;
using vtest::EmptyStream;
using vtest::StreamOf;

namespace {

// Reads the value's next item as a string and returns a copy of its text.
std::string StringOf(RescuePropertyValue& value) {
    RescueString s;
    value.ReadString(s);
    return s.GetText();
}

// A value holding every item kind once.
void AppendAll(RescuePropertyValue& value) {
    // Mixes every item kind in one unknown entry, so the reader can pass over it only by its
    // stored size, not by knowing its items.
    value.AppendByte(7).AppendUShort(0x0203).AppendShort(-2).AppendInt(-1).AppendFloat(1.5f);
    value.AppendString("ab");
}

// A block reader of the kind record readers use: two known keys, every
// other key dropped.
struct Known {
    // -999 marks a properties key that never arrived; the tests expect it unchanged in that case.
    int properties = -999;
    std::string referenceName;
    // Counts every key passed to the callback, known or not; EOD is not passed, since the round
    // trip sees three keys for three entries.
    int keysSeen = 0;
};

void ReadBlock(RescueIOContext& context, FILE* stream, Known& known) {
    // Unmatched keys are ignored here, yet the reader must still move past their payload before
    // the next key.
    RescueReadKeyedBlock(context, stream, [&](const char* key, RescuePropertyValue& value) {
        ++known.keysSeen;
        if (std::strcmp(key, "properties") == 0) {
            known.properties = value.ReadInt();
        } else if (std::strcmp(key, "referenceName") == 0) {
            known.referenceName = StringOf(value);
        }
    });
}

TEST(RescueKeyedBlock, RoundTripWithKnownAndUnknownKeys) {
    for (int binary : {0, 1}) {
        RescueIOContext context;
        context.BinaryFlag = static_cast<int16_t>(binary);
        auto file = EmptyStream();
        RescuePropertyValue unknown(context, 16);
        AppendAll(unknown);
        // A payload string beginning with ';' must be read back as data, not skipped as a text
        // comment line.
        unknown.AppendString(";looks like a comment");
        RescueWriteBlockEntry(context, file.get(), "someFutureKey", unknown);
        RescuePropertyValue properties(context, 4);
        properties.AppendInt(31);
        RescueWriteBlockEntry(context, file.get(), "properties", properties);
        RescuePropertyValue name(context, 4);
        name.AppendString("grid A");
        RescueWriteBlockEntry(context, file.get(), "referenceName", name);
        RescueWriteEmptyKeyedBlock(context, file.get());
        // Reading 4711 back after the block shows the reader stopped exactly after EOD.
        context.WriteInt(4711, file.get()); // the next record's first value

        std::rewind(file.get());
        Known known;
        ReadBlock(context, file.get(), known);
        EXPECT_FALSE(context.StreamFailed()) << binary;
        EXPECT_EQ(known.keysSeen, 3) << binary;
        EXPECT_EQ(known.properties, 31) << binary;
        EXPECT_EQ(known.referenceName, "grid A") << binary;
        EXPECT_EQ(context.ReadInt(file.get()), 4711) << binary;
    }
}

// In text an entry is a key line, a line count, a byte count and the payload lines; in binary it
// is the key, a BE32 byte count and that many raw bytes, here twelve 0x7f bytes. The trailing 5
// must still be the next value after each block.
TEST(RescueKeyedBlock, HandLaidBlocks) {
    struct Case {
        const char* name;
        bool binary;
        std::string bytes;
        int properties;
    } cases[] = {
        {"text empty", false, "EOD\n5\n", -999},
        {"binary empty", true, BEString("EOD") + BE32(5), -999},
        {"text unknown of three lines", false, "x\n3\n9\n1\n2\n3\nproperties\n1\n3\n42\nEOD\n5\n",
         42},
        {"binary unknown of twelve bytes", true,
         BEString("x") + BE32(12) + std::string(12, '\x7f') + BEString("properties") + BE32(4) +
             BE32(42) + BEString("EOD") + BE32(5),
         42},
        // Payload lines that begin with ";" neither vanish nor pull the
        // next key into the payload.
        {"text payload comment lines", false, "x\n2\n6\n;a\n;bc\nproperties\n1\n3\n42\nEOD\n5\n",
         42},
        // Comment lines between entries are skipped as in every text read.
        {"text comment before key", false, "; Extras\nproperties\n1\n3\n43\nEOD\n5\n", 43},
    };
    for (const Case& c : cases) {
        RescueIOContext context;
        context.BinaryFlag = c.binary ? 1 : 0;
        auto file = StreamOf(c.bytes);
        Known known;
        ReadBlock(context, file.get(), known);
        EXPECT_FALSE(context.StreamFailed()) << c.name;
        EXPECT_EQ(known.properties, c.properties) << c.name;
        EXPECT_EQ(context.ReadInt(file.get()), 5) << c.name;
    }
}

// Each case must end with the stream failure set. keysSeen is 1 only where a whole entry was read
// before the file ran out, so a bad size stops the reader before its callback.
TEST(RescueKeyedBlock, HostileLengthsSetTheStreamFailure) {
    struct Case {
        const char* name;
        bool binary;
        std::string bytes;
        int keysSeen = 0;
    } cases[] = {
        {"binary negative length", true, BEString("k") + BE32(0xffffffff) + BEString("EOD")},
        {"binary huge length", true, BEString("k") + BE32(0x7fffffff) + BEString("EOD")},
        {"text negative lines", false, "k\n-1\n3\nEOD\n"},
        {"text negative size", false, "k\n1\n-3\nabc\nEOD\n"},
        {"text huge lines", false, "k\n2147483647\n3\nabc\nEOD\n"},
        {"text huge size", false, "k\n1\n2000000000\nabc\nEOD\n"},
        {"text more lines than the file holds", false, "k\n5\n3\na\nb\n"},
        {"binary payload cut short", true, BEString("k") + BE32(40) + "abc"},
        // A whole value, then the file ends where the next key should be.
        {"no EOD", true, BEString("k") + BE32(1) + "z", 1},
        {"text no EOD", false, "k\n1\n2\nz\n", 1},
        {"text cut inside the next key", false, "k\n1\n2\nz\nEO", 1},
    };
    for (const Case& c : cases) {
        RescueIOContext context;
        context.BinaryFlag = c.binary ? 1 : 0;
        auto file = StreamOf(c.bytes);
        Known known;
        ReadBlock(context, file.get(), known);
        EXPECT_TRUE(context.StreamFailed()) << c.name;
        EXPECT_EQ(known.keysSeen, c.keysSeen) << c.name;
    }
}

// Cuts the written block at every byte offset; no cut may deliver more than the two written
// entries, and the loop finishing shows no cut hangs the reader.
TEST(RescueKeyedBlock, EveryTruncationEnds) {
    for (int binary : {0, 1}) {
        RescueIOContext writer;
        writer.BinaryFlag = static_cast<int16_t>(binary);
        auto file = EmptyStream();
        RescuePropertyValue unknown(writer, 16);
        AppendAll(unknown);
        RescueWriteBlockEntry(writer, file.get(), "someFutureKey", unknown);
        RescuePropertyValue properties(writer, 4);
        properties.AppendInt(31);
        RescueWriteBlockEntry(writer, file.get(), "properties", properties);
        RescueWriteEmptyKeyedBlock(writer, file.get());
        const std::string whole = Contents(file.get());
        // Failure is required only for cuts that end no later than the start of the closing EOD;
        // longer cuts are checked only for the key count.
        const size_t eod = whole.rfind(binary ? BEString("EOD") : "EOD\n");
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            RescueIOContext context;
            context.BinaryFlag = static_cast<int16_t>(binary);
            auto part = StreamOf(whole.substr(0, cut));
            Known known;
            ReadBlock(context, part.get(), known);
            if (cut <= eod) {
                EXPECT_TRUE(context.StreamFailed()) << binary << " " << cut;
            }
            EXPECT_LE(known.keysSeen, 2);
        }
    }
}

// A file that ends right after EOD with no line feed still closes the block without failure.
TEST(RescueKeyedBlock, ALastEODWithoutLineEndClosesTheBlock) {
    RescueIOContext context;
    auto file = StreamOf("properties\n1\n3\n42\nEOD");
    Known known;
    ReadBlock(context, file.get(), known);
    EXPECT_EQ(known.properties, 42);
    EXPECT_FALSE(context.StreamFailed());
}

TEST(RescueKeyedBlock, SkipConsumesTheWholeBlock) {
    RescueIOContext context;
    auto file = StreamOf("a\n1\n2\n1\nb\n2\n4\nx\ny\nEOD\n99\n");
    // Entries a and b are passed over by their sizes, leaving 99 as the next value read.
    RescueSkipKeyedBlock(context, file.get());
    EXPECT_EQ(context.ReadInt(file.get()), 99);

    auto written = EmptyStream();
    RescueWriteEmptyKeyedBlock(context, written.get());
    // An empty block is only the EOD key, in text as one line and in binary as the key alone.
    EXPECT_EQ(Contents(written.get()), "EOD\n");
    context.BinaryFlag = 1;
    auto binary = EmptyStream();
    RescueWriteEmptyKeyedBlock(context, binary.get());
    EXPECT_EQ(Contents(binary.get()), BEString("EOD"));
}

// The end of a record: the keyed block is there from read version 37 on and
// is consumed whole, whatever keys it holds; before 37 nothing is read.
TEST(RescueRecordEnd, ReadsTheBlockFromVersion37Only) {
    struct Case {
        const char* name;
        int readVersion;
        bool binary;
        std::string bytes;
    } cases[] = {
        {"text 36 has no block", 36, false, "5\n"},
        {"binary 36 has no block", 36, true, BE32(5)},
        {"text 4 has no block", 4, false, "5\n"},
        {"text 37 empty block", 37, false, "EOD\n5\n"},
        {"binary 37 empty block", 37, true, BEString("EOD") + BE32(5)},
        {"text 37 block with an entry", 37, false, "k\n1\n2\nz\nEOD\n5\n"},
        {"binary 37 block with an entry", 37, true,
         BEString("k") + BE32(1) + "z" + BEString("EOD") + BE32(5)},
    };
    for (const Case& c : cases) {
        RescueIOContext context;
        context.BinaryFlag = c.binary ? 1 : 0;
        context.ReadFileVersion = c.readVersion;
        context.FileVersion = c.readVersion >= 37 ? 36 : 37; // the write version plays no part
        auto file = StreamOf(c.bytes);
        // For versions 36 and 4 the 5 is the first value, so reading anything here would consume
        // it.
        RescueReadRecordEnd(context, file.get());
        EXPECT_FALSE(context.StreamFailed()) << c.name;
        EXPECT_EQ(context.ReadInt(file.get()), 5) << c.name;
    }
}

TEST(RescueRecordEnd, AFailedOrCutStreamEndsTheRecordWithoutReading) {
    // Once the stream has failed the block is not looked for.
    RescueIOContext failed;
    failed.ReadFileVersion = 37;
    auto file = StreamOf("EOD\n5\n");
    // With the failure set beforehand, the reader returns at once and the stream stays at offset
    // 0.
    failed.SetStreamFailure();
    RescueReadRecordEnd(failed, file.get());
    EXPECT_EQ(std::ftell(file.get()), 0);

    // A block the file cuts off sets the stream failure.
    for (const std::string& bytes : {std::string(""), std::string("k\n1\n2\nz\n")}) {
        RescueIOContext context;
        context.ReadFileVersion = 37;
        auto cut = StreamOf(bytes);
        // An empty file and an entry without EOD both fail, since from version 37 a complete block
        // must be present.
        RescueReadRecordEnd(context, cut.get());
        EXPECT_TRUE(context.StreamFailed()) << bytes;
    }
}

TEST(RescueRecordEnd, WritesTheEmptyBlockFromVersion37Only) {
    struct Case {
        int writeVersion;
        bool binary;
        std::string bytes;
    } cases[] = {
        {36, false, ""},
        {36, true, ""},
        {37, false, "EOD\n"},
        {37, true, BEString("EOD")},
    };
    for (const Case& c : cases) {
        RescueIOContext context;
        context.BinaryFlag = c.binary ? 1 : 0;
        context.FileVersion = c.writeVersion;
        context.ReadFileVersion = c.writeVersion >= 37 ? 36 : 37; // the read version plays no part
        auto file = EmptyStream();
        RescueWriteRecordEnd(context, file.get());
        EXPECT_EQ(Contents(file.get()), c.bytes) << c.writeVersion << " " << c.binary;

        // What the writer writes, the reader of the same version consumes.
        context.ReadFileVersion = c.writeVersion;
        context.WriteInt(5, file.get());
        std::rewind(file.get());
        // Below 37 nothing was written and nothing is read; at 37 the EOD is consumed, and in both
        // cases 5 comes next.
        RescueReadRecordEnd(context, file.get());
        EXPECT_EQ(context.ReadInt(file.get()), 5) << c.writeVersion << " " << c.binary;
    }
}

} // namespace
