#pragma once

#include "core/RescueObject.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>

class RescueBitArray;
class RescueGrid;
class RescueIOContext;
class RescueIdRegistry;
class RescueModel;
class RescueObjectList;
class RescueSOctTreeNode;
class RescueTriangleFace;
class RescueTriangulatedSurface;
class RescueSurface;

// One vertex of a triangulated surface. It knows the faces that use it (a
// plain array it does not own) and, once its surface's vertex list has been
// written, its position in that list (Index).
//
// Vertex record (v the model's version in the context):
//   int          object id
//   3 floats     x, y, z
//   int          v < 32: an old-format value; when it is not 0 and v >= 28,
//                two more ints follow; all are dropped (written as 0)
//   keyed block  v >= 37, keys ignored
class RescueTriangleVertex : public RescueObject {
public:
    // Reads the vertex record.
    RescueTriangleVertex(RescueIOContext& context, FILE* stream);
    // A new vertex at (x, y, z), using no face.
    RescueTriangleVertex(RescueIOContext& context, float x, float y, float z);
    // Frees the face array, not the faces.
    ~RescueTriangleVertex() override;

    // Stores the two further floats; nothing in the library reads them and
    // no file holds them.
    virtual void SetExtras(float a, float b);
    virtual int FaceCount() const;
    // The face at this index; null outside 0 to FaceCount() - 1.
    virtual RescueTriangleFace* GetFace(int index) const;
    // Appends the face; the array starts with room for 5 faces and grows
    // by 5.
    virtual void AddFace(RescueTriangleFace* face);
    // Removes the first occurrence of the face, moving the later ones down;
    // nothing when the face is absent.
    virtual void RemoveFace(RescueTriangleFace* face);
    // Until the vertex has no face left, detaches its first face from all
    // of that face's vertices and, when a face list is given and holds the
    // face, removes the face from the list and deletes it.
    virtual void DeleteFaces(RescueObjectList* faceList);
    virtual void Write(RescueIOContext& context, FILE* stream);

    // The vertices of a body read from a file lie side by side in one block
    // that their surface holds (and releases once none of them is left);
    // deleting such a vertex ends its life without freeing its memory.
    // Every other vertex comes from the heap one by one.
    static void* operator new(size_t bytes) { return ::operator new(bytes); }
    static void operator delete(void* block) { ::operator delete(block); }
    static void operator delete(RescueTriangleVertex* vertex, std::destroying_delete_t);

    int faceCount = 0;
    int faceCapacity = 0;
    RescueTriangleFace** faces = nullptr; // not owned
    float x = 0;
    float y = 0;
    float z = 0;
    float extras[2] = {};
    // Position in the surface's vertex list, assigned when the list is
    // written.
    int Index = 0;
    // Kept by the surface: the vertex's slot in its list, tried first when
    // the vertex is looked for there.
    int listSlot = -1;
    // Kept by the octree nodes: the number of node vertex sets that hold
    // this vertex, and the node of one of them (null when unknown). Sets
    // read from a file do not count here: their surface counts every set of
    // its octree when it next deletes a vertex.
    int octreeSets = 0;
    RescueSOctTreeNode* octreeNode = nullptr;
    // The vertex lies in its surface's vertex block; its face array in the
    // surface's block of face arrays, which has room for its faces only
    // (faceCapacity stays what growing by 5 gives): the array moves to the
    // heap when a face is added.
    bool inBodyBlock = false;
    bool facesInBodyBlock = false;
};

// One triangle of a triangulated surface: three vertex references. As
// read they are the stored ints (vertex ids before version 23, positions in
// the vertex list from 23 on); relinking turns them into vertex pointers.
//
// Face record: three ints, then a keyed block (v >= 37, keys ignored).
class RescueTriangleFace {
public:
    // Reads the face record.
    RescueTriangleFace(RescueIOContext& context, FILE* stream);
    // A face as read, with these stored references and no vertices yet.
    explicit RescueTriangleFace(const int32_t references[3]);
    // A new face over three vertices; each vertex that is not null lists it.
    RescueTriangleFace(RescueTriangleVertex* a, RescueTriangleVertex* b, RescueTriangleVertex* c);
    // Leaves the vertices alone: a face still listed by a vertex is taken
    // out of it with Detach first.
    virtual ~RescueTriangleFace();

    RescueTriangleFace(const RescueTriangleFace&) = delete;
    RescueTriangleFace& operator=(const RescueTriangleFace&) = delete;

