#pragma once

#include "geometry/RescueArrayElement.h"

#include <cstdint>
#include <cstdio>

class RescueArray;
class RescueGrid;
class RescueIOContext;

// Incremental reader of a stored value sequence, one element per Next: the
// run-length coding of the value encoding when coded, else values one after
// the other. A run is kept as its value and the count still to give; a
// literal group is read through a buffer of fixed size, so nothing is
// allocated by a group's declared count. Markers: 253 a byte n and n
// values; 254 an unsigned n and n values; 255 an unsigned n and one value
// given n times; any other m one value given m times (0 reads a value and
// gives nothing).
template <class T> class RunLengthReader {
public:
    RunLengthReader() = default;
    ~RunLengthReader();
    RunLengthReader(const RunLengthReader&) = delete;
    RunLengthReader& operator=(const RunLengthReader&) = delete;

    // Clears the state. wanted is how many elements the caller will ask for
    // at most: a literal group is never read beyond it.
    void Reset(int64_t wanted = INT64_MAX);
    // Frees the buffer.
    void Release();
    // The next element; false when the stream ended or failed first.
    bool Next(RescueIOContext& context, FILE* stream, int coded, T& element) {
        if (coded && state == State::Run && remaining > 0) {
            --remaining;
            --wanted;
            element = runValue;
            return true;
        }
        if ((!coded || state == State::Literal) && cursor < count) {
            --wanted;
            element = buffer[cursor++];
            return true;
        }
        return NextGroup(context, stream, coded, element);
    }
    // The next n elements into out; the number given, fewer than n when the
    // stream ended or failed first.
    int64_t Read(RescueIOContext& context, FILE* stream, int coded, T* out, int64_t n);

private:
    enum class State { Empty, Run, Literal };
    // 256 KiB of elements: few large reads of a long literal group.
    static constexpr int kBuffer = static_cast<int>((256 * 1024) / sizeof(T));

    bool NextGroup(RescueIOContext& context, FILE* stream, int coded, T& element);
    bool Fill(RescueIOContext& context, FILE* stream, int64_t count);

    State state = State::Empty;
    T runValue{};
    int64_t remaining = 0; // elements of the current group still in the file or run
    int64_t wanted = INT64_MAX;
    T* buffer = nullptr;
    int count = 0;
    int cursor = 0;
};

// Incremental run-length writer: elements go in one by one and come out in
// exactly the bytes that the value encoding's run-length array writer gives
// for the same sequence. Runs of equal values are a count and the value;
// the values between them form literal groups, which are held until they
// end because their count precedes them (the buffer grows geometrically).
// In a binary file that can seek, a literal group longer than kHeldAtMost
// values goes out as it grows, its count written when it ends, so the
// buffer stays small.
template <class T> class RunLengthWriter {
public:
    RunLengthWriter() = default;
    ~RunLengthWriter();
    RunLengthWriter(const RunLengthWriter&) = delete;
    RunLengthWriter& operator=(const RunLengthWriter&) = delete;

    // Not coded: writes the element plainly.
    void Put(RescueIOContext& context, FILE* stream, int coded, T element) {
        if (coded && state == 1 && element == runValue) {
            ++runLength;
            return;
        }
        if (coded && state == 2 && literalCount + 1 < literalCapacity &&
            !(element == literal[literalCount - 1])) {
            literal[literalCount++] = element;
            return;
        }
        PutSlow(context, stream, coded, element);
    }
    // Coded: n elements, exactly as n calls of Put with coding on. Runs are
    // counted and literal stretches copied a block at a time.
    void PutBlock(RescueIOContext& context, FILE* stream, const T* elements, int64_t n);
    // Writes the pending run or literal group; the state is empty after it.
    void Flush(RescueIOContext& context, FILE* stream);
    // Empty state and no literal buffer.
    void Reset();

    static constexpr int64_t kHeldAtMost = 65536;

    // State, in the format's order: 0 empty, 1 run, 2 literal group.
    T* literal = nullptr;
    int64_t literalCount = 0;
    int64_t literalCapacity = 0;
    int64_t runLength = 0;
    T runValue{};
    int state = 0;
    // A long literal group on its way out: the values already written and
    // where its count goes (-1 while the whole group is held).
    int64_t writtenCount = 0;
    long countPosition = -1;

private:
    void PutSlow(RescueIOContext& context, FILE* stream, int coded, T element);
    // Makes room for one more value: grows the buffer, or writes all values
    // but the last of a long group.
    void Grow(RescueIOContext& context, FILE* stream);
    void WriteHeld(RescueIOContext& context, FILE* stream, int64_t count);
};

// The walk over the positions of an array's values in file order: i from
// the I axis's LowBound over its Count (less one when cell-centred), then j
// likewise, then k from the K axis's LowBound (-1 without a K axis), with
// no bound on k. A missing I or J axis counts as one position at 0.
struct RescueGridWalk {
    RescueGridWalk(const RescueGrid* grid, int16_t cellCentered);

