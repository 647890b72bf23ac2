#include "core/RescueSideFile.h"
#include "core/RescueIOContext.h"
#include "model/RescueModel.h"

#include "FileCallsGuard.h"
#include "LimitGuard.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using vtest::BE32;
using vtest::BEString;
using vtest::Byte;
using vtest::LimitGuard;
using vtest::TempDir;

namespace {

const std::string kEnd = "abracadabra jump jump";

// A model whose side files live in a temporary directory.
struct Fixture {
    explicit Fixture(int16_t binary) : model(context) {
        model.SetBasePath(dir.File("field.bin").c_str());
        model.BinaryFlag = binary;
    }
    std::string Name(int id) const { return RescueSideFile::Name(model.BasePath, id); }

    TempDir dir;
    RescueIOContext context;
    RescueModel model;
};

// Writes one side file the way every writer does: header, incremented
// counter, a body of one int, end record.
bool WriteOne(RescueModel& model, const RescueSideFileKind& kind, const std::string& name,
              int version, int& counter, int body) {
    RescueSideFile file(model.SideFileOwner(), kind);
    if (!file.OpenForWriting(name.c_str(), version)) return false;
    file.WriteCounter(counter);
    model.IOContext->WriteInt(body, file.Stream());
    file.WriteEndRecord();
    return file.Finish();
}

std::string BinaryFile(const RescueSideFileKind& kind, int version, int counter, int body) {
    return Byte(static_cast<uint8_t>(version)) + kind.Magic + BE32(counter) + BE32(body) +
           BEString(kEnd);
}

std::string TextFile(const RescueSideFileKind& kind, int version, int counter, int body) {
    return std::string(kind.Magic) + " Version " + std::to_string(version) + "\n" +
           std::to_string(counter) + "\n" + std::to_string(body) + "\n" + kEnd + "\n";
}

struct KindRow {
    const RescueSideFileKind* kind;
    int version;
};

// Every kind the library writes, with the version its writer writes (the
// geometry wireframe file takes the model's write version, here 25).
const std::vector<KindRow> kWritten = {
    {&RescueSideFile::GeometryFile, 3},   {&RescueSideFile::GeometryWireframeFile, 25},
    {&RescueSideFile::TripletFile, 3},    {&RescueSideFile::PropertyFile, 2},
    {&RescueSideFile::ColorTableFile, 1}, {&RescueSideFile::DataContainerFile, 1},
    {&RescueSideFile::TSurfFile, 1},
};

TEST(RescueSideFile, NamesAreTheBasePathADotAndTheId) {
    EXPECT_EQ(RescueSideFile::Name("/m/field.bin", 37), "/m/field.bin.37");
    EXPECT_EQ(RescueSideFile::Name("/m/field.bin", 0), "/m/field.bin.0");
    EXPECT_EQ(RescueSideFile::Name(nullptr, 12), ".12");
}

TEST(RescueSideFile, DataNotInMemoryIsReadFromTheSourcePathWhenSet) {
    RescueIOContext context;
    RescueModel model(context);
    EXPECT_EQ(model.ReadBasePath(), nullptr);
    model.SetBasePath("/new/field.bin");
    EXPECT_STREQ(model.ReadBasePath(), "/new/field.bin");
    model.SetSourcePath("/old/field.bin");
    EXPECT_STREQ(model.ReadBasePath(), "/old/field.bin");
}

TEST(RescueSideFile, KindsCarryTheirMagicTexts) {
    EXPECT_STREQ(RescueSideFile::GeometryFile.Magic, "Rescue Geometry File");
    EXPECT_STREQ(RescueSideFile::GeometryWireframeFile.Magic, "Rescue Geometry Wireframe File");
    EXPECT_STREQ(RescueSideFile::TripletFile.Magic, "Rescue Triplet File");
    EXPECT_STREQ(RescueSideFile::PropertyFile.Magic, "Rescue Property File");
    EXPECT_STREQ(RescueSideFile::ColorTableFile.Magic, "Rescue Color Table File");
    EXPECT_STREQ(RescueSideFile::DataContainerFile.Magic, "Rescue Data Container File");
    EXPECT_STREQ(RescueSideFile::TSurfFile.Magic, "Rescue TSurf File");
    EXPECT_STREQ(RescueSideFile::WireframeFile.Magic, "Rescue Wireframe File");
}

TEST(RescueSideFile, EveryKindWritesItsFrameInBothForms) {
    for (const KindRow& row : kWritten) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            SCOPED_TRACE(std::string(row.kind->Magic) + (binary ? " binary" : " text"));
            Fixture f(binary);
            f.context.BinaryFlag = binary ? 0 : 1; // the writer takes the model's form
            int counter = 4;
            ASSERT_TRUE(WriteOne(f.model, *row.kind, f.Name(9), row.version, counter, -2));
            EXPECT_EQ(counter, 5);
            EXPECT_EQ(f.context.BinaryFlag, binary);
            const std::string expected = binary ? BinaryFile(*row.kind, row.version, 5, -2)
                                                : TextFile(*row.kind, row.version, 5, -2);
            EXPECT_EQ(vtest::ReadFile(f.Name(9)), expected);
            EXPECT_EQ(f.context.IsFileIncomplete(f.Name(9).c_str()), 0);
            EXPECT_STREQ(f.context.GetErrorText(), "");
        }
    }
}

