// The bulk paths of the value encoding against the definitions they stand
// for, on random data with a fixed seed: array readers and writers against
// loops of single-value operations, text parsing against the scanf
// conversions and text formatting against printf.

#include "TestFiles.h"
#include "ValueReference.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Equal, or where the two texts first differ (large texts are not diffed).
::testing::AssertionResult SameText(const std::string& a, const std::string& b) {
    // Returns success on equality. Otherwise it counts the common prefix and prints 80 characters
    // of both texts, starting 40 before the first difference, or from 0 when the difference lies
    // within the first 40; a difference at 100 shows characters 60 to 139.
    if (a == b) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure()
           << "sizes " << a.size() << " and " << b.size() << ", first difference at " << at
           << ":\n  " << ::testing::PrintToString(a.substr(from, 80)) << "\n  "
           << ::testing::PrintToString(b.substr(from, 80));
}

// One generator with a fixed seed is created on first use and shared by every helper and test in
// the process, so the data each test sees depends on the draws made before it.
std::mt19937& Random() {
    static std::mt19937 generator(20240531);
    return generator;
}

int Uniform(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(Random());
}
bool Chance(double p) {
    return std::bernoulli_distribution(p)(Random());
}

template <typename T> T RandomBits() {
    T value;
    // Two 32-bit draws fill 64 bits, and the first sizeof(T) bytes of them become the value, so
    // any bit pattern, NaN and infinity included, can appear for T of up to 8 bytes.
    uint64_t bits = (static_cast<uint64_t>(Random()()) << 32) | Random()();
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

// A value of the element type: mostly ordinary numbers, with the special
// ones (NaN, -0, infinities, subnormals, extremes) mixed in.
template <typename T> T RandomValue() {
    if constexpr (std::is_floating_point_v<T>) {
        // Ten equal cases: one raw bit pattern, one quiet NaN, one zero of either sign, one
        // infinity or a multiple of 1 to 99 of the smallest subnormal, and six uniform values
        // within ±1e6.
        switch (Uniform(0, 9)) {
        case 0:
            return RandomBits<T>();
        case 1:
            return std::numeric_limits<T>::quiet_NaN();
        case 2:
            return Chance(0.5) ? T(-0.0) : T(0.0);
        case 3:
            return Chance(0.5) ? std::numeric_limits<T>::infinity()
                               : std::numeric_limits<T>::denorm_min() * T(Uniform(1, 99));
        default:
            return static_cast<T>(std::uniform_real_distribution<double>(-1e6, 1e6)(Random()));
        }
    } else {
        // Integers are raw bits one time in five; of the rest, half lie in 0 to 255 and half
        // within ±100000.
        if (Chance(0.2)) return RandomBits<T>();
        if (Chance(0.5)) return static_cast<T>(Uniform(0, 255));
        return static_cast<T>(Uniform(-100000, 100000));
    }
}

// Runs and literal groups of many lengths, around the 250 boundary too.
template <typename T> std::vector<T> RandomArray(int approximate) {
    std::vector<T> values;
    const int lengths[] = {1, 2, 3, 249, 250, 251, 252, 300};
    while (static_cast<int>(values.size()) < approximate) {
        // Three groups in ten take a length from the list, the others 1 to 20. Each group is
        // either one value repeated n times or n separate values, so the array may pass
        // approximate by up to 299 elements.
        int n = Chance(0.3) ? lengths[Uniform(0, 7)] : Uniform(1, 20);
        if (Chance(0.5)) {
            T v = RandomValue<T>();
            values.insert(values.end(), n, v);
        } else {
            for (int i = 0; i < n; ++i) values.push_back(RandomValue<T>());
        }
    }
    return values;
}

// A form of file to read and write.
struct Config {
    const char* name;
    int16_t binary;
    int readVersion;
    uint8_t swapOnWrite;
    int32_t intWidth;
    int16_t intSwap;
    // The width and swap fields go to both the signed and the unsigned settings, so the two
    // integer kinds are always tested in the same byte form.
    void Apply(RescueIOContext& c) const {
        c.BinaryFlag = binary;
        c.ReadFileVersion = readVersion;
        c.SwapOnWrite = swapOnWrite;
        c.IntWidth = c.UnsignedWidth = intWidth;
        c.IntSwap = c.UnsignedSwap = intSwap;
    }
};

// Columns: name, binary, read version, SwapOnWrite, int width, int swap. The one text form is
// followed by binary forms that each change one or two of the last four columns from the second
// row.
const Config kConfigs[] = {
    {"text", 0, 37, 1, 4, 1},
    {"binary", 1, 37, 1, 4, 1},
    {"binary version 5", 1, 5, 1, 4, 1},
    {"binary unswapped", 1, 37, 0, 4, 0},
    {"binary 8-byte integers", 1, 37, 1, 8, 1},
    {"binary 8-byte little-endian integers", 1, 37, 1, 8, 0},
};

// The single-value and array operations of one element type.
template <typename T> struct Ops;

// Bytes, ushorts and unsigneds have runLength false, so CheckType uses only their plain arrays,
// and their array wrappers ignore the run-length argument.
template <> struct Ops<uint8_t> {
    static constexpr bool runLength = false;
    static uint8_t Read(RescueIOContext& c, FILE* f) { return c.ReadByte(f); }
    static void Write(RescueIOContext& c, uint8_t v, FILE* f) { c.WriteByte(v, f); }
    static void ReadArray(RescueIOContext& c, uint8_t* v, int n, int, FILE* f) {
        c.ReadByteArray(v, n, f);
    }
    static void WriteArray(RescueIOContext& c, const uint8_t* v, int n, int, FILE* f) {
        c.WriteByteArray(v, n, f);
    }
};
template <> struct Ops<uint16_t> {
    static constexpr bool runLength = false;
    static uint16_t Read(RescueIOContext& c, FILE* f) { return c.ReadUShort(f); }
    static void Write(RescueIOContext& c, uint16_t v, FILE* f) { c.WriteUShort(v, f); }
    static void ReadArray(RescueIOContext& c, uint16_t* v, int n, int, FILE* f) {
        c.ReadUShortArray(v, n, f);
    }
    static void WriteArray(RescueIOContext& c, const uint16_t* v, int n, int, FILE* f) {
        c.WriteUShortArray(v, n, f);
    }
};
template <> struct Ops<uint32_t> {
    static constexpr bool runLength = false;
    static uint32_t Read(RescueIOContext& c, FILE* f) { return c.ReadUnsigned(f); }
    static void Write(RescueIOContext& c, uint32_t v, FILE* f) { c.WriteUnsigned(v, f); }
    static void ReadArray(RescueIOContext& c, uint32_t* v, int n, int, FILE* f) {
        c.ReadUnsignedArray(v, n, f);
    }
    static void WriteArray(RescueIOContext& c, const uint32_t* v, int n, int, FILE* f) {
        c.WriteUnsignedArray(v, n, f);
    }
};
template <> struct Ops<int32_t> {
    static constexpr bool runLength = true;
    static int32_t Read(RescueIOContext& c, FILE* f) { return c.ReadInt(f); }
    static void Write(RescueIOContext& c, int32_t v, FILE* f) { c.WriteInt(v, f); }
    // A nonzero run-length argument selects the run-length reader; zero selects the plain one,
    // which takes no such argument.
    static void ReadArray(RescueIOContext& c, int32_t* v, int n, int rl, FILE* f) {
        if (rl) {
            c.ReadIntArray(v, n, rl, f);
        } else {
            c.ReadPlainIntArray(v, n, f);
        }
    }
    static void WriteArray(RescueIOContext& c, const int32_t* v, int n, int rl, FILE* f) {
        if (rl) {
            c.WriteIntArray(v, n, rl, f);
        } else {
            c.WritePlainIntArray(v, n, f);
        }
    }
};
template <> struct Ops<float> {
    static constexpr bool runLength = true;
    static float Read(RescueIOContext& c, FILE* f) { return c.ReadFloat(f); }
    static void Write(RescueIOContext& c, float v, FILE* f) { c.WriteFloat(v, f); }
    static void ReadArray(RescueIOContext& c, float* v, int n, int rl, FILE* f) {
        c.ReadFloatArray(v, n, rl, f);
    }
    static void WriteArray(RescueIOContext& c, const float* v, int n, int rl, FILE* f) {
        c.WriteFloatArray(v, n, rl, f);
    }
};
template <> struct Ops<double> {
    static constexpr bool runLength = true;
    static double Read(RescueIOContext& c, FILE* f) { return c.ReadDouble(f); }
    static void Write(RescueIOContext& c, double v, FILE* f) { c.WriteDouble(v, f); }
    static void ReadArray(RescueIOContext& c, double* v, int n, int rl, FILE* f) {
        c.ReadDoubleArray(v, n, rl, f);
    }
    static void WriteArray(RescueIOContext& c, const double* v, int n, int rl, FILE* f) {
        c.WriteDoubleArray(v, n, rl, f);
    }
};

// Everything a read leaves behind.
struct Outcome {
    std::string values; // the bytes of the target array, guard included
    // failed and position are the context's failed flag and the stream offset after the read;
    // thrown is the message of any RescueException, and empty when none is thrown.
    bool failed;
    long position;
    std::string thrown;
    bool operator==(const Outcome&) const = default;
};

template <typename T, typename Read>
Outcome ReadWith(const Config& config, const std::string& data, int count, Read read) {
    RescueIOContext c;
    config.Apply(c);
    auto f = vtest::StreamOf(data);
    // Four guard elements past count are filled with 0xa5 bytes along with the target, so a reader
    // that writes too far or leaves an element unset shows up in the compared bytes.
    std::vector<T> values(static_cast<size_t>(count) + 4);
    std::memset(values.data(), 0xa5, values.size() * sizeof(T));
    std::string thrown;
    try {
        read(c, values.data(), count, f.get());
    } catch (const RescueException& e) {
        thrown = e.what();
    }
    return {std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)),
            c.StreamFailed(), std::ftell(f.get()), thrown};
}

