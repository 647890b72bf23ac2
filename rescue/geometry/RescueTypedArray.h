#pragma once

#include "geometry/RescueArray.h"
#include "geometry/RescueArrayElement.h"
#include "geometry/RescueArrayFragment.h"

#include <cstdint>
#include <cstdio>

class RescueLookup;

// What some kinds hold beyond the shared fields: floats and ints the state
// of the streaming run-length writer, bytes and 16-bit values the lookup
// their values index.
template <class T> struct RescueArrayExtras {};
template <> struct RescueArrayExtras<float> { RunLengthWriter<float> writer; };
template <> struct RescueArrayExtras<int32_t> { RunLengthWriter<int32_t> writer; };
struct RescueArrayLookupPart {
    RescueLookup* lookup = nullptr; // not owned; resolved by Relink
    int lookupId = 0;               // as stored in the record
};
template <> struct RescueArrayExtras<uint8_t> : RescueArrayLookupPart {};
template <> struct RescueArrayExtras<uint16_t> : RescueArrayLookupPart {};

// The six typed arrays share this template; the element type selects the
// kind (see RescueArrayElement.h). Value holds ValueLength elements, or is
// null while the values are not in memory; ValueLength is the number of
// elements last read and stays when the values are released. No array is
// ever larger than its grid's value count, and writers write the grid's
// count, the null value standing in beyond ValueLength, unless that padded
// array passes the context's limits of one array or one read: then the
// values are written as they stand (WrittenCount).
//
// Typed record part, after the head and (version 37 and later) the keyed
// block: NullValue; the lookup id (bytes, 16-bit values); in files older
// than 12 (written only for write version 9) the value count and the values
// plain (not for vectors).
template <class T> class RescueTypedArray : public RescueArray, public RescueArrayExtras<T> {
public:
    using Element = T;
    using Traits = RescueElementTraits<T>;

    ~RescueTypedArray() override;

    // The kind's own code and 1; not 16.
    int16_t IsA(int code) override;
    // Bytes and 16-bit values first resolve their lookup among the model's
    // lookups by id (null when none has it; the stored id is kept).
    void Relink(RescueObject* model) override;
    int16_t HasValues() override;
    // A fragment on an array whose values are in memory is filled from
    // them; otherwise it is read from the property file.
    RescueArrayFragment* NewFragment3D(int iStart, int iCount, int jStart, int jCount, int kStart,
                                       int kCount) override;
    // On a grid of three axes the box spans the whole K axis (LowBound and
    // Count, with no cell-centred correction); otherwise it is
    // two-dimensional.
    RescueArrayFragment* NewFragment2D(int iStart, int iCount, int jStart, int jCount) override;
    RescueArrayFragment* NewNullFragment3D(int iStart, int iCount, int jStart, int jCount,
                                           int kStart, int kCount) override;
    RescueArrayFragment* NewNullFragment2D(int iStart, int iCount, int jStart, int jCount) override;
    // The head, then NullValue, the lookup's id (its stored id without a
    // lookup) and, for write version 9, the values inline.
    void Write(FILE* stream) override;
    // Values in memory: the grid's value count and the values, the
    // fragments written over them. Not in memory but fragments: the old
    // file's values (null values without one) streamed through the
    // fragments, a later fragment winning where boxes overlap. Neither:
    // the count 0.
    void WritePropertyData(FILE* newFile, FILE* oldFile, int oldVersion) override;
    void ComputeMinMax(FILE* file, int version) override;
    void ReadPropertyData(FILE* file, int version) override;
    void WriteMinMax(FILE* stream) override;
    void ResetMinMax() override;
    void ReadMinMax(RescuePropertyValue& value) override;
    void ReleaseValues() override;
    int16_t ReverseValues() override;
    // ni * nj * nk must not exceed ValueLength; otherwise nothing changes
    // and the answer is 0.
    int16_t FlipValues3D(int flipI, int ni, int flipJ, int nj, int flipK, int nk) override;
    int16_t FlipValues2D(int flipI, int ni, int flipJ, int nj) override;

    // The fragment at an index, as its kind.
    RescueTypedFragment<T>* GetTypedFragment(int index) const;

    // --- fields, in the format's order -----------------------------------
    T NullValue{};
    T* Value = nullptr; // owned; null when not loaded
    int ValueLength = 0;
    T MinValue{};
    T MaxValue{};

protected:
    RescueTypedArray(RescueIOContext& context, FILE* stream);

private:
    RescueTypedFragment<T>* AddFragment(int dimensions, int iStart, int iCount, int jStart,
                                        int jCount, int kStart, int kCount);
    // The count a write of the values in memory gives the file: the grid's
    // value count, the null value standing in beyond ValueLength, while the
    // padded array fits the limits of one array and of one read (a grid's
    // counts come from the main file and may claim 2^31 values); beyond
    // them ValueLength, the values as they stand, with a message. Without
    // a grid, ValueLength.
    int WrittenCount();
    // Writes count elements: Value, then the null value beyond ValueLength.
    void WriteValues(FILE* stream, int64_t count, int coded);
    // What never stops a walk.
    struct NeverStop {
        bool operator()() const { return false; }
    };
    // Walks count positions (see the implementation); stop() is asked
    // before each part of a row and ends the walk when it answers true.
    template <class Fill, class Put, class Stop = NeverStop>
    void Stream(int64_t count, Fill&& fill, Put&& put, Stop&& stop = Stop{});
    template <class Fill, class Stop = NeverStop>
    void StreamOut(FILE* stream, int64_t count, Fill&& fill, Stop&& stop = Stop{});
    auto MemorySource();
    auto FileSource(RescueIOContext& context, FILE*& file, int coded, RunLengthReader<T>& reader);
    int16_t Finish();
};

extern template class RescueTypedArray<float>;
extern template class RescueTypedArray<int32_t>;
extern template class RescueTypedArray<uint8_t>;
extern template class RescueTypedArray<uint16_t>;
extern template class RescueTypedArray<RescueFloat2>;
extern template class RescueTypedArray<RescueFloat3>;

// 43: 32-bit floats; null values take part in the minimum and maximum.
class RescueArrayFloat final : public RescueTypedArray<float> {
public:
    RescueArrayFloat(RescueIOContext& context, FILE* stream) : RescueTypedArray(context, stream) {}
};

// 75: 32-bit signed ints.
class RescueArrayInt final : public RescueTypedArray<int32_t> {
public:
    RescueArrayInt(RescueIOContext& context, FILE* stream) : RescueTypedArray(context, stream) {}
};

// 40: unsigned bytes indexing a lookup.
class RescueArrayByte final : public RescueTypedArray<uint8_t> {
public:
    RescueArrayByte(RescueIOContext& context, FILE* stream) : RescueTypedArray(context, stream) {}
};

// 41: unsigned 16-bit values indexing a lookup.
class RescueArrayShort final : public RescueTypedArray<uint16_t> {
public:
    RescueArrayShort(RescueIOContext& context, FILE* stream) : RescueTypedArray(context, stream) {}
};

// 51: vectors of two floats (x, y).
class RescueArray2dVector final : public RescueTypedArray<RescueFloat2> {
public:
    RescueArray2dVector(RescueIOContext& context, FILE* stream)
        : RescueTypedArray(context, stream) {}
};

// 52: vectors of three floats (x, y, z).
class RescueArray3dVector final : public RescueTypedArray<RescueFloat3> {
public:
    RescueArray3dVector(RescueIOContext& context, FILE* stream)
        : RescueTypedArray(context, stream) {}
};
