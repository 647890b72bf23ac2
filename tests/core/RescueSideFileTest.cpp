/*
 * Tests RescueSideFile, the framed per-object files stored beside a model's base file under
 * "<base>.<id>". A binary file starts with a version byte and the kind's magic text, a text file
 * with the magic, " Version " and the number on a line; then come a write counter, the body and a
 * fixed end record. Opening for reading checks the header against the kind, sets the context's
 * form from the file, and reports a mismatch or an absent file through the context's error text.
 * Writing builds the new file beside the name and moves it into place only on Finish, keeping one
 * backup under ".bak" when backups are on, following symbolic links and carrying over permission
 * bits. RescueFileCalls hooks let the tests inject races and failing calls.
 */
#include "core/RescueSideFile.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

#include "FileCallsGuard.h"
#include "LimitGuard.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using vtest::BE32;
using vtest::BEString;
using vtest::Byte;
using vtest::LimitGuard;
using vtest::TempDir;

namespace {

// The end record every writer puts after the body: in binary as a length-prefixed string, in text
// as a line of its own.
const std::string kEnd = "abracadabra jump jump";

// A model whose side files live in a temporary directory.
struct Fixture {
    // context is declared before model, so it exists before the model binds to it and is destroyed
    // after it; dir outlives both.
    explicit Fixture(int16_t binary) : model(context) {
        // With the base path inside the temporary directory, Name(id) gives
        // "<dir>/field.bin.<id>".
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
    // Returns before the counter is touched, so a failed open leaves the caller's counter as it
    // was.
    if (!file.OpenForWriting(name.c_str(), version)) return false;
    // The counter is incremented and then written: a counter of 4 is written as 5.
    file.WriteCounter(counter);
    model.IOContext->WriteInt(body, file.Stream());
    file.WriteEndRecord();
    // Finish reports whether the whole write, including closing and putting the file in place,
    // succeeded.
    return file.Finish();
}

std::string BinaryFile(const RescueSideFileKind& kind, int version, int counter, int body) {
    // Byte layout: one version byte, the magic text with no terminator, the counter and the body
    // as four-byte big-endian integers, then the end record.
    return Byte(static_cast<uint8_t>(version)) + kind.Magic + BE32(counter) + BE32(body) +
           BEString(kEnd);
}

std::string TextFile(const RescueSideFileKind& kind, int version, int counter, int body) {
    // Text layout: the header line, then one line each for counter, body and end record.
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
    // The base path, a dot and the decimal id; a null base path leaves just the dot and the id.
    EXPECT_EQ(RescueSideFile::Name("/m/field.bin", 37), "/m/field.bin.37");
    EXPECT_EQ(RescueSideFile::Name("/m/field.bin", 0), "/m/field.bin.0");
    EXPECT_EQ(RescueSideFile::Name(nullptr, 12), ".12");
}

TEST(RescueSideFile, DataNotInMemoryIsReadFromTheSourcePathWhenSet) {
    RescueIOContext context;
    RescueModel model(context);
    // ReadBasePath is null until a path is set, and once a source path is set it wins over the
    // base path.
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
            // The counter starts at 4, so the file records 5 and the caller's variable ends at 5.
            ASSERT_TRUE(WriteOne(f.model, *row.kind, f.Name(9), row.version, counter, -2));
            EXPECT_EQ(counter, 5);
            // After the write the context's form is the model's, whatever it was set to before.
            EXPECT_EQ(f.context.BinaryFlag, binary);
            const std::string expected = binary ? BinaryFile(*row.kind, row.version, 5, -2)
                                                : TextFile(*row.kind, row.version, 5, -2);
            EXPECT_EQ(vtest::ReadFile(f.Name(9)), expected);
            // A finished file ends with its end record, so it counts as complete, and the write
            // leaves no error text.
            EXPECT_EQ(f.context.IsFileIncomplete(f.Name(9).c_str()), 0);
            EXPECT_STREQ(f.context.GetErrorText(), "");
        }
    }
}

