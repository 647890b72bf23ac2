// The value encoding of every RESCUE file: the single-value and array
// operations of RescueIOContext in text and binary form, the run-length
// coding of bulk arrays, and the in-place reversal and flip functions.
//
// Every array operation gives exactly the bytes and values of the loop of
// single-value operations it stands for; the bulk paths only avoid the
// per-value stdio calls. Binary arrays move through fread/fwrite in blocks
// and are byte-reversed in place; text values are formatted with
// std::to_chars (the general format with precision 9 and 15 writes what
// "%.9g" and "%.15lg" write) and parsed with std::from_chars where the line
// has a plain decimal form, falling back to the scanf conversion of the
// format for everything else.

#include "core/RescueValueEncoding.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueStreamBytes.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RESCUE_AVX2_REVERSAL 1
#endif

namespace {

// Size of the line buffer a text number is read into.
constexpr int kNumberLine = 50;
// Room every encoded value (text line or binary bytes) fits in.
constexpr size_t kMaxValue = 64;
// Block sizes of the bulk paths.
// (Few large blocks keep the number of system calls low.)
constexpr size_t kReadChunk = 1024 * 1024;
constexpr size_t kSmallestWriteChunk = 4 * 1024;
constexpr size_t kLargestWriteChunk = 1024 * 1024;
constexpr size_t kDecodeChunk = 8 * 1024;

// ---------------------------------------------------------------------------
// Byte order

inline uint16_t Swap16(uint16_t v) {
    return __builtin_bswap16(v);
}
inline uint32_t Swap32(uint32_t v) {
    return __builtin_bswap32(v);
}
inline uint64_t Swap64(uint64_t v) {
    return __builtin_bswap64(v);
}

template <typename T> T Reversed(T value) {
    if constexpr (sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        return std::bit_cast<T>(Swap16(std::bit_cast<uint16_t>(value)));
    } else if constexpr (sizeof(T) == 4) {
        return std::bit_cast<T>(Swap32(std::bit_cast<uint32_t>(value)));
    } else {
        static_assert(sizeof(T) == 8);
        return std::bit_cast<T>(Swap64(std::bit_cast<uint64_t>(value)));
    }
}

#if defined(RESCUE_AVX2_REVERSAL)
// On processors with AVX2 one byte shuffle reverses the values of 32 bytes.
template <size_t Width> struct ReversalOrder {
    alignas(32) unsigned char bytes[32];
    constexpr ReversalOrder() : bytes() {
        for (size_t b = 0; b < 32; ++b)
            bytes[b] = static_cast<unsigned char>(b / Width * Width + (Width - 1 - b % Width));
    }
};
template <size_t Width> constexpr ReversalOrder<Width> kReversalOrder{};

// Answers the number of values reversed (those of whole groups of 32 bytes).
template <size_t Width>
__attribute__((target("avx2"))) size_t CopyReversedAvx2(unsigned char* out,
                                                        const unsigned char* from, size_t n) {
    const __m256i order =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kReversalOrder<Width>.bytes));
    const size_t bytes = n * Width;
    size_t at = 0;
    for (; at + 32 <= bytes; at += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm256_shuffle_epi8(v, order));
    }
    return at / Width;
}

// CopyReversed of 4-byte values whole on processors with AVX2: groups of 32
// bytes, then one of 16, then single values.
__attribute__((target("avx2"))) void CopyReversedFloatsAvx2(float* out, const unsigned char* from,
                                                            size_t n) {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    const __m256i order =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kReversalOrder<4>.bytes));
    size_t at = 4 * CopyReversedAvx2<4>(bytes, from, n);
    const size_t size = n * 4;
    if (at + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + at),
                         _mm_shuffle_epi8(v, _mm256_castsi256_si128(order)));
        at += 16;
    }
    for (; at < size; at += 4) {
        uint32_t u;
        std::memcpy(&u, from + at, 4);
        u = Swap32(u);
        std::memcpy(bytes + at, &u, 4);
    }
}

// (Read before the C library's own start-up code has looked at the
// processor, when another file's static data is built first: false then.)
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Copies n values from `from` to out, reversing the bytes of each, in one
// pass (a byte holds one value, so bytes are only copied). `from` may be
// out itself: each value is loaded before it is stored.
template <typename T> void CopyReversed(T* out, const unsigned char* from, size_t n) {
    if constexpr (sizeof(T) == 1) {
        std::memmove(out, from, n);
    } else {
        using U = std::conditional_t<sizeof(T) == 2, uint16_t,
                                     std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        size_t i = 0;
#if defined(RESCUE_AVX2_REVERSAL)
        if (kHasAvx2 && n * sizeof(T) >= 32) i = CopyReversedAvx2<sizeof(T)>(bytes, from, n);
#endif
#if defined(__SSE2__)
        constexpr size_t perVector = 16 / sizeof(T);
        for (; i + perVector <= n; i += perVector) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * sizeof(T)));
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            if constexpr (sizeof(T) == 4) {
                v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xb1), 0xb1);
            } else if constexpr (sizeof(T) == 8) {
                v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1b), 0x1b);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i * sizeof(T)), v);
        }
#endif
        if constexpr (sizeof(T) == 4) {
            // Two values left go as one 8-byte word, which a reader of
            // both can then take whole.
            for (; i + 2 <= n; i += 2) {
                uint64_t pair;
                std::memcpy(&pair, from + i * 4, 8);
                pair = Swap64(pair);
                pair = pair >> 32 | pair << 32;
                std::memcpy(bytes + i * 4, &pair, 8);
            }
        }
        for (; i < n; ++i) {
            U u;
            std::memcpy(&u, from + i * sizeof(U), sizeof(U));
            u = Reversed(u);
            std::memcpy(bytes + i * sizeof(U), &u, sizeof(U));
        }
    }
}

// Reverses the bytes of each of n values in place.
template <typename T> void ReverseEach(T* values, size_t n) {
    CopyReversed(values, reinterpret_cast<const unsigned char*>(values), n);
}

template <typename T> T Load(const unsigned char* bytes, bool reverse) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return reverse ? Reversed(value) : value;
}

template <typename T> char* Store(char* out, T value, bool reverse) {
    if (reverse) value = Reversed(value);
    std::memcpy(out, &value, sizeof(T));
    return out + sizeof(T);
}

// ---------------------------------------------------------------------------
// Integers of the two read formats

int ReadWidth(int32_t width) {
    return width == 8 ? 8 : 4;
}

// A signed integer of 4 or 8 bytes. An 8-byte value outside -2147483647 to
// 2147483647 does not fit: false.
bool DecodeSigned(const unsigned char* bytes, int width, bool reverse, int32_t& out) {
    if (width == 8) {
        int64_t wide = Load<int64_t>(bytes, reverse);
        if (wide < -2147483647LL || wide > 2147483647LL) return false;
        out = static_cast<int32_t>(wide);
        return true;
    }
    out = Load<int32_t>(bytes, reverse);
    return true;
}

// An unsigned integer of 4 or 8 bytes; an 8-byte value above 4294967295
// does not fit: false.
bool DecodeUnsigned(const unsigned char* bytes, int width, bool reverse, uint32_t& out) {
    if (width == 8) {
        uint64_t wide = Load<uint64_t>(bytes, reverse);
        if (wide > 4294967295ULL) return false;
        out = static_cast<uint32_t>(wide);
        return true;
    }
    out = Load<uint32_t>(bytes, reverse);
    return true;
}

[[noreturn]] void ThrowTooLarge() {
    throw RescueException(kRescue64BitMessage);
}

// ---------------------------------------------------------------------------
// Text numbers: formatting

char* Line(char* end) {
    *end = '\n';
    return end + 1;
}

// "%hu\n", "%u\n", "%d\n".
char* TextUnsigned(char* out, uint32_t value) {
    return Line(std::to_chars(out, out + kMaxValue, value).ptr);
}
char* TextSigned(char* out, int32_t value) {
    return Line(std::to_chars(out, out + kMaxValue, value).ptr);
}
// "%.9g\n" of the float's value; a NaN is written "0\n".
char* TextFloat(char* out, float value) {
    if (std::isnan(value)) {
        *out = '0';
        return Line(out + 1);
    }
    return Line(std::to_chars(out, out + kMaxValue - 1, static_cast<double>(value),
                              std::chars_format::general, 9)
                    .ptr);
}
// "%.15lg\n"; a NaN is written "0\n".
char* TextDouble(char* out, double value) {
    if (std::isnan(value)) {
        *out = '0';
        return Line(out + 1);
    }
    return Line(std::to_chars(out, out + kMaxValue - 1, value, std::chars_format::general, 15).ptr);
}

// ---------------------------------------------------------------------------
// Text numbers: parsing. Each parser gives what the format's conversion
// gives for the line; the plain forms are parsed directly, everything else
// (blanks, "+", long digit runs, hex, "inf", "nan", ...) goes to the C
// library's conversion itself.

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Up to nine leading digits (no overflow possible); false when the line
// does not start with a digit or holds ten or more.
inline bool ShortDigitRun(const char* s, uint32_t& value) {
    if (!IsDigit(s[0])) return false;
    uint32_t v = 0;
    int i = 0;
    for (; i < 9 && IsDigit(s[i]); ++i) v = v * 10 + static_cast<uint32_t>(s[i] - '0');
    if (IsDigit(s[i])) return false;
    value = v;
    return true;
}

// The plain forms, parsed directly. Each answers false when the line needs
// the C library's conversion. The text must be followed by a character that
// is not a digit (the line's terminator or its line end).

