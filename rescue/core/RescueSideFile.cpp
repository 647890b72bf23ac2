#include "core/RescueSideFile.h"

#include "core/RescueIOContext.h"
#include "model/RescueModel.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// --- kinds -----------------------------------------------------------------

const RescueSideFileKind RescueSideFile::GeometryFile = {"Rescue Geometry File",
                                                         3,
                                                         "Not a Rescue Geometry File:",
                                                         nullptr,
                                                         "Error writing Rescue Geometry File:",
                                                         true,
                                                         true};
const RescueSideFileKind RescueSideFile::GeometryWireframeFile = {
    "Rescue Geometry Wireframe File",
    -1,
    "Not a Rescue Geometry Wireframe File:",
    nullptr,
    "Error writing Rescue Geometry Wireframe File:",
    true,
    true};
const RescueSideFileKind RescueSideFile::TripletFile = {"Rescue Triplet File",
                                                        3,
                                                        "Not a Rescue Triplet File:",
                                                        nullptr,
                                                        "Error writing to Rescue Triplet File:",
                                                        true,
                                                        true};
// Property files name the file after a blank in the header message, report
// a missing file, carry the error number alone in write messages and are
// read with the context's formats as they stand.
const RescueSideFileKind RescueSideFile::PropertyFile = {"Rescue Property File",
                                                         2,
                                                         "Not a Rescue Property File: ",
                                                         "Unable to open ",
                                                         "Error writing Rescue Property File:",
                                                         false,
                                                         false};
const RescueSideFileKind RescueSideFile::ColorTableFile = {"Rescue Color Table File",
                                                           1,
                                                           "Not a Rescue Color Table File:",
                                                           nullptr,
                                                           "Error writing color table:",
                                                           true,
                                                           true};
// Data-container files are read without a header test (OpenUnchecked).
const RescueSideFileKind RescueSideFile::DataContainerFile = {
    "Rescue Data Container File",
    1,
    "Not a Rescue Data Container File:",
    nullptr,
    "Error writing to Rescue Data Container File:",
    true,
    false};
const RescueSideFileKind RescueSideFile::TSurfFile = {"Rescue TSurf File",
                                                      1,
                                                      "Not a Rescue TSurf File:",
                                                      nullptr,
                                                      "Error writing to TSurf file:",
                                                      true,
                                                      true};
// Wireframe files are only read.
const RescueSideFileKind RescueSideFile::WireframeFile = {
    "Rescue Wireframe File", 0, "Not a Rescue Wireframe File:", nullptr, nullptr, true, true};

// --- model members of the side-file frame -----------------------------------

void RescueModel::ApplyReadFormat() {
    if (!IOContext) return;
    IOContext->UnsignedWidth = UnsignedWidth;
    IOContext->UnsignedSwap = UnsignedSwap;
    IOContext->IntWidth = IntWidth;
    IOContext->IntSwap = IntSwap;
}

int16_t RescueModel::BackupFile(const char* name) {
    if (!IOContext || IOContext->MakeBackups != 1 || !name) return 0;
    std::string backup = std::string(name) + ".bak";
    // Anything already standing under the backup's name is the oldest
    // version and stays, readable or not: rename would replace it.
    struct stat info {};
    if (lstat(backup.c_str(), &info) == 0 || errno != ENOENT) return 0;
    return std::rename(name, backup.c_str()) == 0 ? 1 : 0;
}

// --- end-record test ----------------------------------------------------------

int16_t RescueIOContext::IsFileIncomplete(const char* path) {
    if (!path) return 1;
    FILE* file = std::fopen(path, "rb");
    if (!file) return 1;
    constexpr long kTail = 30;
    // A file shorter than the tail cannot be positioned before its start; it
    // is read whole.
    if (std::fseek(file, -kTail, SEEK_END) != 0) std::fseek(file, 0, SEEK_SET);
    char tail[kTail];
    size_t got = std::fread(tail, 1, sizeof tail, file);
    std::fclose(file);
    // The end record's text stands at offset 8 of the last 30 bytes after a
    // binary record (length, text, terminator) and after a text line ended
    // by a line feed, at offset 7 after a carriage return and line feed.
    const size_t length = std::strlen(kRescueEndRecord);
    for (size_t offset = 0; offset <= 8; ++offset) {
        if (offset + length > got) break;
        if (std::memcmp(tail + offset, kRescueEndRecord, length) == 0) return 0;
    }
    return 1;
}

// --- the frame ------------------------------------------------------------------

RescueSideFile::RescueSideFile(RescueModel& model, const RescueSideFileKind& kind)
    : model_(model), context_(*model.IOContext), kind_(kind) {}

RescueSideFile::~RescueSideFile() {
    if (stream_ && mode_ == Mode::Reading) {
        Close();
    } else if (stream_) {
        // A write that never reached Finish (its body threw) did not complete.
        std::fclose(stream_);
        stream_ = nullptr;
    }
    RestoreBackup();
}

std::string RescueSideFile::Name(const char* basePath, int id) {
    return std::string(basePath ? basePath : "") + "." + std::to_string(id);
}

const char* RescueSideFile::ReadBasePath(const RescueModel& model) {
    return model.SourcePath ? model.SourcePath : model.BasePath;
}

void RescueSideFile::AppendNamed(const char* text) {
    context_.AppendError((std::string(text ? text : "") + name_).c_str());
}