TEST(RescueSideFile, EveryKindReadsItsHandLaidHeaderInBothForms) {
    std::vector<KindRow> rows = kWritten;
    // WireframeFile is only ever read, so it is added here with version 30.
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
            // After the header the stream stands at the counter 12 and then the body 77.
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
        // The form is passed in as an argument rather than taken from the model.
        ASSERT_TRUE(file.OpenUnchecked(f.Name(500).c_str(), binary));
        EXPECT_EQ(file.Version(), 1);
        EXPECT_EQ(f.context.ReadInt(file.Stream()), 2);
        EXPECT_EQ(f.context.ReadInt(file.Stream()), 0);
        EXPECT_FALSE(f.context.StreamFailed());
        file.Close();
    }
    Fixture f(1);
    RescueSideFile missing(f.model.SideFileOwner(), RescueSideFile::DataContainerFile);
    // A missing file makes OpenUnchecked return false without setting any error text.
    EXPECT_FALSE(missing.OpenUnchecked(f.Name(501).c_str(), 1));
    EXPECT_STREQ(f.context.GetErrorText(), "");
}

TEST(RescueSideFile, TextTripletHeaderPassesTheTripletCheck) {
    Fixture f(1);
    // Hand-laid, with a carriage return and line feed after the header.
    vtest::WriteFile(f.Name(17), "Rescue Triplet File Version 3\r\n41\r\n");
    RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TripletFile);
    ASSERT_TRUE(file.OpenForReading(f.Name(17).c_str()));
    // The header line ends in CR LF and is still taken as text form, version 3.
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
    // A binary header carrying another kind's magic is refused, leaves no stream, and the message
    // has no blank after the colon.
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
    // Empty, cut short, wrong magic, missing or junk version and misspelt binary magic all fail
    // with the same message.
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
        // The message is the row's lead text followed directly by the file name; the wireframe row
        // expects no text at all.
        EXPECT_EQ(f.context.GetErrorText(), row.message ? row.message + f.Name(8) : "");
    }
}

// A pipe or a directory under a side file's name reads as a file that does
// not open: the read neither waits for a writer that never comes nor takes
// a directory for an empty file.
TEST(RescueSideFile, WhatIsNotAFileUnderTheNameDoesNotOpen) {
    for (const char* what : {"pipe", "directory"}) {
        for (const KindRow& row : kWritten) {
            SCOPED_TRACE(std::string(what) + " " + row.kind->Magic);
            Fixture f(1);
            const std::string name = f.Name(8);
            // Opening a FIFO for reading blocks until a writer opens it, and a directory could
            // read as empty, so both must be refused before any read.
            ASSERT_EQ(std::string(what) == "pipe" ? mkfifo(name.c_str(), 0600)
                                                  : mkdir(name.c_str(), 0700),
                      0);
            RescueSideFile file(f.model.SideFileOwner(), *row.kind);
            EXPECT_FALSE(file.OpenForReading(name.c_str()));
            EXPECT_FALSE(file.OpenUnchecked(name.c_str(), 1));
            // Neither a pipe nor a directory counts as a complete file; the message is checked
            // only for kinds that have an OpenError.
            EXPECT_EQ(f.context.IsFileIncomplete(name.c_str()), 1);
            if (row.kind->OpenError) {
                EXPECT_EQ(f.context.GetErrorText(), row.kind->OpenError + name);
            }
        }
    }
}

TEST(RescueSideFile, PropertyHeaderMessageHasABlankBeforeTheName) {
    Fixture f(1);
    vtest::WriteFile(f.Name(8), BinaryFile(RescueSideFile::TripletFile, 3, 0, 0));
    RescueSideFile property(f.model.SideFileOwner(), RescueSideFile::PropertyFile);
    EXPECT_FALSE(property.OpenForReading(f.Name(8).c_str()));
    // The property kind's header message puts a blank after the colon, unlike the other kinds.
    EXPECT_EQ(f.context.GetErrorText(), "Not a Rescue Property File: " + f.Name(8));
}

