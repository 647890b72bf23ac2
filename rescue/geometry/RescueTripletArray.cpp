/*
 * Reads, writes and builds the X, Y and Z float arrays of a triplet array, plus the MD array of a
 * quadruplet array. Models before version 14 hold the values inline in the record; later ones hold
 * them in a triplet side file named from a base path and the object id. The constructor reads the
 * record, and Relink attaches the model and may load at once. Load goes through ReadTripletFile,
 * which sets the context's read version and calls ReadData for the body. Write emits the record
 * and, from version 14, rewrites or copies the side file. PlanWrite decides before each write
 * whether arrays are padded to the grid's node count.
 */
#include "geometry/RescueTripletArray.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueSideFile.h"
#include "core/RescueValueEncoding.h"
#include "geometry/RescueGrid.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueModel.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The size of one node record: this many floats are read, allocated and written for each present
// entry.
constexpr int kNodeRecordFloats = 12;
// The record the triplet file's values are named by when they pass a limit.
constexpr const char* kTripletArray = "triplet array";
constexpr const char* kBadRecordCount = "Bad count in triplet array record.";
// Followed by the file's name, as kFileEndsEarly and kFileDamaged are, in ReadTripletFile.
constexpr const char* kBadFileCount = "Bad count in Rescue Triplet File:";
constexpr const char* kFileEndsEarly = "Rescue Triplet File ends early:";
// After a message thrown while the file was read.
constexpr const char* kFileDamaged = "Damaged Rescue Triplet File:";
// A grid too large to pad the arrays to: the array's id, the grid's node
// count, and the limits of one array and of one read.
constexpr const char* kPaddingRefused =
    "Triplet array %d: its grid's %lld nodes are more values than one array (limit %lld bytes) "
    "or one read (limit %lld bytes) may hold; its arrays were written as they stand, without "
    "padding.";

// Resets pointer and count together, so a later read or length accessor sees an empty array;
// std::free on null does nothing.
void FreeArray(float*& values, int& count) {
    std::free(values);
    values = nullptr;
    count = 0;
}

// Keeps the context's form and read version across the side-file work a
// record writer does, so that the main file goes on in its own form.
class ContextState {
public:
    // Captures BinaryFlag and ReadFileVersion; the destructor puts both back on every way out of
    // the scope.
    explicit ContextState(RescueIOContext& context)
        : context_(context), binary_(context.BinaryFlag), readVersion_(context.ReadFileVersion) {}
    ~ContextState() {
        context_.BinaryFlag = binary_;
        context_.ReadFileVersion = readVersion_;
    }
    ContextState(const ContextState&) = delete;
    ContextState& operator=(const ContextState&) = delete;

private:
    RescueIOContext& context_;
    int16_t binary_;
    int readVersion_;
};

} // namespace

// --- construction ------------------------------------------------------------------

RescueTripletArray::RescueTripletArray(RescueIOContext& context, FILE* file)
    : RescueObject(context, RescueTypeTripletArray), context_(&context) {
    // The catch frees partly read arrays before rethrowing, because the destructor body does not
    // run when a constructor throws.
    try {
        const int version = context.ReadFileVersion;
        MissingValue = context.ReadFloat(file);
        // From version 14 the record carries only the id; the values come later from the triplet
        // file, so Loaded stays 0.
        if (version >= 14) {
            ReadId(context, file);
        } else if (!context.StreamFailed()) {
            // Older models carry the values inline, plain.
            bool sound = ReadCounted(context, file, X, XCount, 0, -1) &&
                         ReadCounted(context, file, Y, YCount, 0, -1) &&
                         ReadCounted(context, file, Z, ZCount, 0, -1);
            // A refused count drops all three arrays and marks the stream failed so the caller
            // stops. loadFailed_ keeps EnsureLoaded from reaching for a side file.
            if (!sound) {
                ReleaseValues();
                context.AppendError(kBadRecordCount);
                context.SetStreamFailure();
                loadFailed_ = true;
            } else {
                Loaded = 1;
            }
        }
        RescueReadRecordEnd(context, file);
    } catch (...) {
        // Only the value readers throw (an 8-byte integer out of range).
        ReleaseValues();
        throw;
    }
}

