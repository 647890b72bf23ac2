#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueArray;
class RescueBlockUnit;
class RescueColorTable;
class RescueDataContainer;
class RescueGeobodyPart;
class RescueGeometry;
class RescueIJSurface;
class RescueIOContext;
class RescueModel;
class RescueObjectList;
class RescueSurface;
class RescueTriangulatedSurface;

// One property of the model: a named set of values on the nodes or cells
// of its owner, held in one typed value array. The owner is a geometry of a
// block unit, a global geometry, a surface (on one of its IJ surfaces or on
// its triangulated surface) or a data container; the owner's property list
// owns the property and relinks it with itself.
//
// Record (v the version read, W the version written):
//   comment "; Property"          text files; written for owner kind 1 only
//   object id                     v >= 11; kind 1: W >= 10, others always
//   version-21 flag               v >= 21
//   owner kind                    v >= 20 (older: 1); 1 block-unit geometry,
//                                 2 global geometry, 3 surface, 4 container
//   element selector              v >= 27
//   kind 3: TriangulatedSurface flag; element selector (21 <= v < 27);
//           surface int (v >= 21)
//   array type code               v >= 5 (older: float)
//   kind 3: representation id     v >= 23
//   array record                  of the kind the type code names
//   kinds 1, 2: geometry id       v >= 18
//   colour-table flag             v >= 20; 1: a colour-table record follows
//   keyed block                   v >= 37
//
// The kind is not stored in the object: the writer derives it from the
// owner (data container, then surface, then a geometry without a parent
// block unit as kind 2, else kind 1). Below write version 20 only kind 1
// is written, and not for vector arrays; for write version 9 only the
// properties of the first geometry of a block unit are written.
class RescueProperty : public RescueHistoryObject {
public:
    // Reads the record and registers the property in the open's property
    // registry when there is one. The array is always created, also when
    // the stream fails before its record (it then reads empty).
    RescueProperty(RescueIOContext& context, FILE* stream);
    ~RescueProperty() override;

    // RescueString::Equals of the array's PropertyName with the text.
    int16_t NameEquals(const char* text) override;
    // 9, 50 and 1.
    int16_t IsA(int code) override;
    // Fixes owner, grid and model from the owner (a geometry, a surface or
    // a data container; anything else leaves the property without owner
    // and the array without model), then relinks the array and the colour
    // table with the model.
    void Relink(RescueObject* owner) override;
    // Writes the record through the context the property was read with,
    // in the form of its owner kind; nothing when WritesRecord says so.
    virtual void Write(FILE* stream);

    // Whether Write produces a record for the context's write version.
    bool WritesRecord(RescueIOContext& context);
    // Whether Write produces a record: WritesRecord for the context the
    // property writes with; false without one.
    bool WritesRecord();
    // 1 to 4, from the owner the property has.
    int OwnerKind() const;
    // Deletes the trim-loop stubs with their list and creates an empty one.
    void ResetTrimLoopStubs();
    // Deletes the stubs of the trim loops read whole (InlineLoopStubs),
    // first taking them out of the entries of the model's wireframe set
    // that still name them; the list stays, empty. The loops themselves
    // belong to the wireframe set.
    void DropInlineLoopStubs(RescueModel* model);
    // Reads the trim-loop restriction of a surface property from the
    // wireframe stream: from version 28 a list of trim-loop stubs; before,
    // full trim loops, each handed to the model's wireframe set with this
    // property as owner; from version 37 a keyed block after it.
    void ReadTrimLoops(RescueModel* model, FILE* stream);

    // --- fields, in the format's order -----------------------------------
    RescueBlockUnit* ParentBlockUnit = nullptr;        // not owned
    RescueGeobodyPart* GeobodyPart = nullptr;          // not owned
    RescueGeometry* OwnerGeometry = nullptr;           // not owned
    RescueDataContainer* OwnerDataContainer = nullptr; // not owned
    RescueSurface* OwnerSurface = nullptr;             // not owned
    RescueObjectList* TrimLoopStubs = nullptr;         // RescueTrimLoopStub, owned
    int SurfaceInt = 3;
    int ElementSelector = 0;
    int16_t TriangulatedSurface = 0;
    RescueIJSurface* Representation = nullptr; // not owned
    int16_t Version21Flag = 0;
    RescueIOContext* context = nullptr; // not owned; the context of the record
    RescueArray* array = nullptr;       // owned
    int GeometryId = 0;
    int RepresentationId = 0;
    RescueColorTable* ColorTable = nullptr; // owned, or null
    // Stubs of the trim loops that older wireframe layouts store whole: the
    // wireframe set's entries refer to them until its placement pass. They
    // live as long as the model's wireframe that holds their loops: an
    // unload of the surface's wireframe drops them, and a new read replaces
    // them.
    RescueObjectList* InlineLoopStubs = nullptr; // RescueTrimLoopStub, owned

private:
    void WriteRecord(RescueIOContext& context, FILE* stream, int kind);
    void PrepareTriangulatedSurface(RescueIOContext& context);
};
