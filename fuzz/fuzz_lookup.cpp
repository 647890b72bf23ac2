// Reads a lookup record with its items, relinks it, writes it, reads what
// was written back and writes that: both writes must give the same bytes.
// Main files hold lookups from version 5 on; an input of version 4 reads
// nothing.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "model/RescueLookup.h"
#include "model/RescueModel.h"

#include <memory>
#include <string>

namespace {

// Reads one lookup, asks for its items, relinks it and answers its record
// as written; clean when the read did not fail.
std::string ReadAndWrite(RescueIOContext& context, FILE* stream, bool& clean) {
    auto lookup = std::make_unique<RescueLookup>(context, stream);
    clean = !context.StreamFailed();
    for (int i = -1; i <= lookup->itemCount && i < 64; ++i) {
        if (RescueLookupItem* item = lookup->GetItem(i)) item->IsA(RescueTypeLookupTable);
    }
    RescueModel model(context);
    lookup->Relink(&model);
    return fuzzcheck::Written([&](FILE* f) { lookup->Write(f); });
}

// The main file's lookup section, from version 5 on.
bool HasLookups(const RescueIOContext& context) {
    return context.ReadFileVersion >= 5;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready() || !HasLookups(input.context)) return 0;
    try {
        bool clean = false;
        std::string first = ReadAndWrite(input.context, input.stream, clean);
        if (!clean || !input.format.WrittenReadsBack()) return 0;
        FuzzContext again;
        input.format.ApplyWritten(again);
        fuzzcheck::File stream = fuzzcheck::StreamOver(first);
        bool cleanAgain = false;
        const std::string second = ReadAndWrite(again, stream.get(), cleanAgain);
        fuzzcheck::Check(cleanAgain && second == first);
    } catch (const RescueException&) {
    }
    return 0;
}
