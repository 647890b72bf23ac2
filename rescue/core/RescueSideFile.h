#pragma once

#include "core/RescueException.h"
#include "core/RescueIOContext.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

// What the frame needs of the model whose side file it reads or writes: the
// context that carries its values and messages, the form of the model's main
// file (the form every side file is written in) and the integer read formats
// that the main file announced, which the readers of most kinds put into the
// context first. The model hands it in (RescueModel::SideFileOwner).
struct RescueSideFileOwner {
    RescueIOContext* Context = nullptr;
    int16_t BinaryFlag = 0;
    int32_t UnsignedWidth = 4;
    int16_t UnsignedSwap = 1;
    int32_t IntWidth = 4;
    int16_t IntSwap = 1;

    // Puts the integer read formats into the context.
    void ApplyReadFormat(RescueIOContext& context) const;
};

// The string record that ends every side file the library writes. A reader
// does not look for it; RescueIOContext::IsFileIncomplete does.
inline constexpr const char* kRescueEndRecord = "abracadabra jump jump";

// One kind of side file: the magic text of its header, the format version
// its writer writes, and the messages of its reader and writer. The kinds
// are written out with designated initialisers; a field left out takes the
// default below.
struct RescueSideFileKind {
    const char* Magic = "";
    // Format version the writer writes; -1 where the writer writes the
    // model's write version instead (geometry wireframe files), 0 for kinds
    // the library only reads.
    int Version = 0;
    // Appended, followed directly by the file name, when the header does not
    // match.
    const char* HeaderError = nullptr;
    // Appended, followed directly by the file name, when the file does not
    // open for reading (a record names it, so it should be there); null for
    // the wireframe files, whose absence is silent.
    const char* OpenError = nullptr;
    // Appended on a write error; followed by the file name and the error
    // number in parentheses, or (WriteErrorNamesFile false) by the number
    // alone. Null for kinds the library only reads.
    const char* WriteError = nullptr;
    bool WriteErrorNamesFile = true;
    // The reader first puts the model's integer read formats into the
    // context (RescueModel::ApplyReadFormat).
    bool AppliesReadFormat = true;
    // The body is followed by the end record, so in a text file a value line
    // that the end of the stream closes was cut off: reading it fails. False
    // for the wireframe files, which have no end record.
    bool EndRecordFollows = true;
};

// The frame shared by every side file: the name built from a base path and
// an object id, the header (binary: a version byte and the magic text
// without terminator; text: the line "<magic> Version <n>"), the write
// counter that follows it, the end record, the backup at a rewrite, and the
// replacing of a file by the one written.
//
// A writer goes through OpenForWriting, writes the counter (WriteCounter)
// and its body, WriteEndRecord, and ends with Finish. A reader goes through
// OpenForReading (or OpenUnchecked), reads the counter and its body from
// Stream(), and ends with Close. The destructor closes a stream left open;
// a write that never reached Finish counts as failed.
//
// A file is replaced in one step, and nothing touches the old file before
// the new one is whole:
// 1. The name is followed through its symbolic links (at most kMaxLinks):
//    the file they lead to is the one replaced, in its own directory, and
//    the links stay as they are. Only a file is replaced: a directory, a
//    pipe or a device there fails the write, and stays as it is.
// 2. The new file is created beside that file under a name of its own, the
//    file's name followed by ".<process id>.<n>.tmp" (a long file name cut
//    so that the whole fits in a directory entry), exclusively: a name
//    that something already holds is never replaced, and the next n is
//    tried (at most kCreateTries). It takes the old file's permission bits;
//    with no old file it has those of any new file.
// 3. The header, the counter, the body and the end record go there; Finish
//    flushes and closes it.
// 4. With backups on (the context's MakeBackups exactly 1), an old file and
//    nothing yet under the file's name followed by ".bak", the old file is
//    renamed to that backup (the oldest version stays the backup), never
//    over a backup that another program makes meanwhile (the write then
//    goes on without one). A backup that cannot be made fails the write.
// 5. The new file is renamed over the file's name, which replaces the old
//    one in one step. When that fails the backup just made is renamed back.
// Every failure (the name cannot be followed, the new file cannot be
// created or given its bits, a stream error, a failed flush or close, a
// failed rename, a write abandoned by its writer) removes the new file (a
// remove that fails is reported with the file's name) and leaves the old
// one under its name: the old bytes, or no file where there was none; a
// retry then starts from the files as they were. Only when the backup
// cannot be renamed back either do the two files stay where they are, and
// the message names both. The owner's write counter goes back to its value
// before the write when the write fails. Nothing but the new file of this
// write is ever created, replaced or removed: a ".tmp" of another program
// beside the name stays as it is.
class RescueSideFile {
public:
    static const RescueSideFileKind GeometryFile;
    static const RescueSideFileKind GeometryWireframeFile;
    static const RescueSideFileKind TripletFile;
    static const RescueSideFileKind PropertyFile;
    static const RescueSideFileKind ColorTableFile;
    static const RescueSideFileKind DataContainerFile;
    static const RescueSideFileKind TSurfFile;
    static const RescueSideFileKind WireframeFile;