inline bool FastHu(const char* s, unsigned short& out) {
    uint32_t v;
    // scanf stores the converted unsigned long narrowed to 16 bits.
    if (!ShortDigitRun(s, v)) return false;
    out = static_cast<unsigned short>(v);
    return true;
}

inline bool FastU(const char* s, uint32_t& out) {
    return ShortDigitRun(s, out);
}

inline bool FastInt(const char* s, int32_t& out) {
    uint32_t v;
    if (s[0] == '-') {
        if (!ShortDigitRun(s + 1, v)) return false;
        out = -static_cast<int32_t>(v);
        return true;
    }
    if (!ShortDigitRun(s, v)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// A line that from_chars may take: it starts like a decimal number.
inline bool DecimalStart(const char* s) {
    const char* p = s[0] == '-' ? s + 1 : s;
    return IsDigit(p[0]) || (p[0] == '.' && IsDigit(p[1]));
}

// [-]digits[.digits] with at most 19 digits, whose digits w are at most
// 2^53 with at most 22 after the point: w / 10^e is then one correctly
// rounded division of two exact doubles, which is the value a correctly
// rounded conversion gives. A float rounds that double once more, which is
// exact unless the double lies exactly halfway between two floats; those
// lines are left to from_chars.
template <typename T> inline bool ShortDecimal(const char* s, size_t length, T& out) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = s;
    const char* end = s + length;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    uint64_t digits = 0;
    int count = 0;
    int after = 0;
    bool point = false;
    for (; p < end; ++p) {
        if (IsDigit(*p)) {
            if (++count > 19) return false;
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
            after += point;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (count == 0 || digits > (uint64_t{1} << 53) || after > 22) return false;
    double value = static_cast<double>(digits);
    if (after) value /= kPowers[after];
    if constexpr (std::is_same_v<T, float>) {
        // The 29 low significand bits of a double that is a float midpoint
        // are exactly 1 followed by zeros (the value lies in the normal
        // float range here).
        if ((std::bit_cast<uint64_t>(value) & ((uint64_t{1} << 29) - 1)) == uint64_t{1} << 28) {
            return false;
        }
    }
    out = static_cast<T>(negative ? -value : value);
    return true;
}

// A decimal line that from_chars converts completely gives the same
// correctly rounded value as the scanf conversion; out-of-range values and
// everything else are left to scanf.
template <typename T> inline bool FastReal(const char* s, size_t length, T& out) {
    if (!DecimalStart(s)) return false;
    if (ShortDecimal(s, length, out)) return true;
    auto [end, ec] = std::from_chars(s, s + length, out);
    return ec == std::errc() && end == s + length;
}

// The conversions of the formats, applied to a NUL-terminated line.

// "%hu": 0 when the line does not parse.
unsigned short ParseHu(const char* line) {
    unsigned short parsed = 0;
    if (FastHu(line, parsed)) return parsed;
    if (std::sscanf(line, "%hu", &parsed) != 1) return 0;
    return parsed;
}

// "%u": 0 when the line does not parse.
uint32_t ParseU(const char* line) {
    uint32_t v;
    if (FastU(line, v)) return v;
    unsigned parsed = 0;
    if (std::sscanf(line, "%u", &parsed) != 1) return 0;
    return parsed;
}

// The line's leading decimal integer, as the C library's atoi takes it.
int32_t ParseLeadingInt(const char* line) {
    int32_t v;
    if (FastInt(line, v)) return v;
    return static_cast<int32_t>(std::strtol(line, nullptr, 10));
}

// "%g" into a float: 0 when the line does not parse.
float ParseFloat(const char* line, int length) {
    float v;
    if (FastReal(line, static_cast<size_t>(length), v)) return v;
    float parsed = 0;
    if (std::sscanf(line, "%g", &parsed) != 1) return 0;
    return parsed;
}

// "%lg": 0 when the line does not parse.
double ParseDouble(const char* line, int length) {
    double v;
    if (FastReal(line, static_cast<size_t>(length), v)) return v;
    double parsed = 0;
    if (std::sscanf(line, "%lg", &parsed) != 1) return 0;
    return parsed;
}

// ---------------------------------------------------------------------------
// Value encoders: each appends one value as its single-value writer writes
// it (at most kMaxValue bytes) and returns the new end.

struct Form {
    bool text;
    bool reverse;
};

Form FormOf(const RescueIOContext& context) {
    return {context.BinaryFlag == 0, context.SwapOnWrite != 0};
}

inline char* EncodeByte(char* out, uint8_t value, Form form) {
    if (form.text) return TextUnsigned(out, value);
    *out = static_cast<char>(value);
    return out + 1;
}
char* EncodeUShort(char* out, uint16_t value, Form form) {
    return form.text ? TextUnsigned(out, value) : Store(out, value, form.reverse);
}
char* EncodeFlag(char* out, int16_t value, Form form) {
    return form.text ? TextSigned(out, value) : Store(out, value, form.reverse);
}
char* EncodeInt(char* out, int32_t value, Form form) {
    return form.text ? TextSigned(out, value) : Store(out, value, form.reverse);
}
char* EncodeUnsigned(char* out, uint32_t value, Form form) {
    return form.text ? TextUnsigned(out, value) : Store(out, value, form.reverse);
}
char* EncodeFloat(char* out, float value, Form form) {
    return form.text ? TextFloat(out, value) : Store(out, value, form.reverse);
}
char* EncodeDouble(char* out, double value, Form form) {
    return form.text ? TextDouble(out, value) : Store(out, value, form.reverse);
}

char* Encode(char* out, uint8_t value, Form form) {
    return EncodeByte(out, value, form);
}
char* Encode(char* out, uint16_t value, Form form) {
    return EncodeUShort(out, value, form);
}
char* Encode(char* out, int32_t value, Form form) {
    return EncodeInt(out, value, form);
}
char* Encode(char* out, uint32_t value, Form form) {
    return EncodeUnsigned(out, value, form);
}
char* Encode(char* out, float value, Form form) {
    return EncodeFloat(out, value, form);
}
char* Encode(char* out, double value, Form form) {
    return EncodeDouble(out, value, form);
}

// Collects encoded values and hands them to the stream in large blocks. The
// block is sized for the expected output, between 4 KiB and 1 MiB.
class ChunkWriter {
public:
    ChunkWriter(FILE* stream, size_t expectedBytes)
        : stream_(stream),
          size_(std::clamp(expectedBytes, kSmallestWriteChunk, kLargestWriteChunk)),
          buffer_(new char[size_]) {}
    ~ChunkWriter() { Flush(); }
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Room for one more value.
    char* Room() {
        if (size_ - used_ < kMaxValue) Flush();
        return buffer_.get() + used_;
    }
    void Commit(char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
    void Flush() {
        if (used_) fwrite_unlocked(buffer_.get(), 1, used_, stream_);
        used_ = 0;
    }
    // n binary values, byte-reversed block by block when the form says so.
    template <typename T> void PutBinary(const T* values, size_t n, bool reverse) {
        while (n > 0) {
            if (size_ - used_ < sizeof(T)) Flush();
            size_t take = std::min(n, (size_ - used_) / sizeof(T));
            char* out = buffer_.get() + used_;
            std::memcpy(out, values, take * sizeof(T));
            if (reverse) ReverseEach(reinterpret_cast<T*>(out), take);
            used_ += take * sizeof(T);
            values += take;
            n -= take;
        }
    }

private:
    FILE* stream_;
    size_t size_;
    size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// Bytes the array will roughly take: a text line of up to 16 characters or
// the binary value per element, plus a little for run-length markers.
template <typename T> size_t ExpectedBytes(int count, Form form) {
    return static_cast<size_t>(count) * (form.text ? 16 : sizeof(T)) + 64;
}

template <typename T> void WriteValues(const T* values, int count, Form form, FILE* stream) {
    if (count <= 0) return;
    if (!form.text && (sizeof(T) == 1 || !form.reverse)) {
        fwrite_unlocked(values, sizeof(T), static_cast<size_t>(count), stream);
        return;
    }
    ChunkWriter writer(stream, ExpectedBytes<T>(count, form));
    if (!form.text) {
        writer.PutBinary(values, static_cast<size_t>(count), form.reverse);
        return;
    }
    for (int i = 0; i < count; ++i) {
        char* out = writer.Room();
        writer.Commit(Encode(out, values[i], form));
    }
}

// ---------------------------------------------------------------------------
// Binary reading helpers

// Reads n (at most 8) bytes through the stream's buffer. A short read sets
// the stream failure: false.
inline bool ReadSmall(RescueIOContext& context, unsigned char* out, int n, FILE* stream) {
    RescueStreamBytes bytes(stream);
    const unsigned char* at = bytes.Begin();
    if (bytes.End() - at >= n) {
        std::memcpy(out, at, static_cast<size_t>(n));
        bytes.Advance(static_cast<size_t>(n));
        return true;
    }
    for (int i = 0; i < n; ++i) {
        int c = bytes.Get();
        if (c == EOF) {
            context.SetStreamFailure();
            return false;
        }
        out[i] = static_cast<unsigned char>(c);
    }
    return true;
}

// Reads n values whose file form is exactly their memory form (possibly
// byte-reversed) straight into out, as n single-value reads would: a value
// that gets fewer bytes than it needs reads 0, sets the stream failure and
// ends the read. Returns the number of values stored.
template <typename T>
int64_t ReadDirect(RescueIOContext& context, T* out, int64_t n, bool reverse, FILE* stream) {
    // A few values the stream holds already are copied from its buffer.
    RescueStreamBytes bytes(stream);
    const size_t need = static_cast<size_t>(n) * sizeof(T);
    if (static_cast<size_t>(bytes.End() - bytes.Begin()) >= need) {
        if (reverse && sizeof(T) > 1) {
            CopyReversed(out, bytes.Begin(), static_cast<size_t>(n));
        } else {
            std::memcpy(out, bytes.Begin(), need);
        }
        bytes.Advance(need);
        return n;
    }
    constexpr int64_t per = static_cast<int64_t>(kReadChunk / sizeof(T));
    int64_t done = 0;
    while (done < n) {
        int64_t want = std::min(per, n - done);
        size_t got = fread_unlocked(out + done, 1, static_cast<size_t>(want) * sizeof(T), stream);
        int64_t whole = static_cast<int64_t>(got / sizeof(T));
        if (reverse) ReverseEach(out + done, static_cast<size_t>(whole));
        done += whole;
        if (whole < want) {
            out[done] = T(0);
            context.SetStreamFailure();
            return done + 1;
        }
    }
    return done;
}

// Reads n values of `width` file bytes each, converted by decode (false:
// the value does not fit, which throws after the stream is put just behind
// that value, where a single-value read would have left it).
template <typename T, typename Decode>
int64_t ReadDecoded(RescueIOContext& context, T* out, int64_t n, int width, FILE* stream,
                    Decode decode) {
    alignas(8) unsigned char buffer[kDecodeChunk];
    const int64_t per = static_cast<int64_t>(kDecodeChunk) / width;
    int64_t done = 0;
    while (done < n) {
        int64_t want = std::min(per, n - done);
        size_t got = fread_unlocked(buffer, 1, static_cast<size_t>(want * width), stream);
        int64_t whole = static_cast<int64_t>(got) / width;
        for (int64_t k = 0; k < whole; ++k) {
            if (!decode(buffer + k * width, out[done + k])) {
                long after = static_cast<long>(got) - static_cast<long>((k + 1) * width);
                std::fseek(stream, -after, SEEK_CUR);
                ThrowTooLarge();
            }
        }
        done += whole;
        if (whole < want) {
            out[done] = T(0);
            context.SetStreamFailure();
            return done + 1;
        }
    }
    return done;
}

// ---------------------------------------------------------------------------
// Run-length coding

// Stores v n times, sixteen bytes at a time where SSE2 is there (the last
// store may overlap the one before it).
template <typename T> void Fill(T* out, int64_t n, T v) {
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 4 || sizeof(T) == 8) {
        constexpr int64_t perVector = 16 / sizeof(T);
        if (n >= perVector) {
            __m128i pattern;
            if constexpr (sizeof(T) == 4) {
                pattern = _mm_set1_epi32(std::bit_cast<int32_t>(v));
            } else {
                pattern = _mm_set1_epi64x(std::bit_cast<int64_t>(v));
            }
            for (int64_t k = 0; k + perVector < n; k += perVector) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), pattern);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - perVector), pattern);
            return;
        }
    }
#endif
    for (int64_t k = 0; k < n; ++k) out[k] = v;
}

