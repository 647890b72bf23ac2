#pragma once

// Hand-laid records of the surface and block-unit suites, value by value in
// either form, and stand-ins for the blocks and horizons that hold block
// units and block-unit horizon surfaces.

#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "model/RescueBlock.h"
#include "model/RescueModel.h"

#include <string>
#include <vector>

namespace surftest {

using vtest::RecordBytes;

// A two-axis grid of 2 x 2 nodes.
inline void GridRecord(RecordBytes& r, int id) {
    const int v = r.Version();
    r.Comment("; Grid").Int(id);
    if (v < 32) r.Float(0);
    r.Int(0).Int(2);
    for (int axis = 0; axis < 2; ++axis) {
        r.Comment("; Grid Axis").Int(0).Int(0).Int(2).Float(0).Float(1).EodFrom37();
    }
    if (v >= 5 && v <= 31) r.Int(0);
    r.EodFrom37();
}

// A three-axis grid of 10 x 10 x 10 nodes.
inline void BlockGridRecord(RecordBytes& r, int id) {
    const int v = r.Version();
    r.Comment("; Grid").Int(id);
    if (v < 32) r.Float(0);
    r.Int(2).Int(3);
    for (int axis = 0; axis < 3; ++axis) {
        r.Comment("; Grid Axis").Int(0).Int(0).Int(10).Float(0).Float(1).EodFrom37();
    }
    if (v >= 5 && v <= 31) r.Int(0);
    r.EodFrom37();
}

// An IJ surface on a 2 x 2 grid; before version 14 its Z values are inline.
inline void IJSurfaceRecord(RecordBytes& r, int id) {
    if (r.Version() > 22) r.Int(id);
    GridRecord(r, id + 1);
    r.Comment("; Triplet Array").Float(-999);
    if (r.Version() >= 14) {
        r.Int(id + 2);
    } else {
        r.Int(0).Int(0).Int(4).Float(1).Float(2).Float(3).Float(4);
    }
    r.EodFrom37(); // the triplet array's block
    r.EodFrom37(); // the IJ surface's block
}

// A keyed value holding one int.
inline void IntValue(RecordBytes& r, int32_t value) {
    if (r.Binary()) {
        r.Int(4).Raw(vtest::BE32(static_cast<uint32_t>(value)));
    } else {
        const std::string line = std::to_string(static_cast<uint32_t>(value)) + "\n";
        r.Int(1).Int(static_cast<int>(line.size())).Raw(line);
    }
}

// An edge set without loops, as files before version 28 hold it inline
// (before 6: two empty edge lists).
inline void EmptyEdgeSet(RecordBytes& r) {
    r.Comment("; edge set");
    if (r.Version() >= 28) r.Int(0);
    if (r.Version() >= 29) r.Int(0).Int(0);
    r.Int(0).Int(0);
    r.EodFrom37();
}

// A float property of a surface's triangulated surface (owner kind 3,
// element selector 2, surface int 6) of version 20 or later, as its writer
// lays it out (no comment line).
inline void SurfaceProperty(RecordBytes& r, int id) {
    const int v = r.Version();
    r.Int(id);
    if (v >= 21) r.Flag(0);
    r.Int(3);
    if (v >= 27) r.Int(2);
    r.Flag(1);
    if (v >= 21 && v < 27) r.Int(2);
    if (v >= 21) r.Int(6);
    r.Int(43);
    if (v >= 23) r.Int(0); // no representation
    r.String("Depth").String("depth").String("m").Flag(0).Int(id + 1);
    r.EodFrom37();
    r.Float(-1.0f);
    r.Int(0); // no colour table
    r.EodFrom37();
}

// The surface part: IJ surface ijId and, with content, from 15 the colour
// "teal" and from 20 surface property 400, property group 200 (no time-step
// groups) and triangulated surface 300 (else none of these); from 37 a
// block whose "properties" is dataContainer.
inline void SurfacePart(RecordBytes& r, int ijId, int surfaceType, int dataContainer,
                        bool content = false) {
    const int v = r.Version();
    if (v < 23) IJSurfaceRecord(r, ijId);
    if (v >= 9 && v <= 12) EmptyEdgeSet(r);
    if (v >= 10) r.Int(surfaceType);
    if (v >= 15 && content) {
        r.Int(1).String("teal").Float(0.25f).Float(0.5f).Float(0.75f).EodFrom37();
    } else if (v >= 15) {
        r.Int(0);
    }
    if (v >= 20 && content) {
        r.Int(1);
        SurfaceProperty(r, 400);
        r.Int(1);
        r.Comment("; Block Unit Property Group").Int(200).String("Depths");
        if (v >= 21) r.Flag(0);
        r.Int(0).Int(0).EodFrom37();
        r.Int(1).Comment("; RescueTriangulatedSurface").Int(300).EodFrom37();
    } else if (v >= 20) {
        r.Int(0).Int(0).Int(0);
    }
    if (v >= 23) {
        r.Int(1);
        IJSurfaceRecord(r, ijId);
    }
    if (v >= 37) {
        r.String("comment");
        IntValue(r, 5);
        r.String("properties");
        IntValue(r, dataContainer);
        r.Eod();
    }
}

// A section; its own keyed block names another data container, which the
// reader ignores.
inline void SectionRecord(RecordBytes& r, int id, const std::string& name, int surfaceType,
                          int dataContainer, bool content = false) {
    const int v = r.Version();
    r.Comment("; Section");
    SurfacePart(r, id + 100, surfaceType, dataContainer, content);
    r.Int(id).String(name);
    if (v < 6) {
        r.Flag(surfaceType == 1 ? 1 : 0);
    } else if (v <= 9) {
        r.Int(surfaceType);
    }
    if (v >= 37) {
        r.String("properties");
        IntValue(r, dataContainer + 1000);
        r.Eod();
    }
}

inline void ReferenceSurfaceRecord(RecordBytes& r, int id, int surfaceType) {
    SurfacePart(r, id + 100, surfaceType, 0);
    r.Int(id).EodFrom37();
}

inline void BlockUnitHorizonSurfaceRecord(RecordBytes& r, int id, int first, int second) {
    SurfacePart(r, id + 100, 4, 0);
    if (r.Version() < 6) EmptyEdgeSet(r);
    r.Int(id).Int(first).Int(second).EodFrom37();
}

// A side of section sectionId; before 5 a list of ids whose last counts.
inline void SideRecord(RecordBytes& r, int id, int sectionId) {
    const int v = r.Version();
    r.Comment("; block unit side");
    if (v >= 20) r.Int(id);
    if (v <= 12) EmptyEdgeSet(r);
    if (v < 5) {
        r.Int(2).Int(sectionId + 1).Int(sectionId);
    } else {
        r.Int(sectionId);
    }
    r.EodFrom37();
}

// The body of a macro volume: section ids, sides, no old edge sets.
inline void MacroVolumeBody(RecordBytes& r, const std::vector<int>& sections,
                            const std::vector<std::pair<int, int>>& sides) {
    r.Int(static_cast<int>(sections.size()));
    for (int id : sections) r.Int(id);
    r.Int(static_cast<int>(sides.size()));
    for (auto [sideId, sectionId] : sides) SideRecord(r, sideId, sectionId);
    if (r.Version() <= 12) r.Int(0);
}

inline void MacroVolumeRecord(RecordBytes& r, int id, const std::vector<int>& sections,
                              const std::vector<std::pair<int, int>>& sides) {
    r.Comment("; Macro Volume");
    if (r.Version() >= 20) r.Int(id);
    MacroVolumeBody(r, sections, sides);
    if (r.Version() <= 12) r.Int(0).Int(0);
    r.EodFrom37();
}

// A float property of a block-unit geometry (owner kind 1) of versions 20
// to 26.
inline void GeometryProperty(RecordBytes& r, int id, int geometryId) {
    r.Comment("; Property").Int(id);
    if (r.Version() >= 21) r.Flag(0);
    r.Int(1).Int(43);
    r.String("Pressure").String("pressure").String("bar").Flag(0).Int(id + 1);
    r.Float(-1.0f);
    r.Int(geometryId);
    r.Int(0);
}

// A block (3) or horizon (5) of a model, read from a version-20 binary
// record with an empty list of block units or block-unit horizon surfaces,
// and given its model as its relink would give it. The model's lists own
// it; its list owns what is appended to it.
inline RescueObject* NewHolder(RescueIOContext& context, int code, RescueModel* model,
                               int objectId) {
    RecordBytes r(true, 20);
    r.Int(objectId).String(code == RescueTypeBlock ? "block" : "horizon");
    if (code != RescueTypeBlock) r.Int(0).Int(0);
    r.Int(0);
    auto stream = vtest::StreamOf(r.Bytes());
    const int version = context.ReadFileVersion;
    const int16_t binary = context.BinaryFlag;
    context.ReadFileVersion = 20;
    context.BinaryFlag = 1;
    RescueObject* holder = nullptr;
    if (code == RescueTypeBlock) {
        auto* block = new RescueBlock(context, stream.get());
        block->model = model;
        holder = block;
    } else {
        auto* horizon = new RescueHorizon(context, stream.get());
        horizon->model = model;
        holder = horizon;
    }
    context.ReadFileVersion = version;
    context.BinaryFlag = binary;
    return holder;
}

// The list a holder owns: a block's block units, a horizon's block-unit
// horizon surfaces.
inline RescueObjectList* HeldList(RescueObject* holder) {
    if (auto* block = dynamic_cast<RescueBlock*>(holder)) return block->BlockUnits;
    return static_cast<RescueHorizon*>(holder)->BlockUnitHorizonSurfaces;
}

} // namespace surftest
