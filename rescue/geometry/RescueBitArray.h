#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueIOContext;
class RescuePropertyValue;

// A fixed number of small unsigned values of Bits bits each, packed
// 32 / Bits to an unsigned 32-bit word. Value v lives in word
// v / ValuesPerWord at bit offset (v mod ValuesPerWord) * Bits, the first
// value of a word in its least significant bits. WordCount is always
// Count / ValuesPerWord + 1, one word more than a whole division needs.
//
// The array has a record of its own (count, bits, the words) and a compact
// form inside a keyed value (count, bits, word count, the words, "EOD").
// A record or compact form that cannot describe a sound array (bits outside
// 1 to 32, a negative count, more words than the file or the value holds)
// leaves an empty array and a message in the context's error text. A
// compact form may store fewer words than its array needs (the rest are
// zero), but not more, and not more than 2^20 fewer.
class RescueBitArray : public RescueObject {
public:
    // A new array of count values of bits bits, every value 0. Throws a
    // RescueException when bits is outside 1 to 32 or count is negative.
    RescueBitArray(RescueIOContext& context, int count, int bits);
    // Reads the record.
    RescueBitArray(RescueIOContext& context, FILE* stream);
    // Decodes the compact form from the value's read cursor.
    RescueBitArray(RescueIOContext& context, RescuePropertyValue& value);

    int16_t IsA(int code) override;
    ~RescueBitArray() override;

    // The value at index; 0 for an index below 0 or not below Count.
    uint32_t ValueAt(int index) const;

    // Writes the record through Context.
    void Write(FILE* stream);
    // Appends the compact form.
    void AppendTo(RescuePropertyValue& value);

    uint32_t* Words = nullptr;
    int ValuesPerWord = 0;
    int Bits = 0;
    int Count = 0;
    int WordCount = 0;
    uint32_t Mask = 0;
    RescueIOContext* Context = nullptr;

private:
    // An array of no shape and no words, which every other constructor
    // completes.
    explicit RescueBitArray(RescueIOContext& context);
    // Sets the shape fields from a checked count and width and allocates
    // WordCount zero words.
    void Shape(int count, int bits);
};

inline uint32_t RescueBitArray::ValueAt(int index) const {
    if (index < 0 || index >= Count) return 0;
    uint32_t word = Words[index / ValuesPerWord];
    int shift = (index % ValuesPerWord) * Bits;
    return (word >> shift) & Mask;
}