TEST(RescueSideFile, NamedReadersApplyTheModelsIntegerFormats) {
    Fixture f(1);
    f.model.IntWidth = 8;
    f.model.UnsignedWidth = 8;
    // The counter 6 is stored in 8 bytes; the triplet reader copies the model's widths into the
    // context before reading it.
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
    // The outer read's failure is set before the side file opens; opening clears it for the inner
    // read and Close puts it back.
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
    // The header is whole but only one byte of the counter follows, so reading the counter fails
    // the stream.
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
            // Three writes from a counter of 0 leave the counter 3 and the body of the last write,
            // 2.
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
    // Turns every line feed of the text file into CR LF.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // A file is complete only when the end record is its last bytes, followed by a line end or by
    // nothing; junk after it, or the record earlier in the file, counts as incomplete.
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
    // A missing file, a directory and a null name all count as incomplete.
    EXPECT_EQ(context.IsFileIncomplete(dir.File("missing.1").c_str()), 1);
    EXPECT_EQ(context.IsFileIncomplete(dir.Path().c_str()), 1);
    EXPECT_EQ(context.IsFileIncomplete(nullptr), 1);
}

// --- backups ------------------------------------------------------------------

TEST(RescueSideFileBackup, TwoRewritesKeepTheFirstVersionInTheBackup) {
    // With the context's default setting backups are made: the first write has no old file to
    // move, the second moves version one aside, and the third leaves that backup alone.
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
        // 0, 2 and -1 all leave the name without a backup: only exactly 1 turns backups on.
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
    // BackupFile returns 1 only when it moved the file; with no file, or with a backup already
    // there, it returns 0 and moves nothing.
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
        // Backups off, so only the write itself can fail.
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
    // The stream still holds the descriptor number, so the close inside Finish fails with EBADF,
    // which the message reports.
    ASSERT_EQ(close(fileno(file.Stream())), 0);
    EXPECT_FALSE(file.Finish());
    EXPECT_EQ(f.context.GetErrorText(),
              "Error writing to TSurf file:" + name + " (" + std::to_string(EBADF) + ")");
    // The old file is still under the name; no backup and no new file stay.
    EXPECT_EQ(vtest::ReadFile(name), TextFile(RescueSideFile::TSurfFile, 1, 1, 1));
    EXPECT_FALSE(vtest::FileExists(name + ".bak"));
    EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
}

TEST(RescueSideFileBackup, AFailedWriteLeavesTheOldFileWhereItIs) {
    Fixture f(1);
    const std::string name = f.Name(30);
    int counter = 0;
    ASSERT_TRUE(WriteOne(f.model, RescueSideFile::GeometryFile, name, 3, counter, 1));
    const std::string before = vtest::ReadFile(name);

    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of ending the
    // process; the handler is put back after the scope.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    bool finished;
    {
        // A 1024-byte limit, while the body below is 16384 four-byte ints, so the write cannot
        // fit.
        LimitGuard guard(RLIMIT_FSIZE, 1024);
        ASSERT_TRUE(guard.active_);
        RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::GeometryFile);
        ASSERT_TRUE(file.OpenForWriting(name.c_str(), 3));
        // The old file stays under its name while the new one is written.
        EXPECT_EQ(vtest::ReadFile(name), before);
        EXPECT_FALSE(vtest::FileExists(name + ".bak"));
        file.WriteCounter(counter);
        std::vector<int32_t> body(16384, 7);
        f.context.WritePlainIntArray(body.data(), static_cast<int>(body.size()), file.Stream());
        file.WriteEndRecord();
        finished = file.Finish();
    }
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(finished);
    // rfind at position 0 returns 0 only when the error text begins with this prefix.
    EXPECT_EQ(std::string(f.context.GetErrorText())
                  .rfind("Error writing Rescue Geometry File:" + name + " (", 0),
              0u);
    EXPECT_EQ(vtest::ReadFile(name), before);
    EXPECT_FALSE(vtest::FileExists(name + ".bak"));
    EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
}

TEST(RescueSideFileBackup, AFileThatCannotBeCreatedLeavesTheOldOne) {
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
        // Closed only after the guard has put the limit back.
        close(lowest);
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(f.context.GetErrorText(), "Unable to create Rescue Color Table File:" + name);
    EXPECT_EQ(vtest::ReadFile(name), before);
    EXPECT_FALSE(vtest::FileExists(name + ".bak"));
}

