/*
 * Implements the typed property array for six element kinds: the record's own fields (null value,
 * lookup id, keyed min/max block, and values inline before version 12), the property-file body,
 * min/max, reversal and flips, and the creation of fragments. Writing a body goes one of three
 * ways: values in memory written plainly or padded, values in memory with fragments laid over
 * them, or fragments laid over the values streamed from the old file. Overlays go through Stream,
 * which walks the grid a part of a row at a time and takes each position from the last fragment in
 * list order that covers it. Counts written or computed are held to the grid's value count.
 */
#include "geometry/RescueTypedArray.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueValueEncoding.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGrid.h"
#include "model/RescueLookup.h"
#include "model/RescueModel.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// The record a property file's values are named by when they pass a limit.
constexpr const char* kPropertyArray = "property array";
// Values in memory fewer than a grid too large to pad them to: the array's
// id, the grid's value count, and the limits of one array and of one read.
constexpr const char* kPaddingRefused =
    "Property array %d: its grid's %lld values are more than one array (limit %lld bytes) or "
    "one read (limit %lld bytes) may hold; its values were written as they stand, without "
    "padding.";
// Fragments over a property file without values, on a grid too large to
// pad to: the same fields.
constexpr const char* kStreamRefused =
    "Property array %d: its property file holds no values and its grid's %lld values are more "
    "than one array (limit %lld bytes) or one read (limit %lld bytes) may hold; its fragments "
    "were not written.";

// Maps each element kind to the fragment class AddFragment creates. A kind without a
// specialization fails to compile wherever AddFragment is instantiated for it.
template <class T> struct FragmentKind;
template <> struct FragmentKind<float> { using Type = RescueArrayFragmentFloat; };
template <> struct FragmentKind<int32_t> { using Type = RescueArrayFragmentInt; };
template <> struct FragmentKind<uint8_t> { using Type = RescueArrayFragmentByte; };
template <> struct FragmentKind<uint16_t> { using Type = RescueArrayFragmentShort; };
template <> struct FragmentKind<RescueFloat2> { using Type = RescueArrayFragment2dVector; };
template <> struct FragmentKind<RescueFloat3> { using Type = RescueArrayFragment3dVector; };

// Callers pass only positive counts. The byte size is count times sizeof(T), computed in size_t.
template <class T> T* AllocateElements(int64_t count) {
    return static_cast<T*>(RescueAllocateBulk(static_cast<size_t>(count) * sizeof(T)));
}

// Collects the minimum and maximum of a sequence by the kind's rule.
template <class T> struct MinMaxCollector {
    using Traits = RescueElementTraits<T>;
    // When the kind's MinMaxTakesNulls is false, values equal to the null value are skipped. The
    // first value taken seeds both ends. Example: null -999 and values -999, 3, 7, 1 give low 1,
    // high 7. If nothing is taken, taken stays false and the caller keeps its old min and max.
    explicit MinMaxCollector(const T& nullValue) : null(nullValue) {}
    void Take(const T& v) {
        if (!Traits::MinMaxTakesNulls && v == null) return;
        if (!taken) {
            low = v;
            high = v;
            taken = true;
            return;
        }
        Traits::Lower(low, v);
        Traits::Raise(high, v);
    }
    T null;
    T low{};
    T high{};
    bool taken = false;
};

// Plain writing through a block, so that a stream of elements reaches the
// file through the context's array writer.
template <class T> class PlainBlockWriter {
public:
    // Buffers up to kBlock elements and hands each full block to WriteMany uncoded. The destructor
    // writes the last partial block, so the writer must go out of scope before anything else is
    // written to the stream.
    PlainBlockWriter(RescueIOContext& c, FILE* s) : context(c), stream(s) { block.reserve(kBlock); }
    ~PlainBlockWriter() { Flush(); }
    void Put(const T& v) {
        block.push_back(v);
        if (block.size() == kBlock) Flush();
    }
    void Flush() {
        if (block.empty()) return;
        RescueElementTraits<T>::WriteMany(context, block.data(), static_cast<int>(block.size()), 0,
                                          stream);
        block.clear();
    }

private:
    static constexpr size_t kBlock = 4096;
    RescueIOContext& context;
    FILE* stream;
    std::vector<T> block;
};