// Scanning for runs. Values compare as numbers of their type (a NaN equals
// nothing, 0 equals -0), four or two at a time where SSE2 is there.

// The first position k >= from (below n) whose value differs from v, or n.
template <typename T> int64_t RunEnd(const T* values, int64_t from, int64_t n, T v) {
    int64_t k = from;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, int32_t>) {
        const __m128i key = _mm_set1_epi32(v);
        auto same = [&](int64_t at) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + at));
            return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, key)));
        };
        for (; k + 8 <= n; k += 8) {
            int mask = same(k) | same(k + 4) << 4;
            if (mask != 0xff) return k + __builtin_ctz(~mask);
        }
    } else if constexpr (std::is_same_v<T, float>) {
        const __m128 key = _mm_set1_ps(v);
        auto same = [&](int64_t at) {
            return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(values + at), key));
        };
        for (; k + 8 <= n; k += 8) {
            int mask = same(k) | same(k + 4) << 4;
            if (mask != 0xff) return k + __builtin_ctz(~mask);
        }
    } else if constexpr (std::is_same_v<T, double>) {
        const __m128d key = _mm_set1_pd(v);
        for (; k + 2 <= n; k += 2) {
            int same = _mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(values + k), key));
            if (same != 0x3) return k + __builtin_ctz(~same);
        }
    }
#endif
    while (k < n && values[k] == v) ++k;
    return k;
}

// The first position j >= from with j + 1 < n whose value equals the next
// one, or n.
template <typename T> int64_t NextPair(const T* values, int64_t from, int64_t n) {
    int64_t j = from;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, int32_t>) {
        for (; j + 5 <= n; j += 4) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j + 1));
            int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)));
            if (same) return j + __builtin_ctz(same);
        }
    } else if constexpr (std::is_same_v<T, float>) {
        for (; j + 5 <= n; j += 4) {
            int same = _mm_movemask_ps(
                _mm_cmpeq_ps(_mm_loadu_ps(values + j), _mm_loadu_ps(values + j + 1)));
            if (same) return j + __builtin_ctz(same);
        }
    } else if constexpr (std::is_same_v<T, double>) {
        for (; j + 3 <= n; j += 2) {
            int same = _mm_movemask_pd(
                _mm_cmpeq_pd(_mm_loadu_pd(values + j), _mm_loadu_pd(values + j + 1)));
            if (same) return j + __builtin_ctz(same);
        }
    }
#endif
    while (j < n && !(j + 1 < n && values[j] == values[j + 1])) ++j;
    return j;
}

// Writes the array in groups: a run of r >= 2 equal values is the marker r
// (r <= 250) or 255 and the unsigned r, then the value; a last single value
// is marker 1 and the value; other values go in literal groups, ended before
// the first value that equals its successor: marker 1 for a group of one,
// 253 and a byte count up to 250, 254 and an unsigned count above. So a NaN
// is never part of a run.
template <typename T, bool kText>
void WriteRunLengthIn(const T* values, int count, Form form, FILE* stream) {
    form.text = kText;
    ChunkWriter writer(stream, ExpectedBytes<T>(count, form));
    auto byte = [&](uint8_t b) { writer.Commit(EncodeByte(writer.Room(), b, form)); };
    auto count32 = [&](int64_t n) {
        writer.Commit(EncodeUnsigned(writer.Room(), static_cast<uint32_t>(n), form));
    };
    auto value = [&](T v) { writer.Commit(Encode(writer.Room(), v, form)); };
    int64_t i = 0;
    const int64_t n = count;
    while (i < n) {
        int64_t r = RunEnd(values, i + 1, n, values[i]) - i;
        if (r >= 2) {
            if (r <= 250) {
                byte(static_cast<uint8_t>(r));
            } else {
                byte(255);
                count32(r);
            }
            value(values[i]);
            i += r;
            continue;
        }
        if (i == n - 1) {
            byte(1);
            value(values[i]);
            ++i;
            continue;
        }
        int64_t j = NextPair(values, i + 1, n);
        int64_t g = j - i;
        if (g == 1) {
            byte(1);
        } else if (g <= 250) {
            byte(253);
            byte(static_cast<uint8_t>(g));
        } else {
            byte(254);
            count32(g);
        }
        if constexpr (kText) {
            for (int64_t k = i; k < j; ++k) value(values[k]);
        } else {
            writer.PutBinary(values + i, static_cast<size_t>(g), form.reverse);
        }
        i = j;
    }
}

template <typename T> void WriteRunLength(const T* values, int count, Form form, FILE* stream) {
    if (form.text) {
        WriteRunLengthIn<T, true>(values, count, form, stream);
    } else {
        WriteRunLengthIn<T, false>(values, count, form, stream);
    }
}

// Reads groups until count values are decoded. Marker 253: a byte count of
// values; 254: an unsigned count of values; 255: an unsigned count and one
// value stored that often; any other marker m (0 to 252): one value stored
// m times, so 0 consumes a value and stores nothing. Nothing is decoded
// past count: the rest of a longer literal group is read and dropped, a
// longer run fills what is left. Only the first keep (at most count) of the
// values decoded are stored; the others are read and dropped, a run of them
// at the cost of its bytes. A failed value of a run is not stored. The read
// stops on the stream failure. Answers the number stored.
//
// readOne reads one value; readMany(out, n) reads n values into out exactly
// as n calls of readOne would, and returns the number stored. direct: the
// file is binary and holds each value as its memory form (reversed when
// reverse is set), so a run whose marker and value the stream's buffer
// holds is taken from the buffer at once.
struct DirectValues {
    bool on;
    bool reverse;
};

// Where a run-length read stores its values. FixedValues: a block the
// caller sized for the whole count. GrowingValues: a block of its own that
// grows as values are decoded; Room(stored, n) makes room for n more values
// after the first stored ones and answers where they go, and Piece(stored,
// n) how many of n literal values to read before asking for room again, so
// that a literal group's declared count never sizes the block ahead of the
// values the stream actually holds.
template <typename T> struct FixedValues {
    T* values;
    T* Room(int64_t stored, int64_t) { return values + stored; }
    int64_t Piece(int64_t, int64_t n) const { return n; }
    void Store(int64_t stored, int64_t n, T v) { Fill(Room(stored, n), n, v); }
};

template <typename T> struct GrowingValues {
    RescueGrowFunction grow;
    int64_t count;    // the most values the block will hold
    int64_t capacity; // values the block holds now
    T* values = nullptr;

    T* Room(int64_t stored, int64_t n) {
        if (stored + n > capacity) {
            // Geometric growth keeps the copies linear in the values.
            const int64_t doubled = capacity > count / 2 ? count : capacity * 2;
            const int64_t wanted = std::max({stored + n, doubled, int64_t{1024}});
            const int64_t next = std::min(wanted, count);
            values = static_cast<T*>(grow(values, static_cast<size_t>(stored) * sizeof(T),
                                          static_cast<size_t>(next) * sizeof(T)));
            capacity = next;
        }
        return values + stored;
    }
    int64_t Piece(int64_t stored, int64_t n) const {
        const int64_t room = capacity - stored;
        return std::min(n, std::max({room, stored, int64_t{4096}}));
    }
    void Store(int64_t stored, int64_t n, T v) { Fill(Room(stored, n), n, v); }
};

