/*
 * Tests RescueIOContext's reading and writing of single values, arrays, strings and text lines in
 * two forms. The binary form is big-endian unless the swap fields say otherwise; the text form has
 * one decimal value per line and skips ';' comment lines on read. Expected output is built byte by
 * byte with the vtest helpers and compared with what a write leaves in an empty stream, and reads
 * are fed hand-laid streams. The run-length tests pin down the marker bytes and groups, then the
 * growing and keeping reads: their memory growth, per-array limits, limits on what runs add, and
 * the decoded-byte budget charged between BeginRead and EndRead. A failed stream stays failed
 * until ClearStreamFailure, so tests that reuse a context clear it between cases.
 */
#include "core/RescueValueEncoding.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using vtest::BE16;
using vtest::BE32;
using vtest::BE64;
using vtest::BEDouble;
using vtest::BEFloat;
using vtest::BEString;
using vtest::Byte;
using vtest::RecordBytes;
using namespace std::string_literals;

namespace {

// Quiet NaNs for checking what each form keeps: binary writes their bits, text writes them as 0,
// and run-length coding never treats two of them as equal.
const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both mode setters return the context, so a test can set one more field in the same statement, as
// Binary(c).SwapOnWrite = 0 does; BinaryFlag 0 selects the line-per-value text form.
RescueIOContext& Text(RescueIOContext& c) {
    c.BinaryFlag = 0;
    return c;
}
// Selects the binary form and sets ReadFileVersion to 37, a version at which binary floats are
// read as four bytes; the tests of older files lower it to 5 afterwards.
RescueIOContext& Binary(RescueIOContext& c) {
    c.BinaryFlag = 1;
    c.ReadFileVersion = 37;
    return c;
}

// What one write operation leaves in an empty stream.
std::string Written(RescueIOContext& context,
                    const std::function<void(RescueIOContext&, FILE*)>& write) {
    // The callback gets the context and a fresh empty stream, and the result is everything it left
    // there, so one callback may make several writes and have them compared as a single string.
    auto f = vtest::EmptyStream();
    write(context, f.get());
    return vtest::Contents(f.get());
}

// Raw bit patterns let a test tell -0 from 0 and one NaN from another, which comparing the values
// with == cannot do.
uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

// Concatenates n copies of s; an n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Single values, written

TEST(ValueEncoding, BinaryWritesBigEndianValues) {
    RescueIOContext c;
    Binary(c);
    // Each case pairs one write with its exact bytes. Multi-byte values go most significant byte
    // first and a flag takes two bytes. A string is a two-byte length that counts the terminating
    // NUL, then its characters and the NUL, so "" still takes three bytes.
    struct Case {
        std::function<void(RescueIOContext&, FILE*)> write;
        std::string bytes;
    } cases[] = {
        {[](auto& x, FILE* f) { x.WriteByte(200, f); }, Byte(200)},
        {[](auto& x, FILE* f) { x.WriteUShort(0x1234, f); }, "\x12\x34"},
        {[](auto& x, FILE* f) { x.WriteFlag(-2, f); }, "\xff\xfe"},
        {[](auto& x, FILE* f) { x.WriteInt(-5, f); }, BE32(0xfffffffb)},
        {[](auto& x, FILE* f) { x.WriteUnsigned(4000000000u, f); }, BE32(4000000000u)},
        {[](auto& x, FILE* f) { x.WriteFloat(1.5f, f); }, "\x3f\xc0\x00\x00"s},
        {[](auto& x, FILE* f) { x.WriteFloat(kNaNf, f); }, BEFloat(kNaNf)},
        {[](auto& x, FILE* f) { x.WriteDouble(-0.0, f); }, "\x80\0\0\0\0\0\0\0"s},
        {[](auto& x, FILE* f) { x.WriteDouble(2.0, f); }, BEDouble(2.0)},
        {[](auto& x, FILE* f) { x.WriteString("ab", f); }, "\x00\x03"s + "ab\0"s},
        {[](auto& x, FILE* f) { x.WriteString("", f); }, "\x00\x01\x00"s},
        // Every value string is written, also one beginning with ";".
        {[](auto& x, FILE* f) { x.WriteString(";x", f); }, "\x00\x03;x\0"s},
        // Comments are left out of binary files.
        {[](auto& x, FILE* f) { x.WriteComment("; Block", f); }, ""},
    };
    // The writes are unnamed lambdas, so the case index in the message is what identifies a
    // failing row.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Written(c, cases[i].write), cases[i].bytes) << "case " << i;
    }
}

TEST(ValueEncoding, SwapOffWritesHostOrder) {
    RescueIOContext c;
    // SwapOnWrite 0 turns off the big-endian swap; the expected bytes are those of a little-endian
    // host, where both the int 1 and the string length 2 come low byte first.
    Binary(c).SwapOnWrite = 0;
    EXPECT_EQ(Written(c, [](auto& x, FILE* f) { x.WriteInt(1, f); }), "\x01\0\0\0"s);
    EXPECT_EQ(Written(c, [](auto& x, FILE* f) { x.WriteString("a", f); }), "\x02\0a\0"s);
}

