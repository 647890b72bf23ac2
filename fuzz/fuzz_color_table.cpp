// Colour tables from arbitrary bytes: the choice picks the colour-table
// list record (with its tables), the body of a colour-table file (the
// entries and their colours) or a run of colour records. Whatever reads
// whole is written back, read again and written again: the two writes
// agree.
//
// Input: the FuzzInput framing; its choice (0 to 2) picks the reader.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "model/RescueColor.h"
#include "model/RescueColorTable.h"
#include "model/RescueModel.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzzcheck::Check;
using fuzzcheck::Written;

// Reads one kind from the stream and answers what it writes back; clean is
// false when the read failed or reported anything.
std::string ReadAndWrite(int kind, RescueIOContext& context, FILE* stream, bool& clean) {
    std::string out;
    if (kind == 0) {
        // The tables write their records through the model's context, so
        // the list is relinked with a model as the open relinks it; an
        // unrelinked table writes nothing. The model's side files are in
        // the process's own directory.
        RescueModel model(context);
        model.IOContext = &context;
        model.SetBasePath((FuzzDirectory::Path() + "/model").c_str());
        RescueColorTableList list(context, stream);
        list.Relink(&model);
        out = Written([&](FILE* f) { list.Write(context, f); });
    } else if (kind == 1) {
        RescueModel model(context);
        model.IOContext = &context;
        // A table record in text (id 1, value 0) to hold the entries.
        std::string record = "1\n0\n";
        fuzzcheck::File recordStream = fuzzcheck::StreamOver(record);
        FuzzContext recordContext;
        RescueColorTable table(recordContext, recordStream.get());
        table.model = &model;
        table.ReadTable(stream);
        out = Written([&](FILE* f) { table.WriteTable(f); });
    } else {
        std::vector<std::unique_ptr<RescueColor>> colors;
        for (int i = 0; i < 64 && !context.StreamFailed(); ++i) {
            colors.push_back(std::make_unique<RescueColor>(context, stream));
        }
        if (context.StreamFailed()) colors.pop_back(); // the one the end cut
        out = Written([&](FILE* f) {
            for (auto& color : colors) color->Write(context, f);
        });
    }
    clean = !context.StreamFailed() && context.GetErrorText()[0] == '\0';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    const int kind = input.Choice() % 3;
    try {
        bool clean = false;
        std::string first = ReadAndWrite(kind, input.context, input.stream, clean);
        // Binary files older than 6 hold floats as doubles, which the
        // writers do not write.
        if (!clean || (input.format.binary && input.format.version < 6)) return 0;
        FuzzContext again;
        input.format.ApplyWritten(again);
        fuzzcheck::File stream = fuzzcheck::StreamOver(first);
        bool cleanAgain = false;
        const std::string second = ReadAndWrite(kind, again, stream.get(), cleanAgain);
        Check(cleanAgain);
        Check(second == first);
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