// Stores nothing: the values of literal groups land in a small buffer and
// are dropped, runs only count. A read into it answers how many values the
// same read into a real block would store.
template <typename T> struct CountedValues {
    static constexpr int64_t kScratch = 1024;
    T scratch[kScratch];
    T* Room(int64_t, int64_t) { return scratch; }
    int64_t Piece(int64_t, int64_t n) const { return std::min(n, kScratch); }
    void Store(int64_t, int64_t, T) {}
};

// The values that the runs of one array add to what the file holds: a run
// of n stored values adds n - 1 (its one value is in the file); literal
// groups add nothing, every value of theirs is in the file. They are counted
// per group, never per value, and held to room: a run that would pass it is
// not stored, the stream failure is set and refused tells why the read
// stopped. Reads of arrays that nothing but their records size have a room
// (RescueIOContext::RunRoom); every other read counts nothing (FreeRuns), so
// the bulk paths of those reads stay as they are.
struct RunValues {
    static constexpr bool kHeld = true;
    int64_t room = INT64_MAX;
    int64_t added = 0;
    bool refused = false;
};
struct FreeRuns {
    static constexpr bool kHeld = false;
    static constexpr bool refused = false;
    int64_t added = 0;
};

template <typename T, typename Block, typename Runs, typename ReadOne, typename ReadMany>
int64_t ReadRunLength(RescueIOContext& context, Block& block, int64_t count, int64_t keep,
                      FILE* stream, Runs& runs, ReadOne readOne, ReadMany readMany,
                      DirectValues direct) {
    int64_t decoded = 0; // values decoded; the first keep of them are stored
    RescueStreamBytes bytes(stream);
    const auto fill = [&](int64_t n, T v) {
        const int64_t kept = std::min(n, keep - decoded);
        if (kept > 0) {
            if constexpr (Runs::kHeld) {
                runs.added += kept - 1;
                if (runs.added > runs.room) [[unlikely]] {
                    runs.refused = true;
                    context.SetStreamFailure();
                    return;
                }
            }
            block.Store(decoded, kept, v);
        }
        decoded += n;
    };
    // Reads n values of a literal group and drops them.
    const auto drop = [&](int64_t n) {
        T scratch[256];
        while (n > 0 && !context.StreamFailed()) {
            const int64_t piece = std::min<int64_t>(n, 256);
            if (readMany(scratch, piece) < piece) break;
            n -= piece;
        }
    };
    // A literal group of n values; false when the stream failed in it.
    const auto literal = [&](int64_t n) {
        const int64_t take = std::min<int64_t>(n, count - decoded);
        const int64_t stored = std::clamp<int64_t>(keep - decoded, 0, take);
        int64_t taken = 0;
        while (taken < stored && !context.StreamFailed()) {
            const int64_t piece = block.Piece(decoded, stored - taken);
            const int64_t got = readMany(block.Room(decoded, piece), piece);
            decoded += got;
            taken += got;
            if (got < piece) break;
        }
        if (taken < stored) return false;
        decoded += take - stored;
        drop(n - stored);
        return true;
    };
    while (decoded < count && !context.StreamFailed()) {
        if (direct.on) {
            const unsigned char* at = bytes.Begin();
            const ptrdiff_t held = bytes.End() - at;
            if (held > static_cast<ptrdiff_t>(sizeof(T)) && at[0] <= 252) {
                const int64_t n = std::min<int64_t>(at[0], count - decoded);
                const T v = Load<T>(at + 1, direct.reverse);
                bytes.Advance(1 + sizeof(T));
                fill(n, v);
                continue;
            }
            // A literal group of at most 255 values: its count is one byte.
            if (held >= 2 && at[0] == 253) {
                const int64_t n = at[1];
                const size_t group = 2 + static_cast<size_t>(n) * sizeof(T);
                if (static_cast<size_t>(held) >= group) {
                    // The whole group is in the buffer: its kept values are
                    // copied from there, the others passed over.
                    const int64_t take = std::min<int64_t>(n, count - decoded);
                    const int64_t stored = std::clamp<int64_t>(keep - decoded, 0, take);
                    if (stored > 0) {
                        T* out = block.Room(decoded, stored);
                        if (direct.reverse && sizeof(T) > 1) {
                            CopyReversed(out, at + 2, static_cast<size_t>(stored));
                        } else {
                            std::memcpy(out, at + 2, static_cast<size_t>(stored) * sizeof(T));
                        }
                    }
                    bytes.Advance(group);
                    decoded += take;
                    continue;
                }
                bytes.Advance(2);
                if (!literal(n)) break;
                continue;
            }
        }
        uint8_t marker = context.ReadByte(stream);
        if (context.StreamFailed()) break;
        if (marker == 253 || marker == 254) {
            int64_t n = marker == 253 ? context.ReadByte(stream) : context.ReadUnsigned(stream);
            if (!literal(n)) break; // the stream failed
            continue;
        }
        int64_t n = marker == 255 ? context.ReadUnsigned(stream) : marker;
        T v = readOne();
        if (context.StreamFailed()) break;
        fill(std::min<int64_t>(n, count - decoded), v);
    }
    return std::min(decoded, keep);
}

template <typename T, typename ReadOne, typename ReadMany>
void ReadRunLength(RescueIOContext& context, T* values, int count, FILE* stream, ReadOne readOne,
                   ReadMany readMany, DirectValues direct) {
    FixedValues<T> block{values};
    FreeRuns runs;
    ReadRunLength<T>(context, block, count, count, stream, runs, readOne, readMany, direct);
}

// The number of values a run-length read of count values from the stream's
// position would store; the stream stands where it stood again afterwards,
// the context's failure state as it was. -1 when the stream cannot go back,
// and when the runs pass their room (runs.refused, the stream failure set:
// the read ends there).
template <typename T, typename Runs, typename ReadOne, typename ReadMany>
int64_t CountRunLength(RescueIOContext& context, int64_t count, int64_t keep, FILE* stream,
                       Runs& runs, ReadOne readOne, ReadMany readMany, DirectValues direct) {
    const off_t start = ftello(stream);
    if (start < 0) return -1;
    CountedValues<T> block;
    const int64_t stored =
        ReadRunLength<T>(context, block, count, keep, stream, runs, readOne, readMany, direct);
    if (runs.refused) return -1;
    runs.added = 0;
    context.ClearStreamFailure();
    if (fseeko(stream, start, SEEK_SET) != 0) {
        // The read that follows cannot start where it should: it fails.
        context.SetStreamFailure();
        return -1;
    }
    return stored;
}

// The default growth of a decoded block: the C allocator. A failure leaves
// the block as it was.
void* GrowWithRealloc(void* block, size_t, size_t bytes) {
    void* grown = std::realloc(block, bytes ? bytes : 1);
    if (!grown) throw RescueException(kRescueArrayMemoryMessage);
    return grown;
}

// Reads count values, run-length coded or plain, into a block that grows as
// they are decoded, keeping the first keep of them (at most count) and
// dropping the rest. The first block holds what the rest of the stream
// could hold as plain values of at least leastBytes each (all of keep when
// the stream's end is unknown); runs grow it geometrically from there. The
// kept values are claimed from the read's budget for the record first. What
// the runs add is held to runs' room; a refused read stores nothing.
template <typename T, typename Runs, typename ReadOne, typename ReadMany>
int64_t ReadGrowing(RescueIOContext& context, T*& values, int64_t count, int64_t keep,
                    int runLength, FILE* stream, RescueGrowFunction grow, const char* record,
                    int64_t leastBytes, Runs& runs, ReadOne readOne, ReadMany readMany,
                    DirectValues direct) {
    values = nullptr;
    if (count <= 0 || context.StreamFailed()) return 0;
    keep = std::clamp<int64_t>(keep, 0, count);
    if (!context.ClaimArray(keep, sizeof(T), record)) return 0;
    GrowingValues<T> block{grow ? grow : GrowWithRealloc, keep, 0};
    // Up to 1024 values the first block holds all that is kept (Room's
    // floor); the stream's size decides only beyond.
    const int64_t left = keep <= 1024 ? -1 : context.BytesLeft(stream);
    int64_t first = left < 0 ? keep : std::min(keep, left / leastBytes + 1);
    // Runs make the stream hold fewer bytes than its values. Growing the
    // block as they are decoded would copy the values and, for a moment,
    // hold them twice: the binary groups are counted first (a pass over the
    // stream's bytes, which are then fewer than the values' bytes), and the
    // block takes exactly what the read will store. The count also finds
    // runs that add more than their room before anything is allocated.
    if (runLength && context.BinaryFlag && first < keep) {
        const int64_t stored =
            CountRunLength<T>(context, count, keep, stream, runs, readOne, readMany, direct);
        if (runs.refused) return 0;
        if (stored > 0) first = stored;
    }
    try {
        if (first > 0) block.Room(0, first);
        int64_t stored = 0;
        if (runLength) {
            stored = ReadRunLength<T>(context, block, count, keep, stream, runs, readOne, readMany,
                                      direct);
        } else {
            while (stored < keep && !context.StreamFailed()) {
                const int64_t piece = block.Piece(stored, keep - stored);
                const int64_t got = readMany(block.Room(stored, piece), piece);
                stored += got;
                if (got < piece) break;
            }
            // The values beyond keep are read and dropped.
            T scratch[256];
            for (int64_t rest = count - keep; rest > 0 && !context.StreamFailed();) {
                const int64_t piece = std::min<int64_t>(rest, 256);
                if (readMany(scratch, piece) < piece) break;
                rest -= piece;
            }
        }
        if (stored == 0 || runs.refused) {
            std::free(block.values);
            return 0;
        }
        values = block.values;
        return stored;
    } catch (...) {
        std::free(block.values);
        throw;
    }
}