// Quadruplet arrays answer here too, through their own IsA falling back to this one.
int16_t RescueTripletArray::IsA(int code) {
    return code == RescueTypeTripletArray || code == RescueTypeObject ? 1 : 0;
}

RescueTripletArray::~RescueTripletArray() {
    ReleaseValues();
}

// A non-model argument leaves Model null, and Context then falls back to the construction context.
void RescueTripletArray::Relink(RescueObject* model) {
    Model = dynamic_cast<RescueModel*>(model);
    if (Model && Model->LoadGeometryAtRelink && !Loaded) Load();
}

// After Relink, reads and writes use the model's context, with its versions and limits, not that
// of the stream the record came from.
RescueIOContext& RescueTripletArray::Context() {
    return Model && Model->IOContext ? *Model->IOContext : *context_;
}

// -1 means no usable grid; ReadCounted and PlanWrite treat a negative count as arrays not shaped
// by a grid.
int64_t RescueTripletArray::GridNodeCount() const {
    if (!Grid || !Grid->IsValid()) return -1;
    return Grid->NodeCount(0);
}

// --- values --------------------------------------------------------------------------

void RescueTripletArray::ReleaseValues() {
    FreeArray(X, XCount);
    FreeArray(Y, YCount);
    FreeArray(Z, ZCount);
    ReleaseNodeRecords();
}

void RescueTripletArray::ReleaseNodeRecords() {
    if (NodeRecords) {
        // Columns times rows in 64 bits; each present entry is its own allocation.
        const int64_t entries = int64_t{NodeRecordColumns} * NodeRecordRows;
        for (int64_t e = 0; e < entries; ++e) std::free(NodeRecords[e]);
        std::free(NodeRecords);
    }
    NodeRecords = nullptr;
    NodeRecordColumns = 0;
    NodeRecordRows = 0;
}

void RescueTripletArray::Unload() {
    ReleaseValues();
    Loaded = 0;
}

// False only for a count the limits refuse. A stream failing at the count returns true with an
// empty array, leaving the caller to test StreamFailed.
bool RescueTripletArray::ReadCounted(RescueIOContext& context, FILE* file, float*& values,
                                     int& count, int runLength, int64_t gridValues) {
    FreeArray(values, count);
    const int stored = context.ReadInt(file);
    if (context.StreamFailed()) return true;
    if (!RescueGrowingFloatCountFits(context, file, stored, runLength, gridValues)) return false;
    if (stored == 0) return true;
    if (!context.ArrayFitsLimit(stored, sizeof(float))) return false;
    // Without a valid grid only the record sizes the array: what its runs
    // add is held to the limit for such arrays. The values a short stream
    // holds are kept, and counted.
    const RescueArrayShape shape =
        gridValues < 0 ? RescueArrayShape::Unshaped : RescueArrayShape::Shaped;
    // The count becomes the number of values actually read, which a short stream leaves below the
    // stored one.
    count = static_cast<int>(context.ReadFloatArrayGrowing(values, stored, runLength, file, nullptr,
                                                           kTripletArray, shape));
    // For an unshaped array the context may refuse the growth after reading; that counts as a
    // refused count.
    return shape == RescueArrayShape::Shaped || !context.UnshapedArrayRefused();
}