TEST(RescueSideFile, EveryKindReadsItsHandLaidHeaderInBothForms) {
    std::vector<KindRow> rows = kWritten;
    rows.push_back({&RescueSideFile::WireframeFile, 30});
    for (const KindRow& row : rows) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            SCOPED_TRACE(std::string(row.kind->Magic) + (binary ? " binary" : " text"));
            Fixture f(binary ? 0 : 1); // the form comes from the file, not the model
            vtest::WriteFile(f.Name(3), binary ? BinaryFile(*row.kind, row.version, 12, 77)
                                               : TextFile(*row.kind, row.version, 12, 77));
            RescueSideFile file(f.model.SideFileOwner(), *row.kind);
            ASSERT_TRUE(file.OpenForReading(f.Name(3).c_str()));
            EXPECT_EQ(f.context.BinaryFlag, binary);
            EXPECT_EQ(file.Version(), row.version);
            EXPECT_EQ(f.context.ReadInt(file.Stream()), 12);
            EXPECT_EQ(f.context.ReadInt(file.Stream()), 77);
            file.Close();
            EXPECT_STREQ(f.context.GetErrorText(), "");
        }
    }
}

TEST(RescueSideFile, UncheckedReadingTakesTheGivenForm) {
    for (int16_t binary : {int16_t(1), int16_t(0)}) {
        Fixture f(binary);
        const auto& kind = RescueSideFile::DataContainerFile;
        vtest::WriteFile(f.Name(500), binary ? BinaryFile(kind, 1, 2, 0) : TextFile(kind, 1, 2, 0));
        RescueSideFile file(f.model.SideFileOwner(), kind);
        ASSERT_TRUE(file.OpenUnchecked(f.Name(500).c_str(), binary));
        EXPECT_EQ(file.Version(), 1);
        EXPECT_EQ(f.context.ReadInt(file.Stream()), 2);
        EXPECT_EQ(f.context.ReadInt(file.Stream()), 0);
        EXPECT_FALSE(f.context.StreamFailed());
        file.Close();
    }
    Fixture f(1);
    RescueSideFile missing(f.model.SideFileOwner(), RescueSideFile::DataContainerFile);
    EXPECT_FALSE(missing.OpenUnchecked(f.Name(501).c_str(), 1));
    EXPECT_STREQ(f.context.GetErrorText(), "");
}

TEST(RescueSideFile, TextTripletHeaderPassesTheTripletCheck) {
    Fixture f(1);
    // Hand-laid, with a carriage return and line feed after the header.
    vtest::WriteFile(f.Name(17), "Rescue Triplet File Version 3\r\n41\r\n");
    RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TripletFile);
    ASSERT_TRUE(file.OpenForReading(f.Name(17).c_str()));
    EXPECT_EQ(f.context.BinaryFlag, 0);
    EXPECT_EQ(file.Version(), 3);
    EXPECT_EQ(f.context.ReadInt(file.Stream()), 41);
    file.Close();
    EXPECT_STREQ(f.context.GetErrorText(), "");
}