// ReadGrowing's reading into a block the caller holds, of room for keep
// values (keep already held to 0 to count).
template <typename T, typename ReadOne, typename ReadMany>
int64_t ReadInto(RescueIOContext& context, T* values, int64_t count, int64_t keep, int runLength,
                 FILE* stream, ReadOne readOne, ReadMany readMany, DirectValues direct) {
    FixedValues<T> block{values};
    FreeRuns runs;
    if (runLength)
        return ReadRunLength<T>(context, block, count, keep, stream, runs, readOne, readMany,
                                direct);
    int64_t stored = 0;
    if (keep > 0 && !context.StreamFailed()) stored = readMany(values, keep);
    // The values beyond keep are read and dropped.
    T scratch[256];
    for (int64_t rest = count - keep; rest > 0 && !context.StreamFailed();) {
        const int64_t piece = std::min<int64_t>(rest, 256);
        if (readMany(scratch, piece) < piece) break;
        rest -= piece;
    }
    return stored;
}

} // namespace

// ---------------------------------------------------------------------------
// Free functions

bool RescueTakeEmptyBinaryBlock(RescueIOContext& context, FILE* stream) {
    if (!context.BinaryFlag || context.StreamFailed()) return false;
    RescueStreamBytes bytes(stream);
    const unsigned char* at = bytes.Begin();
    if (!at || bytes.End() - at < 6 || !RescueIsEmptyBinaryBlock(at, context.SwapOnWrite != 0))
        return false;
    bytes.Advance(6);
    return true;
}

bool RescueTakeBinaryFloats(RescueIOContext& context, FILE* stream, float* values, int count) {
    if (!context.BinaryFlag || context.ReadFileVersion < 6 || context.StreamFailed() || count <= 0)
        return false;
    RescueStreamBytes bytes(stream);
    const unsigned char* at = bytes.Begin();
    const size_t need = static_cast<size_t>(count) * sizeof(float);
    if (!at || static_cast<size_t>(bytes.End() - at) < need) return false;
    if (context.SwapOnWrite != 0) {
        CopyReversed(values, at, static_cast<size_t>(count));
    } else {
        std::memcpy(values, at, need);
    }
    bytes.Advance(need);
    return true;
}

void RescueCopyReversedFloats(float* out, const unsigned char* from, size_t n) {
#if defined(RESCUE_AVX2_REVERSAL)
    if (kHasAvx2) return CopyReversedFloatsAvx2(out, from, n);
#endif
    CopyReversed(out, from, n);
}

void RescueSwapBytes(void* bytes, int n) {
    auto* p = static_cast<uint8_t*>(bytes);
    for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(p[i], p[j]);
}

namespace {

template <typename T> void ReverseRange(T* values, int64_t n) {
    if (values && n > 1) std::reverse(values, values + n);
}

template <typename T>
void Flip3D(T* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    if (!values || ni <= 0 || nj <= 0 || nk <= 0) return;
    const int64_t row = ni;
    const int64_t layer = row * nj;
    if (static_cast<uint8_t>(flipI)) {
        for (int64_t r = 0; r < static_cast<int64_t>(nj) * nk; ++r)
            ReverseRange(values + r * row, row);
    }
    if (static_cast<uint8_t>(flipJ)) {
        for (int64_t k = 0; k < nk; ++k) {
            T* base = values + k * layer;
            for (int64_t a = 0, b = nj - 1; a < b; ++a, --b)
                std::swap_ranges(base + a * row, base + (a + 1) * row, base + b * row);
        }
    }
    if (static_cast<uint8_t>(flipK)) {
        for (int64_t a = 0, b = nk - 1; a < b; ++a, --b)
            std::swap_ranges(values + a * layer, values + (a + 1) * layer, values + b * layer);
    }
}

} // namespace

void RescueReverseBytes(uint8_t* values, int n) {
    ReverseRange(values, n);
}
void RescueReverseShorts(uint16_t* values, int n) {
    ReverseRange(values, n);
}
void RescueReverseInts(int32_t* values, int n) {
    ReverseRange(values, n);
}
void RescueReverseFloats(float* values, int n) {
    ReverseRange(values, n);
}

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
void RescueFlip3DShorts(uint16_t* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    Flip3D(values, flipI, ni, flipJ, nj, flipK, nk);
}
void RescueFlip3DInts(int32_t* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    Flip3D(values, flipI, ni, flipJ, nj, flipK, nk);
}
void RescueFlip3DFloats(float* values, int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    Flip3D(values, flipI, ni, flipJ, nj, flipK, nk);
}

// ---------------------------------------------------------------------------
// Text lines

namespace {

inline bool IsLineEnd(int c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// The length of the run of ordinary characters (no CR, LF or NUL) at the
// start of [p, e).
inline size_t OrdinaryRun(const unsigned char* p, const unsigned char* e) {
    const unsigned char* q = p;
    while (q < e && *q != '\n' && *q != '\r' && *q != '\0') ++q;
    return static_cast<size_t>(q - p);
}

// A number line taken whole from the stream's buffer, when the buffer holds
// it: its first character is an ordinary one other than ";", it fits in the
// number buffer, and its line end and the character after that are buffered
// too, so reading it cannot meet the end of the stream. parse(text, length)
// gets the line (text[length] is its line end); when it answers true the
// line is consumed exactly as the line reader consumes it.
//
// BufferedNumberLine applies the rule to the buffered bytes [p, e) and
// answers how many bytes the line reader would consume (0: not taken).
template <typename Parse>
inline size_t BufferedNumberLine(const unsigned char* p, const unsigned char* e, Parse parse) {
    if (e - p < 3 || *p == ';') return 0;
    const size_t run = OrdinaryRun(p, e);
    if (run == 0 || run > static_cast<size_t>(kNumberLine - 1) || p + run + 1 >= e) return 0;
    if (!parse(reinterpret_cast<const char*>(p), run)) return 0;
    const unsigned char end = p[run];
    const unsigned char next = p[run + 1];
    return run + 1 + (IsLineEnd(next) && next != end ? 1 : 0);
}

// BufferedNumberLine with FastInt for the common int line, [-] and one to
// nine digits directly followed by its line end, parsed in one pass: with
// twelve bytes buffered such a line meets every condition of the rule, and
// FastInt gives the same value. Every other line goes to the rule itself.
inline size_t BufferedIntLine(const unsigned char* p, const unsigned char* e, int32_t& out) {
    if (e - p >= 12) {
        const bool negative = *p == '-';
        const unsigned char* const first = p + negative;
        const unsigned char* d = first;
        uint32_t v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Up to eight digits at once: the eight bytes from `first` as
            // digit values, the first byte that is no digit found by its
            // high nibble (a borrow or carry only ever runs on from a byte
            // that is no digit itself, so the lowest such byte is exact).
            uint64_t chunk;
            std::memcpy(&chunk, first, 8);
            const uint64_t digits = chunk - 0x3030303030303030u;
            const uint64_t other = (digits | (digits + 0x0606060606060606u)) & 0xf0f0f0f0f0f0f0f0u;
            const int count = other ? std::countr_zero(other) / 8 : 8;
            // (Eight digits and a ninth: the loop below.)
            if (count > 0 && !(count == 8 && IsDigit(static_cast<char>(first[8])))) {
                // The digits moved to the top, zeros (leading zero digits)
                // below, then combined in pairs, fours and eights.
                uint64_t x = count < 8 ? digits << (8 * (8 - count)) : digits;
                x = x * 10 + (x >> 8);
                x = (((x & 0x000000ff000000ffu) * (100 + (uint64_t{1000000} << 32))) +
                     (((x >> 16) & 0x000000ff000000ffu) * (1 + (uint64_t{10000} << 32)))) >>
                    32;
                v = static_cast<uint32_t>(x);
                d = first + count;
            }
        }
        if (d == first) {
            for (; d < first + 9 && IsDigit(static_cast<char>(*d)); ++d)
                v = v * 10 + static_cast<uint32_t>(*d - '0');
        }
        if (d > first && IsLineEnd(*d)) {
            out = negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
            const size_t run = static_cast<size_t>(d - p);
            const unsigned char next = p[run + 1];
            return run + 1 + (IsLineEnd(next) && next != *d ? 1 : 0);
        }
    }
    return BufferedNumberLine(p, e, [&](const char* s, size_t) { return FastInt(s, out); });
}

template <typename Parse> inline bool TakeBufferedNumberLine(FILE* stream, Parse parse) {
    RescueStreamBytes bytes(stream);
    const size_t used = BufferedNumberLine(bytes.Begin(), bytes.End(), parse);
    if (used == 0) return false;
    bytes.Advance(used);
    return true;
}

} // namespace