// Reversal and flips of whole elements, for the vector kinds.
template <class T> void ReverseRange(T* v, int64_t n) {
    // Swaps from both ends inward; n of 0 or 1 leaves the range as it is.
    for (int64_t a = 0, b = n - 1; a < b; ++a, --b) {
        T t = v[a];
        v[a] = v[b];
        v[b] = t;
    }
}

template <class T> void SwapRanges(T* a, T* b, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        T t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Layout is i fastest, then j, then k; row is ni elements and layer is ni*nj. flipI reverses each
// of the nj*nk rows, flipJ swaps row a with row nj-1-a inside each layer, and flipK swaps whole
// layers. Example: ni 2, nj 3, nk 1 with flipJ swaps rows 0 and 2 and leaves row 1.
template <class T>
void FlipElements(T* v, int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    const int64_t row = ni;
    const int64_t layer = row * nj;
    // Each flag counts only by its low byte, so 256 counts as off.
    if (static_cast<uint8_t>(flipI)) {
        for (int64_t r = 0; r < int64_t{nj} * nk; ++r) ReverseRange(v + r * row, row);
    }
    if (static_cast<uint8_t>(flipJ)) {
        for (int64_t k = 0; k < nk; ++k) {
            T* base = v + k * layer;
            for (int64_t a = 0, b = nj - 1; a < b; ++a, --b)
                SwapRanges(base + a * row, base + b * row, row);
        }
    }
    if (static_cast<uint8_t>(flipK)) {
        for (int64_t a = 0, b = nk - 1; a < b; ++a, --b)
            SwapRanges(v + a * layer, v + b * layer, layer);
    }
}

// The value encoding's reversal and flips for the scalar kinds, whole
// elements for the vectors.
void Reverse(float* v, int n) {
    RescueReverseFloats(v, n);
}
void Reverse(int32_t* v, int n) {
    RescueReverseInts(v, n);
}
void Reverse(uint8_t* v, int n) {
    RescueReverseBytes(v, n);
}
void Reverse(uint16_t* v, int n) {
    RescueReverseShorts(v, n);
}
// The non-template overloads above are exact matches and win, so only RescueFloat2 and
// RescueFloat3 reach this template. The same holds for Flip below.
template <class V> void Reverse(V* v, int n) {
    ReverseRange(v, n);
}

void Flip(float* v, int fi, int ni, int fj, int nj, int fk, int nk) {
    RescueFlip3DFloats(v, fi, ni, fj, nj, fk, nk);
}
void Flip(int32_t* v, int fi, int ni, int fj, int nj, int fk, int nk) {
    RescueFlip3DInts(v, fi, ni, fj, nj, fk, nk);
}
void Flip(uint8_t* v, int fi, int ni, int fj, int nj, int fk, int nk) {
    RescueFlip3DBytes(v, fi, ni, fj, nj, fk, nk);
}
void Flip(uint16_t* v, int fi, int ni, int fj, int nj, int fk, int nk) {
    RescueFlip3DShorts(v, fi, ni, fj, nj, fk, nk);
}
template <class V> void Flip(V* v, int fi, int ni, int fj, int nj, int fk, int nk) {
    FlipElements(v, fi, ni, fj, nj, fk, nk);
}

} // namespace

// ---------------------------------------------------------------------------
// Record

