// Fuzzes the array readers, run-length coded and plain, of every element
// type in the text and the binary form. Input: the FuzzInput framing with
// three bytes of its own (the element type, a 16-bit count), then the
// stream. The bulk readers are held against the
// loops of single-value reads (values, stream failure, position, thrown
// message); the values read are then written by the array writer and by
// single-value writes (the bytes must agree) and read back. With the
// framing's choice bit 0, the streaming run-length reader of the element
// types it serves is also held against the array reader (for run-length
// bytes and shorts, which have no coded array reader, against the loop of
// single reads): single elements and blocks in turn, block sizes from the
// choice bits 1 and 2. Float arrays are also read keeping only their first
// half, which must agree with the array reader.

#include "../tests/support/ValueReference.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueArrayFragment.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using fuzzcheck::Check;
using fuzzcheck::File;

struct Outcome {
    std::vector<unsigned char> values;
    bool failed;
    long position;
    std::string thrown;
    bool operator==(const Outcome&) const = default;
};

// The operations of one element type, plain or run-length coded.
template <typename T> struct Ops {
    static T Read(RescueIOContext& c, FILE* f) {
        if constexpr (std::is_same_v<T, uint8_t>) return c.ReadByte(f);
        if constexpr (std::is_same_v<T, uint16_t>) return c.ReadUShort(f);
        if constexpr (std::is_same_v<T, uint32_t>) return c.ReadUnsigned(f);
        if constexpr (std::is_same_v<T, int32_t>) return c.ReadInt(f);
        if constexpr (std::is_same_v<T, float>) return c.ReadFloat(f);
        if constexpr (std::is_same_v<T, double>) return c.ReadDouble(f);
    }
    static void Write(RescueIOContext& c, T v, FILE* f) {
        if constexpr (std::is_same_v<T, uint8_t>) c.WriteByte(v, f);
        if constexpr (std::is_same_v<T, uint16_t>) c.WriteUShort(v, f);
        if constexpr (std::is_same_v<T, uint32_t>) c.WriteUnsigned(v, f);
        if constexpr (std::is_same_v<T, int32_t>) c.WriteInt(v, f);
        if constexpr (std::is_same_v<T, float>) c.WriteFloat(v, f);
        if constexpr (std::is_same_v<T, double>) c.WriteDouble(v, f);
    }
    static void ReadArray(RescueIOContext& c, T* v, int n, int rl, FILE* f) {
        if constexpr (std::is_same_v<T, uint8_t>) c.ReadByteArray(v, n, f);
        if constexpr (std::is_same_v<T, uint16_t>) c.ReadUShortArray(v, n, f);
        if constexpr (std::is_same_v<T, uint32_t>) c.ReadUnsignedArray(v, n, f);
        if constexpr (std::is_same_v<T, int32_t>) c.ReadIntArray(v, n, rl, f);
        if constexpr (std::is_same_v<T, float>) c.ReadFloatArray(v, n, rl, f);
        if constexpr (std::is_same_v<T, double>) c.ReadDoubleArray(v, n, rl, f);
    }
    static void WriteArray(RescueIOContext& c, const T* v, int n, int rl, FILE* f) {
        if constexpr (std::is_same_v<T, uint8_t>) c.WriteByteArray(v, n, f);
        if constexpr (std::is_same_v<T, uint16_t>) c.WriteUShortArray(v, n, f);
        if constexpr (std::is_same_v<T, uint32_t>) c.WriteUnsignedArray(v, n, f);
        if constexpr (std::is_same_v<T, int32_t>) c.WriteIntArray(v, n, rl, f);
        if constexpr (std::is_same_v<T, float>) c.WriteFloatArray(v, n, rl, f);
        if constexpr (std::is_same_v<T, double>) c.WriteDoubleArray(v, n, rl, f);
    }
};

