// Reads a list of property-group records and then a list of model
// property-group records from the rest of the input, as an open does:
// with the open's registries, so that time-step groups and model property
// groups find what they name. Relinks them with the model (and the old
// groups with a unit that has no block unit), asks every time-step group
// for its properties, and writes everything in the version read and in the
// versions with layouts of their own. What was written in the version read
// reads back the same way and writes the same bytes again. Units hold
// property groups at every version, but the main file holds model property
// groups only from version 11: that list is read and written only there.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueTimeStepGroup.h"

#include <memory>
#include <string>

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

// The main file's section of model property groups, from version 11 on.
bool HasModelPropertyGroups(int version) {
    return version >= 11;
}

// One read of the two lists into a model of their own, as an open does.
class Pass {
public:
    explicit Pass(RescueIOContext& context)
        : c(context), model(std::make_unique<RescueModel>(c)), unit(c) {
        c.CurrentModel = model.get();
    }
    ~Pass() {
        modelGroups.DeleteAll();
        groups.DeleteAll();
        c.CurrentModel = nullptr;
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Reads and relinks; clean when the reads did not fail.
    bool Read(FILE* stream) {
        Registries registries(c);
        groups.ReadPropertyGroups(c, stream);
        if (HasModelPropertyGroups(c.ReadFileVersion) && !c.StreamFailed())
            modelGroups.ReadModelPropertyGroups(c, stream);
        const bool clean = !c.StreamFailed();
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
        return clean;
    }
    void Write(FILE* sink) {
        groups.WriteAll<RescuePropertyGroup>(c, sink);
        if (HasModelPropertyGroups(c.FileVersion))
            modelGroups.WriteAll<RescueModelPropertyGroup>(c, sink);
    }
    std::string Written() {
        return fuzzcheck::Written([&](FILE* f) { Write(f); });
    }

    RescueIOContext& c;
    std::unique_ptr<RescueModel> model;
    Unit unit;
    RescueObjectList groups;
    RescueObjectList modelGroups;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueIOContext& c = input.context;
    try {
        Pass pass(c);
        const bool clean = pass.Read(input.stream);
        std::string first = pass.Written();
        // Before version 11 a group holds a plain property list, which the
        // writer writes there (only the properties of its block unit's first
        // geometry, which is where the reader puts them).
        if (clean && input.format.WrittenReadsBack()) {
            FuzzContext again;
            input.format.ApplyWritten(again);
            fuzzcheck::File stream = fuzzcheck::StreamOver(first);
            Pass copy(again);
            fuzzcheck::CheckReadBack(copy.Read(stream.get()), first);
            fuzzcheck::CheckSame(first, copy.Written());
        }
        for (int version : {9, 10, 19, 37}) {
            c.FileVersion = version;
            pass.Write(input.sink);
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
