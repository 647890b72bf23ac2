#pragma once

// Test-only owners and a model with a side-file directory, for the
// wireframe tests.

#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"
#include "model/cSetRescueWireframe.h"

#include <memory>
#include <string>

namespace wftest {

// A wireframe owner of any type code, in a given model.
class StandInOwner : public RescueWireframeOwner {
public:
    StandInOwner(RescueIOContext& context, int code, RescueModel* model, int objectId = 0)
        : RescueWireframeOwner(context, code), model_(model) {
        if (objectId) id = objectId;
    }
    int16_t IsA(int code) override { return code == typeCode || RescueWireframeOwner::IsA(code); }
    RescueModel* GetModel() override { return model_; }

private:
    RescueModel* model_;
};

// A plain object of any type code that is no wireframe owner.
class StandInObject : public RescueObject {
public:
    StandInObject(RescueIOContext& context, int code, int objectId) : RescueObject(context, code) {
        id = objectId;
    }
    int16_t IsA(int code) override { return code == typeCode || code == RescueTypeObject; }
};

// A model whose side files live in a temporary directory, with its
// wireframe counted as loaded.
struct ModelWithFiles {
    vtest::TempDir dir;
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;

    explicit ModelWithFiles(int readVersion = 37) {
        model = std::make_unique<RescueModel>(context);
        model->ReadVersion = readVersion;
        model->WireframeLoaded = 1;
        model->SetBasePath(BasePath().c_str());
        context.CurrentModel = model.get();
        context.ReadFileVersion = readVersion;
    }
    std::string BasePath() const { return dir.File("model.bin"); }
    // The per-object wireframe file of the wireframe with this id.
    std::string WireframeFile(int wireframeId) const {
        return BasePath() + "." + std::to_string(wireframeId);
    }
    cSetRescueWireframe& Set() { return *model->WireframeSet; }
};

} // namespace wftest
