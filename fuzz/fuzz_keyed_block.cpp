// Reads keyed extras blocks from arbitrary bytes in the FuzzInput framing
// (the blocks belong to version 37, whatever version it names). Every value
// handed over is read to its end with every kind of typed read and written
// back; a block read whole is written back and read again, and must give
// the same entries.

#include "FuzzCheck.h"
#include "FuzzInput.h"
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

// Every entry of one block as "key=value bytes;".
std::string Entries(RescueIOContext& context, FILE* stream) {
    std::string entries;
    RescueReadKeyedBlock(context, stream, [&](const char* key, RescuePropertyValue& value) {
        entries += key;
        entries += '=';
        entries.append(reinterpret_cast<const char*>(value.data), value.length);
        entries += ';';
    });
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzInput input(bytes, size);
    if (!input.Ready()) return 0;
    RescueIOContext& context = input.context;
    context.ReadFileVersion = 37;
    context.FileVersion = 37;
    FILE* stream = input.stream;
    try {
        // Several blocks in a row, as consecutive records carry them.
        for (int block = 0; block < 8 && !context.StreamFailed(); ++block) {
            int kind = 0;
            std::string entries;
            const std::string written = fuzzcheck::Written([&](FILE* out) {
                RescueReadKeyedBlock(
                    context, stream, [&](const char* key, RescuePropertyValue& value) {
                        entries += key;
                        entries += '=';
                        entries.append(reinterpret_cast<const char*>(value.data), value.length);
                        entries += ';';
                        Consume(value, kind++ + static_cast<int>(std::strlen(key)));
                        value.cursor = 0;
                        RescueWriteBlockEntry(context, out, key, value);
                    });
                RescueWriteEmptyKeyedBlock(context, out);
            });
            if (context.StreamFailed()) break;
            // What was written reads back as the same entries.
            std::string copy = written;
            fuzzcheck::File again = fuzzcheck::StreamOver(copy);
            FuzzContext reader;
            input.format.ApplyWritten(reader);
            reader.ReadFileVersion = 37;
            fuzzcheck::Check(Entries(reader, again.get()) == entries && !reader.StreamFailed());
        }
    } catch (const RescueException&) {
        // An eight-byte integer out of range: the library's one message.
    }
    return 0;
}
