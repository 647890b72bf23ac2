// Colour tables from arbitrary bytes: the choice picks the colour-table
// list record (with its tables), the body of a colour-table file (the
// entries and their colours), a run of colour records or a whole
// colour-table file. Whatever reads whole is written back, read again and
// written again: the two writes agree.
//
// Each is read only at the versions whose files hold it: colour tables
// (the main file's list and the tables that properties carry, with their
// files) from version 20, colour records from 15 (before, a colour record
// is empty and no record carries one).
//
// Input: the FuzzInput framing; its choice picks the reader: 3 and 7 the
// file, the others modulo 3 the list, the body and the colours.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "model/RescueColor.h"
#include "model/RescueColorTable.h"
#include "model/RescueModel.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzzcheck::Check;
using fuzzcheck::Written;

// The revision of a colour-table file: every write stores the one read
// plus 1, so the second pass, which reads the first pass's file, must
// find the first's revision plus 1 and writes from the first's.
struct Revision {
    bool replay = false;
    int read = 0;
};

// Reads one kind from the stream and answers what it writes back; clean is
// false when the read failed or reported anything.
std::string ReadAndWrite(int kind, RescueIOContext& context, FILE* stream, bool& clean,
                         Revision& revision) {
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
    } else if (kind == 3) {
        // The stream is a colour-table file, of the table with id 1 of a
        // model in the file's own form (a text header starts with "R") and
        // the stream's integer formats. The file is written in the form it
        // was read in: a text flag is only set or not (its line starts with
        // "1"), so a binary flag of another value has no text form.
        const std::string bytes = fuzzcheck::Rest(stream, 0);
        RescueModel model(context);
        model.IOContext = &context;
        const std::string base = FuzzDirectory::Path() + "/model";
        model.SetBasePath(base.c_str());
        model.BinaryFlag = !bytes.empty() && bytes[0] != 'R' ? 1 : 0;
        model.ReadVersion = model.WriteVersion = context.ReadFileVersion;
        model.IntWidth = context.IntWidth;
        model.UnsignedWidth = context.UnsignedWidth;
        model.IntSwap = context.IntSwap;
        model.UnsignedSwap = context.UnsignedSwap;
        context.MakeBackups = 0;
        std::string record = "1\n0\n";
        fuzzcheck::File recordStream = fuzzcheck::StreamOver(record);
        FuzzContext recordContext;
        RescueColorTable table(recordContext, recordStream.get());
        table.model = &model;
        const std::string name = RescueSideFile::Name(base.c_str(), table.id);
        if (FILE* file = std::fopen(name.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        const bool read = table.ReadFile(base.c_str(), 0) == 1;
        if (read && revision.replay) {
            Check(table.revision == static_cast<int>(static_cast<uint32_t>(revision.read) + 1u));
            table.revision = revision.read;
        } else if (read) {
            revision.read = table.revision;
        }
        if (read && table.WriteFile()) out = fuzzcheck::FileBytes(name);
        if (!read) context.SetStreamFailure();
        std::remove(name.c_str());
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

// Whether files of the version hold the kind read: colours (kind 2) from
// version 15, colour tables and their files from 20.
bool Held(int kind, int version) {
    return version >= (kind == 2 ? 15 : 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    const int choice = input.Choice();
    const int kind = choice == 3 || choice == 7 ? 3 : choice % 3;
    if (!Held(kind, input.format.version)) return 0;
    try {
        bool clean = false;
        Revision revision;
        std::string first = ReadAndWrite(kind, input.context, input.stream, clean, revision);
        if (!clean) return 0;
        FuzzContext again;
        input.format.ApplyWritten(again);
        fuzzcheck::File stream = fuzzcheck::StreamOver(first);
        bool cleanAgain = false;
        revision.replay = true;
        const std::string second = ReadAndWrite(kind, again, stream.get(), cleanAgain, revision);
        Check(cleanAgain);
        fuzzcheck::CheckSame(first, second);
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
