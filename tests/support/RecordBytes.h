#pragma once

// Lays out the bytes of a record value by value, in the text or binary
// form of a RESCUE file, so that tests can feed readers hand-laid records
// and compare writers' output with them.

#include <cstdint>
#include <string>

namespace vtest {

class RecordBytes {
public:
    // version decides how binary floats are stored (doubles before 6).
    RecordBytes(bool binary, int version) : binary_(binary), version_(version) {}

    // A comment line; binary files carry none.
    RecordBytes& Comment(const std::string& text);
    RecordBytes& Int(int32_t value);
    RecordBytes& Unsigned(uint32_t value);
    RecordBytes& Flag(int16_t value);
    RecordBytes& Float(float value);
    RecordBytes& Double(double value);
    RecordBytes& String(const std::string& text);
    // The empty keyed extras block: the key "EOD".
    RecordBytes& Eod() { return String("EOD"); }
    // The keyed extras block's "EOD" only from version 37 on.
    RecordBytes& EodFrom37() { return version_ >= 37 ? Eod() : *this; }
    RecordBytes& Append(const RecordBytes& other);
    RecordBytes& Raw(const std::string& bytes);

    const std::string& Bytes() const { return bytes_; }
    bool Binary() const { return binary_; }
    int Version() const { return version_; }

private:
    bool binary_;
    int version_;
    std::string bytes_;
};

} // namespace vtest
