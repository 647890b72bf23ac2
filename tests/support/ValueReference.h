#pragma once

// The array operations of the value encoding written out as loops of
// single-value operations, exactly as the format defines them, and a model
// of the text line reader over bytes in memory. Tests and fuzz targets hold
// the library's bulk paths against these.

#include "core/RescueIOContext.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vref {

// values[i] = read() for each i until count or the stream failure.
template <typename T, typename ReadOne>
void ReadEach(RescueIOContext& context, T* values, int count, ReadOne read) {
    for (int i = 0; i < count && !context.StreamFailed(); ++i) values[i] = read();
}

// Run-length reading, group by group, through ReadByte, ReadUnsigned and
// the element's single-value read.
template <typename T, typename ReadOne>
void ReadRunLength(RescueIOContext& context, T* values, int count, FILE* stream, ReadOne read) {
    int64_t stored = 0;
    while (stored < count && !context.StreamFailed()) {
        uint8_t marker = context.ReadByte(stream);
        if (context.StreamFailed()) break;
        if (marker == 253 || marker == 254) {
            uint32_t n = marker == 253 ? context.ReadByte(stream) : context.ReadUnsigned(stream);
            for (uint32_t k = 0; k < n && !context.StreamFailed(); ++k) {
                T v = read();
                if (stored < count) values[stored++] = v;
            }
            continue;
        }
        uint32_t n = marker == 255 ? context.ReadUnsigned(stream) : marker;
        T v = read();
        if (context.StreamFailed()) break;
        for (uint32_t k = 0; k < n && stored < count; ++k) values[stored++] = v;
    }
}

// Run-length writing through WriteByte, WriteUnsigned and the element's
// single-value write.
template <typename T, typename WriteOne>
void WriteRunLength(RescueIOContext& context, const T* values, int count, FILE* stream,
                    WriteOne write) {
    int i = 0;
    while (i < count) {
        int r = 1;
        while (i + r < count && values[i + r] == values[i]) ++r;
        if (r >= 2) {
            if (r <= 250) {
                context.WriteByte(static_cast<uint8_t>(r), stream);
            } else {
                context.WriteByte(255, stream);
                context.WriteUnsigned(static_cast<uint32_t>(r), stream);
            }
            write(values[i]);
            i += r;
        } else if (i == count - 1) {
            context.WriteByte(1, stream);
            write(values[i]);
            ++i;
        } else {
            int j = i + 1;
            while (j < count && !(j + 1 < count && values[j] == values[j + 1])) ++j;
            int g = j - i;
            if (g == 1) {
                context.WriteByte(1, stream);
            } else if (g <= 250) {
                context.WriteByte(253, stream);
                context.WriteByte(static_cast<uint8_t>(g), stream);
            } else {
                context.WriteByte(254, stream);
                context.WriteUnsigned(static_cast<uint32_t>(g), stream);
            }
            for (int k = i; k < j; ++k) write(values[k]);
            i = j;
        }
    }
}

// One result of the text line reader.
struct Line {
    std::string text; // what the buffer holds
    bool complete;    // false: the read met the end of the stream
    bool failed;      // the read set the stream failure
    bool operator==(const Line&) const = default;
};

// The text line reader over bytes in memory: lines end at CR, LF or NUL, or
// at two different ones of them in a row; lines beginning with ";" are
// skipped whole; at most size - 1 characters are kept and the rest of the
// line is dropped. *pos advances over what the read consumed.
inline Line ReadLineModel(const std::string& data, size_t* pos, int size) {
    auto lineEnd = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    Line line{"", false, false};
    bool comment = false;
    bool seen = false;
    size_t& p = *pos;
    for (;;) {
        if (p >= data.size()) {
            line.failed = !seen;
            return line;
        }
        char c = data[p++];
        if (lineEnd(c)) {
            if (p < data.size() && lineEnd(data[p]) && data[p] != c) ++p;
            if (comment) {
                comment = false;
                continue;
            }
            line.complete = true;
            return line;
        }
        if (comment) continue;
        if (!seen && c == ';') {
            comment = true;
            continue;
        }
        seen = true;
        if (static_cast<int>(line.text.size()) < size - 1) line.text += c;
    }
}

} // namespace vref
