#include "geometry/RescueArrayFragment.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTypedArray.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

template <class T> T* AllocateElements(int64_t count) {
    return static_cast<T*>(RescueAllocateBulk(static_cast<size_t>(count) * sizeof(T)));
}

} // namespace

// ---------------------------------------------------------------------------
// RunLengthReader

template <class T> RunLengthReader<T>::~RunLengthReader() {
    Release();
}

template <class T> void RunLengthReader<T>::Reset(int64_t wantedCount) {
    state = State::Empty;
    runValue = T{};
    remaining = 0;
    wanted = wantedCount;
    count = 0;
    cursor = 0;
}

template <class T> void RunLengthReader<T>::Release() {
    RescueReleaseBulk(buffer);
    buffer = nullptr;
    count = 0;
    cursor = 0;
}

// Reads up to n elements plainly into the buffer, never more than the
// caller still wants (at least one, so a caller asking beyond its count
// still advances).
template <class T>
bool RunLengthReader<T>::Fill(RescueIOContext& context, FILE* stream, int64_t n) {
    if (!buffer) buffer = AllocateElements<T>(kBuffer);
    int64_t take = n < kBuffer ? n : kBuffer;
    if (wanted < take) take = wanted > 0 ? wanted : 1;
    RescueElementTraits<T>::ReadMany(context, buffer, static_cast<int>(take), 0, stream);
    count = 0;
    cursor = 0;
    if (context.StreamFailed()) return false;
    count = static_cast<int>(take);
    return true;
}

template <class T>
bool RunLengthReader<T>::NextGroup(RescueIOContext& context, FILE* stream, int coded, T& element) {
    using Traits = RescueElementTraits<T>;
    if (!coded) {
        if (!Fill(context, stream, kBuffer)) return false;
        element = buffer[cursor++];
        --wanted;
        return true;
    }
    for (;;) {
        if (state == State::Run && remaining > 0) {
            --remaining;
            --wanted;
            element = runValue;
            return true;
        }
        if (state == State::Literal) {
            if (cursor < count) {
                --wanted;
                element = buffer[cursor++];
                return true;
            }
            if (remaining > 0) {
                if (!Fill(context, stream, remaining)) return false;
                remaining -= count;
                continue;
            }
        }
        // The next group.
        state = State::Empty;
        count = 0;
        cursor = 0;
        if (context.StreamFailed()) return false;
        const uint8_t marker = context.ReadByte(stream);
        if (context.StreamFailed()) return false;
        if (marker == 253 || marker == 254) {
            const uint32_t n =
                marker == 253 ? context.ReadByte(stream) : context.ReadUnsigned(stream);
            if (context.StreamFailed()) return false;
            state = State::Literal;
            remaining = n;
            continue;
        }
        const uint32_t n = marker == 255 ? context.ReadUnsigned(stream) : marker;
        const T value = Traits::ReadOne(context, stream);
        if (context.StreamFailed()) return false;
        // A group of no values (marker 0) reads its value and gives nothing.
        state = State::Run;
        runValue = value;
        remaining = n;
    }
}

template <class T>
int64_t RunLengthReader<T>::Read(RescueIOContext& context, FILE* stream, int coded, T* out,
                                 int64_t n) {
    int64_t given = 0;
    while (given < n) {
        if (coded && state == State::Run && remaining > 0) {
            const int64_t take = remaining < n - given ? remaining : n - given;
            for (int64_t q = 0; q < take; ++q) out[given + q] = runValue;
            remaining -= take;
            wanted -= take;
            given += take;
            continue;
        }
        if ((!coded || state == State::Literal) && cursor < count) {
            const int64_t left = count - cursor;
            const int64_t take = left < n - given ? left : n - given;
            std::memcpy(out + given, buffer + cursor, static_cast<size_t>(take) * sizeof(T));
            cursor += static_cast<int>(take);
            wanted -= take;
            given += take;
            continue;
        }
        if (!NextGroup(context, stream, coded, out[given])) break;
        ++given;
    }
    return given;
}

// ---------------------------------------------------------------------------
// RunLengthWriter

template <class T> RunLengthWriter<T>::~RunLengthWriter() {
    RescueReleaseBulk(literal);
}

template <class T> void RunLengthWriter<T>::Reset() {
    RescueReleaseBulk(literal);
    literal = nullptr;
    literalCount = 0;
    literalCapacity = 0;
    runLength = 0;
    runValue = T{};
    state = 0;
    writtenCount = 0;
    countPosition = -1;
}

// Writes the first count held values plainly.
template <class T>
void RunLengthWriter<T>::WriteHeld(RescueIOContext& context, FILE* stream, int64_t count) {
    for (int64_t done = 0; done < count;) {
        const int64_t part = count - done < (1 << 20) ? count - done : (1 << 20);
        RescueElementTraits<T>::WriteMany(context, literal + done, static_cast<int>(part), 0,
                                          stream);
        done += part;
    }
}

