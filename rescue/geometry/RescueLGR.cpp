/*
 * Reads and writes the refinement parts of a geometry: a parametric map, interface-surface
 * descriptions, an unstructured grid and a radial grid. Each is a fixed sequence of counts and
 * arrays, kept as read and written back in the same order. Int arrays go through ReadInts and
 * ReadOptionalInts, which check a count against the file and claim it from the read's budget
 * before allocating. Float arrays go through ReadFloats, which holds run-length coded arrays to
 * the context's limits instead of the file. Once the stream fails, the array readers return null,
 * so a constructor runs through its remaining fields without filling them. On a throw a
 * constructor frees what it has allocated and rethrows. Writers put zeros in place of a missing
 * required array so that the record keeps its length.
 */
#include "geometry/RescueLGR.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescuePropertyValue.h"
#include "geometry/RescueGeometry.h"
#include "model/RescueDataContainer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The arrays of the refinement parts are sized by their own records alone
// (no grid of the model shapes them): what the runs of a run-length coded
// one add is held to the context's limit for such arrays as well. Plain
// arrays are held to the file.

// A plain int array of count values, the count checked against the file
// and claimed from the read's budget; null (stream failed, message given)
// when it cannot be there, and for a count of 0 or below.
int32_t* ReadInts(RescueIOContext& context, FILE* file, int count) {
    if (context.StreamFailed()) return nullptr;
    if (!RescueCountFits(context, file, count, RescueValueKind::Int)) {
        RescueRefuseCount(context, "%s", kRescueBadGeometryCount);
        return nullptr;
    }
    // A count that fits but is 0 or below gives null without reading anything.
    if (count <= 0) return nullptr;
    // The claim comes after the file check, so the budget is charged only for counts the file can
    // hold.
    if (!context.ClaimArray(count, sizeof(int32_t), kRescueGeometryRecord)) return nullptr;
    auto* values = static_cast<int32_t*>(RescueAllocateOrThrow(count, sizeof(int32_t), true));
    // The caller's pointer is not set yet, so the array is freed here if the read throws.
    try {
        context.ReadIntArray(values, count, 0, file);
    } catch (...) {
        std::free(values);
        throw;
    }
    return values;
}

// An optional array: an int flag, then the array when the flag is 1.
int32_t* ReadOptionalInts(RescueIOContext& context, FILE* file, int count) {
    if (context.StreamFailed()) return nullptr;
    const int flag = context.ReadInt(file);
    // Any flag other than 1 means the array is absent. The writer writes only 0 or 1.
    if (flag != 1 || context.StreamFailed()) return nullptr;
    return ReadInts(context, file, count);
}

void WriteInts(RescueIOContext& context, FILE* file, const int32_t* values, int count) {
    if (count <= 0) return;
    if (values) {
        context.WriteIntArray(values, count, 0, file);
    } else {
        // An array that could not be held is written as zeros, so the
        // record keeps the length its reader expects.
        for (int n = 0; n < count; ++n) context.WriteInt(0, file);
    }
}

void WriteOptionalInts(RescueIOContext& context, FILE* file, const int32_t* values, int count) {
    // A missing optional array is written as flag 0 with no values, so the reader reads it back as
    // absent.
    context.WriteInt(values ? 1 : 0, file);
    if (values) WriteInts(context, file, values, count);
}

