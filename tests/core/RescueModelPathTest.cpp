// Locating a model's main file from a path, probing its header and decoding
// the code-version trailer of binary main files.

#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using vtest::TempDir;
using vtest::WriteFile;

namespace {

// Creates one directory level only, so a case must list a parent directory before anything inside
// it. A failing mkdir stops the current test and reports the path.
void MakeDirectory(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// Wraps the path in a RescueString, lets ResolveModelPath rewrite it in place and returns the
// resulting text. The create and binary flags default to 0, so the table cases test plain
// resolution without asking for a file to be created.
std::string Resolve(RescueIOContext& context, const std::string& path, int16_t create = 0,
                    int16_t binary = 0) {
    RescueString string(path.c_str());
    context.ResolveModelPath(string, create, binary);
    return string.GetText();
}

// --- path resolution ----------------------------------------------------------

struct PathCase {
    // Used as the test name suffix by the name generator at the end of the instantiation.
    const char* name;
    std::vector<std::string> files; // created below the directory (dirs end in "/")
    // Path relative to the temporary directory, handed to the resolver after joining.
    std::string given;
    std::string expected;
};

class ModelPath : public ::testing::TestWithParam<PathCase> {};

// Builds the listed entries under a fresh temporary directory, then checks that resolving the
// given relative path yields the expected one, both joined onto the same directory.
TEST_P(ModelPath, ResolvesToTheMainFile) {
    const PathCase& c = GetParam();
    TempDir dir;
    for (const std::string& file : c.files) {
        // An entry ending in a slash is a directory: the slash is cut off before mkdir. Every
        // other entry becomes a file holding one byte.
        if (file.back() == '/') {
            MakeDirectory(dir.File(file.substr(0, file.size() - 1)));
        } else {
            WriteFile(dir.File(file), "x");
        }
    }
    RescueIOContext context;
    EXPECT_EQ(Resolve(context, dir.File(c.given)), dir.File(c.expected));
}

// Per these cases, a directory resolves to a file inside it named after its last real component:
// .bin when that file exists, otherwise .txt even when neither exists. Trailing separators are
// dropped, while "." and ".." stay in the text, so field/sub/.. gives field/sub/../field.bin. A
// file name loses a numeric suffix, a .wireframe or .lock suffix, or both, as
// field.bin.12.wireframe becomes field.bin, whether the main file exists or not. A missing name
// without extension is taken as a directory, as x/field becomes x/field/field.txt, but an existing
// one is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelPath,
    ::testing::Values(
        PathCase{"DirectoryWithBinary",
                 {"field/", "field/field.bin", "field/field.txt"},
                 "field",
                 "field/field.bin"},
        PathCase{
            "DirectoryWithTextOnly", {"field/", "field/field.txt"}, "field", "field/field.txt"},
        PathCase{"DirectoryWithNeither", {"field/"}, "field", "field/field.txt"},
        PathCase{"TrailingSeparator", {"field/", "field/field.bin"}, "field/", "field/field.bin"},
        PathCase{"DotComponent", {"field/", "field/field.bin"}, "field/.", "field/./field.bin"},
        PathCase{"DotDotComponent",
                 {"field/", "field/sub/", "field/field.bin"},
                 "field/sub/..",
                 "field/sub/../field.bin"},
        PathCase{"DotDotWithTrailingSeparator",
                 {"field/", "field/sub/", "field/field.txt"},
                 "field/sub/../",
                 "field/sub/../field.txt"},
        PathCase{"VersionedSideFile", {"x/", "x/field.bin"}, "x/field.bin.37", "x/field.bin"},
        PathCase{"WireframeFile", {"x/"}, "x/field.bin.wireframe", "x/field.bin"},
        PathCase{"LockFile", {"x/"}, "x/field.bin.lock", "x/field.bin"},
        PathCase{"MainFileStaysAsItIs", {"x/", "x/field.bin"}, "x/field.bin", "x/field.bin"},
        PathCase{"OtherExtension", {"x/"}, "x/field.dat.12", "x/field.dat"},
        PathCase{"GeometryWireframeFile", {"x/"}, "x/field.bin.12.wireframe", "x/field.bin"},
        PathCase{"AbsentWithoutExtensionBinary",
                 {"x/", "x/field/", "x/field/field.bin"},
                 "x/field",
                 "x/field/field.bin"},
        PathCase{"AbsentWithoutExtensionText", {"x/"}, "x/field", "x/field/field.txt"},
        PathCase{"DotInsideADirectoryName", {"x.old/"}, "x.old/field", "x.old/field/field.txt"},
        PathCase{"ExistingFileWithoutExtension", {"x/", "x/field"}, "x/field", "x/field"},
        PathCase{"SideFileOfAFileWithoutExtension",
                 {"x/", "x/field", "x/field.12"},
                 "x/field.12",
                 "x/field"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// With create set, the binary argument alone picks the extension, since neither field.bin nor
// field.txt exists when these calls run.
TEST(ModelPathOptions, CreateAppendsTheFormsExtensionAndResolvePathsZeroChangesNothing) {
    TempDir dir;
    MakeDirectory(dir.File("field"));
    RescueIOContext context;
    EXPECT_EQ(Resolve(context, dir.File("field"), 1, 1), dir.File("field/field.bin"));
    EXPECT_EQ(Resolve(context, dir.File("field"), 1, 0), dir.File("field/field.txt"));
    // Turning resolution off leaves both a side-file suffix and a directory path exactly as given.
    context.ResolvePaths = 0;
    EXPECT_EQ(Resolve(context, dir.File("field.bin.37")), dir.File("field.bin.37"));
    EXPECT_EQ(Resolve(context, dir.File("field")), dir.File("field"));
}

// --- version probe ------------------------------------------------------------

struct ProbeCase {
    const char* name;
    std::string header;
    int version;
    int binary;
};

class ModelProbe : public ::testing::TestWithParam<ProbeCase> {};

// Writes the header bytes of one case into a file and probes it for the model version and the
// binary or text form.
TEST_P(ModelProbe, ReadsTheHeaderForm) {
    const ProbeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("m.bin");
    WriteFile(path, c.header);
    RescueIOContext context;
    // The flag starts opposite to the expected form, so the later check proves the probe set it
    // rather than finding it already set. A negative binary field skips that check.
    context.BinaryFlag = c.binary ? 0 : 1;
    EXPECT_EQ(context.ProbeModelVersion(path.c_str()), c.version);
    if (c.binary >= 0) {
        EXPECT_EQ(context.BinaryFlag, c.binary);
    }
}

// Magic text that, per the cases, must follow a leading version byte of 12 or more.
const std::string kMagic = "Rescue Model File";

// A binary header here is one version byte. Versions 11 and 4 need nothing after it, 12 and above
// need the full magic right after it (one character short gives -1), and byte 3 gives -1 yet still
// marks the file binary. The older text form "File Version N" is accepted for 4 and 10 but not 11,
// and "Rescue Model File Version N" is accepted from 12, CRLF included. A number with no digits,
// or with thirteen, is rejected. An empty file gives -1 and its form is not checked.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelProbe,
    ::testing::Values(
        ProbeCase{"Binary11NeedsNoMagic", std::string(1, '\x0b') + "anything", 11, 1},
        ProbeCase{"Binary12WithMagic", std::string(1, '\x0c') + kMagic, 12, 1},
        ProbeCase{"Binary12WithoutMagic", std::string(1, '\x0c') + "Rescue Model Fil", -1, 1},
        ProbeCase{"Binary37", std::string(1, '\x25') + kMagic + "....", 37, 1},
        ProbeCase{"Binary38IsProbed", std::string(1, '\x26') + kMagic, 38, 1},
        ProbeCase{"Binary4", std::string(1, '\x04'), 4, 1},
        ProbeCase{"Byte3", std::string(1, '\x03') + kMagic, -1, 1},
        ProbeCase{"OldText10", "File Version 10\n", 10, 0},
        ProbeCase{"OldText4", "File Version 4\n", 4, 0},
        ProbeCase{"OldText11", "File Version 11\n", -1, 0},
        ProbeCase{"OldTextWrongWords", "File Versoin 10\n", -1, 0},
        ProbeCase{"NewText11", "Rescue Model File Version 11\n", -1, 0},
        ProbeCase{"NewText12", "Rescue Model File Version 12\n", 12, 0},
        ProbeCase{"NewText37", "Rescue Model File Version 37\r\n", 37, 0},
        ProbeCase{"NewTextWithoutDigits", "Rescue Model File Version \n", -1, 0},
        ProbeCase{"NewTextTooManyDigits", "Rescue Model File Version 0000000000037\n", -1, 0},
        ProbeCase{"Empty", "", -1, -1}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// A missing path gives -1, while a directory is probed through its main file, here field.txt,
// which also sets the form to text.
TEST(ModelProbeFiles, AMissingFileIsMinusOneAndADirectoryIsProbedThroughItsMainFile) {
    TempDir dir;
    RescueIOContext context;
    EXPECT_EQ(context.ProbeModelVersion(dir.File("nothing.bin").c_str()), -1);
    MakeDirectory(dir.File("field"));
    WriteFile(dir.File("field/field.txt"), "Rescue Model File Version 30\n");
    EXPECT_EQ(context.ProbeModelVersion(dir.File("field").c_str()), 30);
    EXPECT_EQ(context.BinaryFlag, 0);
}

// --- code-version trailer -------------------------------------------------------

// 90 bytes ending a binary main file: the text at offset `at`, the code
// version after it, the descriptor bytes relative to the text, every other
// byte `fill`.
std::string Trailer(int at, const std::string& code, int unsignedKind, int unsignedNarrow,
                    int signedKind, int signedNarrow, size_t size = 90, char fill = '\x07') {
    // Every byte starts as fill; the descriptors go in next and the text overwrites whatever it
    // covers.
    std::string bytes(size, fill);
    // Negative offsets and negative values are skipped, so a -1 argument leaves the fill byte. A
    // text placed fewer than 22 bytes from the start gets no unsigned-kind byte.
    auto put = [&](int offset, int value) {
        if (offset >= 0 && value >= 0)
            bytes[static_cast<size_t>(offset)] = static_cast<char>(value);
    };
    // The descriptors sit 22, 18, 12 and 8 bytes before the text, so with the text at 40 they land
    // at 18, 22, 28 and 32.
    put(at - 22, unsignedKind);
    put(at - 18, unsignedNarrow);
    put(at - 12, signedKind);
    put(at - 8, signedNarrow);
    const std::string text = "written by code version " + code;
    // std::string::replace clamps the replaced span at the end, so text running past the size
    // grows the string and resize cuts it back. At 70, the 24-character "written by code version "
    // plus "37" would end at 96, leaving only "written by code vers" and no match.
    bytes.replace(static_cast<size_t>(at), text.size(), text);
    bytes.resize(size);
    return bytes;
}

struct TrailerCase {
    const char* name;
    std::string bytes;
    int code;
    // Expected format fields after decoding; 4 and 1 are the values a fresh context starts with.
    int unsignedWidth, unsignedSwap, intWidth, intSwap;
};

class CodeVersionTrailer : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(CodeVersionTrailer, DecodesTheIntegerFormats) {
    const TrailerCase& c = GetParam();
    RescueIOContext context; // 4-byte big-endian; the host swaps big-endian values
    // The expected swap values assume a fresh context swaps on write, so the test stops at once if
    // that does not hold.
    ASSERT_EQ(context.SwapOnWrite, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    // The decoder takes a byte pointer and a count and returns the code version, or -1 when no
    // text and number are found.
    EXPECT_EQ(context.DecodeCodeVersionTrailer(bytes, static_cast<int>(c.bytes.size())), c.code);
    EXPECT_EQ(context.UnsignedWidth, c.unsignedWidth);
    EXPECT_EQ(context.UnsignedSwap, c.unsignedSwap);
    EXPECT_EQ(context.IntWidth, c.intWidth);
    EXPECT_EQ(context.IntSwap, c.intSwap);
}

// Per these expectations, unsigned kind 0 with narrow 0 gives 8-byte big-endian, and kind 1 gives
// 4-byte big-endian. Kind 4 gives little-endian: 4 bytes when its narrow byte is nonzero and 8
// when it is zero. A signed kind of 255 copies the unsigned result, while kinds such as 9 or 7
// keep the defaults. Code 36 is returned but changes no format. A match fewer than 22 bytes from
// the start takes no descriptors, even when the zeros before it would otherwise read as 8-byte
// big-endian.
INSTANTIATE_TEST_SUITE_P(
    Table, CodeVersionTrailer,
    ::testing::Values(
        TrailerCase{"Code36IsIgnored", Trailer(40, "36", 0, 0, 255, 0), 36, 4, 1, 4, 1},
        TrailerCase{"EightByteBigEndianBoth", Trailer(40, "37", 0, 0, 255, 0), 37, 8, 1, 8, 1},
        TrailerCase{"FourByteBigEndian", Trailer(40, "37", 1, 0, 1, 0), 37, 4, 1, 4, 1},
        TrailerCase{"FourByteLittleEndian", Trailer(40, "37", 4, 1, 4, 1), 37, 4, 0, 4, 0},
        TrailerCase{"EightByteLittleEndian", Trailer(40, "38", 4, 0, 4, 0), 38, 8, 0, 8, 0},
        TrailerCase{"MixedKinds", Trailer(30, "37", 0, 0, 4, 9), 37, 8, 1, 4, 0},
        TrailerCase{"SignedLikeUnsignedLittle", Trailer(50, "37", 4, 0, 255, 0), 37, 8, 0, 8, 0},
        TrailerCase{"OtherBytesChangeNothing", Trailer(40, "37", 9, 0, 7, 0), 37, 4, 1, 4, 1},
        TrailerCase{"MatchAtSixtyTakesBytesRelativeToIt", Trailer(60, "37", 0, 0, 4, 1), 37, 8, 1,
                    4, 0},
        TrailerCase{"MatchAtSixtyFour", Trailer(64, "37", 4, 0, 1, 0), 37, 8, 0, 4, 1},
        TrailerCase{"MatchBeforeTheDescriptorsHasNone", Trailer(10, "37", -1, -1, -1, -1), 37, 4, 1,
                    4, 1},
        TrailerCase{"NoNumberChangesNothing", Trailer(40, "x", 0, 0, 0, 0), -1, 4, 1, 4, 1},
        TrailerCase{"NoTrailer", std::string(90, 'w'), -1, 4, 1, 4, 1},
        TrailerCase{"ShortFile", Trailer(24, "37", 0, 0, 0, 0, 50), 37, 8, 1, 8, 1},
        TrailerCase{"CutInsideTheText", Trailer(70, "37", 0, 0, 0, 0), -1, 4, 1, 4, 1},
        // The bytes before a trailer are often NULs: the text is still found.
        TrailerCase{"NulsBeforeTheMatch", Trailer(40, "37", 4, 1, 1, 0, 90, '\0'), 37, 4, 0, 4, 1},
        TrailerCase{"NulsBeforeAMatchAtSixtyTwo", Trailer(62, "37", 0, 0, 4, 1, 90, '\0'), 37, 8, 1,
                    4, 0},
        TrailerCase{"NulsInAShortFile", Trailer(30, "37", 4, 0, 255, 0, 60, '\0'), 37, 8, 0, 8, 0},
        // A zero byte is a descriptor (8-byte big-endian): a match too close
        // to the start must not take bytes from before the ones read.
        TrailerCase{"NulsAndAMatchAtTwentyOneHasNone", Trailer(21, "37", -1, -1, -1, -1, 90, '\0'),
                    37, 4, 1, 4, 1},
        TrailerCase{"NulsAndAMatchAtTwentyTwoReadsFromTheFirstByte",
                    Trailer(22, "37", 4, 1, 1, 0, 90, '\0'), 37, 4, 0, 4, 1},
        TrailerCase{"NulsAndAShortFileWhoseMatchHasNone",
                    Trailer(12, "37", -1, -1, -1, -1, 40, '\0'), 37, 4, 1, 4, 1}),
    [](const ::testing::TestParamInfo<TrailerCase>& info) { return std::string(info.param.name); });

TEST(CodeVersionTrailerStream, ReadsTheLastNinetyBytesAndRewinds) {
    // The trailer lies in the last 90 bytes; a text earlier in the file is
    // not seen.
    std::string early = Trailer(40, "37", 4, 1, 4, 1);
    // The early trailer alone would give 4-byte little-endian, so width 8 and swap 1 below show
    // that only the final 90 bytes were decoded.
    std::string bytes = early + std::string(200, 'b') + Trailer(40, "37", 0, 0, 255, 0);
    auto file = vtest::StreamOf(bytes);
    RescueIOContext context;
    EXPECT_EQ(context.ReadCodeVersionTrailer(file.get()), 37);
    EXPECT_EQ(context.IntWidth, 8);
    EXPECT_EQ(context.IntSwap, 1);
    // The reader rewinds to offset 0 after reading, so the caller can then read the file from its
    // start.
    EXPECT_EQ(std::ftell(file.get()), 0);

    // One byte holds no trailer: the result is -1 and the stream is still rewound.
    auto tiny = vtest::StreamOf("\x25");
    RescueIOContext other;
    EXPECT_EQ(other.ReadCodeVersionTrailer(tiny.get()), -1);
    EXPECT_EQ(std::ftell(tiny.get()), 0);
}

TEST(CodeVersionTrailerDigits, AreBoundedToTheBytesReadAndNeverOverflow) {
    // A code version far longer than an int holds, running to the last byte
    // read, is still a version of 37 or more: the descriptors apply and the
    // number neither overflows nor is read past the bytes.
    const std::string bytes = Trailer(30, "37" + std::string(60, '0'), 4, 1, 255, 0);
    // The text is 24 characters plus 62 digits starting at 30, so it would end at 116. Resizing
    // keeps digits through byte 89. The descriptors at 8, 12, 18 and 22 give 4-byte little-endian,
    // copied to the signed kind by 255.
    ASSERT_EQ(bytes.size(), 90u);
    ASSERT_EQ(bytes.back(), '0');
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    RescueIOContext context;
    const int code = context.DecodeCodeVersionTrailer(exact.data(), static_cast<int>(exact.size()));
    // Only a lower bound is checked, not an exact value.
    EXPECT_GE(code, 37);
    EXPECT_EQ(context.UnsignedWidth, 4);
    EXPECT_EQ(context.UnsignedSwap, 0);
    EXPECT_EQ(context.IntWidth, 4);
    EXPECT_EQ(context.IntSwap, 0);

    // Digits that end the bytes read end the number: the bytes after the
    // count are never read.
    std::string ending = Trailer(64, "37", 4, 1, 4, 1);
    // At 64, the 26-character text ends exactly at byte 90, so "37" is the last thing inside the
    // count passed.
    ASSERT_EQ(ending.size(), 90u);
    for (const int beyond : {0, 10}) {
        std::vector<uint8_t> buffer(ending.begin(), ending.end());
        // The appended nines lie past the 90 bytes passed in; reading them would turn 37 into a
        // larger number.
        buffer.insert(buffer.end(), static_cast<size_t>(beyond), '9');
        RescueIOContext reader;
        EXPECT_EQ(reader.DecodeCodeVersionTrailer(buffer.data(), 90), 37) << beyond;
        // Swap 0 shows the little-endian descriptors were still applied.
        EXPECT_EQ(reader.IntSwap, 0) << beyond;
    }
}

} // namespace
