// Reads a list of history records into a model that holds a few objects
// they can name, relinks and writes them, then destroys a mentioned object
// and a history before the model ends.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "model/RescueHistory.h"
#include "model/RescueModel.h"

#include <memory>

namespace {

class StandIn : public RescueHistoryObject {
public:
    StandIn(RescueIOContext& context, int code, int objectId) : RescueHistoryObject(context, code) {
        id = objectId;
    }
};

void WriteAll(RescueModel& model, FILE* sink) {
    for (int i = 0; i < model.Histories->Count(); ++i) {
        static_cast<RescueHistory*>(model.Histories->GetItem(i))->Write(sink);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueIOContext& context = input.context;
    RescueIdRegistry groups;
    auto group = std::make_unique<StandIn>(context, RescueTypePropertyGroup, 3);
    groups.Add(group.get());
    context.PropertyGroupRegistry = &groups;
    try {
        auto model = std::make_unique<RescueModel>(context);
        auto* unit = new StandIn(context, RescueTypeUnit, 1);
        model->Units->Append(unit);
        model->Units->Append(new StandIn(context, RescueTypeUnit, 2));
        model->Histories->ReadHistories(context, input.stream);
        model->Histories->RelinkAll(model.get());
        WriteAll(*model, input.sink);
        model->Units->Remove(unit);
        delete unit;
        if (RescueObject* first = model->Histories->GetItem(0)) {
            model->Histories->Remove(first);
            delete first;
        }
        WriteAll(*model, input.sink);
        group.reset();
        WriteAll(*model, input.sink);
    } catch (const RescueException&) {
    }
    context.PropertyGroupRegistry = nullptr;
    return 0;
}
