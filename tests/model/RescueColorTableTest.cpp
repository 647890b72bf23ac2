/*
 * Checks that colour records, colour table lists and colour-table side files read back and write
 * out byte for byte, in text and binary form, across the file versions where the layout changes.
 * Expected bytes are built with RecordBytes and fed through in-memory streams to the reading
 * constructors, then compared with what Write produces. The side-file tests share a Fixture: a
 * model and a table with id 5, both in a temporary directory, whose side file sits beside the
 * model's base path. Those tests cover full and revision-only reads, rewrites with backups,
 * truncated or oversized input, and the conditions under which the record writer also rewrites the
 * side file.
 */
#include "model/RescueColorTable.h"
#include "FileCallsGuard.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"
#include "model/RescueColor.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

using vtest::Byte;
using vtest::Contents;
using vtest::EmptyStream;
using vtest::FileExists;
using vtest::ReadFile;
using vtest::RecordBytes;
using vtest::StreamOf;
using vtest::TempDir;
using vtest::WriteFile;

namespace {

// Builds the expected image of one colour. From version 15 it holds a name and three floats.
// EodFrom37 adds the closing marker, which the reading tests show is present from version 37.
RecordBytes ColorRecord(bool binary, int version, const std::string& name, float a, float b,
                        float c) {
    RecordBytes r(binary, version);
    // Before version 15 the record has no fields, so a version-14 colour reads nothing and keeps
    // an empty name and zero components.
    if (version >= 15) r.String(name).Float(a).Float(b).Float(c);
    r.EodFrom37();
    return r;
}

// Versions 14, 15, 36 and 37 sit on either side of both layout changes. Each record is followed by
// an int 64, and reading that int afterwards proves the constructor consumed exactly the record,
// no less and no more.
TEST(RescueColor, RecordsOfEachVersion) {
    for (bool binary : {false, true}) {
        for (int version : {14, 15, 36, 37}) {
            RecordBytes record = ColorRecord(binary, version, "Sand", 0.25f, 0.5f, 1);
            RecordBytes next(binary, version);
            next.Int(64);
            auto stream = StreamOf(record.Bytes() + next.Bytes());
            RescueIOContext context;
            context.BinaryFlag = binary;
            context.ReadFileVersion = version;
            RescueColor color(context, stream.get());
            SCOPED_TRACE(std::to_string(binary) + " v" + std::to_string(version));
            EXPECT_STREQ(color.name->GetText(), version >= 15 ? "Sand" : "");
            EXPECT_EQ(color.components[0], version >= 15 ? 0.25f : 0.0f);
            EXPECT_EQ(color.components[2], version >= 15 ? 1.0f : 0.0f);
            EXPECT_EQ(color.context, &context);
            EXPECT_EQ(context.ReadInt(stream.get()), 64);

            // Write follows FileVersion, not ReadFileVersion, so the version is set here to make
            // the output comparable with the input image.
            context.FileVersion = version;
            auto out = EmptyStream();
            color.Write(context, out.get());
            EXPECT_EQ(Contents(out.get()), record.Bytes());
        }
    }
}

// Write takes the field layout from the context it is given, but the closing EOD from the colour's
// own context. With the old context at 14 and its own at 37, only "EOD" is written. With its own
// at 36 and the old one at 37, the fields are written with no EOD.
TEST(RescueColor, TheClosingEodFollowsTheColoursOwnContext) {
    auto stream = StreamOf("Clay\n0.5\n0.25\n0\nEOD\n");
    RescueIOContext own;
    own.ReadFileVersion = 37;
    own.FileVersion = 37;
    RescueColor color(own, stream.get());

    RescueIOContext old;
    old.FileVersion = 14;
    auto out = EmptyStream();
    color.Write(old, out.get());
    EXPECT_EQ(Contents(out.get()), "EOD\n");

    own.FileVersion = 36;
    old.FileVersion = 37;
    auto plain = EmptyStream();
    color.Write(old, plain.get());
    EXPECT_EQ(Contents(plain.get()), "Clay\n0.5\n0.25\n0\n");
}

// The copy takes the next id from the shared context (40 for the source, then 41) and gets its own
// name object with the same text. It also keeps the source's context and components.
TEST(RescueColor, ACopyTakesANewIdAndTheSourcesValues) {
    auto stream = StreamOf("Shale\n1\n2\n3\n");
    RescueIOContext context;
    context.ReadFileVersion = 20;
    context.NextId = 40;
    RescueColor color(context, stream.get());
    RescueColor copy(color);
    EXPECT_EQ(color.Id(), 40);
    EXPECT_EQ(copy.Id(), 41);
    EXPECT_STREQ(copy.name->GetText(), "Shale");
    EXPECT_NE(copy.name, color.name);
    EXPECT_EQ(copy.components[1], 2.0f);
    EXPECT_EQ(copy.context, &context);
    EXPECT_EQ(copy.IsA(RescueTypeColor), 1);
    EXPECT_EQ(copy.IsA(RescueTypeHistoryObject), 0);

    // A source without a name still yields a copy with a name object, holding empty text.
    delete color.name;
    color.name = nullptr;
    RescueColor nameless(color);
    EXPECT_STREQ(nameless.name->GetText(), "");
}

// One list entry's table record: a comment line, the table id, a value and the version-dependent
// EOD.
RecordBytes TableRecord(bool binary, int version, int id, int value) {
    RecordBytes r(binary, version);
    r.Comment("; Color Table").Int(id).Int(value).EodFrom37();
    return r;
}

// Counts of 0, 3 and 12 give capacities 10, 10 and 12. Each entry is a name length, the name and a
// table record. Tables read from a list have revision -1 and are not loaded; their side files are
// not read here.
TEST(RescueColorTableList, CapacityIsTheCountButAtLeastTen) {
    for (int tables : {0, 3, 12}) {
        RecordBytes r(true, 37);
        r.Int(tables);
        for (int i = 0; i < tables; ++i) {
            std::string name = "table" + std::to_string(i);
            r.Int(static_cast<int>(name.size()))
                .String(name)
                .Append(TableRecord(true, 37, 100 + i, i));
        }
        // The list's own EOD is followed by a sentinel, -5, which must be the next value read
        // after the list.
        r.Eod().Int(-5);
        auto stream = StreamOf(r.Bytes());
        RescueIOContext context;
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        RescueColorTableList list(context, stream.get());
        EXPECT_EQ(list.count, tables);
        EXPECT_EQ(list.capacity, tables > 10 ? tables : 10);
        for (int i = 0; i < tables; ++i) {
            EXPECT_STREQ(list.names[i], ("table" + std::to_string(i)).c_str());
            EXPECT_EQ(list.tables[i]->Id(), 100 + i);
            EXPECT_EQ(list.tables[i]->recordValue, i);
            EXPECT_EQ(list.tables[i]->revision, -1);
            EXPECT_EQ(list.tables[i]->IsLoaded(), 0);
        }
        EXPECT_EQ(context.ReadInt(stream.get()), -5);
    }
    // The count constructor takes its argument as the capacity and starts with no tables.
    RescueIOContext context;
    RescueColorTableList empty(context, 10);
    EXPECT_EQ(empty.capacity, 10);
    EXPECT_EQ(empty.count, 0);
}

// Reads a list whose first name has length 0, relinks it to a model, and checks that writing it
// reproduces the input bytes exactly.
TEST(RescueColorTableList, WritesItsRecordAndRelinksItsTables) {
    RecordBytes r(false, 37);
    r.Int(2);
    r.Int(0).String("").Append(TableRecord(false, 37, 7, 70));
    r.Int(4).String("Logs").Append(TableRecord(false, 37, 8, 80));
    r.Eod();
    auto stream = StreamOf(r.Bytes());
    RescueIOContext context;
    context.ReadFileVersion = 37;
    RescueColorTableList list(context, stream.get());
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.names[0], ""); // a length of 0 is an empty name

