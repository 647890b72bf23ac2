/*
 * Exercises RescueDataContainerSet, the side file named from a model's path and a set id, which
 * holds a counter, the data containers and a closing string. It also exercises
 * RescueWriteDataContainerEntry, which writes an owner's reference to such a set. Fixture builds a
 * model in a temporary directory, with a base path and an optional source path. The set is read
 * from the source path when there is one, else from the base path, and is written under the base
 * path with the counter one higher. Tests compare whole files with bytes laid by the pgtest
 * helpers, and check that files which fail to open, read or write are reported and left as they
 * were.
 */
#include "model/RescueDataContainer.h"

#include "FileCallsGuard.h"
#include "LimitGuard.h"
#include "PropertyGroupRecordBytes.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueNameValueTable.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueTimeStepGroup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using pgtest::ContainerRecord;
using pgtest::EmptyGroup;
using pgtest::FileHead;
using pgtest::GroupHead;
using pgtest::Pair;
using pgtest::TimeStepRecord;
using vtest::FileExists;
using vtest::ReadFile;
using vtest::RecordBytes;
using vtest::TempDir;
using vtest::WriteFile;

namespace {

// Every test uses this set id. It names the side file and also moves the context's NextId, as
// TheSetIdStaysBelowTheNextId checks.
constexpr int kSetId = 500;

// A model whose side files are written under out/ and, with a source path,
// read from src/.
struct Fixture {
    // The model and its context both read and write version 37; the base and source file names sit
    // in the temporary directory.
    explicit Fixture(bool binary, bool withSource = true) : model(context) {
        model.BinaryFlag = binary;
        model.ReadVersion = 37;
        context.ReadFileVersion = 37;
        context.FileVersion = 37;
        model.SetBasePath(dir.File("field.bin").c_str());
        if (withSource) model.SetSourcePath(dir.File("source.bin").c_str());
    }
    // The side file that the set writes, and the one it reads when a source path is set, both
    // derived from kSetId.
    std::string Written() const { return RescueSideFile::Name(model.BasePath, kSetId); }
    std::string Source() const { return RescueSideFile::Name(model.ReadBasePath(), kSetId); }

