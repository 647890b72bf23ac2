/*
 * Checks the I/O context that readers and writers share: its starting field values, the library
 * version numbers, how error messages build up into one text, where progress reports go, the UTC
 * timestamp it makes and how it measures the bytes left in a stream. Recorder keeps every progress
 * text it receives, and ZoneOverride replaces TZ for one scope. The stream-size tests depend on
 * call order: KnowStreamSize fixes a size that BytesLeft uses until ForgetStreamSize, or
 * KnowStreamSize on another stream, drops it.
 */
#include "core/RescueIOContext.h"
#include "TestFiles.h"
#include "core/RescueProgressReporter.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

namespace {

// Keeps each progress text in call order, so a test can tell which reporter got which report.
class Recorder : public RescueProgressReporter {
public:
    void ReportProgress(const char* text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Sets TZ for the lifetime of the object.
class ZoneOverride {
public:
    // Saves whether TZ was set, and its value, before overwriting it so the destructor can restore
    // that state; tzset makes the C library apply the new zone now.
    explicit ZoneOverride(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // A run that started without TZ ends without it, rather than with TZ set to some value.
    ~ZoneOverride() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

} // namespace

TEST(RescueIOContext, StartsWithTheDocumentedValues) {
    RescueIOContext c;
    EXPECT_EQ(c.NextId, 1);
    EXPECT_EQ(c.FileVersion, 0);
    EXPECT_EQ(c.ReadFileVersion, 0);
    EXPECT_EQ(c.ProgressReporter, nullptr);
    // All eleven registry pointers start null; the context begins with no registries.
    for (RescueIdRegistry* registry :
         {c.WellborePropertyRegistry, c.TimeStepGroupRegistry, c.PropertyRegistry,
          c.ModelPropertyGroupRegistry, c.MacroVolumeRegistry, c.GridRegistry, c.GeometryRegistry,
          c.GeobodyVolumeRegistry, c.GeobodyPartRegistry, c.BlockUnitSideRegistry,
          c.PropertyGroupRegistry}) {
        EXPECT_EQ(registry, nullptr);
    }
    EXPECT_EQ(c.DeferPropertyData, 1);
    EXPECT_EQ(c.DeferGeometryData, 1);
    EXPECT_EQ(c.ResolvePaths, 1);
    EXPECT_EQ(c.MakeBackups, 1);
    EXPECT_EQ(c.CurrentModel, nullptr);
    EXPECT_EQ(c.ErrorText, nullptr);
    EXPECT_EQ(c.BinaryFlag, 0);
    EXPECT_EQ(c.UnsignedWidth, 4);
    EXPECT_EQ(c.UnsignedSwap, 1);
    EXPECT_EQ(c.IntWidth, 4);
    EXPECT_EQ(c.IntSwap, 1);
    EXPECT_EQ(c.MainFile, nullptr);
    EXPECT_EQ(c.SwapOnWrite, 1);
    EXPECT_FALSE(c.StreamFailed());
    // With no error recorded, GetErrorText gives an empty string even though ErrorText itself is
    // null.
    EXPECT_STREQ(c.GetErrorText(), "");
}

TEST(RescueIOContext, LibraryVersion) {
    EXPECT_EQ(RescueLibraryVersion(), 37);
    EXPECT_EQ(RescueLibrarySubVersion(), 3);
}

TEST(RescueIOContext, AppendErrorJoinsWithSingleLineFeeds) {
    RescueIOContext one;
    one.AppendError("Failed to open main model file.");
    EXPECT_STREQ(one.GetErrorText(), "Failed to open main model file.");
    ASSERT_NE(one.ErrorText, nullptr);
    EXPECT_STREQ(one.ErrorText->GetText(), "Failed to open main model file.");

    RescueIOContext three;
    three.AppendError("first");
    three.AppendError("second");
    three.AppendError("");
    three.AppendError("fourth");
    // An empty message still adds its separator, so two line feeds sit between second and fourth;
    // nothing goes before the first message or after the last.
    EXPECT_STREQ(three.GetErrorText(), "first\nsecond\n\nfourth");
}

TEST(RescueIOContext, AppendErrorFormatAppendsTheFormattedMessage) {
    RescueIOContext context;
    context.AppendError("first");
    // 1LL << 40 prints in full as 1099511627776 through %lld, and each formatted message is joined
    // by a line feed like a plain append.
    context.AppendErrorFormat("Grid %d has %lld cells, %s.", 7, 1LL << 40, "too many");
    context.AppendErrorFormat("100%% of %s", "it");
    EXPECT_STREQ(context.GetErrorText(),
                 "first\nGrid 7 has 1099511627776 cells, too many.\n100% of it");

    // A message longer than any fixed buffer is kept whole.
    const std::string name(3000, 'n');
    RescueIOContext longer;
    longer.AppendErrorFormat("Cannot open %s.", name.c_str());
    EXPECT_EQ(std::string(longer.GetErrorText()), "Cannot open " + name + ".");
}

TEST(RescueIOContext, ProgressGoesToTheInstalledReporter) {
    RescueIOContext c;
    c.ReportProgress("nobody listens"); // no reporter: silently accepted
    Recorder first, second;
    // SetProgressReporter returns the reporter it replaces, null the first time, so a caller can
    // put the previous one back.
    EXPECT_EQ(c.SetProgressReporter(&first), nullptr);
    c.ReportProgress("Reading blocks");
    EXPECT_EQ(c.SetProgressReporter(&second), &first);
    c.ReportProgress("Relinking");
    EXPECT_EQ(c.SetProgressReporter(nullptr), &second);
    c.ReportProgress("dropped");
    EXPECT_EQ(first.texts, std::vector<std::string>{"Reading blocks"});
    EXPECT_EQ(second.texts, std::vector<std::string>{"Relinking"});
    EXPECT_EQ(c.ProgressReporter, nullptr);
}

TEST(RescueIOContext, TimestampIsTheCurrentUtcTime) {
    // New York is four or five hours from UTC, so a stamp made in local time would fall outside
    // the before/after window checked below.
    ZoneOverride zone("America/New_York");
    RescueString stamp("old text that is rather long");
    std::time_t before = std::time(nullptr);
    // The stamp replaces the longer old text completely; any leftover characters would fail the
    // regex match.
    RescueMakeTimestamp(stamp);
    std::time_t after = std::time(nullptr);
    std::string text = stamp.GetText();
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(text, m, std::regex(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) Z)")))
        << text;
    // timegm reads the parsed fields as UTC, and the resulting seconds must lie between the two
    // time() readings taken around the call.
    std::tm utc{};
    utc.tm_year = std::stoi(m[1]) - 1900;
    utc.tm_mon = std::stoi(m[2]) - 1;
    utc.tm_mday = std::stoi(m[3]);
    utc.tm_hour = std::stoi(m[4]);
    utc.tm_min = std::stoi(m[5]);
    utc.tm_sec = std::stoi(m[6]);
    std::time_t stamped = timegm(&utc);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);

    RescueString fresh;
    RescueMakeTimestamp(fresh);
    // The width is fixed: 19 characters of date and time plus " Z" make 21.
    EXPECT_EQ(fresh.GetLength(), 21);
}

TEST(RescueIOContext, CanHoldMeasuresTheRestOfTheFile) {
    RescueIOContext c;
    auto f = vtest::StreamOf(std::string(100, 'x'));
    EXPECT_EQ(c.BytesLeft(f.get()), 100);
    // CanHold compares the count with the bytes left after the current position: 100 fits in 100
    // and 101 does not, while 0 and -5 pass.
    EXPECT_TRUE(c.CanHold(f.get(), 100));
    EXPECT_FALSE(c.CanHold(f.get(), 101));
    EXPECT_TRUE(c.CanHold(f.get(), 0));
    EXPECT_TRUE(c.CanHold(f.get(), -5));
    std::fseek(f.get(), 90, SEEK_SET);
    EXPECT_EQ(c.BytesLeft(f.get()), 10);
    EXPECT_FALSE(c.CanHold(f.get(), 11));
    EXPECT_FALSE(c.CanHold(f.get(), int64_t{1} << 40));

    // Streams in memory are measured too, and keep their position.
    char bytes[] = "0123456789";
    FILE* memory = fmemopen(bytes, 10, "rb");
    ASSERT_NE(memory, nullptr);
    vtest::File closer(memory);
    // After one byte is read, 9 of the 10 remain, and the fgetc that follows returns '1', so
    // measuring does not move the stream.
    std::fgetc(memory);
    EXPECT_EQ(c.BytesLeft(memory), 9);
    EXPECT_FALSE(c.CanHold(memory, 10));
    EXPECT_EQ(std::fgetc(memory), '1');
}

// A remembered size stands for the file's until it is forgotten (the file
// grows behind the stream here to show it); the stream keeps its position.
TEST(RescueIOContext, ARememberedStreamSizeServesUntilItIsForgotten) {
    vtest::TempDir dir;
    const std::string name = dir.File("sized");
    vtest::WriteFile(name, "0123456789");
    RescueIOContext c;
    vtest::File f(std::fopen(name.c_str(), "rb"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f.get()), '0');
    // The size is taken once, here; BytesLeft then subtracts the position from it, 10 - 2 = 8.
    c.KnowStreamSize(f.get());
    EXPECT_EQ(std::fgetc(f.get()), '1');
    EXPECT_EQ(c.BytesLeft(f.get()), 8);
    {
        vtest::File grow(std::fopen(name.c_str(), "ab"));
        std::fputs("abcdef", grow.get());
    }
    // The file now holds 16 bytes, but the remembered 10 still applies, and the read below gets
    // only the eight original bytes.
    EXPECT_EQ(c.BytesLeft(f.get()), 8);
    EXPECT_FALSE(c.CanHold(f.get(), 9));
    char rest[8];
    ASSERT_EQ(std::fread(rest, 1, 8, f.get()), 8u);
    EXPECT_EQ(std::string(rest, 8), "23456789");
    EXPECT_EQ(c.BytesLeft(f.get()), 0);

    // Another stream's forgetting leaves it; its own forgets it.
    auto other = vtest::StreamOf("xy");
    c.ForgetStreamSize(other.get());
    EXPECT_EQ(c.BytesLeft(f.get()), 0);
    c.ForgetStreamSize(f.get());
    // Forgetting it brings a fresh measurement: 16 bytes minus position 10 leaves 6.
    EXPECT_EQ(c.BytesLeft(f.get()), 6);

    // Remembering another stream forgets the first; a stream in memory is
    // not remembered and is measured as before.
    std::fseek(f.get(), 0, SEEK_SET);
    c.KnowStreamSize(f.get());
    c.KnowStreamSize(other.get());
    EXPECT_EQ(c.BytesLeft(other.get()), 2);
    // Remembering other replaced f's size, so f is measured anew: 16 bytes from position 0.
    EXPECT_EQ(c.BytesLeft(f.get()), 16);
    char bytes[] = "0123";
    FILE* memory = fmemopen(bytes, 4, "rb");
    ASSERT_NE(memory, nullptr);
    vtest::File closer(memory);
    c.KnowStreamSize(memory);
    EXPECT_EQ(c.BytesLeft(memory), 4);
    EXPECT_EQ(c.BytesLeft(other.get()), 2);
}
