#pragma once

// A surface for tests, benchmarks and fuzz targets while the surface
// classes are still to come. Header only and free of GoogleTest, so that
// programs linking just the library can use it.

#include "core/RescueIOContext.h"
#include "core/RescueTypeCode.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"

namespace vtest {

// A section in a given model: a wireframe owner with the section's type
// code that answers the section and surface codes as a section does.
class StandInSurface : public RescueWireframeOwner {
public:
    StandInSurface(RescueIOContext& context, RescueModel* model, int objectId = 0)
        : RescueWireframeOwner(context, RescueTypeSection), model_(model) {
        if (objectId) id = objectId;
    }
    int16_t IsA(int code) override {
        return code == RescueTypeSection || code == RescueTypeSurface ||
               RescueWireframeOwner::IsA(code);
    }
    RescueModel* GetModel() override { return model_; }

private:
    RescueModel* model_;
};

} // namespace vtest