    TempDir dir;
    // Declared before model on purpose: the constructor builds model from context, so context must
    // already exist.
    RescueIOContext context;
    RescueModel model;
};

// What a write of the one-container file reports when the fixture's model is
// written to another place than its source: the property files of the
// container's properties (arrays 1011 and 1012) are not at the source, so
// neither can be copied.
std::string MissingPropertyCopies(const Fixture& f) {
    std::string text;
    // One message pair per array, for 1011 then 1012, with a newline between them.
    for (int id : {1011, 1012}) {
        const std::string source = RescueSideFile::Name(f.model.SourcePath, id);
        if (!text.empty()) text += "\n";
        text += "Unable to open " + source + "\nProperty array " + std::to_string(id) +
                ": unable to copy Rescue Property File " + source + " to " +
                RescueSideFile::Name(f.model.BasePath, id);
    }
    return text;
}

// The file of one container: properties 11 and 12 on a grid of 4 cells, a
// pair of the name/value table, and a property group (200) whose one
// time-step group (300) names property 11. The group's owner sub-object
// id is the container's id, which the writer puts and the reader ignores.
std::string OneContainerFile(bool binary, int counter, int groupSubId,
                             const std::string& value = "metres") {
    // The property-group bytes are laid first, because ContainerRecord embeds them in the
    // container record.
    RecordBytes groups(binary, 37);
    GroupHead(groups, 200, "Saturation", 0, groupSubId);
    groups.Int(1);
    TimeStepRecord(groups, 300, "Step 1", 0, {11}, {});
    groups.Eod();
    RecordBytes r(binary, 37);
    // The head carries the write counter that the set reads into WriteCounter.
    FileHead(r, counter);
    r.Int(1);
    ContainerRecord(r, 70, 4, {Pair{"unit", value}}, {11, 12}, 1, groups);
    // Both file builders end with this same closing string.
    r.String("abracadabra jump jump");
    return r.Bytes();
}

std::string EmptyFile(bool binary, int counter) {
    RecordBytes r(binary, 37);
    FileHead(r, counter);
    r.Int(0).String("abracadabra jump jump");
    return r.Bytes();
}

TEST(DataContainerSet, TheSetIdStaysBelowTheNextId) {
    struct Row {
        int next, expected;
    };
    // Rows of (NextId before, NextId after): 100 becomes 501 and 500 becomes 501, that is kSetId
    // plus one, while 600 is already above the set id and stays 600.
    for (const Row& row : {Row{100, 501}, Row{500, 501}, Row{600, 600}}) {
        Fixture f(true);
        f.context.NextId = row.next;
        RescueDataContainerSet set(&f.model, kSetId);
        EXPECT_EQ(f.context.NextId, row.expected) << row.next;
        // No file: an empty set that may be written, and the file that the
        // id names is reported.
        EXPECT_EQ(set.Count(), 0);
        EXPECT_FALSE(set.ReadFailed);
        EXPECT_EQ(set.WriteCounter, 0);
        // The missing file is reported under the source path, because the fixture has one.
        EXPECT_EQ(f.context.GetErrorText(),
                  "Unable to open Rescue Data Container File:" + f.Source());
    }
}

class DataContainerFile : public ::testing::TestWithParam<bool> {};

TEST_P(DataContainerFile, ReadsFromTheSourcePathInTheFilesOwnFormAndWritesUnderTheBasePath) {
    const bool binary = GetParam();
    Fixture f(binary);
    WriteFile(f.Source(), OneContainerFile(binary, 4, 0));
    // The last file opened was of the other form.
    f.context.BinaryFlag = binary ? 0 : 1;
    RescueDataContainerSet set(&f.model, kSetId);
    EXPECT_EQ(f.context.BinaryFlag, binary ? 0 : 1);
    EXPECT_STREQ(f.context.GetErrorText(), "");
    EXPECT_FALSE(set.ReadFailed);
    EXPECT_EQ(set.WriteCounter, 4);
    ASSERT_EQ(set.Count(), 1);
    // An index past the last container gives nullptr.
    EXPECT_EQ(set.GetContainer(1), nullptr);
    RescueDataContainer* container = set.GetContainer(0);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->model, &f.model);
    EXPECT_EQ(container->Grid->NodeCount(0), 4);
    ASSERT_EQ(container->NameValueTable->Count(), 1);
    EXPECT_STREQ(container->NameValueTable->GetValue(0)->GetText(), "metres");
    ASSERT_EQ(container->Properties->Count(), 2);
    auto* property = dynamic_cast<RescueProperty*>(container->FindProperty(12));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->OwnerDataContainer, container);
    EXPECT_EQ(property->array->grid, container->Grid);
    EXPECT_EQ(RescueAsDataContainer(container), container);
    auto* group = dynamic_cast<RescuePropertyGroup*>(container->PropertyGroups->GetItem(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->DataContainer, container);

    // Written in the model's form under the base path, the counter one up;
    // the source stays as it was.
    ASSERT_TRUE(set.WriteFile());
    EXPECT_EQ(f.context.BinaryFlag, binary ? 0 : 1);
    // The written file carries container->id as the group's owner sub-id, where the source had 0;
    // OneContainerFile notes the reader ignores that value, so the rest matches.
    EXPECT_EQ(ReadFile(f.Written()), OneContainerFile(binary, 5, container->id));
    EXPECT_EQ(ReadFile(f.Source()), OneContainerFile(binary, 4, 0));
    // A second rewrite keeps the first as the one backup.
    ASSERT_TRUE(set.WriteFile());
    EXPECT_EQ(ReadFile(f.Written()), OneContainerFile(binary, 6, container->id));
    // Only the previous written file is kept as .bak; the source file is never touched.
    EXPECT_EQ(ReadFile(f.Written() + ".bak"), OneContainerFile(binary, 5, container->id));
    // Each write adds one pair of missing-copy messages, because the properties' files never
    // existed at the source.
    EXPECT_EQ(f.context.GetErrorText(), MissingPropertyCopies(f) + "\n" + MissingPropertyCopies(f));
}

TEST_P(DataContainerFile, WithoutASourcePathTheBasePathIsRead) {
    const bool binary = GetParam();
    Fixture f(binary, false);
    // With no source path the base-path file is read: a counter of 9 there is written back as 10.
    WriteFile(f.Written(), EmptyFile(binary, 9));
    RescueDataContainerSet set(&f.model, kSetId);
    EXPECT_EQ(set.WriteCounter, 9);
    ASSERT_TRUE(set.WriteFile());
    EXPECT_EQ(ReadFile(f.Written()), EmptyFile(binary, 10));
}

