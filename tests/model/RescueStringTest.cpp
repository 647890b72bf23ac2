/*
 * Checks RescueString against worked examples: escaping and unescaping round trips, decoding of
 * truncated or NUL-producing percent codes, buffer growth, comparisons and chaining, and the
 * record it writes and reads through a RescueIOContext, where BinaryFlag chooses between the text
 * and binary forms.
 */
#include "RescueString.h"
#include "RescueIOContext.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

using vtest::BE32;
using vtest::BEString;

// Each plain text escapes to the given form and unescapes back to itself: a space becomes '+', '/'
// becomes "%2f", '_' becomes "%5f", the high byte 0xe9 becomes "%e9", and an empty text stays
// empty.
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
    // The test expects 10 + 300 + 255 = 565: the starting capacity, plus the appended length, plus
    // 255 more.
    EXPECT_EQ(s.Capacity(), 10 + 300 + 255);
    EXPECT_EQ(s.GetLength(), 300);

    RescueString fresh;
    EXPECT_STREQ(fresh.GetText(), "");
    // GetText of a default string gives "", yet Equals("") answers 0 for it.
    EXPECT_EQ(RescueString().Equals(""), 0);

    RescueString data("data.tmp");
    EXPECT_EQ(data.EndsWithNoCase(".TMP"), 1);
    // A text shorter than the suffix answers 0.
    EXPECT_EQ(RescueString("mp").EndsWithNoCase(".TMP"), 0);

    RescueString chained;
    // Append returns the string itself, so AppendInt can follow it; the minus sign is kept.
    chained.Append("id ").AppendInt(-42);
    EXPECT_STREQ(chained.GetText(), "id -42");
}

TEST(RescueString, RecordInBothForms) {
    RescueIOContext context;
    {
        auto f = vtest::EmptyStream();
        RescueString("x y").Write(context, f.get());
        // Text form: the escaped length on one line, then the escaped text; "x+y" has 3
        // characters.
        EXPECT_EQ(vtest::Contents(f.get()), "3\nx+y\n");
    }
    {
        auto f = vtest::EmptyStream();
        RescueString("a_b").Write(context, f.get());
        // The length counts escaped characters: "a%5fb" is 5, not the 3 of "a_b".
        EXPECT_EQ(vtest::Contents(f.get()), "5\na%5fb\n");
    }
    context.BinaryFlag = 1;
    {
        auto f = vtest::EmptyStream();
        RescueString("a_b").Write(context, f.get());
        // Binary form: a big-endian 32-bit length, then the text unescaped.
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
        // A leading line starting with ';' is skipped before the length is read.
        auto f = vtest::StreamOf("; comment\n3\nx+y\n");
        RescueString s(context, f.get());
        EXPECT_STREQ(s.GetText(), "x y");
    }
    {
        // A length of 0 leaves the text null, not empty.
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
        // A length of 0x7fffffff with only one byte behind it leaves the text null and marks the
        // stream as failed.
        auto f = vtest::StreamOf(BE32(0x7fffffff) + BEString("a"));
        RescueString s(context, f.get());
        EXPECT_EQ(s.RawText(), nullptr);
        EXPECT_TRUE(context.StreamFailed());
    }
}