TEST(RescueSideFileBackup, AWriteAbandonedByItsWriterLeavesTheOldFile) {
    Fixture f(1);
    const std::string name = f.Name(32);
    int counter = 0;
    ASSERT_TRUE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, 1));
    const std::string before = vtest::ReadFile(name);
    {
        RescueSideFile file(f.model.SideFileOwner(), RescueSideFile::TripletFile);
        ASSERT_TRUE(file.OpenForWriting(name.c_str(), 3));
        file.WriteCounter(counter);
        EXPECT_EQ(vtest::ReadFile(name), before);
        // The body throws here; the file never reaches Finish.
    }
    // Leaving the scope without Finish abandons the write: the old file stays, the temporary file
    // goes, and the counter keeps the value of the last finished write.
    EXPECT_EQ(vtest::ReadFile(name), before);
    EXPECT_FALSE(vtest::FileExists(name + ".bak"));
    EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
    EXPECT_EQ(counter, 1);
}

// --- replacing a file -------------------------------------------------------------

// Sets the process's umask for its scope.
class UmaskGuard {
public:
    // umask returns the mask it replaces, which the destructor puts back; copies are deleted so
    // the mask is restored only once.
    explicit UmaskGuard(mode_t mask) : previous_(umask(mask)) {}
    ~UmaskGuard() { umask(previous_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t previous_;
};

mode_t ModeOf(const std::string& name) {
    struct stat info {};
    // Keeps the permission, set-id and sticky bits; -1 when stat fails.
    return stat(name.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

std::string LinkText(const std::string& name) {
    char text[512] = {};
    // readlink does not terminate the text, so its returned length is used; a failure or an empty
    // result gives "(not a link)".
    const ssize_t length = readlink(name.c_str(), text, sizeof text - 1);
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : "(not a link)";
}

TEST(RescueSideFileReplace, TheOldFileStaysUnderItsNameUntilTheNewOneIsWhole) {
    for (int16_t backups : {int16_t(1), int16_t(0)}) {
        SCOPED_TRACE(backups ? "backups on" : "backups off");
        Fixture f(1);
        f.context.MakeBackups = backups;
        const std::string name = f.Name(40);
        const auto& kind = RescueSideFile::TripletFile;
        vtest::WriteFile(name, "the old file");
        int counter = 0;
        {
            RescueSideFile file(f.model.SideFileOwner(), kind);
            ASSERT_TRUE(file.OpenForWriting(name.c_str(), 3));
            file.WriteCounter(counter);
            f.context.WriteInt(8, file.Stream());
            file.WriteEndRecord();
            // Written and flushed, not yet finished: the old file is where it
            // was, as it was, and the new one stands beside it.
            ASSERT_EQ(std::fflush(file.Stream()), 0);
            EXPECT_EQ(vtest::ReadFile(name), "the old file");
            EXPECT_FALSE(vtest::FileExists(name + ".bak"));
            const auto beside = vtest::TemporaryFilesBeside(name);
            ASSERT_EQ(beside.size(), 1u);
            EXPECT_EQ(vtest::ReadFile(f.dir.File(beside[0])), BinaryFile(kind, 3, 1, 8));
            ASSERT_TRUE(file.Finish());
        }
        EXPECT_EQ(vtest::ReadFile(name), BinaryFile(kind, 3, 1, 8));
        // The old content moves to the backup only when backups are on.
        EXPECT_EQ(vtest::ReadFile(name + ".bak"), backups ? "the old file" : "");
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
        EXPECT_STREQ(f.context.GetErrorText(), "");
    }
}

TEST(RescueSideFileReplace, TheNewFileTakesTheOldOnesPermissionBits) {
    // A 022 mask would clear group and other write bits on a newly created file, so the 0664 row
    // shows the bits come from the old file.
    UmaskGuard mask(022);
    for (mode_t mode : {mode_t(0640), mode_t(0600), mode_t(0664), mode_t(0755), mode_t(0444)}) {
        SCOPED_TRACE(mode);
        Fixture f(0);
        const std::string name = f.Name(41);
        vtest::WriteFile(name, "old");
        ASSERT_EQ(chmod(name.c_str(), mode), 0);
        int counter = 0;
        ASSERT_TRUE(WriteOne(f.model, RescueSideFile::ColorTableFile, name, 1, counter, 2))
            << f.context.GetErrorText();
        EXPECT_EQ(ModeOf(name), mode);
        // The backup is the old file itself, so it keeps its mode too; a read-only 0444 old file
        // is still replaced.
        EXPECT_EQ(ModeOf(name + ".bak"), mode);
        EXPECT_EQ(vtest::ReadFile(name), TextFile(RescueSideFile::ColorTableFile, 1, 1, 2));
    }
    // Without an old file, the bits of any new file.
    for (mode_t process : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(process);
        UmaskGuard inner(process);
        Fixture f(0);
        const std::string name = f.Name(42);
        int counter = 0;
        ASSERT_TRUE(WriteOne(f.model, RescueSideFile::ColorTableFile, name, 1, counter, 2));
        // Without an old file the mode is 0666 less the mask: a mask of 077 gives 0600.
        EXPECT_EQ(ModeOf(name), 0666 & ~process);
    }
}

// The name is a symbolic link: the file it leads to is replaced, in its
// own directory (the backup beside it), and the link stays as it was.
TEST(RescueSideFileReplace, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
    struct Case {
        const char* label;
        bool absolute; // the link's text is an absolute path
        bool chain;    // through a second link
        bool oldFile;  // the file it leads to is there
        int16_t backups;
    };
    const Case cases[] = {
        {"relative link", false, false, true, 1},     {"absolute link", true, false, true, 1},
        {"chain of two links", false, true, true, 1}, {"backups off", false, false, true, 0},
        {"dangling link", false, false, false, 1},
    };
    const auto& kind = RescueSideFile::GeometryFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f(1);
        f.context.MakeBackups = c.backups;
        ASSERT_EQ(mkdir(f.dir.File("data").c_str(), 0755), 0);
        const std::string name = f.Name(43);
        const std::string file = f.dir.File("data/geometry.43");
        const std::string text = c.absolute ? file : "data/geometry.43";
        std::string first = name;
        if (c.chain) {
            first = f.dir.File("data/link.43");
            // The chain runs from the name to data/link.43 and on to geometry.43, which resolves
            // inside data.
            ASSERT_EQ(symlink("geometry.43", first.c_str()), 0);
            ASSERT_EQ(symlink("data/link.43", name.c_str()), 0);
        } else {
            ASSERT_EQ(symlink(text.c_str(), name.c_str()), 0);
        }
        if (c.oldFile) vtest::WriteFile(file, "the old geometry");
        int counter = 0;
        ASSERT_TRUE(WriteOne(f.model, kind, name, 3, counter, 6)) << f.context.GetErrorText();
        EXPECT_STREQ(f.context.GetErrorText(), "");
        EXPECT_EQ(LinkText(name), c.chain ? "data/link.43" : text);
        if (c.chain) {
            EXPECT_EQ(LinkText(first), "geometry.43");
        }
        EXPECT_EQ(vtest::ReadFile(file), BinaryFile(kind, 3, 1, 6));
        EXPECT_EQ(vtest::ReadFile(name), BinaryFile(kind, 3, 1, 6));
        // The backup is made beside the file the link leads to, never beside the link itself.
        EXPECT_EQ(vtest::ReadFile(file + ".bak"), c.backups && c.oldFile ? "the old geometry" : "");
        EXPECT_FALSE(vtest::FileExists(name + ".bak"));
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
        EXPECT_TRUE(vtest::TemporaryFilesBeside(file).empty());
    }
}

TEST(RescueSideFileReplace, ALinkLoopIsNotFollowedForever) {
    Fixture f(1);
    const std::string name = f.Name(44);
    const std::string other = f.dir.File("other.44");
    ASSERT_EQ(symlink(other.c_str(), name.c_str()), 0);
    ASSERT_EQ(symlink(name.c_str(), other.c_str()), 0);
    int counter = 0;
    // The loop makes the create fail with the create message, both links stay as they were, and
    // the counter stays 0.
    EXPECT_FALSE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, 1));
    EXPECT_EQ(f.context.GetErrorText(), "Unable to create Rescue Triplet File:" + name);
    EXPECT_EQ(LinkText(name), other);
    EXPECT_EQ(LinkText(other), name);
    EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
    EXPECT_EQ(counter, 0);
}

// Only a file is replaced: a directory, a pipe or a link to either under the
// name is not a side file, and a write refuses it (with backups on too, it
// is not moved to the backup), leaving it as it was.
TEST(RescueSideFileReplace, WhatIsNotAFileUnderTheNameIsNeverReplaced) {
    enum class Thing { Directory, Pipe, LinkToDirectory };
    struct Case {
        const char* label;
        Thing thing;
    };
    const Case cases[] = {
        {"directory", Thing::Directory},
        {"pipe", Thing::Pipe},
        {"link to a directory", Thing::LinkToDirectory},
    };
    for (const Case& c : cases) {
        for (int16_t backups : {int16_t(1), int16_t(0)}) {
            SCOPED_TRACE(std::string(c.label) + (backups ? ", backups on" : ", backups off"));
            Fixture f(1);
            f.context.MakeBackups = backups;
            const std::string name = f.Name(47);
            const std::string directory =
                c.thing == Thing::LinkToDirectory ? f.dir.File("d") : name;
            if (c.thing == Thing::Pipe) {
                ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
            } else {
                ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
                vtest::WriteFile(directory + "/inside", "kept");
                if (c.thing == Thing::LinkToDirectory) {
                    // A relative link "d" beside the name, leading to the directory that holds
                    // "inside".
                    ASSERT_EQ(symlink("d", name.c_str()), 0);
                }
            }
            int counter = 0;
            EXPECT_FALSE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, 1));
            EXPECT_EQ(f.context.GetErrorText(), "Unable to create Rescue Triplet File:" + name);
            struct stat info {};
            // stat follows links, so for the link case this looks at the directory; only the pipe
            // case is a FIFO.
            ASSERT_EQ(stat(name.c_str(), &info), 0);
            EXPECT_EQ(S_ISFIFO(info.st_mode), c.thing == Thing::Pipe);
            if (c.thing != Thing::Pipe) {
                EXPECT_EQ(vtest::ReadFile(name + "/inside"), "kept");
            }
            if (c.thing == Thing::LinkToDirectory) {
                EXPECT_EQ(LinkText(name), "d");
            }
            EXPECT_FALSE(vtest::FileExists(name + ".bak"));
            EXPECT_FALSE(vtest::FileExists(directory + ".bak"));
            EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
            EXPECT_TRUE(vtest::TemporaryFilesBeside(directory).empty());
            EXPECT_EQ(counter, 0);
        }
    }
}

