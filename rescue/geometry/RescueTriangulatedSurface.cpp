#include "geometry/RescueTriangulatedSurface.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueValueEncoding.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueSOctTreeNode.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Moves the items after the first gap of a vertex or face list down over
// the gaps, keeping their order, and gives each its new list slot.
template <class Element> void CloseListGaps(RescueObjectList& list, int& gaps, int& firstGap) {
    if (gaps == 0) return;
    int kept = firstGap;
    for (int i = firstGap; i < list.count; ++i) {
        auto* element = static_cast<Element*>(list.items[i]);
        if (!element) continue;
        element->listSlot = kept;
        list.items[kept++] = element;
    }
    list.count = kept;
    gaps = 0;
    firstGap = INT_MAX;
}

// Format version of the TSurf files this library writes.
constexpr int kTSurfFormatVersion = 1;

// The fewest bytes count records of a body take: per record `ints` ints and
// `floats` floats (RescueLeastBytes), and from version 37 the keyed block
// that is only its closing "EOD" (binary: its length and four bytes; text:
// the three letters without their line end).
int64_t LeastRecordBytes(const RescueIOContext& context, int64_t count, int64_t ints,
                         int64_t floats) {
    const int64_t block = context.ReadFileVersion >= 37 ? (context.BinaryFlag ? 6 : 3) : 0;
    return RescueLeastBytes(context, RescueValueKind::Int, count * ints) +
           RescueLeastBytes(context, RescueValueKind::Float, count * floats) + count * block;
}

// Vertex: the id, x, y and z, and before version 32 the old-format value.
int64_t LeastVertexBytes(const RescueIOContext& context, int64_t count) {
    return LeastRecordBytes(context, count, context.ReadFileVersion < 32 ? 2 : 1, 3);
}
// Face: three vertex references.
int64_t LeastFaceBytes(const RescueIOContext& context, int64_t count) {
    return LeastRecordBytes(context, count, 3, 0);
}
// Octree node: the box, the set flag and the eight child flags.
int64_t LeastNodeBytes(const RescueIOContext& context, int64_t count) {
    return LeastRecordBytes(context, count, 9, 6);
}

// Gives the list room for count items at once: the capacity its growth rule
// (10 slots, then 10 more at a time) reaches for that many appends, so the
// list looks as if it had grown item by item.
void SizeListFor(RescueObjectList& list, int count) {
    int64_t capacity = count <= 10 ? 10 : (int64_t{count} + 9) / 10 * 10;
    if (capacity > INT_MAX) capacity = count;
    if (capacity <= list.capacity) return;
    void* grown = std::realloc(list.items, sizeof(void*) * static_cast<size_t>(capacity));
    if (!grown) throw RescueException("Out of memory for the lists of a triangulated surface.");
    list.items = static_cast<void**>(grown);
    list.capacity = static_cast<int>(capacity);
}

// The binary vertex and face records of one body have a fixed size, except
// vertices of versions 28 to 31, whose old-format value may carry two more
// ints. Fixed records are read in blocks and decoded from memory; the
// first record that does not decode exactly as the stream reader would
// take it (a keyed block other than the empty one, an 8-byte int too large)
// is given back to the stream, and it and the rest are read one by one,
// which reports what is wrong with them.
class BinaryRecords {
public:
    explicit BinaryRecords(const RescueIOContext& context)
        : version_(context.ReadFileVersion), intBytes_(context.IntWidth == 8 ? 8 : 4),
          floatBytes_(context.ReadFileVersion < 6 ? 8 : 4), intReverse_(context.IntSwap == 1),
          valueReverse_(context.SwapOnWrite != 0) {}

    // Bytes of one vertex record; 0 when they vary.
    size_t VertexBytes() const {
        if (version_ >= 28 && version_ < 32) return 0;
        return static_cast<size_t>(intBytes_ + 3 * floatBytes_ + (version_ < 32 ? intBytes_ : 0) +
                                   (version_ >= 37 ? kEmptyBlockBytes : 0));
    }
    size_t FaceBytes() const {
        return static_cast<size_t>(3 * intBytes_ + (version_ >= 37 ? kEmptyBlockBytes : 0));
    }

    // One vertex record at p; false when it must be read from the stream.
    bool Vertex(const unsigned char*& p, int32_t& id, float xyz[3], int32_t& old) const {
        if (!Int(p, id)) return false;
        for (int k = 0; k < 3; ++k) xyz[k] = Float(p);
        old = 0;
        if (version_ < 32 && !Int(p, old)) return false;
        return version_ < 37 || EmptyBlock(p);
    }
    bool Face(const unsigned char*& p, int32_t references[3]) const {
        for (int k = 0; k < 3; ++k) {
            if (!Int(p, references[k])) return false;
        }
        return version_ < 37 || EmptyBlock(p);
    }

    bool FourByteInts() const { return intBytes_ == 4; }
    // Vertex records of an id, x, y and z (4 bytes each) and the record's
    // end.
    bool PlainVertices() const { return intBytes_ == 4 && version_ >= 32; }
    // A 4-byte int, a 4-byte float at p.
    int32_t Int4(const unsigned char* p) const { return Load<int32_t>(p, intReverse_); }
    float Float4(const unsigned char* p) const { return Load<float>(p, valueReverse_); }
    // What follows a record's values at p is its end: nothing before
    // version 37, the empty keyed block from then on.
    bool RecordEnd(const unsigned char* p) const { return version_ < 37 || EmptyBlockAt(p); }

private:
    static constexpr int kEmptyBlockBytes = 6; // length 4, "EOD" and its terminator

    bool EmptyBlockAt(const unsigned char* p) const {
        return RescueIsEmptyBinaryBlock(p, valueReverse_);
    }

    template <typename T> static T Load(const unsigned char* p, bool reverse) {
        T value;
        std::memcpy(&value, p, sizeof value);
        if (!reverse) return value;
        if constexpr (sizeof(T) == 2) {
            uint16_t bits;
            std::memcpy(&bits, &value, 2);
            bits = __builtin_bswap16(bits);
            std::memcpy(&value, &bits, 2);
        } else if constexpr (sizeof(T) == 4) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            bits = __builtin_bswap32(bits);
            std::memcpy(&value, &bits, 4);
        } else {
            uint64_t bits;
            std::memcpy(&bits, &value, 8);
            bits = __builtin_bswap64(bits);
            std::memcpy(&value, &bits, 8);
        }
        return value;
    }
    bool Int(const unsigned char*& p, int32_t& out) const {
        if (intBytes_ == 8) {
            const int64_t wide = Load<int64_t>(p, intReverse_);
            p += 8;
            if (wide < -2147483647LL || wide > 2147483647LL) return false;
            out = static_cast<int32_t>(wide);
            return true;
        }
        out = Load<int32_t>(p, intReverse_);
        p += 4;
        return true;
    }
    float Float(const unsigned char*& p) const {
        if (floatBytes_ == 8) {
            const double wide = Load<double>(p, valueReverse_);
            p += 8;
            return static_cast<float>(wide);
        }
        const float value = Load<float>(p, valueReverse_);
        p += 4;
        return value;
    }
    bool EmptyBlock(const unsigned char*& p) const {
        const bool empty = EmptyBlockAt(p);
        p += kEmptyBlockBytes;
        return empty;
    }

    int version_;
    int intBytes_;
    int floatBytes_;
    bool intReverse_;
    bool valueReverse_;
};

// Whole records read from a stream in blocks. Fill reads the next block of
// at most n records; GiveBack puts every byte from record k of the block on
// back into the stream, which then stands at that record.
class RecordBlocks {
public:
    RecordBlocks(FILE* stream, size_t recordBytes) : stream_(stream), recordBytes_(recordBytes) {}

