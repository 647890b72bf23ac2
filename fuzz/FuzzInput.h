#pragma once

// The shared framing of the record fuzz targets: the first byte chooses
// the form and the version, the second the integer read width, and the
// rest is the record, read from a memory stream.

#include "core/RescueIOContext.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct FuzzInput {
    FuzzInput(const uint8_t* data, size_t size) {
        if (size < 3) return;
        context.BinaryFlag = data[0] & 1;
        context.ReadFileVersion = 4 + (data[0] >> 1) % 34;
        context.FileVersion = context.ReadFileVersion;
        context.IntWidth = (data[1] & 1) ? 8 : 4;
        context.UnsignedWidth = (data[1] & 2) ? 8 : 4;
        bytes.assign(data + 2, data + size);
        stream = fmemopen(bytes.data(), bytes.size(), "rb");
        sink = std::fopen("/dev/null", "wb");
    }
    ~FuzzInput() {
        if (stream) std::fclose(stream);
        if (sink) std::fclose(sink);
    }
    FuzzInput(const FuzzInput&) = delete;
    FuzzInput& operator=(const FuzzInput&) = delete;

    bool Ready() const { return stream && sink; }

    RescueIOContext context;
    std::vector<uint8_t> bytes;
    FILE* stream = nullptr;
    FILE* sink = nullptr;
};
