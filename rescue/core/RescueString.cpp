/*
 * Implements the library's heap string: it can be built from a size, from a C string, or from a
 * string record read from a stream, and it can grow by appending, be compared, and be turned into
 * the escaped form that text files hold. Every buffer comes from RescueAllocateOrThrow or
 * RescueReallocateOrThrow and is released with std::free, in the destructor and in Adopt.
 * AppendText is the only path that grows a buffer, and Append, AppendInt and Assign all go through
 * it. Write and the stream constructor form a pair: an int length, then the text, escaped in text
 * files and unescaped again after reading.
 */
#include "core/RescueString.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

RescueString::RescueString() = default;

RescueString::RescueString(int size) {
    // A size below 1 becomes 1 so the terminator fits; RescueString(0) gets capacity 1.
    if (size < 1) size = 1;
    text = static_cast<char*>(RescueAllocateOrThrow(size, 1));
    text[0] = '\0';
    capacity = size;
}

RescueString::RescueString(const char* source) {
    if (!source) return;
    size_t n = std::strlen(source) + 1;
    text = static_cast<char*>(RescueAllocateOrThrow(static_cast<int64_t>(n), 1));
    std::memcpy(text, source, n);
    capacity = static_cast<int>(n);
}

RescueString::RescueString(RescueIOContext& context, FILE* stream) {
    int length = context.ReadInt(stream);
    // A length of zero or less, or a failed read, leaves the text null, the same state that Write
    // records as the int 0 alone.
    if (length <= 0 || context.StreamFailed()) return;
    // The stored text needs at least its length in bytes (binary: the
    // characters and their terminator; text: the escaped line).
    if (!context.CanHold(stream, length)) {
        context.SetStreamFailure();
        return;
    }
    // One byte more than the length holds the terminator, so a length of 5 gives a 6-byte buffer.
    size_t size = static_cast<size_t>(length) + 1;
    text = static_cast<char*>(RescueAllocateOrThrow(static_cast<int64_t>(size), 1));
    text[0] = '\0';
    // The clamp keeps the capacity within int; a length of 0x7fffffff gives size 0x80000000 and
    // capacity 0x7fffffff.
    capacity = static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size);
    context.ReadString(text, capacity, stream);
    if (!context.BinaryFlag) Unescape();
}

RescueString::~RescueString() {
    std::free(text);
    std::free(scratch);
}

const char* RescueString::GetText() {
    // A 10-byte empty buffer is created on first use, so the answer is never null.
    if (!text) {
        text = static_cast<char*>(RescueAllocateOrThrow(10, 1));
        text[0] = '\0';
        capacity = 10;
    }
    return text;
}