// A float array of count values; plain arrays are held to the file. A run
// of equal values takes a few bytes for any number of them, so run-length
// coded ones are held to the context's limits alone (the small one for
// what runs add to arrays that only their record sizes among them), and
// their block grows as the values are decoded. Null for a count of 0 and
// for an array the stream did not hold whole (the stream has then failed).
float* ReadFloats(RescueIOContext& context, FILE* file, int64_t count, int runLength) {
    if (context.StreamFailed()) return nullptr;
    // The count arrives as 64 bits because radial counts are computed that wide. Example: D1 of
    // 2147483647 asks for 2147483648 extra values, fails the INT_MAX test and is refused.
    const bool fits = count >= 0 && count <= INT_MAX &&
                      (runLength || RescueCountFits(context, file, count, RescueValueKind::Float));
    if (!fits) {
        RescueRefuseCount(context, "%s", kRescueBadGeometryCount);
        return nullptr;
    }
    if (count == 0) return nullptr;
    float* values = nullptr;
    // values starts null and is grown by the read. stored is the number of values actually
    // decoded.
    const int64_t stored = context.ReadFloatArrayGrowing(
        values, count, runLength, file, nullptr, kRescueGeometryRecord, RescueArrayShape::Unshaped);
    // A short array is freed, and the stream is marked failed so that the later readers stop.
    if (stored < count) {
        std::free(values);
        context.SetStreamFailure();
        return nullptr;
    }
    return values;
}

void WriteFloats(RescueIOContext& context, FILE* file, const float* values, int64_t count,
                 int runLength) {
    // A count the reader would have refused writes nothing.
    if (count <= 0 || count > INT_MAX) return;
    if (values) {
        context.WriteFloatArray(values, static_cast<int>(count), runLength, file);
        return;
    }
    for (int64_t n = 0; n < count; ++n) context.WriteFloat(0, file);
}

// Each array is nulled after it is freed, so a second call frees nothing twice.
template <size_t N> void FreeAll(int32_t* (&arrays)[N]) {
    for (int32_t*& a : arrays) {
        std::free(a);
        a = nullptr;
    }
}

int ReadPropertiesKey(RescueIOContext& context, FILE* file) {
    int id = 0;
    // Gives 0 before version 37, on a failed stream, or when the block has no "properties" key.
    // Other keys are ignored.
    if (context.ReadFileVersion >= 37 && !context.StreamFailed()) {
        RescueReadKeyedBlock(context, file, [&](const char* key, RescuePropertyValue& value) {
            if (std::strcmp(key, "properties") == 0) id = value.ReadInt();
        });
    }
    return id;
}

void WritePropertiesBlock(RescueIOContext& context, FILE* file, RescueGeometry* geometry,
                          RescueDataContainerSet*& set, int id) {
    if (context.FileVersion < 37) return;
    // Passes the geometry's model, or null without a geometry, along with the set and the id that
    // was read.
    RescueWriteDataContainerEntry(context, file, geometry ? geometry->Model : nullptr, set, id);
    RescueWriteEmptyKeyedBlock(context, file);
}

} // namespace

// --- parametric map ------------------------------------------------------------------

RescueParametricLGRMap::RescueParametricLGRMap(RescueIOContext& context, FILE* file) {
    try {
        // N is read even on a failed stream. The array readers after it then return null.
        N = context.ReadInt(file);
        M[0] = ReadInts(context, file, N);
        M[1] = ReadOptionalInts(context, file, N);
        M[2] = ReadOptionalInts(context, file, N);
        M[3] = ReadInts(context, file, N);
        M[4] = ReadInts(context, file, N);
        // Mcount is read only on a good stream. After a failure the readers that follow return
        // null in any case.
        if (!context.StreamFailed()) Mcount = context.ReadInt(file);
        NArrays[0] = ReadInts(context, file, Mcount);
        NArrays[1] = ReadOptionalInts(context, file, Mcount);
        NArrays[2] = ReadOptionalInts(context, file, Mcount);
        NArrays[3] = ReadOptionalInts(context, file, Mcount);
        PropertiesId = ReadPropertiesKey(context, file);
    } catch (...) {
        // No destructor runs after a throw in the constructor, so every array is freed here.
        FreeAll(M);
        FreeAll(NArrays);
        throw;
    }
}

RescueParametricLGRMap::~RescueParametricLGRMap() {
    FreeAll(M);
    FreeAll(NArrays);
    delete DataContainerSet;
}