template <typename T>
void CompareReads(const Config& config, const std::string& data, int count, int runLength,
                  const std::string& label) {
    // The bulk reader and the vref reference, built from single-value reads, each run on their own
    // stream of the same data with a fresh context.
    Outcome bulk = ReadWith<T>(config, data, count, [&](auto& c, T* v, int n, FILE* f) {
        Ops<T>::ReadArray(c, v, n, runLength, f);
    });
    Outcome single = ReadWith<T>(config, data, count, [&](auto& c, T* v, int n, FILE* f) {
        auto one = [&] { return Ops<T>::Read(c, f); };
        if (runLength) {
            vref::ReadRunLength(c, v, n, f, one);
        } else {
            vref::ReadEach(c, v, n, one);
        }
    });
    ASSERT_EQ(bulk.thrown, single.thrown) << label;
    ASSERT_EQ(bulk.failed, single.failed) << label;
    ASSERT_EQ(bulk.position, single.position) << label;
    ASSERT_TRUE(bulk.values == single.values) << label << ": values differ";
}

// approximate: the array size; cuts: how many cut-off copies are read.
template <typename T> void CheckType(const char* typeName, int approximate, int cuts) {
    for (const Config& config : kConfigs) {
        for (int runLength = 0; runLength <= (Ops<T>::runLength ? 1 : 0); ++runLength) {
            std::vector<T> values = RandomArray<T>(approximate);
            const int n = static_cast<int>(values.size());
            std::string label = std::string(typeName) + ", " + config.name +
                                (runLength ? ", run-length" : ", plain");
            // The array writer writes what the single-value writes write.
            RescueIOContext c;
            config.Apply(c);
            auto bulkFile = vtest::EmptyStream();
            Ops<T>::WriteArray(c, values.data(), n, runLength, bulkFile.get());
            auto singleFile = vtest::EmptyStream();
            auto one = [&](T v) { Ops<T>::Write(c, v, singleFile.get()); };
            if (runLength) {
                vref::WriteRunLength(c, values.data(), n, singleFile.get(), one);
            } else {
                for (T v : values) one(v);
            }
            const std::string written = vtest::Contents(bulkFile.get());
            ASSERT_TRUE(SameText(written, vtest::Contents(singleFile.get()))) << label;

            // The readers agree on the whole data, on cut-off data and on
            // garbage.
            CompareReads<T>(config, written, n, runLength, label);
            // A count 7 larger than the number of written values makes both readers run off the
            // end of the data.
            CompareReads<T>(config, written, n + 7, runLength, label + ", count too large");
            for (int cut = 0; cut < cuts; ++cut) {
                // Each cut keeps a random prefix shorter than the whole; when nothing was written
                // the prefix is empty.
                size_t at = written.empty() ? 0 : Random()() % written.size();
                CompareReads<T>(config, written.substr(0, at), n, runLength,
                                label + ", cut at " + std::to_string(at));
            }
            for (int trial = 0; trial < 6; ++trial) {
                // Garbage is 0 to 400 bytes, one in five drawn from 250 to 255 and the rest from
                // the whole byte range.
                std::string garbage(static_cast<size_t>(Uniform(0, 400)), '\0');
                for (char& ch : garbage) {
                    ch = static_cast<char>(Chance(0.2) ? Uniform(250, 255) : Uniform(0, 255));
                }
                // For the text form, about 30% of the bytes become newlines and 56% become digits,
                // so many lines look like numbers and reach the parsers' number paths.
                if (!config.binary) {
                    for (char& ch : garbage) {
                        if (Chance(0.3))
                            ch = '\n';
                        else if (Chance(0.8))
                            ch = static_cast<char>('0' + Uniform(0, 9));
                    }
                }
                CompareReads<T>(config, garbage, Uniform(0, 300), runLength, label + ", garbage");
            }
        }
    }
}

} // namespace

