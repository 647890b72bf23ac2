#pragma once

// Hand-laid records of the end-to-end suites that hold IJ surfaces: an IJ
// surface on a 2 x 2 grid, the surface part of versions 20 and later that
// holds one, and a stair-stepped fault on an IJ surface; value by value in
// either form.

#include "PropertyGroupRecordBytes.h"
#include "RecordBytes.h"
#include "SurfaceRecordBytes.h"
#include "model/RescueStairSteppedFault.h"

#include <cstdint>
#include <vector>

namespace ijtest {

using vtest::RecordBytes;

// An IJ surface on a 2 x 2 grid; from version 23 on it stores its id.
inline void IJSurfaceRecord(RecordBytes& r, int id, int gridId) {
    if (r.Version() > 22) r.Int(id);
    surftest::GridRecord(r, gridId);
    r.Comment("; Triplet Array").Float(-999).Int(gridId + 1).EodFrom37();
    r.EodFrom37();
}

// The surface part of versions 20 and later with one IJ surface and
// nothing else.
inline void SurfacePart(RecordBytes& r, int surfaceType, int ijId, int gridId) {
    if (r.Version() < 23) IJSurfaceRecord(r, ijId, gridId);
    r.Int(surfaceType).Int(0).Int(0).Int(0).Int(0);
    if (r.Version() >= 23) {
        r.Int(1);
        IJSurfaceRecord(r, ijId, gridId);
    }
    r.EodFrom37();
}

// A stair-stepped fault as the format lays it out: faces from version 33,
// and from 37 the keyed block with "lgrIDs" (and "properties" when
// propertiesId is not 0).
inline void FaultRecord(RecordBytes& r, int id, int ijSurfaceId,
                        const std::vector<RescueIJKCellPair>& pairs, int propertiesId = 0) {
    r.Comment("; Stair Stepped Fault").Int(id).Int(ijSurfaceId);
    r.Int(static_cast<int>(pairs.size()));
    for (const RescueIJKCellPair& p : pairs) {
        r.Int(p.i1).Int(p.j1).Int(p.k1).Int(p.i2).Int(p.j2).Int(p.k2);
        if (r.Version() >= 33) r.Int(p.face1).Int(p.face2);
    }
    if (r.Version() >= 37) {
        std::vector<int32_t> lgr;
        for (const RescueIJKCellPair& p : pairs) {
            lgr.push_back(p.lgrid1);
            lgr.push_back(p.lgrid2);
        }
        r.String("lgrIDs");
        pgtest::IntsValue(r, lgr);
        if (propertiesId) {
            r.String("properties");
            pgtest::IntsValue(r, {propertiesId});
        }
        r.Eod();
    }
}

} // namespace ijtest