TEST(ValueEncoding, TextWritesOneValuePerLine) {
    RescueIOContext c;
    // Text writes each value as a decimal line: nine significant digits for floats and fifteen for
    // doubles, so 0.1f shows as 0.100000001 while the double 0.1 stays 0.1. A NaN of either width
    // is written as 0, -infinity as -inf, -0 as -0 and a null string as an empty line. A comment
    // gets a leading ';' only when it lacks one.
    struct Case {
        std::function<void(RescueIOContext&, FILE*)> write;
        std::string line;
    } cases[] = {
        {[](auto& x, FILE* f) { x.WriteByte(7, f); }, "7\n"},
        {[](auto& x, FILE* f) { x.WriteUShort(65535, f); }, "65535\n"},
        {[](auto& x, FILE* f) { x.WriteFlag(-1, f); }, "-1\n"},
        {[](auto& x, FILE* f) { x.WriteInt(-2147483647 - 1, f); }, "-2147483648\n"},
        {[](auto& x, FILE* f) { x.WriteUnsigned(4294967295u, f); }, "4294967295\n"},
        {[](auto& x, FILE* f) { x.WriteFloat(0.1f, f); }, "0.100000001\n"},
        {[](auto& x, FILE* f) { x.WriteFloat(1e20f, f); }, "1.00000002e+20\n"},
        {[](auto& x, FILE* f) { x.WriteFloat(-0.0f, f); }, "-0\n"},
        {[](auto& x, FILE* f) { x.WriteFloat(kNaNf, f); }, "0\n"},
        {[](auto& x, FILE* f) { x.WriteDouble(0.1, f); }, "0.1\n"},
        {[](auto& x, FILE* f) { x.WriteDouble(1.0 / 3, f); }, "0.333333333333333\n"},
        {[](auto& x, FILE* f) { x.WriteDouble(1e-300, f); }, "1e-300\n"},
        {[](auto& x, FILE* f) { x.WriteDouble(-HUGE_VAL, f); }, "-inf\n"},
        {[](auto& x, FILE* f) { x.WriteDouble(kNaN, f); }, "0\n"},
        {[](auto& x, FILE* f) { x.WriteString("a b", f); }, "a b\n"},
        {[](auto& x, FILE* f) { x.WriteString(nullptr, f); }, "\n"},
        {[](auto& x, FILE* f) { x.WriteComment("; Block", f); }, "; Block\n"},
        {[](auto& x, FILE* f) { x.WriteComment("Unit", f); }, ";Unit\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Written(c, cases[i].write), cases[i].line) << "case " << i;
    }
}

// ---------------------------------------------------------------------------
// Single values, read

TEST(ValueEncoding, BinaryReadsHandLaidValues) {
    RescueIOContext c;
    Binary(c);
    // Every value is laid out by hand in its own width, so a read that takes one byte too few or
    // too many shifts every later expectation.
    auto f = vtest::StreamOf(Byte(0xfe) + BE16(0xbeef) + BE16(0xffff) + BE32(0xfffffff0) +
                             BE32(4000000000u) + BEFloat(-2.25f) + BEDouble(1e300) +
                             BEString("name") + BEFloat(kNaNf) + BEDouble(-0.0));
    EXPECT_EQ(c.ReadByte(f.get()), 0xfe);
    EXPECT_EQ(c.ReadUShort(f.get()), 0xbeef);
    // 0xffff read as a flag is -1: the two flag bytes are read as a signed value.
    EXPECT_EQ(c.ReadFlag(f.get()), -1);
    EXPECT_EQ(c.ReadInt(f.get()), -16);
    EXPECT_EQ(c.ReadUnsigned(f.get()), 4000000000u);
    EXPECT_EQ(c.ReadFloat(f.get()), -2.25f);
    EXPECT_EQ(c.ReadDouble(f.get()), 1e300);
    // ReadString takes the buffer size and returns the buffer, so its result can be compared as a
    // string directly.
    char name[255];
    EXPECT_STREQ(c.ReadString(name, sizeof name, f.get()), "name");
    EXPECT_TRUE(std::isnan(c.ReadFloat(f.get())));
    double negativeZero = c.ReadDouble(f.get());
    EXPECT_EQ(negativeZero, 0.0);
    EXPECT_TRUE(std::signbit(negativeZero));
    // Every read so far fitted the stream; the next ReadByte meets the end, returns 0 and sets the
    // failure that StreamFailed reports.
    EXPECT_FALSE(c.StreamFailed());
    EXPECT_EQ(c.ReadByte(f.get()), 0);
    EXPECT_TRUE(c.StreamFailed());
}

TEST(ValueEncoding, OldBinaryFilesStoreFloatsAsDoubles) {
    RescueIOContext c;
    // With ReadFileVersion 5 every binary float, single or in an array, is eight bytes narrowed to
    // float, while ints stay four bytes: the final 7 reads right only if the two doubles took 16
    // bytes.
    Binary(c).ReadFileVersion = 5;
    auto f = vtest::StreamOf(BEDouble(0.1) + BEDouble(-3.5) + BE32(7));
    EXPECT_EQ(c.ReadFloat(f.get()), 0.1f);
    float rest[1];
    c.ReadFloatArray(rest, 1, 0, f.get());
    EXPECT_EQ(rest[0], -3.5f);
    EXPECT_EQ(c.ReadInt(f.get()), 7);
}

TEST(ValueEncoding, TextReadsParseLikeTheFormats) {
    // The columns show that text reads parse the leading number and keep its low bits. 300 as a
    // byte is 300 & 0xff = 44, 70000 as a ushort is 70000 - 65536 = 4464 and as a byte 0x70, and
    // -1 or 4294967295 fill every bit of each width. Non-numeric and empty lines give 0 without
    // failing the stream.
    struct Case {
        const char* line;
        int byte;
        int ushort;
        // In these rows the flag is 1 only for lines whose first character is the digit 1, so "10"
        // and "12abc" give 1 while "7", "2", "+5" and "  42" give 0.
        int flag;
        int integer;
        uint32_t unsignedValue;
    } cases[] = {
        {"300", 44, 300, 0, 300, 300},
        {"7", 7, 7, 0, 7, 7},
        {"1", 1, 1, 1, 1, 1},
        {"10", 10, 10, 1, 10, 10},
        {"12abc", 12, 12, 1, 12, 12},
        {"-1", 255, 65535, 0, -1, 4294967295u},
        {"2", 2, 2, 0, 2, 2},
        {"  42", 42, 42, 0, 42, 42},
        {"+5", 5, 5, 0, 5, 5},
        {"abc", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
        {"70000", 0x70, 4464, 0, 70000, 70000},
        {"4294967295", 255, 65535, 0, -1, 4294967295u},
    };
    for (const Case& k : cases) {
        RescueIOContext c;
        std::string line = std::string(k.line) + "\n";
        // Each line is repeated five times so one stream serves the five readers in turn, each
        // reading its own copy.
        auto f = vtest::StreamOf(Repeat(line, 5));
        EXPECT_EQ(c.ReadByte(f.get()), k.byte) << k.line;
        EXPECT_EQ(c.ReadUShort(f.get()), k.ushort) << k.line;
        EXPECT_EQ(c.ReadFlag(f.get()), k.flag) << k.line;
        EXPECT_EQ(c.ReadInt(f.get()), k.integer) << k.line;
        EXPECT_EQ(c.ReadUnsigned(f.get()), k.unsignedValue) << k.line;
        EXPECT_FALSE(c.StreamFailed()) << k.line;
    }
}

TEST(ValueEncoding, TextReadsFloatsAndDoubles) {
    struct Case {
        // Float and double reads take the same syntax: leading blanks, exponents, hexadecimal, inf
        // in either case, a leading or trailing dot, and a number followed by other text; junk and
        // an empty line give 0.
        const char* line;
        double value; // as a double; the float read is its nearest float
    } cases[] = {
        {"1.5", 1.5},   {"-2.5e3", -2500}, {" 3", 3},           {"0x10", 16},
        {"1e-5", 1e-5}, {"inf", HUGE_VAL}, {"-INF", -HUGE_VAL}, {"junk", 0},
        {"", 0},        {"7.25 m", 7.25},  {".5", 0.5},         {"5.", 5},
    };
    for (const Case& k : cases) {
        RescueIOContext c;
        std::string line = std::string(k.line) + "\n";
        auto f = vtest::StreamOf(line + line);
        // The float read must equal the double narrowed, so inexact values such as 1e-5 are
        // checked against their nearest float rather than a separate literal.
        EXPECT_EQ(c.ReadFloat(f.get()), static_cast<float>(k.value)) << k.line;
        EXPECT_EQ(c.ReadDouble(f.get()), k.value) << k.line;
    }
    RescueIOContext c;
    // Text keeps nan and the sign of -0; the signbit check is needed because -0 == 0 would pass
    // either way.
    auto f = vtest::StreamOf("nan\n-0\n0.1\n");
    EXPECT_TRUE(std::isnan(c.ReadFloat(f.get())));
    float zero = c.ReadFloat(f.get());
    EXPECT_TRUE(zero == 0 && std::signbit(zero));
    EXPECT_EQ(c.ReadDouble(f.get()), 0.1);
}

TEST(ValueEncoding, NaNAndNegativeZeroRoundTrips) {
    RescueIOContext c;
    // Text: a NaN is written as 0 and reads back as 0; -0 keeps its sign.
    auto t = vtest::EmptyStream();
    // All four text writes go into one stream, which is rewound, so each read meets the line its
    // write left.
    c.WriteFloat(kNaNf, t.get());
    c.WriteDouble(kNaN, t.get());
    c.WriteFloat(-0.0f, t.get());
    c.WriteDouble(-0.0, t.get());
    std::rewind(t.get());
    // +0 has every bit clear, so a zero bit pattern proves the NaN came back as positive zero and
    // not as -0 or a NaN.
    EXPECT_EQ(Bits(c.ReadFloat(t.get())), 0u);
    EXPECT_EQ(Bits(c.ReadDouble(t.get())), 0u);
    EXPECT_EQ(Bits(c.ReadFloat(t.get())), Bits(-0.0f));
    EXPECT_EQ(Bits(c.ReadDouble(t.get())), Bits(-0.0));
    // Binary keeps every bit.
    Binary(c);
    // The same context is switched to binary in place; its earlier text writes do not affect what
    // follows.
    auto b = vtest::EmptyStream();
    c.WriteFloat(kNaNf, b.get());
    c.WriteDouble(-0.0, b.get());
    std::rewind(b.get());
    EXPECT_EQ(Bits(c.ReadFloat(b.get())), Bits(kNaNf));
    EXPECT_EQ(Bits(c.ReadDouble(b.get())), Bits(-0.0));
}

TEST(ValueEncoding, CommentLinesAreSkippedByEveryTextRead) {
    RescueIOContext c;
    // Comment lines may end with CR LF, and a line of just ';' is a comment too; ReadInt,
    // ReadString and ReadFloat each skip the comments before their value, otherwise they would
    // read 0 or a wrong name.
    auto f = vtest::StreamOf("; Block\n;second\r\n5\n; Unit\nname\n;\n2.5\n");
    EXPECT_EQ(c.ReadInt(f.get()), 5);
    char name[255];
    EXPECT_STREQ(c.ReadString(name, sizeof name, f.get()), "name");
    EXPECT_EQ(c.ReadFloat(f.get()), 2.5f);
    EXPECT_FALSE(c.StreamFailed());
}

// ---------------------------------------------------------------------------
// Integer formats of binary files

TEST(ValueEncoding, EightByteAndLittleEndianIntegers) {
    RescueIOContext c;
    Binary(c);
    // Widths of 8 make ReadInt and ReadUnsigned take eight bytes each and narrow the value, which
    // must fit the 32-bit result.
    c.IntWidth = 8;
    c.UnsignedWidth = 8;
    {
        // The edges that still fit: -5, 2147483647, -2147483647 and 4294967295.
        auto f = vtest::StreamOf(BE64(static_cast<uint64_t>(-5LL)) + BE64(2147483647) +
                                 BE64(-2147483647LL) + BE64(4294967295ULL));
        EXPECT_EQ(c.ReadInt(f.get()), -5);
        EXPECT_EQ(c.ReadInt(f.get()), 2147483647);
        EXPECT_EQ(c.ReadInt(f.get()), -2147483647);
        EXPECT_EQ(c.ReadUnsigned(f.get()), 4294967295u);
    }
    // Little-endian: the swap fields are other than 1.
    c.IntSwap = 0;
    c.UnsignedSwap = 2;
    {
        // Little-endian eight-byte values: 5 and 6 sit in the low byte, followed by seven zero
        // bytes each.
        auto f = vtest::StreamOf("\x05\0\0\0\0\0\0\0\x06\0\0\0\0\0\0\0"s);
        EXPECT_EQ(c.ReadInt(f.get()), 5);
        EXPECT_EQ(c.ReadUnsigned(f.get()), 6u);
    }
    c.IntWidth = 4;
    c.UnsignedWidth = 4;
    {
        // Four-byte little-endian: fe ff ff ff is -2 and 07 00 00 00 is 7.
        auto f = vtest::StreamOf("\xfe\xff\xff\xff\x07\0\0\0"s);
        EXPECT_EQ(c.ReadInt(f.get()), -2);
        EXPECT_EQ(c.ReadUnsigned(f.get()), 7u);
    }
    // 16-bit values, floats and strings follow SwapOnWrite, not these.
    auto f = vtest::StreamOf(BE16(3) + BEFloat(1.0f));
    EXPECT_EQ(c.ReadUShort(f.get()), 3);
    EXPECT_EQ(c.ReadFloat(f.get()), 1.0f);
}

TEST(ValueEncoding, EightByteValuesOutOfRangeThrow) {
    RescueIOContext c;
    Binary(c);
    c.IntWidth = 8;
    c.UnsignedWidth = 8;
    // Each case must throw a RescueException with exactly this text; a read that returns instead
    // is reported as a failure.
    auto expectThrow = [&](const std::string& bytes, bool isSigned) {
        auto f = vtest::StreamOf(bytes);
        try {
            if (isSigned) {
                c.ReadInt(f.get());
            } else {
                c.ReadUnsigned(f.get());
            }
            ADD_FAILURE() << "no throw";
        } catch (const RescueException& e) {
            EXPECT_STREQ(e.what(), "64 bit file has values too large to read.");
        }
    };
    // Just outside each range. -2147483648 is refused as an eight-byte int, so the signed range
    // accepted is -2147483647 to 2147483647. 2^31 is too large signed, and 2^32 and all ones are
    // too large unsigned.
    expectThrow(BE64(static_cast<uint64_t>(-2147483648LL)), true);
    expectThrow(BE64(2147483648ULL), true);
    expectThrow(BE64(4294967296ULL), false);
    expectThrow(BE64(~0ULL), false);
}

TEST(ValueEncoding, EightByteArraysThrowAfterStoringTheValuesBefore) {
    RescueIOContext c;
    Binary(c);
    c.IntWidth = 8;
    // Values 1 and 2 fit, 2^40 does not, then 4 and one trailing byte follow.
    auto f = vtest::StreamOf(BE64(1) + BE64(2) + BE64(1ULL << 40) + BE64(4) + Byte(99));
    int32_t values[4] = {-1, -1, -1, -1};
    // The throw comes at the third value: the first two are stored as they are read, and values[2]
    // and values[3] keep their -1.
    EXPECT_THROW(c.ReadPlainIntArray(values, 4, f.get()), RescueException);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], -1);
    // The stream stands right after the value that did not fit.
    EXPECT_EQ(std::ftell(f.get()), 24);
    // 24 is three eight-byte values, so the next ReadInt meets the fourth one, 4.
    EXPECT_EQ(c.ReadInt(f.get()), 4);
}

// ---------------------------------------------------------------------------
// Run-length coding