template <typename T, typename Read>
Outcome ReadWith(const FuzzFormat& format, std::string& bytes, int count, Read read,
                 std::vector<T>* values) {
    File f(fmemopen(bytes.data(), bytes.size(), "rb"));
    Check(f != nullptr);
    FuzzContext c;
    format.Apply(c);
    values->assign(static_cast<size_t>(count) + 2, T{});
    std::memset(values->data(), 0x5a, values->size() * sizeof(T));
    std::string thrown;
    try {
        read(c, values->data(), count, f.get());
    } catch (const RescueException& e) {
        thrown = e.what();
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(values->data());
    return {std::vector<unsigned char>(raw, raw + values->size() * sizeof(T)), c.StreamFailed(),
            std::ftell(f.get()), thrown};
}

// What a write leaves in a stream.
template <typename Write> std::string Written(Write write) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    Check(f != nullptr);
    write(f);
    std::fclose(f);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

template <typename T> bool SameNumber(T written, T read, bool text) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(written)) return text ? read == 0 : std::isnan(read);
        // Runs hold the first of their values: 0 and -0 are one run.
        return read == written;
    } else {
        return read == written;
    }
}

// The keeping reader, which stores the first half of the values and reads
// past the rest, against the array reader: the values it stores are the
// array reader's, and it leaves the stream where the array reader does, in
// the same failure state.
void CheckKept(const FuzzFormat& format, int runLength, int count, std::string bytes,
               const Outcome& array, const std::vector<float>& arrayValues) {
    File f(fmemopen(bytes.data(), bytes.size(), "rb"));
    Check(f != nullptr);
    FuzzContext c;
    format.Apply(c);
    const int64_t keep = count / 2;
    float* kept = nullptr;
    const int64_t stored =
        c.ReadFloatArrayKeeping(kept, count, keep, runLength, f.get(), "fuzzed array");
    Check(c.StreamFailed() == array.failed);
    Check(std::ftell(f.get()) == array.position);
    Check(stored <= keep && (array.failed || stored == keep));
    if (stored > 0)
        Check(std::memcmp(kept, arrayValues.data(), static_cast<size_t>(stored) * sizeof(float)) ==
              0);
    std::free(kept);
}

template <typename T>
void Run(const FuzzFormat& format, int runLength, int count, std::string bytes) {
    std::vector<T> bulkValues, singleValues;
    Outcome bulk = ReadWith<T>(
        format, bytes, count,
        [&](RescueIOContext& c, T* v, int n, FILE* f) { Ops<T>::ReadArray(c, v, n, runLength, f); },
        &bulkValues);
    Outcome single = ReadWith<T>(
        format, bytes, count,
        [&](RescueIOContext& c, T* v, int n, FILE* f) {
            auto one = [&] { return Ops<T>::Read(c, f); };
            if (runLength) {
                vref::ReadRunLength(c, v, n, f, one);
            } else {
                vref::ReadEach(c, v, n, one);
            }
        },
        &singleValues);
    Check(bulk == single);
    if (!bulk.thrown.empty()) return;
    if constexpr (std::is_same_v<T, float>)
        CheckKept(format, runLength, count, bytes, bulk, bulkValues);

    // Write back what was read, as 4-byte big-endian (or unswapped) values
    // of the current version, and read it again.
    FuzzFormat plain = format;
    plain.version = 37;
    plain.intWidth = plain.unsignedWidth = 4;
    plain.intSwap = plain.unsignedSwap = format.swapOnWrite ? 1 : 0;
    FuzzContext writer;
    plain.Apply(writer);
    const T* values = bulkValues.data();
    std::string arrayBytes =
        Written([&](FILE* f) { Ops<T>::WriteArray(writer, values, count, runLength, f); });
    std::string singleBytes = Written([&](FILE* f) {
        auto one = [&](T v) { Ops<T>::Write(writer, v, f); };
        if (runLength) {
            vref::WriteRunLength(writer, values, count, f, one);
        } else {
            for (int i = 0; i < count; ++i) one(values[i]);
        }
    });
    Check(arrayBytes == singleBytes);
    if (arrayBytes.empty()) return;
    std::vector<T> again;
    Outcome back = ReadWith<T>(
        plain, arrayBytes, count,
        [&](RescueIOContext& c, T* v, int n, FILE* f) { Ops<T>::ReadArray(c, v, n, runLength, f); },
        &again);
    Check(back.thrown.empty() && !back.failed);
    Check(back.position == static_cast<long>(arrayBytes.size()));
    // Text doubles keep 15 digits only.
    if (std::is_same_v<T, double> && !format.binary) return;
    for (int i = 0; i < count; ++i) Check(SameNumber(values[i], again[i], !format.binary));
}