    RescueModel model(context);
    list.Relink(&model);
    EXPECT_EQ(list.tables[1]->model, &model);
    context.FileVersion = 37;
    context.DeferPropertyData = 1; // nothing is loaded: no side file is touched
    auto out = EmptyStream();
    list.Write(context, out.get());
    EXPECT_EQ(Contents(out.get()), r.Bytes());
    EXPECT_EQ(list.tables[0]->IsA(RescueTypeColorTable), 0);
    EXPECT_EQ(list.tables[0]->IsA(RescueTypeObject), 1);
}

// Negative, minimum-int and oversized (16777216) name lengths are each refused in both forms.
// Reading stops at the second table, numbered 1 in the message, and the first table stays in the
// list. The stream is marked failed.
TEST(RescueColorTableList, UnsoundNameLengthsAreRefused) {
    struct Case {
        int length;
        const char* message;
    } cases[] = {
        {-1,
         "Color table list: name length -1 of table 1 is negative or more than the file holds."},
        {-2147483647 - 1, "Color table list: name length -2147483648 of table 1 is negative or "
                          "more than the file holds."},
        {1 << 24, "Color table list: name length 16777216 of table 1 is negative or more than the "
                  "file holds."},
    };
    for (bool binary : {false, true}) {
        for (const Case& c : cases) {
            RecordBytes r(binary, 30);
            r.Int(2).Int(1).String("A").Append(TableRecord(binary, 30, 4, 0));
            r.Int(c.length).String("B").Append(TableRecord(binary, 30, 5, 0));
            auto stream = StreamOf(r.Bytes());
            RescueIOContext context;
            context.BinaryFlag = binary;
            context.ReadFileVersion = 30;
            RescueColorTableList list(context, stream.get());
            EXPECT_STREQ(context.GetErrorText(), c.message);
            EXPECT_TRUE(context.StreamFailed());
            EXPECT_EQ(list.count, 1);
            EXPECT_STREQ(list.names[0], "A");
        }
    }
}