namespace {

// One run-length example, checked both ways by IntExamplesByteForByteInBothForms: writing the
// values must give exactly the tokens, and reading the tokens must give back the values.
struct RunCase {
    const char* name;
    std::vector<int32_t> values;
    // (marker or count, is it a long count) then values, as a list of
    // tokens: 'b' byte, 'u' unsigned, 'v' value.
    std::vector<std::pair<char, int64_t>> tokens;
};

// Encodes tokens in binary: 'b' as one byte, 'u' as a big-endian 32-bit count, and 'v' as a value
// narrowed to int32 first, so negative values become their two's complement bits.
std::string BinaryOf(const std::vector<std::pair<char, int64_t>>& tokens) {
    std::string s;
    for (auto [kind, v] : tokens) {
        if (kind == 'b') s += Byte(static_cast<uint8_t>(v));
        if (kind == 'u') s += BE32(static_cast<uint32_t>(v));
        if (kind == 'v') s += BE32(static_cast<uint32_t>(static_cast<int32_t>(v)));
    }
    return s;
}

// Text writes every token, whatever its kind, as one decimal line, since text has no widths to
// tell markers, counts and values apart.
std::string TextOf(const std::vector<std::pair<char, int64_t>>& tokens) {
    std::string s;
    for (auto [kind, v] : tokens) s += std::to_string(v) + "\n";
    return s;
}

// n consecutive values from `from`: no two neighbours are equal, so the coder must put them into a
// literal group.
std::vector<int32_t> Iota(int n, int from) {
    std::vector<int32_t> v(n);
    for (int i = 0; i < n; ++i) v[i] = from + i;
    return v;
}

// Wraps each value as a 'v' token, for appending the body of a literal group.
std::vector<std::pair<char, int64_t>> ValuesTokens(const std::vector<int32_t>& values) {
    std::vector<std::pair<char, int64_t>> t;
    for (int32_t v : values) t.push_back({'v', v});
    return t;
}

std::vector<RunCase> RunCases() {
    // The cases show the codes. 253 opens a literal group with a one-byte count and 254 one with a
    // 32-bit count. A byte from 1 to 250 is a run of that many copies of the next value, and 255
    // is a run with a 32-bit count. A lone value, as in "4" or the 1 of "1 2 2", is written as a
    // run of 1, not a literal group of 1; an empty array writes nothing.
    std::vector<RunCase> cases = {
        {"1 2 3 3", {1, 2, 3, 3}, {{'b', 253}, {'b', 2}, {'v', 1}, {'v', 2}, {'b', 2}, {'v', 3}}},
        {"5 7", {5, 7}, {{'b', 253}, {'b', 2}, {'v', 5}, {'v', 7}}},
        {"4", {4}, {{'b', 1}, {'v', 4}}},
        {"empty", {}, {}},
        {"1 2 2", {1, 2, 2}, {{'b', 1}, {'v', 1}, {'b', 2}, {'v', 2}}},
        {"run 250", std::vector<int32_t>(250, -9), {{'b', 250}, {'v', -9}}},
        {"run 251", std::vector<int32_t>(251, 8), {{'b', 255}, {'u', 251}, {'v', 8}}},
    };
    // 250 distinct values still fit the byte count after 253; at 251 the writer switches to 254
    // with a 32-bit count.
    RunCase lit250{"literal 250", Iota(250, 1), {{'b', 253}, {'b', 250}}};
    for (auto t : ValuesTokens(lit250.values)) lit250.tokens.push_back(t);
    cases.push_back(lit250);
    RunCase lit251{"literal 251", Iota(251, 1), {{'b', 254}, {'u', 251}}};
    for (auto t : ValuesTokens(lit251.values)) lit251.tokens.push_back(t);
    cases.push_back(lit251);
    // A long literal group ends before the first value equal to its
    // successor, then the run follows.
    RunCase mixed{"literal 300 then run", Iota(300, 0), {{'b', 254}, {'u', 299}}};
    // A second 299 makes the values 0 to 299 and then 299 again. The literal group takes 0 to 298,
    // which is 299 values and needs 254, and the two 299s become a run of 2.
    mixed.values.push_back(299);
    for (int i = 0; i < 299; ++i) mixed.tokens.push_back({'v', i});
    mixed.tokens.push_back({'b', 2});
    mixed.tokens.push_back({'v', 299});
    cases.push_back(mixed);
    return cases;
}

} // namespace

TEST(RunLength, IntExamplesByteForByteInBothForms) {
    for (const RunCase& k : RunCases()) {
        for (int binary = 0; binary < 2; ++binary) {
            RescueIOContext c;
            if (binary) Binary(c);
            // The expected bytes come from the same tokens, in whichever form this pass uses.
            std::string expected = binary ? BinaryOf(k.tokens) : TextOf(k.tokens);
            int n = static_cast<int>(k.values.size());
            EXPECT_EQ(
                Written(c, [&](auto& x, FILE* f) { x.WriteIntArray(k.values.data(), n, 1, f); }),
                expected)
                << k.name << " binary " << binary;
            // A trailing 77 checks that the read consumes exactly the coded bytes and no more.
            auto f = vtest::StreamOf(expected + (binary ? Byte(77) : "77\n"));
            // One slot beyond the count, preset to -12345, catches a read that stores past n.
            std::vector<int32_t> read(n + 1, -12345);
            c.ReadIntArray(read.data(), n, 1, f.get());
            EXPECT_EQ(std::vector<int32_t>(read.begin(), read.begin() + n), k.values) << k.name;
            EXPECT_EQ(read[n], -12345) << k.name;
            EXPECT_EQ(c.ReadByte(f.get()), 77) << k.name;
            EXPECT_FALSE(c.StreamFailed()) << k.name;
        }
    }
}

TEST(RunLength, FloatsCompareAsNumbers) {
    RescueIOContext c;
    Binary(c);
    // NaN equals nothing: each is a value of a literal group; 0 and -0 are
    // one run, written with the first value.
    float values[] = {kNaNf, kNaNf, 1.0f, 0.0f, -0.0f, 2.0f};
    // NaN, NaN and 1 form a literal group of 3 (253 3), since NaN equals nothing and 1 differs
    // from the 0 after it. 0 and -0 compare equal and form a run of 2 carrying the bits of 0.0. 2
    // stands alone as a run of 1.
    std::string expected = Byte(253) + Byte(3) + BEFloat(kNaNf) + BEFloat(kNaNf) + BEFloat(1.0f) +
                           Byte(2) + BEFloat(0.0f) + Byte(1) + BEFloat(2.0f);
    EXPECT_EQ(Written(c, [&](auto& x, FILE* f) { x.WriteFloatArray(values, 6, 1, f); }), expected);
    // A single NaN double is a run of 1 with its bits kept.
    double doubles[] = {kNaN};
    EXPECT_EQ(Written(c, [&](auto& x, FILE* f) { x.WriteDoubleArray(doubles, 1, 1, f); }),
              Byte(1) + BEDouble(kNaN));
    // Text: the NaNs are written as 0.
    Text(c);
    // Grouping is decided on the float values, so the markers and counts are the same in text;
    // only the values change, with both NaNs and the 0.0 written as 0.
    EXPECT_EQ(Written(c, [&](auto& x, FILE* f) { x.WriteFloatArray(values, 6, 1, f); }),
              "253\n3\n0\n0\n1\n2\n0\n1\n2\n");
}

TEST(RunLength, APaddedArrayIsWrittenAsItsPaddedCopyWouldBe) {
    // The values, then the pad up to the total: the bytes must be those of
    // the padded array in every form, whatever the values next to the pad.
    struct Case {
        const char* name;
        std::vector<float> values;
        float pad;
        int total;
    };
    // Each case probes a place where the padded writer could join values and pad differently from
    // the plain writer. These are values equal to the pad that must merge into its run, runs
    // reaching 250 or 251, a pair just before the pad, 0 before an equal -0 pad, a NaN pad that
    // never merges, no pad at all, and a total below the count.
    const Case cases[] = {
        {"no values", {}, -999.0f, 7},
        {"distinct values, a long pad", {1, 2, 3}, -999.0f, 3 + 5000},
        {"a single pad", {1, 2, 3}, -999.0f, 4},
        {"a pad of two", {1, 2, 3}, -999.0f, 5},
        {"a run of 250 with the values equal to the pad", {1, -999, -999}, -999.0f, 250},
        {"a run of 251", {1, 2, 3}, -999.0f, 254},
        {"a pair before the pad", {1, 1, 2}, -999.0f, 300},
        {"a single value equal to the pad", {-999}, -999.0f, 2},
        {"0 before a -0 pad", {5, 0.0f}, -0.0f, 9},
        {"a NaN pad", {1, 2}, kNaNf, 300},
        {"no pad", {1, 2, 2}, 7.0f, 3},
        {"fewer than the values", {1, 2, 3, 4}, 7.0f, 2},
    };
    for (const Case& k : cases) {
        std::vector<float> padded = k.values;
        // resize pads the copy, and for a total under the count it truncates it, so "fewer than
        // the values" expects only the first two values.
        padded.resize(static_cast<size_t>(k.total), k.pad);
        const int count = static_cast<int>(k.values.size());
        for (int16_t binary : {int16_t(0), int16_t(1)}) {
            // Binary version 5 writes floats as doubles.
            for (int version : {37, 5}) {
                // runLength 0 writes plain values and 1 codes them; in both, the padded writer
                // must match the padded copy.
                for (int runLength : {0, 1}) {
                    SCOPED_TRACE(std::string(k.name) + (binary ? ", binary " : ", text ") +
                                 std::to_string(version) + (runLength ? ", coded" : ", plain"));
                    RescueIOContext c;
                    c.BinaryFlag = binary;
                    // FileVersion is the field set for writing here, where ReadFileVersion serves
                    // the reads elsewhere.
                    c.FileVersion = version;
                    const std::string expected = Written(c, [&](auto& x, FILE* f) {
                        x.WriteFloatArray(padded.data(), k.total, runLength, f);
                    });
                    EXPECT_EQ(Written(c,
                                      [&](auto& x, FILE* f) {
                                          x.WriteFloatArrayPadded(k.values.data(), count, k.total,
                                                                  k.pad, runLength, f);
                                      }),
                              expected);
                }
            }
        }
    }
}

TEST(RunLength, ReaderMarkers) {
    RescueIOContext c;
    Binary(c);
    // Marker 0 consumes a value and stores nothing; 251 and 252 are runs.
    auto f = vtest::StreamOf(Byte(0) + BE32(99) + Byte(251) + BE32(4) + Byte(1) + BE32(5));
    std::vector<int32_t> values(252, 0);
    c.ReadIntArray(values.data(), 252, 1, f.get());
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(values[250], 4);
    EXPECT_EQ(values[251], 5);
    EXPECT_FALSE(c.StreamFailed());

    // Marker 252 alone fills all 252 values with 6.
    auto g = vtest::StreamOf(Byte(252) + BE32(6));
    c.ReadIntArray(values.data(), 252, 1, g.get());
    EXPECT_EQ(values[0], 6);
    EXPECT_EQ(values[251], 6);
}

TEST(RunLength, GroupsLongerThanTheCountStopAtTheCount) {
    RescueIOContext c;
    Binary(c);
    int32_t values[3] = {0, 0, 0};
    // A literal group of 5 for a count of 2: the rest of the group is read
    // and dropped, so the stream stays in step.
    auto f = vtest::StreamOf(Byte(253) + Byte(5) + BE32(1) + BE32(2) + BE32(3) + BE32(4) + BE32(5) +
                             BE32(42));
    c.ReadIntArray(values, 2, 1, f.get());
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    // values[2] keeps its 0: nothing beyond the count is stored.
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(c.ReadInt(f.get()), 42);
    // A run longer than the count fills what is left.
    auto g = vtest::StreamOf(Byte(255) + BE32(1000000) + BE32(7) + BE32(43));
    c.ReadIntArray(values, 3, 1, g.get());
    EXPECT_EQ(values[2], 7);
    EXPECT_EQ(c.ReadInt(g.get()), 43);
    EXPECT_FALSE(c.StreamFailed());
}