void RescueSideFile::RestoreBackup() {
    if (!backedUp_) return;
    backedUp_ = false;
    // rename replaces whatever the failed write left under the name.
    std::rename((name_ + ".bak").c_str(), name_.c_str());
}

// --- writing ------------------------------------------------------------------

void RescueSideFile::Backup(const char* name) {
    name_ = name ? name : "";
    backedUp_ = model_.BackupFile(name_.c_str()) != 0;
}

bool RescueSideFile::Create(const char* name, int version) {
    if (stream_) return false;
    name_ = name ? name : "";
    stream_ = std::fopen(name_.c_str(), model_.BinaryFlag ? "wb" : "w");
    if (!stream_) {
        RestoreBackup();
        return false;
    }
    mode_ = Mode::Writing;
    context_.BinaryFlag = model_.BinaryFlag;
    WriteHeader(version);
    return true;
}

bool RescueSideFile::OpenForWriting(const char* name, int version) {
    Backup(name);
    return Create(name, version);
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
    // Wraps like the 32-bit counter it is instead of overflowing.
    counter = static_cast<int>(static_cast<uint32_t>(counter) + 1u);
    if (stream_ && mode_ == Mode::Writing) context_.WriteInt(counter, stream_);
}

void RescueSideFile::WriteEndRecord() {
    if (stream_ && mode_ == Mode::Writing) context_.WriteString(kRescueEndRecord, stream_);
}

bool RescueSideFile::Finish() {
    if (!stream_ || mode_ != Mode::Writing) return false;
    std::fflush(stream_);
    const int indicator = std::ferror(stream_);
    errno = 0;
    const int closed = std::fclose(stream_);
    const int closeError = errno;
    stream_ = nullptr;
    mode_ = Mode::None;
    if (indicator == 0 && closed == 0) {
        backedUp_ = false;
        return true;
    }
    // The number is the stream's error indicator; a close that fails on a
    // stream without one reports the system's error number of the close.
    const int number = indicator != 0 ? indicator : closeError;
    std::string message = kind_.WriteError ? kind_.WriteError : "";
    if (kind_.WriteErrorNamesFile) {
        message += name_ + " (" + std::to_string(number) + ")";
    } else {
        message += std::to_string(number);
    }
    context_.AppendError(message.c_str());
    RestoreBackup();
    return false;
}

// --- reading ------------------------------------------------------------------

bool RescueSideFile::OpenForReading(const char* name) {
    if (stream_) return false;
    name_ = name ? name : "";
    if (kind_.AppliesReadFormat) model_.ApplyReadFormat();
    FILE* probe = std::fopen(name_.c_str(), "rb");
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
    context_.BinaryFlag = binary;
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
    if (kind_.AppliesReadFormat) model_.ApplyReadFormat();
    context_.BinaryFlag = binary ? 1 : 0;
    stream_ = std::fopen(name_.c_str(), binary ? "rb" : "r");
    if (!stream_) return false;
    mode_ = Mode::Reading;
    savedStreamFailure_ = context_.StreamFailed();
    context_.ClearStreamFailure();
    version_ = 0;
    if (binary) {
        const int first = std::fgetc(stream_);
        char skip[64];
        const size_t length = std::strlen(kind_.Magic);
        if (first == EOF || length > sizeof skip ||
            std::fread(skip, 1, length, stream_) != length) {
            context_.SetStreamFailure();
        } else {
            version_ = first;
        }
    } else {
        char line[255];
        if (!context_.ReadString(line, sizeof line, stream_)) {
            context_.SetStreamFailure();
        } else {
            const std::string format = std::string(kind_.Magic) + " Version %d\n";
            int version = 0;
            if (std::sscanf(line, format.c_str(), &version) == 1) version_ = version;
        }
    }
    return true;
}

bool RescueSideFile::Reopen(int16_t binary) {
    stream_ = std::fopen(name_.c_str(), binary ? "rb" : "r");
    // A file that vanished since its header was tested counts as missing.
    if (!stream_) return false;
    mode_ = Mode::Reading;
    savedStreamFailure_ = context_.StreamFailed();
    context_.ClearStreamFailure();
    if (binary) {
        version_ = std::fgetc(stream_);
        char skip[64];
        const size_t length = std::strlen(kind_.Magic);
        if (version_ == EOF || std::fread(skip, 1, length, stream_) != length) {
            Close();
            return false;
        }
        return true;
    }
    // The version is taken from the first line with the writer's format. A
    // line that begins with the magic but states no version is not a header.
    char line[255];
    const std::string format = std::string(kind_.Magic) + " Version %d\n";
    int version = 0;
    if (!context_.ReadString(line, sizeof line, stream_) ||
        std::sscanf(line, format.c_str(), &version) != 1) {
        Close();
        AppendNamed(kind_.HeaderError);
        return false;
    }
    version_ = version;
    return true;
}

void RescueSideFile::Close() {
    if (!stream_ || mode_ != Mode::Reading) return;
    std::fclose(stream_);
    stream_ = nullptr;
    mode_ = Mode::None;
    // The failure state belongs to the stream just closed; a read that was
    // going on before this file was opened continues with its own.
    if (savedStreamFailure_) {
        context_.SetStreamFailure();
    } else {
        context_.ClearStreamFailure();
    }
}