// version is the triplet file's format version: from 2 the arrays use run length 1, and from 3
// node records follow. The MD read in the quadruplet override gates on the context's read version
// instead.
int16_t RescueTripletArray::ReadData(FILE* file, int version) {
    RescueIOContext& context = Context();
    ReleaseValues();
    const int runLength = version > 1 ? 1 : 0;
    const int64_t nodes = GridNodeCount();
    if (!ReadCounted(context, file, X, XCount, runLength, nodes) ||
        !ReadCounted(context, file, Y, YCount, runLength, nodes) ||
        !ReadCounted(context, file, Z, ZCount, runLength, nodes)) {
        ReleaseValues();
        return 0;
    }
    if (version >= 3 && !context.StreamFailed()) {
        const int columns = context.ReadInt(file);
        const int rows = columns > 0 ? context.ReadInt(file) : 0;
        // A stream failing at columns or rows keeps the three arrays and answers 1;
        // ReadTripletFile then reports the file as ending early.
        if (context.StreamFailed()) return 1;
        // Example: 4 columns by 3 rows give 12 entries, each needing at least one int in the
        // stream before anything is allocated.
        const int64_t entries = int64_t{columns} * rows;
        // Every entry holds at least its presence int.
        if (columns < 0 || rows < 0 ||
            !RescueStreamCanHold(context, file, entries, RescueMinIntBytes(context))) {
            ReleaseValues();
            return 0;
        }
        if (columns > 0) {
            NodeRecords = static_cast<float**>(RescueAllocate(entries, sizeof(float*), true));
            if (!NodeRecords) {
                ReleaseValues();
                return 0;
            }
            // The shape is stored only once the table exists, so ReleaseValues frees exactly the
            // entries allocated.
            NodeRecordColumns = columns;
            NodeRecordRows = rows;
            for (int64_t e = 0; e < entries && !context.StreamFailed(); ++e) {
                // A zero presence int means no record for this entry.
                if (context.ReadInt(file) == 0 || context.StreamFailed()) continue;
                // Each record is charged to the context's array budget before it is allocated; a
                // refusal drops everything read so far.
                float* record = context.ClaimArray(kNodeRecordFloats, sizeof(float), kTripletArray)
                                    ? RescueAllocateFloats(kNodeRecordFloats, true)
                                    : nullptr;
                if (!record) {
                    ReleaseValues();
                    return 0;
                }
                NodeRecords[e] = record;
                context.ReadFloatArray(record, kNodeRecordFloats, runLength, file);
                RescueReadRecordEnd(context, file);
            }
        }
    }
    Loaded = 1;
    RescueReadRecordEnd(context, file);
    return 1;
}

// Sets writtenNodes_ to the grid's node count when arrays may be padded to it. It is -1 without a
// grid, or when the padded arrays would pass a limit. With body, present node records and a
// quadruplet's MD count too. Example: 1000 nodes, 3 arrays and 2 records give (3×1000 + 2×12)×4 =
// 12096 bytes, checked against MaxReadBytes.
void RescueTripletArray::PlanWrite(RescueIOContext& context, bool body) {
    const int64_t nodes = GridNodeCount();
    writtenNodes_ = nodes;
    if (nodes < 0) return;
    int64_t arrays = (X ? 1 : 0) + (Y ? 1 : 0) + (Z ? 1 : 0);
    int64_t records = 0;
    if (body) {
        auto* quadruplet =
            IsA(RescueTypeQuadrupletArray) ? static_cast<RescueQuadrupletArray*>(this) : nullptr;
        if (quadruplet && quadruplet->MD && context.FileVersion >= 30) ++arrays;
        const int64_t entries = NodeRecords && NodeRecordColumns > 0 && NodeRecordRows > 0
                                    ? int64_t{NodeRecordColumns} * NodeRecordRows
                                    : 0;
        for (int64_t e = 0; e < entries; ++e) records += NodeRecords[e] ? 1 : 0;
    }
    // With no array present the node count stays in writtenNodes_; WriteCounted writes 0 for each
    // missing array anyway.
    if (arrays == 0) return;
    // A negative limit counts as zero, which refuses padding for any grid with nodes.
    const int64_t arrayLimit = context.MaxArrayBytes < 0 ? 0 : context.MaxArrayBytes;
    const int64_t readLimit = context.MaxReadBytes < 0 ? 0 : context.MaxReadBytes;
    const int64_t floatBytes = sizeof(float);
    // Within one array's limit the products below stay far from overflow:
    // at most 4 arrays of 2^31 values of 4 bytes.
    bool fits = nodes <= INT_MAX && nodes <= arrayLimit / floatBytes;
    if (fits) {
        const int64_t bytes = (arrays * nodes + records * kNodeRecordFloats) * floatBytes;
        fits = bytes <= readLimit;
    }
    if (fits) return;
    writtenNodes_ = -1;
    // The refusal only adds a message; the arrays are then written at their own lengths.
    context.AppendErrorFormat(kPaddingRefused, id, static_cast<long long>(nodes),
                              static_cast<long long>(context.MaxArrayBytes),
                              static_cast<long long>(context.MaxReadBytes));
}

