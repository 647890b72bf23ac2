#include "core/RescueIOContext.h"

#include "core/RescueProgressReporter.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

const char* const RescueDirectorySeparator = "/";

int RescueLibraryVersion() {
    return 37;
}
int RescueLibrarySubVersion() {
    return 3;
}

void RescueMakeTimestamp(RescueString& string) {
    // The placeholder gives the buffer room for the whole result.
    string.Assign("YYYY-MM-DD HH:MM:SS Z   ");
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::snprintf(string.text, static_cast<size_t>(string.capacity),
                  "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d Z", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

RescueIOContext::RescueIOContext() = default;

RescueIOContext::~RescueIOContext() {
    delete ErrorText;
}

RescueProgressReporter* RescueIOContext::SetProgressReporter(RescueProgressReporter* reporter) {
    RescueProgressReporter* previous = ProgressReporter;
    ProgressReporter = reporter;
    return previous;
}

void RescueIOContext::ReportProgress(const char* text) {
    if (ProgressReporter) ProgressReporter->ReportProgress(text);
}

void RescueIOContext::AppendError(const char* text) {
    if (!ErrorText) {
        ErrorText = new RescueString(text);
        return;
    }
    ErrorText->Append("\n").Append(text);
}

void RescueIOContext::AppendErrorFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        AppendError(format);
        return;
    }
    char small[512];
    char* text = small;
    const size_t size = static_cast<size_t>(length) + 1;
    if (size > sizeof small) text = static_cast<char*>(std::malloc(size));
    if (!text) {
        va_end(again);
        AppendError(format);
        return;
    }
    std::vsnprintf(text, size, format, again);
    va_end(again);
    AppendError(text);
    if (text != small) std::free(text);
}

const char* RescueIOContext::GetErrorText() const {
    if (!ErrorText || !ErrorText->RawText()) return "";
    return ErrorText->RawText();
}

int64_t RescueIOContext::BytesLeft(FILE* stream) {
    if (!stream) return -1;
    long position = std::ftell(stream);
    if (position < 0) return -1;
    if (stream == sizedStream_) return sizedBytes_ > position ? sizedBytes_ - position : 0;
    int fd = fileno(stream);
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        int64_t left = static_cast<int64_t>(info.st_size) - position;
        return left < 0 ? 0 : left;
    }
    // Memory streams and the like: measure by seeking.
    if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    if (end < 0) return -1;
    return end > position ? end - position : 0;
}

void RescueIOContext::KnowStreamSize(FILE* stream) {
    sizedStream_ = nullptr;
    const int fd = stream ? fileno(stream) : -1;
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    // The C library knows a stream's position without asking the system
    // once the stream has been positioned.
    if (std::fseek(stream, 0, SEEK_CUR) != 0) return;
    sizedStream_ = stream;
    sizedBytes_ = static_cast<int64_t>(info.st_size);
}

void RescueIOContext::ForgetStreamSize(FILE* stream) {
    if (stream && stream == sizedStream_) sizedStream_ = nullptr;
}

bool RescueIOContext::CanHold(FILE* stream, int64_t bytes) {
    if (bytes <= 0) return true;
    int64_t left = BytesLeft(stream);
    if (left < 0) return true;
    return bytes <= left;
}

FILE* RescueOpenRegularFile(const char* name, const char* mode) {
    if (!name) {
        errno = ENOENT;
        return nullptr;
    }
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    const bool known = fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        const int error = !known ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return nullptr;
    }
    // Reads of a regular file never wait; the flag goes only so that the
    // stream behaves exactly as one fopen gives.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