    // The number of records the next block asks for, of n still to come.
    static int Wanted(int n) { return n < kBlockRecords ? n : kBlockRecords; }
    // Reads a block of `records` records; answers how many were read whole.
    int Fill(int records) {
        bytes_.resize(static_cast<size_t>(records) * recordBytes_);
        got_ = fread_unlocked(bytes_.data(), 1, bytes_.size(), stream_);
        return static_cast<int>(got_ / recordBytes_);
    }
    const unsigned char* Record(int k) const {
        return bytes_.data() + static_cast<size_t>(k) * recordBytes_;
    }
    // False when the stream cannot go back.
    bool GiveBack(int k) {
        const size_t keep = static_cast<size_t>(k) * recordBytes_;
        if (got_ == keep) return true;
        return fseek(stream_, -static_cast<long>(got_ - keep), SEEK_CUR) == 0;
    }

private:
    static constexpr int kBlockRecords = 1 << 15;
    FILE* stream_;
    size_t recordBytes_;
    std::vector<unsigned char> bytes_;
    size_t got_ = 0;
};

// Searches the list for the item; removes it and answers true when found.
bool TakeOut(RescueObjectList& list, void* item) {
    for (int i = 0; i < list.count; ++i) {
        if (list.items[i] != item) continue;
        std::memmove(list.items + i, list.items + i + 1,
                     sizeof(void*) * static_cast<size_t>(list.count - i - 1));
        --list.count;
        return true;
    }
    return false;
}

// The three lists of a body, deleted with their items.
void DeleteBodyLists(RescueObjectList*& vertices, RescueObjectList*& faces,
                     RescueObjectList*& roots) {
    if (roots) {
        roots->DeleteAllFragments<RescueSOctTreeNode>();
        delete roots;
        roots = nullptr;
    }
    if (faces) {
        faces->DeleteAllFragments<RescueTriangleFace>();
        delete faces;
        faces = nullptr;
    }
    if (vertices) {
        vertices->DeleteAll();
        delete vertices;
        vertices = nullptr;
    }
}

// The parts of the context a nested side-file read may change, put back
// when the guard ends.
class FormatGuard {
public:
    explicit FormatGuard(RescueIOContext& context)
        : context_(context), readVersion_(context.ReadFileVersion), binary_(context.BinaryFlag),
          unsignedWidth_(context.UnsignedWidth), unsignedSwap_(context.UnsignedSwap),
          intWidth_(context.IntWidth), intSwap_(context.IntSwap), failed_(context.StreamFailed()) {}
    ~FormatGuard() {
        context_.ReadFileVersion = readVersion_;
        context_.BinaryFlag = binary_;
        context_.UnsignedWidth = unsignedWidth_;
        context_.UnsignedSwap = unsignedSwap_;
        context_.IntWidth = intWidth_;
        context_.IntSwap = intSwap_;
        if (failed_) {
            context_.SetStreamFailure();
        } else {
            context_.ClearStreamFailure();
        }
    }
    FormatGuard(const FormatGuard&) = delete;
    FormatGuard& operator=(const FormatGuard&) = delete;

private:
    RescueIOContext& context_;
    int readVersion_;
    int16_t binary_;
    int32_t unsignedWidth_;
    int16_t unsignedSwap_;
    int32_t intWidth_;
    int16_t intSwap_;
    bool failed_;
};

} // namespace

// ---------------------------------------------------------------------------
// Vertices

RescueTriangleVertex::RescueTriangleVertex(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeObject) {
    const int version = context.ReadFileVersion;
    ReadId(context, stream);
    x = context.ReadFloat(stream);
    y = context.ReadFloat(stream);
    z = context.ReadFloat(stream);
    if (version < 32 && !context.StreamFailed()) {
        // An old-format value whose meaning is not known; from version 28
        // a value other than 0 carries two more ints. All are dropped.
        const int old = context.ReadInt(stream);
        if (old != 0 && version >= 28 && !context.StreamFailed()) {
            context.ReadInt(stream);
            context.ReadInt(stream);
        }
    }
    RescueReadRecordEnd(context, stream);
}

RescueTriangleVertex::RescueTriangleVertex(RescueIOContext& context, float x_, float y_, float z_)
    : RescueObject(context, RescueTypeObject), x(x_), y(y_), z(z_) {}

RescueTriangleVertex::~RescueTriangleVertex() {
    if (!facesInBodyBlock) std::free(faces);
}

void RescueTriangleVertex::operator delete(RescueTriangleVertex* vertex, std::destroying_delete_t) {
    const bool inBlock = vertex->inBodyBlock;
    vertex->~RescueTriangleVertex();
    if (!inBlock) ::operator delete(vertex);
}

void RescueTriangleVertex::SetExtras(float a, float b) {
    extras[0] = a;
    extras[1] = b;
}

int RescueTriangleVertex::FaceCount() const {
    return faceCount;
}

RescueTriangleFace* RescueTriangleVertex::GetFace(int index) const {
    if (index < 0 || index >= faceCount) return nullptr;
    return faces[index];
}

void RescueTriangleVertex::AddFace(RescueTriangleFace* face) {
    // An array in the surface's block holds just its faces: it moves to the
    // heap at its capacity first.
    if (faceCount == faceCapacity || facesInBodyBlock) {
        constexpr int kGrowth = 5;
        if (faceCount == faceCapacity && faceCapacity > INT_MAX - kGrowth) {
            throw RescueException("Out of memory for the faces of a triangle vertex.");
        }
        const int capacity = faceCount == faceCapacity ? faceCapacity + kGrowth : faceCapacity;
        void* grown = std::realloc(facesInBodyBlock ? nullptr : faces,
                                   sizeof(RescueTriangleFace*) * static_cast<size_t>(capacity));
        if (!grown) throw RescueException("Out of memory for the faces of a triangle vertex.");
        if (facesInBodyBlock && faceCount > 0) {
            std::memcpy(grown, faces, sizeof(RescueTriangleFace*) * static_cast<size_t>(faceCount));
        }
        facesInBodyBlock = false;
        faces = static_cast<RescueTriangleFace**>(grown);
        faceCapacity = capacity;
    }
    faces[faceCount++] = face;
}

void RescueTriangleVertex::RemoveFace(RescueTriangleFace* face) {
    for (int i = 0; i < faceCount; ++i) {
        if (faces[i] != face) continue;
        std::memmove(faces + i, faces + i + 1,
                     sizeof(RescueTriangleFace*) * static_cast<size_t>(faceCount - i - 1));
        --faceCount;
        return;
    }
}

void RescueTriangleVertex::DeleteFaces(RescueObjectList* faceList) {
    while (faceCount > 0) {
        RescueTriangleFace* face = faces[0];
        face->Detach();
        // A face listed here that does not name this vertex is not removed
        // by its own detaching; it leaves this list all the same, so the
        // loop always ends.
        if (faceCount > 0 && faces[0] == face) RemoveFace(face);
        if (faceList && TakeOut(*faceList, face)) delete face;
    }
}

void RescueTriangleVertex::Write(RescueIOContext& context, FILE* stream) {
    const int version = context.FileVersion;
    context.WriteInt(id, stream);
    context.WriteFloat(x, stream);
    context.WriteFloat(y, stream);
    context.WriteFloat(z, stream);
    if (version < 32) context.WriteInt(0, stream);
    RescueWriteRecordEnd(context, stream);
}

// ---------------------------------------------------------------------------
// Faces

RescueTriangleFace::RescueTriangleFace(RescueIOContext& context, FILE* stream) {
    for (int32_t& reference : storedReferences) reference = context.ReadInt(stream);
    RescueReadRecordEnd(context, stream);
}

RescueTriangleFace::RescueTriangleFace(const int32_t references[3])
    : storedReferences{references[0], references[1], references[2]} {}