    int64_t I() const { return iLow + i; }
    int64_t J() const { return jLow + j; }
    int64_t K() const { return k; }
    void Advance() { Advance(1); }
    // n positions on; n never passes the end of the current row.
    void Advance(int64_t n) {
        i += n;
        if (i == iExtent) {
            i = 0;
            if (++j == jExtent) {
                j = 0;
                ++k;
            }
        }
    }
    // How many positions from here to the end of the row, at most limit.
    int64_t RowPart(int64_t limit) const { return iExtent - i < limit ? iExtent - i : limit; }

    int64_t iLow = 0, jLow = 0;
    int64_t iExtent = 1, jExtent = 1;
    int64_t i = 0, j = 0, k = -1;
};

// A box of an array's values held in memory: I start <= i < I start +
// I count, likewise j and, for a three-dimensional fragment, k. Element
// (i, j, k) is stored at (i - iStart) + iCount * ((j - jStart) + jCount *
// (k - kStart)); a two-dimensional fragment ignores k. Created only by its
// array, which owns it in its fragment list.
class RescueArrayFragment {
public:
    virtual ~RescueArrayFragment();
    virtual void ReleaseValues() = 0;
    // Reads a property-file body (the stream positioned after the header and
    // the write counter) and keeps the elements that lie in the box. The box
    // starts as the null value.
    virtual void Read(FILE* stream, int version) = 0;

    RescueArrayFragment(const RescueArrayFragment&) = delete;
    RescueArrayFragment& operator=(const RescueArrayFragment&) = delete;

    bool Contains(int64_t i, int64_t j, int64_t k) const {
        return i >= iStart && i - iStart < iCount && ContainsRow(j, k);
    }
    // Whether the row of positions (any i, j, k) passes through the box.
    bool ContainsRow(int64_t j, int64_t k) const {
        if (j < jStart || j - jStart >= jCount) return false;
        return dimensions != 3 || (k >= kStart && k - kStart < kCount);
    }
    // The storage index of a position that Contains.
    int64_t IndexOf(int64_t i, int64_t j, int64_t k) const {
        int64_t index = (i - iStart) + int64_t{iCount} * (j - jStart);
        if (dimensions == 3) index += int64_t{iCount} * jCount * (k - kStart);
        return index;
    }

    RescueArray* owner; // not owned
    int dimensions;
    int iStart, iCount;
    int jStart, jCount;
    int kStart, kCount; // -1, -1 for a two-dimensional fragment
    // iCount * jCount (* kCount); 0 for a box with a negative count.
    int ElementCount = 0;

protected:
    // Throws "Fragment box too large" for a box of more than 2147483647
    // elements.
    RescueArrayFragment(RescueArray* owner, int dimensions, int iStart, int iCount, int jStart,
                        int jCount, int kStart, int kCount);
};

// The fragment of one element kind. values holds ElementCount elements, or
// is null until the fragment is filled (and stays null when the property
// file could not be read or holds no values).
template <class T> class RescueTypedFragment : public RescueArrayFragment {
public:
    RescueTypedFragment(RescueArray* owner, int dimensions, int iStart, int iCount, int jStart,
                        int jCount, int kStart, int kCount)
        : RescueArrayFragment(owner, dimensions, iStart, iCount, jStart, jCount, kStart, kCount) {}
    ~RescueTypedFragment() override;
    void ReleaseValues() override;
    void Read(FILE* stream, int version) override;

    // The stored element when (i, j(, k)) lies in the box and the fragment
    // has values, else defaultValue.
    T ValueAt(int i, int j, int k, T defaultValue) const;
    // Gives the fragment ElementCount elements, each the array's null value.
    void FillNull();
    // Fills the box from values in memory in the array's order (count
    // elements); positions beyond them keep the null value.
    void FillFrom(const T* source, int64_t count);

    T* values = nullptr; // owned

    // Elements of the file walked a row part at a time.
    static constexpr int64_t kRowPart = 1024;
    // Copies the elements of a part of a row (count elements from the walk's
    // position) that lie in the box.
    void Keep(const T* row, int64_t count, const RescueGridWalk& walk);

private:
    T NullValue() const;
};

class RescueArrayFragmentByte final : public RescueTypedFragment<uint8_t> {
public:
    using RescueTypedFragment::RescueTypedFragment;
};
class RescueArrayFragmentShort final : public RescueTypedFragment<uint16_t> {
public:
    using RescueTypedFragment::RescueTypedFragment;
};
class RescueArrayFragmentInt final : public RescueTypedFragment<int32_t> {
public:
    using RescueTypedFragment::RescueTypedFragment;
};
class RescueArrayFragmentFloat final : public RescueTypedFragment<float> {
public:
    using RescueTypedFragment::RescueTypedFragment;
};
class RescueArrayFragment2dVector final : public RescueTypedFragment<RescueFloat2> {
public:
    using RescueTypedFragment::RescueTypedFragment;
};
class RescueArrayFragment3dVector final : public RescueTypedFragment<RescueFloat3> {
public:
    using RescueTypedFragment::RescueTypedFragment;
};
