/*
 * Reads and writes the keyed extras block. RescueReadBlockKey drives every block loop and stops it
 * at "EOD" or when the stream fails or ends. The record-end helpers read or write the block only
 * from file version 37 on.
 */
#include "core/RescueKeyedBlock.h"

#include "core/RescueValueEncoding.h"

#include <cstring>

bool RescueReadBlockKey(RescueIOContext& context, FILE* stream, char* key) {
    // Cleared first so a caller never sees a stale key when the stream had already failed.
    key[0] = '\0';
    if (context.StreamFailed()) return false;
    const char* got = context.ReadString(key, kRescueBlockKeySize, stream);
    // Checked again after the read, so a failure during it ends the block without judging the key.
    if (context.StreamFailed()) return false;
    const bool end = std::strcmp(key, "EOD") == 0;
    if (!got) {
        // The text stream ended inside the block; a last line "EOD" without
        // its line end still closes it.
        if (!end) context.SetStreamFailure();
        return false;
    }
    return !end;
}

void RescueSkipKeyedBlock(RescueIOContext& context, FILE* stream) {
    RescueReadKeyedBlock(context, stream, [](const char*, RescuePropertyValue&) {});
}

void RescueWriteEmptyKeyedBlock(RescueIOContext& context, FILE* stream) {
    context.WriteString("EOD", stream);
}

void RescueWriteBlockEntry(RescueIOContext& context, FILE* stream, const char* key,
                           RescuePropertyValue& value) {
    context.WriteString(key, stream);
    value.Write(stream);
}

void RescueReadRecordEnd(RescueIOContext& context, FILE* stream) {
    if (context.ReadFileVersion < 37 || context.StreamFailed()) return;
    // Nearly every record ends with the empty block.
    if (RescueTakeEmptyBinaryBlock(context, stream)) return;
    RescueSkipKeyedBlock(context, stream);
}

void RescueWriteRecordEnd(RescueIOContext& context, FILE* stream) {
    if (context.FileVersion >= 37) RescueWriteEmptyKeyedBlock(context, stream);
}
