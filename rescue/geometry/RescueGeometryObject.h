#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

class RescueGeometry;
class RescueGrid;
class RescueIOContext;
class RescueModel;
class RescueObject;
class RescuePillar;
class RescuePillarBlock;

// Kind codes of the pillar objects: the value of RescueGeometryObject::Kind
// and the int that precedes each pillar record in a geometry file. 0 stands
// for a column without a pillar, whose nodes come from the grid axes.
enum RescueGeometryObjectKind : int {
    RescueNoPillar = 0,
    RescueKindZStack = 1,
    RescueKindCoordinateLine = 2,
    RescueKindCoordinatePolyLine = 3,
    RescueKindSplitLine = 4,
    RescueKindPillar = 5,
};

// The pillar of one (I, J) node column of a corner-point geometry: it
// answers the x, y and z of the column's nodes for every node layer and of
// the cell corners that lie on it. Pillars are not RescueObjects: they have
// no type code and no object id. The geometry owns its pillars and deletes
// them through the virtual destructor.
//
// Outputs are written through the pointer arguments; an operation that does
// not answer leaves them as they were. Every kind keeps its own node-layer
// count, and every access by layer stays within it: a layer outside the
// pillar's layers is not answered (read accessors) or ignored (setters).
class RescueGeometryObject {
public:
    virtual ~RescueGeometryObject();
    virtual int Kind() = 0;
    virtual void GetZ(int layer, float* z) = 0;
    // The node (i, j, k); (i, j) is this pillar's column.
    virtual void NodeValues(RescueGeometry* geometry, int i, int j, int k, float* x, float* y,
                            float* z) = 0;
    // Corner (0 to 7) of cell (i, j, k), a corner that lies on this pillar.
    virtual void CornerValues(RescueGeometry* geometry, int i, int j, int k, int corner, float* x,
                              float* y, float* z) = 0;
    // Replaces the Z of every node layer; the layer count is the count of
    // the third axis of the geometry's grid.
    virtual void SetZValues(RescueGeometry* geometry, const float* values) = 0;
    virtual void SetZ(int layer, float z) = 0;
    // Writes the kind's record without the kind code.
    virtual void Write(RescueIOContext& context, int layerCount, FILE* file, int runLength) = 0;
    // Reverses the order of the node layers; the base does nothing.
    virtual void Reverse(int layerCount);

    // The pillars a geometry reads from its body lie, with their values, in
    // the geometry's pillar block (RescuePillarBlock); deleting such a
    // pillar ends its life without freeing its memory, which goes with the
    // block. Every other pillar comes from the heap one by one.
    static void* operator new(size_t bytes) { return ::operator new(bytes); }
    static void operator delete(void* block) { ::operator delete(block); }
    static void operator delete(RescueGeometryObject* pillar, std::destroying_delete_t);

    // The kind as its class gave it when built, without a virtual call (0
    // when the class did not say: Kind answers then).
    int StoredKind() const { return storedKind_; }

protected:
    explicit RescueGeometryObject(int kind = RescueNoPillar) : storedKind_(kind) {}
    RescueGeometryObject(const RescueGeometryObject&) = delete;
    RescueGeometryObject& operator=(const RescueGeometryObject&) = delete;

    // The pillar's value array lies in a pillar block, not on the heap.
    bool valuesInBlock_ = false;

private:
    friend class RescuePillarBlock;
    bool objectInBlock_ = false;
    int storedKind_ = RescueNoPillar;
};

// Memory for the pillars of one geometry body: the pillar objects and
// their value arrays, side by side in a few large blocks rather than two
// small heap blocks per column. The geometry holds it for as long as it
// holds the pillars, deletes them first and then the block.
class RescuePillarBlock {
public:
    // The first block takes firstBytes (at least a few kilobytes); later
    // ones double what is held.
    explicit RescuePillarBlock(size_t firstBytes);
    ~RescuePillarBlock();
    RescuePillarBlock(const RescuePillarBlock&) = delete;
    RescuePillarBlock& operator=(const RescuePillarBlock&) = delete;

    // Room for `bytes`, aligned for any pillar or value; null when the
    // memory cannot be had.
    void* Take(size_t bytes) {
        // (Inline for the room the block already holds.)
        if (bytes - 1 < kLargestTake) {
            const size_t aligned = (bytes + kAlignment - 1) & ~(kAlignment - 1);
            if (static_cast<size_t>(end_ - at_) >= aligned) {
                void* room = at_;
                at_ += aligned;
                return room;
            }
        }
        return TakeNew(bytes);
    }
    float* TakeFloats(int64_t count) {
        if (count > 0 && count <= static_cast<int64_t>(kLargestTake / sizeof(float)))
            return static_cast<float*>(Take(static_cast<size_t>(count) * sizeof(float)));
        return TakeNewFloats(count);
    }
    // Gives the block kept from the last released pillar block back to the
    // system (RescueReleaseKeptBulk calls it with the other kept blocks).
    static void ReleaseKept();
    // A pillar built in the block, its memory freed with the block; throws
    // kRescueOutOfMemory when the memory cannot be had.
    template <class Kind, class... Args> Kind* Make(Args&&... args) {
        void* room = Take(sizeof(Kind));
        if (!room) ThrowOutOfMemory();
        Kind* pillar = ::new (room) Kind(std::forward<Args>(args)...);
        pillar->objectInBlock_ = true;
        return pillar;
    }

private:
    static constexpr size_t kAlignment = alignof(std::max_align_t);
    // Takes up to this size are served inline from the room left.
    static constexpr size_t kLargestTake = size_t{1} << 30;

