#include "RecordBytes.h"

#include "TestFiles.h"

#include <cstdio>

namespace vtest {

namespace {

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

RecordBytes& RecordBytes::Append(const RecordBytes& other) {
    bytes_ += other.bytes_;
    return *this;
}

RecordBytes& RecordBytes::Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

} // namespace vtest