RescueTriangleFace::RescueTriangleFace(RescueTriangleVertex* a, RescueTriangleVertex* b,
                                       RescueTriangleVertex* c)
    : vertices{a, b, c} {
    for (RescueTriangleVertex* vertex : vertices) {
        if (vertex) vertex->AddFace(this);
    }
}

RescueTriangleFace::~RescueTriangleFace() = default;

void RescueTriangleFace::operator delete(RescueTriangleFace* face, std::destroying_delete_t) {
    const bool inBlock = face->inBodyBlock;
    face->~RescueTriangleFace();
    if (!inBlock) ::operator delete(face);
}

RescueTriangleVertex* RescueTriangleFace::GetVertex(int i) const {
    if (i < 0 || i > 2) return nullptr;
    return vertices[i];
}

RescueTriangleFace* RescueTriangleFace::NeighbourAcross(int edge) const {
    if (edge < 0 || edge > 2) return nullptr;
    const RescueTriangleVertex* p = vertices[edge];
    const RescueTriangleVertex* q = vertices[edge == 2 ? 0 : edge + 1];
    if (!p || !q) return nullptr;
    for (int i = 0; i < p->FaceCount(); ++i) {
        RescueTriangleFace* other = p->GetFace(i);
        if (!other || other == this) continue;
        for (const RescueTriangleVertex* vertex : other->vertices) {
            if (vertex == q) return other;
        }
    }
    return nullptr;
}

void RescueTriangleFace::Write(RescueIOContext& context, FILE* stream) {
    const bool byPosition = context.FileVersion >= 23;
    for (const RescueTriangleVertex* vertex : vertices) {
        if (!vertex) {
            context.WriteInt(-1, stream);
        } else {
            context.WriteInt(byPosition ? vertex->Index : vertex->Id(), stream);
        }
    }
    RescueWriteRecordEnd(context, stream);
}

void RescueTriangleFace::Relink(RescueTriangulatedSurface* surface) {
    Resolve(surface);
    // A reference that names no vertex stays null; the face keeps its place
    // and is listed by the vertices it does name.
    for (RescueTriangleVertex* vertex : vertices) {
        if (vertex) vertex->AddFace(this);
    }
}

void RescueTriangleFace::Resolve(RescueTriangulatedSurface* surface) {
    RescueIOContext* context = surface ? surface->IOContext() : nullptr;
    const bool byId = context && context->ReadFileVersion < 23;
    for (int i = 0; i < 3; ++i) {
        if (!surface) {
            vertices[i] = nullptr;
        } else if (byId) {
            vertices[i] = surface->FindVertexById(storedReferences[i]);
        } else {
            vertices[i] = surface->GetVertex(storedReferences[i]);
        }
    }
}

void RescueTriangleFace::Detach() {
    for (RescueTriangleVertex* vertex : vertices) {
        if (vertex) vertex->RemoveFace(this);
    }
}

// ---------------------------------------------------------------------------
// Triangulated surface: construction and lists

void RescueTriangulatedSurface::CreateLists() {
    Vertices = new RescueObjectList;
    Faces = new RescueObjectList;
    OctreeRoots = new RescueObjectList;
}

// Block kinds of RescueAllocateBulk: each keeps its last block for the
// next body.
constexpr int kVertexBlocks = 1;
constexpr int kFaceBlocks = 2;
constexpr int kFaceArrayBlocks = 3;
// The positions and counters of one relinking.
constexpr int kRelinkScratchBlocks = 4;
static_assert(kRelinkScratchBlocks < kRescueBulkKinds);

void RescueTriangulatedSurface::ReleaseBodyBlocks(BodyBlocks& blocks) {
    RescueReleaseBulk(blocks.vertices, kVertexBlocks);
    RescueReleaseBulk(blocks.faces, kFaceBlocks);
    RescueReleaseBulk(blocks.faceArrays, kFaceArrayBlocks);
    blocks = {};
}

void RescueTriangulatedSurface::DeleteLists() {
    DeleteBodyLists(Vertices, Faces, OctreeRoots);
    ReleaseBodyBlocks(blocks_);
    ForgetGaps();
    delete FaceGrid;
    FaceGrid = nullptr;
    delete VertexGrid;
    VertexGrid = nullptr;
    delete FaceStatuses;
    FaceStatuses = nullptr;
    delete vertexRegistry;
    vertexRegistry = nullptr;
}

RescueTriangulatedSurface::RescueTriangulatedSurface(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeObject) {
    CreateLists();
    try {
        ReadId(context, stream);
        if (context.ReadFileVersion >= 37 && !context.StreamFailed()) {
            RescueReadKeyedBlock(context, stream, [&](const char* key, RescuePropertyValue& value) {
                if (std::strcmp(key, "faceStatus") != 0) return;
                auto* statuses = new RescueBitArray(context, value);
                delete FaceStatuses;
                FaceStatuses = statuses;
            });
        }
    } catch (...) {
        DeleteLists();
        throw;
    }
}

RescueTriangulatedSurface::RescueTriangulatedSurface(RescueIOContext& context)
    : RescueObject(context, RescueTypeObject) {
    CreateLists();
    loaded = 1;
    modified = 1;
}

RescueTriangulatedSurface::~RescueTriangulatedSurface() {
    DeleteLists();
}

void RescueTriangulatedSurface::Relink(RescueObject* owner_) {
    owner = nullptr;
    owner = RescueAsSurface(owner_);
}

RescueModel* RescueTriangulatedSurface::GetModel() const {
    return owner ? owner->GetModel() : nullptr;
}

RescueIOContext* RescueTriangulatedSurface::IOContext() const {
    RescueModel* model = GetModel();
    return model ? model->IOContext : nullptr;
}

int RescueTriangulatedSurface::FindSlot(const RescueObjectList& list, const void* item, int hint) {
    if (!item) return -1;
    if (hint >= 0 && hint < list.count && list.items[hint] == item) return hint;
    for (int i = 0; i < list.count; ++i) {
        if (list.items[i] == item) return i;
    }
    return -1;
}

void RescueTriangulatedSurface::OpenVertexGap(int slot) {
    Vertices->items[slot] = nullptr;
    ++vertexGaps_;
    if (slot < firstVertexGap_) firstVertexGap_ = slot;
}

void RescueTriangulatedSurface::OpenFaceGap(int slot) {
    Faces->items[slot] = nullptr;
    ++faceGaps_;
    if (slot < firstFaceGap_) firstFaceGap_ = slot;
}

void RescueTriangulatedSurface::CloseVertexGaps() const {
    CloseListGaps<RescueTriangleVertex>(*Vertices, vertexGaps_, firstVertexGap_);
}

void RescueTriangulatedSurface::CloseFaceGaps() const {
    CloseListGaps<RescueTriangleFace>(*Faces, faceGaps_, firstFaceGap_);
}

void RescueTriangulatedSurface::ForgetGaps() const {
    vertexGaps_ = 0;
    firstVertexGap_ = INT_MAX;
    faceGaps_ = 0;
    firstFaceGap_ = INT_MAX;
}

int RescueTriangulatedSurface::VertexCount() const {
    return Vertices->count - vertexGaps_;
}

RescueTriangleVertex* RescueTriangulatedSurface::GetVertex(int index) const {
    if (index >= firstVertexGap_) CloseVertexGaps();
    return static_cast<RescueTriangleVertex*>(Vertices->GetSlot(index));
}

void* const* RescueTriangulatedSurface::VertexArray() const {
    CloseVertexGaps();
    return Vertices->items;
}

int RescueTriangulatedSurface::FaceCount() const {
    return Faces->count - faceGaps_;
}