TEST(RunLength, OldBinaryFloatsAreDoublesInsideGroups) {
    RescueIOContext c;
    Binary(c).ReadFileVersion = 5;
    // Under ReadFileVersion 5 the values inside groups are doubles too: a literal group of 0.5 and
    // 0.25, then a run of 3 of -1 filling values[2] to values[4].
    auto f = vtest::StreamOf(Byte(253) + Byte(2) + BEDouble(0.5) + BEDouble(0.25) + Byte(3) +
                             BEDouble(-1.0));
    float values[5];
    c.ReadFloatArray(values, 5, 1, f.get());
    EXPECT_EQ(values[0], 0.5f);
    EXPECT_EQ(values[1], 0.25f);
    EXPECT_EQ(values[4], -1.0f);
    EXPECT_FALSE(c.StreamFailed());
}

TEST(RunLength, HostileCountsEndAtTheStreamEnd) {
    RescueIOContext c;
    Binary(c);
    std::vector<int32_t> values(10, 0);
    // Each stream ends before the count of 10 is met. The cases are a literal group claiming 2^32
    // - 1 values with one value, and a run count with no value. The 64 zero bytes make twelve
    // marker-0 groups of five bytes, then a marker with three of its four value bytes. The last is
    // a 253 with no count byte.
    for (const std::string& bytes :
         {Byte(254) + BE32(0xffffffff) + BE32(1), Byte(255) + BE32(0xffffffff),
          std::string(64, '\0'), Byte(253)}) {
        // Failure is sticky, so each case clears it first; otherwise the read would fail without
        // touching the stream.
        c.ClearStreamFailure();
        auto f = vtest::StreamOf(bytes);
        c.ReadIntArray(values.data(), 10, 1, f.get());
        EXPECT_TRUE(c.StreamFailed());
    }
}

// The largest block a growing read asked for, through a grow function that
// records it.
size_t largestGrowth = 0;
// A grow function of the shape the growing reads take: the block, the bytes to keep and the new
// size. It records the largest size asked for and ignores keep because realloc keeps the old
// contents. It throws with kRescueArrayMemoryMessage when realloc returns null, which leaves the
// old block allocated.
void* RecordingGrow(void* block, size_t keep, size_t bytes) {
    largestGrowth = std::max(largestGrowth, bytes);
    void* grown = std::realloc(block, bytes);
    if (!grown) throw RescueException(kRescueArrayMemoryMessage);
    (void)keep;
    return grown;
}

TEST(RunLength, GrowingReadsMatchTheFixedReadsInBothForms) {
    // A literal group, a marker-0 value, a short run, a long run.
    const std::vector<int32_t> expected = [] {
        // 1, 2 and 3, then 9 twice and -4 300 times: 305 values; the marker-0 value 8 in the
        // stream adds none.
        std::vector<int32_t> v = {1, 2, 3};
        v.insert(v.end(), 2, 9);
        v.insert(v.end(), 300, -4);
        return v;
    }();
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        // In binary this gives nothing; it only builds the text lines.
        auto line = [&](int64_t v) { return binary ? std::string() : std::to_string(v) + "\n"; };
        std::string bytes;
        if (binary) {
            // 253 3 opens the literal group, 0 and 8 are read and dropped, 2 9 is a run of two,
            // and 255 300 -4 is a run with a 32-bit count.
            bytes = Byte(253) + Byte(3) + BE32(1) + BE32(2) + BE32(3) + Byte(0) + BE32(8) +
                    Byte(2) + BE32(9) + Byte(255) + BE32(300) + BE32(static_cast<uint32_t>(-4));
        } else {
            // Text carries the same tokens, each on its own decimal line.
            for (int64_t v : {253, 3, 1, 2, 3, 0, 8, 2, 9, 255, 300, -4}) bytes += line(v);
        }
        RescueIOContext c;
        c.BinaryFlag = binary ? 1 : 0;
        c.ReadFileVersion = 37;
        auto f = vtest::StreamOf(bytes);
        // The read allocates the array itself, starting from a null pointer, and the caller frees
        // it with std::free.
        int32_t* values = nullptr;
        // The result is the number of values stored; 305 means the growing read decoded exactly
        // what a fixed ReadIntArray would.
        const int64_t stored = c.ReadIntArrayGrowing(values, 305, 1, f.get());
        ASSERT_EQ(stored, 305);
        EXPECT_EQ(std::vector<int32_t>(values, values + stored), expected);
        EXPECT_FALSE(c.StreamFailed());
        std::free(values);
    }
}

TEST(RunLength, AGrowingReadNeverTakesMemoryAheadOfTheValues) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t stored; // what the stream decodes to before it ends
        float first;
    };
    // The first stream claims 2^32 - 1 values but holds three floats, so four are stored, the
    // fourth being the 0 for the value that met the end. The second is one run of 500,000 followed
    // by a marker that is not there. The third is a run of 1 with no value, storing nothing.
    const Case cases[] = {
        // The value that meets the end is stored as 0, as every array read
        // stores it.
        {"a literal group claiming 2^32 - 1 values holds three",
         Byte(254) + BE32(0xffffffff) + BEFloat(1) + BEFloat(2) + BEFloat(3), 4, 1.0f},
        {"a run of 5 x 10^5, then the end", Byte(255) + BE32(500000) + BEFloat(7), 500000, 7.0f},
        {"a marker and no value", Byte(1), 0, 0.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RescueIOContext c;
        Binary(c);
        largestGrowth = 0;
        auto f = vtest::StreamOf(test.bytes);
        float* values = nullptr;
        // A count of 10^8 lets each stream claim far more than it holds, and the grow function
        // sees every size asked for.
        const int64_t stored =
            c.ReadFloatArrayGrowing(values, 100000000, 1, f.get(), RecordingGrow);
        // For the run of 500,000 floats, the bound checked below is 2 × 4 × 500,000 + 65,536 =
        // 4,065,536 bytes, however much more the stream claimed.
        EXPECT_EQ(stored, test.stored);
        EXPECT_TRUE(c.StreamFailed());
        // Geometric growth: at most twice what was decoded, past a first
        // block of a few thousand values.
        EXPECT_LE(largestGrowth, 2 * sizeof(float) * static_cast<size_t>(stored) + 65536);
        if (stored > 0) {
            EXPECT_EQ(values[0], test.first);
        } else {
            // With nothing stored the read never allocates, so values stays null.
            EXPECT_EQ(values, nullptr);
        }
        std::free(values);
    }
}

// Counts the growth calls and keeps the sizes asked for.
std::vector<size_t> growths;
// Records each size asked for, then grows through RecordingGrow, so a test can count the
// allocations.
void* CountingGrow(void* block, size_t keep, size_t bytes) {
    growths.push_back(bytes);
    return RecordingGrow(block, keep, bytes);
}

TEST(RunLength, ABinaryReadOfRunsTakesItsBlockOnceAtTheDecodedSize) {
    // Runs of 300 equal values in every form of marker (a byte count, 255
    // with an unsigned count, a literal group between), far more values
    // than the stream holds bytes; then a last value the read must leave.
    std::string bytes;
    std::vector<float> expected;
    // Each cycle of three groups adds 250, 300 and 2 values from 5, 9 and 10 bytes. The 2000
    // groups give 667 runs of 250, 667 runs of 300 and 666 literal pairs: 368,182 values from
    // 15,998 bytes, with group 1999, a run of 300, last.
    for (int group = 0; group < 2000; ++group) {
        const float v = static_cast<float>(group % 7);
        if (group % 3 == 0) {
            bytes += Byte(250) + BEFloat(v);
            expected.insert(expected.end(), 250, v);
        } else if (group % 3 == 1) {
            bytes += Byte(255) + BE32(300) + BEFloat(v);
            expected.insert(expected.end(), 300, v);
        } else {
            bytes += Byte(253) + Byte(2) + BEFloat(v) + BEFloat(v + 0.5f);
            expected.push_back(v);
            expected.push_back(v + 0.5f);
        }
    }
    struct Case {
        const char* name;
        int64_t count;   // asked for
        std::string cut; // the stream as given
        int64_t stored;
    };
    const int64_t all = static_cast<int64_t>(expected.size());
    const Case cases[] = {
        {"the whole count", all, bytes + BEFloat(42), all},
        {"fewer than the stream holds", all - 100, bytes + BEFloat(42), all - 100},
        // The stream ends inside the last run's value: the read keeps what
        // came before it, and the block is no larger than that.
        {"a stream cut inside a value", all, bytes.substr(0, bytes.size() - 2), all - 300},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RescueIOContext c;
        Binary(c);
        growths.clear();
        auto f = vtest::StreamOf(test.cut);
        float* values = nullptr;
        const int64_t stored =
            c.ReadFloatArrayGrowing(values, test.count, 1, f.get(), CountingGrow);
        ASSERT_EQ(stored, test.stored);
        // Exactly one grow call, of exactly the stored size, so the read must know how many values
        // the runs decode to before it takes memory; growing step by step would fail this.
        ASSERT_EQ(growths.size(), 1u);
        EXPECT_EQ(growths[0], sizeof(float) * static_cast<size_t>(stored));
        EXPECT_TRUE(std::equal(values, values + stored, expected.begin()));
        if (test.stored == all) {
            // The stream stands after the values read, as a plain read
            // leaves it.
            EXPECT_FALSE(c.StreamFailed());
            EXPECT_EQ(c.ReadFloat(f.get()), 42.0f);
        } else if (test.count == all) {
            EXPECT_TRUE(c.StreamFailed());
        }
        std::free(values);
    }
}

TEST(RunLength, ArraysAboveTheContextsLimitAreRefusedBeforeAnyRead) {
    for (int64_t count : {int64_t{250}, int64_t{251}}) {
        SCOPED_TRACE(count);
        RescueIOContext c;
        Binary(c);
        // 1000 bytes hold exactly 250 floats; 251 × 4 = 1004 bytes passes the limit.
        c.MaxArrayBytes = 1000;
        auto f = vtest::StreamOf(Byte(255) + BE32(251) + BEFloat(2));
        float* values = nullptr;
        const int64_t stored = c.ReadFloatArrayGrowing(values, count, 1, f.get());
        if (count * 4 <= 1000) {
            EXPECT_EQ(stored, count);
            EXPECT_FALSE(c.StreamFailed());
            EXPECT_STREQ(c.GetErrorText(), "");
        } else {
            EXPECT_EQ(stored, 0);
            EXPECT_EQ(values, nullptr);
            EXPECT_TRUE(c.StreamFailed());
            // Refused before any read: the stream is still at position 0 and nothing was
            // allocated.
            EXPECT_EQ(std::ftell(f.get()), 0);
            EXPECT_STREQ(c.GetErrorText(), "An array of 251 values of 4 bytes is larger than "
                                           "the limit of 1000 bytes for one array.");
        }
        std::free(values);
    }
    // The defaults let a fresh context hold an array of 10^8 floats, and a negative count never
    // fits.
    RescueIOContext fresh;
    EXPECT_GE(fresh.MaxArrayBytes, int64_t{100000000} * 4);
    EXPECT_TRUE(fresh.ArrayFitsLimit(100000000, sizeof(float)));
    EXPECT_FALSE(fresh.ArrayFitsLimit(-1, sizeof(float)));
}

