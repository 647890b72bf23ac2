/*
 * Lays out record bytes for tests: each RecordBytes method appends one value in text or binary
 * form, and GridRecord combines them into a whole grid record. RecordReader pairs a context set to
 * the same form and version with a stream over the bytes, so that a class's reading constructor
 * can parse them.
 */
#include "RecordBytes.h"

#include "TestFiles.h"

#include <cstdio>

namespace vtest {

namespace {

// The auto parameter makes this an abbreviated template; snprintf cuts output past 63 characters.
std::string Line(const char* format, auto value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return std::string(buffer) + "\n";
}

} // namespace

RecordBytes& RecordBytes::Comment(const std::string& text) {
    if (!binary_) bytes_ += text + "\n";
    return *this;
}

RecordBytes& RecordBytes::Int(int32_t value) {
    bytes_ += binary_ ? BE32(static_cast<uint32_t>(value)) : Line("%d", value);
    return *this;
}

RecordBytes& RecordBytes::Unsigned(uint32_t value) {
    bytes_ += binary_ ? BE32(value) : Line("%u", value);
    return *this;
}

RecordBytes& RecordBytes::Flag(int16_t value) {
    bytes_ += binary_ ? BE16(static_cast<uint16_t>(value)) : Line("%d", static_cast<int>(value));
    return *this;
}

RecordBytes& RecordBytes::Byte(uint8_t value) {
    // The vtest:: qualification selects the free helper rather than this member, which name lookup
    // would otherwise find first.
    bytes_ += binary_ ? vtest::Byte(value) : Line("%d", static_cast<int>(value));
    return *this;
}

RecordBytes& RecordBytes::UShort(uint16_t value) {
    bytes_ += binary_ ? BE16(value) : Line("%d", static_cast<int>(value));
    return *this;
}

RecordBytes& RecordBytes::Float(float value) {
    if (!binary_) {
        bytes_ += Line("%.9g", static_cast<double>(value));
    } else if (version_ < 6) {
        bytes_ += BEDouble(value);
    } else {
        bytes_ += BEFloat(value);
    }
    return *this;
}

RecordBytes& RecordBytes::Double(double value) {
    bytes_ += binary_ ? BEDouble(value) : Line("%.15lg", value);
    return *this;
}

RecordBytes& RecordBytes::String(const std::string& text) {
    bytes_ += binary_ ? BEString(text) : text + "\n";
    return *this;
}

RecordBytes& RecordBytes::LiteralGroup(const std::vector<float>& values) {
    // In text files the count is written whole, as the writer's number line.
    auto marker = [&](int m) { binary_ ? Byte(static_cast<uint8_t>(m)) : Int(m); };
    if (values.size() == 1) {
        marker(1);
    } else {
        marker(253);
        marker(static_cast<int>(values.size()));
    }
    for (float v : values) Float(v);
    return *this;
}

RecordBytes& RecordBytes::Append(const RecordBytes& other) {
    bytes_ += other.bytes_;
    return *this;
}

RecordBytes& RecordBytes::Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

RecordBytes& GridRecord(RecordBytes& r, int id, int orientation,
                        const std::vector<GridAxisFields>& axes, const RecordBytes* vertex) {
    const int v = r.Version();
    r.Comment("; Grid").Int(id);
    if (v < 32) r.Float(0);
    r.Int(orientation).Int(static_cast<int>(axes.size()));
    for (const GridAxisFields& a : axes) {
        r.Comment("; Grid Axis").Int(a.systemAxisId).Int(a.lowBound).Int(a.count);
        r.Float(a.origin).Float(a.step).EodFrom37();
    }
    // A vertex passed at any other version is ignored.
    if (v >= 5 && v <= 31) {
        r.Int(vertex ? 1 : 0);
        if (vertex) r.Append(*vertex);
    }
    return r.EodFrom37();
}

// The stream is built from the bytes before the body runs; the context's form fields are set only
// in the body.
RecordReader::RecordReader(bool binary, int version, const std::string& bytes)
    : file(StreamOf(bytes)) {
    context.BinaryFlag = binary ? 1 : 0;
    context.ReadFileVersion = version;
    context.FileVersion = version;
}

RecordReader::RecordReader(const RecordBytes& r)
    : RecordReader(r.Binary(), r.Version(), r.Bytes()) {}

} // namespace vtest