TEST(RescueSideFile, BinaryGeometryFileFailsTheTripletCheck) {
    Fixture f(1);
    vtest::WriteFile(f.Name(17), BinaryFile(RescueSideFile::GeometryFile, 3, 1, 0));
    RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TripletFile);
    EXPECT_FALSE(file.OpenForReading(f.Name(17).c_str()));
    EXPECT_EQ(file.Stream(), nullptr);
    EXPECT_EQ(f.context.GetErrorText(), "Not a Rescue Triplet File:" + f.Name(17));
}

TEST(RescueSideFile, HeadersThatDoNotMatchFailWithTheMessage) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"only R", "R"},
        {"text cut inside the magic", "Rescue Trip"},
        {"binary cut inside the magic", Byte(3) + "Rescue Trip"},
        {"binary version byte alone", Byte(3)},
        {"other text magic", "Rescue TSurf File Version 1\n1\n"},
        {"text magic without a version", "Rescue Triplet File\n"},
        {"text magic with junk for a version", "Rescue Triplet File Version x\n"},
        {"binary magic misspelt", Byte(3) + "Rescue Triplet Fil3" + BE32(1)},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        Fixture f(1);
        vtest::WriteFile(f.Name(2), bytes);
        RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TripletFile);
        EXPECT_FALSE(file.OpenForReading(f.Name(2).c_str()));
        EXPECT_EQ(f.context.GetErrorText(), "Not a Rescue Triplet File:" + f.Name(2));
    }
}

// A missing file that a record names is reported; only the wireframe
// files, which the library never writes, stay silent.
TEST(RescueSideFile, MissingFilesAreNamedExceptWireframeFiles) {
    const struct {
        const RescueSideFileKind* kind;
        const char* message; // null: silent
    } rows[] = {
        {&RescueSideFile::GeometryFile, "Unable to open Rescue Geometry File:"},
        {&RescueSideFile::TripletFile, "Unable to open Rescue Triplet File:"},
        {&RescueSideFile::PropertyFile, "Unable to open "},
        {&RescueSideFile::ColorTableFile, "Unable to open Rescue Color Table File:"},
        {&RescueSideFile::DataContainerFile, "Unable to open Rescue Data Container File:"},
        {&RescueSideFile::TSurfFile, "Unable to open Rescue TSurf File:"},
        {&RescueSideFile::WireframeFile, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind->Magic);
        Fixture f(1);
        RescueSideFile file(f.model.SideFileOwner(), *row.kind);
        EXPECT_FALSE(file.OpenForReading(f.Name(8).c_str()));
        EXPECT_EQ(f.context.GetErrorText(), row.message ? row.message + f.Name(8) : "");
    }
}

TEST(RescueSideFile, PropertyHeaderMessageHasABlankBeforeTheName) {
    Fixture f(1);
    vtest::WriteFile(f.Name(8), BinaryFile(RescueSideFile::TripletFile, 3, 0, 0));
    RescueSideFile property(f.model.SideFileOwner(), RescueSideFile::PropertyFile);
    EXPECT_FALSE(property.OpenForReading(f.Name(8).c_str()));
    EXPECT_EQ(f.context.GetErrorText(), "Not a Rescue Property File: " + f.Name(8));
}

TEST(RescueSideFile, NamedReadersApplyTheModelsIntegerFormats) {
    Fixture f(1);
    f.model.IntWidth = 8;
    f.model.UnsignedWidth = 8;
    vtest::WriteFile(f.Name(3), Byte(3) + "Rescue Triplet File" + vtest::BE64(6));
    RescueSideFile triplet(f.model.SideFileOwner(), RescueSideFile::TripletFile);
    ASSERT_TRUE(triplet.OpenForReading(f.Name(3).c_str()));
    EXPECT_EQ(f.context.IntWidth, 8);
    EXPECT_EQ(f.context.ReadInt(triplet.Stream()), 6);
    triplet.Close();

    // Property files are read with the context's formats as they stand.
    f.context.IntWidth = 4;
    f.context.UnsignedWidth = 4;
    vtest::WriteFile(f.Name(4), BinaryFile(RescueSideFile::PropertyFile, 2, 9, 0));
    RescueSideFile property(f.model.SideFileOwner(), RescueSideFile::PropertyFile);
    ASSERT_TRUE(property.OpenForReading(f.Name(4).c_str()));
    EXPECT_EQ(f.context.IntWidth, 4);
    EXPECT_EQ(f.context.ReadInt(property.Stream()), 9);
    property.Close();
}