template <class T>
RescueTypedArray<T>::RescueTypedArray(RescueIOContext& context, FILE* stream)
    : RescueArray(context, stream) {
    // Field order after the base record: a keyed block from version 37 on, then the null value,
    // then the lookup id for kinds that have one, then inline values before version 12. Write
    // produces the same order.
    typeCode = Traits::TypeCode;
    if (context.ReadFileVersion >= 37 && !context.StreamFailed()) {
        // Keys other than dirtyMinMax and minMax are passed over without effect.
        RescueReadKeyedBlock(context, stream, [this](const char* key, RescuePropertyValue& value) {
            if (std::strcmp(key, "dirtyMinMax") == 0) {
                dirtyMinMax = static_cast<int16_t>(value.ReadUShort());
            } else if (std::strcmp(key, "minMax") == 0) {
                RescueTypedArray::ReadMinMax(value);
            }
        });
    }
    NullValue = Traits::ReadOne(context, stream);
    if constexpr (Traits::HasLookup) this->lookupId = context.ReadInt(stream);
    if constexpr (Traits::InlineValues) {
        if (context.ReadFileVersion < 12 && !context.StreamFailed()) {
            const int count = context.ReadInt(stream);
            // A count of zero or less leaves Value null and ValueLength 0.
            if (count > 0 && !context.StreamFailed()) {
                // Before allocating, the stream must still hold count times the kind's minimum
                // byte size. Otherwise the stream is marked failed and nothing is allocated, so a
                // damaged count cannot size memory.
                if (!context.CanHold(stream, int64_t{count} * Traits::MinBytes(context))) {
                    context.SetStreamFailure();
                } else {
                    Value = AllocateElements<T>(count);
                    Traits::ReadMany(context, Value, count, 0, stream);
                    ValueLength = count;
                }
            }
        }
    }
}

template <class T> RescueTypedArray<T>::~RescueTypedArray() {
    RescueReleaseBulk(Value);
    Value = nullptr;
}

// Only this kind's type code and the generic object code answer 1; every other code answers 0.
template <class T> int16_t RescueTypedArray<T>::IsA(int code) {
    return code == Traits::TypeCode || code == RescueTypeObject ? 1 : 0;
}

// The lookup is cleared first, so it stays null when the owner is not a model, the model has no
// lookup list, the id is not found, or the object found is not a lookup.
template <class T> void RescueTypedArray<T>::Relink(RescueObject* owner) {
    if constexpr (Traits::HasLookup) {
        this->lookup = nullptr;
        if (owner && owner->IsA(RescueTypeModel)) {
            auto* m = static_cast<RescueModel*>(owner);
            RescueObject* found = m->Lookups ? m->Lookups->FindById(this->lookupId) : nullptr;
            if (found && found->IsA(RescueTypeLookup))
                this->lookup = static_cast<RescueLookup*>(found);
        }
    }
    RescueArray::Relink(owner);
}

template <class T> int16_t RescueTypedArray<T>::HasValues() {
    return Value ? 1 : 0;
}

template <class T> void RescueTypedArray<T>::Write(FILE* stream) {
    RescueArray::Write(stream);
    RescueIOContext& c = ioContext;
    Traits::WriteOne(c, NullValue, stream);
    if constexpr (Traits::HasLookup) {
        // The linked lookup's id takes precedence over the stored id, so a relinked lookup is what
        // gets recorded.
        c.WriteInt(this->lookup ? this->lookup->id : this->lookupId, stream);
    }
    if constexpr (Traits::InlineValues) {
        // Before version 12 the values follow the record.
        if (c.FileVersion >= 12) return;
        // Values read here only for this write are released again at the end, so memory holds no
        // more than it did before the write.
        bool readHere = false;
        if (!Value && model) {
            const int16_t binary = c.BinaryFlag;
            const int readVersion = c.ReadFileVersion;
            // The newest values: the file this session last wrote, else
            // the source's.
            ReadPropertyFile(model->DataBasePath(id), 0, nullptr);
            // The binary flag and read version are restored after the read, so the record write
            // carries on with the settings it began with.
            c.BinaryFlag = binary;
            c.ReadFileVersion = readVersion;
            readHere = Value != nullptr;
        }
        if (Value) {
            // WrittenCount pads to the grid's value count when it can, so an inline array is
            // written at the grid's size.
            const int count = WrittenCount();
            c.WriteInt(count, stream);
            WriteValues(stream, count, 0);
        } else {
            c.WriteInt(0, stream);
        }
        if (readHere) ReleaseValues();
    }
}