RescueTriangleFace* RescueTriangulatedSurface::GetFace(int index) const {
    if (index >= firstFaceGap_) CloseFaceGaps();
    return static_cast<RescueTriangleFace*>(Faces->GetSlot(index));
}

void RescueTriangulatedSurface::AddVertex(RescueTriangleVertex* vertex) {
    if (!vertex) return;
    vertex->listSlot = Vertices->count;
    Vertices->Append(vertex);
}

void RescueTriangulatedSurface::AddFace(RescueTriangleFace* face) {
    if (!face) return;
    face->listSlot = Faces->count;
    Faces->Append(face);
}

int16_t RescueTriangulatedSurface::DeleteVertex(RescueTriangleVertex* vertex) {
    if (!vertex) return 0;
    const int slot = FindSlot(*Vertices, vertex, vertex->listSlot);
    if (slot < 0) return 0;
    // Every face of the vertex goes, as DeleteFaces with the face list
    // does it, each found through its slot.
    while (vertex->faceCount > 0) {
        RescueTriangleFace* face = vertex->faces[0];
        face->Detach();
        if (vertex->faceCount > 0 && vertex->faces[0] == face) vertex->RemoveFace(face);
        const int faceSlot = FindSlot(*Faces, face, face->listSlot);
        if (faceSlot >= 0) {
            OpenFaceGap(faceSlot);
            delete face;
        }
    }
    // The octree's sets refer to the vertex; none may keep it once it is
    // gone. The vertex knows how many sets hold it and, for one, which.
    if (!octreeSetsCounted_) CountOctreeSets();
    if (vertex->octreeSets == 1 && vertex->octreeNode) {
        vertex->octreeNode->RemoveMember(vertex);
    } else if (vertex->octreeSets > 0) {
        for (int i = 0; i < OctreeRoots->Count(); ++i) {
            static_cast<RescueSOctTreeNode*>(OctreeRoots->GetSlot(i))->ForgetVertex(vertex);
        }
    }
    OpenVertexGap(slot);
    delete vertex;
    return 1;
}

void RescueTriangulatedSurface::CountOctreeSets() {
    for (int i = 0; i < Vertices->count; ++i) {
        auto* vertex = static_cast<RescueTriangleVertex*>(Vertices->items[i]);
        if (!vertex) continue;
        vertex->octreeSets = 0;
        vertex->octreeNode = nullptr;
    }
    std::vector<RescueSOctTreeNode*> pending;
    for (int i = 0; i < OctreeRoots->count; ++i) {
        if (auto* root = static_cast<RescueSOctTreeNode*>(OctreeRoots->items[i])) {
            pending.push_back(root);
        }
    }
    while (!pending.empty()) {
        RescueSOctTreeNode* node = pending.back();
        pending.pop_back();
        for (int k = 0; k < node->VertexCount(); ++k) {
            RescueTriangleVertex* vertex = node->GetVertex(k);
            if (vertex->octreeSets++ == 0) vertex->octreeNode = node;
        }
        for (RescueSOctTreeNode* child : node->Children) {
            if (child) pending.push_back(child);
        }
    }
    octreeSetsCounted_ = true;
}

int16_t RescueTriangulatedSurface::DeleteFace(RescueTriangleFace* face) {
    if (!face) return 0;
    const int slot = FindSlot(*Faces, face, face->listSlot);
    if (slot < 0) return 0;
    face->Detach();
    OpenFaceGap(slot);
    delete face;
    return 1;
}

RescueGrid* RescueTriangulatedSurface::PropertyGrid(int which) {
    RescueGrid*& grid = which == 1 ? FaceGrid : VertexGrid;
    if (!grid) {
        RescueIOContext* context = IOContext();
        if (!context) return nullptr;
        grid = new RescueGrid(*context, 1, 0, which == 1 ? FaceCount() : VertexCount());
    }
    return grid;
}

RescueSurface* RescueTriangulatedSurface::Owner() const {
    return owner;
}

int RescueTriangulatedSurface::OctreeRootCount() const {
    return OctreeRoots->Count();
}

RescueSOctTreeNode* RescueTriangulatedSurface::GetOctreeRoot(int index) const {
    return static_cast<RescueSOctTreeNode*>(OctreeRoots->GetSlot(index));
}

int16_t RescueTriangulatedSurface::DeleteOctreeRoot(RescueSOctTreeNode* node) {
    if (!node || !TakeOut(*OctreeRoots, node)) return 0;
    delete node;
    return 1;
}

void RescueTriangulatedSurface::AddOctreeRoot(RescueSOctTreeNode* node) {
    if (node) OctreeRoots->Append(node);
}

RescueTriangleVertex* RescueTriangulatedSurface::FindVertexById(int id_) const {
    if (!vertexRegistry) return nullptr;
    return dynamic_cast<RescueTriangleVertex*>(vertexRegistry->Find(id_));
}

int16_t RescueTriangulatedSurface::IsLoaded() const {
    return loaded;
}

int16_t RescueTriangulatedSurface::IsModified() const {
    return modified;
}

void RescueTriangulatedSurface::SetModified() {
    modified = 1;
}

void RescueTriangulatedSurface::Unload() {
    OctreeRoots->DeleteAllFragments<RescueSOctTreeNode>();
    Faces->DeleteAllFragments<RescueTriangleFace>();
    Vertices->Clear();
    ReleaseBodyBlocks(blocks_);
    ForgetGaps();
    loaded = 0;
    modified = 0;
}

void RescueTriangulatedSurface::RebuildPropertyGrids() {
    if (!FaceGrid && !VertexGrid) return;
    RescueIOContext* context = IOContext();
    if (!context) return;
    RescueGrid* oldFace = FaceGrid;
    RescueGrid* oldVertex = VertexGrid;
    if (oldFace) FaceGrid = new RescueGrid(*context, 1, 0, FaceCount());
    if (oldVertex) VertexGrid = new RescueGrid(*context, 1, 0, VertexCount());
    // The arrays of the owning surface's properties on this triangulated
    // surface lie on the old grids: each moves onto the new face grid
    // (element selector 1) or vertex grid before the old ones go, so none is
    // left pointing at a deleted grid.
    if (RescueObjectList* properties = owner ? owner->Properties : nullptr) {
        for (int i = 0; i < properties->Count(); ++i) {
            RescueObject* item = properties->GetItem(i);
            auto* property = item && item->IsA(RescueTypeProperty)
                                 ? dynamic_cast<RescueProperty*>(item)
                                 : nullptr;
            if (!property || property->TriangulatedSurface != 1 || !property->array) continue;
            property->array->grid = property->ElementSelector == 1
                                        ? (oldFace ? FaceGrid : nullptr)
                                        : (oldVertex ? VertexGrid : nullptr);
        }
    }
    delete oldFace;
    delete oldVertex;
}

void RescueTriangulatedSurface::RegisterFilePath() {
    RescueModel* model = GetModel();
    if (!model || !model->BasePath || !model->BasePath[0]) return;
    model->AddFilePath(RescueSideFile::Name(model->BasePath, id).c_str());
}

// ---------------------------------------------------------------------------
// Record