void RescueParametricLGRMap::Write(RescueIOContext& context, FILE* file) {
    context.WriteInt(N, file);
    WriteInts(context, file, M[0], N);
    WriteOptionalInts(context, file, M[1], N);
    WriteOptionalInts(context, file, M[2], N);
    WriteInts(context, file, M[3], N);
    WriteInts(context, file, M[4], N);
    context.WriteInt(Mcount, file);
    WriteInts(context, file, NArrays[0], Mcount);
    // The three optional N arrays are written in the same order as they are read.
    for (int n = 1; n < 4; ++n) WriteOptionalInts(context, file, NArrays[n], Mcount);
    WritePropertiesBlock(context, file, Geometry, DataContainerSet, PropertiesId);
}

// --- interface-surface descriptions ----------------------------------------------------

RescueInterfaceSurfaceDesc::RescueInterfaceSurfaceDesc(RescueIOContext& context, FILE* file) {
    try {
        Flag = context.ReadFlag(file);
        N = context.ReadInt(file);
        S[0] = ReadInts(context, file, N);
        S[1] = ReadOptionalInts(context, file, N);
        S[2] = ReadOptionalInts(context, file, N);
        // S[3] to S[5] are required arrays of N values each.
        for (int n = 3; n < 6; ++n) S[n] = ReadInts(context, file, N);
        // M is read only on a good stream. The T readers return null after a failure.
        if (!context.StreamFailed()) M = context.ReadInt(file);
        T[0] = ReadInts(context, file, M);
        T[1] = ReadInts(context, file, M);
        T[2] = ReadOptionalInts(context, file, M);
        T[3] = ReadOptionalInts(context, file, M);
        T[4] = ReadInts(context, file, M);
        PropertiesId = ReadPropertiesKey(context, file);
    } catch (...) {
        FreeAll(S);
        FreeAll(T);
        throw;
    }
}

RescueInterfaceSurfaceDesc::~RescueInterfaceSurfaceDesc() {
    FreeAll(S);
    FreeAll(T);
    delete DataContainerSet;
}

void RescueInterfaceSurfaceDesc::Write(RescueIOContext& context, FILE* file) {
    context.WriteFlag(Flag, file);
    context.WriteInt(N, file);
    WriteInts(context, file, S[0], N);
    WriteOptionalInts(context, file, S[1], N);
    WriteOptionalInts(context, file, S[2], N);
    for (int n = 3; n < 6; ++n) WriteInts(context, file, S[n], N);
    context.WriteInt(M, file);
    WriteInts(context, file, T[0], M);
    WriteInts(context, file, T[1], M);
    WriteOptionalInts(context, file, T[2], M);
    WriteOptionalInts(context, file, T[3], M);
    WriteInts(context, file, T[4], M);
    WritePropertiesBlock(context, file, Geometry, DataContainerSet, PropertiesId);
}

void RescueClearInterfaceSurfaceDescs(RescueObjectList& list) {
    for (int n = 0; n < list.Count(); ++n) {
        auto* desc = static_cast<RescueInterfaceSurfaceDesc*>(list.GetSlot(n));
        // The slot is nulled before its desc is deleted, so the list never holds a freed pointer
        // when Clear runs.
        list.items[n] = nullptr;
        delete desc;
    }
    list.Clear();
}

void RescueReadInterfaceSurfaceDescs(RescueObjectList& list, RescueIOContext& context, FILE* file) {
    RescueClearInterfaceSurfaceDescs(list);
    const int stored = context.ReadInt(file);
    // A count of 0 or below, or a failed read, leaves the list empty.
    if (stored <= 0 || context.StreamFailed()) return;
    // Every record takes at least its flag and two counts.
    if (!RescueCountFits(context, file, stored, RescueValueKind::Int, 2)) {
        RescueRefuseCount(context, "%s", kRescueBadGeometryCount);
        return;
    }
    // Appending stops once the stream fails, but a desc whose own read failed partway is still
    // appended.
    for (int n = 0; n < stored && !context.StreamFailed(); ++n)
        list.Append(new RescueInterfaceSurfaceDesc(context, file));
}