// ---------------------------------------------------------------------------
// Property-file body

template <class T> void RescueTypedArray<T>::ReadPropertyData(FILE* file, int version) {
    RescueIOContext& c = ioContext;
    // Old values are released first, so a failed or empty read leaves none.
    ReleaseValues();
    const int stored = c.ReadInt(file);
    if (c.StreamFailed()) return;
    if (stored < 0) {
        c.SetStreamFailure();
        return;
    }
    ValueLength = 0;
    // A run-length group can stand for 2^32 - 1 values, so the file's size
    // does not bound the count: the grid's value count does.
    const int cap = GridValueCount();
    // Example: stored 5000 on a grid of 4000 values reads 4000. Without a grid (cap -1) all 5000
    // are read.
    const int count = cap >= 0 && stored > cap ? cap : stored;
    if (count == 0) return;
    // Coding applies only to run-length kinds in bodies of version 2 or later.
    const int coded = Traits::RunLength && version > 1 ? 1 : 0;
    // Least bytes the rest of the file must hold: none for coded values on a grid, one byte per
    // value for coded values without a grid, and count times the minimum element size for plain
    // values.
    const int64_t leastBytes = coded ? (cap >= 0 ? 0 : count) : count * Traits::MinBytes(c);
    if (!c.CanHold(file, leastBytes) || !c.ArrayFitsLimit(count, sizeof(T))) {
        c.SetStreamFailure();
        return;
    }
    if constexpr (Traits::RunLength) {
        // Coded values take memory as they are decoded: a short body keeps
        // the values it holds, and the null value stands for the rest.
        if (coded) {
            if constexpr (std::is_same_v<T, float>) {
                // ValueLength is the number actually decoded, which can be less than count when
                // the body ends early.
                ValueLength = static_cast<int>(c.ReadFloatArrayGrowing(
                    Value, count, coded, file, RescueGrowBulk, kPropertyArray));
            } else {
                ValueLength = static_cast<int>(c.ReadIntArrayGrowing(
                    Value, count, coded, file, RescueGrowBulk, kPropertyArray));
            }
            return;
        }
    }
    // A refused claim returns with Value null and ValueLength 0.
    if (!c.ClaimArray(count, sizeof(T), kPropertyArray)) return;
    Value = AllocateElements<T>(count);
    Traits::ReadMany(c, Value, count, coded, file);
    ValueLength = count;
}

template <class T> void RescueTypedArray<T>::WriteValues(FILE* stream, int64_t count, int coded) {
    RescueIOContext& c = ioContext;
    // A count of zero or less writes nothing.
    if (count <= 0) return;
    // Values beyond count are not written. Example: ValueLength 120 with count 100 writes the
    // first 100.
    if (ValueLength >= count) {
        Traits::WriteMany(c, Value, static_cast<int>(count), coded, stream);
        return;
    }
    // Fewer values than the grid holds: the null value fills the rest.
    if constexpr (Traits::RunLength) {
        // Coded output goes through MemorySource so the null padding joins the runs. StreamOut
        // also lays any fragment with values over the result.
        if (coded) {
            StreamOut(stream, count, MemorySource());
            return;
        }
    }
    // Example: ValueLength 6 with count 10 writes 6 values and then 4 null values. The
    // PlainBlockWriter flushes when it goes out of scope.
    if (ValueLength > 0) Traits::WriteMany(c, Value, ValueLength, 0, stream);
    PlainBlockWriter<T> rest(c, stream);
    for (int64_t p = ValueLength; p < count; ++p) rest.Put(NullValue);
}