    // Vertex i; null unless 0 <= i <= 2, and for a reference that resolved
    // to no vertex.
    virtual RescueTriangleVertex* GetVertex(int i) const;
    // The face across edge e (0 to 2), the edge from vertex e to vertex
    // e + 1 (vertex 0 for e = 2): the first face in vertex e's face list,
    // other than this one, that has vertex e + 1 among its vertices; null
    // when there is none.
    virtual RescueTriangleFace* NeighbourAcross(int edge) const;
    // Writes the three references: the vertices' Index values from version
    // 23 on, their object ids before; -1 for a missing vertex.
    virtual void Write(RescueIOContext& context, FILE* stream);
    // Resolves the stored references through the surface: through its
    // vertex registry by id before version 23, else by list position. A
    // reference that names no vertex becomes null; the face is added to
    // each vertex it does name.
    virtual void Relink(RescueTriangulatedSurface* surface);
    // The first half of Relink: the stored references resolved into the
    // vertex pointers, no vertex told of the face yet.
    void Resolve(RescueTriangulatedSurface* surface);
    // Removes this face from the face list of each of its vertices.
    virtual void Detach();

    // The faces of a body read from a file lie in one block of their
    // surface's, as its vertices do (RescueTriangleVertex).
    static void* operator new(size_t bytes) { return ::operator new(bytes); }
    static void operator delete(void* block) { ::operator delete(block); }
    static void operator delete(RescueTriangleFace* face, std::destroying_delete_t);

    // True when all three references are vertices.
    bool IsComplete() const { return vertices[0] && vertices[1] && vertices[2]; }

    int32_t storedReferences[3] = {};
    // Kept by the surface: the face's slot in its list, tried first when the
    // face is looked for there (only a hint: a list of more than 2^30 faces
    // searches for those past it). With the flag of a face in its surface's
    // block, in the four bytes that keep a face at 48 bytes.
    int listSlot : 31 = -1;
    bool inBodyBlock : 1 = false;
    RescueTriangleVertex* vertices[3] = {};
};

// The triangulated representation of a surface: its vertices, its
// triangles, an octree over the vertices and per-face status bits.
//
// The record in the model stream holds only the object id and, from
// version 37 on, a keyed block whose key "faceStatus" carries the face
// statuses as a compact bit array. The vertices, faces and octree live in
// the surface's TSurf file ("Rescue TSurf File", format version 1), named by
// the model's base path, "." and the object id: the side-file header, the
// write counter, the body and the end record. Body:
//   int vertex count, the vertex records
//   int face count, the face records
//   int octree-root count, the node records (RescueSOctTreeNode)
//   keyed block (v >= 37), keys ignored
//
// The model and its context are reached through the owning surface (its
// GetModel); without an owner the surface reads and writes nothing.
//
// Reading refuses counts that the rest of the file cannot hold and stops
// where the stream fails; a body that does not read whole leaves the
// surface as it was. A face reference that names no vertex of the file is
// kept as a null reference (written back as -1), so no face changes its
// position; the read names such faces in the context's error text.
class RescueTriangulatedSurface : public RescueObject {
public:
    // Reads the record.
    RescueTriangulatedSurface(RescueIOContext& context, FILE* stream);
    // A new surface whose data is in memory only: no vertices, faces or
    // octree yet, loaded and modified.
    explicit RescueTriangulatedSurface(RescueIOContext& context);
    ~RescueTriangulatedSurface() override;

