// Reads a list of property-group records and then a list of model
// property-group records from the rest of the input, as an open does:
// with the open's registries, so that time-step groups and model property
// groups find what they name. Relinks them with the model (and the old
// groups with a unit that has no block unit), asks every time-step group
// for its properties, and writes everything in the version read and in the
// versions with layouts of their own.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueTimeStepGroup.h"

#include <memory>

namespace {

// The open's registries, alive for one input.
struct Registries {
    explicit Registries(RescueIOContext& c) : context(c) {
        context.PropertyGroupRegistry = &groups;
        context.ModelPropertyGroupRegistry = &modelGroups;
        context.TimeStepGroupRegistry = &steps;
        context.PropertyRegistry = &properties;
    }
    ~Registries() {
        context.PropertyGroupRegistry = nullptr;
        context.ModelPropertyGroupRegistry = nullptr;
        context.TimeStepGroupRegistry = nullptr;
        context.PropertyRegistry = nullptr;
    }
    RescueIOContext& context;
    RescueIdRegistry groups, modelGroups, steps, properties;
};

// A unit of the model: it has no block unit to give.
class Unit : public RescueObject {
public:
    explicit Unit(RescueIOContext& context) : RescueObject(context, RescueTypeUnit) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueIOContext& c = input.context;
    const int readVersion = c.ReadFileVersion;
    auto model = std::make_unique<RescueModel>(c);
    c.CurrentModel = model.get();
    Unit unit(c);
    RescueObjectList groups;
    RescueObjectList modelGroups;
    try {
        Registries registries(c);
        groups.ReadPropertyGroups(c, input.stream);
        if (!c.StreamFailed()) modelGroups.ReadModelPropertyGroups(c, input.stream);
        for (int i = 0; i < groups.Count(); ++i) {
            groups.GetItem(i)->Relink(i % 2 ? static_cast<RescueObject*>(&unit) : model.get());
        }
        modelGroups.RelinkAll(model.get());
        for (int i = 0; i < groups.Count(); ++i) {
            auto* group = static_cast<RescuePropertyGroup*>(groups.GetItem(i));
            for (int s = 0; s < group->TimeStepGroups->Count(); ++s) {
                auto* step = static_cast<RescueTimeStepGroup*>(group->TimeStepGroups->GetItem(s));
                for (int n = 0; n < step->PropertyCount(); ++n) step->GetProperty(n);
            }
        }
        for (int version : {readVersion, 9, 10, 19, 37}) {
            c.FileVersion = version;
            groups.WriteAll<RescuePropertyGroup>(c, input.sink);
            modelGroups.WriteAll<RescueModelPropertyGroup>(c, input.sink);
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    modelGroups.DeleteAll();
    groups.DeleteAll();
    c.CurrentModel = nullptr;
    return 0;
}