    // Values go through the owner's context, which must be set.
    RescueSideFile(const RescueSideFileOwner& owner, const RescueSideFileKind& kind);
    // Values, the stream's form and its failure state go through `stream`;
    // messages still go to the owner's context. For a file read beside
    // another one, in a form of its own (the old file a writer streams from).
    RescueSideFile(const RescueSideFileOwner& owner, const RescueSideFileKind& kind,
                   RescueIOContext& stream);
    ~RescueSideFile();

    RescueSideFile(const RescueSideFile&) = delete;
    RescueSideFile& operator=(const RescueSideFile&) = delete;

    // The side file of an object: the base path, "." and the id in decimal
    // (a null base path gives "." and the id).
    static std::string Name(const char* basePath, int id);
    // The wireframe file that goes with a file: its name followed by
    // ".wireframe" (the model wireframe file of a base path, the geometry
    // wireframe file of a geometry file).
    static std::string WireframeName(const std::string& fileName);
    // Reports a side file that a record writer had to copy from the place
    // the model was read from (sourceBase) to the place it is written to
    // (targetBase) and could not: "<object> <id>: unable to copy <magic>
    // <source name> to <target name>", after whatever the failed read or
    // write reported.
    static void ReportCopyFailure(RescueIOContext& context, const RescueSideFileKind& kind,
                                  const char* object, int id, const char* sourceBase,
                                  const char* targetBase);
    // The backup rule as a call of its own: when the context's MakeBackups
    // is exactly 1 and nothing stands under the name followed by ".bak",
    // the file is renamed there (the oldest version stays the backup). 1
    // when this call renamed the file, 0 otherwise; a failed rename is not
    // an error. The writers apply the same rule at the last step of a
    // write instead (see the class comment).
    static int16_t Backup(const RescueIOContext& context, const char* name);
    // What stands under the name: Missing (nothing at all), Unreadable (a
    // file or something else that does not open for reading), or Readable,
    // with its first byte in first (EOF for an empty file).
    enum class Presence { Missing, Unreadable, Readable };
    static Presence Probe(const char* name, int& first);

    // --- writing ---------------------------------------------------------
    // Creates the new file for the name (see the class comment): for binary
    // writing when the model's main file is binary, else for text writing;
    // sets the context's BinaryFlag to the model's and writes the header
    // with this version. False when the name cannot be followed or the new
    // file cannot be created, with "Unable to create ", the magic text, a
    // colon and the name; false, with a message, when it cannot be given
    // the old file's permission bits. The old file is left as it is.
    bool OpenForWriting(const char* name, int version);
    // Increments the owner's counter and writes it; a failed write puts the
    // counter back.
    void WriteCounter(int& counter);
    void WriteEndRecord();
    // Flushes and closes the written file, makes the backup by the rule and
    // renames the new file over the old one. A stream error, a failed flush
    // or a failed close appends the kind's write-error message, a failed
    // rename its own, and answers false, with the new file removed and the
    // old one under its name.
    bool Finish();