    // Stores the owning surface: an object of the surface type code that is
    // a wireframe owner; anything else leaves the surface without owner.
    void Relink(RescueObject* owner) override;
    virtual int VertexCount() const;
    // Null outside the list.
    virtual RescueTriangleVertex* GetVertex(int index) const;
    virtual int FaceCount() const;
    // Null outside the list.
    virtual RescueTriangleFace* GetFace(int index) const;
    // Append; a null item is not appended.
    virtual void AddVertex(RescueTriangleVertex* vertex);
    virtual void AddFace(RescueTriangleFace* face);
    // When the vertex is in the vertex list: deletes every face that uses
    // it (as RescueTriangleVertex::DeleteFaces with the face list does),
    // takes it out of every vertex set of the octree (the trees under the
    // roots), removes it from the list and deletes it, and answers 1.
    // Otherwise 0 and nothing changes. It costs time in proportion to the
    // vertex's faces (the lists close their gaps when they are next read by
    // position), and the first after sets were read from a file also a walk
    // over the octree, which counts on each vertex the sets that hold it.
    virtual int16_t DeleteVertex(RescueTriangleVertex* vertex);
    // When the face is in the face list: detaches it from its vertices,
    // removes it from the list, deletes it and answers 1. Otherwise 0 and
    // nothing changes.
    virtual int16_t DeleteFace(RescueTriangleFace* face);
    // which 1: the face grid, else the vertex grid. A missing grid is first
    // created as a one-axis grid (orientation 1, low bound 0, count the
    // current number of faces or vertices). Null without a model.
    virtual RescueGrid* PropertyGrid(int which);
    virtual RescueSurface* Owner() const;
    virtual int OctreeRootCount() const;
    // Null outside the list.
    virtual RescueSOctTreeNode* GetOctreeRoot(int index) const;
    // Deletes the root with its subtree and closes the gap; 0 when the node
    // is not a root.
    virtual int16_t DeleteOctreeRoot(RescueSOctTreeNode* node);
    virtual int16_t IsLoaded() const;
    // Unloads first when loaded; 0 without a model base path. Reads the
    // TSurf file in the model's read version; 1 (and not modified) when it
    // was read.
    virtual int16_t Load();
    // 1 when the TSurf file named from the model's base path lacks the end
    // record or does not open.
    virtual int16_t IsFileIncomplete();
    // Not modified: unloads, 1. Modified: writes the TSurf file and unloads
    // when the data is loaded, the model has a base path and the write
    // succeeds, 1; otherwise 0 and everything stays.
    virtual int16_t SaveIfModifiedAndRelease();
    virtual int16_t IsModified() const;
    virtual void SetModified();
    // fromFile 0: the stored counter. Otherwise the counter in the header of
    // the TSurf file named from the model's base path, the stored one
    // staying as it is; the stored one when the header cannot be read.
    virtual int WriteCounter(int fromFile);
    // Writes the record, then rewrites the TSurf file when the data is
    // loaded and (geometry data is not deferred, or it is modified, or the
    // model loads geometry at relink), or, when it is not loaded and the
    // model loads geometry at relink, reads it from the model's source path
    // (else its base path), rewrites it and unloads. The context's form is
    // the stream's again afterwards.
    virtual void Write(FILE* stream);
    // Replaces each existing property grid by a new one-axis grid over the
    // current number of faces or vertices; nothing when neither exists. The
    // arrays of the owning surface's properties on the triangulated surface
    // move onto the new face grid (element selector 1) or vertex grid (null
    // when that grid did not exist) before the old grids are deleted.
    virtual void RebuildPropertyGrids();
    // The TSurf body in the context's write version; every vertex first
    // takes its list position as Index.
    virtual void WriteData(FILE* stream);
    // Reads the TSurf body in the context's read version (the format
    // version is not used) and relinks it; 1 when it read whole, which
    // replaces the vertices, faces and octree. 0 leaves them as they were,
    // with the reason in the context's error text.
    virtual int16_t ReadData(FILE* stream, int version);
    // Deletes the vertices, faces and octree roots; loaded and modified
    // become 0.
    virtual void Unload();
    // Reads the TSurf file named from basePath: the header test, the write
    // counter and, unless headerOnly, the body. 1 when it read; 0 with a
    // message naming the file when it does not open, for a wrong header, a
    // body that ends early or holds impossible counts.
    virtual int16_t ReadTSurfFile(const char* basePath, int16_t headerOnly);
    // Rewrites the TSurf file named from the model's base path (moving the
    // old one to its backup first): 1 when it was written whole. 0 when it
    // cannot be created (with "Unable to create Rescue TSurf File:" and the
    // name) or a write, flush or close fails (with "Error writing to TSurf
    // file:", the name and the error number); the
    // old file is then back under its name and the counter unchanged. An
    // octree nested deeper than RescueSOctTreeNode::kMaxReadDepth levels is
    // refused with a message before the old file is touched.
    virtual int16_t WriteTSurfFile();
    // Registers the TSurf file's name with the model when there is an
    // owner, a model and a non-empty base path.
    virtual void RegisterFilePath();

    // ReadTSurfFile (basePath, 0) in the model's read version (or the
    // version this session last wrote the file at), for writers that read
    // the body while the context holds the version of another read: the
    // context's read version is put back afterwards.
    int16_t ReadInModelVersion(const char* basePath);

