#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

class RescueIOContext;
class RescueObject;
class RescueTriangleVertex;
class RescueTriangulatedSurface;
class RescueTypedSet;

// One node of the octree forest that a triangulated surface keeps over its
// vertices: a box of six floats, an optional set of the surface's vertices
// and up to eight children. The library keeps, reads and writes the octree
// with the surface's TSurf file; the boxes and the distribution of the
// vertices over the nodes are whatever the file (or the caller) put there.
//
// Node record, in the encoding of the TSurf file (v the model's version):
//   six floats      the box, kept in the order read
//   int             1: a vertex set follows; anything else: none
//   [int n, n ints] the set: each int a position in the surface's vertex
//                   list as written in the same body
//   8 x (int [node]) child 0 first: 1 and the child's record, or 0
//   keyed block     v >= 37, every key ignored
//
// Nodes own their children and their vertex set, never the vertices. Each
// vertex counts the sets that hold it and remembers the node of the first
// (RescueTriangleVertex::octreeSets, octreeNode), so that the surface finds
// the sets of a vertex it deletes without walking the whole octree; the
// node's own operations keep them, so sets are changed through them (a
// surface reading its TSurf body counts the sets it reads only when it
// next deletes a vertex). Every
// walk over a subtree (destruction, writing, forgetting a vertex) keeps its
// own stack, so a tree of any depth built in memory is safe; a tree read
// from a file may nest at most kMaxReadDepth levels, and the surface writes
// no deeper tree to its file.
class RescueSOctTreeNode final {
public:
    // Levels a node record may nest, the root counting as 1. Deeper records
    // fail the read with a message in the context's error text.
    static constexpr int kMaxReadDepth = 128;

    // Reads one node record and, recursively, its children. The context is
    // that of the surface's model; the vertex positions resolve through the
    // surface's vertex list (a position outside it is skipped). A vertex
    // count the rest of the file cannot hold, or nesting beyond
    // kMaxReadDepth, appends a message and sets the context's stream
    // failure; the node then holds what was read before.
    RescueSOctTreeNode(FILE* stream, RescueTriangulatedSurface* surface);

    // What the reads of several node records over one vertex list share
    // (the roots of one TSurf body): room for a set's stored positions and
    // members, and for each vertex position the read of the node that
    // listed it last, by which a position repeated within one set is
    // dropped without a search.
    //
    // countOnVertices false leaves the vertices' counts of the sets that
    // hold them (see below) alone, for a surface that counts them itself
    // when it needs them; uncounted then tells whether a set took members.
    struct ReadScratch {
        std::vector<int32_t> positions;
        std::vector<RescueObject*> members;
        std::vector<uint32_t> lastNode;
        uint32_t node = 0;
        // Null, or the block of the surface's vertices whose vertex i is in
        // slot i of its list, for every slot: positions then resolve
        // without looking into the list.
        RescueTriangleVertex* inOrder = nullptr;
        bool countOnVertices = true;
        bool uncounted = false;
    };
    // Reads one node record as above, with scratch shared with other reads.
    RescueSOctTreeNode(FILE* stream, RescueTriangulatedSurface* surface, ReadScratch& scratch);
    // A new node with this box, no vertex set and no children.
    explicit RescueSOctTreeNode(const float box[6]);
    // Deletes the vertex set (not the vertices), then every child with its
    // whole subtree.
    ~RescueSOctTreeNode();

    RescueSOctTreeNode(const RescueSOctTreeNode&) = delete;
    RescueSOctTreeNode& operator=(const RescueSOctTreeNode&) = delete;

    // The number of vertices in the vertex set, 0 when there is none.
    virtual int VertexCount();
    // The set's member at this index; null out of range or without a set.
    virtual RescueTriangleVertex* GetVertex(int index);
    // Child i for i from 0 to 7, null otherwise or where there is none.
    virtual RescueSOctTreeNode* GetChild(int i) const;
    // 1 when all eight children are null.
    virtual int16_t IsLeaf() const;
    // Writes the record and the records of every child.
    virtual void Write(RescueIOContext& context, FILE* stream);

    // --- building in memory ----------------------------------------------
    // Makes a new node with this box child i (0 to 7) of this node, deleting
    // a child already there; null for an i outside 0 to 7.
    RescueSOctTreeNode* AddChild(int i, const float box[6]);
    // Adds the vertex to the vertex set, creating the set first when there
    // is none; a null vertex only creates the set.
    void AddVertex(RescueTriangleVertex* vertex);
    // Takes the vertex out of the vertex set of this node and of every node
    // below it.
    void ForgetVertex(RescueTriangleVertex* vertex);
    // Levels of the subtree below and including this node (a leaf is 1).
    // A writer holds it to kMaxReadDepth, so that what it writes reads back.
    int Depth() const;

    // Adds the vertex to the set (which exists) and, when it was not a
    // member yet, counts the set on the vertex.
    void AddMember(RescueTriangleVertex* vertex);
    // Takes the vertex out of this node's set alone, when it is a member.
    void RemoveMember(RescueTriangleVertex* vertex);

    RescueSOctTreeNode* Children[8] = {};
    RescueTypedSet* VertexSet = nullptr; // owned; refers to vertices it does not own
    float Box[6] = {};

private:
    RescueSOctTreeNode(FILE* stream, RescueTriangulatedSurface* surface, ReadScratch& scratch,
                       int depth);
    void Read(RescueIOContext& context, FILE* stream, RescueTriangulatedSurface* surface,
              ReadScratch& scratch, int depth);
    // Reads the vertex set's count and positions and fills the set.
    void ReadSet(RescueIOContext& context, FILE* stream, RescueTriangulatedSurface* surface,
                 ReadScratch& scratch);
    // Deletes the set and every subtree; the node is then empty.
    void Release();
};