// Walks count positions in file order a part of a row at a time: fill(out,
// n) gives the next n stored elements, every fragment holding a position
// overrides it in list order, and put() receives each result.
template <class T>
template <class Fill, class Put, class Stop>
void RescueTypedArray<T>::Stream(int64_t count, Fill&& fill, Put&& put, Stop&& stop) {
    // Only fragments that hold values take part. Their order in this list decides which one wins
    // where they overlap.
    std::vector<const RescueTypedFragment<T>*> boxes;
    for (int n = 0; n < FragmentCount(); ++n) {
        const RescueTypedFragment<T>* fragment = GetTypedFragment(n);
        if (fragment && fragment->values) boxes.push_back(fragment);
    }
    constexpr int64_t kPart = RescueTypedFragment<T>::kRowPart;
    T row[kPart];
    RescueGridWalk walk(grid, CellCentered);
    // stop is checked before each part, so a stop takes effect at a part boundary.
    for (int64_t p = 0; p < count && !stop();) {
        const int64_t part = walk.RowPart(count - p < kPart ? count - p : kPart);
        fill(row, part);
        const int64_t first = walk.I();
        for (const RescueTypedFragment<T>* box : boxes) {
            if (!box->ContainsRow(walk.J(), walk.K())) continue;
            // The part covers positions [first, first+part), and the fragment's overlap with it is
            // written into row. Example: part 0..9 with a fragment of iStart 4 and iCount 3
            // overwrites row[4..6].
            const int64_t from = first > box->iStart ? first : box->iStart;
            const int64_t boxEnd = int64_t{box->iStart} + box->iCount;
            const int64_t end = first + part < boxEnd ? first + part : boxEnd;
            for (int64_t i = from; i < end; ++i)
                row[i - first] = box->values[box->IndexOf(i, walk.J(), walk.K())];
        }
        // The put form is chosen at compile time: a block callback receives the whole part, and
        // any other callback receives one element at a time.
        if constexpr (std::is_invocable_v<Put&, const T*, int64_t>) {
            put(static_cast<const T*>(row), part);
        } else {
            for (int64_t q = 0; q < part; ++q) put(row[q]);
        }
        p += part;
        walk.Advance(part);
    }
}

// Streams count elements into the file: floats and ints through the
// array's run-length writer (coding on), the other kinds plainly.
template <class T>
template <class Fill, class Stop>
void RescueTypedArray<T>::StreamOut(FILE* stream, int64_t count, Fill&& fill, Stop&& stop) {
    RescueIOContext& c = ioContext;
    if constexpr (Traits::RunLength) {
        // The run-length writer is member state. It is reset before use and after the final flush
        // so that no run carries into the next write.
        auto& w = this->writer;
        w.Reset();
        Stream(
            count, fill, [&](const T* v, int64_t n) { w.PutBlock(c, stream, v, n); }, stop);
        w.Flush(c, stream);
        w.Reset();
    } else {
        // The plain writer flushes its last block when this branch ends.
        PlainBlockWriter<T> out(c, stream);
        Stream(
            count, fill, [&](const T& v) { out.Put(v); }, stop);
    }
}

// Fills from the values in memory, the null value beyond ValueLength.
template <class T> auto RescueTypedArray<T>::MemorySource() {
    // The position counter lives in the mutable lambda, so each call continues where the last one
    // stopped. Example: ValueLength 3 and two calls with n 2 give V0, V1 and then V2, null.
    return [this, p = int64_t{0}](T* out, int64_t n) mutable {
        for (int64_t q = 0; q < n; ++q, ++p) out[q] = p < ValueLength ? Value[p] : NullValue;
    };
}

// Fills from a property-file body through a run-length reader; once the
// file has ended, with the null value.
template <class T>
auto RescueTypedArray<T>::FileSource(RescueIOContext& context, FILE*& file, int coded,
                                     RunLengthReader<T>& reader) {
    // The file pointer is captured by reference. The first short read sets the caller's pointer to
    // null, which the rewrite's stop test checks, and every later position gets the null value.
    return [this, &context, &file, coded, &reader](T* out, int64_t n) {
        int64_t got = file ? reader.Read(context, file, coded, out, n) : 0;
        if (got < n) file = nullptr;
        for (; got < n; ++got) out[got] = NullValue;
    };
}

