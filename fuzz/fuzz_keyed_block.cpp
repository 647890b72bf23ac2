// Reads keyed extras blocks from arbitrary bytes. The first byte chooses
// the form: bit 0 binary, bit 1 eight-byte ints, bit 2 little-endian ints;
// the rest is the stream. Every value handed over is read to its end with
// every kind of typed read and written back.

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueString.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

void Consume(RescuePropertyValue& value, int kind) {
    RescueString text;
    for (int step = 0; !value.AtEnd() && step < 100000; ++step) {
        switch ((kind + step) % 7) {
        case 0:
            value.ReadByte();
            break;
        case 1:
            value.ReadUShort();
            break;
        case 2:
            value.ReadShort();
            break;
        case 3:
            value.ReadInt();
            break;
        case 4:
            value.ReadUnsigned();
            break;
        case 5:
            value.ReadFloat();
            break;
        default:
            value.ReadString(text);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) return 0;
    const uint8_t form = bytes[0];
    FILE* stream =
        size > 1 ? fmemopen(const_cast<uint8_t*>(bytes + 1), size - 1, "rb") : std::tmpfile();
    if (!stream) return 0;
    RescueIOContext context;
    context.BinaryFlag = form & 1;
    context.IntWidth = form & 2 ? 8 : 4;
    context.UnsignedWidth = form & 2 ? 8 : 4;
    context.IntSwap = form & 4 ? 0 : 1;
    context.ReadFileVersion = 37;
    FILE* out = std::tmpfile();
    try {
        // Several blocks in a row, as consecutive records carry them.
        for (int block = 0; block < 8 && !context.StreamFailed(); ++block) {
            int kind = 0;
            RescueReadKeyedBlock(context, stream, [&](const char* key, RescuePropertyValue& value) {
                Consume(value, kind++ + static_cast<int>(std::strlen(key)));
                value.cursor = 0;
                if (out) RescueWriteBlockEntry(context, out, key, value);
            });
        }
    } catch (const RescueException&) {
        // An eight-byte integer out of range: the library's one message.
    }
    if (out) std::fclose(out);
    std::fclose(stream);
    return 0;
}
