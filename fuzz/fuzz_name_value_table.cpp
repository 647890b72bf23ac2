// Name/value tables and bit arrays from arbitrary bytes, each read from a
// stream: the choice picks the table (bit 0 clear) or the bit-array record
// (bit 0 set). Whatever reads whole is written back, read again and written
// again: both writes must give the same bytes.
//
// Each is read only at the versions whose files hold it: the main file
// holds its name/value table from version 8 (a data container's, in files
// of version 37 only, is later still); a geometry's body holds its bit
// array of cell statuses from version 14.
//
// Input: the FuzzInput framing; its choice (bit 0) picks the reader.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueNameValueTable.h"
#include "geometry/RescueBitArray.h"

#include <cstdio>
#include <string>

namespace {

using fuzzcheck::Check;
using fuzzcheck::Written;

std::string ReadAndWrite(bool bits, RescueIOContext& context, FILE* stream, bool& clean) {
    std::string out;
    if (bits) {
        RescueBitArray array(context, stream);
        for (int i = -1; i <= array.Count && i < 64; ++i) (void)array.ValueAt(i);
        out = Written([&](FILE* f) { array.Write(f); });
    } else {
        RescueNameValueTable table(context, stream);
        out = Written([&](FILE* f) { table.Write(context, f); });
    }
    clean = !context.StreamFailed() && context.GetErrorText()[0] == '\0';
    return out;
}

// Whether files of the version hold the chosen record.
bool Held(bool bits, int version) {
    return version >= (bits ? 14 : 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    const bool bits = input.Choice() & 1;
    if (!Held(bits, input.format.version)) return 0;
    try {
        bool clean = false;
        std::string first = ReadAndWrite(bits, input.context, input.stream, clean);
        if (!clean) return 0;
        FuzzContext again;
        input.format.ApplyWritten(again);
        fuzzcheck::File stream = fuzzcheck::StreamOver(first);
        bool cleanAgain = false;
        const std::string second = ReadAndWrite(bits, again, stream.get(), cleanAgain);
        Check(cleanAgain && second == first);
    } catch (const RescueException&) {
        // An 8-byte integer out of range.
    }
    return 0;
}
