#include "core/RescueIOContext.h"

#include "core/RescueProgressReporter.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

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

bool RescueIOContext::CanHold(FILE* stream, int64_t bytes) {
    if (bytes <= 0) return true;
    int64_t left = BytesLeft(stream);
    if (left < 0) return true;
    return bytes <= left;
}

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
