#pragma once

#include <cstdint>
#include <cstdio>

class RescueIOContext;
class RescueString;

// One value of the keyed extras block that ends every record from file
// version 37 on. A block is a sequence of (key, value) pairs closed by the
// key "EOD"; every value is self-delimiting, so a reader decodes the keys it
// knows and skips all others.
//
// Block layout, in the encoding of the file around it:
//   key     a string value; "EOD" ends the block
//   binary  an int L, then L payload bytes
//   text    an int N (payload lines), an int S (payload bytes, line feeds
//           included), then N lines taken as they stand
//
// The payload holds items in the order they were appended. Binary: a byte;
// 16-bit values, ints and floats big-endian; a string as a 32-bit big-endian
// length and its characters. Text: one line per item, "%hu" for bytes and
// unsigned 16-bit values, "%hd" for signed ones, "%u" for ints (a negative
// int is written as its unsigned 32-bit equivalent), "%.9g" for floats, and
// the string itself.
class RescuePropertyValue {
public:
    // An empty value for writing, with a buffer of that capacity.
    RescuePropertyValue(RescueIOContext& context, int capacity);
    // Reads one value record and puts the cursor at the payload's start. A
    // length or line count below 0 or beyond what the file can still hold
    // sets the context's stream failure and leaves the payload empty.
    RescuePropertyValue(RescueIOContext& context, FILE* stream);
    ~RescuePropertyValue();

    RescuePropertyValue(const RescuePropertyValue&) = delete;
    RescuePropertyValue& operator=(const RescuePropertyValue&) = delete;

    RescuePropertyValue& AppendByte(uint8_t value);
    RescuePropertyValue& AppendUShort(uint16_t value);
    RescuePropertyValue& AppendShort(int16_t value);
    RescuePropertyValue& AppendInt(int32_t value);
    RescuePropertyValue& AppendFloat(float value);
    RescuePropertyValue& AppendString(const char* text);

    // Reads at the cursor, each moving it past one item. A read never goes
    // beyond the payload: at its end (or where too few bytes are left) a
    // read yields 0, or an empty string, and leaves the cursor at the end.
    // A text int is taken modulo 2^32, so the line 4294967295 reads as -1.
    uint8_t ReadByte();
    uint16_t ReadUShort();
    int16_t ReadShort();
    int32_t ReadInt();
    uint32_t ReadUnsigned();
    float ReadFloat();
    void ReadString(RescueString& target);

    // True when every item has been read.
    bool AtEnd() const { return cursor >= length; }

    // Writes the value record (not the key).
    void Write(FILE* stream);

    // Fields, in the format's order.
    int capacity = 0;
    int length = 0;
    int lineCount = 0;
    uint8_t* data = nullptr;
    int cursor = 0;
    RescueIOContext* context;

private:
    // Gives the empty value a buffer of exactly size bytes (at least 1).
    void Allocate(int64_t size);
    // Makes room for `more` bytes beyond length and a terminator, which
    // the buffer always keeps after the payload.
    void Reserve(int64_t more);
    void AppendBytes(const void* bytes, size_t n);
    void AppendLine(const char* text, size_t n);
    // One number: its bytes in the file's order in binary files, else one
    // line, printed by format.
    template <typename T, typename Printed>
    RescuePropertyValue& AppendNumber(T value, const char* format, Printed printed);
    // Binary: the next n payload bytes, null (cursor at the end) when fewer
    // are left.
    const uint8_t* Take(int n);
    // Text: the next line, without its line end.
    const char* TakeLine(int& n);
    int64_t ReadTextInteger();
    void ReadRecord(FILE* stream);
    bool ReadPayloadLines(int lines, FILE* stream);
};
