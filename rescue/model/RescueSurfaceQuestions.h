#pragma once

class RescueObject;
class RescueObjectList;

// What other classes ask of a surface (a section, a reference surface or a
// block-unit horizon surface) while the surface class is still to be
// written. Once it exists the surface answers these itself and this header
// goes; until then the answers in RescueSurfaceQuestions.cpp stand in.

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