// A count of 2147483647 is refused before any table is read. The count stays 0 and the capacity
// stays at its minimum of 10.
TEST(RescueColorTableList, AHostileCountIsRefused) {
    RecordBytes r(true, 30);
    r.Int(2147483647).Int(1).String("A");
    auto stream = StreamOf(r.Bytes());
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 30;
    RescueColorTableList list(context, stream.get());
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 10);
    EXPECT_STREQ(
        context.GetErrorText(),
        "Color table list: table count 2147483647 is negative or more than the file holds.");
}

// A colour-table file with three entries: two colours; none; the second only.
std::string Header(bool binary) {
    // The binary header is a one-byte prefix followed by the magic text. The text header carries a
    // version word and ends in a newline.
    return binary ? Byte(1) + "Rescue Color Table File" : "Rescue Color Table File Version 1\n";
}

// After the header come the revision and the entry count. Each entry has two presence ints, each
// followed by a colour record when it is 1, then two flag-and-float pairs. Entry values are
// 0.5/10, -1/2.5 and 100/200. The closing string is also produced by the writer, since rewrites
// compare equal to the whole image. The cut test treats the body as ending just before that
// string.
std::string TableFile(bool binary, int version, int revision, int entries = 3) {
    RecordBytes r(binary, version);
    r.Raw(Header(binary)).Int(revision).Int(entries);
    r.Int(1).Append(ColorRecord(binary, version, "Red", 1, 0, 0));
    r.Int(1).Append(ColorRecord(binary, version, "Blue", 0, 0, 1));
    r.Flag(1).Float(0.5f).Flag(0).Float(10);
    r.Int(0).Int(0).Flag(0).Float(-1).Flag(1).Float(2.5f);
    r.Int(0).Int(1).Append(ColorRecord(binary, version, "Grey", 0.5f, 0.5f, 0.5f));
    r.Flag(1).Float(100).Flag(1).Float(200);
    r.EodFrom37();
    r.String("abracadabra jump jump");
    return r.Bytes();
}

// Sets the context and model to one form and version and gives the model base path model.bin. It
// reads a table with id 5 and value 9 and relinks it, so the table's side file is model.bin.5.
struct Fixture {
    explicit Fixture(bool binary, int version = 37) {
        context.ReadFileVersion = version;
        context.FileVersion = version;
        context.BinaryFlag = binary;
        model = std::make_unique<RescueModel>(context);
        model->BinaryFlag = binary;
        // Both model versions match the images, so side files are read and written in the layout
        // the expected bytes use.
        model->ReadVersion = model->WriteVersion = version;
        model->SetBasePath(dir.File("model.bin").c_str());
        auto stream = StreamOf(TableRecord(binary, version, 5, 9).Bytes());
        table = std::make_unique<RescueColorTable>(context, stream.get());
        table->Relink(model.get());
    }
    std::string Side() const { return dir.File("model.bin.5"); }