int16_t RescueIOContext::IsFileIncomplete(const char* path) {
    if (!path) return 1;
    FILE* file = RescueOpenRegularFile(path, "rb");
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

// --- opening a model ---------------------------------------------------------

namespace {

enum class PathKind { Absent, Directory, File };

PathKind KindOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return PathKind::Absent;
    return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::File;
}

// A name that a model may be resolved to: a regular file that opens, or
// anything else standing there (a directory, a pipe), which the open then
// reports as not a regular file. Only a regular file is opened: a pipe
// without a writer would block.
bool Exists(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) return true;
    FILE* file = RescueOpenRegularFile(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// The extension is the text from the last "." on, unless a separator
// follows that "."; npos when there is none.
size_t ExtensionStart(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return dot;
    if (path.find(RescueDirectorySeparator[0], dot) != std::string::npos) return std::string::npos;
    return dot;
}

// Side-file suffixes that name the model's main file once they are gone.
bool Strippable(const std::string& extension) {
    if (extension == ".wireframe" || extension == ".lock" || extension == ".") return true;
    for (size_t i = 1; i < extension.size(); ++i) {
        if (extension[i] < '0' || extension[i] > '9') return false;
    }
    return extension.size() > 1;
}

std::string LastComponent(const std::string& path) {
    const size_t separator = path.rfind(RescueDirectorySeparator[0]);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Reads up to the first non-digit; -1 when there is no digit or more digits
// than any version has.
int ReadVersionDigits(FILE* file) {
    constexpr int kMostDigits = 9;
    int value = 0;
    int digits = 0;
    for (int c = std::fgetc(file); c >= '0' && c <= '9'; c = std::fgetc(file)) {
        if (++digits > kMostDigits) return -1;
        value = value * 10 + (c - '0');
    }
    return digits > 0 ? value : -1;
}

bool ReadsExactly(FILE* file, const char* text) {
    const size_t length = std::strlen(text);
    char bytes[32];
    return length <= sizeof bytes && std::fread(bytes, 1, length, file) == length &&
           std::memcmp(bytes, text, length) == 0;
}

} // namespace

void RescueIOContext::ResolveModelPath(RescueString& path, int16_t create, int16_t binary) {
    if (!ResolvePaths || !path.RawText() || !path.RawText()[0]) return;
    const char separator = RescueDirectorySeparator[0];
    std::string resolved = path.RawText();
    while (resolved.size() > 1 && resolved.back() == separator) resolved.pop_back();

    const PathKind kind = KindOf(resolved);
    if (kind != PathKind::Directory) {
        for (;;) {
            const size_t dot = ExtensionStart(resolved);
            if (dot == std::string::npos) break;
            if (!Strippable(resolved.substr(dot))) {
                path.Assign(resolved.c_str());
                return;
            }
            resolved.erase(dot);
        }
        // An existing file without an extension is a main file of its own
        // (or one of its side files): the stripped path names it.
        if (kind == PathKind::File) {
            path.Assign(resolved.c_str());
            return;
        }
    }

    std::string component = LastComponent(resolved);
    if ((component == "." || component == "..") && kind == PathKind::Directory) {
        if (char* real = realpath(resolved.c_str(), nullptr)) {
            component = LastComponent(real);
            std::free(real);
        }
    }
    if (resolved != RescueDirectorySeparator) resolved += separator;
    resolved += component;
    if (create) {
        resolved += binary ? ".bin" : ".txt";
    } else if (Exists(resolved + ".bin")) {
        resolved += ".bin";
    } else {
        resolved += ".txt";
    }
    path.Assign(resolved.c_str());
}

int RescueIOContext::ProbeModelVersion(const char* path) {
    RescueString resolved(path ? path : "");
    ResolveModelPath(resolved, 0, 0);
    FILE* file = RescueOpenRegularFile(resolved.GetText(), "rb");
    if (!file) return -1;
    int version = -1;
    const int first = std::fgetc(file);
    if (first == 'F') {
        BinaryFlag = 0;
        if (ReadsExactly(file, "ile Version ")) {
            const int read = ReadVersionDigits(file);
            if (read >= 4 && read <= 10) version = read;
        }
    } else if (first == 'R') {
        BinaryFlag = 0;
        if (ReadsExactly(file, "escue Model File Version ")) {
            const int read = ReadVersionDigits(file);
            if (read >= 12) version = read;
        }
    } else if (first != EOF) {
        BinaryFlag = 1;
        if (first >= 4 && first <= 11) {
            version = first;
        } else if (first >= 12 && ReadsExactly(file, "Rescue Model File")) {
            version = first;
        }
    }
    std::fclose(file);
    return version;
}

int RescueIOContext::DecodeCodeVersionTrailer(const uint8_t* bytes, int count) {
    static constexpr char kText[] = "written by code version ";
    constexpr int kTextLength = sizeof kText - 1;
    if (!bytes || count < kTextLength) return -1;
    int start = -1;
    for (int offset = 0; offset + kTextLength <= count; ++offset) {
        if (std::memcmp(bytes + offset, kText, kTextLength) == 0) {
            start = offset;
            break;
        }
    }
    if (start < 0) return -1;

    // The code version as "%d" reads it, bounded to the bytes read.
    int at = start + kTextLength;
    while (at < count && (bytes[at] == ' ' || (bytes[at] >= '\t' && bytes[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < count && (bytes[at] == '+' || bytes[at] == '-')) negative = bytes[at++] == '-';
    int code = 0;
    int digits = 0;
    while (at < count && bytes[at] >= '0' && bytes[at] <= '9' && digits < 9) {
        code = code * 10 + (bytes[at++] - '0');
        ++digits;
    }
    if (digits == 0) return -1;
    if (negative) code = -code;
    if (code < 37 || start < 22) return code;

    // One descriptor pair: width-and-order byte, then the byte that tells a
    // 4-byte little-endian file from an 8-byte one.
    const int16_t bigEndian = SwapOnWrite ? 1 : 0;
    const int16_t littleEndian = SwapOnWrite ? 0 : 1;
    auto decode = [&](uint8_t kind, uint8_t narrow, int32_t& width, int16_t& swap) {
        switch (kind) {
        case 1:
            width = 4;
            swap = bigEndian;
            return true;
        case 4:
            width = narrow ? 4 : 8;
            swap = littleEndian;
            return true;
        case 0:
            width = 8;
            swap = bigEndian;
            return true;
        default:
            return false;
        }
    };
    decode(bytes[start - 22], bytes[start - 18], UnsignedWidth, UnsignedSwap);
    const uint8_t signedKind = bytes[start - 12];
    if (signedKind == 255) {
        IntWidth = UnsignedWidth;
        IntSwap = UnsignedSwap;
    } else {
        decode(signedKind, bytes[start - 8], IntWidth, IntSwap);
    }
    return code;
}

int RescueIOContext::ReadCodeVersionTrailer(FILE* stream) {
    constexpr long kTrailerBytes = 90;
    if (!stream) return -1;
    uint8_t bytes[kTrailerBytes];
    int count = 0;
    if (std::fseek(stream, -kTrailerBytes, SEEK_END) != 0) std::rewind(stream);
    count = static_cast<int>(std::fread(bytes, 1, sizeof bytes, stream));
    std::rewind(stream);
    return DecodeCodeVersionTrailer(bytes, count);
}
