#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueCoordinateSystem;
class RescueIOContext;
class RescueModel;
class RescueString;

// Coordinate systems and vertices nest: a coordinate system may have an
// origin vertex, and a vertex may carry a coordinate system of its own.
// Readers follow such a chain at most this many coordinate systems deep; a
// deeper record fails, with a message and the stream-failure state.
inline constexpr int kRescueMaxCoordinateSystemNesting = 64;

// One named axis of a coordinate system with its unit of measure.
class RescueCoordinateSystemAxis : public RescueObject {
public:
    RescueCoordinateSystemAxis(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueCoordinateSystemAxis() override;
    // Stores the coordinate system that holds the axis, nothing else.
    void Relink(RescueObject* owner) override;
    // Writes the record through the owner's context; an axis without an
    // owner writes nothing.
    void Write(FILE* stream);

    RescueCoordinateSystem* owner = nullptr; // not owned
    RescueString* name = nullptr;            // owned
    RescueString* UnitOfMeasure = nullptr;   // owned
};

// A named point in double precision that may carry a coordinate system.
//
// Ownership: a vertex and the coordinate systems below it belong to the
// model once RescueCoordinateSystem::SetModel has registered them. Until
// then (and for a vertex never attached, such as the one an old grid record
// carries) a vertex deletes the unattached coordinate systems and vertices
// below it when it is destroyed.
class RescueVertex : public RescueObject {
public:
    RescueVertex(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueVertex() override;
    virtual void Write(RescueIOContext& context, FILE* stream);

    RescueString* VertexName = nullptr;                 // owned
    RescueCoordinateSystem* coordinateSystem = nullptr; // see the class comment
    double X = 0;
    double Y = 0;
    double Z = 0;
    RescueModel* model = nullptr;

private:
    friend class RescueCoordinateSystem;
    // level: the number of coordinate systems open around this record.
    RescueVertex(RescueIOContext& context, FILE* stream, int level);
    void Read(RescueIOContext& context, FILE* stream, int level);
};

// The model's space: a handedness code, three named axes, an optional
// origin vertex and map-projection values that the library carries without
// interpreting them.
//
// Ownership: once attached to a model (SetModel), the system, its origin
// vertex and every system and vertex below them are owned by the model's
// registered-object set and each removes itself from it when destroyed. A
// system that was never attached deletes the unattached vertices and
// systems below it when it is destroyed.
class RescueCoordinateSystem : public RescueHistoryObject {
public:
    RescueCoordinateSystem(RescueIOContext& context, FILE* stream);
    int16_t IsA(int code) override;
    ~RescueCoordinateSystem() override;

    // Attaches the system, its origin vertex and the systems below it to
    // the model, registering each; stops at the first one already attached.
    void SetModel(RescueModel* model);
    // The axis among the three whose object id is id; null when none.
    RescueCoordinateSystemAxis* FindAxis(int id) const;
    // Axis 0, 1 or 2; null for any larger index.
    RescueCoordinateSystemAxis* GetAxis(unsigned index) const;
    // 0, 1 or 2 for that very axis object; -1 when it is none of the three.
    int IndexOfAxis(const RescueCoordinateSystemAxis* axis) const;
    RescueVertex* OriginVertex() const { return originVertex; }
    // Writes the record through the system's own context.
    void Write(FILE* stream);

    RescueIOContext* context = nullptr; // not owned
    RescueString* name = nullptr;       // owned
    int Orientation = 0;                // 0 to 7: LUF, LUB, LDF, LDB, RUF, RUB, RDF, RDB
    RescueVertex* originVertex = nullptr;
    RescueCoordinateSystemAxis* axes[3] = {nullptr, nullptr, nullptr}; // owned
    int InSys = 0;
    int InZone = 0;
    int InUnit = 0;
    int InSpheroid = 0;
    double SemiMajorAxis = 0;
    double EccentricityOrSemiMinorAxis = 0;
    double StandardLat = 0;
    double SecondLat = 0;
    double CentralLong = 0;
    double LatOrigin = 0;
    double FalseEasting = 0;
    double FalseNorthing = 0;
    RescueModel* model = nullptr;

private:
    friend class RescueVertex;
    // level: the number of coordinate systems open around this record.
    RescueCoordinateSystem(RescueIOContext& context, FILE* stream, int level);
    void Read(RescueIOContext& context, FILE* stream, int level);
    void Release();
};