// Writes the count, then the values. n is the padded node count when PlanWrite allowed it, else
// the array's own length. Positions past count are filled with MissingValue: a 100-node grid and
// XCount 80 write 100 values, the last 20 missing. A null array writes just 0.
void RescueTripletArray::WriteCounted(RescueIOContext& context, FILE* file, const float* values,
                                      int count, int runLength) {
    if (!values) {
        context.WriteInt(0, file);
        return;
    }
    const int n = writtenNodes_ >= 0 ? static_cast<int>(writtenNodes_) : (count > 0 ? count : 0);
    context.WriteInt(n, file);
    if (n <= 0) return;
    context.WriteFloatArrayPadded(values, count, n, MissingValue, runLength, file);
}

// Matches ReadData's layout: three arrays at run length 1, then columns, rows and presence-flagged
// 12-float records, or a single 0. ReadData reads rows only after a positive column count.
void RescueTripletArray::WriteData(FILE* file) {
    RescueIOContext& context = Context();
    PlanWrite(context, true);
    WriteCounted(context, file, X, XCount, 1);
    WriteCounted(context, file, Y, YCount, 1);
    WriteCounted(context, file, Z, ZCount, 1);
    if (NodeRecords && NodeRecordColumns > 0) {
        context.WriteInt(NodeRecordColumns, file);
        context.WriteInt(NodeRecordRows, file);
        const int64_t entries = int64_t{NodeRecordColumns} * NodeRecordRows;
        for (int64_t e = 0; e < entries; ++e) {
            const float* record = NodeRecords[e];
            context.WriteInt(record ? 1 : 0, file);
            if (!record) continue;
            context.WriteFloatArray(record, kNodeRecordFloats, 1, file);
            RescueWriteRecordEnd(context, file);
        }
    } else {
        context.WriteInt(0, file);
    }
    RescueWriteRecordEnd(context, file);
}

// --- the triplet file ------------------------------------------------------------------

int16_t RescueTripletArray::ReadTripletFile(const char* basePath, int16_t headerOnly) {
    if (!Model || !Model->IOContext || !basePath) return 0;
    RescueIOContext& context = *Model->IOContext;
    const std::string name = RescueSideFile::Name(basePath, id);
    // The body's version gates are those of the main file the triplet file
    // was written with, not the file's own version: the model's read
    // version, or the version this session last wrote the file at.
    context.ReadFileVersion = Model->SideFileVersion(name);
    RescueSideFile side(Model->SideFileOwner(), RescueSideFile::TripletFile);
    if (!side.OpenForReading(name.c_str())) return 0;
    FILE* file = side.Stream();
    bool counted = true;
    // A false ReadBody (a damaged file) outranks a refused count, which outranks a short stream,
    // in the message chosen below.
    const bool whole = side.ReadBody([&] {
        WriteCounter = context.ReadInt(file);
        if (!headerOnly && !context.StreamFailed()) counted = ReadData(file, side.Version()) != 0;
    });
    const char* problem = nullptr;
    if (!whole) {
        problem = kFileDamaged;
    } else if (!counted) {
        problem = kBadFileCount;
    } else if (context.StreamFailed()) {
        problem = kFileEndsEarly;
    }
    // Closed before any message is added, on every path past opening.
    side.Close();
    if (problem) {
        // A header-only read keeps whatever values are loaded.
        if (!headerOnly) Unload();
        context.AppendErrorFormat("%s%s", problem, name.c_str());
        return 0;
    }
    // The read version set above stays in the context; Load and the ContextState in Write put it
    // back.
    return 1;
}

