#pragma once

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueIJSurface.h"

#include <cstdio>

// The IJ surfaces of one surface record as the main file holds them: from
// version 23 a counted list; before, the surface's one IJ surface, a record
// without an id.
inline void ReadSurfaceIJSurfaces(RescueObjectList& surfaces, RescueIOContext& context,
                                  FILE* file) {
    if (context.ReadFileVersion >= 23)
        surfaces.ReadIJSurfaces(context, file);
    else
        surfaces.Append(new RescueIJSurface(context, file));
}