    // --- reading ---------------------------------------------------------
    // Tests the header, then reopens the file in its form with the stream
    // positioned after the header and Version() set. False when the file
    // does not open (silent, or the kind's open message) or its header does
    // not match (the kind's header message and the name).
    bool OpenForReading(const char* name);
    // Opens the file in the given form without testing the header: binary,
    // the version byte and the magic are skipped; text, the version is taken
    // from the first line. False, silently, when it does not open.
    bool OpenUnchecked(const char* name, int16_t binary);
    // Closes a file opened for reading and gives the context back the
    // stream-failure state it had before the open, so that a read going on
    // around this one (a surface reading the model wireframe file) goes on
    // with its own. The file's values are charged to the read around it,
    // an open or a load, when there is one (RescueIOContext::BeginRead); a
    // file read by itself has budgets of its own. A reader that cares
    // whether its file ran short asks StreamFailed() before it closes.
    void Close();

    // Runs read, the reader's part after the header (its counter and its
    // body). A library message thrown inside it fails this file alone: the
    // message goes to the error text and the stream counts as failed, so
    // that the reader drops what it read and reports the file as it reports
    // a damaged one, and the read around it (an open relinking its model)
    // goes on. False after such a message.
    template <class Read> bool ReadBody(Read&& read) {
        try {
            read();
            return true;
        } catch (const RescueException& message) {
            BodyThrew(message);
            return false;
        }
    }

    FILE* Stream() const { return stream_; }
    // Format version found in the header.
    int Version() const { return version_; }
    const std::string& FileName() const { return name_; }

private:
    enum class Mode { None, Reading, Writing };

    void WriteHeader(int version);
    bool Reopen(int16_t binary);
    // The read is positioned after the header: the body's rules apply.
    void BeginBody();
    // Follows the name through its links to the file it stands for; false
    // when the chain cannot be followed.
    bool Resolve();
    // Creates the new file beside the target; false when it cannot be.
    bool CreateBeside();
    // A failed write: the new file goes.
    void Abandon();
    // A whole write: the backup by the rule, then the new file under the
    // name. False, with a message, when a rename fails.
    bool Commit();
    // The backup rule, for Backup and Commit: None when no backup is made
    // (backups off, or something already stands under the name followed by
    // ".bak", put there before or while the rule looks); Made when the file
    // was renamed there; Failed when the backup's name cannot be looked at
    // or the rename fails otherwise (the file is not there, for one).
    enum class BackupStep { None, Made, Failed };
    static BackupStep MakeBackup(const RescueIOContext& context, const std::string& name);
    void AppendNamed(const char* text);
    std::string CreateError() const;
    // Gives the stream just opened a buffer of kStreamBuffer bytes: the
    // C library's default of one file-system block makes a system call of
    // every few kilobytes of a body that runs to megabytes.
    void Buffer();

    void BodyThrew(const RescueException& message);

    static constexpr size_t kStreamBuffer = size_t{256} << 10;
    // Links followed from the name before it counts as a loop.
    static constexpr int kMaxLinks = 40;
    // Names tried for the new file before its creation fails.
    static constexpr int kCreateTries = 100;

    RescueSideFileOwner owner_;
    RescueIOContext& context_; // messages
    RescueIOContext& values_;  // values, form and stream failure
    const RescueSideFileKind& kind_;
    std::string name_;
    FILE* stream_ = nullptr;
    std::unique_ptr<char[]> buffer_; // the stream's, kept until it is closed
    Mode mode_ = Mode::None;
    int version_ = 0;
    bool savedStreamFailure_ = false;
    bool savedLineEnds_ = false;
    RescueReadMark outerRead_; // the budget used by the read around this one

    // Writing state.
    std::string target_;    // the file the name stands for (its links followed)
    std::string temporary_; // the new file, until it is renamed over the target
    bool oldThere_ = false; // a file stood under the target when the write began
    mode_t oldMode_ = 0;    // its permission bits
    bool pending_ = false;  // the new file exists, Finish has not replaced the old one yet
    int* counter_ = nullptr;
    int counterBefore_ = 0;
};