    TempDir dir;
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;
    std::unique_ptr<RescueColorTable> table;
};

class ColorTableFile : public ::testing::TestWithParam<bool> {};

// A full read takes the revision from the file, and each WriteFile writes the next revision (6,
// then 7, then 8). After two writes the .bak still holds revision 6 and no second-level backup
// exists.
TEST_P(ColorTableFile, ReadsEntriesAndRewritesWithTheNextRevision) {
    const bool binary = GetParam();
    Fixture f(binary);
    WriteFile(f.Side(), TableFile(binary, 37, 6));

    ASSERT_EQ(f.table->ReadFile(f.model->BasePath, 0), 1);
    EXPECT_STREQ(f.context.GetErrorText(), "");
    EXPECT_EQ(f.table->revision, 6);
    EXPECT_EQ(f.table->IsLoaded(), 1);
    ASSERT_EQ(f.table->entryCount, 3);
    EXPECT_STREQ(f.table->firstColors[0]->name->GetText(), "Red");
    EXPECT_STREQ(f.table->secondColors[0]->name->GetText(), "Blue");
    EXPECT_EQ(f.table->firstFlags[0], 1);
    EXPECT_EQ(f.table->firstValues[0], 0.5f);
    EXPECT_EQ(f.table->secondFlags[0], 0);
    EXPECT_EQ(f.table->secondValues[0], 10.0f);
    EXPECT_EQ(f.table->firstColors[1], nullptr);
    EXPECT_EQ(f.table->secondColors[1], nullptr);
    EXPECT_EQ(f.table->secondValues[1], 2.5f);
    EXPECT_EQ(f.table->firstColors[2], nullptr);
    EXPECT_EQ(f.table->secondColors[2]->components[0], 0.5f);

    // Each rewrite counts; the first version stays the one backup.
    ASSERT_EQ(f.table->WriteFile(), 1);
    EXPECT_EQ(ReadFile(f.Side()), TableFile(binary, 37, 7));
    ASSERT_EQ(f.table->WriteFile(), 1);
    EXPECT_EQ(ReadFile(f.Side()), TableFile(binary, 37, 8));
    EXPECT_EQ(ReadFile(f.Side() + ".bak"), TableFile(binary, 37, 6));
    EXPECT_FALSE(FileExists(f.Side() + ".bak.bak"));
    EXPECT_EQ(f.context.IsFileIncomplete(f.Side().c_str()), 0);

    // Only the counter.
    f.table->Release();
    EXPECT_EQ(f.table->IsLoaded(), 0);
    EXPECT_EQ(f.table->entryCount, 3);
    EXPECT_EQ(f.table->firstColors, nullptr);
    // A second argument of 1 reads only the revision, here 8, and leaves the table unloaded.
    ASSERT_EQ(f.table->ReadFile(f.model->BasePath, 1), 1);
    EXPECT_EQ(f.table->revision, 8);
    EXPECT_EQ(f.table->IsLoaded(), 0);
    EXPECT_STREQ(f.context.GetErrorText(), "");
}

TEST_P(ColorTableFile, AMissingFileIsNamed) {
    Fixture f(GetParam());
    EXPECT_EQ(f.table->ReadFile(f.model->BasePath, 0), 0);
    // The message is the fixed prefix followed directly by the side-file name, with no separator.
    EXPECT_EQ(f.context.GetErrorText(), "Unable to open Rescue Color Table File:" +
                                            RescueSideFile::Name(f.model->BasePath, f.table->id));
    EXPECT_EQ(f.table->IsLoaded(), 0);
}

