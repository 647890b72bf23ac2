// The value encoding of every RESCUE file: the single-value and array
// operations of RescueIOContext in text and binary form, the run-length
// coding of bulk arrays, and the in-place reversal and flip functions.

#include "RescueValueEncoding.h"

#include "RescueException.h"
#include "RescueIOContext.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Size of the line buffer a text number is read into.
constexpr int kNumberLine = 50;

// Returns a copy of value with its bytes in reverse order; the readers and writers apply it only
// when SwapOnWrite is set.
template <typename T> T Swapped(T value) {
    RescueSwapBytes(&value, sizeof(T));
    return value;
}

} // namespace

// ---------------------------------------------------------------------------
// Free functions

void RescueSwapBytes(void* bytes, int n) {
    // Reverses n bytes in place by swapping from both ends toward the middle, so 01 02 03 04
    // becomes 04 03 02 01; an n of 0 or 1 changes nothing.
    auto* p = static_cast<uint8_t*>(bytes);
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        uint8_t t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

namespace {

// Reverses the order of n whole elements in place; n of 0 or 1 leaves the range as it is.
template <typename T> void ReverseRange(T* values, int64_t n) {
    for (int64_t i = 0, j = n - 1; i < j; ++i, --j) {
        T t = values[i];
        values[i] = values[j];
        values[j] = t;
    }
}

// Exchanges n elements of a with those of b one by one; the flip below passes only distinct rows
// or layers (a below b), so the ranges never overlap.
template <typename T> void SwapRanges(T* a, T* b, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        T t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

template <typename T>
void Flip3D(T* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    // A null array or any non-positive size leaves the call without touching memory.
    if (!values || ni <= 0 || nj <= 0 || nk <= 0) return;
    const int64_t row = ni;
    const int64_t layer = row * nj;
    if (static_cast<uint8_t>(flipI)) {
        // Each of the nj*nk rows of ni values is reversed on its own.
        for (int64_t r = 0; r < static_cast<int64_t>(nj) * nk; ++r) ReverseRange(values + r * row, row);
    }
    if (static_cast<uint8_t>(flipJ)) {
        for (int64_t k = 0; k < nk; ++k) {
            T* base = values + k * layer;
            // Within every layer row a trades places with row nj-1-a; with an odd nj the middle
            // row stays.
            for (int64_t a = 0, b = nj - 1; a < b; ++a, --b) SwapRanges(base + a * row, base + b * row, row);
        }
    }
    if (static_cast<uint8_t>(flipK)) {
        // Whole layers of ni*nj values trade places, first with last, inward.
        for (int64_t a = 0, b = nk - 1; a < b; ++a, --b)
            SwapRanges(values + a * layer, values + b * layer, layer);
    }
}

} // namespace

// Each reversal widens n to 64 bits; a negative n reverses nothing.
void RescueReverseBytes(uint8_t* values, int n) { ReverseRange(values, n); }
void RescueReverseShorts(uint16_t* values, int n) { ReverseRange(values, n); }
void RescueReverseInts(int32_t* values, int n) { ReverseRange(values, n); }
void RescueReverseFloats(float* values, int n) { ReverseRange(values, n); }

// A 2D flip is the 3D flip on a single layer with no K flip.
void RescueFlip2DBytes(uint8_t* values, int flipI, int ni, int flipJ, int nj) {
    Flip3D(values, flipI, ni, flipJ, nj, 0, 1);
}
void RescueFlip2DShorts(uint16_t* values, int flipI, int ni, int flipJ, int nj) {
    Flip3D(values, flipI, ni, flipJ, nj, 0, 1);
}
void RescueFlip2DInts(int32_t* values, int flipI, int ni, int flipJ, int nj) {
    Flip3D(values, flipI, ni, flipJ, nj, 0, 1);
}
void RescueFlip2DFloats(float* values, int flipI, int ni, int flipJ, int nj) {
    Flip3D(values, flipI, ni, flipJ, nj, 0, 1);
}
void RescueFlip3DBytes(uint8_t* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    Flip3D(values, flipI, ni, flipJ, nj, flipK, nk);
}
void RescueFlip3DShorts(uint16_t* values, int flipI, int ni, int flipJ, int nj, int flipK,
                        int nk) {
    Flip3D(values, flipI, ni, flipJ, nj, flipK, nk);
}
void RescueFlip3DInts(int32_t* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    Flip3D(values, flipI, ni, flipJ, nj, flipK, nk);
}
void RescueFlip3DFloats(float* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    Flip3D(values, flipI, ni, flipJ, nj, flipK, nk);
}

// ---------------------------------------------------------------------------
// Raw reading

bool RescueIOContext::ReadBytes(void* target, size_t n, FILE* stream) {
    // A request for no bytes succeeds without touching the stream.
    if (n == 0) return true;
    size_t got = std::fread(target, 1, n, stream);
    // A short read sets the failure flag that the array loops, the run-length reader and the
    // string skip loop check before going on.
    if (got != n) {
        streamFailed_ = true;
        return false;
    }
    return true;
}

// A width of 8 reads eight bytes; every other width reads four. The four-byte result is
// zero-extended, so FF FF FF FF comes back as 4294967295 and the caller decides how to reinterpret
// it. A short read returns 0.
int64_t RescueIOContext::ReadBinaryInteger(int width, int16_t swap, FILE* stream) {
    if (width == 8) {
        uint8_t bytes[8] = {};
        if (!ReadBytes(bytes, 8, stream)) return 0;
        // Only a swap value of exactly 1 reverses the bytes.
        if (swap == 1) RescueSwapBytes(bytes, 8);
        int64_t value;
        std::memcpy(&value, bytes, 8);
        return value;
    }
    uint8_t bytes[4] = {};
    if (!ReadBytes(bytes, 4, stream)) return 0;
    if (swap == 1) RescueSwapBytes(bytes, 4);
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// ---------------------------------------------------------------------------
// Text lines

bool RescueIOContext::ReadTextLine(char* buffer, int size, FILE* stream) {
    // A buffer with no room for the terminator fails without reading anything.
    if (size < 1) return false;
    int stored = 0;
    bool comment = false;
    const int limit = size - 1;
    for (;;) {
        // Characters are taken one at a time with getc_unlocked, which does not take the stream's
        // lock.
        int c = getc_unlocked(stream);
        if (c == EOF) {
            buffer[stored] = '\0';
            // A last line closed by the end of the stream is a line; only an
            // end met before any character of it is a failure.
            if (stored == 0) streamFailed_ = true;
            return false;
        }
        // A NUL ends a line too, but is never paired with a following CR or LF.
        if (c == '\r' || c == '\n' || c == '\0') {
            // CR LF and LF CR count as one line end.
            if (c != '\0') {
                int next = getc_unlocked(stream);
                int pair = c == '\r' ? '\n' : '\r';
                // The next character is consumed only when it is the partner of this line end;
                // otherwise it is pushed back, so "\n\n" is two lines and "\r\n" one.
                if (next != pair && next != EOF) ungetc(next, stream);
            }
            // The end of a comment line does not end the read: reading goes on with the next line,
            // so comment lines never reach the caller.
            if (comment) {
                comment = false;
                continue;
            }
            buffer[stored] = '\0';
            return true;
        }
        if (comment) continue;
        // Only a ';' as the very first character starts a comment; " ;x" or "x;y" are stored as
        // data.
        if (stored == 0 && c == ';') {
            comment = true;
            continue;
        }
        // At most size-1 characters are stored, which leaves room for the terminator.
        if (stored < limit) {
            buffer[stored++] = static_cast<char>(c);
        }
        // Characters beyond the buffer are consumed with the rest of the line.
    }
}

// Text files give one line and null when the stream ends, even after a last unterminated line.
// Binary files give a 16-bit length that counts the stored NUL, then that many bytes. A failed
// length read returns an empty buffer, not null.
char* RescueIOContext::ReadString(char* buffer, int size, FILE* stream) {
    if (!buffer || size < 1) return nullptr;
    if (!BinaryFlag) {
        return ReadTextLine(buffer, size, stream) ? buffer : nullptr;
    }
    uint8_t lengthBytes[2] = {};
    if (!ReadBytes(lengthBytes, 2, stream)) {
        buffer[0] = '\0';
        return buffer;
    }
    uint16_t raw;
    std::memcpy(&raw, lengthBytes, 2);
    // The length is byte-swapped on reading under the same SwapOnWrite flag that the writers use.
    uint32_t n = SwapOnWrite ? Swapped(raw) : raw;
    // Example: size 255 and a stored length of 300 read 255 bytes, set buffer[254] to NUL, and
    // skip the other 45.
    uint32_t take = n <= static_cast<uint32_t>(size) ? n : static_cast<uint32_t>(size);
    size_t got = take ? std::fread(buffer, 1, take, stream) : 0;
    if (got != take) streamFailed_ = true;
    // Always terminated: keep what was read, ending at the stored NUL, or at
    // the buffer's last byte when the value fills it.
    if (got < static_cast<size_t>(size)) {
        buffer[got] = '\0';
    } else {
        buffer[size - 1] = '\0';
    }
    // Skip what did not fit.
    for (uint32_t rest = n - take; rest > 0 && !streamFailed_;) {
        char skip[512];
        uint32_t chunk = rest < sizeof skip ? rest : static_cast<uint32_t>(sizeof skip);
        if (std::fread(skip, 1, chunk, stream) != chunk) streamFailed_ = true;
        rest -= chunk;
    }
    return buffer;
}

// A null text is written as an empty string. In text files the value is one line, so a text that
// holds a line end reads back as several lines.
void RescueIOContext::WriteString(const char* text, FILE* stream) {
    if (!text) text = "";
    if (!BinaryFlag) {
        std::fputs(text, stream);
        std::fputc('\n', stream);
        return;
    }
    // The binary length counts the terminator: "abc" is written as length 4, then a b c and a NUL
    // byte. A longer text is cut to 65534 characters plus the NUL.
    size_t n = std::strlen(text) + 1;
    if (n > 0xffff) n = 0xffff; // the 16-bit length bounds a binary string
    uint16_t length = static_cast<uint16_t>(n);
    if (SwapOnWrite) length = Swapped(length);
    std::fwrite(&length, 2, 1, stream);
    std::fwrite(text, 1, n - 1, stream);
    std::fputc('\0', stream);
}

// Only text files get comment lines, and the reader skips only lines that begin with ';', so text
// without a leading ';' is read back as data.
void RescueIOContext::WriteComment(const char* text, FILE* stream) {
    if (BinaryFlag) return;
    std::fputs(text ? text : "", stream);
    std::fputc('\n', stream);
}

// ---------------------------------------------------------------------------
// Single values

namespace {

// The scanf conversions of the format, applied to one line.
unsigned short ParseHu(const char* line) {
    // A line with no number gives 0.
    unsigned short v = 0;
    if (std::sscanf(line, "%hu", &v) != 1) return 0;
    return v;
}

} // namespace

// Text files get a decimal line; binary files get one raw byte.
void RescueIOContext::WriteByte(uint8_t value, FILE* stream) {
    if (!BinaryFlag) {
        std::fprintf(stream, "%hu\n", static_cast<unsigned short>(value));
        return;
    }
    std::fputc(value, stream);
}

uint8_t RescueIOContext::ReadByte(FILE* stream) {
    if (!BinaryFlag) {
        char line[kNumberLine];
        ReadTextLine(line, kNumberLine, stream);
        // Only the low eight bits are kept: a text line "300" gives 44.
        return static_cast<uint8_t>(ParseHu(line) & 0xff);
    }
    uint8_t value = 0;
    // On a short read the value stays 0.
    ReadBytes(&value, 1, stream);
    return value;
}

void RescueIOContext::WriteUShort(uint16_t value, FILE* stream) {
    if (!BinaryFlag) {
        std::fprintf(stream, "%hu\n", value);
        return;
    }
    if (SwapOnWrite) value = Swapped(value);
    std::fwrite(&value, 2, 1, stream);
}

uint16_t RescueIOContext::ReadUShort(FILE* stream) {
    if (!BinaryFlag) {
        char line[kNumberLine];
        ReadTextLine(line, kNumberLine, stream);
        return ParseHu(line);
    }
    uint16_t value = 0;
    if (!ReadBytes(&value, 2, stream)) return 0;
    return SwapOnWrite ? Swapped(value) : value;
}

// Text flags are written as signed decimals; binary flags are two bytes, swapped when SwapOnWrite
// is set.
void RescueIOContext::WriteFlag(int16_t value, FILE* stream) {
    if (!BinaryFlag) {
        std::fprintf(stream, "%d\n", static_cast<int>(value));
        return;
    }
    if (SwapOnWrite) value = Swapped(value);
    std::fwrite(&value, 2, 1, stream);
}

int16_t RescueIOContext::ReadFlag(FILE* stream) {
    if (!BinaryFlag) {
        char line[kNumberLine];
        ReadTextLine(line, kNumberLine, stream);
        // In text files only the first character counts: "1" and "10" give 1, while "2", "-1" and
        // an empty line give 0. Binary flags keep any 16-bit value.
        return line[0] == '1' ? 1 : 0;
    }
    int16_t value = 0;
    if (!ReadBytes(&value, 2, stream)) return 0;
    return SwapOnWrite ? Swapped(value) : value;
}

// Binary ints are always written as four bytes; IntWidth affects only reading.
void RescueIOContext::WriteInt(int32_t value, FILE* stream) {
    if (!BinaryFlag) {
        std::fprintf(stream, "%d\n", value);
        return;
    }
    if (SwapOnWrite) value = Swapped(value);
    std::fwrite(&value, 4, 1, stream);
}

int32_t RescueIOContext::ReadInt(FILE* stream) {
    if (!BinaryFlag) {
        char line[kNumberLine];
        ReadTextLine(line, kNumberLine, stream);
        // The line's leading decimal integer, as the C library's atoi.
        return static_cast<int32_t>(std::strtol(line, nullptr, 10));
    }
    int64_t value = ReadBinaryInteger(IntWidth, IntSwap, stream);
    if (IntWidth == 8) {
        // Eight-byte values must lie within plus or minus 2147483647; anything else, -2147483648
        // included, throws kRescue64BitMessage.
        if (value < -2147483647LL || value > 2147483647LL) throw RescueException(kRescue64BitMessage);
        return static_cast<int32_t>(value);
    }
    // A four-byte value is reinterpreted as signed, so 4294967295 becomes -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Binary unsigned values are always four bytes, whatever UnsignedWidth is.
void RescueIOContext::WriteUnsigned(uint32_t value, FILE* stream) {
    if (!BinaryFlag) {
        std::fprintf(stream, "%u\n", value);
        return;
    }
    if (SwapOnWrite) value = Swapped(value);
    std::fwrite(&value, 4, 1, stream);
}

uint32_t RescueIOContext::ReadUnsigned(FILE* stream) {
    if (!BinaryFlag) {
        char line[kNumberLine];
        ReadTextLine(line, kNumberLine, stream);
        unsigned v = 0;
        if (std::sscanf(line, "%u", &v) != 1) return 0;
        return v;
    }
    int64_t value = ReadBinaryInteger(UnsignedWidth, UnsignedSwap, stream);
    if (UnsignedWidth == 8) {
        // The test runs on the 64-bit pattern as unsigned, so a negative eight-byte value such as
        // -1 also exceeds the limit and throws.
        if (static_cast<uint64_t>(value) > 4294967295ULL) throw RescueException(kRescue64BitMessage);
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

void RescueIOContext::WriteFloat(float value, FILE* stream) {
    if (!BinaryFlag) {
        // In text files a NaN is written as 0; binary files keep its bits.
        if (std::isnan(value)) {
            std::fputs("0\n", stream);
        } else {
            // Nine significant digits are enough for a float to read back to the same value.
            std::fprintf(stream, "%.9g\n", static_cast<double>(value));
        }
        return;
    }
    if (SwapOnWrite) value = Swapped(value);
    std::fwrite(&value, 4, 1, stream);
}

float RescueIOContext::ReadFloat(FILE* stream) {
    if (!BinaryFlag) {
        char line[kNumberLine];
        ReadTextLine(line, kNumberLine, stream);
        float v = 0;
        if (std::sscanf(line, "%g", &v) != 1) return 0;
        return v;
    }
    // Floats are always written as four bytes, so files written here read back through the
    // four-byte path only when ReadFileVersion is 6 or more.
    if (ReadFileVersion < 6) {
        // Binary files older than version 6 store floats as doubles.
        double d = 0;
        if (!ReadBytes(&d, 8, stream)) return 0;
        if (SwapOnWrite) d = Swapped(d);
        return static_cast<float>(d);
    }
    float value = 0;
    if (!ReadBytes(&value, 4, stream)) return 0;
    return SwapOnWrite ? Swapped(value) : value;
}

void RescueIOContext::WriteDouble(double value, FILE* stream) {
    if (!BinaryFlag) {
        // As with floats, a NaN becomes 0 in text files only.
        if (std::isnan(value)) {
            std::fputs("0\n", stream);
        } else {
            std::fprintf(stream, "%.15lg\n", value);
        }
        return;
    }
    if (SwapOnWrite) value = Swapped(value);
    std::fwrite(&value, 8, 1, stream);
}

double RescueIOContext::ReadDouble(FILE* stream) {
    if (!BinaryFlag) {
        char line[kNumberLine];
        ReadTextLine(line, kNumberLine, stream);
        double v = 0;
        if (std::sscanf(line, "%lg", &v) != 1) return 0;
        return v;
    }
    double value = 0;
    if (!ReadBytes(&value, 8, stream)) return 0;
    return SwapOnWrite ? Swapped(value) : value;
}

// ---------------------------------------------------------------------------
// Arrays

void RescueIOContext::WriteByteArray(const uint8_t* values, int count, FILE* stream) {
    // Plain arrays are one value after another, each in its single-value form.
    for (int i = 0; i < count; ++i) WriteByte(values[i], stream);
}
void RescueIOContext::ReadByteArray(uint8_t* values, int count, FILE* stream) {
    // Reading stops at the first stream failure, leaving the rest of values untouched; a failure
    // flagged before the call reads nothing.
    for (int i = 0; i < count && !streamFailed_; ++i) values[i] = ReadByte(stream);
}
void RescueIOContext::WriteUShortArray(const uint16_t* values, int count, FILE* stream) {
    for (int i = 0; i < count; ++i) WriteUShort(values[i], stream);
}
void RescueIOContext::ReadUShortArray(uint16_t* values, int count, FILE* stream) {
    for (int i = 0; i < count && !streamFailed_; ++i) values[i] = ReadUShort(stream);
}
void RescueIOContext::WriteUnsignedArray(const uint32_t* values, int count, FILE* stream) {
    for (int i = 0; i < count; ++i) WriteUnsigned(values[i], stream);
}
void RescueIOContext::ReadUnsignedArray(uint32_t* values, int count, FILE* stream) {
    for (int i = 0; i < count && !streamFailed_; ++i) values[i] = ReadUnsigned(stream);
}
void RescueIOContext::WritePlainIntArray(const int32_t* values, int count, FILE* stream) {
    for (int i = 0; i < count; ++i) WriteInt(values[i], stream);
}
void RescueIOContext::ReadPlainIntArray(int32_t* values, int count, FILE* stream) {
    for (int i = 0; i < count && !streamFailed_; ++i) values[i] = ReadInt(stream);
}

namespace {

// Run-length writing: runs of two or more equal values are a count marker
// and the value; everything else goes in literal groups. Markers 251 and
// 252 are never written; 253 and 254 open literal groups of up to 250 and
// of any size, 255 a long run.
template <typename T, typename WriteValue>
void WriteRunLength(RescueIOContext& context, const T* values, int count, FILE* stream,
                    WriteValue writeValue) {
    int i = 0;
    while (i < count) {
        // r counts the values from i on that equal values[i] under ==, so NaNs never form a run,
        // and 0.0 followed by -0.0 forms one run that is written with the first value.
        int r = 1;
        while (i + r < count && values[i + r] == values[i]) ++r;
        if (r >= 2) {
            // Runs of 2 to 250 use the count itself as the marker; longer runs use 255 followed by
            // an unsigned count.
            if (r <= 250) {
                context.WriteByte(static_cast<uint8_t>(r), stream);
            } else {
                context.WriteByte(255, stream);
                context.WriteUnsigned(static_cast<uint32_t>(r), stream);
            }
            writeValue(values[i]);
            i += r;
            continue;
        }
        // A lone last value is written as a run of one.
        if (i == count - 1) {
            context.WriteByte(1, stream);
            writeValue(values[i]);
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < count && !(j + 1 < count && values[j] == values[j + 1])) ++j;
        int g = j - i;
        // A group of one uses marker 1, the same as a run of one, instead of 253 with a count of
        // 1.
        if (g == 1) {
            context.WriteByte(1, stream);
        } else if (g <= 250) {
            context.WriteByte(253, stream);
            context.WriteByte(static_cast<uint8_t>(g), stream);
        } else {
            context.WriteByte(254, stream);
            context.WriteUnsigned(static_cast<uint32_t>(g), stream);
        }
        for (int k = i; k < j; ++k) writeValue(values[k]);
        i = j;
    }
}

// Run-length reading. Stores never go past count; a literal group longer
// than what is left is consumed to its end (the stream stays in step), a
// run longer than what is left fills what is left. Stops on stream failure.
template <typename T, typename ReadValue>
void ReadRunLength(RescueIOContext& context, T* values, int count, FILE* stream,
                   ReadValue readValue) {
    // stored is 64-bit so that comparing it with count and adding a run's length cannot overflow.
    int64_t stored = 0;
    while (stored < count && !context.StreamFailed()) {
        // Markers are read as single values, so in text files each marker is a line of its own.
        uint8_t marker = context.ReadByte(stream);
        if (context.StreamFailed()) break;
        if (marker == 253 || marker == 254) {
            // 253 is followed by a one-byte count and 254 by an unsigned count.
            uint32_t n = marker == 253 ? context.ReadByte(stream) : context.ReadUnsigned(stream);
            for (uint32_t k = 0; k < n && !context.StreamFailed(); ++k) {
                T v = readValue();
                // Values past count are still read, so that the next marker is read from the right
                // place.
                if (stored < count) values[stored++] = v;
            }
            continue;
        }
        // Every marker other than 253 and 254 is a run: 255 is followed by an unsigned count, and
        // 0 to 252 are the count themselves, so 251 and 252 are accepted as runs although the
        // writer never uses them, and 0 reads one value and stores nothing.
        uint32_t n = marker == 255 ? context.ReadUnsigned(stream) : marker;
        T v = readValue();
        if (context.StreamFailed()) break;
        int64_t left = count - stored;
        int64_t fill = n < left ? n : left;
        // Example: with count 4, runs of 3 x and 3 y store x x x y and stop reading.
        for (int64_t k = 0; k < fill; ++k) values[stored++] = v;
    }
}

} // namespace

void RescueIOContext::WriteIntArray(const int32_t* values, int count, int runLength,
                                    FILE* stream) {
    // A zero runLength selects the plain form; any other value selects run-length coding, and the
    // reader must be given the same choice.
    if (!runLength) return WritePlainIntArray(values, count, stream);
    WriteRunLength(*this, values, count, stream, [&](int32_t v) { WriteInt(v, stream); });
}

void RescueIOContext::ReadIntArray(int32_t* values, int count, int runLength, FILE* stream) {
    if (!runLength) return ReadPlainIntArray(values, count, stream);
    // The same dispatch serves floats and doubles below: the form of each value is the
    // single-value form in both cases.
    ReadRunLength(*this, values, count, stream, [&] { return ReadInt(stream); });
}

void RescueIOContext::WriteFloatArray(const float* values, int count, int runLength,
                                      FILE* stream) {
    if (!runLength) {
        for (int i = 0; i < count; ++i) WriteFloat(values[i], stream);
        return;
    }
    WriteRunLength(*this, values, count, stream, [&](float v) { WriteFloat(v, stream); });
}

void RescueIOContext::ReadFloatArray(float* values, int count, int runLength, FILE* stream) {
    if (!runLength) {
        for (int i = 0; i < count && !streamFailed_; ++i) values[i] = ReadFloat(stream);
        return;
    }
    ReadRunLength(*this, values, count, stream, [&] { return ReadFloat(stream); });
}

void RescueIOContext::WriteDoubleArray(const double* values, int count, int runLength,
                                       FILE* stream) {
    if (!runLength) {
        for (int i = 0; i < count; ++i) WriteDouble(values[i], stream);
        return;
    }
    WriteRunLength(*this, values, count, stream, [&](double v) { WriteDouble(v, stream); });
}

void RescueIOContext::ReadDoubleArray(double* values, int count, int runLength, FILE* stream) {
    if (!runLength) {
        for (int i = 0; i < count && !streamFailed_; ++i) values[i] = ReadDouble(stream);
        return;
    }
    ReadRunLength(*this, values, count, stream, [&] { return ReadDouble(stream); });
}