TEST_P(DataContainerFile, AnEmptySetWritesHeaderCounterNoContainersAndTheEndRecord) {
    const bool binary = GetParam();
    Fixture f(binary);
    RescueDataContainerSet set(&f.model, kSetId);
    ASSERT_TRUE(set.WriteFile());
    // With no file to read, the counter starts at 0, so the first write puts 1.
    EXPECT_EQ(ReadFile(f.Written()), EmptyFile(binary, 1));
}

TEST_P(DataContainerFile, AFileThatDoesNotReadWholeIsReportedAndNeverReplaced) {
    const bool binary = GetParam();
    const std::string whole = OneContainerFile(binary, 4, 0);
    struct Row {
        const char* what;
        std::string bytes;
    };
    // A head followed by a container count of 1000000000 and nothing else.
    RecordBytes hostile(binary, 37);
    FileHead(hostile, 4);
    hostile.Int(1000000000);
    // For each broken file the set must mark ReadFailed and report the file, and must not fail the
    // context's stream. WriteFile must then refuse, so the file stays byte for byte and no .bak
    // appears.
    for (const Row& row : {Row{"cut in a container", whole.substr(0, whole.size() / 2)},
                           Row{"hostile count", hostile.Bytes()}, Row{"empty", ""}}) {
        SCOPED_TRACE(row.what);
        Fixture f(binary, false);
        WriteFile(f.Written(), row.bytes);
        RescueDataContainerSet set(&f.model, kSetId);
        EXPECT_TRUE(set.ReadFailed);
        EXPECT_EQ(f.context.GetErrorText(),
                  std::string("Unable to read Rescue Data Container File:") + f.Written());
        EXPECT_FALSE(f.context.StreamFailed());
        EXPECT_FALSE(set.WriteFile());
        EXPECT_EQ(ReadFile(f.Written()), row.bytes);
        EXPECT_FALSE(FileExists(f.Written() + ".bak"));
    }
}

// A file that is there but does not open for reading (as one without read
// permission) is not a missing one: nothing is written over it.
TEST_P(DataContainerFile, AFileThatDoesNotOpenIsReportedAndNeverReplaced) {
    const bool binary = GetParam();
    // Checked with backups on and off: neither setting may leave a .bak or a temporary file beside
    // the unreadable one.
    for (int16_t backups : {int16_t(1), int16_t(0)}) {
        SCOPED_TRACE(backups);
        Fixture f(binary, false);
        f.context.MakeBackups = backups;
        const std::string old = OneContainerFile(binary, 4, 0);
        WriteFile(f.Written(), old);
        RescueFileCalls calls = RescueStandardFileCalls();
        // Every open whose mode has no 'w' fails with EACCES, so the existing file cannot be read
        // while writes could still go through.
        calls.Open = [](const char* name, const char* mode) -> FILE* {
            if (std::strchr(mode, 'w')) return std::fopen(name, mode);
            errno = EACCES;
            return nullptr;
        };
        // The stub calls are in force for the guard's scope.
        vtest::FileCallsGuard guard(calls);
        RescueDataContainerSet set(&f.model, kSetId);
        EXPECT_TRUE(set.ReadFailed);
        EXPECT_EQ(set.Count(), 0);
        EXPECT_EQ(f.context.GetErrorText(),
                  std::string("Unable to open Rescue Data Container File:") + f.Written());
        EXPECT_FALSE(set.WriteFile());
        EXPECT_EQ(ReadFile(f.Written()), old);
        EXPECT_FALSE(FileExists(f.Written() + ".bak"));
        EXPECT_TRUE(vtest::TemporaryFilesBeside(f.Written()).empty());
    }
}

TEST_P(DataContainerFile, AWriteErrorKeepsTheOldFileAndTheSet) {
    const bool binary = GetParam();
    {
        Fixture f(binary);
        // A value long enough to cross the file-size limit below.
        WriteFile(f.Source(), OneContainerFile(binary, 4, 0, std::string(9000, 'm')));
        const std::string old = EmptyFile(binary, 2);
        WriteFile(f.Written(), old);
        RescueDataContainerSet set(&f.model, kSetId);
        ASSERT_EQ(set.Count(), 1);

        // SIGXFSZ is ignored, so going over the size limit gives a write error instead of ending
        // the process; the old handler is restored afterwards.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        bool written = true;
        {
            vtest::LimitGuard guard(RLIMIT_FSIZE, 4096);
            ASSERT_TRUE(guard.active_);
            written = set.WriteFile();
        }
        std::signal(SIGXFSZ, previous);

        EXPECT_FALSE(written);
        const std::string text = f.context.GetErrorText();
        const std::string head = MissingPropertyCopies(f) +
                                 "\nError writing to Rescue Data Container File:" + f.Written() +
                                 " (";
        // rfind(head, 0) == 0 means the text starts with head; what follows inside the parentheses
        // is the system's error text, so only the closing parenthesis is checked.
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        EXPECT_EQ(text.back(), ')');
        EXPECT_EQ(ReadFile(f.Written()), old);
        EXPECT_FALSE(FileExists(f.Written() + ".bak"));
        EXPECT_EQ(set.Count(), 1);
        // A failed write leaves the counter at the read value 4 and keeps the container with its
        // full 9000-character value.
        EXPECT_EQ(set.WriteCounter, 4);
        EXPECT_EQ(set.GetContainer(0)->NameValueTable->GetValue(0)->GetLength(), 9000);
    }
}