// Arrays of a few thousand values, read whole, cut off at many places and
// as garbage; then arrays larger than the readers' and writers' blocks
// (256 KiB of binary data, 64 KiB of text).
template <typename T> void CheckTypeAtTwoSizes(const char* typeName) {
    // The second size is 340 KiB of elements, 348160 one-byte elements or 43520 doubles, and it
    // gets 2 cuts instead of 12.
    CheckType<T>(typeName, 3000, 12);
    CheckType<T>(typeName, static_cast<int>(340 * 1024 / sizeof(T)), 2);
}

TEST(FastPaths, ByteArraysAgreeWithSingleValues) {
    CheckTypeAtTwoSizes<uint8_t>("bytes");
}
TEST(FastPaths, UShortArraysAgreeWithSingleValues) {
    CheckTypeAtTwoSizes<uint16_t>("ushorts");
}
TEST(FastPaths, UnsignedArraysAgreeWithSingleValues) {
    CheckTypeAtTwoSizes<uint32_t>("unsigneds");
}
TEST(FastPaths, IntArraysAgreeWithSingleValues) {
    CheckTypeAtTwoSizes<int32_t>("ints");
}
TEST(FastPaths, FloatArraysAgreeWithSingleValues) {
    CheckTypeAtTwoSizes<float>("floats");
}
TEST(FastPaths, DoubleArraysAgreeWithSingleValues) {
    CheckTypeAtTwoSizes<double>("doubles");
}