template <class T> void RunLengthWriter<T>::Grow(RescueIOContext& context, FILE* stream) {
    if (literalCount + 1 < literalCapacity) return;
    if (state == 2 && literalCapacity >= kHeldAtMost && context.BinaryFlag && countPosition != -2) {
        if (countPosition == -1) {
            // The group has more than 250 values whatever follows (at most
            // its last value can still start a run): its header is 254 and
            // a count, written when the group ends.
            context.WriteByte(254, stream);
            countPosition = std::ftell(stream);
            if (countPosition >= 0) context.WriteUnsigned(0, stream);
        }
        if (countPosition >= 0) {
            // All but the last value go out; the last may yet start a run.
            WriteHeld(context, stream, literalCount - 1);
            writtenCount += literalCount - 1;
            literal[0] = literal[literalCount - 1];
            literalCount = 1;
            return;
        }
        // A stream without positions: the marker is out, the rest of the
        // group is held and its count follows the marker in order.
        countPosition = -2;
    }
    // Doubling keeps the copying linear in the group's size.
    const int64_t capacity = literalCapacity ? literalCapacity * 2 : 256;
    literal = static_cast<T*>(RescueGrowBulk(literal, static_cast<size_t>(literalCount) * sizeof(T),
                                             static_cast<size_t>(capacity) * sizeof(T)));
    literalCapacity = capacity;
}

template <class T>
void RunLengthWriter<T>::PutSlow(RescueIOContext& context, FILE* stream, int coded, T element) {
    if (!coded) {
        RescueElementTraits<T>::WriteOne(context, element, stream);
        return;
    }
    switch (state) {
    case 0:
        runValue = element;
        runLength = 1;
        state = 1;
        return;
    case 1:
        if (element == runValue) {
            ++runLength;
            return;
        }
        if (runLength > 1) {
            Flush(context, stream);
            runValue = element;
            runLength = 1;
            state = 1;
            return;
        }
        if (literalCapacity < 2) Grow(context, stream);
        literal[0] = runValue;
        literal[1] = element;
        literalCount = 2;
        state = 2;
        return;
    default:
        if (element == literal[literalCount - 1]) {
            // The group's last value starts a run of two. The run keeps that
            // first value, as the array writer does (0 and -0 compare equal
            // but are different bytes).
            const T first = literal[--literalCount];
            Flush(context, stream);
            runValue = first;
            runLength = 2;
            state = 1;
            return;
        }
        Grow(context, stream);
        literal[literalCount++] = element;
        return;
    }
}

namespace {

// Whether any of the four elements at v equals the one at w (the same
// positions shifted), compared as numbers of their type: a NaN equals
// nothing, 0 equals -0. Float and int elements, where SSE2 is there.
template <class T>
constexpr bool kFourAtATime =
#if defined(__SSE2__)
    std::is_same_v<T, float> || std::is_same_v<T, int32_t>;
#else
    false;
#endif

#if defined(__SSE2__)
template <class T> inline bool AnyEqual4(const T* v, const T* w) {
    if constexpr (std::is_same_v<T, float>) {
        return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(v), _mm_loadu_ps(w))) != 0;
    } else {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) != 0;
    }
}
// Whether any of the four elements at v differs from value.
template <class T> inline bool AnyOther4(const T* v, T value) {
    if constexpr (std::is_same_v<T, float>) {
        return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(v), _mm_set1_ps(value))) != 0xf;
    } else {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_set1_epi32(value))) != 0xffff;
    }
}
#endif

// The first position e in [from, end) whose element equals the one before
// it (before `from`: previous), or end.
template <class T> int64_t FirstRepeat(const T* v, int64_t from, int64_t end, T previous) {
    if (from >= end) return end;
    if (v[from] == previous) return from;
    int64_t e = from + 1;
#if defined(__SSE2__)
    if constexpr (kFourAtATime<T>) {
        for (; e + 8 <= end; e += 8) {
            if (AnyEqual4(v + e, v + e - 1) || AnyEqual4(v + e + 4, v + e + 3)) break;
        }
    }
#endif
    for (; e < end; ++e)
        if (v[e] == v[e - 1]) return e;
    return end;
}

// The first position e in [from, end) whose element differs from value, or
// end.
template <class T> int64_t RunStop(const T* v, int64_t from, int64_t end, T value) {
    int64_t e = from;
#if defined(__SSE2__)
    if constexpr (kFourAtATime<T>) {
        for (; e + 8 <= end; e += 8) {
            if (AnyOther4(v + e, value) || AnyOther4(v + e + 4, value)) break;
        }
    }
#endif
    for (; e < end; ++e)
        if (!(v[e] == value)) return e;
    return end;
}

} // namespace

