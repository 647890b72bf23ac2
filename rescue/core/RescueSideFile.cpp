#include "core/RescueSideFile.h"

#include "core/RescueIOContext.h"
#include "core/RescueSideFileCalls.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <sys/stat.h>

// --- kinds -----------------------------------------------------------------

const RescueSideFileKind RescueSideFile::GeometryFile = {
    .Magic = "Rescue Geometry File",
    .Version = 3,
    .HeaderError = "Not a Rescue Geometry File:",
    .OpenError = "Unable to open Rescue Geometry File:",
    .WriteError = "Error writing Rescue Geometry File:",
};
const RescueSideFileKind RescueSideFile::GeometryWireframeFile = {
    .Magic = "Rescue Geometry Wireframe File",
    .Version = -1,
    .HeaderError = "Not a Rescue Geometry Wireframe File:",
    .WriteError = "Error writing Rescue Geometry Wireframe File:",
};
const RescueSideFileKind RescueSideFile::TripletFile = {
    .Magic = "Rescue Triplet File",
    .Version = 3,
    .HeaderError = "Not a Rescue Triplet File:",
    .OpenError = "Unable to open Rescue Triplet File:",
    .WriteError = "Error writing to Rescue Triplet File:",
};
// Property files name the file after a blank in the header message, report
// a missing file, carry the error number alone in write messages and are
// read with the context's formats as they stand.
const RescueSideFileKind RescueSideFile::PropertyFile = {
    .Magic = "Rescue Property File",
    .Version = 2,
    .HeaderError = "Not a Rescue Property File: ",
    .OpenError = "Unable to open ",
    .WriteError = "Error writing Rescue Property File:",
    .WriteErrorNamesFile = false,
    .AppliesReadFormat = false,
};
const RescueSideFileKind RescueSideFile::ColorTableFile = {
    .Magic = "Rescue Color Table File",
    .Version = 1,
    .HeaderError = "Not a Rescue Color Table File:",
    .OpenError = "Unable to open Rescue Color Table File:",
    .WriteError = "Error writing color table:",
};
// Data-container files are read without a header test (OpenUnchecked).
const RescueSideFileKind RescueSideFile::DataContainerFile = {
    .Magic = "Rescue Data Container File",
    .Version = 1,
    .HeaderError = "Not a Rescue Data Container File:",
    .OpenError = "Unable to open Rescue Data Container File:",
    .WriteError = "Error writing to Rescue Data Container File:",
    .AppliesReadFormat = false,
};
const RescueSideFileKind RescueSideFile::TSurfFile = {
    .Magic = "Rescue TSurf File",
    .Version = 1,
    .HeaderError = "Not a Rescue TSurf File:",
    .OpenError = "Unable to open Rescue TSurf File:",
    .WriteError = "Error writing to TSurf file:",
};
// Wireframe files are only read, and have no end record.
const RescueSideFileKind RescueSideFile::WireframeFile = {
    .Magic = "Rescue Wireframe File",
    .HeaderError = "Not a Rescue Wireframe File:",
    .EndRecordFollows = false,
};

// --- the file-system calls ----------------------------------------------------

RescueFileCalls RescueStandardFileCalls() {
    return {
        .Open = [](const char* name, const char* mode) { return std::fopen(name, mode); },
        .Flush = [](FILE* stream) { return std::fflush(stream); },
        .Close = [](FILE* stream) { return std::fclose(stream); },
        .Rename = [](const char* from, const char* to) { return std::rename(from, to); },
        .Remove = [](const char* name) { return std::remove(name); },
    };
}

RescueFileCalls& RescueSideFileCalls() {
    static RescueFileCalls calls = RescueStandardFileCalls();
    return calls;
}

bool RescueNameTaken(const char* name) {
    struct stat info {};
    return lstat(name, &info) == 0 || errno != ENOENT;
}

// --- copies this process left beside a name ------------------------------------