// ---------------------------------------------------------------------------
// Text numbers against the C library

namespace {

std::string RandomDigits(int lo, int hi) {
    std::string s;
    int n = Uniform(lo, hi);
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + Uniform(0, 9));
    return s;
}

// Lines of every shape a number line may have.
std::string RandomNumberLine() {
    char buffer[64];
    // Cases 0 to 2 of six are printf output: a random float bit pattern at %.9g, a double at
    // %.17g, or a 32-bit integer.
    switch (Uniform(0, 5)) {
    case 0:
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(RandomBits<float>()));
        return buffer;
    case 1:
        std::snprintf(buffer, sizeof buffer, "%.17g", RandomBits<double>());
        return buffer;
    case 2:
        return std::to_string(static_cast<int32_t>(Random()()));
    default:
        break;
    }
    if (Chance(0.15)) {
        // Halfway between two floats, or right beside it: integers above
        // 2^24 and short fractions.
        double wide = std::ldexp(1.0 + Uniform(0, 1 << 23) / double(1 << 23), Uniform(24, 40));
        double ulp = std::ldexp(1.0, std::ilogb(wide) - 23);
        double halfway = wide + ulp / 2 + (Chance(0.5) ? 0 : Uniform(-2, 2) * std::ldexp(ulp, -30));
        // Half of these are scaled down by 2^-24 to 2^-40 into fractions, then printed with 0 to
        // 22 decimals, which can round them off the midpoint.
        if (Chance(0.5)) halfway = std::ldexp(halfway, -Uniform(24, 40));
        std::snprintf(buffer, sizeof buffer, "%.*f", Uniform(0, 22), halfway);
        return buffer;
    }
    std::string s;
    // Built lines may start with blanks and a sign. They then hold plain, decimal or dot-leading
    // digits, an inf or nan word, a 0x prefix with an optional p exponent, up to 25 digits (beyond
    // the integer ranges), or a short decimal.
    if (Chance(0.1)) s += Chance(0.5) ? " " : "\t ";
    if (Chance(0.3))
        s += "-";
    else if (Chance(0.1))
        s += "+";
    switch (Uniform(0, 7)) {
    case 0:
        s += RandomDigits(1, 12);
        break;
    case 1:
        s += RandomDigits(1, 8) + "." + RandomDigits(0, 10);
        break;
    case 2:
        s += "." + RandomDigits(0, 6);
        break;
    case 3:
        s += Chance(0.5) ? "inf" : (Chance(0.5) ? "nan" : "Infinity");
        break;
    case 4:
        s += "0x" + RandomDigits(1, 6) + (Chance(0.5) ? "p-3" : "");
        break;
    case 5:
        s += RandomDigits(1, 25);
        break;
    default:
        s += RandomDigits(1, 3) + "." + RandomDigits(1, 3);
        break;
    }
    // The exponent may have no digits after 'e' and its sign, and the tail adds 1 to 4 characters
    // that a number parse must either stop at or take in.
    if (Chance(0.3)) {
        s += Chance(0.5) ? "e" : "E";
        if (Chance(0.5)) s += Chance(0.5) ? "-" : "+";
        s += RandomDigits(0, 3);
    }
    if (Chance(0.2)) {
        const char tails[] = "abc xyz,+-.e9";
        int n = Uniform(1, 4);
        for (int i = 0; i < n; ++i) s += tails[Uniform(0, sizeof tails - 2)];
    }
    return s;
}

