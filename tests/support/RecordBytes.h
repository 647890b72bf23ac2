#pragma once

// Lays out the bytes of a record value by value, in the text or binary
// form of a RESCUE file, so that tests can feed readers hand-laid records
// and compare writers' output with them.

#include "TestFiles.h"
#include "core/RescueIOContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // A byte value or run-length marker: one raw byte in binary files, a
    // number line in text ones.
    RecordBytes& Byte(uint8_t value);
    // A 16-bit unsigned value: two bytes in binary files, a number line in
    // text ones.
    RecordBytes& UShort(uint16_t value);
    RecordBytes& Float(float value);
    RecordBytes& Double(double value);
    RecordBytes& String(const std::string& text);
    // Floats with no two equal neighbours as run-length coding stores them:
    // one literal group (marker 253 and the count, or marker 1 for a single
    // value), then the values.
    RecordBytes& LiteralGroup(const std::vector<float>& values);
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

// One axis of a grid record: the coordinate-system axis id, the low bound,
// the node count, the origin and the step.
struct GridAxisFields {
    int systemAxisId = 0;
    int lowBound = 0;
    int count = 0;
    float origin = 0;
    float step = 1;
};

// Appends a grid record as its writer lays it out in r's form: the id, a
// float before version 32, the orientation, the axis count and the axis
// records, from version 5 to 31 the vertex flag (and the vertex record when
// one is given), then the keyed block from version 37.
RecordBytes& GridRecord(RecordBytes& r, int id, int orientation,
                        const std::vector<GridAxisFields>& axes,
                        const RecordBytes* vertex = nullptr);

// A context set to read and write one form (text or binary, and the file
// version), beside a stream of bytes in that form.
struct RecordReader {
    RecordReader(bool binary, int version, const std::string& bytes);
    explicit RecordReader(const RecordBytes& r);
    RescueIOContext context;
    File file;

    // An object of class T read from the stream by its reading constructor.
    template <class T> std::unique_ptr<T> Read() {
        return std::make_unique<T>(context, file.get());
    }
};

} // namespace vtest