    // Take and TakeFloats of every other size, and of room the block does
    // not hold yet.
    void* TakeNew(size_t bytes);
    float* TakeNewFloats(int64_t count);
    [[noreturn]] static void ThrowOutOfMemory();

    std::vector<void*> blocks_;
    char* at_ = nullptr;
    char* end_ = nullptr;
    size_t next_ = 0;
    size_t held_ = 0;
};

// The cell corner's node: corners 4 to 7 lie on node layer k + 1, the others
// on k; with c the corner less 4 for the upper four, i + 1 for c = 1 or 2 and
// j + 1 for c = 2 or 3.
inline void RescueCornerNode(int i, int j, int k, int corner, int* nodeI, int* nodeJ, int* nodeK) {
    const bool upper = corner >= 4 && corner <= 7;
    const int c = upper ? corner - 4 : corner;
    *nodeK = upper ? k + 1 : k;
    *nodeI = (c == 1 || c == 2) ? i + 1 : i;
    *nodeJ = (c == 2 || c == 3) ? j + 1 : j;
}

// The message every pillar reader appends when a count in its record is
// negative or larger than the file can hold; the reader then sets the
// stream failure so that the geometry reading around it stops.
inline constexpr const char* kRescueBadPillarCount = "Bad count in pillar record.";
// The record the pillar readers name when their values pass a limit.
inline constexpr const char* kRescuePillarRecord = "pillar record";

// A vertical column: x and y from the I and J axes of the geometry's grid,
// one Z per node layer.
class RescueZStack final : public RescueGeometryObject {
public:
    // n is the geometry's node-layer count; Z is n floats. With a block,
    // the values of this kind and of the others are taken from it, which
    // must then outlive the pillar.
    RescueZStack(RescueIOContext& context, int n, FILE* file, int runLength,
                 RescuePillarBlock* block = nullptr);
    ~RescueZStack() override;

    int Kind() override { return RescueKindZStack; }
    void GetZ(int layer, float* z) override;
    void NodeValues(RescueGeometry* geometry, int i, int j, int k, float* x, float* y,
                    float* z) override;
    void CornerValues(RescueGeometry* geometry, int i, int j, int k, int corner, float* x, float* y,
                      float* z) override;
    void SetZValues(RescueGeometry* geometry, const float* values) override;
    void SetZ(int layer, float z) override;
    // Writes layerCount values; layers beyond the pillar's own write 0.
    void Write(RescueIOContext& context, int layerCount, FILE* file, int runLength) override;
    void Reverse(int layerCount) override;

    float* Z = nullptr; // owned
    int LayerCount() const { return layers_; }

private:
    int layers_ = 0;
};

// A straight column between a top and a bottom point: node layer 0 is the
// top point, node layer m + 1 the bottom point, and the m inner node layers
// lie on the segment at the heights InnerZ.
class RescueCoordinateLine final : public RescueGeometryObject {
public:
    // layerCount: the node layers of the geometry (-1: not known). Node
    // layers 1 to layerCount - 1 are the only ones that can use an inner
    // height, so at most layerCount - 1 of them are held; the others are
    // read past, and every node keeps its place.
    RescueCoordinateLine(RescueIOContext& context, FILE* file, int runLength, int layerCount = -1,
                         RescuePillarBlock* block = nullptr);
    ~RescueCoordinateLine() override;

    int Kind() override { return RescueKindCoordinateLine; }
    void GetZ(int layer, float* z) override;
    void NodeValues(RescueGeometry* geometry, int i, int j, int k, float* x, float* y,
                    float* z) override;
    void CornerValues(RescueGeometry* geometry, int i, int j, int k, int corner, float* x, float* y,
                      float* z) override;
    // Takes m + 2 values: the top z, the inner Z and the bottom z.
    void SetZValues(RescueGeometry* geometry, const float* values) override;
    void SetZ(int layer, float z) override;
    void Write(RescueIOContext& context, int layerCount, FILE* file, int runLength) override;
    void Reverse(int layerCount) override;
    // The node of layer k, as NodeValues answers it for any column; inline
    // for the geometry's corner queries.
    void Node(int k, float* x, float* y, float* z) const;