// Any two NaNs match whatever their payloads; other floats must match bit for bit, so -0 and +0
// differ.
template <typename T> bool SameValue(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
        return std::memcmp(&a, &b, sizeof a) == 0;
    } else {
        return a == b;
    }
}

} // namespace

TEST(FastPaths, TextNumbersParseAsTheScanfConversions) {
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) lines.push_back(RandomNumberLine());
    std::string text;
    for (const std::string& line : lines) text += line + "\n";

    RescueIOContext c;
    // The text is repeated six times, and each loop below reads the next copy from the same
    // stream, in loop order.
    auto f = vtest::StreamOf(text + text + text + text + text + text);
    auto scan = [](const std::string& line, const char* format, auto zero) {
        auto value = zero;
        if (std::sscanf(line.c_str(), format, &value) != 1) return zero;
        return value;
    };
    for (const std::string& line : lines) {
        unsigned short hu = scan(line, "%hu", static_cast<unsigned short>(0));
        // ReadByte is expected to give the %hu conversion cut to its low 8 bits.
        ASSERT_EQ(c.ReadByte(f.get()), hu & 0xff) << line;
    }
    for (const std::string& line : lines) {
        ASSERT_EQ(c.ReadUShort(f.get()), scan(line, "%hu", static_cast<unsigned short>(0))) << line;
    }
    for (const std::string& line : lines) {
        ASSERT_EQ(c.ReadUnsigned(f.get()), scan(line, "%u", 0u)) << line;
    }
    for (const std::string& line : lines) {
        // ReadInt is expected to match strtol converted to int32_t.
        ASSERT_EQ(c.ReadInt(f.get()), static_cast<int32_t>(std::strtol(line.c_str(), nullptr, 10)))
            << line;
    }
    for (const std::string& line : lines) {
        // Floats and doubles go through SameValue, so the sign of zero and NaN-ness must also
        // match.
        ASSERT_TRUE(SameValue(c.ReadFloat(f.get()), scan(line, "%g", 0.0f))) << line;
    }
    for (const std::string& line : lines) {
        ASSERT_TRUE(SameValue(c.ReadDouble(f.get()), scan(line, "%lg", 0.0))) << line;
    }
    EXPECT_FALSE(c.StreamFailed());
}

