#pragma once

#include "core/RescueException.h"
#include "core/RescueIOContext.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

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
// counter that follows it, the end record, the backup before a rewrite, and
// the closing of a written file with its error checks.
//
// A writer goes through OpenForWriting (or KeepPrevious and Create), writes
// the counter (WriteCounter) and its body, WriteEndRecord, and ends with
// Finish. A reader goes through OpenForReading (or OpenUnchecked), reads the
// counter and its body from Stream(), and ends with Close. The destructor
// closes a stream left open; a write that never reached Finish counts as
// failed.
//
// No failed write loses the previous file. From KeepPrevious until a
// checked Finish the previous file is kept aside: moved to its backup (the
// name followed by ".bak") when the backup rule makes one now, else to the
// name followed by ".tmp". Every failure (the new file does not open, a
// stream error, a failed flush or close, a write abandoned by its writer)
// puts it back under its name, so a failed write leaves the name exactly as
// it was: the old bytes, or no file where there was none. When the previous
// file cannot be moved aside (a read-only directory), the write is refused
// with a message before anything is touched; so is a write while a ".tmp"
// that may be the only copy of an older file stands beside the name. After
// a good write a ".tmp" copy goes (a failed remove is reported, and the next
// write of the name replaces that copy), and with backups on and no backup
// yet the previous file ends up as the backup. A previous file that a
// failed write of this process could not put back stays under ".tmp", and
// the next write of the name takes it as its previous file. The owner's
// write counter goes back to its value before the write when the write
// fails.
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
    // another one, in a form of its own (a writer's previous file).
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
    // The backup rule: when the context's MakeBackups is exactly 1 and
    // nothing stands under the name followed by ".bak", the file is moved
    // there (the oldest version stays the backup). 1 when this call moved
    // the file, 0 otherwise; a failed move is not an error.
    static int16_t Backup(const RescueIOContext& context, const char* name);
    // What stands under the name: Missing (nothing at all), Unreadable (a
    // file or something else that does not open for reading), or Readable,
    // with its first byte in first (EOF for an empty file).
    enum class Presence { Missing, Unreadable, Readable };
    static Presence Probe(const char* name, int& first);

    // --- writing ---------------------------------------------------------
    // Moves the file under the name aside for the write (see the class
    // comment). False, with a message, when a file is there and cannot be
    // moved; true when it was moved or there was none.
    bool KeepPrevious(const char* name);
    // Creates the file under the name given to KeepPrevious: opens it for
    // binary writing when the model's main file is binary, else for text
    // writing, sets the context's BinaryFlag to the model's and writes the
    // header with this version. False when the file does not open, with
    // "Unable to create ", the magic text, a colon and the name; the
    // previous file is then back under its name.
    bool Create(int version);
    // KeepPrevious and Create.
    bool OpenForWriting(const char* name, int version);
    // Where the previous file is kept during the write; empty when there was
    // none. A writer that copies from it reads it there.
    const std::string& PreviousFile() const { return previous_; }
    // Increments the owner's counter and writes it; a failed write puts the
    // counter back.
    void WriteCounter(int& counter);
    void WriteEndRecord();
    // Flushes and closes the written file. A stream error, a failed flush or
    // a failed close appends the kind's write-error message and answers
    // false, with the previous file back under its name.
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
    // A failed write: the new file goes, the previous one comes back.
    void Abandon();
    // A good write: the ".tmp" copy goes or becomes the backup.
    bool Commit();
    void AppendNamed(const char* text);
    std::string CreateError() const;
    // Gives the stream just opened a buffer of kStreamBuffer bytes: the
    // C library's default of one file-system block makes a system call of
    // every few kilobytes of a body that runs to megabytes.
    void Buffer();

    void BodyThrew(const RescueException& message);

    static constexpr size_t kStreamBuffer = size_t{256} << 10;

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
    std::string previous_;          // where the previous file is kept
    bool previousIsBackup_ = false; // kept as the backup the rule made
    bool backupWanted_ = false;     // the rule wanted a backup it could not make
    bool created_ = false;          // the new file exists under the name
    bool pending_ = false;          // KeepPrevious happened, Finish not yet
    int* counter_ = nullptr;
    int counterBefore_ = 0;
};
