#pragma once

#include <cstdio>

class RescueIOContext;

// The library's own 8-bit heap string. A string that has never held text
// has a null text; GetText never answers null. Buffers come from the C
// allocator and only grow: an append that does not fit grows the capacity
// by the appended length plus 255.
class RescueString {
public:
    RescueString();
    explicit RescueString(int size);
    explicit RescueString(const char* text);
    // Reads a string record: an int length L, then (L > 0) the string value;
    // text files hold the escaped form, which is unescaped here.
    RescueString(RescueIOContext& context, FILE* stream);
    ~RescueString();

    RescueString(const RescueString&) = delete;
    RescueString& operator=(const RescueString&) = delete;

    const char* GetText();
    int GetLength() const;
    void Adopt(char* heapText);
    void AppendText(const char* text);
    RescueString& Append(const char* text);
    RescueString& AppendInt(int value);
    void Assign(const char* text);
    void Assign(const RescueString& other);
    int Equals(const char* text) const;
    int EndsWithNoCase(const char* suffix) const;
    void Escape();
    void Unescape();
    // Writes the string record. A null or empty text is the int 0 alone.
    void Write(RescueIOContext& context, FILE* stream) const;

    // The text as stored (may be null).
    const char* RawText() const { return text; }
    int Capacity() const { return capacity; }

    // Fields, in the layout order of the format's string.
    char* text = nullptr;
    int capacity = 0;
    char* scratch = nullptr;
};