void RescueWriteInterfaceSurfaceDescs(RescueObjectList& list, RescueIOContext& context,
                                      FILE* file) {
    context.WriteInt(list.Count(), file);
    for (int n = 0; n < list.Count(); ++n)
        static_cast<RescueInterfaceSurfaceDesc*>(list.GetSlot(n))->Write(context, file);
}

void RescueSetInterfaceSurfaceDescsGeometry(RescueObjectList& list, RescueGeometry* geometry) {
    for (int n = 0; n < list.Count(); ++n)
        static_cast<RescueInterfaceSurfaceDesc*>(list.GetSlot(n))->SetGeometry(geometry);
}

// --- unstructured grid ---------------------------------------------------------------

RescueUnstructuredGrid::RescueUnstructuredGrid(RescueIOContext& context, FILE* file) {
    try {
        N = context.ReadInt(file);
        U[0] = context.ReadInt(file);
        // X, Y and Z are plain floats and are held to the file.
        X = ReadFloats(context, file, N, 0);
        Y = ReadFloats(context, file, N, 0);
        Z = ReadFloats(context, file, N, 0);
        // Each count pair is read only while the stream is good, so a failure leaves the later
        // counts as they were.
        if (!context.StreamFailed()) {
            C1 = context.ReadInt(file);
            U[1] = context.ReadInt(file);
        }
        NodeInts[0] = ReadInts(context, file, N);
        NodeInts[1] = ReadInts(context, file, N);
        if (!context.StreamFailed()) {
            C2 = context.ReadInt(file);
            U[2] = context.ReadInt(file);
        }
        C2Ints = ReadInts(context, file, C2);
        if (!context.StreamFailed()) {
            C3 = context.ReadInt(file);
            U[3] = context.ReadInt(file);
        }
        // Each array of C3Ints takes C3 values.
        for (int32_t*& a : C3Ints) a = ReadInts(context, file, C3);
        if (!context.StreamFailed()) {
            C4 = context.ReadInt(file);
            U[4] = context.ReadInt(file);
        }
        if (!context.StreamFailed()) {
            // C4 is checked and claimed like ReadInts, but its array is read plain rather than
            // through ReadIntArray, and the writer writes it plain to match.
            if (!RescueCountFits(context, file, C4, RescueValueKind::Int)) {
                RescueRefuseCount(context, "%s", kRescueBadGeometryCount);
            } else if (C4 > 0 && context.ClaimArray(C4, sizeof(int32_t), kRescueGeometryRecord)) {
                C4Ints = static_cast<int32_t*>(RescueAllocateOrThrow(C4, sizeof(int32_t), true));
                context.ReadPlainIntArray(C4Ints, C4, file);
            }
        }
    } catch (...) {
        // Frees every array read so far, because no destructor runs after a throw.
        Release();
        throw;
    }
}

RescueUnstructuredGrid::~RescueUnstructuredGrid() {
    Release();
}

void RescueUnstructuredGrid::Release() {
    for (float** a : {&X, &Y, &Z}) {
        std::free(*a);
        *a = nullptr;
    }
    FreeAll(NodeInts);
    std::free(C2Ints);
    C2Ints = nullptr;
    FreeAll(C3Ints);
    std::free(C4Ints);
    C4Ints = nullptr;
}

void RescueUnstructuredGrid::Write(RescueIOContext& context, FILE* file) {
    context.WriteInt(N, file);
    context.WriteInt(U[0], file);
    WriteFloats(context, file, X, N, 0);
    WriteFloats(context, file, Y, N, 0);
    WriteFloats(context, file, Z, N, 0);
    context.WriteInt(C1, file);
    context.WriteInt(U[1], file);
    WriteInts(context, file, NodeInts[0], N);
    WriteInts(context, file, NodeInts[1], N);
    context.WriteInt(C2, file);
    context.WriteInt(U[2], file);
    WriteInts(context, file, C2Ints, C2);
    context.WriteInt(C3, file);
    context.WriteInt(U[3], file);
    for (const int32_t* a : C3Ints) WriteInts(context, file, a, C3);
    context.WriteInt(C4, file);
    context.WriteInt(U[4], file);
    // Zeros written in place of a missing array keep the length the reader expects.
    if (C4 > 0) {
        if (C4Ints) {
            context.WritePlainIntArray(C4Ints, C4, file);
        } else {
            for (int n = 0; n < C4; ++n) context.WriteInt(0, file);
        }
    }
}