TEST(RunLength, WhatRunsAddToAnArrayThatOnlyItsRecordSizesIsHeldToItsLimit) {
    // A run of n values adds n - 1 to what the file holds; values stored one
    // by one (plain, literal groups) add nothing and are never refused for
    // the limit. Runs that add more than it are refused before they are
    // stored, naming the record; the array then holds nothing, charges
    // nothing and sets the stream failure. An array that a grid shapes is
    // not held to it.
    enum Layout { Plain, Literal, Run, Mixed };
    struct Case {
        const char* name;
        Layout layout;
        int64_t count; // values; a run stands for all of them
        int64_t limit; // MaxUnshapedArrayBytes
        RescueArrayShape shape;
        int64_t added;       // bytes the runs add, when it loads
        const char* message; // null: it loads
    };
    const RescueArrayShape unshaped = RescueArrayShape::Unshaped;
    // A run of 11 adds 10 × 4 = 40 bytes, equal to the limit and allowed; a run of 12 adds 44 and
    // is refused. A negative limit is reported as 0, so even a run of two, adding 4, is refused.
    // The run of 5 × 10^8 would add nearly 2 × 10^9 bytes.
    const Case cases[] = {
        {"plain values beyond the limit", Plain, 30, 40, unshaped, 0, nullptr},
        {"a literal group beyond it", Literal, 30, 40, unshaped, 0, nullptr},
        {"a run that adds the limit", Run, 11, 40, unshaped, 40, nullptr},
        {"a run that adds more", Run, 12, 40, unshaped, 0,
         "An array of 12 values of 4 bytes in the pillar record is larger than the limit of 40 "
         "bytes for one array that only its record sizes."},
        {"the same run on a grid", Run, 12, 40, RescueArrayShape::Shaped, 0, nullptr},
        // 1 2 3 4 5 | 6 x 3 | 7 x 4 | 8: the runs add 2 + 3 values.
        {"literal groups and runs", Mixed, 13, 20, unshaped, 20, nullptr},
        {"literal groups and runs past the limit", Mixed, 13, 19, unshaped, 0,
         "An array of 13 values of 4 bytes in the pillar record is larger than the limit of 19 "
         "bytes for one array that only its record sizes."},
        {"plain values, a negative limit", Plain, 3, -1, unshaped, 0, nullptr},
        {"a run of two, a negative limit", Run, 2, -1, unshaped, 0,
         "An array of 2 values of 4 bytes in the pillar record is larger than the limit of 0 "
         "bytes for one array that only its record sizes."},
        // 5 x 10^8 values from a few bytes, within the limit for one array:
        // refused before a block for them is taken.
        {"a run of 2 GB, default limits", Run, 500000000, kRescueDefaultMaxUnshapedArrayBytes,
         unshaped, 0,
         "An array of 500000000 values of 4 bytes in the pillar record is larger than the limit "
         "of 268435456 bytes for one array that only its record sizes."},
    };
    for (bool binary : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(binary ? "binary: " : "text: ") + c.name);
            // RecordBytes lays out the record in the chosen form at version 37; RecordReader then
            // supplies a context and a stream over those bytes.
            RecordBytes r(binary, 37);
            std::vector<float> expected;
            switch (c.layout) {
            case Plain:
            case Literal:
                if (c.layout == Literal) r.Byte(253).Byte(static_cast<uint8_t>(c.count));
                for (int64_t n = 0; n < c.count; ++n) {
                    r.Float(static_cast<float>(n));
                    expected.push_back(static_cast<float>(n));
                }
                break;
            case Run:
                // Runs of up to 250 use a count byte, longer ones 255 and a 32-bit count; only the
                // refused 5 × 10^8 case is longer, so its expected list stays empty.
                if (c.count <= 250) {
                    r.Byte(static_cast<uint8_t>(c.count)).Float(9);
                } else {
                    r.Byte(255).Unsigned(static_cast<uint32_t>(c.count)).Float(9);
                }
                if (c.count <= 250) expected.assign(static_cast<size_t>(c.count), 9.0f);
                break;
            case Mixed:
                r.Byte(253).Byte(5).Float(1).Float(2).Float(3).Float(4).Float(5);
                // 3 6 is a run of three, 4 7 a run of four and 1 8 a lone value: 2 + 3 = 5 extra
                // values, 20 bytes.
                r.Byte(3).Float(6).Byte(4).Float(7).Byte(1).Float(8);
                expected = {1, 2, 3, 4, 5, 6, 6, 6, 7, 7, 7, 7, 8};
                break;
            }
            // The 42 after the array checks that the read stopped on the array's last value.
            r.Float(42);
            vtest::RecordReader reader(r);
            RescueIOContext& context = reader.context;
            context.MaxUnshapedArrayBytes = c.limit;
            // BeginRead opens the outermost read that run bytes and ReadBytes are charged to, with
            // both starting from 0.
            context.BeginRead();
            largestGrowth = 0;
            float* values = nullptr;
            // Plain uses runLength 0, so its values are read uncoded; every other layout is coded,
            // and the shape decides whether the run limit applies.
            const int64_t stored = context.ReadFloatArrayGrowing(
                values, c.count, c.layout == Plain ? 0 : 1, reader.file.get(), RecordingGrow,
                "pillar record", c.shape);
            if (c.message) {
                EXPECT_EQ(stored, 0);
                EXPECT_EQ(values, nullptr);
                EXPECT_TRUE(context.StreamFailed());
                EXPECT_STREQ(context.GetErrorText(), c.message);
                EXPECT_EQ(context.ReadBytes(), 0);
                EXPECT_EQ(context.UnshapedBytes(), 0);
                EXPECT_TRUE(context.UnshapedArrayRefused());
                // Nothing near the run's size was ever asked for.
                EXPECT_LE(largestGrowth, size_t{1} << 16);
                continue;
            }
            ASSERT_EQ(stored, c.count) << context.GetErrorText();
            EXPECT_EQ(std::vector<float>(values, values + stored), expected);
            EXPECT_STREQ(context.GetErrorText(), "");
            // On success the run bytes charged equal the case's added, and every stored value
            // counts 4 bytes in ReadBytes.
            EXPECT_EQ(context.UnshapedBytes(), c.added);
            EXPECT_EQ(context.ReadBytes(), c.count * 4);
            EXPECT_FALSE(context.UnshapedArrayRefused());
            EXPECT_EQ(context.ReadFloat(reader.file.get()), 42.0f);
            EXPECT_FALSE(context.StreamFailed());
            std::free(values);
        }
    }
    // The default limit on what runs add lies below the limit for any one array.
    RescueIOContext fresh;
    EXPECT_EQ(fresh.MaxUnshapedArrayBytes, kRescueDefaultMaxUnshapedArrayBytes);
    EXPECT_LT(fresh.MaxUnshapedArrayBytes, fresh.MaxArrayBytes);
}

TEST(RunLength, WhatRunsAddIsHeldTogetherOverOneRead) {
    // Many arrays that each stay within the limit cannot together pass it
    // in one read; a read inside it (a side file of an open) charges to it,
    // and only a new outermost read (the next open, a later load) starts
    // afresh. A run of n values adds n - 1.
    RescueIOContext context;
    Binary(context);
    context.MaxUnshapedArrayBytes = 100;
    // Each call reads one run of `run` copies of 3.0 under a record name and reports whether the
    // whole run was stored.
    const auto read = [&](uint8_t run, const char* record) {
        auto f = vtest::StreamOf(Byte(run) + BEFloat(3));
        float* values = nullptr;
        const int64_t stored = context.ReadFloatArrayGrowing(values, run, 1, f.get(), nullptr,
                                                             record, RescueArrayShape::Unshaped);
        std::free(values);
        return stored == run;
    };
    // Against a limit of 100: a run of 16 adds 15 × 4 = 60, the side read's run of 6 adds 20 for
    // 80, and the next run of 6 reaches exactly 100.
    const RescueReadMark open = context.BeginRead();
    EXPECT_EQ(open.depth, 0);
    EXPECT_TRUE(read(16, "wellbore sampling record"));
    EXPECT_EQ(context.UnshapedBytes(), 60);
    const RescueReadMark side = context.BeginRead();
    EXPECT_EQ(side.depth, 1);
    EXPECT_TRUE(read(6, "triplet array"));
    // Ending the inner read leaves its charge in the outer total.
    context.EndRead(side);
    EXPECT_EQ(context.UnshapedBytes(), 80);
    EXPECT_TRUE(read(6, "geometry record"));
    EXPECT_EQ(context.UnshapedBytes(), 100);
    EXPECT_STREQ(context.GetErrorText(), "");
    // A run of one adds nothing; a run of two one value.
    EXPECT_TRUE(read(1, "geometry record"));
    // A run of 2 would add 4 bytes to the 100 and is refused; the total stays 100, and the message
    // names the limit for one open or load rather than the per-array one.
    EXPECT_FALSE(read(2, "geometry record"));
    EXPECT_TRUE(context.StreamFailed());
    EXPECT_STREQ(context.GetErrorText(),
                 "The arrays of the geometry record that only their records size pass the limit "
                 "of 100 bytes for one open or load.");
    EXPECT_EQ(context.UnshapedBytes(), 100);
    context.EndRead(open);
    // What the read held is still told after it ended; the next one starts
    // from nothing.
    EXPECT_EQ(context.UnshapedBytes(), 100);
    // The refusal's failure must be cleared before the next read, and the new BeginRead starts
    // both totals from zero.
    context.ClearStreamFailure();
    context.BeginRead();
    EXPECT_EQ(context.UnshapedBytes(), 0);
    EXPECT_EQ(context.ReadBytes(), 0);
    // 26 values add 25 × 4 = 100, which fits the fresh read exactly.
    EXPECT_TRUE(read(26, "wellbore sampling record"));
}