namespace {

// The ".tmp" copies that writes of this process left behind, in one of two
// states:
// - obsolete: the new file under the name was written whole and only the
//   copy's remove failed; it holds nothing the file supersedes, and the
//   next write of the name replaces it;
// - displaced: a write failed and the previous file could not be put back
//   under its name; the copy is that file, and the next write of the name
//   takes it as the previous file (made the backup or removed as the rule
//   says once the write is whole, put back when it fails).
// A ".tmp" that is not listed (another process's, or one of an earlier
// run) may be the only copy of an older file, and is never replaced.
struct LeftCopies {
    enum class State { Obsolete, Displaced };
    std::mutex lock;
    std::map<std::string, State> names;

    static LeftCopies& Get() {
        static LeftCopies copies;
        return copies;
    }
    static void Set(const std::string& name, State state) {
        LeftCopies& copies = Get();
        std::lock_guard<std::mutex> guard(copies.lock);
        copies.names[name] = state;
    }
    static void Forget(const std::string& name) {
        LeftCopies& copies = Get();
        std::lock_guard<std::mutex> guard(copies.lock);
        copies.names.erase(name);
    }
    static bool Holds(const std::string& name, State state) {
        LeftCopies& copies = Get();
        std::lock_guard<std::mutex> guard(copies.lock);
        const auto at = copies.names.find(name);
        return at != copies.names.end() && at->second == state;
    }
};

} // namespace

// --- the frame ------------------------------------------------------------------

RescueSideFile::RescueSideFile(const RescueSideFileOwner& owner, const RescueSideFileKind& kind)
    : RescueSideFile(owner, kind, *owner.Context) {}

RescueSideFile::RescueSideFile(const RescueSideFileOwner& owner, const RescueSideFileKind& kind,
                               RescueIOContext& stream)
    : owner_(owner), context_(*owner.Context), values_(stream), kind_(kind) {}

RescueSideFile::~RescueSideFile() {
    if (mode_ == Mode::Reading) {
        Close();
    } else if (pending_) {
        // A write that never reached Finish (its body threw, or its writer
        // gave up) did not complete.
        Abandon();
    }
}

std::string RescueSideFile::Name(const char* basePath, int id) {
    return std::string(basePath ? basePath : "") + "." + std::to_string(id);
}

std::string RescueSideFile::WireframeName(const std::string& fileName) {
    return fileName + ".wireframe";
}

int16_t RescueSideFile::Backup(const RescueIOContext& context, const char* name) {
    if (context.MakeBackups != 1 || !name) return 0;
    const std::string backup = std::string(name) + ".bak";
    // Anything already standing under the backup's name is the oldest
    // version and stays, readable or not: rename would replace it.
    if (RescueNameTaken(backup.c_str())) return 0;
    return RescueSideFileCalls().Rename(name, backup.c_str()) == 0 ? 1 : 0;
}

void RescueSideFileOwner::ApplyReadFormat(RescueIOContext& context) const {
    context.UnsignedWidth = UnsignedWidth;
    context.UnsignedSwap = UnsignedSwap;
    context.IntWidth = IntWidth;
    context.IntSwap = IntSwap;
}

RescueSideFile::Presence RescueSideFile::Probe(const char* name, int& first) {
    first = EOF;
    FILE* probe = RescueSideFileCalls().Open(name, "rb");
    if (!probe) return RescueNameTaken(name) ? Presence::Unreadable : Presence::Missing;
    first = std::fgetc(probe);
    std::fclose(probe);
    return Presence::Readable;
}

std::string RescueSideFile::CreateError() const {
    return std::string("Unable to create ") + kind_.Magic + ":";
}

void RescueSideFile::ReportCopyFailure(RescueIOContext& context, const RescueSideFileKind& kind,
                                       const char* object, int id, const char* sourceBase,
                                       const char* targetBase) {
    context.AppendErrorFormat("%s %d: unable to copy %s %s to %s", object, id, kind.Magic,
                              Name(sourceBase, id).c_str(), Name(targetBase, id).c_str());
}

void RescueSideFile::AppendNamed(const char* text) {
    context_.AppendError((std::string(text ? text : "") + name_).c_str());
}

// --- writing ------------------------------------------------------------------