// Example: with a grid of 100 values, ValueLength 120 gives 100, and ValueLength 50 gives 100 when
// the padding fits. If the padding does not fit, a message is added and the own count of 50 is
// written.
template <class T> int RescueTypedArray<T>::WrittenCount() {
    const int grid = GridValueCount();
    if (grid < 0) return ValueLength;
    if (ValueLength >= grid || PaddingFits(grid, sizeof(T))) return grid;
    ioContext.AppendErrorFormat(kPaddingRefused, id, static_cast<long long>(grid),
                                static_cast<long long>(ioContext.MaxArrayBytes),
                                static_cast<long long>(ioContext.MaxReadBytes));
    return ValueLength;
}

template <class T>
void RescueTypedArray<T>::WritePropertyData(FILE* newFile, FILE* oldFile, int oldVersion) {
    RescueIOContext& c = ioContext;
    // Values in memory win over the old file, which is not read on this path.
    if (Value) {
        const int count = WrittenCount();
        c.WriteInt(count, newFile);
        if (!HasFragments()) {
            WriteValues(newFile, count, Traits::RunLength ? 1 : 0);
            return;
        }
        // Fragments made while the values were in memory started from them,
        // so writing every fragment over the values keeps both the values'
        // and the fragments' edits.
        StreamOut(newFile, count, MemorySource());
        return;
    }
    // No values and no fragments give an empty body: a count of 0.
    if (!HasFragments()) {
        c.WriteInt(0, newFile);
        return;
    }
    // The old body is read with the old file's context when there is one, so its binary flag and
    // version apply.
    RescueIOContext& r = oldFileContext ? *oldFileContext : c;
    int64_t count = 0;
    if (oldFile) {
        count = r.ReadInt(oldFile);
        // An unreadable or negative old count marks the old context failed. The stop test below
        // then holds from the start, so only the count gets written, and the failure stays in r
        // for the caller.
        if (r.StreamFailed() || count < 0) {
            r.SetStreamFailure();
            count = 0;
            oldFile = nullptr;
        }
    }
    const int cap = GridValueCount();
    // Refusal writes nothing to newFile and sets bodyRefused, leaving the outcome to the caller.
    if (count == 0 && cap > 0 && !r.StreamFailed() && !PaddingFits(cap, sizeof(T))) {
        // The fragments would lie over a grid's worth of null values that
        // no reader takes back; they stay in memory, the old file as it is.
        c.AppendErrorFormat(kStreamRefused, id, static_cast<long long>(cap),
                            static_cast<long long>(c.MaxArrayBytes),
                            static_cast<long long>(c.MaxReadBytes));
        bodyRefused = true;
        return;
    }
    // An old file without values has none to give: every position starts
    // from the null value (what follows its count is its end record).
    if (count == 0) oldFile = nullptr;
    // Example: old count 5000 on a grid of 4000 writes 4000, and old count 0 on that grid writes
    // 4000 null values with the fragments over them. Without a grid, an old count of 0 stays 0,
    // and a positive old count is kept as it is.
    if (count == 0 || (cap >= 0 && count > cap)) count = cap < 0 ? 0 : cap;
    c.WriteInt(static_cast<int32_t>(count), newFile);
    if (count == 0) return;
    // The old body is read coded according to its own version. The new body is written coded for
    // run-length kinds regardless.
    const int coded = Traits::RunLength && oldVersion > 1 ? 1 : 0;
    RunLengthReader<T> reader;
    reader.Reset(count);
    // An old file that ends early fails the write (the caller reports it):
    // the walk stops there rather than fill the rest of the count with null
    // values for a file that is thrown away.
    StreamOut(newFile, count, FileSource(r, oldFile, coded, reader),
              [&] { return !oldFile && r.StreamFailed(); });
}