TEST(RunLength, AKeepingReadStoresTheFirstValuesAndReadsPastTheRest) {
    // Runs and literal groups that straddle the kept part, a run of 2^32 - 1
    // values beyond it, then a value that must be the next one read.
    enum Layout { Groups, FirstGroup, Plain };
    struct Case {
        const char* name;
        int64_t count, keep;
        std::vector<float> kept;
        Layout layout = Groups;
    };
    // The Groups layout holds 3 + 2 + 1 + (2^32 - 1) = 4,294,967,301 values, the count given.
    // Keeping 4 stores 1, 2, 3 and the first 5; keeping 8 also takes the second 5, the 6 and two
    // 7s. A keep above the count, as 5 of 3, keeps only the count.
    const Case cases[] = {
        {"a literal group across the end of the kept part", 4294967301, 2, {1, 2}},
        {"a run across it", 4294967301, 4, {1, 2, 3, 5}},
        {"nothing kept", 4294967301, 0, {}},
        {"a long run across it", 4294967301, 8, {1, 2, 3, 5, 5, 6, 7, 7}},
        {"everything kept of a short count", 3, 5, {1, 2, 3}, FirstGroup},
        {"plain values", 5, 2, {1, 2}, Plain},
    };
    for (bool binary : {true, false}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(binary ? "binary: " : "text: ") + test.name);
            RecordBytes r(binary, 37);
            if (test.layout == Plain) {
                for (float v : {1, 2, 3, 4, 5}) r.Float(v);
            } else {
                // 1 2 3 | 5 5 (run) | 6 (literal of one) | 7 x (2^32 - 1)
                r.Byte(253).Byte(3).Float(1).Float(2).Float(3);
                if (test.layout == Groups)
                    r.Byte(2).Float(5).Byte(1).Float(6).Byte(255).Unsigned(0xffffffff).Float(7);
            }
            r.Float(42);
            vtest::RecordReader reader(r);
            RescueIOContext& c = reader.context;
            float* values = nullptr;
            const int64_t stored =
                c.ReadFloatArrayKeeping(values, test.count, test.keep, test.layout == Plain ? 0 : 1,
                                        reader.file.get(), "test record");
            ASSERT_EQ(stored, static_cast<int64_t>(test.kept.size()));
            EXPECT_EQ(std::vector<float>(values, values + stored), test.kept);
            // Only the kept values were charged to the read.
            EXPECT_EQ(c.ReadBytes(), static_cast<int64_t>(test.kept.size() * sizeof(float)));
            // 42 must come next: everything past the kept part, the rest of the run of 2^32 - 1
            // included, was read past.
            EXPECT_EQ(c.ReadFloat(reader.file.get()), 42.0f);
            EXPECT_FALSE(c.StreamFailed()) << c.GetErrorText();
            std::free(values);

            // The same read into memory the caller holds, of room for the
            // kept values only, stores the same values and claims nothing.
            vtest::RecordReader into(r);
            RescueIOContext& d = into.context;
            // room is the kept part clipped to the count: a keep of 5 with a count of 3 gives 3.
            const int64_t room = std::min(test.keep, test.count);
            std::vector<float> held(static_cast<size_t>(room) + 1, -1.0f);
            const int64_t storedInto = d.ReadFloatArrayKeepingInto(
                held.data(), test.count, room, test.layout == Plain ? 0 : 1, into.file.get());
            ASSERT_EQ(storedInto, stored);
            EXPECT_EQ(std::vector<float>(held.begin(), held.begin() + storedInto), test.kept);
            EXPECT_EQ(held[static_cast<size_t>(room)], -1.0f); // nothing beyond the room
            // Reading into the caller's memory charges nothing to ReadBytes, unlike the allocating
            // read.
            EXPECT_EQ(d.ReadBytes(), 0);
            EXPECT_EQ(d.ReadFloat(into.file.get()), 42.0f);
            EXPECT_FALSE(d.StreamFailed()) << d.GetErrorText();
        }
    }
}

TEST(RecordFastPaths, TakingFromTheStreamsBufferReadsWhatTheReadersRead) {
    // A byte that fills the stream's buffer, three floats and an int, then
    // a marker; taken in both byte orders as ReadFloatArray and ReadInt read
    // them, or not at all.
    struct Case {
        const char* name;
        bool binary;
        int version;
        bool swap;
        bool floats, ints;
    };
    const Case cases[] = {
        {"big-endian binary", true, 37, true, true, true},
        {"little-endian binary", true, 37, false, true, true},
        {"binary floats as doubles", true, 5, true, false, true},
        {"text", false, 37, true, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string bytes = "A";
        const float floats[3] = {1.5f, -2.25f, 1e30f};
        // put writes a 32-bit word most significant byte first when swap is set, otherwise least
        // significant first, to match the order the context is given below.
        auto put = [&](uint32_t word) {
            for (int n = 0; n < 4; ++n) {
                const int shift = test.swap ? 24 - 8 * n : 8 * n;
                bytes.push_back(static_cast<char>(word >> shift));
            }
        };
        for (float v : floats) put(std::bit_cast<uint32_t>(v));
        put(static_cast<uint32_t>(-7));
        bytes += "Z";
        // A text stream gets a text value instead; the binary bytes are only used in binary.
        vtest::RecordReader reader(test.binary, test.version, test.binary ? bytes : "A1.5\n");
        RescueIOContext& c = reader.context;
        // SwapOnWrite governs the floats and IntSwap the ints, so both are set to the order the
        // bytes were laid in.
        c.SwapOnWrite = test.swap ? 1 : 0;
        c.IntSwap = test.swap ? 1 : 0;
        // fgetc takes the 'A', so the takes begin one byte into the buffered data.
        ASSERT_EQ(std::fgetc(reader.file.get()), 'A');
        float taken[3] = {};
        int32_t value = 0;
        // The take reports whether it took the values. It does for four-byte binary floats but not
        // for version 5 doubles or for text, and in those cases only the int take's answer is
        // checked.
        ASSERT_EQ(RescueTakeBinaryFloats(c, reader.file.get(), taken, 3), test.floats);
        if (!test.floats) {
            EXPECT_EQ(RescueTakeBinaryInt(c, reader.file.get(), value), test.ints);
            continue;
        }
        EXPECT_EQ(std::vector<float>(taken, taken + 3), std::vector<float>(floats, floats + 3));
        ASSERT_TRUE(RescueTakeBinaryInt(c, reader.file.get(), value));
        EXPECT_EQ(value, -7);
        // The takes consumed exactly 16 bytes, so 'Z' is next.
        EXPECT_EQ(std::fgetc(reader.file.get()), 'Z');
        // Beyond the end, or on a failed stream, nothing is taken.
        EXPECT_FALSE(RescueTakeBinaryInt(c, reader.file.get(), value));
        c.SetStreamFailure();
        EXPECT_FALSE(RescueTakeBinaryFloats(c, reader.file.get(), taken, 1));
    }
}

TEST(ReadBudget, EveryOutermostReadHasItsOwnBudgetOfDecodedBytes) {
    RescueIOContext c;
    // By default every read may decode at least twice the largest single array.
    EXPECT_EQ(c.MaxReadBytes, kRescueDefaultMaxReadBytes);
    EXPECT_GE(kRescueDefaultMaxReadBytes, 2 * kRescueDefaultMaxArrayBytes);
    c.MaxReadBytes = 1000;
    const RescueReadMark open = c.BeginRead();
    // 600 bytes are charged, then 100 floats are claimed as 400 bytes inside a nested read: 1000,
    // the whole budget.
    EXPECT_TRUE(c.ChargeRead(600, "first record"));
    const RescueReadMark side = c.BeginRead();
    EXPECT_TRUE(c.ClaimArray(100, sizeof(float), "second record"));
    EXPECT_EQ(c.ReadBytes(), 1000);
    EXPECT_STREQ(c.GetErrorText(), "");
    // A read inside another one (a side file of an open) charges to it.
    EXPECT_FALSE(c.ChargeRead(1, "inner record"));
    c.EndRead(side);
    EXPECT_EQ(c.ReadBytes(), 1000);
    EXPECT_STREQ(c.GetErrorText(),
                 "The values of the inner record pass the limit of 1000 bytes decoded for one "
                 "read.");
    c.ClearStreamFailure();
    // The message is deleted and its pointer nulled, so the next refusal can be checked against
    // its own text.
    delete c.ErrorText;
    c.ErrorText = nullptr;
    // One byte more is refused with the record and the limit, charging
    // nothing and stopping the read.
    EXPECT_FALSE(c.ChargeRead(1, "third record"));
    EXPECT_TRUE(c.StreamFailed());
    EXPECT_EQ(c.ReadBytes(), 1000);
    EXPECT_STREQ(c.GetErrorText(),
                 "The values of the third record pass the limit of 1000 bytes decoded for one "
                 "read.");
    // The next outermost read starts from nothing. A growing read claims
    // its whole count before it decodes.
    c.EndRead(open);
    // Ending the outer read leaves its total readable until the next BeginRead.
    EXPECT_EQ(c.ReadBytes(), 1000);
    c.ClearStreamFailure();
    c.BeginRead();
    EXPECT_EQ(c.ReadBytes(), 0);
    // A run of 300 floats needs 1200 bytes against a budget of 1000, so the growing read refuses
    // it before reading, leaving the stream at 0.
    auto f = vtest::StreamOf(Byte(255) + BE32(300) + BEFloat(2));
    Binary(c);
    float* values = nullptr;
    EXPECT_EQ(c.ReadFloatArrayGrowing(values, 300, 1, f.get(), nullptr, "long record"), 0);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(std::ftell(f.get()), 0);
    EXPECT_NE(std::string(c.GetErrorText()).find("The values of the long record pass"),
              std::string::npos);
}

TEST(ReadBudget, AShortStreamKeepsChargedOnlyTheValuesItHeld) {
    // A growing read claims its whole count before it decodes; when the
    // stream ends first, only the values it stored stay charged, so a
    // damaged array of a few bytes that declares 5 x 10^8 values leaves the
    // rest of the read its budget (default limits).
    struct Case {
        const char* name;
        bool binary;
        int runLength;
        RescueArrayShape shape;
    };
    const Case cases[] = {
        {"binary runs", true, 1, RescueArrayShape::Shaped},
        {"binary runs, unshaped", true, 1, RescueArrayShape::Unshaped},
        {"binary plain", true, 0, RescueArrayShape::Shaped},
        {"text runs", false, 1, RescueArrayShape::Shaped},
        {"text runs, unshaped", false, 1, RescueArrayShape::Unshaped},
        {"text plain", false, 0, RescueArrayShape::Unshaped},
    };
    // 5 × 10^8 floats, or 2 × 10^9 bytes, are claimed whole by each growing read before it
    // decodes.
    const int64_t declared = 500000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RescueIOContext context;
        context.BeginRead();
        int64_t held = 0;
        // Three damaged arrays in one outer read, each claiming the full count; the total must
        // grow only by what each one stored.
        for (int damaged = 0; damaged < 3; ++damaged) {
            RecordBytes r(c.binary, 37);
            if (c.runLength) r.Byte(253).Byte(3);
            r.Float(1).Float(2).Float(3);
            vtest::RecordReader reader(r);
            // Binary sets the version, and the flag is then set back to the case's form.
            Binary(context).BinaryFlag = c.binary ? 1 : 0;
            context.ClearStreamFailure();
            float* values = nullptr;
            const int64_t stored =
                context.ReadFloatArrayGrowing(values, declared, c.runLength, reader.file.get(),
                                              nullptr, "triplet array", c.shape);
            // Three or four values are stored: the three the stream holds and, where the form
            // stores it, the 0 for the value that met the end.
            ASSERT_GE(stored, 3);
            ASSERT_LE(stored, 4);
            EXPECT_EQ(std::vector<float>(values, values + 3), (std::vector<float>{1, 2, 3}));
            std::free(values);
            EXPECT_TRUE(context.StreamFailed());
            // 4 bytes per stored value stay charged, adding up over the three arrays.
            held += stored * 4;
            EXPECT_EQ(context.ReadBytes(), held);
        }
        context.ClearStreamFailure();
        // After the damage a full claim of 2 × 10^9 bytes still fits, so the unstored parts of the
        // earlier claims were not kept charged.
        EXPECT_TRUE(context.ClaimArray(declared, sizeof(float), "honest record"));
        EXPECT_STREQ(context.GetErrorText(), "");
    }
}

// ---------------------------------------------------------------------------
// Plain arrays