TEST(RescueSideFile, ClosingARereadFileRestoresTheOuterReadsFailureState) {
    Fixture f(1);
    vtest::WriteFile(f.Name(3), BinaryFile(RescueSideFile::TripletFile, 3, 1, 2));
    f.context.SetStreamFailure();
    {
        RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TripletFile);
        ASSERT_TRUE(file.OpenForReading(f.Name(3).c_str()));
        EXPECT_FALSE(f.context.StreamFailed());
        EXPECT_EQ(f.context.ReadInt(file.Stream()), 1);
        file.Close();
    }
    EXPECT_TRUE(f.context.StreamFailed());

    // A truncated inner file does not stop an outer read that had not failed.
    f.context.ClearStreamFailure();
    vtest::WriteFile(f.Name(4), Byte(3) + "Rescue Triplet File" + "\x01");
    {
        RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TripletFile);
        ASSERT_TRUE(file.OpenForReading(f.Name(4).c_str()));
        f.context.ReadInt(file.Stream());
        EXPECT_TRUE(f.context.StreamFailed());
    } // closed by the destructor
    EXPECT_FALSE(f.context.StreamFailed());
}

TEST(RescueSideFile, TheWriteCounterCountsEveryRewrite) {
    for (int16_t binary : {int16_t(1), int16_t(0)}) {
        Fixture f(binary);
        int counter = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(WriteOne(f.model, RescueSideFile::TSurfFile, f.Name(6), 1, counter, i));
        }
        RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TSurfFile);
        ASSERT_TRUE(file.OpenForReading(f.Name(6).c_str()));
        EXPECT_EQ(f.context.ReadInt(file.Stream()), 3);
        EXPECT_EQ(f.context.ReadInt(file.Stream()), 2);
        file.Close();
    }
}

TEST(RescueSideFile, IsFileIncompleteLooksForTheEndRecordAtTheEnd) {
    const auto& kind = RescueSideFile::TSurfFile;
    const std::string binary = BinaryFile(kind, 1, 1, 0);
    const std::string text = TextFile(kind, 1, 1, 0);
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::vector<std::pair<const char*, std::pair<std::string, int>>> cases = {
        {"binary complete", {binary, 0}},
        {"binary cut mid-body", {binary.substr(0, 20), 1}},
        {"binary cut inside the end record", {binary.substr(0, binary.size() - 3), 1}},
        {"text LF", {text, 0}},
        {"text CR LF", {crlf, 0}},
        {"end record alone, binary (24 bytes)", {BEString(kEnd), 0}},
        {"end record alone, text (22 bytes)", {kEnd + "\n", 0}},
        {"end record text alone (21 bytes)", {kEnd, 0}},
        {"short file without it", {"jump jump\n", 1}},
        {"empty", {"", 1}},
        {"trailing junk", {binary + "junkjunkjunk", 1}},
        {"end record earlier in the file", {BEString(kEnd) + std::string(40, 'x'), 1}},
    };
    TempDir dir;
    RescueIOContext context;
    for (const auto& [label, row] : cases) {
        SCOPED_TRACE(label);
        const std::string path = dir.File("f.1");
        vtest::WriteFile(path, row.first);
        EXPECT_EQ(context.IsFileIncomplete(path.c_str()), row.second);
    }
    EXPECT_EQ(context.IsFileIncomplete(dir.File("missing.1").c_str()), 1);
    EXPECT_EQ(context.IsFileIncomplete(dir.Path().c_str()), 1);
    EXPECT_EQ(context.IsFileIncomplete(nullptr), 1);
}

// --- backups ------------------------------------------------------------------