TEST(FastPaths, TextNumbersFormatAsPrintf) {
    RescueIOContext c;
    auto f = vtest::EmptyStream();
    std::string expected;
    char buffer[64];
    std::vector<float> floats;
    std::vector<double> doubles;
    // Odd iterations take raw bit patterns, even ones the mix of special and ordinary values; each
    // iteration writes seven values, one per line.
    for (int i = 0; i < 20000; ++i) {
        float fv = i % 2 ? RandomBits<float>() : RandomValue<float>();
        double dv = i % 2 ? RandomBits<double>() : RandomValue<double>();
        int32_t iv = static_cast<int32_t>(Random()());
        uint32_t uv = Random()();
        uint16_t sv = static_cast<uint16_t>(uv);
        c.WriteFloat(fv, f.get());
        c.WriteDouble(dv, f.get());
        c.WriteInt(iv, f.get());
        c.WriteUnsigned(uv, f.get());
        c.WriteUShort(sv, f.get());
        c.WriteFlag(static_cast<int16_t>(sv), f.get());
        c.WriteByte(static_cast<uint8_t>(uv), f.get());
        floats.push_back(fv);
        doubles.push_back(dv);
        if (std::isnan(fv)) {
            expected += "0\n";
        } else {
            std::snprintf(buffer, sizeof buffer, "%.9g\n", static_cast<double>(fv));
            expected += buffer;
        }
        if (std::isnan(dv)) {
            expected += "0\n";
        } else {
            std::snprintf(buffer, sizeof buffer, "%.15lg\n", dv);
            expected += buffer;
        }
        // The flag is expected as %d of the ushort's int16_t value, and the byte as %hu of the low
        // 8 bits of uv.
        std::snprintf(buffer, sizeof buffer, "%d\n%u\n%hu\n%d\n%hu\n", iv, uv, sv,
                      static_cast<int>(static_cast<int16_t>(sv)),
                      static_cast<unsigned short>(static_cast<uint8_t>(uv)));
        expected += buffer;
    }
    EXPECT_TRUE(SameText(vtest::Contents(f.get()), expected));

    // Floats written as "%.9g" read back exactly.
    std::rewind(f.get());
    for (size_t i = 0; i < floats.size(); ++i) {
        float back = c.ReadFloat(f.get());
        if (!std::isnan(floats[i])) {
            ASSERT_TRUE(SameValue(back, floats[i])) << floats[i];
        }
        // ReadInt passes over the other six lines of the iteration: the double, int, unsigned,
        // ushort, flag and byte.
        for (int skip = 0; skip < 6; ++skip) c.ReadInt(f.get());
    }
}

