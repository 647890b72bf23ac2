// Reads a list of property records, relinks and writes them in the
// version read and in the versions with skips of their own, then reads
// trim-loop restrictions from the rest of the input.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueProperty.h"
#include "model/RescueModel.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueObjectList list;
    try {
        list.ReadProperties(input.context, input.stream);
        auto model = std::make_unique<RescueModel>(input.context);
        model->IOContext = &input.context;
        model->ReadVersion = input.context.ReadFileVersion;
        for (int i = 0; i < list.Count(); ++i) {
            auto* property = static_cast<RescueProperty*>(list.GetItem(i));
            volatile int16_t named = property->NameEquals("Porosity");
            (void)named;
            property->Relink(model.get());
        }
        const int readVersion = input.context.ReadFileVersion;
        for (int version : {readVersion, 9, 19, 20, 37}) {
            input.context.FileVersion = version;
            list.WriteProperties<RescueProperty>(input.context, input.sink);
        }
        input.context.ReadFileVersion = readVersion;
        input.context.ClearStreamFailure();
        for (int i = 0; i < list.Count() && !input.context.StreamFailed(); ++i) {
            static_cast<RescueProperty*>(list.GetItem(i))->ReadTrimLoops(model.get(), input.stream);
        }
        for (int i = 0; i < list.Count(); ++i) {
            static_cast<RescueProperty*>(list.GetItem(i))->ResetTrimLoopStubs();
        }
        // The model's wireframe set still holds the loops of older layouts.
        model.reset();
    } catch (const RescueException&) {
    }
    list.DeleteAll();
    return 0;
}