    // The slots of the vertex list, VertexCount() vertices (deleted
    // vertices' gaps closed first), for readers that resolve many positions.
    void* const* VertexArray() const;

    // The vertex with this object id while a body older than version 23
    // is read; null otherwise.
    RescueTriangleVertex* FindVertexById(int id) const;
    // Appends a root node (not null), which the surface then owns.
    void AddOctreeRoot(RescueSOctTreeNode* node);

    // The owner's model, null without owner.
    RescueModel* GetModel() const;
    // The owner's model's context, null without one.
    RescueIOContext* IOContext() const;

    RescueIdRegistry* vertexRegistry = nullptr; // only while an old body is read
    RescueSurface* owner = nullptr;             // the owning surface
    RescueObjectList* Vertices = nullptr;       // owned, RescueTriangleVertex
    RescueObjectList* Faces = nullptr;          // owned, RescueTriangleFace
    RescueObjectList* OctreeRoots = nullptr;    // owned, RescueSOctTreeNode
    RescueGrid* FaceGrid = nullptr;             // owned, created on first use
    RescueGrid* VertexGrid = nullptr;           // owned, created on first use
    int writeCounter = 0;
    int16_t modified = 0;
    int16_t loaded = 0;
    RescueBitArray* FaceStatuses = nullptr; // owned, or null

private:
    // Deleted vertices and faces leave null slots in their lists until
    // the next access by position closes the gaps (in one pass, keeping the
    // order); the counts leave them out.
    void CloseVertexGaps() const;
    void CloseFaceGaps() const;
    void ForgetGaps() const;
    // The slot of the item in the list, -1 when it is not there.
    static int FindSlot(const RescueObjectList& list, const void* item, int hint);
    // Leaves a gap in place of the item in slot.
    void OpenVertexGap(int slot);
    void OpenFaceGap(int slot);

    // Counts on each vertex the octree's sets that hold it. The roots of a
    // body read from a file fill their sets without counting them on the
    // vertices (RescueSOctTreeNode::ReadScratch): the counts are taken when
    // a vertex is next deleted.
    void CountOctreeSets();
    bool octreeSetsCounted_ = true;

    mutable int vertexGaps_ = 0;
    mutable int firstVertexGap_ = INT_MAX;
    mutable int faceGaps_ = 0;
    mutable int firstFaceGap_ = INT_MAX;

    void CreateLists();
    void DeleteLists();
    // What the vertex and face reads and the relinking of one body share
    // (defined with them).
    struct RelinkScratch;
    bool ReadBody(RescueIOContext& context, FILE* stream);
    bool ReadVertices(RescueIOContext& context, FILE* stream, RelinkScratch& scratch);
    bool ReadFaces(RescueIOContext& context, FILE* stream, RelinkScratch& scratch);
    // inOrder: null, or the block whose vertex i is in slot i of the list,
    // for every slot.
    bool ReadOctree(RescueIOContext& context, FILE* stream, RescueTriangleVertex* inOrder);
    // Binary records of a fixed size read in blocks and decoded from
    // memory: the number read, the stream standing after them; -1 when the
    // stream could not be put back where the records the blocks hold but
    // that must be read from the stream begin.
    int ReadVertexBlocks(RescueIOContext& context, FILE* stream, int count, RelinkScratch& scratch);
    int ReadFaceBlocks(RescueIOContext& context, FILE* stream, int count, RelinkScratch& scratch);
    void RelinkFaces(RescueIOContext& context, RelinkScratch& scratch);
    // Gives the vertices their face arrays in the block (counters: each
    // vertex's number of faces, which becomes the slot where its array
    // begins; null when there are no faces), building first those still to
    // be built.
    void BuildVertices(RescueIOContext& context, RelinkScratch& scratch, uint64_t* counters,
                       RescueTriangleFace** array);
    // False, with a message, when a root's tree nests deeper than a TSurf
    // file's reader accepts.
    bool OctreeWritable(RescueIOContext& context);
    void ReportCount(RescueIOContext& context, const char* what, int count);

    // The blocks that hold the vertices, the faces and the vertices' face
    // arrays of the body read from the file (null: none). Released, for the
    // next body to take again, once the body's lists are deleted.
    struct BodyBlocks {
        void* vertices = nullptr;
        void* faces = nullptr;
        void* faceArrays = nullptr;
    };
    static void ReleaseBodyBlocks(BodyBlocks& blocks);
    BodyBlocks blocks_;
};
