/*
 * Exercises RescueString through its public calls: escaping, buffer capacity, comparisons,
 * adopting a malloc'd buffer, appending and assigning from its own text, and the length-prefixed
 * record it writes and reads through a RescueIOContext. The context's BinaryFlag picks the record
 * form: text is a length line followed by an escaped text line, and binary is a BE32 length
 * followed by the value. Each I/O test keeps one context, so once a block sets BinaryFlag, every
 * later block in that test uses the binary form.
 */
#include "core/RescueString.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using vtest::BE32;
using vtest::BEString;

// A space becomes '+', while '/', '_' and the byte 0xe9 become '%' and two lowercase hex digits.
// Letters, '.' and the empty text pass unchanged, and Unescape must restore each plain text
// exactly.
TEST(RescueString, EscapeAndUnescapeRoundTrip) {
    struct Case {
        const char* plain;
        const char* escaped;
    } cases[] = {
        {"a b.c/d", "a+b.c%2fd"},
        {"\xe9", "%e9"},
        {"under_score", "under%5fscore"},
        {"", ""},
    };
    for (const Case& c : cases) {
        RescueString s(c.plain);
        s.Escape();
        EXPECT_STREQ(s.GetText(), c.escaped) << c.plain;
        s.Unescape();
        EXPECT_STREQ(s.GetText(), c.plain) << c.plain;
    }
}

TEST(RescueString, UnescapeEdgeCases) {
    struct Case {
        const char* escaped;
        const char* plain;
    } cases[] = {
        {"ab%4", "ab\x04"}, // one hex digit after the percent sign
        {"ab%", "ab"},      // a percent sign at the very end ends the text
        {"a%00b", "a"},     // a decoded NUL ends the text
        {"x+y+", "x y "},
    };
    for (const Case& c : cases) {
        RescueString s(c.escaped);
        s.Unescape();
        EXPECT_STREQ(s.GetText(), c.plain) << c.escaped;
    }
}

TEST(RescueString, GrowthAndComparisons) {
    RescueString s(10);
    s.AppendText(std::string(300, 'x').c_str());
    // 565 is the starting capacity 10, plus the 300 appended bytes, plus 255 spare; the length
    // counts only the 300 characters.
    EXPECT_EQ(s.Capacity(), 10 + 300 + 255);
    EXPECT_EQ(s.GetLength(), 300);

    RescueString fresh;
    EXPECT_STREQ(fresh.GetText(), "");
    // A default string shows "" through GetText, yet Equals("") still returns 0.
    EXPECT_EQ(RescueString().Equals(""), 0);

    RescueString data("data.tmp");
    EXPECT_EQ(data.EndsWithNoCase(".TMP"), 1);
    EXPECT_EQ(RescueString("mp").EndsWithNoCase(".TMP"), 0);

    RescueString chained;
    chained.Append("id ").AppendInt(-42);
    EXPECT_STREQ(chained.GetText(), "id -42");
}

TEST(RescueString, RecordInBothForms) {
    RescueIOContext context;
    {
        auto f = vtest::EmptyStream();
        RescueString("x y").Write(context, f.get());
        // The length line counts the escaped text: "x+y" is 3, and in the next block "a%5fb" is 5
        // although "a_b" has 3 characters.
        EXPECT_EQ(vtest::Contents(f.get()), "3\nx+y\n");
    }
    {
        auto f = vtest::EmptyStream();
        RescueString("a_b").Write(context, f.get());
        EXPECT_EQ(vtest::Contents(f.get()), "5\na%5fb\n");
    }
    context.BinaryFlag = 1;
    {
        auto f = vtest::EmptyStream();
        RescueString("a_b").Write(context, f.get());
        EXPECT_EQ(vtest::Contents(f.get()), BE32(3) + BEString("a_b"));
    }
    {
        // An empty text is written as the int 0 alone, as a null text.
        auto f = vtest::EmptyStream();
        RescueString("").Write(context, f.get());
        EXPECT_EQ(vtest::Contents(f.get()), BE32(0));
    }
}

TEST(RescueString, ReadsRecordsAndRefusesHostileLengths) {
    RescueIOContext context;
    {
        auto f = vtest::StreamOf("; comment\n3\nx+y\n");
        RescueString s(context, f.get());
        EXPECT_STREQ(s.GetText(), "x y");
    }
    {
        auto f = vtest::StreamOf("0\nnext\n");
        RescueString s(context, f.get());
        EXPECT_EQ(s.RawText(), nullptr);
    }
    context.BinaryFlag = 1;
    {
        auto f = vtest::StreamOf(BE32(3) + BEString("a_b"));
        RescueString s(context, f.get());
        EXPECT_STREQ(s.GetText(), "a_b");
        EXPECT_FALSE(context.StreamFailed());
    }
    {
        // A length near INT32_MAX with only one byte of data behind it leaves no text and marks
        // the context's stream as failed.
        auto f = vtest::StreamOf(BE32(0x7fffffff) + BEString("a"));
        RescueString s(context, f.get());
        EXPECT_EQ(s.RawText(), nullptr);
        EXPECT_TRUE(context.StreamFailed());
    }
}