    float TopX = 0, TopY = 0, TopZ = 0;
    float BottomX = 0, BottomY = 0, BottomZ = 0;
    int M = 0;
    float* InnerZ = nullptr; // owned, M floats

private:
    friend class RescueGeometry;
    friend class RescuePillarBlock;

    // How a body's binary records are laid out, as far as TakeWhole reads
    // them; worked out once for the body. `on` is false for every form
    // TakeWhole does not read (text, floats of 8 bytes, integers of 8).
    struct WholeRecordForm {
        bool on = false;
        bool reverseFloats = false;
        bool reverseInts = false;
        bool reverseCounts = false;
        bool endBlock = false;
        bool runLength = false;
        int layerCount = 0;
    };
    static WholeRecordForm FormOfRecords(const RescueIOContext& context, int runLength,
                                         int layerCount);
    // The kind code of a coordinate line and its record in the common form
    // (described beside the definition), taken whole from the stream's
    // buffer as a line in the block; null, with nothing taken, when the
    // buffer does not hold the whole record, the kind is another, the
    // record has any other form, or its heights are refused (the refusal
    // then stands).
    static RescueCoordinateLine* TakeWhole(RescueIOContext& context, FILE* file,
                                           const WholeRecordForm& form, RescuePillarBlock& block);
    // The line of a record taken whole: its ends at `ends` in the file's
    // order, and m heights in the block.
    RescueCoordinateLine(const unsigned char* ends, bool reverse, int m, float* inner);
};

// One free (x, y, z) point per node layer, held as three runs of N values:
// X, then Y, then Z.
class RescueCoordinatePolyLine final : public RescueGeometryObject {
public:
    RescueCoordinatePolyLine(RescueIOContext& context, int n, FILE* file, int runLength,
                             RescuePillarBlock* block = nullptr);
    ~RescueCoordinatePolyLine() override;

    int Kind() override { return RescueKindCoordinatePolyLine; }
    void GetZ(int layer, float* z) override;
    void NodeValues(RescueGeometry* geometry, int i, int j, int k, float* x, float* y,
                    float* z) override;
    void CornerValues(RescueGeometry* geometry, int i, int j, int k, int corner, float* x, float* y,
                      float* z) override;
    void SetZValues(RescueGeometry* geometry, const float* values) override;
    void SetZ(int layer, float z) override;
    void Write(RescueIOContext& context, int layerCount, FILE* file, int runLength) override;
    void Reverse(int layerCount) override;

    int N = 0;
    float* Values = nullptr; // owned, 3N floats: X[0..N-1], Y[0..N-1], Z[0..N-1]
};

// A split column: eight (x, y, z) split points per node layer. Split point
// p of layer k starts at float 24k + 3p. For the pillar at node column
// (I, J) and a cell (i, j, k) with a corner on it, p = 4a + 2(I - i) + (J - j)
// where a is 1 when the node layer is the cell's upper one (k + 1): points 0
// to 3 of a layer serve the cells of the cell layer above it in index
// order, points 4 to 7 those of the cell layer below, each group in the
// order (I, J), (I, J - 1), (I - 1, J), (I - 1, J - 1).
//
// A split column has no single Z per layer and no node values: GetZ,
// NodeValues and Reverse leave everything unchanged.
class RescueSplitLine final : public RescueGeometryObject {
public:
    RescueSplitLine(RescueIOContext& context, int n, FILE* file, int runLength,
                    RescuePillarBlock* block = nullptr);
    ~RescueSplitLine() override;

    int Kind() override { return RescueKindSplitLine; }
    void GetZ(int layer, float* z) override;
    void NodeValues(RescueGeometry* geometry, int i, int j, int k, float* x, float* y,
                    float* z) override;
    void CornerValues(RescueGeometry* geometry, int i, int j, int k, int corner, float* x, float* y,
                      float* z) override;
    void SetZValues(RescueGeometry* geometry, const float* values) override;
    // Sets the z of all eight split points of the layer.
    void SetZ(int layer, float z) override;
    // Writes 24 layerCount values; layers beyond the pillar's own write 0.
    void Write(RescueIOContext& context, int layerCount, FILE* file, int runLength) override;

    float* Points = nullptr; // owned, 24 floats per node layer
    int LayerCount() const { return layers_; }

private:
    int layers_ = 0;
};

inline void RescueCoordinateLine::Node(int k, float* x, float* y, float* z) const {
    if (k == 0) {
        *x = TopX, *y = TopY, *z = TopZ;
        return;
    }
    if (k == int64_t{M} + 1) {
        *x = BottomX, *y = BottomY, *z = BottomZ;
        return;
    }
    if (k < 1 || k > M) return;
    // The fraction is measured from the top point whichever end lies
    // higher, so every inner node lies on the segment.
    const float inner = InnerZ[k - 1];
    const float t = BottomZ == TopZ ? 0.0f : (inner - TopZ) / (BottomZ - TopZ);
    *x = TopX + t * (BottomX - TopX);
    *y = TopY + t * (BottomY - TopY);
    *z = inner;
}