bool RescueSideFile::KeepPrevious(const char* name) {
    if (stream_ || pending_) return false;
    name_ = name ? name : "";
    previous_.clear();
    previousIsBackup_ = false;
    created_ = false;
    RescueFileCalls& calls = RescueSideFileCalls();
    const std::string backup = name_ + ".bak";
    if (Backup(context_, name_.c_str())) {
        previous_ = backup;
        previousIsBackup_ = true;
        pending_ = true;
        return true;
    }
    // No backup was made: none is wanted, or the move failed (there is no
    // file yet, or it cannot be moved). The rule's backup is then made from
    // the ".tmp" copy once the write is good.
    backupWanted_ = context_.MakeBackups == 1 && !RescueNameTaken(backup.c_str());
    const std::string temporary = name_ + ".tmp";
    const bool temporaryThere = RescueNameTaken(temporary.c_str());
    if (temporaryThere && RescueNameTaken(name_.c_str()) &&
        !LeftCopies::Holds(temporary, LeftCopies::State::Obsolete)) {
        // What stands under ".tmp" may be the only copy of an older file
        // (one that a failed write could not put back): rename would
        // replace it. One that a whole write of this process left behind
        // is obsolete, and the rename below replaces it.
        context_.AppendErrorFormat("Unable to move %s aside: %s holds an earlier copy", kind_.Magic,
                                   temporary.c_str());
        return false;
    }
    errno = 0;
    if (calls.Rename(name_.c_str(), temporary.c_str()) == 0) {
        // It now holds the previous file.
        LeftCopies::Forget(temporary);
        previous_ = temporary;
        pending_ = true;
        return true;
    }
    if (errno == ENOENT && !RescueNameTaken(name_.c_str())) {
        // The first write of this file, or the retry of one whose previous
        // file could not be put back: that file is the ".tmp" this process
        // left, and it is the previous file of this write. Any other ".tmp"
        // standing there is left alone.
        if (temporaryThere && LeftCopies::Holds(temporary, LeftCopies::State::Displaced))
            previous_ = temporary;
        pending_ = true;
        return true;
    }
    // Writing in place would put the only copy at risk.
    context_.AppendErrorFormat("Unable to move %s aside: %s", kind_.Magic, name_.c_str());
    return false;
}

bool RescueSideFile::Create(int version) {
    if (stream_ || !pending_) return false;
    stream_ = RescueSideFileCalls().Open(name_.c_str(), owner_.BinaryFlag ? "wb" : "w");
    if (!stream_) {
        AppendNamed(CreateError().c_str());
        Abandon();
        return false;
    }
    Buffer();
    created_ = true;
    mode_ = Mode::Writing;
    context_.BinaryFlag = owner_.BinaryFlag;
    WriteHeader(version);
    return true;
}

bool RescueSideFile::OpenForWriting(const char* name, int version) {
    return KeepPrevious(name) && Create(version);
}

void RescueSideFile::WriteHeader(int version) {
    if (context_.BinaryFlag) {
        std::fputc(version & 0xff, stream_);
        std::fwrite(kind_.Magic, 1, std::strlen(kind_.Magic), stream_);
    } else {
        std::fprintf(stream_, "%s Version %d\n", kind_.Magic, version);
    }
}

void RescueSideFile::WriteCounter(int& counter) {
    if (pending_ && !counter_) {
        counter_ = &counter;
        counterBefore_ = counter;
    }
    // Wraps like the 32-bit counter it is instead of overflowing.
    counter = static_cast<int>(static_cast<uint32_t>(counter) + 1u);
    if (stream_ && mode_ == Mode::Writing) context_.WriteInt(counter, stream_);
}

void RescueSideFile::WriteEndRecord() {
    if (stream_ && mode_ == Mode::Writing) context_.WriteString(kRescueEndRecord, stream_);
}