TEST(RescueString, ConstructionAdoptionAndAssignment) {
    // A sized string starts with an empty text in a buffer of exactly that size; a copied text
    // gets its length plus one, here 4.
    RescueString sized(40);
    EXPECT_STREQ(sized.RawText(), "");
    EXPECT_EQ(sized.Capacity(), 40);

    RescueString copy("abc");
    EXPECT_EQ(copy.Capacity(), 4);
    EXPECT_EQ(RescueString(static_cast<const char*>(nullptr)).RawText(), nullptr);

    RescueString fresh;
    fresh.GetText();
    // GetText on a default string gives it a buffer of 10 bytes, which Capacity then reports.
    EXPECT_EQ(fresh.Capacity(), 10);

    RescueString adopted("old");
    char* heap = static_cast<char*>(std::malloc(6));
    std::memcpy(heap, "hello", 6);
    // The test never frees heap; after Adopt the capacity is its 6 bytes, "hello" and its NUL.
    adopted.Adopt(heap);
    EXPECT_STREQ(adopted.GetText(), "hello");
    EXPECT_EQ(adopted.Capacity(), 6);

    RescueString target("something long");
    int capacity = target.Capacity();
    target.Assign("xy");
    EXPECT_STREQ(target.GetText(), "xy");
    EXPECT_EQ(target.Capacity(), capacity); // the buffer is kept
    target.Assign(RescueString());
    EXPECT_STREQ(target.GetText(), "");
    target.Assign(copy);
    EXPECT_STREQ(target.GetText(), "abc");
    EXPECT_EQ(copy.Equals("abc"), 1);
    // Equals is case-sensitive and returns 0 for a null argument; EndsWithNoCase on a default
    // string returns 0 even for an empty suffix.
    EXPECT_EQ(copy.Equals("ABC"), 0);
    EXPECT_EQ(copy.Equals(nullptr), 0);
    EXPECT_EQ(RescueString().EndsWithNoCase(""), 0);
}

TEST(RescueString, AppendingNothingToANullTextAndToItself) {
    // Appending an empty text to a string without text leaves it without
    // text (and does not touch a missing buffer).
    RescueString empty;
    empty.AppendText("");
    empty.Assign("");
    EXPECT_EQ(empty.RawText(), nullptr);
    empty.AppendText(nullptr);
    EXPECT_EQ(empty.GetLength(), 0);

    // A string may be appended to itself, also when its buffer must grow.
    RescueString self("abcdef");
    // Since C++17 the outer argument is evaluated after the inner Append, so RawText() + 8 points
    // at "cdef" inside "abcdefabcdef", giving 16 characters; the first Append already outgrows the
    // 7-byte buffer.
    self.Append(self.RawText()).Append(self.RawText() + 8);
    EXPECT_STREQ(self.GetText(), "abcdefabcdefcdef");
    self.Assign(self.RawText() + 12);
    EXPECT_STREQ(self.GetText(), "cdef");
    self.Assign(self);
    EXPECT_STREQ(self.GetText(), "cdef");
}

TEST(RescueString, RecordLengthsAndEscapesWhenRead) {
    RescueIOContext context;
    struct Case {
        std::string bytes;
        const char* text; // null: the text stays null
    } textCases[] = {
        {"5\na%5fb\n", "a_b"},
        {"-3\nnot read\n", nullptr},
        {"2\nabcdef\n", "ab"}, // the buffer holds L + 1 bytes
        {"5\n%e9+z\n", "\xe9 z"},
    };
    // A negative length leaves no text, a length of 2 over "abcdef" keeps "ab", and the escaped
    // length 5 of "%e9+z" decodes to three bytes.
    for (const Case& k : textCases) {
        auto f = vtest::StreamOf(k.bytes);
        RescueString s(context, f.get());
        if (k.text) {
            EXPECT_STREQ(s.RawText(), k.text) << k.bytes;
        } else {
            EXPECT_EQ(s.RawText(), nullptr) << k.bytes;
        }
    }
    // An empty text reads back without text in both forms.
    for (int binary = 0; binary < 2; ++binary) {
        // An empty string and a default string are written, then the int 12. Both must read back
        // without text and the 12 must follow, so each record is consumed in full.
        context.BinaryFlag = static_cast<int16_t>(binary);
        auto f = vtest::EmptyStream();
        RescueString("").Write(context, f.get());
        RescueString().Write(context, f.get());
        context.WriteInt(12, f.get());
        std::rewind(f.get());
        RescueString a(context, f.get());
        RescueString b(context, f.get());
        EXPECT_EQ(a.RawText(), nullptr);
        EXPECT_EQ(b.RawText(), nullptr);
        EXPECT_EQ(context.ReadInt(f.get()), 12);
    }
    // Binary: a record whose string value is longer than L keeps L
    // characters and the stream continues after the whole value.
    auto f = vtest::StreamOf(BE32(2) + BEString("abcdef") + BE32(9));
    RescueString s(context, f.get());
    EXPECT_STREQ(s.RawText(), "ab");
    EXPECT_EQ(context.ReadInt(f.get()), 9);
    EXPECT_FALSE(context.StreamFailed());
}