template <class T>
void RunLengthWriter<T>::PutBlock(RescueIOContext& context, FILE* stream, const T* v, int64_t n) {
    int64_t q = 0;
    while (q < n) {
        if (state == 1) {
            // The run goes on as long as the elements equal its value.
            const int64_t e = RunStop(v, q, n, runValue);
            runLength += e - q;
            q = e;
        } else if (state == 2 && literalCount > 0) {
            // The group takes elements up to the first that repeats the one
            // before it, while the buffer has room (Put's own condition).
            const int64_t room = literalCapacity - 1 - literalCount;
            const int64_t limit = room < n - q ? q + room : n;
            if (limit > q) {
                const int64_t e = FirstRepeat(v, q, limit, literal[literalCount - 1]);
                std::memcpy(literal + literalCount, v + q, static_cast<size_t>(e - q) * sizeof(T));
                literalCount += e - q;
                q = e;
            }
        }
        if (q == n) return;
        PutSlow(context, stream, 1, v[q++]);
    }
}

template <class T> void RunLengthWriter<T>::Flush(RescueIOContext& context, FILE* stream) {
    using Traits = RescueElementTraits<T>;
    if (state == 1) {
        if (runLength <= 250) {
            context.WriteByte(static_cast<uint8_t>(runLength), stream);
        } else {
            context.WriteByte(255, stream);
            context.WriteUnsigned(static_cast<uint32_t>(runLength), stream);
        }
        Traits::WriteOne(context, runValue, stream);
    } else if (state == 2 && countPosition >= 0) {
        // A long group: the rest of its values, then its count in its place.
        WriteHeld(context, stream, literalCount);
        const int64_t total = writtenCount + literalCount;
        std::fseek(stream, countPosition, SEEK_SET);
        context.WriteUnsigned(static_cast<uint32_t>(total), stream);
        std::fseek(stream, 0, SEEK_END);
    } else if (state == 2) {
        if (countPosition == -2) {
            context.WriteUnsigned(static_cast<uint32_t>(literalCount), stream);
        } else if (literalCount == 1) {
            context.WriteByte(1, stream);
        } else if (literalCount <= 250) {
            context.WriteByte(253, stream);
            context.WriteByte(static_cast<uint8_t>(literalCount), stream);
        } else {
            context.WriteByte(254, stream);
            context.WriteUnsigned(static_cast<uint32_t>(literalCount), stream);
        }
        WriteHeld(context, stream, literalCount);
    }
    state = 0;
    runLength = 0;
    literalCount = 0;
    writtenCount = 0;
    countPosition = -1;
}

template class RunLengthReader<float>;
template class RunLengthReader<int32_t>;
template class RunLengthReader<uint8_t>;
template class RunLengthReader<uint16_t>;
template class RunLengthReader<RescueFloat2>;
template class RunLengthReader<RescueFloat3>;
template class RunLengthWriter<float>;
template class RunLengthWriter<int32_t>;

// ---------------------------------------------------------------------------
// The walk over an array's positions

RescueGridWalk::RescueGridWalk(const RescueGrid* grid, int16_t cellCentered) {
    if (!grid) return;
    auto extent = [cellCentered](const RescueGridAxis* axis) {
        int64_t count = axis->Count;
        if (cellCentered && count > 1) --count;
        return count < 1 ? int64_t{1} : count;
    };
    if (const RescueGridAxis* axis = grid->GetAxis(0)) {
        iLow = axis->LowBound;
        iExtent = extent(axis);
    }
    if (const RescueGridAxis* axis = grid->GetAxis(1)) {
        jLow = axis->LowBound;
        jExtent = extent(axis);
    }
    const RescueGridAxis* kAxis = grid->GetAxis(2);
    k = kAxis ? kAxis->LowBound : -1;
}

// ---------------------------------------------------------------------------
// Fragments

RescueArrayFragment::RescueArrayFragment(RescueArray* ownerArray, int dims, int is, int ic, int js,
                                         int jc, int ks, int kc)
    : owner(ownerArray), dimensions(dims), iStart(is), iCount(ic), jStart(js), jCount(jc),
      kStart(ks), kCount(kc) {
    if (ic < 0 || jc < 0 || (dims == 3 && kc < 0)) return;
    int64_t elements = int64_t{ic} * jc;
    if (dims == 3 && elements <= INT_MAX) elements *= kc;
    if (elements > INT_MAX) throw RescueException("Fragment box too large");
    ElementCount = static_cast<int>(elements);
}

RescueArrayFragment::~RescueArrayFragment() = default;