// Another program makes its own backup of the name just after the frame
// has looked and found none: the old file is not renamed over it. A
// write then replaces the old file as it does when a backup is there;
// the backup rule on its own renames nothing.
struct BackupAppears {
    static inline std::string planted;
    // Stands in for the Status call using lstat; the first time a name ending in ".bak" is found
    // absent, it writes a file there, then restores errno so the caller still sees the original
    // failure.
    static int Status(const char* name, struct stat* info) {
        const int looked = lstat(name, info);
        const int error = errno;
        const std::string text(name);
        if (looked != 0 && planted.empty() && text.size() > 4 &&
            text.compare(text.size() - 4, 4, ".bak") == 0) {
            vtest::WriteFile(text, "another program's backup");
            planted = text;
        }
        errno = error;
        return looked;
    }
};

TEST(RescueSideFileBackup, ABackupMadeMeanwhileByAnotherProgramIsNeverReplaced) {
    for (bool write : {true, false}) {
        SCOPED_TRACE(write ? "a write" : "the backup rule");
        Fixture f(1);
        const std::string name = f.Name(48);
        vtest::WriteFile(name, "old");
        RescueFileCalls calls = RescueStandardFileCalls();
        calls.Status = &BackupAppears::Status;
        // planted is static, so it is cleared for each run of the loop.
        BackupAppears::planted.clear();
        int counter = 0;
        {
            vtest::FileCallsGuard guard(calls);
            // The write still succeeds and replaces the old file, while BackupFile returns 0 and
            // renames nothing.
            if (write) {
                EXPECT_TRUE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, 5));
            } else {
                EXPECT_EQ(f.model.BackupFile(name.c_str()), 0);
            }
        }
        EXPECT_EQ(BackupAppears::planted, name + ".bak");
        EXPECT_EQ(vtest::ReadFile(name + ".bak"), "another program's backup");
        EXPECT_EQ(vtest::ReadFile(name),
                  write ? BinaryFile(RescueSideFile::TripletFile, 3, 1, 5) : std::string("old"));
        EXPECT_STREQ(f.context.GetErrorText(), "");
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
    }
}