// --- radial grid ---------------------------------------------------------------------

int64_t RescueRadialGrid::VertexCount(int d1, int d2, int d3, int16_t f) {
    // Gives -1 for a negative dimension and INT64_MAX when the product would overflow.
    if (d1 < 0 || d2 < 0 || d3 < 0) return -1;
    // With f equal to 1 the second dimension gives d2 nodes, otherwise d2 + 1. Example: d1 2, d2
    // 3, d3 4 gives 3 * 5 * 4 = 60 with f 0, and 3 * 5 * 3 = 45 with f 1.
    const int64_t j = f != 1 ? int64_t{d2} + 1 : int64_t{d2};
    // Each factor is at most 2^31, so the first product fits in 64 bits.
    const int64_t ik = (int64_t{d1} + 1) * (int64_t{d3} + 1);
    // This guards the final product. j is 0 only when f is 1 and d2 is 0, which gives 0.
    if (j != 0 && ik > INT64_MAX / j) return INT64_MAX;
    return ik * j;
}

RescueRadialGrid::RescueRadialGrid(RescueIOContext& context, FILE* file) {
    try {
        D1 = context.ReadInt(file);
        D2 = context.ReadInt(file);
        D3 = context.ReadInt(file);
        F = context.ReadFlag(file);
        if (context.StreamFailed()) return;
        const int64_t n = VertexCount();
        // A negative dimension or more than INT_MAX nodes is refused before anything is allocated.
        if (n < 0 || n > INT_MAX) {
            RescueRefuseCount(context, "%s", kRescueBadGeometryCount);
            return;
        }
        // Nodes keeps the vertex count that the writer uses.
        Nodes = static_cast<int>(n);
        // The vertex arrays are run-length coded (runLength 1), so they are held to the context's
        // limits rather than the file.
        VertexX = ReadFloats(context, file, n, 1);
        VertexY = ReadFloats(context, file, n, 1);
        VertexZ = ReadFloats(context, file, n, 1);
        if (context.StreamFailed()) return;
        // A flag of 1 brings four extra arrays of D1 + 1 values each.
        if (context.ReadInt(file) == 1 && !context.StreamFailed()) {
            for (float*& a : Extra) a = ReadFloats(context, file, int64_t{D1} + 1, 1);
        }
        RescueReadRecordEnd(context, file);
    } catch (...) {
        // Frees the vertex and extra arrays read so far, then rethrows.
        Release();
        throw;
    }
}

RescueRadialGrid::~RescueRadialGrid() {
    Release();
}

void RescueRadialGrid::Release() {
    // Each array is nulled after it is freed, so a second Release frees nothing twice.
    for (float** a : {&VertexX, &VertexY, &VertexZ, &Extra[0], &Extra[1], &Extra[2], &Extra[3]}) {
        std::free(*a);
        *a = nullptr;
    }
}

void RescueRadialGrid::Write(RescueIOContext& context, FILE* file) {
    context.WriteInt(D1, file);
    context.WriteInt(D2, file);
    context.WriteInt(D3, file);
    context.WriteFlag(F, file);
    WriteFloats(context, file, VertexX, Nodes, 1);
    WriteFloats(context, file, VertexY, Nodes, 1);
    WriteFloats(context, file, VertexZ, Nodes, 1);
    // Extra arrays are written only when all four exist. A set that was read in part writes flag 0
    // and drops them.
    const bool extra = Extra[0] && Extra[1] && Extra[2] && Extra[3];
    context.WriteInt(extra ? 1 : 0, file);
    if (extra)
        for (const float* a : Extra) WriteFloats(context, file, a, int64_t{D1} + 1, 1);
    RescueWriteRecordEnd(context, file);
}