template <class T> RescueTypedFragment<T>::~RescueTypedFragment() {
    RescueReleaseBulk(values);
}

template <class T> void RescueTypedFragment<T>::ReleaseValues() {
    RescueReleaseBulk(values);
    values = nullptr;
}

template <class T> T RescueTypedFragment<T>::NullValue() const {
    return static_cast<const RescueTypedArray<T>*>(owner)->NullValue;
}

template <class T> T RescueTypedFragment<T>::ValueAt(int i, int j, int k, T defaultValue) const {
    if (!values || !Contains(i, j, k)) return defaultValue;
    return values[IndexOf(i, j, k)];
}

template <class T> void RescueTypedFragment<T>::FillNull() {
    if (ElementCount <= 0) return;
    if (!values) values = AllocateElements<T>(ElementCount);
    const T null = NullValue();
    for (int n = 0; n < ElementCount; ++n) values[n] = null;
}

template <class T> void RescueTypedFragment<T>::FillFrom(const T* source, int64_t count) {
    FillNull();
    const auto* array = static_cast<const RescueTypedArray<T>*>(owner);
    if (!values || !source || !array->grid) return;
    const int cap = array->GridValueCount();
    if (count > cap) count = cap;
    const RescueGridWalk start(array->grid, array->CellCentered);
    if (dimensions == 3) {
        // Each box position maps straight to its place in the array.
        for (int64_t k = kStart; k - kStart < kCount; ++k) {
            const int64_t lk = k - start.k;
            if (lk < 0) continue;
            for (int64_t j = jStart; j - jStart < jCount; ++j) {
                const int64_t lj = j - start.jLow;
                if (lj < 0 || lj >= start.jExtent) continue;
                for (int64_t i = iStart; i - iStart < iCount; ++i) {
                    const int64_t li = i - start.iLow;
                    if (li < 0 || li >= start.iExtent) continue;
                    const int64_t p = li + start.iExtent * (lj + start.jExtent * lk);
                    if (p < count) values[IndexOf(i, j, k)] = source[p];
                }
            }
        }
        return;
    }
    // A two-dimensional box takes every K layer in turn, the last one
    // winning, as a read of the file does.
    RescueGridWalk walk = start;
    for (int64_t p = 0; p < count;) {
        const int64_t part = walk.RowPart(count - p);
        Keep(source + p, part, walk);
        p += part;
        walk.Advance(part);
    }
}

template <class T> void RescueTypedFragment<T>::Read(FILE* stream, int version) {
    auto* array = static_cast<RescueTypedArray<T>*>(owner);
    RescueIOContext& context = array->IOContext();
    int64_t n = context.ReadInt(stream);
    if (context.StreamFailed()) return;
    if (n < 0) {
        context.SetStreamFailure();
        return;
    }
    if (n == 0) return;
    FillNull();
    if (!values || !array->grid) return;
    // Positions beyond the grid's values are not kept by any array.
    const int cap = array->GridValueCount();
    if (n > cap) n = cap;
    const int coded = RescueElementTraits<T>::RunLength && version > 1 ? 1 : 0;
    RunLengthReader<T> reader;
    reader.Reset(n);
    // k only grows along the walk: a three-dimensional box is complete
    // once the walk has passed its last layer.
    const int64_t lastK = dimensions == 3 ? int64_t{kStart} + kCount - 1 : INT64_MAX;
    RescueGridWalk walk(array->grid, array->CellCentered);
    T row[kRowPart];
    for (int64_t p = 0; p < n && walk.K() <= lastK;) {
        const int64_t part = walk.RowPart(n - p < kRowPart ? n - p : kRowPart);
        const int64_t got = reader.Read(context, stream, coded, row, part);
        Keep(row, got, walk);
        if (got < part) break;
        p += part;
        walk.Advance(part);
    }
}

// Keeps the elements of a row part that lie in the box.
template <class T>
void RescueTypedFragment<T>::Keep(const T* row, int64_t count, const RescueGridWalk& walk) {
    if (!ContainsRow(walk.J(), walk.K())) return;
    const int64_t first = walk.I();
    const int64_t from = first > iStart ? first : iStart;
    const int64_t end =
        first + count < int64_t{iStart} + iCount ? first + count : int64_t{iStart} + iCount;
    if (from >= end) return;
    std::memcpy(values + IndexOf(from, walk.J(), walk.K()), row + (from - first),
                static_cast<size_t>(end - from) * sizeof(T));
}

template class RescueTypedFragment<float>;
template class RescueTypedFragment<int32_t>;
template class RescueTypedFragment<uint8_t>;
template class RescueTypedFragment<uint16_t>;
template class RescueTypedFragment<RescueFloat2>;
template class RescueTypedFragment<RescueFloat3>;