// Number lines of exactly the number buffer's 50 characters, and one on
// either side, after another value (so that the line lies in the stream's
// buffer): the single-value reads and the array reads both give the
// conversion of the first 49 characters, as the line reader keeps them.
TEST(FastPaths, NumberLinesAroundTheBufferSize) {
    // Four lines per length, each exactly that many characters long: a fraction with its 1 last, a
    // 1 and a 5 around zeros, a negative 7, and zeros ending in 123456789.
    for (int length : {49, 50, 51}) {
        const std::string lines[] = {
            "0." + std::string(static_cast<size_t>(length - 3), '0') + "1",
            "1" + std::string(static_cast<size_t>(length - 2), '0') + "5",
            "-" + std::string(static_cast<size_t>(length - 2), '0') + "7",
            std::string(static_cast<size_t>(length - 9), '0') + "123456789",
        };
        for (const std::string& line : lines) {
            ASSERT_EQ(static_cast<int>(line.size()), length);
            const std::string data = "1\n" + line + "\n2\n";
            size_t at = 2;
            // The expected text comes from vref's line model, read from offset 2 (after "1\n")
            // with a 50-character buffer. At length 50, keeping 49 characters drops the final "1"
            // of "0." plus 47 zeros, so the expected double is 0, not 1e-48.
            const std::string kept = vref::ReadLineModel(data, &at, 50).text;
            const std::string label = std::to_string(length) + " characters: " + line;
            // Each expectation is the C conversion of the kept text, or 0 when nothing converts;
            // the int follows strtol.
            float f = 0;
            if (std::sscanf(kept.c_str(), "%g", &f) != 1) f = 0;
            double d = 0;
            if (std::sscanf(kept.c_str(), "%lg", &d) != 1) d = 0;
            const auto i = static_cast<int32_t>(std::strtol(kept.c_str(), nullptr, 10));
            unsigned u = 0;
            if (std::sscanf(kept.c_str(), "%u", &u) != 1) u = 0;

            auto check = [&](auto expected, auto readOne, auto readArray) {
                RescueIOContext c;
                auto single = vtest::StreamOf(data);
                // The first read consumes "1", so the long line is read from the stream's buffer
                // after another value.
                readOne(c, single.get());
                EXPECT_TRUE(SameValue(readOne(c, single.get()), expected)) << label;
                RescueIOContext b;
                auto bulk = vtest::StreamOf(data);
                decltype(expected) values[3] = {};
                readArray(b, values, bulk.get());
                EXPECT_TRUE(SameValue(values[1], expected)) << label;
                // The 2 after the long line checks that the rest of that line was consumed.
                EXPECT_EQ(values[2], decltype(expected)(2)) << label;
            };
            check(
                f, [](RescueIOContext& c, FILE* s) { return c.ReadFloat(s); },
                [](RescueIOContext& c, float* v, FILE* s) { c.ReadFloatArray(v, 3, 0, s); });
            check(
                d, [](RescueIOContext& c, FILE* s) { return c.ReadDouble(s); },
                [](RescueIOContext& c, double* v, FILE* s) { c.ReadDoubleArray(v, 3, 0, s); });
            check(
                i, [](RescueIOContext& c, FILE* s) { return c.ReadInt(s); },
                [](RescueIOContext& c, int32_t* v, FILE* s) { c.ReadPlainIntArray(v, 3, s); });
            check(
                static_cast<uint32_t>(u),
                [](RescueIOContext& c, FILE* s) { return c.ReadUnsigned(s); },
                [](RescueIOContext& c, uint32_t* v, FILE* s) { c.ReadUnsignedArray(v, 3, s); });
        }
    }
}

// Int lines of every digit count up to eleven, signed and not, closed by
// each line end and by other characters, in the stream's buffer: the array
// read gives what the single-value reads give.
TEST(FastPaths, IntLinesOfEveryDigitCount) {
    std::string data = "5\n";
    int count = 1;
    for (int digits = 1; digits <= 11; ++digits) {
        for (const char* sign : {"", "-"}) {
            // The "\n\r" ending leaves its '\r' at the start of the next line.
            for (const char* end : {"\n", "\r\n", "\n\r", "x\n", " 4\n", "5\n\n", ".5\n"}) {
                std::string number;
                // Digits run 1, 8, 6, 4, 2, 9, 7, 5, 3, 1, 8, so no number holds a zero and only
                // the 11-digit one exceeds 32 bits.
                for (int k = 0; k < digits; ++k) number += static_cast<char>('1' + (k * 7) % 9);
                data += sign + number + end;
                ++count;
                // With "5\n", one line per number, and the extra empty line of each "5\n\n"
                // ending, count reaches 1 + 154 + 22 = 177.
                if (std::string(end) == "5\n\n") ++count; // the empty line reads as 0
            }
        }
    }
    for (const Config& config : kConfigs) {
        if (config.binary) continue;
        CompareReads<int32_t>(config, data, count, 0, "int lines");
        CompareReads<uint32_t>(config, data, count, 0, "unsigned lines");
    }
}