// A name as long as a directory entry may be, less room for the backup's
// ".bak", is replaced like any other: the new file's own name is cut to
// what the directory takes.
TEST(RescueSideFileReplace, ANameOfTheLongestLengthIsReplaced) {
    for (size_t length : {size_t(240), size_t(251)}) {
        SCOPED_TRACE(length);
        Fixture f(1);
        // The name is exactly length characters: length - 3 letters and ".49"; at 251, adding
        // ".bak" makes 255.
        const std::string name = f.dir.File(std::string(length - 3, 'f') + ".49");
        vtest::WriteFile(name, "old");
        int counter = 0;
        // The first write moves "old" to the backup and the second replaces the file while leaving
        // that backup alone.
        for (int body : {5, 6}) {
            EXPECT_TRUE(WriteOne(f.model, RescueSideFile::TripletFile, name, 3, counter, body))
                << f.context.GetErrorText();
        }
        EXPECT_EQ(vtest::ReadFile(name), BinaryFile(RescueSideFile::TripletFile, 3, 2, 6));
        EXPECT_EQ(vtest::ReadFile(name + ".bak"), "old");
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
        EXPECT_STREQ(f.context.GetErrorText(), "");
    }
}

// Another program takes the names the new file would have had, just before
// the frame creates it: those files are never replaced, and the next name
// is tried; when every name the frame tries is taken, the write fails.
struct Planted {
    static inline int taken = 0; // the names to take before each create
    static inline std::vector<std::string> names;
    // Before each create, while fewer than taken names are planted, writes a file under the name
    // about to be created and records it, then makes the standard create.
    static FILE* Create(const char* name, const char* mode) {
        if (static_cast<int>(names.size()) < taken) {
            vtest::WriteFile(name, "another program's " + std::to_string(names.size()));
            names.emplace_back(name);
        }
        return RescueStandardFileCalls().Create(name, mode);
    }
};

