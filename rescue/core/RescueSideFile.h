#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class RescueIOContext;
class RescueModel;

// The string record that ends every side file the library writes. A reader
// does not look for it; RescueIOContext::IsFileIncomplete does.
inline constexpr const char* kRescueEndRecord = "abracadabra jump jump";

// One kind of side file: the magic text of its header, the format version
// its writer writes, and the messages of its reader and writer.
struct RescueSideFileKind {
    const char* Magic;
    // Format version the writer writes; -1 where the writer writes the
    // model's write version instead (geometry wireframe files), 0 for kinds
    // the library only reads.
    int Version;
    // Appended, followed directly by the file name, when the header does not
    // match.
    const char* HeaderError;
    // Appended, followed directly by the file name, when the file does not
    // open for reading; null: a missing file is silent.
    const char* OpenError;
    // Appended on a write error; followed by the file name and the error
    // number in parentheses, or (WriteErrorNamesFile false) by the number
    // alone. Null for kinds the library only reads.
    const char* WriteError;
    bool WriteErrorNamesFile;
    // The reader first puts the model's integer read formats into the
    // context (RescueModel::ApplyReadFormat).
    bool AppliesReadFormat;
};

// The frame shared by every side file: the name built from a base path and
// an object id, the header (binary: a version byte and the magic text
// without terminator; text: the line "<magic> Version <n>"), the write
// counter that follows it, the end record, the backup before a rewrite, and
// the closing of a written file with its error checks.
//
// A writer goes through OpenForWriting, writes the counter (WriteCounter)
// and its body, WriteEndRecord, and ends with Finish. A reader goes through
// OpenForReading (or OpenUnchecked), reads the counter and its body from
// Stream(), and ends with Close. The destructor closes a stream left open;
// a write that never reached Finish counts as failed.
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

    RescueSideFile(RescueModel& model, const RescueSideFileKind& kind);
    ~RescueSideFile();

    RescueSideFile(const RescueSideFile&) = delete;
    RescueSideFile& operator=(const RescueSideFile&) = delete;

    // The side file of an object: the base path, "." and the id in decimal
    // (a null base path gives "." and the id).
    static std::string Name(const char* basePath, int id);
    // Where writers read data that is not in memory: the model's source path
    // when it is set, else its base path.
    static const char* ReadBasePath(const RescueModel& model);

    // --- writing ---------------------------------------------------------
    // The backup step alone (RescueModel::BackupFile), for writers that move
    // the old file themselves before they create the new one; remembers
    // whether this call moved the file aside.
    void Backup(const char* name);
    // Creates the file after Backup: opens it for binary writing when the
    // model's main file is binary, else for text writing, sets the context's
    // BinaryFlag to the model's and writes the header with this version.
    // False, without a message, when the file does not open; a backup made
    // by Backup is then moved back.
    bool Create(const char* name, int version);
    // Backup and Create.
    bool OpenForWriting(const char* name, int version);
    // Increments the owner's counter and writes it.
    void WriteCounter(int& counter);
    void WriteEndRecord();
    // Flushes and closes the written file. A stream error, a failed flush or
    // a failed close appends the kind's write-error message and answers
    // false; the backup this writer made is then moved back, so the old data
    // stays under its name.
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
    // with its own. A reader that cares whether its file ran short asks
    // StreamFailed() before it closes.
    void Close();

    FILE* Stream() const { return stream_; }
    // Format version found in the header.
    int Version() const { return version_; }
    const std::string& FileName() const { return name_; }

private:
    enum class Mode { None, Reading, Writing };

    void WriteHeader(int version);
    bool Reopen(int16_t binary);
    void RestoreBackup();
    void AppendNamed(const char* text);

    RescueModel& model_;
    RescueIOContext& context_;
    const RescueSideFileKind& kind_;
    std::string name_;
    FILE* stream_ = nullptr;
    Mode mode_ = Mode::None;
    int version_ = 0;
    bool backedUp_ = false;
    bool savedStreamFailure_ = false;
};