// Writes with the stored WriteCounter, which is not advanced here. Only a finished write tells the
// model the file was written this session at this version, which SideFileVersion later reports to
// readers.
int16_t RescueTripletArray::WriteTripletFile() {
    if (!Model || !Model->IOContext || !Model->BasePath) return 0;
    const std::string name = RescueSideFile::Name(Model->BasePath, id);
    RescueSideFile side(Model->SideFileOwner(), RescueSideFile::TripletFile);
    if (!side.OpenForWriting(name.c_str(), RescueSideFile::TripletFile.Version)) return 0;
    side.WriteCounter(WriteCounter);
    WriteData(side.Stream());
    side.WriteEndRecord();
    if (!side.Finish()) return 0;
    Model->NoteSideFileWritten(id, Model->IOContext->FileVersion);
    return 1;
}

int16_t RescueTripletArray::Load() {
    // Loaded values are dropped first, so a failed load leaves the array empty.
    if (Loaded) Unload();
    int16_t result = 0;
    if (Model && Model->BasePath && Model->IOContext) {
        result = ReadTripletFile(Model->BasePath, 0);
        // The file may have been read in the version it was written at.
        Model->IOContext->ReadFileVersion = Model->ReadVersion;
    }
    if (result == 1) Modified = 0;
    // A failed load stops EnsureLoaded from retrying on every accessor call.
    loadFailed_ = result != 1;
    return result;
}

void RescueTripletArray::EnsureLoaded() {
    if (!Loaded && !loadFailed_) Load();
}

// --- record --------------------------------------------------------------------------

void RescueTripletArray::Write(FILE* file) {
    RescueIOContext& context = Context();
    const int version = context.FileVersion;
    context.WriteComment("; Triplet Array", file);
    context.WriteFloat(MissingValue, file);
    // Before version 14 the record holds the values themselves.
    if (version >= 14) context.WriteInt(id, file);

    // The inline path reads the values from the data base path when they are not loaded, and
    // unloads them afterwards so the object ends as it began.
    if (version < 14) {
        const bool wasLoaded = Loaded != 0;
        if (!wasLoaded && Model) {
            ContextState keep(context);
            ReadTripletFile(Model->DataBasePath(id), 0);
        }
        // false: an inline record has no node records or MD to count in the padding check.
        PlanWrite(context, false);
        // Run length 0, as the inline reader in the constructor expects.
        WriteCounted(context, file, X, XCount, 0);
        WriteCounted(context, file, Y, YCount, 0);
        WriteCounted(context, file, Z, ZCount, 0);
        if (!wasLoaded) Unload();
    } else if (Model) {
        ContextState keep(context);
        // A model written to another place needs the triplet file there
        // too, deferred or not.
        const bool elsewhere = Model->WritesElsewhere(id);
        bool copied = true;
        if (Loaded) {
            // A loaded array is written unless geometry is deferred and the unmodified file can
            // stay as it is.
            if (context.DeferGeometryData == 0 || Modified == 1 ||
                Model->LoadGeometryAtRelink == 1 || elsewhere) {
                copied = WriteTripletFile() == 1;
            }
        } else if (elsewhere && Model->WroteHere(id)) {
            // The new place holds the newest file, from this session, newer
            // than the source's and any other: nothing is copied over it.
        } else if (Model->LoadGeometryAtRelink || elsewhere) {
            // The data is copied from the source into the new file and let go
            // again, whether or not the write worked: the source still holds
            // it.
            copied = ReadTripletFile(Model->DataBasePath(id), 0) == 1 && WriteTripletFile() == 1;
            Unload();
        }
        // Only a failed copy to a new place is reported; a failed rewrite in place is not.
        if (!copied && elsewhere) {
            RescueSideFile::ReportCopyFailure(context, RescueSideFile::TripletFile, "Triplet array",
                                              id, Model->DataBasePath(id), Model->BasePath);
        }
    }
    RescueWriteRecordEnd(context, file);
}