TEST(RescueSideFileReplace, ANameSomethingElseHoldsIsNeverReplaced) {
    for (int taken : {1, 3, 1000}) {
        SCOPED_TRACE(taken);
        Fixture f(0);
        const std::string name = f.Name(45);
        vtest::WriteFile(name, "old");
        Planted::taken = taken;
        Planted::names.clear();
        RescueFileCalls calls = RescueStandardFileCalls();
        calls.Create = &Planted::Create;
        int counter = 0;
        bool written;
        {
            vtest::FileCallsGuard guard(calls);
            written = WriteOne(f.model, RescueSideFile::TSurfFile, name, 1, counter, 9);
        }
        // With 1 or 3 names taken the write succeeds on a later name; with 1000 taken the frame
        // gives up and the write fails.
        const bool whole = taken < 100;
        EXPECT_EQ(written, whole);
        ASSERT_FALSE(Planted::names.empty());
        for (size_t n = 0; n < Planted::names.size(); ++n) {
            // Each planted name begins with the side file's name and a dot, and still holds what
            // was planted there.
            EXPECT_EQ(Planted::names[n].rfind(name + ".", 0), 0u) << Planted::names[n];
            EXPECT_EQ(vtest::ReadFile(Planted::names[n]), "another program's " + std::to_string(n));
        }
        // The only files left beside the name are the planted ones; the frame leaves none of its
        // own.
        EXPECT_EQ(vtest::TemporaryFilesBeside(name).size(), Planted::names.size());
        if (whole) {
            EXPECT_EQ(vtest::ReadFile(name), TextFile(RescueSideFile::TSurfFile, 1, 1, 9));
            EXPECT_STREQ(f.context.GetErrorText(), "");
        } else {
            EXPECT_EQ(vtest::ReadFile(name), "old");
            EXPECT_EQ(f.context.GetErrorText(), "Unable to create Rescue TSurf File:" + name);
            EXPECT_EQ(counter, 0);
        }
    }
}

