// The model stream's lists of wireframe-related records from arbitrary
// bytes: the choice picks a list of edge-set stubs, the lookup list, or the
// model wireframe file's list of wireframe records. Each is relinked with a
// model where it can be and written back.
//
// Round trip: a stub or lookup list read whole is written, read back the
// same way and written again: both writes must give the same bytes. The
// wireframe records have no writer.
//
// Each list is read only at the versions whose files hold it: lists of
// edge-set stub records (of macro volumes and geobody volumes in the model
// wireframe file) and wireframe records from version 28, lookups from 5.
//
// Input: the FuzzInput framing; its choice (0 to 2) picks the list.

#include "FuzzCheck.h"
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
#include <string>

namespace {

// Reads, relinks and writes the chosen list; clean when the read did not
// fail.
std::string ReadAndWrite(int choice, RescueIOContext& context, int version, FILE* stream,
                         bool& clean) {
    auto model = std::make_unique<RescueModel>(context);
    model->ReadVersion = version;
    model->WireframeLoaded = 1;
    RescueObjectList stubs;
    std::string written;
    try {
        switch (choice) {
        case 0:
            RescueReadEdgeSetStubs(stubs, context, stream);
            clean = !context.StreamFailed();
            for (int i = 0; i < stubs.Count(); ++i) {
                static_cast<RescueEdgeSetStub*>(stubs.GetItem(i))->Resolve(model.get(), 1);
            }
            written = fuzzcheck::Written([&](FILE* f) {
                context.WriteInt(stubs.Count(), f);
                for (int i = 0; i < stubs.Count(); ++i)
                    static_cast<RescueEdgeSetStub*>(stubs.GetItem(i))->WriteIds(context, f);
            });
            break;
        case 1:
            model->Lookups->ReadLookups(context, stream);
            clean = !context.StreamFailed();
            for (int i = 0; i < model->Lookups->Count(); ++i) {
                static_cast<RescueLookup*>(model->Lookups->GetItem(i))->Relink(model.get());
            }
            written = fuzzcheck::Written(
                [&](FILE* f) { model->Lookups->WriteAll<RescueLookup>(context, f); });
            break;
        default: {
            cSetRescueWireframe& set = *model->WireframeSet;
            set.ReadWireframes(context, stream);
            clean = false;
            for (int i = 0; i < set.WireframeCount(); ++i) {
                RescueWireframe* wireframe = set.GetWireframe(i);
                wireframe->Relink(model.get());
                (void)wireframe->PolyLineCount();
            }
            break;
        }
        }
    } catch (...) {
        stubs.DeleteAll();
        throw;
    }
    stubs.DeleteAll();
    return written;
}

// Whether files of the version hold the chosen list: the model wireframe
// file holds wireframe records and lists of edge-set stub records from
// version 28 (before, inline edge sets), the main file lookups from 5.
bool Held(int choice, int version) {
    return version >= (choice == 1 ? 5 : 28);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    const int choice = input.Choice() % 3;
    if (!Held(choice, input.format.version)) return 0;
    try {
        bool clean = false;
        std::string first =
            ReadAndWrite(choice, input.context, input.format.version, input.stream, clean);
        if (!clean || !input.format.WrittenReadsBack()) return 0;
        FuzzContext again;
        input.format.ApplyWritten(again);
        fuzzcheck::File stream = fuzzcheck::StreamOver(first);
        bool cleanAgain = false;
        const std::string second =
            ReadAndWrite(choice, again, input.format.version, stream.get(), cleanAgain);
        fuzzcheck::CheckReadBack(cleanAgain, first, again.GetErrorText());
        fuzzcheck::CheckSame(first, second);
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