int RescueIOContext::ReadLine(char* buffer, int size, FILE* stream, bool& complete) {
    complete = false;
    if (!buffer || size < 1) return 0;
    RescueStreamBytes bytes(stream);
    const int limit = size - 1;
    int stored = 0;
    bool comment = false;
    bool seen = false; // a character of the line being read was met
    for (;;) {
        if (seen || comment) {
            // The rest of the line's characters that the stream holds.
            const unsigned char* at = bytes.Begin();
            size_t run = OrdinaryRun(at, bytes.End());
            if (run > 0) {
                if (!comment) {
                    // Characters beyond the buffer are consumed with the line.
                    size_t keep = std::min(run, static_cast<size_t>(limit - stored));
                    std::memcpy(buffer + stored, at, keep);
                    stored += static_cast<int>(keep);
                }
                bytes.Advance(run);
            }
        }
        int c = bytes.Get();
        if (c == EOF) {
            buffer[stored] = '\0';
            // A last line closed by the end of the stream is still a line,
            // unless line ends are required (a body that goes on after it was
            // cut there); an end met before any character of it, or a read
            // error, is a failure.
            if (!seen || bytes.Error() || lineEndsRequired_) streamFailed_ = true;
            return stored;
        }
        if (IsLineEnd(c)) {
            // A line end is one line-end character, or two different ones
            // in a row (CR LF, LF CR); CR LF CR LF is two line ends.
            const unsigned char* at = bytes.Begin();
            if (at < bytes.End()) {
                if (IsLineEnd(*at) && *at != c) bytes.Advance(1);
            } else {
                int next = bytes.Get();
                if (next != EOF && !(IsLineEnd(next) && next != c)) bytes.Unget(next);
            }
            if (comment) {
                comment = false;
                continue;
            }
            buffer[stored] = '\0';
            complete = true;
            return stored;
        }
        if (comment) continue;
        if (!seen && c == ';') {
            comment = true;
            continue;
        }
        seen = true;
        if (stored < limit) buffer[stored++] = static_cast<char>(c);
    }
}

bool RescueIOContext::ReadTextLine(char* buffer, int size, FILE* stream) {
    bool complete;
    ReadLine(buffer, size, stream, complete);
    return complete;
}

int RescueIOContext::ReadNumberLine(char* line, FILE* stream) {
    bool complete;
    return ReadLine(line, kNumberLine, stream, complete);
}

char* RescueIOContext::ReadString(char* buffer, int size, FILE* stream) {
    if (!buffer || size < 1) return nullptr;
    if (!BinaryFlag) return ReadTextLine(buffer, size, stream) ? buffer : nullptr;
    unsigned char lengthBytes[2];
    if (!ReadSmall(*this, lengthBytes, 2, stream)) {
        buffer[0] = '\0';
        return buffer;
    }
    const uint32_t n = Load<uint16_t>(lengthBytes, SwapOnWrite != 0);
    const uint32_t take = std::min(n, static_cast<uint32_t>(size));
    size_t got = take ? fread_unlocked(buffer, 1, take, stream) : 0;
    if (got != take) streamFailed_ = true;
    // Always terminated: at the end of what was read, or on the buffer's
    // last byte when the value fills it (a stored NUL ends it earlier).
    buffer[got < static_cast<size_t>(size) ? got : static_cast<size_t>(size) - 1] = '\0';
    // Skip what did not fit.
    for (uint32_t rest = n - take; rest > 0 && !streamFailed_;) {
        char skip[512];
        uint32_t chunk = std::min(rest, static_cast<uint32_t>(sizeof skip));
        if (fread_unlocked(skip, 1, chunk, stream) != chunk) streamFailed_ = true;
        rest -= chunk;
    }
    return buffer;
}

void RescueIOContext::WriteString(const char* text, FILE* stream) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    if (!BinaryFlag) {
        fwrite_unlocked(text, 1, length, stream);
        putc_unlocked('\n', stream);
        return;
    }
    // The 16-bit length counts the terminator, which bounds a binary string
    // to 65534 characters.
    if (length > 65534) length = 65534;
    char prefix[2];
    Store(prefix, static_cast<uint16_t>(length + 1), SwapOnWrite != 0);
    fwrite_unlocked(prefix, 1, 2, stream);
    fwrite_unlocked(text, 1, length, stream);
    putc_unlocked('\0', stream);
}

void RescueIOContext::WriteComment(const char* text, FILE* stream) {
    if (BinaryFlag) return;
    if (!text) text = "";
    // The line must read back as a comment.
    if (text[0] != ';') putc_unlocked(';', stream);
    fwrite_unlocked(text, 1, std::strlen(text), stream);
    putc_unlocked('\n', stream);
}

// ---------------------------------------------------------------------------
// Single values

namespace {
template <typename Encoder, typename T>
void WriteOne(Encoder encode, T value, Form form, FILE* stream) {
    char buffer[kMaxValue];
    char* end = encode(buffer, value, form);
    fwrite_unlocked(buffer, 1, static_cast<size_t>(end - buffer), stream);
}

// The text number parsers in the shapes ReadTextNumber takes; lambdas, so
// that each instance calls its parser directly.
constexpr auto FastHuLine = [](const char* s, size_t, unsigned short& v) { return FastHu(s, v); };
constexpr auto FastULine = [](const char* s, size_t, uint32_t& v) { return FastU(s, v); };
constexpr auto FastIntLine = [](const char* s, size_t, int32_t& v) { return FastInt(s, v); };
constexpr auto FastRealLine = [](const char* s, size_t n, auto& v) { return FastReal(s, n, v); };
constexpr auto ParseHuLine = [](const char* line, int) { return ParseHu(line); };
constexpr auto ParseULine = [](const char* line, int) { return ParseU(line); };
constexpr auto ParseIntLine = [](const char* line, int) { return ParseLeadingInt(line); };
constexpr auto ParseFloatLine = [](const char* line, int n) { return ParseFloat(line, n); };
constexpr auto ParseDoubleLine = [](const char* line, int n) { return ParseDouble(line, n); };

// A binary value of T's width in the file's byte order; 0 (and the stream
// failure) when the stream ends first.
template <typename T> inline T ReadStored(RescueIOContext& context, FILE* stream) {
    unsigned char bytes[sizeof(T)];
    if (!ReadSmall(context, bytes, static_cast<int>(sizeof(T)), stream)) return 0;
    return Load<T>(bytes, context.SwapOnWrite != 0);
}

} // namespace

template <typename T, typename Fast, typename Slow>
inline T RescueIOContext::ReadTextNumber(FILE* stream, Fast fast, Slow slow) {
    T v;
    if (TakeBufferedNumberLine(stream, [&](const char* s, size_t n) { return fast(s, n, v); }))
        return v;
    char line[kNumberLine];
    const int length = ReadNumberLine(line, stream);
    return slow(line, length);
}

void RescueIOContext::WriteByte(uint8_t value, FILE* stream) {
    if (BinaryFlag) {
        putc_unlocked(value, stream);
        return;
    }
    WriteOne(EncodeByte, value, FormOf(*this), stream);
}

uint8_t RescueIOContext::ReadByte(FILE* stream) {
    if (!BinaryFlag) {
        // The byte is the low 8 bits of the 16-bit value: "300" reads 44.
        return static_cast<uint8_t>(
            ReadTextNumber<unsigned short>(stream, FastHuLine, ParseHuLine) & 0xff);
    }
    int c = getc_unlocked(stream);
    if (c == EOF) {
        streamFailed_ = true;
        return 0;
    }
    return static_cast<uint8_t>(c);
}

void RescueIOContext::WriteUShort(uint16_t value, FILE* stream) {
    WriteOne(EncodeUShort, value, FormOf(*this), stream);
}

uint16_t RescueIOContext::ReadUShort(FILE* stream) {
    if (!BinaryFlag) return ReadTextNumber<unsigned short>(stream, FastHuLine, ParseHuLine);
    return ReadStored<uint16_t>(*this, stream);
}

void RescueIOContext::WriteFlag(int16_t value, FILE* stream) {
    WriteOne(EncodeFlag, value, FormOf(*this), stream);
}

int16_t RescueIOContext::ReadFlag(FILE* stream) {
    if (!BinaryFlag) {
        // A text flag is set when its line starts with "1".
        return ReadTextNumber<int16_t>(
            stream,
            [](const char* s, size_t, int16_t& flag) {
                flag = s[0] == '1' ? 1 : 0;
                return true;
            },
            [](const char* line, int) -> int16_t { return line[0] == '1' ? 1 : 0; });
    }
    return ReadStored<int16_t>(*this, stream);
}

void RescueIOContext::WriteInt(int32_t value, FILE* stream) {
    WriteOne(EncodeInt, value, FormOf(*this), stream);
}

int32_t RescueIOContext::ReadInt(FILE* stream) {
    if (!BinaryFlag) return ReadTextNumber<int32_t>(stream, FastIntLine, ParseIntLine);
    unsigned char bytes[8];
    const int width = ReadWidth(IntWidth);
    if (!ReadSmall(*this, bytes, width, stream)) return 0;
    int32_t value;
    if (!DecodeSigned(bytes, width, IntSwap == 1, value)) ThrowTooLarge();
    return value;
}

void RescueIOContext::WriteUnsigned(uint32_t value, FILE* stream) {
    WriteOne(EncodeUnsigned, value, FormOf(*this), stream);
}

uint32_t RescueIOContext::ReadUnsigned(FILE* stream) {
    if (!BinaryFlag) return ReadTextNumber<uint32_t>(stream, FastULine, ParseULine);
    unsigned char bytes[8];
    const int width = ReadWidth(UnsignedWidth);
    if (!ReadSmall(*this, bytes, width, stream)) return 0;
    uint32_t value;
    if (!DecodeUnsigned(bytes, width, UnsignedSwap == 1, value)) ThrowTooLarge();
    return value;
}

void RescueIOContext::WriteFloat(float value, FILE* stream) {
    // Binary model files older than version 6 (4 and 5) store floats as
    // doubles; a context that writes no model version writes floats.
    if (BinaryFlag && WritesFloatsAsDoubles()) return WriteDouble(value, stream);
    WriteOne(EncodeFloat, value, FormOf(*this), stream);
}

