// Reads a lookup record with its items, relinks and writes it back.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "model/RescueLookup.h"
#include "model/RescueModel.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        auto lookup = std::make_unique<RescueLookup>(input.context, input.stream);
        for (int i = -1; i <= lookup->itemCount && i < 64; ++i) {
            if (RescueLookupItem* item = lookup->GetItem(i)) item->IsA(RescueTypeLookupTable);
        }
        RescueModel model(input.context);
        lookup->Relink(&model);
        lookup->Write(input.sink);
    } catch (const RescueException&) {
    }
    return 0;
}