TEST(Arrays, PlainArraysInBothForms) {
    RescueIOContext c;
    // 300 & 0xff is 44, the byte stored.
    uint8_t bytes[] = {0, 255, 300 & 0xff};
    uint16_t shorts[] = {1, 65535};
    uint32_t unsigneds[] = {0, 4294967295u};
    int32_t ints[] = {-1, 2, 2};
    float floats[] = {1.5f, kNaNf};
    double doubles[] = {0.1, -2};
    // WritePlainIntArray and WriteIntArray with runLength 0 must produce the same output, which
    // shows as -1 2 2 twice.
    auto writeAll = [&](RescueIOContext& x, FILE* f) {
        x.WriteByteArray(bytes, 3, f);
        x.WriteUShortArray(shorts, 2, f);
        x.WriteUnsignedArray(unsigneds, 2, f);
        x.WritePlainIntArray(ints, 3, f);
        x.WriteIntArray(ints, 3, 0, f);
        x.WriteFloatArray(floats, 2, 0, f);
        x.WriteDoubleArray(doubles, 2, 0, f);
    };
    // Text gives each value its own line, with the NaN float written as 0.
    EXPECT_EQ(Written(c, writeAll),
              "0\n255\n44\n1\n65535\n0\n4294967295\n-1\n2\n2\n-1\n2\n2\n1.5\n0\n0.1\n-2\n");
    Binary(c);
    // Binary takes one byte per uint8, two per ushort, four per unsigned, int and float, and eight
    // per double; the NaN keeps its bits.
    std::string binary = "\x00\xff\x2c"s + BE16(1) + BE16(65535) + BE32(0) + BE32(4294967295u) +
                         Repeat(BE32(0xffffffff) + BE32(2) + BE32(2), 2) + BEFloat(1.5f) +
                         BEFloat(kNaNf) + BEDouble(0.1) + BEDouble(-2);
    EXPECT_EQ(Written(c, writeAll), binary);

    // The binary output is read back in the same order, so each plain reader must consume exactly
    // what its writer wrote.
    auto f = vtest::StreamOf(binary);
    uint8_t b[3];
    uint16_t s[2];
    uint32_t u[2];
    int32_t i[3], j[3];
    float fl[2];
    double d[2];
    c.ReadByteArray(b, 3, f.get());
    c.ReadUShortArray(s, 2, f.get());
    c.ReadUnsignedArray(u, 2, f.get());
    c.ReadPlainIntArray(i, 3, f.get());
    c.ReadIntArray(j, 3, 0, f.get());
    c.ReadFloatArray(fl, 2, 0, f.get());
    c.ReadDoubleArray(d, 2, 0, f.get());
    EXPECT_EQ(std::memcmp(b, bytes, 3), 0);
    EXPECT_EQ(s[1], 65535);
    EXPECT_EQ(u[1], 4294967295u);
    EXPECT_EQ(i[0], -1);
    EXPECT_EQ(j[2], 2);
    EXPECT_EQ(fl[0], 1.5f);
    EXPECT_TRUE(std::isnan(fl[1]));
    EXPECT_EQ(d[0], 0.1);
    EXPECT_FALSE(c.StreamFailed());
}

// Every array reader, in both forms, plain and run-length coded, ends on
// truncated input with the stream failure set and stores nothing past what
// it read.
TEST(Arrays, TruncatedInputEndsEveryReaderWithTheFailure) {
    using Reader = std::function<void(RescueIOContext&, FILE*, int)>;
    struct Case {
        const char* name;
        Reader read;
    };
    // The sink has room for 16 doubles; eight values need at most 64 bytes, so bytes 64 onwards
    // must keep the fill 0xaa.
    std::vector<uint8_t> sink(128);
    auto* out = sink.data();
    Case cases[] = {
        {"bytes", [&](auto& x, FILE* f, int n) { x.ReadByteArray(out, n, f); }},
        {"ushorts", [&](auto& x, FILE* f,
                        int n) { x.ReadUShortArray(reinterpret_cast<uint16_t*>(out), n, f); }},
        {"unsigneds", [&](auto& x, FILE* f,
                          int n) { x.ReadUnsignedArray(reinterpret_cast<uint32_t*>(out), n, f); }},
        {"plain ints", [&](auto& x, FILE* f,
                           int n) { x.ReadPlainIntArray(reinterpret_cast<int32_t*>(out), n, f); }},
        {"ints", [&](auto& x, FILE* f,
                     int n) { x.ReadIntArray(reinterpret_cast<int32_t*>(out), n, 0, f); }},
        {"run ints", [&](auto& x, FILE* f,
                         int n) { x.ReadIntArray(reinterpret_cast<int32_t*>(out), n, 1, f); }},
        {"floats", [&](auto& x, FILE* f,
                       int n) { x.ReadFloatArray(reinterpret_cast<float*>(out), n, 0, f); }},
        {"run floats", [&](auto& x, FILE* f,
                           int n) { x.ReadFloatArray(reinterpret_cast<float*>(out), n, 1, f); }},
        {"doubles", [&](auto& x, FILE* f,
                        int n) { x.ReadDoubleArray(reinterpret_cast<double*>(out), n, 0, f); }},
        {"run doubles", [&](auto& x, FILE* f,
                            int n) { x.ReadDoubleArray(reinterpret_cast<double*>(out), n, 1, f); }},
    };
    // Less than eight values' worth of data for a count of eight.
    const std::string textData = "253\n2\n1\n2\n";
    // Seven bytes, a marker or value byte, a four-byte value and two bytes of another, are too few
    // for eight values in any reader.
    const std::string binaryData = Byte(2) + BE32(3) + "\0\0"s;
    for (const Case& k : cases) {
        for (int binary = 0; binary < 2; ++binary) {
            for (int oldFile = 0; oldFile < 2; ++oldFile) {
                RescueIOContext c;
                if (binary) Binary(c);
                // Version 5 makes binary floats doubles, so the float readers also go through the
                // other value size.
                if (oldFile) c.ReadFileVersion = 5;
                auto f = vtest::StreamOf(binary ? binaryData : textData);
                std::fill(sink.begin(), sink.end(), 0xaa);
                k.read(c, f.get(), 8);
                EXPECT_TRUE(c.StreamFailed()) << k.name << " binary " << binary;
                // Nothing beyond the eight values is touched.
                for (size_t i = 8 * 8; i < sink.size(); ++i) ASSERT_EQ(sink[i], 0xaa);
                // A failed stream reads nothing more.
                std::fill(sink.begin(), sink.end(), 0xaa);
                // The failure from the first read is not cleared, so this read must store nothing
                // and sink[0] keeps the fill.
                auto g = vtest::StreamOf(binary ? binaryData : textData);
                k.read(c, g.get(), 8);
                EXPECT_EQ(sink[0], 0xaa) << k.name;
            }
        }
    }
}

TEST(Arrays, AShortBinaryReadStoresZeroForTheValueThatMetIt) {
    RescueIOContext c;
    Binary(c);
    // Two whole values and then two bytes of a third: 10 and 11 are stored, the third is stored as
    // 0 and the fourth is never touched.
    auto f = vtest::StreamOf(BE32(10) + BE32(11) + "\x01\x02"s);
    int32_t values[4] = {-1, -1, -1, -1};
    c.ReadPlainIntArray(values, 4, f.get());
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(values[1], 11);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[3], -1);
    EXPECT_TRUE(c.StreamFailed());
}

TEST(Arrays, CountZeroWritesAndReadsNothing) {
    for (int binary = 0; binary < 2; ++binary) {
        RescueIOContext c;
        if (binary) Binary(c);
        int32_t ints[1] = {5};
        float floats[1] = {5};
        EXPECT_EQ(Written(c,
                          [&](auto& x, FILE* f) {
                              x.WriteIntArray(ints, 0, 1, f);
                              x.WriteFloatArray(floats, 0, 0, f);
                              // A negative count writes nothing, just as zero does.
                              x.WriteFloatArray(floats, -3, 1, f);
                          }),
                  "");
        // An empty stream does not fail a read of zero values.
        auto f = vtest::StreamOf("");
        c.ReadIntArray(ints, 0, 1, f.get());
        c.ReadFloatArray(floats, 0, 0, f.get());
        EXPECT_EQ(ints[0], 5);
        EXPECT_FALSE(c.StreamFailed());
    }
}

// ---------------------------------------------------------------------------
// Text lines

namespace {
// One expected ReadString result: the buffer's text, whether a line end was met before the
// stream's end (a non-null result), and whether the stream has failed by then.
struct Expected {
    const char* text;
    bool complete; // false: null result (the end of the stream was met)
    bool failed;
};
} // namespace

TEST(TextLines, LineEndsCommentsAndLongLines) {
    struct Case {
        // From the cases: LF, CR LF, LF CR, a lone CR and a NUL each end a line, while CR CR gives
        // two ends. Lines starting with ';' are skipped. A last line without an end is returned
        // with a null result but no failure, and only the read after it fails.
        std::string input;
        int size;
        std::vector<Expected> lines;
    } cases[] = {
        {"a\r\nb\n", 255, {{"a", true, false}, {"b", true, false}, {"", false, true}}},
        {"a\n\nb",
         255,
         {{"a", true, false}, {"", true, false}, {"b", false, false}, {"", false, true}}},
        {"a\r\n\r\nb\n", 255, {{"a", true, false}, {"", true, false}, {"b", true, false}}},
        {"a\n\rb\n", 255, {{"a", true, false}, {"b", true, false}}},
        {"a\r\rb\r", 255, {{"a", true, false}, {"", true, false}, {"b", true, false}}},
        {"a\0b\n"s, 255, {{"a", true, false}, {"b", true, false}}},
        {"; one\n;two\r\n5\n", 255, {{"5", true, false}, {"", false, true}}},
        {";only\n", 255, {{"", false, true}}},
        {";only", 255, {{"", false, true}}},
        {"", 255, {{"", false, true}}},
        {"abc", 255, {{"abc", false, false}, {"", false, true}}},
        // Longer than the buffer: size - 1 characters kept, the rest of the
        // line consumed.
        {"abcdefg\n12\n", 4, {{"abc", true, false}, {"12", true, false}}},
        {"abc\r\nx\n", 4, {{"abc", true, false}, {"x", true, false}}},
        {"abcdefg", 4, {{"abc", false, false}, {"", false, true}}},
        {"abc\nd\n", 1, {{"", true, false}, {"", true, false}, {"", false, true}}},
        {"abc", 1, {{"", false, false}, {"", false, true}}},
        // A ";" inside a line is an ordinary character.
        {"a;b\n", 255, {{"a;b", true, false}}},
    };
    for (const Case& k : cases) {
        RescueIOContext c;
        auto f = vtest::StreamOf(k.input);
        for (size_t i = 0; i < k.lines.size(); ++i) {
            // A fresh buffer filled with 'X' for every read, so text left over from an earlier
            // line cannot pass for this one.
            std::vector<char> buffer(k.size, 'X');
            char* result = c.ReadString(buffer.data(), k.size, f.get());
            const Expected& e = k.lines[i];
            EXPECT_STREQ(buffer.data(), e.text) << "line " << i << " of " << k.input;
            EXPECT_EQ(result != nullptr, e.complete) << "line " << i << " of " << k.input;
            EXPECT_EQ(c.StreamFailed(), e.failed) << "line " << i << " of " << k.input;
        }
    }
}

