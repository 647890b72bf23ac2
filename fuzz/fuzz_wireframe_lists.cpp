// The model stream's lists of wireframe-related records from arbitrary
// bytes: the choice picks a list of edge-set stubs, the lookup list, or the
// model wireframe file's list of wireframe records. Each is relinked with a
// model where it can be and written back.
//
// Input: the FuzzInput framing; its choice (0 to 2) picks the list.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "model/RescueLookup.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueIOContext& context = input.context;
    auto model = std::make_unique<RescueModel>(context);
    model->ReadVersion = input.format.version;
    model->WireframeLoaded = 1;
    RescueObjectList stubs;
    try {
        switch (input.Choice() % 3) {
        case 0:
            RescueReadEdgeSetStubs(stubs, context, input.stream);
            for (int i = 0; i < stubs.Count(); ++i) {
                auto* stub = static_cast<RescueEdgeSetStub*>(stubs.GetItem(i));
                stub->Resolve(model.get(), 1);
                stub->WriteIds(context, input.sink);
            }
            break;
        case 1:
            model->Lookups->ReadLookups(context, input.stream);
            for (int i = 0; i < model->Lookups->Count(); ++i) {
                auto* lookup = static_cast<RescueLookup*>(model->Lookups->GetItem(i));
                lookup->Relink(model.get());
                lookup->Write(input.sink);
            }
            break;
        default: {
            cSetRescueWireframe& set = *model->WireframeSet;
            set.ReadWireframes(context, input.stream);
            for (int i = 0; i < set.WireframeCount(); ++i) {
                RescueWireframe* wireframe = set.GetWireframe(i);
                wireframe->Relink(model.get());
                (void)wireframe->PolyLineCount();
            }
            break;
        }
        }
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    stubs.DeleteAll();
    return 0;
}
