// Reads a list of history records into a model that holds a few objects
// they can name, relinks and writes them; what was written reads back into
// a model of the same objects and writes the same bytes again. Then a
// mentioned object and a history are destroyed before the model ends, and
// the list is written after each. Main files hold histories from version 20
// on, so an input of an older version reads nothing.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "model/RescueHistory.h"
#include "model/RescueModel.h"

#include <memory>
#include <string>

namespace {

class StandIn : public RescueHistoryObject {
public:
    StandIn(RescueIOContext& context, int code, int objectId) : RescueHistoryObject(context, code) {
        id = objectId;
    }
};

// A model with two units, and a property group in the open's registry, for
// the histories to name.
struct World {
    explicit World(RescueIOContext& c) : context(c) {
        group = std::make_unique<StandIn>(c, RescueTypePropertyGroup, 3);
        groups.Add(group.get());
        context.PropertyGroupRegistry = &groups;
        model = std::make_unique<RescueModel>(context);
        unit = new StandIn(context, RescueTypeUnit, 1);
        model->Units->Append(unit);
        model->Units->Append(new StandIn(context, RescueTypeUnit, 2));
    }
    ~World() {
        model.reset();
        group.reset();
        context.PropertyGroupRegistry = nullptr;
    }
    std::string Written() {
        return fuzzcheck::Written(
            [&](FILE* f) { model->Histories->WriteAll<RescueHistory>(context, f); });
    }
    RescueIOContext& context;
    RescueIdRegistry groups;
    std::unique_ptr<StandIn> group;
    std::unique_ptr<RescueModel> model;
    StandIn* unit = nullptr;
};

// Reads and relinks the list; clean when the read did not fail.
void Read(World& world, FILE* stream, bool& clean) {
    world.model->Histories->ReadHistories(world.context, stream);
    clean = !world.context.StreamFailed();
    world.model->Histories->RelinkAll(world.model.get());
}

// The main file carries its history list from version 20 on.
bool HasHistories(const RescueIOContext& context) {
    return context.ReadFileVersion >= 20;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready() || !HasHistories(input.context)) return 0;
    try {
        auto world = std::make_unique<World>(input.context);
        bool clean = false;
        Read(*world, input.stream, clean);
        std::string first = world->Written();
        if (clean && input.format.WrittenReadsBack()) {
            FuzzContext again;
            input.format.ApplyWritten(again);
            World copy(again);
            fuzzcheck::File stream = fuzzcheck::StreamOver(first);
            bool cleanAgain = false;
            Read(copy, stream.get(), cleanAgain);
            fuzzcheck::Check(cleanAgain && copy.Written() == first);
        }
        RescueModel& model = *world->model;
        model.Units->Remove(world->unit);
        delete world->unit;
        if (RescueObject* history = model.Histories->GetItem(0)) {
            model.Histories->Remove(history);
            delete history;
        }
        world->Written();
        world->groups.Remove(3, world->group.get());
        world->group.reset();
        world->Written();
    } catch (const RescueException&) {
    }
    return 0;
}