void RescueTriangulatedSurface::Write(FILE* stream) {
    RescueModel* model = GetModel();
    RescueIOContext* context = model ? model->IOContext : nullptr;
    if (!context) return;
    context->WriteComment("; RescueTriangulatedSurface", stream);
    context->WriteInt(id, stream);
    if (context->FileVersion >= 37) {
        if (FaceStatuses) {
            RescuePropertyValue value(*context, 100);
            FaceStatuses->AppendTo(value);
            RescueWriteBlockEntry(*context, stream, "faceStatus", value);
        }
        RescueWriteEmptyKeyedBlock(*context, stream);
    }

    // The side file may be read and written in another form than the
    // stream; the stream's form is kept for what follows.
    const int16_t streamForm = context->BinaryFlag;
    // A model written to another place needs the TSurf file there too,
    // deferred or not.
    const bool elsewhere = model->WritesElsewhere(id);
    bool copied = true;
    if (loaded) {
        if (context->DeferGeometryData == 0 || modified == 1 || model->LoadGeometryAtRelink == 1 ||
            elsewhere) {
            copied = WriteTSurfFile() == 1;
        }
    } else if (elsewhere && model->WroteHere(id)) {
        // The new place holds the newest file, from this session, newer
        // than the source's and any other: nothing is copied over it.
    } else if (model->LoadGeometryAtRelink || elsewhere) {
        // The surface is copied from the source and let go again, whether
        // or not the new file could be written: the source still holds it.
        copied = ReadInModelVersion(model->DataBasePath(id)) && WriteTSurfFile();
        Unload();
    }
    if (!copied && elsewhere) {
        RescueSideFile::ReportCopyFailure(*context, RescueSideFile::TSurfFile,
                                          "Triangulated surface", id, model->DataBasePath(id),
                                          model->BasePath);
    }
    context->BinaryFlag = streamForm;
}

// ---------------------------------------------------------------------------
// TSurf file

int16_t RescueTriangulatedSurface::IsFileIncomplete() {
    RescueModel* model = GetModel();
    if (!model || !model->IOContext || !model->BasePath) return 1;
    return model->IOContext->IsFileIncomplete(RescueSideFile::Name(model->BasePath, id).c_str());
}

int RescueTriangulatedSurface::WriteCounter(int fromFile) {
    if (!fromFile) return writeCounter;
    RescueModel* model = GetModel();
    if (!model || !model->IOContext || !model->BasePath) return writeCounter;
    const int stored = writeCounter;
    const int16_t form = model->IOContext->BinaryFlag;
    int found = stored;
    if (ReadTSurfFile(model->BasePath, 1)) found = writeCounter;
    writeCounter = stored;
    model->IOContext->BinaryFlag = form;
    return found;
}

int16_t RescueTriangulatedSurface::Load() {
    if (loaded) Unload();
    RescueModel* model = GetModel();
    if (!model || !model->BasePath || !model->IOContext) return 0;
    model->IOContext->ReadFileVersion = model->ReadVersion;
    const int16_t result = ReadTSurfFile(model->BasePath, 0);
    if (result == 1) modified = 0;
    return result;
}

int16_t RescueTriangulatedSurface::ReadInModelVersion(const char* basePath) {
    RescueModel* model = GetModel();
    if (!model || !model->IOContext) return 0;
    RescueIOContext& context = *model->IOContext;
    // A writer may run while the context holds another read version; the
    // body is read in the model's and the writer goes on with its own.
    const int readVersion = context.ReadFileVersion;
    context.ReadFileVersion = model->ReadVersion;
    int16_t result = 0;
    try {
        result = ReadTSurfFile(basePath, 0);
    } catch (...) {
        context.ReadFileVersion = readVersion;
        throw;
    }
    context.ReadFileVersion = readVersion;
    return result;
}

int16_t RescueTriangulatedSurface::SaveIfModifiedAndRelease() {
    if (!modified) {
        Unload();
        return 1;
    }
    RescueModel* model = GetModel();
    if (loaded && model && model->BasePath && WriteTSurfFile()) {
        Unload();
        return 1;
    }
    return 0;
}

int16_t RescueTriangulatedSurface::ReadTSurfFile(const char* basePath, int16_t headerOnly) {
    RescueModel* model = GetModel();
    // Without a path there is no file to name.
    if (!model || !model->IOContext || !basePath) return 0;
    RescueIOContext& context = *model->IOContext;
    const std::string name = RescueSideFile::Name(basePath, id);
    // The frame puts the model's integer read formats into the context,
    // tests the header ("Not a Rescue TSurf File:" and the name; "Unable to
    // open Rescue TSurf File:" and the name when the file does not open) and
    // positions the stream after it.
    // The body is read in the layout of the version it was written at: the
    // model's read version, or the version this session last wrote it at.
    const RescueReadVersionScope layout(context, model->SideFileVersion(name));
    RescueSideFile file(model->SideFileOwner(), RescueSideFile::TSurfFile);
    if (!file.OpenForReading(name.c_str())) return 0;
    FILE* stream = file.Stream();
    int counter = 0;
    bool read = false;
    const bool whole = file.ReadBody([&] {
        counter = context.ReadInt(stream);
        read = !context.StreamFailed();
        if (read && !headerOnly) read = ReadData(stream, file.Version()) == 1;
    });
    if (!whole || context.StreamFailed()) read = false;
    file.Close();
    if (!read) {
        context.AppendErrorFormat("Truncated or damaged Rescue TSurf File:%s", name.c_str());
        return 0;
    }
    writeCounter = counter;
    return 1;
}

int16_t RescueTriangulatedSurface::WriteTSurfFile() {
    RescueModel* model = GetModel();
    // Without a base path there is no name to write under.
    if (!model || !model->IOContext || !model->BasePath) return 0;
    // The reader refuses nodes nested deeper than its cap: such a tree is
    // not written, and the old file stays as it is.
    if (!OctreeWritable(*model->IOContext)) return 0;
    const std::string name = RescueSideFile::Name(model->BasePath, id);
    // The frame writes the new file beside the old one and renames it over
    // the name once it is whole, creates it in the model's form (the
    // context's form becomes the model's) and writes the header; a file that
    // cannot be created is reported ("Unable to create Rescue TSurf File:"
    // and the name).
    RescueSideFile file(model->SideFileOwner(), RescueSideFile::TSurfFile);
    if (!file.OpenForWriting(name.c_str(), kTSurfFormatVersion)) return 0;
    file.WriteCounter(writeCounter);
    WriteData(file.Stream());
    file.WriteEndRecord();
    // Any stream error, a failed flush or a failed close appends "Error
    // writing to TSurf file:", the name and the error number, removes the
    // new file, leaves the old one under the name and puts the counter back.
    if (!file.Finish()) return 0;
    model->NoteSideFileWritten(id, model->IOContext->FileVersion);
    return 1;
}