// --- accessors -------------------------------------------------------------------------

float* RescueTripletArray::Built(float*& field, int component) {
    // Loads on demand, then builds a missing component from the grid and keeps it in the field, so
    // later calls return the same array; null when neither exists.
    EnsureLoaded();
    if (!field) field = BuildFromGrid(component);
    return field;
}

float* RescueTripletArray::GetXValue() {
    return Built(X, 0);
}

float* RescueTripletArray::GetYValue() {
    return Built(Y, 1);
}

float* RescueTripletArray::GetZValue() {
    return Built(Z, 2);
}

// Loads but does not build: the length is that of the values held in the field.
int RescueTripletArray::GetXValueLength() {
    EnsureLoaded();
    return X ? XCount : 0;
}

int RescueTripletArray::GetYValueLength() {
    EnsureLoaded();
    return Y ? YCount : 0;
}

int RescueTripletArray::GetZValueLength() {
    EnsureLoaded();
    return Z ? ZCount : 0;
}

// Looks at the first two grid axes for a regular one whose coordinate-system axis sits at position
// component in its system. The values vary along that axis only.
float* RescueTripletArray::BuildFromGrid(int component) {
    if (!Grid) return nullptr;
    RescueGridAxis* source = nullptr;
    for (int a = 0; a < 2 && !source; ++a) {
        RescueGridAxis* axis = Grid->GetAxis(a);
        if (!axis || !Grid->IsRegular(a) || !axis->CoordinateSystemAxis) continue;
        const RescueCoordinateSystem* system = axis->CoordinateSystemAxis->owner;
        if (system && system->IndexOfAxis(axis->CoordinateSystemAxis) == component) source = axis;
    }
    const int64_t n = GridNodeCount();
    if (!source || n <= 0) return nullptr;
    // The grid's counts come from the model file, a few bytes for up to
    // 2^31 - 1 nodes: the values built for it are held to the limit for one
    // array as values read for it are. No stream is read here, so the
    // refusal leaves the stream failure as it was.
    RescueIOContext& context = Context();
    const bool failed = context.StreamFailed();
    if (!context.ArrayFitsLimit(n, sizeof(float))) {
        // ArrayFitsLimit may mark the stream failed; the mark is cleared unless it was already
        // there.
        if (!failed) context.ClearStreamFailure();
        return nullptr;
    }
    float* values = RescueAllocateFloats(n, true);
    if (!values) return nullptr;

    const int axes = Grid->Axes.Count();
    // Which of axes 0 and 1 supplies the value.
    const int s = source == Grid->GetAxis(0) ? 0 : 1;
    auto at = [source](int64_t index) {
        return source->Origin + source->Step * static_cast<float>(index);
    };
    if (axes == 1) {
        for (int64_t m = 0; m < source->Count; ++m) values[m] = at(m);
    } else if (axes == 2 || axes == 3) {
        const int64_t c0 = Grid->GetAxis(0)->Count;
        const int64_t c1 = Grid->GetAxis(1)->Count;
        const int64_t c2 = axes == 3 ? Grid->GetAxis(2)->Count : 1;
        for (int64_t w = 0; w < c2; ++w) {
            for (int64_t v = 0; v < c1; ++v) {
                const float value = s == 1 ? at(v) : 0.0f;
                float* row = values + (v + w * c1) * c0;
                for (int64_t u = 0; u < c0; ++u) row[u] = s == 0 ? at(u) : value;
            }
        }
    }
    return values;
}