TEST(TextLines, ALongLineThenAValue) {
    RescueIOContext c;
    std::string digits(80, '1');
    // 300 characters are kept as 254 in a buffer of 255 with the rest consumed, then comes an
    // over-long number line whose CR LF must not cost the 7 its own line.
    auto f = vtest::StreamOf(std::string(300, 'n') + "\n" + digits + "\r\n7\n-2.5\n");
    char name[255];
    c.ReadString(name, sizeof name, f.get());
    EXPECT_EQ(std::strlen(name), 254u);
    c.ReadInt(f.get()); // 80 digits: a number line keeps 49 of them
    EXPECT_EQ(c.ReadInt(f.get()), 7);
    EXPECT_EQ(c.ReadFloat(f.get()), -2.5f);
    EXPECT_FALSE(c.StreamFailed());
}

TEST(TextLines, NumbersAtTheEnd) {
    RescueIOContext c;
    // A last line closed by the end of the stream is a value; the read
    // after it fails and reads 0.
    auto f = vtest::StreamOf("12\n34");
    EXPECT_EQ(c.ReadInt(f.get()), 12);
    EXPECT_EQ(c.ReadInt(f.get()), 34);
    EXPECT_FALSE(c.StreamFailed());
    EXPECT_EQ(c.ReadInt(f.get()), 0);
    EXPECT_TRUE(c.StreamFailed());
}

TEST(TextLines, BufferSizeBelowOneIsRefused) {
    for (int binary = 0; binary < 2; ++binary) {
        RescueIOContext c;
        c.BinaryFlag = static_cast<int16_t>(binary);
        // In both forms the stream holds a readable string, yet each call must be refused before
        // the stream moves.
        auto f = vtest::StreamOf(binary ? BEString("abc") : "abc\n");
        char buffer[4] = "zz";
        EXPECT_EQ(c.ReadString(buffer, 0, f.get()), nullptr);
        EXPECT_EQ(c.ReadString(buffer, -5, f.get()), nullptr);
        EXPECT_EQ(c.ReadString(nullptr, 4, f.get()), nullptr);
        EXPECT_STREQ(buffer, "zz");
        EXPECT_EQ(std::ftell(f.get()), 0);
    }
}

// ---------------------------------------------------------------------------
// Binary strings

TEST(BinaryStrings, AlwaysTerminatedAndSkippedWhole) {
    // size is the buffer size passed and text what the buffer holds afterwards. A stored length
    // longer than the buffer keeps size - 1 characters and skips the rest, and a missing NUL still
    // leaves a terminated buffer. A stored length beyond the stream keeps what was there and
    // fails.
    struct Case {
        const char* name;
        std::string bytes;
        int size;
        std::string text;
        bool failed;
    } cases[] = {
        {"fits", BEString("abc"), 10, "abc", false},
        {"exact", BEString("abc"), 4, "abc", false},
        {"longer than the buffer", BEString("0123456789"), 5, "0123", false},
        {"stored length 0", BE16(0), 10, "", false},
        {"missing NUL", BE16(3) + "abc", 10, "abc", false},
        {"missing NUL, full buffer", BE16(3) + "abc", 3, "ab", false},
        {"size 1", BEString("ab"), 1, "", false},
        {"short read", BE16(10) + "abc", 20, "abc", true},
        {"no length", "\x01"s, 20, "", true},
    };
    for (const Case& k : cases) {
        RescueIOContext c;
        Binary(c);
        // A value follows, except where the string itself is cut short.
        auto f = vtest::StreamOf(k.failed ? k.bytes : k.bytes + BE32(1234));
        // The buffer is one byte larger than the size passed and filled with 'X', so text written
        // past size would show in the comparison.
        std::vector<char> buffer(k.size + 1, 'X');
        EXPECT_EQ(c.ReadString(buffer.data(), k.size, f.get()), buffer.data()) << k.name;
        EXPECT_EQ(std::string(buffer.data()), k.text) << k.name;
        if (!k.failed) {
            EXPECT_EQ(c.ReadInt(f.get()), 1234) << k.name;
        }
        EXPECT_EQ(c.StreamFailed(), k.failed) << k.name;
    }
}

TEST(BinaryStrings, LengthsOf32768AndMoreAreUnsigned) {
    RescueIOContext c;
    Binary(c);
    std::string big(40000, 'x');
    // The 'y' lies far beyond the first 254 characters, so the short read below must show only
    // x's.
    big[39998] = 'y';
    auto written = Written(c, [&](auto& x, FILE* f) { x.WriteString(big.c_str(), f); });
    // 40,000 characters plus the NUL make a length of 40,001, above 32,767, so the two length
    // bytes must be read unsigned.
    ASSERT_EQ(written.size(), 2u + 40001u);
    EXPECT_EQ(written.substr(0, 2), BE16(40001));
    auto f = vtest::StreamOf(written + written + BE32(5));
    std::vector<char> whole(40001);
    EXPECT_STREQ(c.ReadString(whole.data(), 40001, f.get()), big.c_str());
    char name[255];
    // The second copy, read into 255 bytes, keeps 254 and skips the other 39,747 bytes, so the 5
    // comes next.
    c.ReadString(name, sizeof name, f.get());
    EXPECT_EQ(std::string(name), std::string(254, 'x'));
    EXPECT_EQ(c.ReadInt(f.get()), 5);
    EXPECT_FALSE(c.StreamFailed());
}

// ---------------------------------------------------------------------------
// Reversal and flips

TEST(Flips, ReverseAndSwap) {
    uint8_t bytes[] = {1, 2, 3, 4, 5};
    // SwapBytes reverses only the first n bytes: 1 2 3 4 become 4 3 2 1 and the fifth stays.
    RescueSwapBytes(bytes, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{4, 3, 2, 1, 5}));
    // ReverseBytes over all five turns 4 3 2 1 5 into 5 1 2 3 4.
    RescueReverseBytes(bytes, 5);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{5, 1, 2, 3, 4}));
    uint16_t shorts[] = {1, 2, 3};
    RescueReverseShorts(shorts, 3);
    EXPECT_EQ(shorts[0], 3);
    int32_t ints[] = {1, 2};
    RescueReverseInts(ints, 2);
    EXPECT_EQ(ints[0], 2);
    float floats[] = {1, 2, 3, 4};
    RescueReverseFloats(floats, 4);
    EXPECT_EQ(floats[0], 4);
    EXPECT_EQ(floats[3], 1);
    // Counts of 0 and -1 leave the values as they were.
    RescueReverseInts(ints, 0);
    RescueReverseInts(ints, -1);
    EXPECT_EQ(ints[0], 2);
}

TEST(Flips, TwoAndThreeDimensions) {
    // 2 rows of 3.
    int32_t grid[] = {1, 2, 3, 4, 5, 6};
    // The arguments are the grid, then the flag and size of the fast index, then those of the slow
    // one: flipping i reverses each row of 3, and flipping j swaps the two rows.
    RescueFlip2DInts(grid, 1, 3, 0, 2);
    EXPECT_EQ(std::vector<int32_t>(grid, grid + 6), (std::vector<int32_t>{3, 2, 1, 6, 5, 4}));
    // Flipping only j on the grid flipped above swaps its rows, giving 6 5 4 and then 3 2 1.
    RescueFlip2DInts(grid, 0, 3, 1, 2);
    EXPECT_EQ(std::vector<int32_t>(grid, grid + 6), (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));
    // Only the low byte of a flag counts.
    RescueFlip2DInts(grid, 256, 3, 512, 2);
    // 256 and 512 both have a low byte of 0, so nothing flips and 6 stays first.
    EXPECT_EQ(grid[0], 6);
    float fgrid[] = {1, 2, 3, 4};
    RescueFlip2DFloats(fgrid, 1, 2, 1, 2);
    EXPECT_EQ(std::vector<float>(fgrid, fgrid + 4), (std::vector<float>{4, 3, 2, 1}));
    uint8_t bgrid[] = {1, 2, 3, 4};
    // Flipping only j of a 2 × 2 grid swaps its rows: 3 4 1 2.
    RescueFlip2DBytes(bgrid, 0, 2, 1, 2);
    EXPECT_EQ(std::vector<uint8_t>(bgrid, bgrid + 4), (std::vector<uint8_t>{3, 4, 1, 2}));
    uint16_t sgrid[] = {1, 2, 3, 4};
    // Flipping only i swaps within each row: 2 1 4 3.
    RescueFlip2DShorts(sgrid, 1, 2, 0, 2);
    EXPECT_EQ(std::vector<uint16_t>(sgrid, sgrid + 4), (std::vector<uint16_t>{2, 1, 4, 3}));

    // 2 layers of 2 rows of 2: value = 100 k + 10 j + i.
    auto cube = [] {
        // i varies fastest in memory, then j, then k.
        std::vector<int32_t> v;
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) v.push_back(100 * k + 10 * j + i);
        return v;
    };
    // Flipping i swaps neighbours, j swaps pairs two apart and k swaps the two layers; all three
    // together reverse the whole cube.
    struct Case {
        int fi, fj, fk;
        std::vector<int32_t> expected;
    } cases[] = {
        {1, 0, 0, {1, 0, 11, 10, 101, 100, 111, 110}},
        {0, 1, 0, {10, 11, 0, 1, 110, 111, 100, 101}},
        {0, 0, 1, {100, 101, 110, 111, 0, 1, 10, 11}},
        {1, 1, 1, {111, 110, 101, 100, 11, 10, 1, 0}},
    };
    for (const Case& k : cases) {
        auto v = cube();
        RescueFlip3DInts(v.data(), k.fi, 2, k.fj, 2, k.fk, 2);
        EXPECT_EQ(v, k.expected);
        const auto fresh = cube();
        std::vector<float> fv(fresh.begin(), fresh.end());
        RescueFlip3DFloats(fv.data(), k.fi, 2, k.fj, 2, k.fk, 2);
        // The float flip is checked against the same expected order, converted back to ints.
        EXPECT_EQ(std::vector<int32_t>(fv.begin(), fv.end()), k.expected);
    }
    uint8_t b3[] = {1, 2, 3, 4, 5, 6, 7, 8};
    RescueFlip3DBytes(b3, 0, 2, 0, 2, 1, 2);
    // Flipping k of 1 to 8 brings the second layer first, so 5 leads.
    EXPECT_EQ(b3[0], 5);
    uint16_t s3[] = {1, 2, 3, 4, 5, 6, 7, 8};
    RescueFlip3DShorts(s3, 1, 2, 0, 2, 0, 2);
    // Flipping i swaps each pair of neighbours, so 2 leads.
    EXPECT_EQ(s3[0], 2);
    // Non-positive sizes leave the values alone.
    RescueFlip3DShorts(s3, 1, 0, 1, 2, 1, 2);
    // A size of 0 for i leaves s3 untouched even with every flag set.
    EXPECT_EQ(s3[0], 2);
}
