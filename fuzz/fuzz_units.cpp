// Reads the model's lists of units, blocks, horizons, event descriptions
// and geobodies, then its logical order (stored from version 30 on, else
// built from the neighbour ids), relinks everything, writes the records
// back, and edits the order before the model ends.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "model/RescueBlock.h"
#include "model/RescueGeobody.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueModel.h"

#include <memory>

namespace {

template <class T> void WriteAll(RescueObjectList* list, FILE* sink) {
    for (int i = 0; i < list->Count(); ++i) static_cast<T*>(list->GetItem(i))->Write(sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueIOContext& context = input.context;
    RescueIdRegistry parts, volumes, properties, groups;
    context.GeobodyPartRegistry = &parts;
    context.GeobodyVolumeRegistry = &volumes;
    context.PropertyRegistry = &properties;
    context.PropertyGroupRegistry = &groups;
    FILE* in = input.stream;
    try {
        auto model = std::make_unique<RescueModel>(context);
        context.CurrentModel = model.get();
        model->Units->ReadUnits(context, in);
        if (!context.StreamFailed()) model->Blocks->ReadBlocks(context, in);
        if (!context.StreamFailed()) model->Horizons->ReadHorizons(context, in);
        if (!context.StreamFailed()) model->EventDescriptions->ReadEventDescrs(context, in);
        if (!context.StreamFailed()) model->Geobodies->ReadGeobodies(context, in);
        if (context.ReadFileVersion >= 30) {
            if (!context.StreamFailed())
                model->LogicalOrder = new RescueLogicalOrder(model.get(), in);
        } else {
            model->GetLogicalOrder()->BuildFromModel(model.get());
        }
        model->Units->RelinkAll(model.get());
        model->Blocks->RelinkAll(model.get());
        model->Horizons->RelinkAll(model.get());
        model->EventDescriptions->RelinkAll(model.get());
        model->Geobodies->RelinkAll(model.get());
        context.CurrentModel = nullptr;
        context.GeobodyPartRegistry = context.GeobodyVolumeRegistry = nullptr;
        context.PropertyRegistry = context.PropertyGroupRegistry = nullptr;

        WriteAll<RescueUnit>(model->Units, input.sink);
        WriteAll<RescueBlock>(model->Blocks, input.sink);
        WriteAll<RescueGeobody>(model->Geobodies, input.sink);
        for (int i = 0; i < model->EventDescriptions->Count(); ++i) {
            static_cast<RescueEventDescr*>(model->EventDescriptions->GetItem(i))
                ->Write(model.get(), context, input.sink);
        }
        RescueLogicalOrder* order = model->GetLogicalOrder();
        if (order->Count() > 1) {
            RescueLogicalOrderEntry* first = order->GetEntry(0);
            RescueLogicalOrderEntry* last = order->GetEntry(order->Count() - 1);
            order->InsertAfter(last, first);
            order->InsertBefore(first, last);
            order->Remove(order->GetEntry(0));
            order->NextHorizonOrEvent(first);
            order->PreviousHorizon(last);
        }
    } catch (const RescueException&) {
    }
    context.CurrentModel = nullptr;
    context.GeobodyPartRegistry = context.GeobodyVolumeRegistry = nullptr;
    context.PropertyRegistry = context.PropertyGroupRegistry = nullptr;
    return 0;
}
