#pragma once

// A section for tests, benchmarks and fuzz targets that need a surface in a
// given model without reading one. Header only and free of GoogleTest, so
// that programs linking just the library can use it.

#include "core/RescueIOContext.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"

namespace vtest {

// An empty section of the model, as its relinking would leave it.
class StandInSurface : public RescueSection {
public:
    StandInSurface(RescueIOContext& context, RescueModel* model, int objectId = 0)
        : RescueSection(context) {
        if (objectId) id = objectId;
        this->model = model;
    }
};

} // namespace vtest