float RescueIOContext::ReadFloat(FILE* stream) {
    if (!BinaryFlag) return ReadTextNumber<float>(stream, FastRealLine, ParseFloatLine);
    // Binary files older than version 6 store floats as doubles.
    if (ReadFileVersion < 6) return static_cast<float>(ReadStored<double>(*this, stream));
    return ReadStored<float>(*this, stream);
}

void RescueIOContext::WriteDouble(double value, FILE* stream) {
    WriteOne(EncodeDouble, value, FormOf(*this), stream);
}

double RescueIOContext::ReadDouble(FILE* stream) {
    if (!BinaryFlag) return ReadTextNumber<double>(stream, FastRealLine, ParseDoubleLine);
    return ReadStored<double>(*this, stream);
}

// ---------------------------------------------------------------------------
// Arrays. Each reader stores exactly what the loop
//     for (i = 0; i < count && !StreamFailed(); ++i) values[i] = ReadX(stream);
// stores; each writer writes what the loop of WriteX writes.

namespace {

// Text: the loop itself. Returns the number of values stored.
template <typename T, typename ReadOne>
int64_t ReadEach(RescueIOContext& context, T* values, int64_t n, ReadOne readOne) {
    int64_t i = 0;
    while (i < n && !context.StreamFailed()) values[i++] = readOne();
    return i;
}

// Text numbers: the same loop, with the lines that the single-value read
// takes straight from the stream's buffer (TakeBufferedNumberLine with the
// same fast parser) taken here, one after the other, and the buffer
// advanced once over all of them; every other line goes to readOne, the
// single-value read itself.
template <typename T, typename Fast, typename ReadOne>
int64_t ReadTextEach(RescueIOContext& context, T* values, int64_t n, FILE* stream, Fast fast,
                     ReadOne readOne) {
    int64_t i = 0;
    while (i < n && !context.StreamFailed()) {
        RescueStreamBytes bytes(stream);
        const unsigned char* const begin = bytes.Begin();
        const unsigned char* const end = bytes.End();
        const unsigned char* p = begin;
        for (; i < n; ++i) {
            T v;
            size_t used;
            if constexpr (std::is_same_v<T, int32_t>) {
                used = BufferedIntLine(p, end, v);
            } else {
                used = BufferedNumberLine(p, end,
                                          [&](const char* s, size_t k) { return fast(s, k, v); });
            }
            if (used == 0) break;
            values[i] = v;
            p += used;
        }
        if (p != begin) bytes.Advance(static_cast<size_t>(p - begin));
        if (i < n) values[i++] = readOne();
    }
    return i;
}

} // namespace

int64_t RescueIOContext::ReadBytesBulk(uint8_t* values, int64_t n, FILE* stream) {
    if (n <= 0 || streamFailed_) return 0;
    if (!BinaryFlag) return ReadEach(*this, values, n, [&] { return ReadByte(stream); });
    return ReadDirect(*this, values, n, false, stream);
}

int64_t RescueIOContext::ReadUShortsBulk(uint16_t* values, int64_t n, FILE* stream) {
    if (n <= 0 || streamFailed_) return 0;
    if (!BinaryFlag) return ReadEach(*this, values, n, [&] { return ReadUShort(stream); });
    return ReadDirect(*this, values, n, SwapOnWrite != 0, stream);
}

int64_t RescueIOContext::ReadUnsignedsBulk(uint32_t* values, int64_t n, FILE* stream) {
    if (n <= 0 || streamFailed_) return 0;
    if (!BinaryFlag) {
        return ReadTextEach(*this, values, n, stream, FastULine,
                            [&] { return ReadUnsigned(stream); });
    }
    const bool reverse = UnsignedSwap == 1;
    if (ReadWidth(UnsignedWidth) == 4) return ReadDirect(*this, values, n, reverse, stream);
    return ReadDecoded(*this, values, n, 8, stream,
                       [reverse](const unsigned char* bytes, uint32_t& out) {
                           return DecodeUnsigned(bytes, 8, reverse, out);
                       });
}

int64_t RescueIOContext::ReadIntsBulk(int32_t* values, int64_t n, FILE* stream) {
    if (n <= 0 || streamFailed_) return 0;
    if (!BinaryFlag) {
        return ReadTextEach(*this, values, n, stream, FastIntLine, [&] { return ReadInt(stream); });
    }
    const bool reverse = IntSwap == 1;
    if (ReadWidth(IntWidth) == 4) return ReadDirect(*this, values, n, reverse, stream);
    return ReadDecoded(*this, values, n, 8, stream,
                       [reverse](const unsigned char* bytes, int32_t& out) {
                           return DecodeSigned(bytes, 8, reverse, out);
                       });
}

int64_t RescueIOContext::ReadFloatsBulk(float* values, int64_t n, FILE* stream) {
    if (n <= 0 || streamFailed_) return 0;
    if (!BinaryFlag) {
        return ReadTextEach(*this, values, n, stream, FastRealLine,
                            [&] { return ReadFloat(stream); });
    }
    const bool reverse = SwapOnWrite != 0;
    if (ReadFileVersion >= 6) return ReadDirect(*this, values, n, reverse, stream);
    return ReadDecoded(*this, values, n, 8, stream,
                       [reverse](const unsigned char* bytes, float& out) {
                           out = static_cast<float>(Load<double>(bytes, reverse));
                           return true;
                       });
}

int64_t RescueIOContext::ReadDoublesBulk(double* values, int64_t n, FILE* stream) {
    if (n <= 0 || streamFailed_) return 0;
    if (!BinaryFlag) {
        return ReadTextEach(*this, values, n, stream, FastRealLine,
                            [&] { return ReadDouble(stream); });
    }
    return ReadDirect(*this, values, n, SwapOnWrite != 0, stream);
}

void RescueIOContext::WriteByteArray(const uint8_t* values, int count, FILE* stream) {
    WriteValues(values, count, FormOf(*this), stream);
}
void RescueIOContext::ReadByteArray(uint8_t* values, int count, FILE* stream) {
    ReadBytesBulk(values, count, stream);
}
void RescueIOContext::WriteUShortArray(const uint16_t* values, int count, FILE* stream) {
    WriteValues(values, count, FormOf(*this), stream);
}
void RescueIOContext::ReadUShortArray(uint16_t* values, int count, FILE* stream) {
    ReadUShortsBulk(values, count, stream);
}
void RescueIOContext::WriteUnsignedArray(const uint32_t* values, int count, FILE* stream) {
    WriteValues(values, count, FormOf(*this), stream);
}
void RescueIOContext::ReadUnsignedArray(uint32_t* values, int count, FILE* stream) {
    ReadUnsignedsBulk(values, count, stream);
}
void RescueIOContext::WritePlainIntArray(const int32_t* values, int count, FILE* stream) {
    WriteValues(values, count, FormOf(*this), stream);
}
void RescueIOContext::ReadPlainIntArray(int32_t* values, int count, FILE* stream) {
    ReadIntsBulk(values, count, stream);
}

void RescueIOContext::WriteIntArray(const int32_t* values, int count, int runLength, FILE* stream) {
    if (!runLength) return WriteValues(values, count, FormOf(*this), stream);
    WriteRunLength(values, count, FormOf(*this), stream);
}

void RescueIOContext::ReadIntArray(int32_t* values, int count, int runLength, FILE* stream) {
    if (!runLength) {
        ReadIntsBulk(values, count, stream);
        return;
    }
    ReadRunLength(
        *this, values, count, stream, [&] { return ReadInt(stream); },
        [&](int32_t* out, int64_t n) { return ReadIntsBulk(out, n, stream); },
        DirectValues{BinaryFlag != 0 && ReadWidth(IntWidth) == 4, IntSwap == 1});
}

void RescueIOContext::WriteFloatArray(const float* values, int count, int runLength, FILE* stream) {
    if (BinaryFlag && WritesFloatsAsDoubles() && count > 0) {
        // Binary files older than version 6 store floats as doubles; two
        // floats are equal exactly when their doubles are, so the runs
        // stay the same.
        std::vector<double> widened(values, values + count);
        return WriteDoubleArray(widened.data(), count, runLength, stream);
    }
    if (!runLength) return WriteValues(values, count, FormOf(*this), stream);
    WriteRunLength(values, count, FormOf(*this), stream);
}

void RescueIOContext::WriteFloatArrayPadded(const float* values, int count, int total, float pad,
                                            int runLength, FILE* stream) {
    if (count < 0) count = 0;
    if (total <= count) return WriteFloatArray(values, total, runLength, stream);
    constexpr int kBlock = 1024;
    float block[kBlock];
    if (!runLength) {
        // Plain values stand each on their own, so blocks of the pad follow
        // the values as the padded array's tail would.
        WriteFloatArray(values, count, 0, stream);
        std::fill_n(block, kBlock, pad);
        for (int left = total - count; left > 0; left -= kBlock)
            WriteFloatArray(block, std::min(left, kBlock), 0, stream);
        return;
    }
    // The padded array ends in a run of values equal to the pad: the pad
    // and the values before it that equal it. The coder takes such a run of
    // two or more as one group after the groups of the values before it,
    // which it codes as it would code those values alone (no run or literal
    // group before the run reaches into it).
    int start = count;
    while (start > 0 && values[start - 1] == pad) --start;
    const int64_t run = int64_t{total} - start;
    if (pad != pad || run < 2) {
        std::vector<float> padded(values, values + count);
        padded.resize(static_cast<size_t>(total), pad);
        return WriteFloatArray(padded.data(), total, runLength, stream);
    }
    WriteFloatArray(values, start, runLength, stream);
    // The run's value is its first (a -0 pad after a 0 value is the 0).
    const float first = start < count ? values[start] : pad;
    if (run <= 250) {
        std::fill_n(block, run, first);
        return WriteFloatArray(block, static_cast<int>(run), runLength, stream);
    }
    const Form form = FormOf(*this);
    WriteOne(EncodeByte, uint8_t{255}, form, stream);
    WriteOne(EncodeUnsigned, static_cast<uint32_t>(run), form, stream);
    WriteFloat(first, stream);
}

