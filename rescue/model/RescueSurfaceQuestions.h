#pragma once

#include "core/RescueObject.h"
#include "core/RescueObjectList.h"
#include "core/RescueTypeCode.h"

#include <cstdio>

class RescueEdgeSet;
class RescueIOContext;
class RescueTriangulatedSurface;
class RescueObject;

// --- what other objects ask of a surface -----------------------------------
//
// Properties, poly-line nodes, wellbore surfaces, IJ surfaces and fault
// intersections ask these of a surface (type code 21: a section, a
// reference surface or a block-unit horizon surface). The surface classes
// answer them beside themselves; until they exist,
// RescueSurfaceQuestions.cpp answers for a surface that holds nothing.
//
// The surface classes also bring their list readers,
// RescueObjectList::ReadSections and RescueObjectList::ReadReferenceSurfaces,
// declared with the list's other named readers.

// A surface's list of IJ surfaces (61); null without one.
RescueObjectList* RescueSurfaceIJSurfaces(RescueObject* surface);
// A surface's triangulated surface; null without one.
RescueTriangulatedSurface* RescueSurfaceTriangulatedSurface(RescueObject* surface);
// The edge set of a surface (RescueSurface::GetEdgeSet), or null.
RescueEdgeSet* RescueSurfaceEdgeSetOf(RescueObject* surface);

// The first IJ surface of a surface, or null: the first item of its list of
// IJ surfaces when that item is an IJ surface.
inline RescueObject* RescueFirstIJSurfaceOf(RescueObject* surface) {
    RescueObjectList* ijSurfaces = RescueSurfaceIJSurfaces(surface);
    RescueObject* first = ijSurfaces ? ijSurfaces->GetItem(0) : nullptr;
    return first && first->IsA(RescueTypeIJSurface) ? first : nullptr;
}

// The property with this id in a surface's (21) property list; null
// without one.
RescueObject* RescueSurfaceFindProperty(RescueObject* surface, int id);

// An owner that keeps a list of properties the way a surface will, for the
// time before the surface class exists: the placeholder answers through it.
class RescueSurfacePropertySource {
public:
    // The owner's properties (RescueProperty), in list order; null when it
    // holds none.
    virtual RescueObjectList* SurfaceProperties() = 0;

protected:
    ~RescueSurfacePropertySource() = default;
};

// The properties of a surface, in list order: those of its triangulated
// surface among them are moved onto the triangulated surface's new property
// grids when it rebuilds them. Null for anything that is no surface and for
// a surface without properties.
RescueObjectList* RescueSurfaceProperties(RescueObject* surface);

// The list reader of block-unit horizon surfaces, which horizons own: the
// list is cleared, then an int count and that many records are read.
void RescueSurfaceReadBlockUnitHorizonSurfaces(RescueObjectList& list, RescueIOContext& context,
                                               FILE* stream);

class RescueIOContext;
class RescueModel;

// The list readers of sections and reference surfaces
// (RescueObjectList::ReadSections and RescueObjectList::ReadReferenceSurfaces
// once the classes land). Until then a list that holds records is refused
// with "Sections cannot be read yet." or "Reference surfaces cannot be read
// yet." and the stream failure.
void RescueReadSectionList(RescueObjectList& list, RescueIOContext& context, FILE* stream);
void RescueReadReferenceSurfaceList(RescueObjectList& list, RescueIOContext& context, FILE* stream);

// A surface's part of the model wireframe file (RescueSurface::
// ReadWireframePart), the relinking of that part (RescueSurface::
// RelinkWireframe) and its release (RescueSurface::UnloadWireframe); they do
// nothing for anything that is no surface.
void RescueSurfaceReadWireframePart(RescueObject* surface, RescueModel* model, FILE* stream);
void RescueSurfaceRelinkWireframe(RescueObject* surface, RescueModel* model);
void RescueSurfaceUnloadWireframe(RescueObject* surface);
