#pragma once

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"

#include <cstdio>

// The list reader that a placeholder answer gives for a class whose records
// cannot be read yet: it reads the list's count and, when the list holds
// records, appends the refusal to the error text and sets the stream
// failure, so that the open fails with a message instead of reading the
// records' bytes as whatever follows them. An empty list reads as empty.
// It goes with the last placeholder that uses it.
inline void RescueRefuseListRecords(RescueObjectList& list, RescueIOContext& context, FILE* stream,
                                    const char* refusal) {
    list.Clear();
    const int stored = context.ReadInt(stream);
    if (context.StreamFailed() || stored <= 0) return;
    context.AppendError(refusal);
    context.SetStreamFailure();
}