void RescueSideFile::Abandon() {
    RescueFileCalls& calls = RescueSideFileCalls();
    if (stream_) {
        calls.Close(stream_);
        stream_ = nullptr;
    }
    mode_ = Mode::None;
    pending_ = false;
    if (counter_) *counter_ = counterBefore_;
    counter_ = nullptr;
    if (!previous_.empty()) {
        // rename replaces whatever the failed write left under the name.
        if (calls.Rename(previous_.c_str(), name_.c_str()) != 0) {
            context_.AppendErrorFormat("Unable to put the previous %s back under %s; it is now %s",
                                       kind_.Magic, name_.c_str(), previous_.c_str());
            if (!previousIsBackup_) LeftCopies::Set(previous_, LeftCopies::State::Displaced);
        } else {
            LeftCopies::Forget(previous_);
        }
    } else if (created_ && calls.Remove(name_.c_str()) != 0 && errno != ENOENT) {
        context_.AppendErrorFormat("Unable to remove the incomplete %s %s", kind_.Magic,
                                   name_.c_str());
    }
    previous_.clear();
    created_ = false;
}

bool RescueSideFile::Commit() {
    if (previous_.empty() || previousIsBackup_) return true;
    RescueFileCalls& calls = RescueSideFileCalls();
    if (backupWanted_) {
        const std::string backup = name_ + ".bak";
        if (calls.Rename(previous_.c_str(), backup.c_str()) == 0) {
            LeftCopies::Forget(previous_);
            return true;
        }
        context_.AppendErrorFormat("Unable to keep the previous %s as %s", kind_.Magic,
                                   backup.c_str());
        return false;
    }
    if (calls.Remove(previous_.c_str()) != 0) {
        // The new file is whole; only the copy stays behind, and the next
        // write of the name replaces it.
        context_.AppendErrorFormat("Unable to remove %s", previous_.c_str());
        LeftCopies::Set(previous_, LeftCopies::State::Obsolete);
    } else {
        LeftCopies::Forget(previous_);
    }
    return true;
}

bool RescueSideFile::Finish() {
    if (!stream_ || mode_ != Mode::Writing) return false;
    RescueFileCalls& calls = RescueSideFileCalls();
    errno = 0;
    const int flushed = calls.Flush(stream_);
    const int flushError = errno;
    const int indicator = std::ferror(stream_);
    errno = 0;
    const int closed = calls.Close(stream_);
    const int closeError = errno;
    stream_ = nullptr;
    mode_ = Mode::None;
    if (indicator == 0 && flushed == 0 && closed == 0) {
        if (Commit()) {
            pending_ = false;
            counter_ = nullptr;
            previous_.clear();
            created_ = false;
            return true;
        }
        Abandon();
        return false;
    }
    // The number is the stream's error indicator; a flush or close that
    // fails on a stream without one reports the system's error number.
    const int number = indicator != 0 ? indicator : flushed != 0 ? flushError : closeError;
    std::string message = kind_.WriteError ? kind_.WriteError : "";
    if (kind_.WriteErrorNamesFile) {
        message += name_ + " (" + std::to_string(number) + ")";
    } else {
        message += std::to_string(number);
    }
    context_.AppendError(message.c_str());
    Abandon();
    return false;
}

// --- reading ------------------------------------------------------------------

bool RescueSideFile::OpenForReading(const char* name) {
    if (stream_) return false;
    name_ = name ? name : "";
    if (kind_.AppliesReadFormat) owner_.ApplyReadFormat(context_);
    FILE* probe = RescueSideFileCalls().Open(name_.c_str(), "rb");
    if (!probe) {
        if (kind_.OpenError) AppendNamed(kind_.OpenError);
        return false;
    }
    // Text headers begin with the magic's "R"; a binary header begins with
    // the version byte and holds the whole magic after it. Only bytes that
    // were read are compared: a file shorter than its header does not match.
    const size_t length = std::strlen(kind_.Magic);
    char bytes[64];
    bool match = false;
    int16_t binary = 0;
    const int first = std::fgetc(probe);
    if (length > 0 && length <= sizeof bytes) {
        if (first == 'R') {
            binary = 0;
            const size_t rest = length - 1;
            match = std::fread(bytes, 1, rest, probe) == rest &&
                    std::memcmp(bytes, kind_.Magic + 1, rest) == 0;
        } else {
            binary = 1;
            match = std::fread(bytes, 1, length, probe) == length &&
                    std::memcmp(bytes, kind_.Magic, length) == 0;
        }
    }
    values_.BinaryFlag = binary;
    std::fclose(probe);
    if (!match) {
        AppendNamed(kind_.HeaderError);
        return false;
    }
    return Reopen(binary);
}