// --- edits ------------------------------------------------------------------------------

void RescueTripletArray::Reverse() {
    // Reverses each present array of at least two values in place; Modified is set only when one
    // changed.
    if (!Loaded) EnsureLoaded();
    bool changed = false;
    for (auto [values, count] : {std::pair{X, XCount}, {Y, YCount}, {Z, ZCount}}) {
        if (!values || count < 2) continue;
        RescueReverseFloats(values, count);
        changed = true;
    }
    if (changed) Modified = 1;
}

void RescueTripletArray::Flip2D(int flipI, int flipJ) {
    if (!Loaded) EnsureLoaded();
    if (!Grid || Grid->Axes.Count() != 2 || !Grid->IsValid()) return;
    const int ni = Grid->GetAxis(0)->Count;
    const int nj = Grid->GetAxis(1)->Count;
    // Only the low byte of each flag decides whether anything turns; an axis of one node never
    // does.
    const bool turnsI = static_cast<uint8_t>(flipI) && ni > 1;
    const bool turnsJ = static_cast<uint8_t>(flipJ) && nj > 1;
    if (!turnsI && !turnsJ) return;
    const int64_t needed = int64_t{ni} * nj;
    bool changed = false;
    for (auto [values, count] : {std::pair{X, XCount}, {Y, YCount}, {Z, ZCount}}) {
        // An array shorter than the grid's ni×nj nodes is left alone.
        if (!values || count < needed) continue;
        RescueFlip2DFloats(values, flipI, ni, flipJ, nj);
        changed = true;
    }
    if (changed) Modified = 1;
}

// --- quadruplet arrays --------------------------------------------------------------------

RescueQuadrupletArray::RescueQuadrupletArray(RescueIOContext& context, FILE* file)
    : RescueTripletArray(context, file) {
    // The record reads as a triplet array's, and the type code changes only after the base
    // constructor has run.
    typeCode = RescueTypeQuadrupletArray;
}

int16_t RescueQuadrupletArray::IsA(int code) {
    return code == RescueTypeQuadrupletArray ? 1 : RescueTripletArray::IsA(code);
}

RescueQuadrupletArray::~RescueQuadrupletArray() {
    ReleaseMD();
}

void RescueQuadrupletArray::ReleaseMD() {
    std::free(MD);
    MD = nullptr;
    MDCount = 0;
}

void RescueQuadrupletArray::Unload() {
    RescueTripletArray::Unload();
    ReleaseMD();
}

int16_t RescueQuadrupletArray::ReadData(FILE* file, int version) {
    ReleaseMD();
    if (!RescueTripletArray::ReadData(file, version)) return 0;
    RescueIOContext& context = Context();
    // MD exists from main-file version 30, read at run length 1 and shaped by the grid like the
    // others; a refused count unloads every array.
    if (context.ReadFileVersion >= 30 && !context.StreamFailed()) {
        if (!ReadCounted(context, file, MD, MDCount, 1, GridNodeCount())) {
            Unload();
            return 0;
        }
    }
    // A second record end after the one the base body read.
    RescueReadRecordEnd(context, file);
    return 1;
}

void RescueQuadrupletArray::WriteData(FILE* file) {
    RescueTripletArray::WriteData(file);
    RescueIOContext& context = Context();
    // Gated on the write version, as the read is on the read version.
    if (context.FileVersion >= 30) WriteCounted(context, file, MD, MDCount, 1);
    RescueWriteRecordEnd(context, file);
}

void RescueQuadrupletArray::Reverse() {
    RescueTripletArray::Reverse();
    // The base call sets Modified only for X, Y or Z, so a reversed MD sets it here.
    if (MD && MDCount > 1) {
        RescueReverseFloats(MD, MDCount);
        Modified = 1;
    }
}