TEST_P(DataContainerFile, TheOwnersEntryNamesTheSetAndRewritesItsFileWhenItCan) {
    const bool binary = GetParam();
    // The owner's record is written in the other form than the file's.
    const bool stream = !binary;
    RecordBytes entry(stream, 37);
    entry.String("properties");
    pgtest::IntsValue(entry, {kSetId});
    const std::string cut = OneContainerFile(binary, 4, 0).substr(0, 40);
    struct Row {
        const char* what;
        bool load, withFile, whole;
        int storedId;
        bool writesEntry;
    };
    // Rows of what, load, withFile, whole, storedId, writesEntry. Stored id 0 writes no entry and
    // creates no set. With loading off, the entry is written but no set is made. With a missing
    // file, an empty set is made and written.
    for (const Row& row : {Row{"rewritten", true, true, true, kSetId, true},
                           Row{"read failed", true, true, false, kSetId, true},
                           Row{"no file", true, false, false, kSetId, true},
                           Row{"not loading", false, true, true, kSetId, true},
                           Row{"no id", true, true, true, 0, false}}) {
        SCOPED_TRACE(row.what);
        Fixture f(binary, false);
        f.model.LoadPropertiesAtRelink = row.load ? 1 : 0;
        const std::string before = row.whole ? OneContainerFile(binary, 4, 0) : cut;
        if (row.withFile) WriteFile(f.Written(), before);
        f.context.BinaryFlag = stream;
        RescueDataContainerSet* set = nullptr;
        vtest::File out = vtest::EmptyStream();
        RescueWriteDataContainerEntry(f.context, out.get(), &f.model, set, row.storedId);
        std::unique_ptr<RescueDataContainerSet> owned(set);
        EXPECT_EQ(f.context.BinaryFlag, stream);
        EXPECT_EQ(vtest::Contents(out.get()), row.writesEntry ? entry.Bytes() : "");
        // A set comes back only when properties are loaded at relink and the stored id is not 0.
        const bool created = row.load && row.storedId != 0;
        EXPECT_EQ(set != nullptr, created);
        if (!row.withFile) {
            // A missing file is an empty set, written as such.
            EXPECT_EQ(ReadFile(f.Written()), EmptyFile(binary, 1));
        } else if (created && row.whole) {
            // The file is rewritten only when a set was created and the file read whole; a cut
            // file is left as it was.
            EXPECT_EQ(ReadFile(f.Written()), OneContainerFile(binary, 5, set->GetContainer(0)->id));
        } else {
            EXPECT_EQ(ReadFile(f.Written()), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, DataContainerFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

TEST(DataContainer, AnswersTheHistoryObjectsCodesOnly) {
    Fixture f(true);
    RecordBytes r(true, 37);
    ContainerRecord(r, 70, 2, {}, {}, 0, RecordBytes(true, 37));
    vtest::File in = vtest::StreamOf(r.Bytes());
    f.context.BinaryFlag = 1;
    RescueDataContainer container(&f.model, in.get());
    // The type code is 82, yet IsA answers true for 50 and 1 and false for 82 itself.
    EXPECT_EQ(container.typeCode, 82);
    EXPECT_TRUE(container.IsA(50));
    EXPECT_TRUE(container.IsA(1));
    EXPECT_FALSE(container.IsA(82));
    // Anything else is no data container.
    EXPECT_EQ(RescueAsDataContainer(&container), &container);
    // RescueAsDataContainer gives nullptr for a model, a grid or null, and gives the pointer back
    // only for a container.
    EXPECT_EQ(RescueAsDataContainer(&f.model), nullptr);
    EXPECT_EQ(RescueAsDataContainer(container.Grid), nullptr);
    EXPECT_EQ(RescueAsDataContainer(nullptr), nullptr);
}

} // namespace