bool RescueTriangulatedSurface::OctreeWritable(RescueIOContext& context) {
    for (int i = 0; i < OctreeRoots->Count(); ++i) {
        const int depth = GetOctreeRoot(i)->Depth();
        if (depth <= RescueSOctTreeNode::kMaxReadDepth) continue;
        context.AppendErrorFormat("Triangulated surface %d: octree root %d nests %d levels, more "
                                  "than the %d a TSurf file may hold; the file is not written.",
                                  id, i, depth, RescueSOctTreeNode::kMaxReadDepth);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TSurf body

void RescueTriangulatedSurface::WriteData(FILE* stream) {
    RescueIOContext* context = IOContext();
    if (!context) return;
    CloseVertexGaps();
    CloseFaceGaps();
    const int count = Vertices->Count();
    context->WriteInt(count, stream);
    for (int i = 0; i < count; ++i) {
        RescueTriangleVertex* vertex = GetVertex(i);
        vertex->Index = i;
        vertex->Write(*context, stream);
    }
    Faces->WriteAllWithContext<RescueTriangleFace>(*context, stream);
    OctreeRoots->WriteAllWithContext<RescueSOctTreeNode>(*context, stream);
    RescueWriteRecordEnd(*context, stream);
}

int16_t RescueTriangulatedSurface::ReadData(FILE* stream, int version) {
    (void)version; // the body follows the model's version, not the file's
    RescueIOContext* context = IOContext();
    if (!context) return 0;
    // The body is read into fresh lists; the surface's own take their place
    // only when it has read whole.
    CloseVertexGaps();
    CloseFaceGaps();
    RescueObjectList* oldVertices = Vertices;
    RescueObjectList* oldFaces = Faces;
    RescueObjectList* oldRoots = OctreeRoots;
    BodyBlocks oldBlocks = blocks_;
    blocks_ = {};
    CreateLists();
    bool read = false;
    try {
        read = ReadBody(*context, stream);
    } catch (...) {
        delete vertexRegistry;
        vertexRegistry = nullptr;
        DeleteBodyLists(Vertices, Faces, OctreeRoots);
        ReleaseBodyBlocks(blocks_);
        Vertices = oldVertices;
        Faces = oldFaces;
        OctreeRoots = oldRoots;
        blocks_ = oldBlocks;
        throw;
    }
    if (!read) {
        DeleteBodyLists(Vertices, Faces, OctreeRoots);
        ReleaseBodyBlocks(blocks_);
        Vertices = oldVertices;
        Faces = oldFaces;
        OctreeRoots = oldRoots;
        blocks_ = oldBlocks;
        return 0;
    }
    DeleteBodyLists(oldVertices, oldFaces, oldRoots);
    ReleaseBodyBlocks(oldBlocks);
    loaded = 1;
    RebuildPropertyGrids();
    return 1;
}

void RescueTriangulatedSurface::ReportCount(RescueIOContext& context, const char* what, int count) {
    RescueRefuseCount(context, "Triangulated surface %d: %s count %d is more than the file holds.",
                      id, what, count);
}

// Relinking counts the faces of each vertex before it gives each vertex
// its array, and then fills the arrays: it keeps per vertex its number of
// faces, then the slot of the arrays' block that its next face takes, and
// per face the list positions of its three vertices (any outside the list:
// none), in a block of their own, so that every vertex object is visited
// once, in list order, and the arrays are filled without reading the faces
// again. Binary faces from version 23 on are resolved as they are decoded
// (a list position needs no more than the vertices before them), their
// stored references being their positions; the rest when the faces are
// relinked.
struct RescueTriangulatedSurface::RelinkScratch {
    RelinkScratch() = default;
    RelinkScratch(const RelinkScratch&) = delete;
    RelinkScratch& operator=(const RelinkScratch&) = delete;
    ~RelinkScratch() { RescueReleaseBulk(block, kRelinkScratchBlocks); }

    // Room for count faces over vertices vertices, the counters zero.
    void Make(int vertices, int count) {
        const size_t counterBytes = sizeof(uint64_t) * static_cast<size_t>(vertices);
        const size_t positionBytes = sizeof(int32_t) * 3 * static_cast<size_t>(count);
        block = RescueAllocateBulk(counterBytes + positionBytes, kRelinkScratchBlocks);
        counters = static_cast<uint64_t*>(block);
        positions = reinterpret_cast<int32_t*>(static_cast<char*>(block) + counterBytes);
        std::memset(counters, 0, counterBytes);
    }

    void* block = nullptr;
    uint64_t* counters = nullptr;
    int32_t* positions = nullptr;
    // Faces 0 to resolved - 1 have their vertices and counts, and their
    // positions are their stored references (those outside the list none).
    int resolved = 0;
    // Of those, the faces that miss a vertex, and the first of them.
    int incomplete = 0;
    int firstIncomplete = -1;

    // Binary vertices from version 23 on that were all decoded from blocks
    // are built only when relinking knows their faces, so that each vertex
    // object is written once: until then their list is empty, their
    // records (id and x, y, z) wait at the end of the vertex block, and a
    // face refers to a vertex by its place in the block, where it is built.
    struct Staged {
        int32_t id;
        float xyz[3];
    };
    // The records of count vertices in a block of count vertices: in its
    // last fifth. Vertex v, built over bytes 80v to 80v + 80 (or whatever
    // a vertex takes, at least 5 records), covers no record after its own,
    // so the vertices are built in order, each after its record is taken.
    static Staged* StagedRecords(RescueTriangleVertex* block, int count) {
        static_assert(sizeof(RescueTriangleVertex) >= 5 * sizeof(Staged));
        char* end = reinterpret_cast<char*>(block + count);
        return reinterpret_cast<Staged*>(end - sizeof(Staged) * static_cast<size_t>(count));
    }
    bool deferred = false;
    RescueTriangleVertex* staging = nullptr; // the vertex block
    // Once the staged vertices are built: the vertex block, whose vertex i
    // is in slot i of the list.
    RescueTriangleVertex* inOrder = nullptr;
    int stagedCount = 0;

    // The vertex at this list position, built or still to be built.
    RescueTriangleVertex* Vertex(const RescueObjectList& list, int32_t position) const {
        return deferred ? staging + position
                        : static_cast<RescueTriangleVertex*>(list.items[position]);
    }
    int VertexCount(const RescueObjectList& list) const {
        return deferred ? stagedCount : list.count;
    }
};

namespace {

// Builds the vertex of a decoded record at its place in the vertex block,
// as the stream reader would have read it but for the next id, which the
// caller has already advanced.
RescueTriangleVertex* BuildStagedVertex(RescueIOContext& context, RescueTriangleVertex* at,
                                        int32_t id, const float xyz[3], int slot) {
    const int next = context.NextId;
    auto* vertex = ::new (at) RescueTriangleVertex(context, xyz[0], xyz[1], xyz[2]);
    context.NextId = next;
    vertex->id = id;
    vertex->inBodyBlock = true;
    vertex->listSlot = slot;
    return vertex;
}

// The next id after a record with this id was read where it was `next`,
// as the vertex's construction and RescueObject::ReadId advance it.
int NextIdAfter(int next, int32_t id) {
    if (next < INT_MAX) ++next;
    if (next <= id) next = id == INT_MAX ? INT_MAX : id + 1;
    return next;
}

} // namespace

bool RescueTriangulatedSurface::ReadVertices(RescueIOContext& context, FILE* stream,
                                             RelinkScratch& scratch) {
    const int count = context.ReadInt(stream);
    if (context.StreamFailed()) return false;
    // A count of 0 or below holds no vertex.
    if (count <= 0) return true;
    if (!context.CanHold(stream, LeastVertexBytes(context, count))) {
        ReportCount(context, "vertex", count);
        return false;
    }
    SizeListFor(*Vertices, count);
    int i = context.BinaryFlag ? ReadVertexBlocks(context, stream, count, scratch) : 0;
    if (i < 0) {
        context.SetStreamFailure();
        return false;
    }
    for (; i < count; ++i) {
        auto* vertex = new RescueTriangleVertex(context, stream);
        vertex->listSlot = i;
        Vertices->Append(vertex);
        if (context.StreamFailed()) return false;
    }
    return true;
}

int RescueTriangulatedSurface::ReadVertexBlocks(RescueIOContext& context, FILE* stream, int count,
                                                RelinkScratch& scratch) {
    const BinaryRecords records(context);
    const size_t bytes = records.VertexBytes();
    if (bytes == 0 || std::ftell(stream) < 0) return 0;
    RecordBlocks blocks(stream, bytes);
    // The vertices decoded here lie side by side in one block; their
    // records wait at its end (RelinkScratch::Staged) until they are built.
    auto* storage = static_cast<RescueTriangleVertex*>(RescueAllocateBulk(
        sizeof(RescueTriangleVertex) * static_cast<size_t>(count), kVertexBlocks));
    blocks_.vertices = storage;
    RelinkScratch::Staged* staged = RelinkScratch::StagedRecords(storage, count);
    int done = 0;
    // The vertices of the records before the first that the stream reader
    // must read are built at once, in the list, when not all are decoded
    // here or the faces refer to them by id.
    auto build = [&] {
        for (int v = 0; v < done; ++v) {
            const RelinkScratch::Staged record = staged[v];
            Vertices->items[v] = BuildStagedVertex(context, storage + v, record.id, record.xyz, v);
            Vertices->count = v + 1;
        }
        return done;
    };
    // The common records, an id and x, y and z, decoded with the next id
    // held in a register.
    while (records.PlainVertices() && done < count) {
        const int wanted = RecordBlocks::Wanted(count - done);
        const int whole = blocks.Fill(wanted);
        int next = context.NextId;
        int k = 0;
        for (; k < whole; ++k) {
            const unsigned char* p = blocks.Record(k);
            const int32_t stored = records.Int4(p);
            const float x = records.Float4(p + 4);
            const float y = records.Float4(p + 8);
            const float z = records.Float4(p + 12);
            if (!records.RecordEnd(p + 16)) break;
            ::new (staged + done) RelinkScratch::Staged{stored, {x, y, z}};
            next = NextIdAfter(next, stored);
            ++done;
        }
        context.NextId = next;
        if (k < whole || whole < wanted) return blocks.GiveBack(k) ? build() : -1;
    }
    while (done < count) {
        const int wanted = RecordBlocks::Wanted(count - done);
        const int whole = blocks.Fill(wanted);
        for (int k = 0; k < whole; ++k) {
            const unsigned char* p = blocks.Record(k);
            int32_t stored = 0;
            int32_t old = 0;
            auto* record = ::new (staged + done) RelinkScratch::Staged;
            // A record the stream reader would read otherwise goes back to
            // the stream with the rest of the block.
            if (!records.Vertex(p, stored, record->xyz, old)) {
                return blocks.GiveBack(k) ? build() : -1;
            }
            record->id = stored;
            context.NextId = NextIdAfter(context.NextId, stored);
            ++done;
        }
        // A short block: the stream ends inside it, as the stream reader
        // then finds.
        if (whole < wanted) return blocks.GiveBack(whole) ? build() : -1;
    }
    if (context.ReadFileVersion < 23) return build();
    scratch.deferred = true;
    scratch.staging = storage;
    scratch.stagedCount = count;
    return done;
}

bool RescueTriangulatedSurface::ReadFaces(RescueIOContext& context, FILE* stream,
                                          RelinkScratch& scratch) {
    const int count = context.ReadInt(stream);
    if (context.StreamFailed()) return false;
    if (count <= 0) return true;
    if (!context.CanHold(stream, LeastFaceBytes(context, count))) {
        ReportCount(context, "face", count);
        return false;
    }
    SizeListFor(*Faces, count);
    scratch.Make(scratch.VertexCount(*Vertices), count);
    int i = context.BinaryFlag ? ReadFaceBlocks(context, stream, count, scratch) : 0;
    if (i < 0) {
        context.SetStreamFailure();
        return false;
    }
    for (; i < count; ++i) {
        auto* face = new RescueTriangleFace(context, stream);
        face->listSlot = i;
        Faces->Append(face);
        if (context.StreamFailed()) return false;
    }
    return true;
}

int RescueTriangulatedSurface::ReadFaceBlocks(RescueIOContext& context, FILE* stream, int count,
                                              RelinkScratch& scratch) {
    const BinaryRecords records(context);
    // From version 23 on a reference is a list position: resolved here as
    // RelinkFaces would resolve it.
    const bool resolve = context.ReadFileVersion >= 23;
    const uint32_t vertexCount = static_cast<uint32_t>(scratch.VertexCount(*Vertices));
    if (std::ftell(stream) < 0) return 0;
    RecordBlocks blocks(stream, records.FaceBytes());
    // The faces decoded here lie side by side in one block.
    auto* storage = static_cast<RescueTriangleFace*>(
        RescueAllocateBulk(sizeof(RescueTriangleFace) * static_cast<size_t>(count), kFaceBlocks));
    blocks_.faces = storage;
    int done = 0;
    // The common body: 4-byte ints, references by position to vertices that
    // are all still to be built at their places in the vertex block. Such
    // a face is decoded with its references held in registers, and the
    // block is asked for ahead of the stores into it.
    const bool direct = resolve && scratch.deferred && records.FourByteInts();
    while (direct && done < count) {
        const int wanted = RecordBlocks::Wanted(count - done);
        const int whole = blocks.Fill(wanted);
        RescueTriangleVertex* const staging = scratch.staging;
        uint64_t* const counters = scratch.counters;
        int32_t* const positions = scratch.positions;
        void** const items = Faces->items;
        int incomplete = scratch.incomplete;
        int firstIncomplete = scratch.firstIncomplete;
        int k = 0;
        for (; k < whole; ++k) {
            const unsigned char* p = blocks.Record(k);
            const int32_t a = records.Int4(p);
            const int32_t b = records.Int4(p + 4);
            const int32_t c = records.Int4(p + 8);
            if (!records.RecordEnd(p + 12)) break;
            constexpr int kAhead = 16;
            if (done + kAhead < count) __builtin_prefetch(storage + done + kAhead, 1, 3);
            const int32_t references[3] = {a, b, c};
            int32_t* position = positions + 3 * static_cast<size_t>(done);
            position[0] = a;
            position[1] = b;
            position[2] = c;
            auto* face = ::new (storage + done) RescueTriangleFace(references);
            face->inBodyBlock = true;
            face->listSlot = done;
            const bool inA = static_cast<uint32_t>(a) < vertexCount;
            const bool inB = static_cast<uint32_t>(b) < vertexCount;
            const bool inC = static_cast<uint32_t>(c) < vertexCount;
            face->vertices[0] = inA ? staging + a : nullptr;
            face->vertices[1] = inB ? staging + b : nullptr;
            face->vertices[2] = inC ? staging + c : nullptr;
            if (inA && inB && inC) {
                ++counters[a];
                ++counters[b];
                ++counters[c];
            } else {
                if (inA) ++counters[a];
                if (inB) ++counters[b];
                if (inC) ++counters[c];
                if (incomplete++ == 0) firstIncomplete = done;
            }
            items[done] = face;
            ++done;
        }
        Faces->count = done;
        scratch.resolved = done;
        scratch.incomplete = incomplete;
        scratch.firstIncomplete = firstIncomplete;
        if (k < whole || whole < wanted) return blocks.GiveBack(k) ? done : -1;
    }
    while (done < count) {
        const int wanted = RecordBlocks::Wanted(count - done);
        const int whole = blocks.Fill(wanted);
        for (int k = 0; k < whole; ++k) {
            const unsigned char* p = blocks.Record(k);
            int32_t references[3];
            if (!records.Face(p, references)) return blocks.GiveBack(k) ? done : -1;
            auto* face = ::new (storage + done) RescueTriangleFace(references);
            face->inBodyBlock = true;
            face->listSlot = done;
            if (resolve) {
                for (int r = 0; r < 3; ++r) {
                    const int32_t position = references[r];
                    scratch.positions[3 * static_cast<size_t>(done) + r] = position;
                    if (static_cast<uint32_t>(position) < vertexCount) {
                        face->vertices[r] = scratch.Vertex(*Vertices, position);
                        ++scratch.counters[position];
                    }
                }
                if (!face->IsComplete() && scratch.incomplete++ == 0)
                    scratch.firstIncomplete = done;
                scratch.resolved = done + 1;
            }
            // The list is this body's own, sized for every face.
            Faces->items[done] = face;
            Faces->count = ++done;
        }
        if (whole < wanted) return blocks.GiveBack(whole) ? done : -1;
    }
    return done;
}

bool RescueTriangulatedSurface::ReadOctree(RescueIOContext& context, FILE* stream,
                                           RescueTriangleVertex* inOrder) {
    const int count = context.ReadInt(stream);
    if (context.StreamFailed()) return false;
    if (count <= 0) return true;
    if (!context.CanHold(stream, LeastNodeBytes(context, count))) {
        ReportCount(context, "octree root", count);
        return false;
    }
    // The sets read here are the octree's: their vertices are left alone
    // until a vertex is deleted.
    RescueSOctTreeNode::ReadScratch scratch;
    scratch.countOnVertices = false;
    scratch.inOrder = inOrder;
    for (int i = 0; i < count; ++i) {
        auto* node = new RescueSOctTreeNode(stream, this, scratch);
        OctreeRoots->Append(node);
        if (scratch.uncounted) octreeSetsCounted_ = false;
        if (context.StreamFailed()) return false;
    }
    return true;
}

void RescueTriangulatedSurface::RelinkFaces(RescueIOContext& context, RelinkScratch& scratch) {
    // Faces are relinked in list order. One whose references do not all
    // name a vertex of the file keeps its place with those references null,
    // so that the faces after it, and the values of face properties, keep
    // their positions.
    //
    // Relinking face by face would grow each vertex's face array by 5 at a
    // time; the faces of each vertex are counted first instead (RelinkScratch)
    // and its array is allocated once, at the capacity those steps would
    // reach. The vertices are those of this body, which list no face yet.
    // References are resolved as RescueTriangleFace::Resolve does, a list
    // position straight through the list's slots.
    const bool byId = context.ReadFileVersion < 23;
    const int vertexCount = scratch.VertexCount(*Vertices);
    const int faceCount = Faces->count;
    if (faceCount == 0) {
        // Vertices still to be built have no faces.
        if (scratch.deferred) BuildVertices(context, scratch, nullptr, nullptr);
        return;
    }
    uint64_t* counters = scratch.counters;
    int32_t* positions = scratch.positions;
    int incomplete = scratch.incomplete;
    int first = scratch.firstIncomplete;
    for (int i = scratch.resolved; i < faceCount; ++i) {
        auto* face = static_cast<RescueTriangleFace*>(Faces->items[i]);
        for (int r = 0; r < 3; ++r) {
            const int32_t stored = face->storedReferences[r];
            RescueTriangleVertex* vertex = nullptr;
            int32_t position = -1;
            if (byId) {
                vertex = FindVertexById(stored);
                if (vertex) position = vertex->listSlot;
            } else if (static_cast<uint32_t>(stored) < static_cast<uint32_t>(vertexCount)) {
                vertex = scratch.Vertex(*Vertices, stored);
                position = stored;
            }
            face->vertices[r] = vertex;
            positions[3 * static_cast<size_t>(i) + r] = position;
            if (vertex) ++counters[position];
        }
        if (face->IsComplete()) continue;
        if (incomplete++ == 0) first = i;
    }

    // The arrays lie side by side in one block. An array has room for its
    // vertex's faces only (RescueTriangleVertex::AddFace moves it to the
    // heap before it takes another), its capacity what growing by 5 gives.
    uint64_t slots = 0;
    for (int v = 0; v < vertexCount; ++v) {
        // An int counts a vertex's faces.
        if (counters[v] > static_cast<uint64_t>(INT_MAX)) {
            throw RescueException("Out of memory for the faces of a triangle vertex.");
        }
        slots += counters[v];
    }
    RescueTriangleFace** array = nullptr;
    if (slots > 0) {
        try {
            if (slots > SIZE_MAX / sizeof(RescueTriangleFace*)) throw RescueException("");
            array = static_cast<RescueTriangleFace**>(
                RescueAllocateBulk(sizeof(RescueTriangleFace*) * slots, kFaceArrayBlocks));
        } catch (const RescueException&) {
            throw RescueException("Out of memory for the faces of a triangle vertex.");
        }
        blocks_.faceArrays = array;
    }
    // Each vertex takes its array and its count; its counter becomes the
    // slot of the block where its array begins.
    BuildVertices(context, scratch, counters, array);
    // Each face is listed by its vertices, in face order, from the
    // positions kept for it.
    const uint32_t vertexLimit = static_cast<uint32_t>(vertexCount);
    void* const* faces = Faces->items;
    for (int i = 0; i < faceCount; ++i) {
        auto* face = static_cast<RescueTriangleFace*>(faces[i]);
        const int32_t* at = positions + 3 * static_cast<size_t>(i);
        for (int r = 0; r < 3; ++r) {
            const uint32_t position = static_cast<uint32_t>(at[r]);
            if (position < vertexLimit) array[counters[position]++] = face;
        }
    }
    if (incomplete > 0) {
        context.AppendErrorFormat("Triangulated surface %d: %d faces refer to vertices that are "
                                  "not in the file (the first is face %d); those references are "
                                  "left empty.",
                                  id, incomplete, first);
    }
}

void RescueTriangulatedSurface::BuildVertices(RescueIOContext& context, RelinkScratch& scratch,
                                              uint64_t* counters, RescueTriangleFace** array) {
    const int vertexCount = scratch.VertexCount(*Vertices);
    RelinkScratch::Staged* staged =
        scratch.deferred ? RelinkScratch::StagedRecords(scratch.staging, vertexCount) : nullptr;
    // A vertex's face array: its count of faces, which becomes the slot
    // where its array begins.
    uint64_t next = 0;
    auto takeFaces = [&](RescueTriangleVertex* vertex, int v, bool built) {
        const uint64_t faces = counters[v];
        counters[v] = next;
        if (faces == 0) return;
        const uint64_t capacity = (faces + 4) / 5 * 5;
        if (!built && !vertex->facesInBodyBlock) std::free(vertex->faces);
        vertex->faces = array + next;
        vertex->facesInBodyBlock = true;
        vertex->faceCount = static_cast<int>(faces);
        vertex->faceCapacity = static_cast<int>(capacity > INT_MAX ? faces : capacity);
        next += faces;
    };
    void** const items = Vertices->items;
    if (staged) {
        // Each vertex is built at its place in the block, the block asked
        // for ahead of the stores; the list takes the vertices once all are
        // built (building throws nothing).
        RescueTriangleVertex* const block = scratch.staging;
        for (int v = 0; v < vertexCount; ++v) {
            constexpr int kAhead = 32;
            if (v + kAhead < vertexCount) __builtin_prefetch(block + v + kAhead, 1, 3);
            const RelinkScratch::Staged record = staged[v];
            RescueTriangleVertex* vertex =
                BuildStagedVertex(context, block + v, record.id, record.xyz, v);
            items[v] = vertex;
            if (counters) takeFaces(vertex, v, true);
        }
        Vertices->count = vertexCount;
        scratch.inOrder = block;
    } else if (counters) {
        for (int v = 0; v < vertexCount; ++v) {
            takeFaces(static_cast<RescueTriangleVertex*>(items[v]), v, false);
        }
    }
    scratch.deferred = false;
}

bool RescueTriangulatedSurface::ReadBody(RescueIOContext& context, FILE* stream) {
    RelinkScratch scratch;
    if (!ReadVertices(context, stream, scratch) || !ReadFaces(context, stream, scratch)) {
        return false;
    }

    RescueModel* model = GetModel();
    if (model && !model->WireframeLoaded) {
        // The wireframe file is a side file of its own: whatever its read
        // does to the context's formats, this body goes on in its own.
        FormatGuard guard(context);
        model->ReadWireframeFile(model->ReadBasePath(), 0);
    }

    if (context.ReadFileVersion < 23) {
        vertexRegistry = new RescueIdRegistry;
        for (int i = 0; i < Vertices->Count(); ++i) vertexRegistry->Add(Vertices->GetItem(i));
    }
    // Vertices have nothing to relink.
    RelinkFaces(context, scratch);
    delete vertexRegistry;
    vertexRegistry = nullptr;

    if (!ReadOctree(context, stream, scratch.inOrder)) return false;
    RescueReadRecordEnd(context, stream);
    return !context.StreamFailed();
}
