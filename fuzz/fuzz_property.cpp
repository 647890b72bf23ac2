// Reads a list of property records, relinks them and writes them in the
// version read: what was written reads back and writes the same bytes
// again. Then writes them in the versions with skips of their own, and
// reads trim-loop restrictions from the rest of the input: those only from
// version 20, where surfaces first hold properties (and a model wireframe
// file their trim loops).

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueProperty.h"
#include "model/RescueModel.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<RescueModel> ReadAndRelink(RescueIOContext& context, FILE* stream,
                                           RescueObjectList& list) {
    list.ReadProperties(context, stream);
    auto model = std::make_unique<RescueModel>(context);
    model->IOContext = &context;
    model->ReadVersion = context.ReadFileVersion;
    for (int i = 0; i < list.Count(); ++i) {
        auto* property = static_cast<RescueProperty*>(list.GetItem(i));
        volatile int16_t named = property->NameEquals("Porosity");
        (void)named;
        property->Relink(model.get());
    }
    return model;
}

// Surface properties, and with them the trim-loop part of a surface in the
// model wireframe file, exist from version 20.
bool HasTrimLoops(const RescueIOContext& context) {
    return context.ReadFileVersion >= 20;
}

std::string WrittenList(RescueIOContext& context, RescueObjectList& list) {
    return fuzzcheck::Written([&](FILE* f) { list.WriteProperties<RescueProperty>(context, f); });
}

void CheckReadsBack(const FuzzFormat& format, std::string first) {
    FuzzContext again;
    format.ApplyWritten(again);
    fuzzcheck::File stream = fuzzcheck::StreamOver(first);
    RescueObjectList list;
    try {
        auto model = ReadAndRelink(again, stream.get(), list);
        fuzzcheck::Check(!again.StreamFailed());
        fuzzcheck::CheckSame(first, WrittenList(again, list));
    } catch (...) {
        list.DeleteAll();
        throw;
    }
    list.DeleteAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    RescueObjectList list;
    try {
        auto model = ReadAndRelink(input.context, input.stream, list);
        const bool clean = !input.context.StreamFailed();
        const std::string first = WrittenList(input.context, list);
        if (clean && input.format.WrittenArraysReadBack()) CheckReadsBack(input.format, first);
        const int readVersion = input.context.ReadFileVersion;
        for (int version : {9, 19, 20, 37}) {
            input.context.FileVersion = version;
            list.WriteProperties<RescueProperty>(input.context, input.sink);
        }
        input.context.ReadFileVersion = readVersion;
        input.context.ClearStreamFailure();
        if (HasTrimLoops(input.context)) {
            for (int i = 0; i < list.Count() && !input.context.StreamFailed(); ++i) {
                static_cast<RescueProperty*>(list.GetItem(i))
                    ->ReadTrimLoops(model.get(), input.stream);
            }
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