TEST(RescueSideFileBackup, TwoRewritesKeepTheFirstVersionInTheBackup) {
    Fixture f(1);
    const std::string name = f.Name(11);
    int counter = 0;
    ASSERT_TRUE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, 100));
    EXPECT_FALSE(vtest::FileExists(name + ".bak"));
    ASSERT_TRUE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, 200));
    ASSERT_TRUE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, 300));
    const auto& kind = RescueSideFile::TripletFile;
    EXPECT_EQ(vtest::ReadFile(name + ".bak"), BinaryFile(kind, 3, 1, 100));
    EXPECT_EQ(vtest::ReadFile(name), BinaryFile(kind, 3, 3, 300));
}

TEST(RescueSideFileBackup, OnlyASwitchOfExactlyOneMakesBackups) {
    for (int16_t setting : {int16_t(0), int16_t(2), int16_t(-1)}) {
        Fixture f(0);
        f.context.MakeBackups = setting;
        const std::string name = f.Name(11);
        int counter = 0;
        for (int body : {1, 2, 3}) {
            ASSERT_TRUE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, body));
        }
        EXPECT_FALSE(vtest::FileExists(name + ".bak")) << setting;
        EXPECT_EQ(vtest::ReadFile(name), TextFile(RescueSideFile::TripletFile, 3, 3, 3));
    }
}

TEST(RescueSideFileBackup, AnythingUnderTheBackupNameStays) {
    Fixture f(1);
    const std::string name = f.Name(11);
    vtest::WriteFile(name, "old");
    // A backup name that exists but cannot be opened for reading.
    ASSERT_EQ(symlink(f.dir.File("nowhere").c_str(), (name + ".bak").c_str()), 0);
    EXPECT_EQ(f.model.BackupFile(name.c_str()), 0);
    char target[256] = {};
    ASSERT_GT(readlink((name + ".bak").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), f.dir.File("nowhere"));
    EXPECT_EQ(vtest::ReadFile(name), "old");
}

TEST(RescueSideFileBackup, BackupMovesTheFileAsideOnce) {
    Fixture f(1);
    const std::string name = f.Name(11);
    EXPECT_EQ(f.model.BackupFile(name.c_str()), 0); // nothing to move
    vtest::WriteFile(name, "first");
    EXPECT_EQ(f.model.BackupFile(name.c_str()), 1);
    EXPECT_FALSE(vtest::FileExists(name));
    EXPECT_EQ(vtest::ReadFile(name + ".bak"), "first");
    vtest::WriteFile(name, "second");
    EXPECT_EQ(f.model.BackupFile(name.c_str()), 0);
    EXPECT_EQ(vtest::ReadFile(name), "second");
    EXPECT_EQ(vtest::ReadFile(name + ".bak"), "first");
}

TEST(RescueSideFileBackup, AWriteToAFullDeviceFailsWithTheMessage) {
    for (const KindRow& row : kWritten) {
        SCOPED_TRACE(row.kind->Magic);
        Fixture f(1);
        f.context.MakeBackups = 0;
        const std::string name = f.Name(21);
        vtest::FullDevice full;
        int counter = 0;
        EXPECT_FALSE(WriteOne(f.model, *row.kind, name, row.version, counter, 5));
        const std::string text = f.context.GetErrorText();
        const std::string lead = row.kind->WriteError;
        // The number is the stream's error indicator; its value is the C
        // library's.
        if (row.kind->WriteErrorNamesFile) {
            const std::string prefix = lead + name + " (";
            ASSERT_GT(text.size(), prefix.size() + 1);
            EXPECT_EQ(text.substr(0, prefix.size()), prefix);
            EXPECT_EQ(text.back(), ')');
            const std::string number = text.substr(prefix.size(), text.size() - prefix.size() - 1);
            EXPECT_NE(number.find_first_of("123456789"), std::string::npos) << number;
            EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
        } else {
            ASSERT_GT(text.size(), lead.size());
            EXPECT_EQ(text.substr(0, lead.size()), lead);
            const std::string number = text.substr(lead.size());
            EXPECT_NE(number.find_first_of("123456789"), std::string::npos) << number;
            EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
        }
    }
}