// Changes the working directory for its scope.
class WorkingDirectory {
public:
    // getcwd with a null buffer allocates the path, which the destructor frees; active_ records
    // whether the chdir worked.
    explicit WorkingDirectory(const std::string& path) : previous_(getcwd(nullptr, 0)) {
        active_ = chdir(path.c_str()) == 0;
    }
    ~WorkingDirectory() {
        if (previous_) {
            // If the old directory cannot be restored the process stops, since later tests would
            // run in the wrong directory.
            if (chdir(previous_) != 0) std::abort();
            std::free(previous_);
        }
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    bool active_ = false;

private:
    char* previous_;
};

// A relative name stands for another file in each working directory. The
// writes in one leave nothing that lets a write in the next replace or
// remove another program's "<name>.tmp" there, and that file does not stop
// the write.
TEST(RescueSideFileReplace, AnotherProgramsTemporaryFileBesideARelativeNameAfterAChdir) {
    for (const KindRow& row : kWritten) {
        for (int16_t backups : {int16_t(0), int16_t(1)}) {
            SCOPED_TRACE(std::string(row.kind->Magic) + (backups ? ", backups on" : ""));
            TempDir first, second;
            RescueIOContext context;
            RescueModel model(context);
            model.BinaryFlag = 1;
            // Backups stay off for the writes in the first directory.
            context.MakeBackups = 0;
            const std::string name = "field.bin.46";
            int counter = 0;
            {
                WorkingDirectory here(first.Path());
                ASSERT_TRUE(here.active_);
                ASSERT_TRUE(WriteOne(model, *row.kind, name, row.version, counter, 1));
                // A write whose removes fail.
                RescueFileCalls calls = RescueStandardFileCalls();
                // Every remove fails with EACCES, and the write must still succeed.
                calls.Remove = [](const char*) {
                    errno = EACCES;
                    return -1;
                };
                vtest::FileCallsGuard guard(calls);
                EXPECT_TRUE(WriteOne(model, *row.kind, name, row.version, counter, 2));
            }
            // Clears the error text the first directory's writes left before the write in the
            // second.
            delete context.ErrorText;
            context.ErrorText = nullptr;
            context.MakeBackups = backups;
            vtest::WriteFile(second.File(name), "the old file");
            vtest::WriteFile(second.File(name + ".bak"), "the oldest file");
            // Another program's file under "<name>.tmp" in the second directory must survive the
            // write untouched.
            vtest::WriteFile(second.File(name + ".tmp"), "the only copy of an older file");
            WorkingDirectory there(second.Path());
            ASSERT_TRUE(there.active_);
            ASSERT_TRUE(WriteOne(model, *row.kind, name, row.version, counter, 4))
                << context.GetErrorText();
            EXPECT_STREQ(context.GetErrorText(), "");
            EXPECT_EQ(vtest::ReadFile(name + ".tmp"), "the only copy of an older file");
            // The counter has reached 3 after the three writes, and the existing backup is never
            // replaced.
            EXPECT_EQ(vtest::ReadFile(name), BinaryFile(*row.kind, row.version, counter, 4));
            EXPECT_EQ(vtest::ReadFile(name + ".bak"), "the oldest file");
            // The write leaves nothing beside the name except that other file.
            EXPECT_EQ(vtest::TemporaryFilesBeside(name), std::vector<std::string>{name + ".tmp"});
        }
    }
}

} // namespace
