#pragma once

#include "core/RescueObject.h"
#include "model/RescueWireframe.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class RescueColor;
class RescueEdgeSetStub;
class RescueGeobodyPart;
class RescueGeobodyVolume;
class RescueIOContext;
class RescueModel;
class RescueObjectList;
class RescueProperty;
class RescueString;
class RescueTypedSet;

// A named body of the model. It consists of parts; each part holds
// geometries and volumes, belongs to block units and may carry a colour;
// each volume is bounded by geobody surfaces, and each geobody surface
// refers to a model surface by (type code, id). The edge sets of the
// volumes and surfaces live in the geobody's wireframe; the volumes and
// surfaces refer to them through edge-set stubs read from the model
// wireframe file (older layouts store the edge sets themselves there, and
// the wireframe set places them into the geobody's wireframe).
//
// The records end with the keyed block from version 37 on. The readers set
// the links upwards (surface to volume, volume to part, part to geobody,
// geobody to the model being read) as they read, so that the wireframe
// set can place the edge sets of older layouts before the geobodies are
// relinked; the relinks set them again.
//
// Geobody record: comment "; RescueGeobody", object id, BodyName (a string
// record), property groups (a count, then the records), parts (a count,
// then the records).
class RescueGeobody : public RescueWireframeOwner {
public:
    RescueGeobody(RescueIOContext& context, FILE* stream);
    // True when the geobody has a name equal to the text.
    int16_t NameEquals(const char* text) override;
    // 55, 74, 50 and 1.
    int16_t IsA(int code) override;
    // Deletes the name, the parts and the property groups.
    ~RescueGeobody() override;
    // Stores the model, then relinks every property group and then every
    // part with this geobody.
    void Relink(RescueObject* model) override;
    RescueModel* GetModel() override;
    // Writes the record through the model's context; nothing without one.
    void Write(FILE* stream) override;

    // The part with this object id; null without one.
    RescueGeobodyPart* FindPart(int id);

    RescueString* BodyName = nullptr;           // owned
    RescueModel* model = nullptr;               // the model read into, then the relink's
    RescueObjectList* PropertyGroups = nullptr; // RescuePropertyGroup, owned
    RescueObjectList* Parts = nullptr;          // RescueGeobodyPart, owned

private:
    void Release();
};

// One part of a geobody.
//
// Record (v read, w written):
//   comment "; RescueGeobodyPart"
//   object id
//   property-group ids: a count, then the ids
//   geometries: a count, then the geometry records
//   volumes: a count, then the volume records
//   properties                  v < 28: a count, then property records,
//                               each moved to the part's geometry whose id
//                               is the property's geometry id
//   block-unit ids: a count, then the ids
//   colour                      v >= 22: an int, exactly 1 when a colour
//                               record follows
class RescueGeobodyPart : public RescueHistoryObject {
public:
    // Reports "Geobody Part" as progress, reads the record and registers the
    // part in the open's geobody-part registry when there is one.
    RescueGeobodyPart(RescueIOContext& context, FILE* stream);
    // 56, 50 and 1.
    int16_t IsA(int code) override;
    // Deletes the geometries, the volumes and the colour, and leaves the
    // geobody-part set of each of its block units.
    ~RescueGeobodyPart() override;
    // Stores the geobody; resolves the property groups (through the model's
    // FindObject) and the block units (FindBlockUnit, each block unit
    // learning of the part); relinks the volumes and then the geometries
    // with this part. For files of versions 15 to 21 the part then takes
    // the colour of its first geometry, which no longer holds it.
    void Relink(RescueObject* geobody) override;
    // Writes the record through the model's context. Below write version 23
    // a part without geometries is first given a new 10 x 10 x 10 one; from
    // 15 to 21 each geometry gets a copy of the part's colour (or loses its
    // own when the part has none).
    virtual void Write(FILE* stream);