TEST_P(ColorTableFile, AWrongHeaderIsNamed) {
    Fixture f(GetParam());
    // Another file type's magic, a misspelled text header and a single byte are each refused with
    // the same message naming the path.
    for (const std::string& bytes :
         {Byte(3) + std::string("Rescue Geometry File") + "\0\0\0\1",
          std::string("Rescue Colour Table File Version 1\n0\n0\n"), std::string("R")}) {
        WriteFile(f.Side(), bytes);
        RescueIOContext& context = f.context;
        EXPECT_EQ(f.table->ReadFile(f.model->BasePath, 0), 0);
        EXPECT_STREQ(context.GetErrorText(), ("Not a Rescue Color Table File:" + f.Side()).c_str());
        // The error text is cleared so that the next case's message is checked on its own.
        delete context.ErrorText;
        context.ErrorText = nullptr;
    }
}

TEST_P(ColorTableFile, AFileThatEndsEarlyKeepsTheWholeEntriesRead) {
    const bool binary = GetParam();
    Fixture f(binary);
    // Three entries promised; the file ends inside the second.
    RecordBytes r(binary, 37);
    // The header declares revision 2 and three entries, but the bytes stop after the second
    // entry's first presence int and flag.
    r.Raw(Header(binary)).Int(2).Int(3);
    r.Int(1).Append(ColorRecord(binary, 37, "Red", 1, 0, 0));
    r.Int(1).Append(ColorRecord(binary, 37, "Blue", 0, 0, 1));
    r.Flag(1).Float(0.5f).Flag(0).Float(10);
    r.Int(0).Int(0).Flag(0);
    WriteFile(f.Side(), r.Bytes());

    // A short file still counts as read (return 1). Only the one whole entry is kept, and the
    // message reports it.
    ASSERT_EQ(f.table->ReadFile(f.model->BasePath, 0), 1);
    EXPECT_EQ(f.table->entryCount, 1);
    EXPECT_STREQ(f.context.GetErrorText(), "Color table 5: the file ends after 1 entries.");
    ASSERT_NE(f.table->firstColors[0], nullptr);
    // Written back, the file holds exactly the entry that was read.
    ASSERT_EQ(f.table->WriteFile(), 1);
    f.table->Release();
    ASSERT_EQ(f.table->ReadFile(f.model->BasePath, 0), 1);
    EXPECT_EQ(f.table->entryCount, 1);
    // Rewriting the partial table bumps revision 2 to 3. The file then holds one entry, which
    // reads back with its second value of 10. The context's error text was not cleared between the
    // reads.
    EXPECT_EQ(f.table->revision, 3);
    EXPECT_EQ(f.table->secondValues[0], 10.0f);
    EXPECT_STREQ(f.context.GetErrorText(), "Color table 5: the file ends after 1 entries.");
}

// A file cut anywhere in its body keeps the entries read whole, with their
// true values, and says where it stopped.
TEST_P(ColorTableFile, EveryCutKeepsTheWholeEntriesAndSaysSo) {
    const bool binary = GetParam();
    const float first[] = {0.5f, -1, 100};
    const float second[] = {10, 2.5f, 200};
    for (int version : {20, 37}) {
        const std::string whole = TableFile(binary, version, 6);
        const size_t header = Header(binary).size();
        // The body end is the whole size minus the encoded closing string, measured in the same
        // form and version as the image.
        const size_t bodyEnd =
            whole.size() -
            RecordBytes(binary, version).String("abracadabra jump jump").Bytes().size();
        for (size_t cut = header; cut <= bodyEnd; ++cut) {
            SCOPED_TRACE(std::to_string(version) + " cut at " + std::to_string(cut));
            Fixture f(binary, version);
            WriteFile(f.Side(), whole.substr(0, cut));
            ASSERT_EQ(f.table->ReadFile(f.model->BasePath, 0), 1);
            const std::string text = f.context.GetErrorText();
            EXPECT_EQ(text.empty(), cut == bodyEnd) << text;
            if (!text.empty()) {
                EXPECT_EQ(text.rfind("Color table 5: ", 0), 0u) << text;
            }
            ASSERT_LE(f.table->entryCount, 3);
            for (int i = 0; i < f.table->entryCount; ++i) {
                EXPECT_EQ(f.table->firstValues[i], first[i]);
                EXPECT_EQ(f.table->secondValues[i], second[i]);
            }
            if (cut == bodyEnd) {
                EXPECT_EQ(f.table->entryCount, 3);
            }
        }
    }
}