void RescueIOContext::ReadFloatArray(float* values, int count, int runLength, FILE* stream) {
    if (!runLength) {
        ReadFloatsBulk(values, count, stream);
        return;
    }
    ReadRunLength(
        *this, values, count, stream, [&] { return ReadFloat(stream); },
        [&](float* out, int64_t n) { return ReadFloatsBulk(out, n, stream); },
        DirectValues{BinaryFlag != 0 && ReadFileVersion >= 6, SwapOnWrite != 0});
}

void RescueIOContext::WriteDoubleArray(const double* values, int count, int runLength,
                                       FILE* stream) {
    if (!runLength) return WriteValues(values, count, FormOf(*this), stream);
    WriteRunLength(values, count, FormOf(*this), stream);
}

void RescueIOContext::ReadDoubleArray(double* values, int count, int runLength, FILE* stream) {
    if (!runLength) {
        ReadDoublesBulk(values, count, stream);
        return;
    }
    ReadRunLength(
        *this, values, count, stream, [&] { return ReadDouble(stream); },
        [&](double* out, int64_t n) { return ReadDoublesBulk(out, n, stream); },
        DirectValues{BinaryFlag != 0, SwapOnWrite != 0});
}

// ---------------------------------------------------------------------------
// Arrays sized by the file

bool RescueIOContext::ArrayFitsLimit(int64_t count, size_t elementSize) {
    // count <= MaxArrayBytes / elementSize, without a division: arrays are
    // claimed once per small record. A negative limit counts as 0, as the
    // other limits do.
    const int64_t limit = MaxArrayBytes < 0 ? 0 : MaxArrayBytes;
    uint64_t bytes = 0;
    if (count >= 0 && elementSize > 0 &&
        !__builtin_mul_overflow(static_cast<uint64_t>(count), uint64_t{elementSize}, &bytes) &&
        bytes <= static_cast<uint64_t>(limit)) {
        return true;
    }
    AppendErrorFormat(kRescueArrayLimitMessage, static_cast<long long>(count),
                      static_cast<int>(elementSize), static_cast<long long>(limit));
    SetStreamFailure();
    return false;
}

RescueReadMark RescueIOContext::BeginRead() {
    const RescueReadMark outer{readDepth_};
    if (readDepth_ <= 0) {
        readBytes_ = 0;
        unshapedBytes_ = 0;
        readDepth_ = 0;
    }
    ++readDepth_;
    return outer;
}

void RescueIOContext::EndRead(const RescueReadMark& outer) {
    readDepth_ = outer.depth;
}

int64_t RescueIOContext::RunRoom(RescueArrayShape shape, size_t elementSize) const {
    if (shape == RescueArrayShape::Shaped || elementSize == 0) return INT64_MAX;
    // A negative limit holds nothing, as the other limits do.
    const int64_t limit = MaxUnshapedArrayBytes < 0 ? 0 : MaxUnshapedArrayBytes;
    const int64_t left =
        unshapedBytes_ >= 0 && unshapedBytes_ <= limit ? limit - unshapedBytes_ : 0;
    return left / static_cast<int64_t>(elementSize);
}

void RescueIOContext::SettleRuns(int64_t added, bool refused, int64_t claimedFrom, int64_t count,
                                 size_t elementSize, const char* record) {
    int64_t bytes = 0;
    if (added < 0 || __builtin_mul_overflow(added, static_cast<int64_t>(elementSize), &bytes)) {
        bytes = INT64_MAX;
    }
    if (!refused) {
        unshapedBytes_ = bytes > INT64_MAX - unshapedBytes_ ? INT64_MAX : unshapedBytes_ + bytes;
        return;
    }
    // The claim of a refused array holds nothing.
    unshapedRefused_ = true;
    if (readBytes_ > claimedFrom) readBytes_ = claimedFrom;
    const int64_t limit = MaxUnshapedArrayBytes < 0 ? 0 : MaxUnshapedArrayBytes;
    if (bytes > limit) {
        AppendErrorFormat(kRescueUnshapedArrayLimitMessage, static_cast<long long>(count),
                          static_cast<int>(elementSize), record ? record : "array",
                          static_cast<long long>(limit));
    } else {
        AppendErrorFormat(kRescueUnshapedReadLimitMessage, record ? record : "array",
                          static_cast<long long>(limit));
    }
    SetStreamFailure();
}

bool RescueIOContext::ChargeRead(int64_t bytes, const char* record) {
    if (bytes <= 0) return true;
    const int64_t limit = MaxReadBytes < 0 ? 0 : MaxReadBytes;
    if (readBytes_ <= limit && bytes <= limit - readBytes_) {
        readBytes_ += bytes;
        return true;
    }
    AppendErrorFormat(kRescueReadLimitMessage, record ? record : "array",
                      static_cast<long long>(limit));
    SetStreamFailure();
    return false;
}

bool RescueIOContext::CheckedClaim(int64_t count, size_t elementSize, const char* record) {
    if (!ArrayFitsLimit(count, elementSize)) return false;
    int64_t bytes = 0;
    if (__builtin_mul_overflow(count, static_cast<int64_t>(elementSize), &bytes)) bytes = INT64_MAX;
    return ChargeRead(bytes, record);
}

int64_t RescueIOContext::ReadIntArrayGrowing(int32_t*& values, int64_t count, int runLength,
                                             FILE* stream, RescueGrowFunction grow,
                                             const char* record) {
    const int64_t least = BinaryFlag ? ReadWidth(IntWidth) : 2;
    FreeRuns runs;
    const int64_t claimedFrom = readBytes_;
    const int64_t stored = ReadGrowing(
        *this, values, count, count, runLength, stream, grow, record, least, runs,
        [&] { return ReadInt(stream); },
        [&](int32_t* out, int64_t n) { return ReadIntsBulk(out, n, stream); },
        DirectValues{BinaryFlag != 0 && ReadWidth(IntWidth) == 4, IntSwap == 1});
    KeepClaimOfStored(claimedFrom, stored, sizeof(int32_t));
    return stored;
}

int64_t RescueIOContext::ReadFloatArrayGrowing(float*& values, int64_t count, int runLength,
                                               FILE* stream, RescueGrowFunction grow,
                                               const char* record, RescueArrayShape shape) {
    return ReadFloatArrayKeepingGrowing(values, count, count, runLength, stream, grow, record,
                                        shape);
}

int64_t RescueIOContext::ReadFloatArrayKeeping(float*& values, int64_t count, int64_t keep,
                                               int runLength, FILE* stream, const char* record,
                                               RescueArrayShape shape) {
    return ReadFloatArrayKeepingGrowing(values, count, keep, runLength, stream, nullptr, record,
                                        shape);
}

int64_t RescueIOContext::ReadFloatArrayKeepingGrowing(float*& values, int64_t count, int64_t keep,
                                                      int runLength, FILE* stream,
                                                      RescueGrowFunction grow, const char* record,
                                                      RescueArrayShape shape) {
    const int64_t least = BinaryFlag ? (ReadFileVersion >= 6 ? 4 : 8) : 2;
    const auto read = [&](auto& runs) {
        return ReadGrowing(
            *this, values, count, keep, runLength, stream, grow, record, least, runs,
            [&] { return ReadFloat(stream); },
            [&](float* out, int64_t n) { return ReadFloatsBulk(out, n, stream); },
            DirectValues{BinaryFlag != 0 && ReadFileVersion >= 6, SwapOnWrite != 0});
    };
    const int64_t claimedFrom = readBytes_;
    if (shape == RescueArrayShape::Shaped || !runLength) {
        if (shape == RescueArrayShape::Unshaped) unshapedRefused_ = false;
        FreeRuns runs;
        const int64_t stored = read(runs);
        KeepClaimOfStored(claimedFrom, stored, sizeof(float));
        return stored;
    }
    unshapedRefused_ = false;
    RunValues runs{.room = RunRoom(shape, sizeof(float))};
    const int64_t stored = read(runs);
    SettleRuns(runs.added, runs.refused, claimedFrom, count, sizeof(float), record);
    KeepClaimOfStored(claimedFrom, stored, sizeof(float));
    return stored;
}

void RescueIOContext::KeepClaimOfStored(int64_t claimedFrom, int64_t stored, size_t elementSize) {
    // The claim was at most the values kept, each within MaxArrayBytes: the
    // product cannot overflow.
    const int64_t held = stored > 0 ? stored * static_cast<int64_t>(elementSize) : 0;
    if (readBytes_ - claimedFrom > held) readBytes_ = claimedFrom + held;
}

int64_t RescueIOContext::ReadFloatArrayKeepingInto(float* values, int64_t count, int64_t keep,
                                                   int runLength, FILE* stream) {
    if (count <= 0 || streamFailed_) return 0;
    keep = std::clamp<int64_t>(keep, 0, count);
    return ReadInto(
        *this, values, count, keep, runLength, stream, [&] { return ReadFloat(stream); },
        [&](float* out, int64_t n) { return ReadFloatsBulk(out, n, stream); },
        DirectValues{BinaryFlag != 0 && ReadFileVersion >= 6, SwapOnWrite != 0});
}