    // Drops the block unit from this part and the part from the block unit.
    void DetachBlockUnit(RescueObject* blockUnit);
    // The property with this id of the first geometry, in order, that has
    // one; null without one.
    RescueProperty* FindProperty(int id);
    // The context of the model the part belongs to, or null.
    RescueIOContext* Context() const;

    RescueGeobody* geobody = nullptr;                    // set while reading and by Relink
    RescueObjectList* Volumes = nullptr;                 // RescueGeobodyVolume, owned
    RescueTypedSet* PropertyGroups = nullptr;            // the geobody's groups, not owned
    RescueObjectList* Geometries = nullptr;              // RescueGeometry, owned
    std::vector<int>* PendingPropertyGroupIds = nullptr; // owned; null once relinked
    RescueTypedSet* BlockUnits = nullptr;                // RescueBlockUnit, not owned
    std::vector<int>* PendingBlockUnitIds = nullptr;     // owned; null once relinked
    RescueColor* Color = nullptr;                        // owned, or null

private:
    void ReadOlderProperties(RescueIOContext& context, FILE* stream);
    void Release();
};

// A volume of a geobody part, bounded by geobody surfaces.
//
// Record: comment "; RescueGeobodyVolume", object id, surfaces (a count,
// then the records).
class RescueGeobodyVolume : public RescueHistoryObject {
public:
    // Reads the record and registers the volume in the open's
    // geobody-volume registry when there is one.
    RescueGeobodyVolume(RescueIOContext& context, FILE* stream);
    // 58, 50 and 1.
    int16_t IsA(int code) override;
    // Deletes the surfaces and the edge-set stubs.
    ~RescueGeobodyVolume() override;
    // Stores the part and relinks every surface with this volume.
    void Relink(RescueObject* part) override;
    virtual void Write(FILE* stream);

    // Reads the volume's part of the model wireframe file: its edge sets
    // (before version 28, each handed to the model's wireframe set with a
    // new stub) or their stubs (from 28 on), then each surface's part. The
    // stubs held before are deleted first.
    void ReadWireframePart(RescueModel* model, FILE* stream);
    // Deletes the edge-set stubs (an empty list takes their place) and each
    // surface's stub.
    void UnloadWireframe();
    // The geobody of the volume's part, or null.
    RescueGeobody* Geobody() const;

    RescueGeobodyPart* part = nullptr;        // set while reading and by Relink
    RescueObjectList* Surfaces = nullptr;     // RescueGeobodySurface, owned
    RescueObjectList* EdgeSetStubs = nullptr; // RescueEdgeSetStub, owned

private:
    void Release();
};

// A bounding surface of a geobody volume: a reference to a model surface
// by (type code, id) and the stub of its edge set. It answers only as a
// plain object (1).
//
// Record: comment "; RescueGeobodySurface", object id, surface type code,
// surface id, an int carried unchanged.
class RescueGeobodySurface : public RescueObject {
public:
    RescueGeobodySurface(RescueIOContext& context, FILE* stream);
    // Deletes the stub.
    ~RescueGeobodySurface() override;
    // Stores the volume and resolves the surface through the FindObject of
    // the model of the volume's geobody; null when the pair names nothing.
    void Relink(RescueObject* volume) override;
    // The type code and id written are the resolved surface's; without one,
    // those read.
    virtual void Write(FILE* stream);

    // Reads the surface's part of the model wireframe file: before version
    // 28 one edge-set record (handed to the model's wireframe set with a new
    // stub), from 28 on an int and, when it is above 0, one stub record. The
    // stub held before is deleted.
    void ReadWireframePart(RescueModel* model, FILE* stream);
    // Deletes the stub.
    void UnloadWireframe();
    // The geobody of the volume's part, or null.
    RescueGeobody* Geobody() const;

    RescueEdgeSetStub* EdgeSetStub = nullptr; // owned, or null
    RescueObject* Surface = nullptr;          // not owned; set by Relink
    RescueGeobodyVolume* volume = nullptr;    // set while reading and by Relink
    int CarriedInt = 0;
    int SurfaceId = 0;
    int SurfaceTypeCode = 0;
};
