// Fuzzes the text line reader and the text number readers. Input: the
// FuzzInput framing (its integer formats and version apply; the form is
// always text) with one byte of its own that picks the buffer size, then
// the stream. Every read is held against
// the in-memory model of the line reader (text kept, null result, stream
// failure, position), and every number read against the scanf conversion
// of the line the model reads.

#include "../tests/support/ValueReference.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueIOContext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzzcheck::Check;
using fuzzcheck::File;

template <typename T> bool Same(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename T> T Scan(const std::string& line, const char* format) {
    T value{};
    if (std::sscanf(line.c_str(), format, &value) != 1) return T{};
    return value;
}

void ReadLines(const FuzzFormat& format, std::string& bytes, int size) {
    File f(fmemopen(bytes.data(), bytes.size(), "rb"));
    if (!f) return;
    FuzzContext context;
    format.Apply(context);
    std::vector<char> buffer(static_cast<size_t>(size));
    size_t position = 0;
    bool failed = false;
    // Every read consumes at least one byte or fails.
    for (size_t reads = 0; reads <= bytes.size() + 1; ++reads) {
        char* result = context.ReadString(buffer.data(), size, f.get());
        vref::Line expected = vref::ReadLineModel(bytes, &position, size);
        failed = failed || expected.failed;
        Check(std::strlen(buffer.data()) < static_cast<size_t>(size));
        Check(expected.text == buffer.data());
        Check((result != nullptr) == expected.complete);
        Check(context.StreamFailed() == failed);
        Check(std::ftell(f.get()) == static_cast<long>(position));
        if (failed) return;
    }
    Check(false); // the reader did not come to the end
}

void ReadNumbers(const FuzzFormat& format, std::string& bytes) {
    File f(fmemopen(bytes.data(), bytes.size(), "rb"));
    if (!f) return;
    FuzzContext context;
    format.Apply(context);
    size_t position = 0;
    for (size_t reads = 0; reads <= bytes.size() + 1 && !context.StreamFailed(); ++reads) {
        const std::string line = vref::ReadLineModel(bytes, &position, 50).text;
        switch (reads % 7) {
        case 0:
            Check(context.ReadByte(f.get()) == (Scan<unsigned short>(line, "%hu") & 0xff));
            break;
        case 1:
            Check(context.ReadUShort(f.get()) == Scan<unsigned short>(line, "%hu"));
            break;
        case 2:
            Check(context.ReadUnsigned(f.get()) == Scan<unsigned>(line, "%u"));
            break;
        case 3:
            Check(context.ReadInt(f.get()) ==
                  static_cast<int32_t>(std::strtol(line.c_str(), nullptr, 10)));
            break;
        case 4:
            Check(Same(context.ReadFloat(f.get()), Scan<float>(line, "%g")));
            break;
        case 5:
            Check(Same(context.ReadDouble(f.get()), Scan<double>(line, "%lg")));
            break;
        default:
            Check(context.ReadFlag(f.get()) == (line[0] == '1' ? 1 : 0));
            break;
        }
        Check(std::ftell(f.get()) == static_cast<long>(position));
    }
    Check(context.StreamFailed());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size, 1);
    // An empty stream cannot be opened in memory.
    if (!input.Ready() || input.bytes.empty()) return 0;
    FuzzFormat format = input.format;
    format.binary = 0;
    const int bufferSize = input.Extra(0) >= 200 ? 255 : 1 + input.Extra(0) % 40;
    std::string bytes(input.bytes.begin(), input.bytes.end());
    ReadLines(format, bytes, bufferSize);
    ReadNumbers(format, bytes);
    return 0;
}