// ---------------------------------------------------------------------------
// Minimum and maximum

template <class T> void RescueTypedArray<T>::ComputeMinMax(FILE* file, int version) {
    MinMaxCollector<T> collector(NullValue);
    // With values in memory, only the part inside the grid's value count counts. If every value is
    // null and nulls are not taken, the old min and max remain.
    if (Value) {
        int64_t count = ValueLength;
        const int cap = GridValueCount();
        if (cap >= 0 && cap < count) count = cap;
        for (int64_t p = 0; p < count; ++p) collector.Take(Value[p]);
    } else {
        // The min and max are reset first, so with no fragments or no grid they stay at their zero
        // values.
        ResetMinMax();
        if (!HasFragments() || !grid) return;
        RescueIOContext& c = ioContext;
        int64_t count = 0;
        if (file) {
            count = c.ReadInt(file);
            if (c.StreamFailed() || count < 0) {
                count = 0;
                file = nullptr;
            }
        }
        const int cap = GridValueCount();
        // A file without values has none to give, as in the rewrite.
        if (count == 0) file = nullptr;
        if (count == 0 || count > cap) count = cap;
        const int coded = Traits::RunLength && version > 1 ? 1 : 0;
        RunLengthReader<T> reader;
        reader.Reset(count);
        // Uses the same walk as the rewrite, so min and max describe the body that write would
        // produce.
        Stream(count, FileSource(c, file, coded, reader), [&](const T& v) { collector.Take(v); });
    }
    if (collector.taken) {
        MinValue = collector.low;
        MaxValue = collector.high;
    }
}

template <class T> void RescueTypedArray<T>::WriteMinMax(FILE* stream) {
    // The maximum follows the minimum, the order ReadMinMax takes them back in.
    RescuePropertyValue value(ioContext, 32);
    Traits::Append(value, MinValue);
    Traits::Append(value, MaxValue);
    value.Write(stream);
}

template <class T> void RescueTypedArray<T>::ResetMinMax() {
    MinValue = T{};
    // Value-initialized: zero for scalars and zero in every component for the vector kinds.
    MaxValue = T{};
}

template <class T> void RescueTypedArray<T>::ReadMinMax(RescuePropertyValue& value) {
    MinValue = Traits::Take(value);
    MaxValue = Traits::Take(value);
}

// ---------------------------------------------------------------------------
// Values

template <class T> void RescueTypedArray<T>::ReleaseValues() {
    RescueReleaseBulk(Value);
    Value = nullptr;
}

template <class T> int16_t RescueTypedArray<T>::Finish() {
    // Marks the values modified and the min/max stale before saving. The result is the save's
    // result.
    Modified = 1;
    dirtyMinMax = 1;
    return SaveIfModifiedAndRelease();
}

template <class T> int16_t RescueTypedArray<T>::ReverseValues() {
    // Loads first when needed; 0 when no values can be had.
    if (!Value) LoadValues();
    if (!Value) return 0;
    Reverse(Value, ValueLength);
    return Finish();
}

template <class T>
int16_t RescueTypedArray<T>::FlipValues3D(int flipI, int ni, int flipJ, int nj, int flipK, int nk) {
    if (!Value) LoadValues();
    if (!Value) return 0;
    // Dimensions of zero or less are rejected before anything moves.
    if (ni <= 0 || nj <= 0 || nk <= 0) return 0;
    // Products are taken in 64 bits so large dimensions cannot overflow int. Example: ni 4, nj 3,
    // nk 2 need 24 values; a 30-value array passes, and values past 24 stay where they are.
    if (int64_t{ni} * nj > ValueLength || int64_t{ni} * nj * nk > ValueLength) return 0;
    Flip(Value, flipI, ni, flipJ, nj, flipK, nk);
    return Finish();
}

