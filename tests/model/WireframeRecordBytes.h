#pragma once

// Hand-laid wireframe records in either encoding, for the wireframe tests:
// a text file holds one value per line and a comment line before each
// record, a binary file big-endian values and no comments.

#include "TestFiles.h"
#include "core/RescueIOContext.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace wftest {

struct Bytes {
    bool binary;
    int version;
    std::string out;
    int intWidth = 4; // 8: binary ints as 64-bit values

    Bytes(bool binary_, int version_) : binary(binary_), version(version_) {}

    Bytes& Int(int32_t v) {
        if (binary && intWidth == 8) {
            out += vtest::BE64(static_cast<uint64_t>(static_cast<int64_t>(v)));
        } else {
            out += binary ? vtest::BE32(static_cast<uint32_t>(v)) : std::to_string(v) + "\n";
        }
        return *this;
    }
    // A binary 64-bit int that a 32-bit one cannot hold (2^32).
    Bytes& TooWide() {
        out += vtest::BE64(uint64_t{1} << 32);
        return *this;
    }
    Bytes& Ints(std::initializer_list<int32_t> values) {
        for (int32_t v : values) Int(v);
        return *this;
    }
    Bytes& Float(float v) {
        if (!binary) return Line(Format("%.9g", v));
        // Binary files older than version 6 hold floats as doubles.
        out += version < 6 ? vtest::BEDouble(v) : vtest::BEFloat(v);
        return *this;
    }
    Bytes& Double(double v) {
        if (!binary) return Line(Format("%.15lg", v));
        out += vtest::BEDouble(v);
        return *this;
    }
    Bytes& String(const std::string& text) {
        out += binary ? vtest::BEString(text) : text + "\n";
        return *this;
    }
    Bytes& Comment(const std::string& text) {
        if (!binary) out += text + "\n";
        return *this;
    }
    // The empty keyed block of version 37 records.
    Bytes& Eod() {
        if (version >= 37) String("EOD");
        return *this;
    }
    // A keyed block with one unknown key whose value must be skipped.
    Bytes& UnknownKeyThenEod() {
        String("futureKey");
        if (binary) {
            Int(3);
            out += std::string("\x01\x02\x03", 3);
        } else {
            Int(2).Int(4).Line("ab").Line("c");
        }
        return String("EOD");
    }
    Bytes& Raw(const std::string& bytes) {
        out += bytes;
        return *this;
    }
    Bytes& Line(const std::string& text) {
        out += text + "\n";
        return *this;
    }
    Bytes& Append(const Bytes& other) {
        out += other.out;
        return *this;
    }

    static std::string Format(const char* format, double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, v);
        return buffer;
    }
};

// A poly-line node record without node kinds.
inline Bytes& Node(Bytes& b, double x, double y, double z) {
    b.Comment("; PolyLineNode");
    if (b.version < 7) {
        b.Float(static_cast<float>(x)).Float(static_cast<float>(y)).Float(static_cast<float>(z));
    } else {
        b.Double(x).Double(y).Double(z);
    }
    b.Int(0);
    if (b.version >= 23) b.Int(0);
    if (b.version >= 30) b.Int(0);
    return b.Eod();
}

// A poly-line record with end vertices `first` and `second` (stub records
// with wireframe id `wireframeId` from version 28 on) and `nodes` plain
// inner nodes at (i, 2i, 3i).
inline Bytes& PolyLine(Bytes& b, int id, int first, int second, int nodes, int wireframeId = 0) {
    b.Comment("; PolyLine").Int(id);
    if (b.version < 28) {
        b.Int(first).Int(second);
        if (b.version == 27) b.Ints({0, 0, 0, 0});
    } else {
        b.Int(wireframeId).Int(first).Int(wireframeId).Int(second);
    }
    b.Eod();
    b.Int(nodes);
    for (int i = 0; i < nodes; ++i) {
        if (b.version >= 27) b.Int(27);
        Node(b, i, 2.0 * i, 3.0 * i);
    }
    return b;
}

// A trim-vertex record at (x, 0, 0) with the given poly-line stubs (ids in
// the wireframe `wireframeId`).
inline Bytes& TrimVertex(Bytes& b, int id, double x, std::initializer_list<int> polyLines = {},
                         int wireframeId = 0) {
    b.Comment("; Trim Vertex");
    Node(b, x, 0, 0);
    b.Int(id);
    if (b.version < 23 || b.version >= 28) {
        b.Int(static_cast<int>(polyLines.size()));
        for (int polyLine : polyLines) {
            if (b.version >= 28) b.Int(wireframeId);
            b.Int(polyLine);
        }
    }
    return b.Eod();
}

// A trim-edge record along poly line `polyLine`.
inline Bytes& TrimEdge(Bytes& b, int id, int polyLine, int value, int wireframeId = 0) {
    b.Comment("; Trim Edge");
    if (b.version >= 29) b.Int(id);
    if (b.version < 28) {
        b.Int(polyLine);
        if (b.version == 27) b.Ints({0, 0});
    } else {
        b.Int(wireframeId).Int(polyLine);
    }
    if (b.version >= 29) b.Ints({0, 0, 0, 0});
    b.Int(value);
    return b.Eod();
}

// A trim-loop record with one edge per poly line.
inline Bytes& TrimLoop(Bytes& b, int id, const std::string& loopClass,
                       std::initializer_list<int> polyLines, int firstEdgeId = 500) {
    b.Comment("; trim loop");
    if (b.version >= 24) b.Int(id);
    if (b.version >= 23) {
        b.Int(static_cast<int>(loopClass.size()));
        if (!loopClass.empty()) b.String(loopClass);
    }
    if (b.version >= 28) b.Int(7); // face hint
    if (b.version >= 29) b.Int(0); // property id
    b.Int(static_cast<int>(polyLines.size()));
    int edgeId = firstEdgeId;
    for (int polyLine : polyLines) TrimEdge(b, edgeId++, polyLine, 1);
    return b.Eod();
}

// An edge-set record (version 6 on) whose boundary loops each run along
// the given poly lines, and no interior loop.
inline Bytes& EdgeSet(Bytes& b, int id, std::initializer_list<std::initializer_list<int>> loops,
                      int firstLoopId = 400) {
    b.Comment("; edge set");
    if (b.version >= 28) b.Int(id);
    if (b.version >= 29) b.Ints({0, 0});
    b.Int(static_cast<int>(loops.size()));
    int loopId = firstLoopId;
    for (auto polyLines : loops) TrimLoop(b, loopId, "", polyLines, loopId * 10), ++loopId;
    b.Int(0);
    return b.Eod();
}

// A per-object wireframe file header.
inline std::string WireframeHeader(bool binary, int version) {
    if (binary) return vtest::Byte(static_cast<uint8_t>(version)) + "Rescue Wireframe File";
    return "Rescue Wireframe File Version " + std::to_string(version) + "\n";
}

// A context set for reading or writing `b`'s form at its version.
inline void Prepare(RescueIOContext& context, const Bytes& b) {
    context.BinaryFlag = b.binary ? 1 : 0;
    context.ReadFileVersion = b.version;
    context.FileVersion = b.version;
    context.IntWidth = b.intWidth;
    context.ClearStreamFailure();
}

} // namespace wftest
