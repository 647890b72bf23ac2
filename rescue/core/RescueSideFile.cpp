#include "core/RescueSideFile.h"

#include "core/RescueIOContext.h"
#include "core/RescueSideFileCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

FILE* CreateExclusive(const char* name, const char* mode) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, mode);
    if (!stream) {
        // The file this call created goes with its failure.
        const int error = errno;
        close(fd);
        unlink(name);
        errno = error;
    }
    return stream;
}

int RenameExclusive(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat info {};
    if (lstat(to, &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return std::rename(from, to);
}

} // namespace

RescueFileCalls RescueStandardFileCalls() {
    return {
        // Every file the frame opens is opened for reading: the new file of
        // a write is made by Create.
        .Open = [](const char* name,
                   const char* mode) { return RescueOpenRegularFile(name, mode); },
        .Create = &CreateExclusive,
        .Flush = [](FILE* stream) { return std::fflush(stream); },
        .Close = [](FILE* stream) { return std::fclose(stream); },
        .Rename = [](const char* from, const char* to) { return std::rename(from, to); },
        .RenameExclusive = &RenameExclusive,
        .Remove = [](const char* name) { return std::remove(name); },
        .Chmod = [](const char* name, mode_t mode) { return chmod(name, mode); },
        .Status = [](const char* name, struct stat* info) { return lstat(name, info); },
        .ReadLink = [](const char* name, char* buffer,
                       size_t size) { return readlink(name, buffer, size); },
    };
}

RescueFileCalls& RescueSideFileCalls() {
    static RescueFileCalls calls = RescueStandardFileCalls();
    return calls;
}

bool RescueNameTaken(const char* name) {
    struct stat info {};
    errno = 0;
    return RescueSideFileCalls().Status(name, &info) == 0 || errno != ENOENT;
}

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

RescueSideFile::BackupStep RescueSideFile::MakeBackup(const RescueIOContext& context,
                                                      const std::string& name) {
    if (context.MakeBackups != 1) return BackupStep::None;
    RescueFileCalls& calls = RescueSideFileCalls();
    const std::string backup = name + ".bak";
    // Anything already standing under the backup's name is the oldest
    // version and stays, readable or not, even when another program puts
    // it there after this look: the rename never replaces it. A name whose
    // state cannot be had is not passed over in silence.
    struct stat info {};
    errno = 0;
    if (calls.Status(backup.c_str(), &info) == 0) return BackupStep::None;
    if (errno != ENOENT) return BackupStep::Failed;
    errno = 0;
    if (calls.RenameExclusive(name.c_str(), backup.c_str()) == 0) return BackupStep::Made;
    return errno == EEXIST ? BackupStep::None : BackupStep::Failed;
}

int16_t RescueSideFile::Backup(const RescueIOContext& context, const char* name) {
    if (!name) return 0;
    return MakeBackup(context, name) == BackupStep::Made ? 1 : 0;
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

bool RescueSideFile::Resolve() {
    RescueFileCalls& calls = RescueSideFileCalls();
    std::string path = name_;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info {};
        errno = 0;
        if (calls.Status(path.c_str(), &info) != 0) {
            // Nothing there yet: the new file is the first under this name.
            if (errno != ENOENT) return false;
            target_ = path;
            oldThere_ = false;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            // Only a file is replaced: a directory, a pipe or a device under
            // the name is no side file, and is left as it is.
            if (!S_ISREG(info.st_mode)) {
                errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
                return false;
            }
            target_ = path;
            oldThere_ = true;
            oldMode_ = info.st_mode & 07777;
            return true;
        }
        // A link's text is taken from the directory that holds the link.
        char text[4096];
        const ssize_t length = calls.ReadLink(path.c_str(), text, sizeof text);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return false;
        const std::string link(text, static_cast<size_t>(length));
        const size_t slash = path.rfind('/');
        path =
            link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

bool RescueSideFile::CreateBeside() {
    // The number makes the name this write's own among the writes of this
    // process; the process id, among those of other processes.
    static std::atomic<unsigned> next{0};
    const std::string process = "." + std::to_string(static_cast<long>(getpid())) + ".";
    // A name no longer than a directory entry may be: a long file name is
    // cut to leave room for the rest (the process id and the number keep
    // it this write's own).
    const size_t slash = target_.rfind('/');
    const size_t entry = slash == std::string::npos ? target_.size() : target_.size() - slash - 1;
    for (int tries = 0; tries < kCreateTries; ++tries) {
        const std::string rest = process + std::to_string(next++) + ".tmp";
        const size_t over = entry + rest.size() > NAME_MAX ? entry + rest.size() - NAME_MAX : 0;
        const std::string candidate =
            target_.substr(0, target_.size() - std::min(over, entry)) + rest;
        errno = 0;
        stream_ = RescueSideFileCalls().Create(candidate.c_str(), owner_.BinaryFlag ? "wb" : "w");
        if (stream_) {
            temporary_ = candidate;
            return true;
        }
        // Something else holds that name, and keeps it.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool RescueSideFile::OpenForWriting(const char* name, int version) {
    if (stream_ || pending_) return false;
    name_ = name ? name : "";
    target_.clear();
    temporary_.clear();
    oldThere_ = false;
    if (name_.empty() || !Resolve() || !CreateBeside()) {
        AppendNamed(CreateError().c_str());
        return false;
    }
    pending_ = true;
    if (oldThere_ && RescueSideFileCalls().Chmod(temporary_.c_str(), oldMode_) != 0) {
        context_.AppendErrorFormat("Unable to give the new %s %s the permissions of %s",
                                   kind_.Magic, temporary_.c_str(), target_.c_str());
        Abandon();
        return false;
    }
    Buffer();
    mode_ = Mode::Writing;
    context_.BinaryFlag = owner_.BinaryFlag;
    WriteHeader(version);
    return true;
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
    if (!temporary_.empty() && calls.Remove(temporary_.c_str()) != 0 && errno != ENOENT) {
        context_.AppendErrorFormat("Unable to remove the incomplete %s %s", kind_.Magic,
                                   temporary_.c_str());
    }
    temporary_.clear();
}

bool RescueSideFile::Commit() {
    RescueFileCalls& calls = RescueSideFileCalls();
    const std::string backup = target_ + ".bak";
    const BackupStep step = oldThere_ ? MakeBackup(context_, target_) : BackupStep::None;
    if (step == BackupStep::Failed) {
        context_.AppendErrorFormat("Unable to keep the previous %s as %s", kind_.Magic,
                                   backup.c_str());
        return false;
    }
    const bool backedUp = step == BackupStep::Made;
    if (calls.Rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        return true;
    }
    context_.AppendErrorFormat("Unable to put the new %s %s under %s", kind_.Magic,
                               temporary_.c_str(), target_.c_str());
    if (backedUp && calls.Rename(backup.c_str(), target_.c_str()) != 0) {
        // Neither file is under the name: both stay where they are.
        context_.AppendErrorFormat(
            "Unable to put the previous %s back under %s; it is now %s, and the new file is %s",
            kind_.Magic, target_.c_str(), backup.c_str(), temporary_.c_str());
        temporary_.clear();
    }
    return false;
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
