#pragma once

#include "core/RescueIOContext.h"
#include "core/RescuePropertyValue.h"

#include <cstdio>

// The keyed extras block that ends every record from file version 37 on: a
// sequence of (key, value) pairs closed by the key "EOD" (the value layout
// is RescuePropertyValue's).

// Reads the next key of a keyed extras block into key (255 bytes). False
// when the block has ended: at the key "EOD", and when the stream fails or
// ends, so a truncated file cannot keep a block loop going.
bool RescueReadBlockKey(RescueIOContext& context, FILE* stream, char* key);

constexpr int kRescueBlockKeySize = 255;

// Reads a whole keyed extras block, the closing "EOD" included. Each value
// is read from the stream and, when it was read whole, handed to
// handler(key, value); the handler decodes the keys it knows and ignores
// the others, which are thereby skipped. For example
//     RescueReadKeyedBlock(context, stream, [&](const char* key, RescuePropertyValue& v) {
//         if (std::strcmp(key, "properties") == 0) dataContainerId = v.ReadInt();
//     });
template <class Handler>
void RescueReadKeyedBlock(RescueIOContext& context, FILE* stream, Handler&& handler);

// Reads a keyed extras block and drops every value.
void RescueSkipKeyedBlock(RescueIOContext& context, FILE* stream);

// Writes the block that most records carry: the single key "EOD".
void RescueWriteEmptyKeyedBlock(RescueIOContext& context, FILE* stream);

// Writes one (key, value) pair of a block; the writer closes the block with
// RescueWriteEmptyKeyedBlock.
void RescueWriteBlockEntry(RescueIOContext& context, FILE* stream, const char* key,
                           RescuePropertyValue& value);

template <class Handler>
void RescueReadKeyedBlock(RescueIOContext& context, FILE* stream, Handler&& handler) {
    char key[kRescueBlockKeySize];
    while (RescueReadBlockKey(context, stream, key)) {
        RescuePropertyValue value(context, stream);
        if (context.StreamFailed()) break;
        handler(static_cast<const char*>(key), value);
    }
}

// The end of a record: from read version 37 on, the keyed extras block,
// read and dropped; nothing before, and nothing once the stream has failed.
void RescueReadRecordEnd(RescueIOContext& context, FILE* stream);

// The end of a record as most writers write it: from write version 37 on,
// the block of the single key "EOD"; nothing before.
void RescueWriteRecordEnd(RescueIOContext& context, FILE* stream);