TEST(RescueSideFileBackup, AFailedCloseReportsTheSystemsErrorNumber) {
    Fixture f(0);
    const std::string name = f.Name(22);
    int counter = 0;
    ASSERT_TRUE(WriteOne(f.model, RescueSideFile::TSurfFile, name, 1, counter, 1));
    RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TSurfFile);
    ASSERT_TRUE(file.OpenForWriting(name.c_str(), 1));
    file.WriteCounter(counter);
    file.WriteEndRecord();
    // Everything reaches the file; then its descriptor goes away underneath
    // the stream, so only the close fails.
    ASSERT_EQ(std::fflush(file.Stream()), 0);
    ASSERT_EQ(close(fileno(file.Stream())), 0);
    EXPECT_FALSE(file.Finish());
    EXPECT_EQ(f.context.GetErrorText(),
              "Error writing to TSurf file:" + name + " (" + std::to_string(EBADF) + ")");
    // The backup made for this write is back under the name.
    EXPECT_EQ(vtest::ReadFile(name), TextFile(RescueSideFile::TSurfFile, 1, 1, 1));
}

TEST(RescueSideFileBackup, AFailedWriteMovesTheBackupBack) {
    Fixture f(1);
    const std::string name = f.Name(30);
    int counter = 0;
    ASSERT_TRUE(WriteOne(f.model, RescueSideFile::GeometryFile, name, 3, counter, 1));
    const std::string before = vtest::ReadFile(name);

    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    bool finished;
    {
        LimitGuard guard(RLIMIT_FSIZE, 1024);
        ASSERT_TRUE(guard.active_);
        RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::GeometryFile);
        ASSERT_TRUE(file.OpenForWriting(name.c_str(), 3));
        ASSERT_TRUE(vtest::FileExists(name + ".bak"));
        file.WriteCounter(counter);
        std::vector<int32_t> body(16384, 7);
        f.context.WritePlainIntArray(body.data(), static_cast<int>(body.size()), file.Stream());
        file.WriteEndRecord();
        finished = file.Finish();
    }
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(finished);
    EXPECT_EQ(std::string(f.context.GetErrorText())
                  .rfind("Error writing Rescue Geometry File:" + name + " (", 0),
              0u);
    EXPECT_EQ(vtest::ReadFile(name), before);
    EXPECT_FALSE(vtest::FileExists(name + ".bak"));
}

TEST(RescueSideFileBackup, AFileThatCannotBeCreatedGetsItsBackupBack) {
    Fixture f(0);
    const std::string name = f.Name(31);
    int counter = 0;
    ASSERT_TRUE(WriteOne(f.model, RescueSideFile::ColorTableFile, name, 1, counter, 1));
    const std::string before = vtest::ReadFile(name);

    bool opened;
    {
        // Every descriptor below the lowest free one is in use: with the
        // limit at that number no further file opens, while moving files
        // by name still works.
        int lowest = open("/dev/null", O_RDONLY);
        ASSERT_GE(lowest, 0);
        {
            LimitGuard guard(RLIMIT_NOFILE, static_cast<rlim_t>(lowest));
            ASSERT_TRUE(guard.active_);
            RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::ColorTableFile);
            opened = file.OpenForWriting(name.c_str(), 1);
        }
        close(lowest);
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(f.context.GetErrorText(), "Unable to create Rescue Color Table File:" + name);
    EXPECT_EQ(vtest::ReadFile(name), before);
    EXPECT_FALSE(vtest::FileExists(name + ".bak"));
}

TEST(RescueSideFileBackup, AWriteAbandonedByItsWriterGetsItsBackupBack) {
    Fixture f(1);
    const std::string name = f.Name(32);
    int counter = 0;
    ASSERT_TRUE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, 1));
    const std::string before = vtest::ReadFile(name);
    {
        RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TripletFile);
        ASSERT_TRUE(file.OpenForWriting(name.c_str(), 3));
        file.WriteCounter(counter);
        // The body throws here; the file never reaches Finish.
    }
    EXPECT_EQ(vtest::ReadFile(name), before);
    EXPECT_FALSE(vtest::FileExists(name + ".bak"));
}

} // namespace