// An entry count of 2000000 exceeds the file, so no entries are read. The read still returns 1 and
// reports the count.
TEST_P(ColorTableFile, AHostileEntryCountIsRefused) {
    const bool binary = GetParam();
    Fixture f(binary);
    std::string bytes = TableFile(binary, 37, 2, 2000000);
    WriteFile(f.Side(), bytes);
    ASSERT_EQ(f.table->ReadFile(f.model->BasePath, 0), 1);
    EXPECT_EQ(f.table->entryCount, 0);
    EXPECT_STREQ(f.context.GetErrorText(),
                 "Color table 5: entry count 2000000 is negative or more than the file holds.");
}

// With backups off, a loaded empty table fails to write and returns 0. The message must be the
// path followed by a decimal number in parentheses; the number's value is not checked.
TEST_P(ColorTableFile, AWriteErrorIsReportedWithTheNameAndNumber) {
    Fixture f(GetParam());
    f.context.MakeBackups = 0;
    vtest::FullDevice full;
    f.table->loaded = 1; // an empty table in memory
    EXPECT_EQ(f.table->WriteFile(), 0);
    const std::string text = f.context.GetErrorText();
    const std::string head = "Error writing color table:" + f.Side() + " (";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    ASSERT_GT(text.size(), head.size() + 1);
    EXPECT_EQ(text.back(), ')');
    const std::string number = text.substr(head.size(), text.size() - head.size() - 1);
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
}

// With LoadPropertiesAtRelink set, writing the record also rewrites the side file at the base
// path, bumping revision 20 to 21. When a source path is set, the data is read from the source's
// side file, which stays unchanged. Either way the table is left unloaded.
TEST_P(ColorTableFile, TheRecordWriterRewritesFromTheSourcePathWhenSet) {
    const bool binary = GetParam();
    for (bool withSource : {false, true}) {
        Fixture f(binary);
        std::string source = f.dir.File("source.bin");
        if (withSource) {
            f.model->SetSourcePath(source.c_str());
            WriteFile(source + ".5", TableFile(binary, 37, 20));
        } else {
            WriteFile(f.Side(), TableFile(binary, 37, 20));
        }
        f.model->LoadPropertiesAtRelink = 1;
        // The main stream is text here whatever the side file's form.
        f.context.BinaryFlag = 0;
        auto out = EmptyStream();
        f.table->Write(out.get());
        // The record is written in text form regardless of the side file's form.
        EXPECT_EQ(Contents(out.get()), "; Color Table\n5\n9\nEOD\n");
        EXPECT_EQ(ReadFile(f.Side()), TableFile(binary, 37, 21)) << withSource;
        EXPECT_EQ(f.table->IsLoaded(), 0);
        if (withSource) {
            EXPECT_EQ(ReadFile(source + ".5"), TableFile(binary, 37, 20));
        }
    }
}

// The side file is rewritten only by the third Write, after DeferPropertyData is cleared. The file
// version 9 call then leaves it at revision 21.
TEST_P(ColorTableFile, TheRecordWriterLeavesTheFileAloneWhenItCannot) {
    const bool binary = GetParam();
    Fixture f(binary);
    WriteFile(f.Side(), TableFile(binary, 37, 20));
    auto out = EmptyStream();
    // Not loaded, and properties are not loaded at relink.
    f.table->Write(out.get());
    EXPECT_EQ(ReadFile(f.Side()), TableFile(binary, 37, 20));
    // Loaded, but property data is deferred.
    ASSERT_EQ(f.table->ReadFile(f.model->BasePath, 0), 1);
    f.table->Write(out.get());
    EXPECT_EQ(ReadFile(f.Side()), TableFile(binary, 37, 20));
    // Loaded and not deferred: rewritten.
    f.context.DeferPropertyData = 0;
    f.table->Write(out.get());
    EXPECT_EQ(ReadFile(f.Side()), TableFile(binary, 37, 21));
    // Before write version 10 the side file is never touched.
    f.context.FileVersion = 9;
    f.table->Write(out.get());
    EXPECT_EQ(ReadFile(f.Side()), TableFile(binary, 37, 21));
}

// Runs each side-file test once per form, with "Text" for false and "Binary" for true in the test
// names.
INSTANTIATE_TEST_SUITE_P(Forms, ColorTableFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

} // namespace