int RescueString::GetLength() const {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

void RescueString::Adopt(char* heapText) {
    std::free(text);
    text = heapText;
    // The capacity counts the terminator, and a null text gives 0.
    capacity = heapText ? static_cast<int>(std::strlen(heapText) + 1) : 0;
}

void RescueString::AppendText(const char* source) {
    if (!source) return;
    size_t n = std::strlen(source);
    size_t length = text ? std::strlen(text) : 0;
    // The terminator is counted only when a text exists.
    size_t used = text ? length + 1 : 0;
    if (static_cast<size_t>(capacity) < n + used) {
        // The source may lie inside this string's own buffer.
        size_t offset = 0;
        bool inside = text && source >= text && source < text + capacity;
        if (inside) offset = static_cast<size_t>(source - text);
        // For example, capacity 10 holding "abc" (used 4) plus 8 appended characters needs 12, so
        // the buffer grows to 10 + 8 + 255 = 273.
        size_t grown = static_cast<size_t>(capacity) + n + 255;
        char* buffer =
            static_cast<char*>(RescueReallocateOrThrow(text, static_cast<int64_t>(grown), 1));
        if (!text) buffer[0] = '\0';
        text = buffer;
        capacity = static_cast<int>(grown);
        // The reallocation may move the buffer, so a source inside it is re-pointed by its offset.
        if (inside) source = text + offset;
    }
    // Appending nothing to a null text leaves it null.
    if (!text) return;
    std::memmove(text + length, source, n + 1);
}

RescueString& RescueString::Append(const char* source) {
    AppendText(source);
    return *this;
}

RescueString& RescueString::AppendInt(int value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    AppendText(digits);
    return *this;
}

void RescueString::Assign(const char* source) {
    // Without this check, clearing the text first would erase the very source being copied.
    if (text && source == text) return; // already holds it
    if (text) text[0] = '\0';
    AppendText(source);
}

void RescueString::Assign(const RescueString& other) {
    if (&other == this) return;
    if (text) text[0] = '\0';
    if (other.text && other.text[0]) AppendText(other.text);
}

int RescueString::Equals(const char* other) const {
    if (!text || !other) return 0;
    return std::strcmp(text, other) == 0 ? 1 : 0;
}

int RescueString::EndsWithNoCase(const char* suffix) const {
    if (!text || !suffix) return 0;
    size_t n = std::strlen(text);
    size_t m = std::strlen(suffix);
    if (m > n) return 0;
    // Only the last m bytes are compared, ignoring case, so "MAP.DAT" ends with ".dat".
    return strcasecmp(text + n - m, suffix) == 0 ? 1 : 0;
}

void RescueString::Escape() {
    if (!text) return;
    size_t n = std::strlen(text);
    // Every byte takes at most three characters.
    char* escaped = static_cast<char*>(RescueAllocateOrThrow(static_cast<int64_t>(n) * 3 + 1, 1));
    size_t out = 0;
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // For example, "a b/" becomes "a+b%2f", because '/' is 0x2f, whose nibbles index '2' and
        // 'f'.
        if (c == ' ') {
            escaped[out++] = '+';
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '.') {
            escaped[out++] = static_cast<char>(c);
        } else {
            escaped[out++] = '%';
            escaped[out++] = hex[c >> 4];
            escaped[out++] = hex[c & 15];
        }
    }
    escaped[out] = '\0';
    std::free(text);
    text = escaped;
    // The capacity is the allocated n*3+1 bytes, even when fewer are used.
    capacity = static_cast<int>(n * 3 + 1);
}

void RescueString::Unescape() {
    if (!text) return;
    char* in = text;
    char* out = text;
    // Decoding in place works because the output never gets ahead of the input.
    while (*in) {
        char c = *in;
        if (c == '+') {
            *out++ = ' ';
            ++in;
        } else if (c == '%') {
            ++in;
            if (!*in) break; // a "%" at the very end ends the text
            // A "%" followed by one character alone decodes that single digit, so "%A" gives byte
            // 10.
            char digits[3] = {in[0], '\0', '\0'};
            ++in;
            if (*in) {
                digits[1] = *in;
                ++in;
            }
            char decoded = static_cast<char>(std::strtol(digits, nullptr, 16));
            // A pair that decodes to 0, such as "%00" or the non-hex "%zz", ends the text, because
            // it would act as its terminator.
            if (decoded == '\0') break;
            *out++ = decoded;
        } else {
            *out++ = c;
            ++in;
        }
    }
    *out = '\0';
}

void RescueString::Write(RescueIOContext& context, FILE* stream) const {
    // A null or empty text is the int 0 alone: the reader stops after it.
    if (!text || !text[0]) {
        context.WriteInt(0, stream);
        return;
    }
    if (context.BinaryFlag) {
        context.WriteInt(static_cast<int>(std::strlen(text)), stream);
        context.WriteString(text, stream);
        return;
    }
    // The length written is that of the escaped copy, so the reader's CanHold check and its buffer
    // match the stored line.
    RescueString escaped(text);
    escaped.Escape();
    context.WriteInt(escaped.GetLength(), stream);
    context.WriteString(escaped.text, stream);
}