// The streaming reader against the reference reading of the same count.
template <typename T>
void CheckStreamed(const FuzzFormat& format, int coded, int count, std::string bytes, int block) {
    std::vector<T> referenceValues, streamedValues;
    Outcome reference = ReadWith<T>(
        format, bytes, count,
        [&](RescueIOContext& c, T* v, int n, FILE* f) {
            constexpr bool hasCodedArray = std::is_same_v<T, int32_t> || std::is_same_v<T, float>;
            if (coded && !hasCodedArray) {
                vref::ReadRunLength(c, v, n, f, [&] { return Ops<T>::Read(c, f); });
            } else {
                Ops<T>::ReadArray(c, v, n, coded, f);
            }
        },
        &referenceValues);
    int64_t given = 0;
    Outcome streamed = ReadWith<T>(
        format, bytes, count,
        [&](RescueIOContext& c, T* v, int n, FILE* f) {
            RunLengthReader<T> reader;
            reader.Reset(n);
            bool single = true;
            while (given < n) {
                if (single || block == 0) {
                    if (!reader.Next(c, f, coded, v[given])) break;
                    ++given;
                } else {
                    const int64_t want = block < n - given ? block : n - given;
                    const int64_t got = reader.Read(c, f, coded, v + given, want);
                    given += got;
                    if (got < want) break;
                }
                single = !single;
            }
        },
        &streamedValues);
    if (!reference.thrown.empty() || reference.failed) return;
    Check(streamed.thrown.empty() && !streamed.failed);
    Check(given == count);
    Check(streamed.values == reference.values);
    // The positions may differ: a literal group longer than the count is
    // read whole by the array reader and only as far as wanted by the
    // streaming one.
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size, 3);
    // An empty stream cannot be opened in memory.
    if (!input.Ready() || input.bytes.empty()) return 0;
    const int kind = input.Extra(0) % 9;
    const FuzzFormat& format = input.format;
    const int count = (input.Extra(1) << 8 | input.Extra(2)) % 4096;
    std::string bytes(input.bytes.begin(), input.bytes.end());
    if (input.Choice() & 1) {
        static constexpr int kBlocks[] = {0, 1, 7, 300};
        const int block = kBlocks[input.Choice() >> 1];
        switch (kind) {
        case 0:
        case 3:
            CheckStreamed<int32_t>(format, kind == 0, count, bytes, block);
            break;
        case 1:
        case 4:
            CheckStreamed<float>(format, kind == 1, count, bytes, block);
            break;
        case 6:
        case 7:
            // The bytes and shorts of property arrays may be run-length
            // coded too: the count's low bit chooses.
            if (kind == 6) {
                CheckStreamed<uint8_t>(format, count & 1, count, bytes, block);
            } else {
                CheckStreamed<uint16_t>(format, count & 1, count, bytes, block);
            }
            break;
        default:
            break;
        }
    }
    switch (kind) {
    case 0:
        Run<int32_t>(format, 1, count, bytes);
        break;
    case 1:
        Run<float>(format, 1, count, bytes);
        break;
    case 2:
        Run<double>(format, 1, count, bytes);
        break;
    case 3:
        Run<int32_t>(format, 0, count, bytes);
        break;
    case 4:
        Run<float>(format, 0, count, bytes);
        break;
    case 5:
        Run<double>(format, 0, count, bytes);
        break;
    case 6:
        Run<uint8_t>(format, 0, count, bytes);
        break;
    case 7:
        Run<uint16_t>(format, 0, count, bytes);
        break;
    default:
        Run<uint32_t>(format, 0, count, bytes);
        break;
    }
    return 0;
}