bool RescueSideFile::OpenUnchecked(const char* name, int16_t binary) {
    if (stream_) return false;
    name_ = name ? name : "";
    if (kind_.AppliesReadFormat) owner_.ApplyReadFormat(context_);
    values_.BinaryFlag = binary ? 1 : 0;
    stream_ = RescueSideFileCalls().Open(name_.c_str(), binary ? "rb" : "r");
    if (!stream_) return false;
    Buffer();
    mode_ = Mode::Reading;
    savedStreamFailure_ = values_.StreamFailed();
    savedLineEnds_ = values_.LineEndsRequired();
    outerRead_ = values_.BeginRead();
    values_.ClearStreamFailure();
    values_.RequireLineEnds(false);
    version_ = 0;
    if (binary) {
        const int first = std::fgetc(stream_);
        char skip[64];
        const size_t length = std::strlen(kind_.Magic);
        if (first == EOF || length > sizeof skip ||
            std::fread(skip, 1, length, stream_) != length) {
            values_.SetStreamFailure();
        } else {
            version_ = first;
        }
    } else {
        char line[255];
        if (!values_.ReadString(line, sizeof line, stream_)) {
            values_.SetStreamFailure();
        } else {
            const std::string format = std::string(kind_.Magic) + " Version %d\n";
            int version = 0;
            if (std::sscanf(line, format.c_str(), &version) == 1) version_ = version;
        }
    }
    BeginBody();
    return true;
}

bool RescueSideFile::Reopen(int16_t binary) {
    stream_ = RescueSideFileCalls().Open(name_.c_str(), binary ? "rb" : "r");
    // A file that vanished since its header was tested counts as missing.
    if (!stream_) {
        if (kind_.OpenError) AppendNamed(kind_.OpenError);
        return false;
    }
    Buffer();
    mode_ = Mode::Reading;
    savedStreamFailure_ = values_.StreamFailed();
    savedLineEnds_ = values_.LineEndsRequired();
    outerRead_ = values_.BeginRead();
    values_.ClearStreamFailure();
    values_.RequireLineEnds(false);
    if (binary) {
        version_ = std::fgetc(stream_);
        char skip[64];
        const size_t length = std::strlen(kind_.Magic);
        if (version_ == EOF || std::fread(skip, 1, length, stream_) != length) {
            Close();
            return false;
        }
        BeginBody();
        return true;
    }
    // The version is taken from the first line with the writer's format. A
    // line that begins with the magic but states no version is not a header.
    char line[255];
    const std::string format = std::string(kind_.Magic) + " Version %d\n";
    int version = 0;
    if (!values_.ReadString(line, sizeof line, stream_) ||
        std::sscanf(line, format.c_str(), &version) != 1) {
        Close();
        AppendNamed(kind_.HeaderError);
        return false;
    }
    version_ = version;
    BeginBody();
    return true;
}

void RescueSideFile::Buffer() {
    // Without the memory the stream keeps the C library's own buffer.
    if (!buffer_) buffer_.reset(new (std::nothrow) char[kStreamBuffer]);
    if (buffer_) std::setvbuf(stream_, buffer_.get(), _IOFBF, kStreamBuffer);
}

void RescueSideFile::BeginBody() {
    values_.RequireLineEnds(kind_.EndRecordFollows);
    // The body's counts are checked against the file's size, which does
    // not change while it is read.
    values_.KnowStreamSize(stream_);
}

void RescueSideFile::BodyThrew(const RescueException& message) {
    context_.AppendError(message.what());
    values_.SetStreamFailure();
}

void RescueSideFile::Close() {
    if (!stream_ || mode_ != Mode::Reading) return;
    values_.ForgetStreamSize(stream_);
    std::fclose(stream_);
    stream_ = nullptr;
    mode_ = Mode::None;
    // The failure state belongs to the stream just closed; a read that was
    // going on before this file was opened continues with its own.
    if (savedStreamFailure_) {
        values_.SetStreamFailure();
    } else {
        values_.ClearStreamFailure();
    }
    values_.RequireLineEnds(savedLineEnds_);
    values_.EndRead(outerRead_);
}
