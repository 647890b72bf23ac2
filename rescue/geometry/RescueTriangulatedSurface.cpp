#include "geometry/RescueTriangulatedSurface.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueSOctTreeNode.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Format version of the TSurf files this library writes.
constexpr int kTSurfFormatVersion = 1;

// The least number of bytes a value takes in the stream's form. Binary:
// an int of the read width, a float (a double in files older than 6), a
// keyed block that is only its closing "EOD" (length and four bytes).
// Text: one byte for every value line (an empty line reads as 0), three for
// "EOD" without its line end.
struct RecordSizes {
    explicit RecordSizes(const RescueIOContext& context) {
        const int version = context.ReadFileVersion;
        if (context.BinaryFlag) {
            intBytes = context.IntWidth == 8 ? 8 : 4;
            floatBytes = version < 6 ? 8 : 4;
            blockBytes = version >= 37 ? 6 : 0;
        } else {
            intBytes = 1;
            floatBytes = 1;
            blockBytes = version >= 37 ? 3 : 0;
        }
        vertex = intBytes + 3 * floatBytes + (version < 32 ? intBytes : 0) + blockBytes;
        face = 3 * intBytes + blockBytes;
        node = 6 * floatBytes + 9 * intBytes + blockBytes;
    }
    int64_t intBytes;
    int64_t floatBytes;
    int64_t blockBytes;
    int64_t vertex;
    int64_t face;
    int64_t node;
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

bool Holds(const RescueObjectList& list, const void* item) {
    for (int i = 0; i < list.count; ++i) {
        if (list.items[i] == item) return true;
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
// Hooks into the model

int16_t RescueReadModelWireframe(RescueModel& model, const char* basePath) {
    (void)model;
    (void)basePath;
    return 0;
}

void RescueAddModelFilePath(RescueModel& model, const char* path) {
    (void)model;
    (void)path;
}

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
    if (version >= 37 && !context.StreamFailed()) RescueSkipKeyedBlock(context, stream);
}

RescueTriangleVertex::RescueTriangleVertex(RescueIOContext& context, float x_, float y_, float z_)
    : RescueObject(context, RescueTypeObject), x(x_), y(y_), z(z_) {}

RescueTriangleVertex::~RescueTriangleVertex() {
    std::free(faces);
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
    if (faceCount == faceCapacity) {
        constexpr int kGrowth = 5;
        if (faceCapacity > INT_MAX - kGrowth) {
            throw RescueException("Out of memory for the faces of a triangle vertex.");
        }
        const int capacity = faceCapacity + kGrowth;
        void* grown =
            std::realloc(faces, sizeof(RescueTriangleFace*) * static_cast<size_t>(capacity));
        if (!grown) throw RescueException("Out of memory for the faces of a triangle vertex.");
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
    if (version >= 37) RescueWriteEmptyKeyedBlock(context, stream);
}

// ---------------------------------------------------------------------------
// Faces

RescueTriangleFace::RescueTriangleFace(RescueIOContext& context, FILE* stream) {
    for (int32_t& reference : storedReferences) reference = context.ReadInt(stream);
    if (context.ReadFileVersion >= 37 && !context.StreamFailed()) {
        RescueSkipKeyedBlock(context, stream);
    }
}

RescueTriangleFace::RescueTriangleFace(RescueTriangleVertex* a, RescueTriangleVertex* b,
                                       RescueTriangleVertex* c)
    : vertices{a, b, c} {
    for (RescueTriangleVertex* vertex : vertices) {
        if (vertex) vertex->AddFace(this);
    }
}

RescueTriangleFace::~RescueTriangleFace() = default;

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
    if (context.FileVersion >= 37) RescueWriteEmptyKeyedBlock(context, stream);
}

void RescueTriangleFace::Relink(RescueTriangulatedSurface* surface) {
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
    // A face with a reference that names no vertex stays out of every
    // vertex's face list and refers to none; its surface drops it.
    if (!IsComplete()) {
        vertices[0] = vertices[1] = vertices[2] = nullptr;
        return;
    }
    for (RescueTriangleVertex* vertex : vertices) vertex->AddFace(this);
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

void RescueTriangulatedSurface::DeleteLists() {
    DeleteBodyLists(Vertices, Faces, OctreeRoots);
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
    if (owner_ && owner_->IsA(RescueTypeSurface))
        owner = dynamic_cast<RescueWireframeOwner*>(owner_);
}

RescueModel* RescueTriangulatedSurface::GetModel() const {
    return owner ? owner->GetModel() : nullptr;
}

RescueIOContext* RescueTriangulatedSurface::IOContext() const {
    RescueModel* model = GetModel();
    return model ? model->IOContext : nullptr;
}

int RescueTriangulatedSurface::VertexCount() const {
    return Vertices->Count();
}

RescueTriangleVertex* RescueTriangulatedSurface::GetVertex(int index) const {
    return static_cast<RescueTriangleVertex*>(Vertices->GetSlot(index));
}

int RescueTriangulatedSurface::FaceCount() const {
    return Faces->Count();
}

RescueTriangleFace* RescueTriangulatedSurface::GetFace(int index) const {
    return static_cast<RescueTriangleFace*>(Faces->GetSlot(index));
}

void RescueTriangulatedSurface::AddVertex(RescueTriangleVertex* vertex) {
    if (vertex) Vertices->Append(vertex);
}

void RescueTriangulatedSurface::AddFace(RescueTriangleFace* face) {
    if (face) Faces->Append(face);
}

int16_t RescueTriangulatedSurface::DeleteVertex(RescueTriangleVertex* vertex) {
    if (!vertex || !Holds(*Vertices, vertex)) return 0;
    vertex->DeleteFaces(Faces);
    // The octree's sets refer to the vertex; none may keep it once it is
    // gone.
    for (int i = 0; i < OctreeRoots->Count(); ++i) {
        static_cast<RescueSOctTreeNode*>(OctreeRoots->GetSlot(i))->ForgetVertex(vertex);
    }
    TakeOut(*Vertices, vertex);
    delete vertex;
    return 1;
}

int16_t RescueTriangulatedSurface::DeleteFace(RescueTriangleFace* face) {
    if (!face || !Holds(*Faces, face)) return 0;
    face->Detach();
    TakeOut(*Faces, face);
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

RescueWireframeOwner* RescueTriangulatedSurface::Owner() const {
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
    // The owning surface's properties on the triangulated surface have no
    // array that refers to these grids yet; once they do, each such array
    // takes the new face grid (element selector 1) or vertex grid here,
    // before the old grids go.
    delete oldFace;
    delete oldVertex;
}

void RescueTriangulatedSurface::RegisterFilePath() {
    RescueModel* model = GetModel();
    if (!model || !model->BasePath || !model->BasePath[0]) return;
    RescueAddModelFilePath(*model, RescueSideFile::Name(model->BasePath, id).c_str());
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
    if (loaded) {
        if (context->DeferGeometryData == 0 || modified == 1 || model->LoadGeometryAtRelink == 1) {
            WriteTSurfFile();
        }
    } else if (model->LoadGeometryAtRelink) {
        // The surface copied from the source stays in memory when the new
        // file could not be written.
        if (ReadTSurfFile(RescueSideFile::ReadBasePath(*model), 0) && WriteTSurfFile()) {
            Unload();
        }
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
    // tests the header ("Not a Rescue TSurf File:" and the name; silent when
    // the file does not open) and positions the stream after it.
    RescueSideFile file(*model, RescueSideFile::TSurfFile);
    if (!file.OpenForReading(name.c_str())) return 0;
    FILE* stream = file.Stream();
    const int counter = context.ReadInt(stream);
    bool read = !context.StreamFailed();
    if (read && !headerOnly) read = ReadData(stream, file.Version()) == 1;
    if (read && context.StreamFailed()) read = false;
    file.Close();
    if (!read) {
        context.AppendError(("Truncated or damaged Rescue TSurf File:" + name).c_str());
        return 0;
    }
    writeCounter = counter;
    return 1;
}

int16_t RescueTriangulatedSurface::WriteTSurfFile() {
    RescueModel* model = GetModel();
    // Without a base path there is no name to write under.
    if (!model || !model->IOContext || !model->BasePath) return 0;
    const std::string name = RescueSideFile::Name(model->BasePath, id);
    // The frame keeps the old file aside until the new one is whole, creates
    // the file in the model's form (the context's form becomes the model's)
    // and writes the header; a file that cannot be created is not reported.
    RescueSideFile file(*model, RescueSideFile::TSurfFile);
    if (!file.OpenForWriting(name.c_str(), kTSurfFormatVersion)) return 0;
    file.WriteCounter(writeCounter);
    WriteData(file.Stream());
    file.WriteEndRecord();
    // Any stream error, a failed flush or a failed close appends "Error
    // writing to TSurf file:", the name and the error number, puts the old
    // file back under the name and the write counter back.
    return file.Finish() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// TSurf body

void RescueTriangulatedSurface::WriteData(FILE* stream) {
    RescueIOContext* context = IOContext();
    if (!context) return;
    const int count = Vertices->Count();
    context->WriteInt(count, stream);
    for (int i = 0; i < count; ++i) {
        RescueTriangleVertex* vertex = GetVertex(i);
        vertex->Index = i;
        vertex->Write(*context, stream);
    }
    Faces->WriteAllWithContext<RescueTriangleFace>(*context, stream);
    OctreeRoots->WriteAllWithContext<RescueSOctTreeNode>(*context, stream);
    if (context->FileVersion >= 37) RescueWriteEmptyKeyedBlock(*context, stream);
}

int16_t RescueTriangulatedSurface::ReadData(FILE* stream, int version) {
    (void)version; // the body follows the model's version, not the file's
    RescueIOContext* context = IOContext();
    if (!context) return 0;
    // The body is read into fresh lists; the surface's own take their place
    // only when it has read whole.
    RescueObjectList* oldVertices = Vertices;
    RescueObjectList* oldFaces = Faces;
    RescueObjectList* oldRoots = OctreeRoots;
    CreateLists();
    bool read = false;
    try {
        read = ReadBody(*context, stream);
    } catch (...) {
        delete vertexRegistry;
        vertexRegistry = nullptr;
        DeleteBodyLists(Vertices, Faces, OctreeRoots);
        Vertices = oldVertices;
        Faces = oldFaces;
        OctreeRoots = oldRoots;
        throw;
    }
    if (!read) {
        DeleteBodyLists(Vertices, Faces, OctreeRoots);
        Vertices = oldVertices;
        Faces = oldFaces;
        OctreeRoots = oldRoots;
        return 0;
    }
    DeleteBodyLists(oldVertices, oldFaces, oldRoots);
    loaded = 1;
    RebuildPropertyGrids();
    return 1;
}

void RescueTriangulatedSurface::ReportCount(RescueIOContext& context, const char* what, int count) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "Triangulated surface %d: %s count %d is more than the file holds.", id, what,
                  count);
    context.AppendError(message);
    context.SetStreamFailure();
}

bool RescueTriangulatedSurface::ReadVertices(RescueIOContext& context, FILE* stream) {
    const int count = context.ReadInt(stream);
    if (context.StreamFailed()) return false;
    // A count of 0 or below holds no vertex.
    if (count <= 0) return true;
    if (!context.CanHold(stream, count * RecordSizes(context).vertex)) {
        ReportCount(context, "vertex", count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        auto* vertex = new RescueTriangleVertex(context, stream);
        Vertices->Append(vertex);
        if (context.StreamFailed()) return false;
    }
    return true;
}

bool RescueTriangulatedSurface::ReadFaces(RescueIOContext& context, FILE* stream) {
    const int count = context.ReadInt(stream);
    if (context.StreamFailed()) return false;
    if (count <= 0) return true;
    if (!context.CanHold(stream, count * RecordSizes(context).face)) {
        ReportCount(context, "face", count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        auto* face = new RescueTriangleFace(context, stream);
        Faces->Append(face);
        if (context.StreamFailed()) return false;
    }
    return true;
}

bool RescueTriangulatedSurface::ReadOctree(RescueIOContext& context, FILE* stream) {
    const int count = context.ReadInt(stream);
    if (context.StreamFailed()) return false;
    if (count <= 0) return true;
    if (!context.CanHold(stream, count * RecordSizes(context).node)) {
        ReportCount(context, "octree root", count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        auto* node = new RescueSOctTreeNode(stream, this);
        OctreeRoots->Append(node);
        if (context.StreamFailed()) return false;
    }
    return true;
}

void RescueTriangulatedSurface::RelinkFaces(RescueIOContext& context) {
    // Faces are relinked in list order; one whose references do not all
    // name a vertex of the file is dropped, and the others close up.
    for (int i = 0; i < Faces->count; ++i) {
        static_cast<RescueTriangleFace*>(Faces->items[i])->Relink(this);
    }
    int kept = 0;
    int dropped = 0;
    for (int i = 0; i < Faces->count; ++i) {
        auto* face = static_cast<RescueTriangleFace*>(Faces->items[i]);
        if (face->IsComplete()) {
            Faces->items[kept++] = face;
        } else {
            Faces->items[i] = nullptr;
            delete face;
            ++dropped;
        }
    }
    Faces->count = kept;
    if (dropped > 0) {
        char message[200];
        std::snprintf(message, sizeof message,
                      "Triangulated surface %d: %d faces refer to vertices that are not in the "
                      "file and are dropped.",
                      id, dropped);
        context.AppendError(message);
    }
}

bool RescueTriangulatedSurface::ReadBody(RescueIOContext& context, FILE* stream) {
    if (!ReadVertices(context, stream) || !ReadFaces(context, stream)) return false;

    RescueModel* model = GetModel();
    if (model && !model->WireframeLoaded) {
        // The wireframe file is a side file of its own: whatever its read
        // does to the context's formats, this body goes on in its own.
        FormatGuard guard(context);
        RescueReadModelWireframe(*model, RescueSideFile::ReadBasePath(*model));
    }

    if (context.ReadFileVersion < 23) {
        vertexRegistry = new RescueIdRegistry;
        for (int i = 0; i < Vertices->Count(); ++i) vertexRegistry->Add(Vertices->GetItem(i));
    }
    // Vertices have nothing to relink.
    RelinkFaces(context);
    delete vertexRegistry;
    vertexRegistry = nullptr;

    if (!ReadOctree(context, stream)) return false;
    if (context.ReadFileVersion >= 37) RescueSkipKeyedBlock(context, stream);
    return !context.StreamFailed();
}