template <class T> int16_t RescueTypedArray<T>::FlipValues2D(int flipI, int ni, int flipJ, int nj) {
    if (!Value) LoadValues();
    if (!Value) return 0;
    if (ni <= 0 || nj <= 0 || int64_t{ni} * nj > ValueLength) return 0;
    // A 2D flip is a one-layer 3D flip: flipK 0, nk 1.
    Flip(Value, flipI, ni, flipJ, nj, 0, 1);
    return Finish();
}

// ---------------------------------------------------------------------------
// Fragments

template <class T> RescueTypedFragment<T>* RescueTypedArray<T>::GetTypedFragment(int index) const {
    // The cast to this kind's fragment class is unchecked.
    return static_cast<RescueTypedFragment<T>*>(GetFragment(index));
}

template <class T>
RescueTypedFragment<T>* RescueTypedArray<T>::AddFragment(int dimensions, int iStart, int iCount,
                                                         int jStart, int jCount, int kStart,
                                                         int kCount) {
    auto* fragment = new typename FragmentKind<T>::Type(this, dimensions, iStart, iCount, jStart,
                                                        jCount, kStart, kCount);
    // The fragment list is created on first use. Appending at the end makes the newest fragment
    // win where fragments overlap in Stream.
    EnsureFragmentList();
    fragments->Append(static_cast<RescueArrayFragment*>(fragment));
    return fragment;
}

template <class T>
RescueArrayFragment* RescueTypedArray<T>::NewFragment3D(int iStart, int iCount, int jStart,
                                                        int jCount, int kStart, int kCount) {
    RescueTypedFragment<T>* fragment =
        AddFragment(3, iStart, iCount, jStart, jCount, kStart, kCount);
    // The new fragment starts from the values in memory when they are loaded, else from the stored
    // data through LoadFragment.
    if (Value) {
        fragment->FillFrom(Value, ValueLength);
    } else {
        LoadFragment(fragment);
    }
    return fragment;
}

template <class T>
RescueArrayFragment* RescueTypedArray<T>::NewFragment2D(int iStart, int iCount, int jStart,
                                                        int jCount) {
    // On a three-axis grid the fragment is widened to the whole third axis (its LowBound and
    // Count), so it covers every layer.
    if (grid && grid->Axes.Count() == 3) {
        const RescueGridAxis* k = grid->GetAxis(2);
        return NewFragment3D(iStart, iCount, jStart, jCount, k->LowBound, k->Count);
    }
    RescueTypedFragment<T>* fragment = AddFragment(2, iStart, iCount, jStart, jCount, -1, -1);
    if (Value) {
        fragment->FillFrom(Value, ValueLength);
    } else {
        LoadFragment(fragment);
    }
    return fragment;
}

template <class T>
RescueArrayFragment* RescueTypedArray<T>::NewNullFragment3D(int iStart, int iCount, int jStart,
                                                            int jCount, int kStart, int kCount) {
    RescueTypedFragment<T>* fragment =
        AddFragment(3, iStart, iCount, jStart, jCount, kStart, kCount);
    // Starts from FillNull instead of the array's values, so nothing is loaded.
    fragment->FillNull();
    return fragment;
}

template <class T>
RescueArrayFragment* RescueTypedArray<T>::NewNullFragment2D(int iStart, int iCount, int jStart,
                                                            int jCount) {
    if (grid && grid->Axes.Count() == 3) {
        const RescueGridAxis* k = grid->GetAxis(2);
        return NewNullFragment3D(iStart, iCount, jStart, jCount, k->LowBound, k->Count);
    }
    RescueTypedFragment<T>* fragment = AddFragment(2, iStart, iCount, jStart, jCount, -1, -1);
    fragment->FillNull();
    return fragment;
}

// Instantiated for the same six kinds FragmentKind specializes; these are the only kinds compiled
// here.
template class RescueTypedArray<float>;
template class RescueTypedArray<int32_t>;
template class RescueTypedArray<uint8_t>;
template class RescueTypedArray<uint16_t>;
template class RescueTypedArray<RescueFloat2>;
template class RescueTypedArray<RescueFloat3>;
