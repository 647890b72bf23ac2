/*
 * Reads and writes a named colour record: from file version 15 it holds a string and three floats,
 * then the record end, and read failures free the name before rethrowing. The copy constructor
 * duplicates name and components under a new object, and Write splits the body's version from its
 * own context's.
 */
#include "model/RescueColor.h"

#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueString.h"

RescueColor::RescueColor(RescueIOContext& readContext, FILE* stream)
    : RescueObject(readContext, RescueTypeColor), context(&readContext) {
    try {
        char buffer[255];
        // The buffer starts empty, so records before version 15 still get an empty name.
        buffer[0] = '\0';
        if (readContext.ReadFileVersion >= 15) {
            readContext.ReadString(buffer, sizeof buffer, stream);
            for (float& component : components) component = readContext.ReadFloat(stream);
        }
        name = new RescueString(buffer);
        RescueReadRecordEnd(readContext, stream);
    } catch (...) {
        // Thrown from the record end, this frees the name just made.
        delete name;
        throw;
    }
}

RescueColor::RescueColor(const RescueColor& source)
    : RescueObject(*source.context, RescueTypeColor), context(source.context) {
    // A missing name or text copies as an empty string.
    const char* text = source.name ? source.name->RawText() : nullptr;
    name = new RescueString(text ? text : "");
    for (int i = 0; i < 3; ++i) components[i] = source.components[i];
}

RescueColor::~RescueColor() {
    delete name;
}

int16_t RescueColor::IsA(int code) {
    return code == RescueTypeColor || code == RescueTypeObject ? 1 : 0;
}

void RescueColor::Write(RescueIOContext& out, FILE* stream) {
    if (out.FileVersion >= 15) {
        out.WriteString(name ? name->RawText() : nullptr, stream);
        for (float component : components) out.WriteFloat(component, stream);
    }
    // This uses the colour's own context, so a colour read at version 37 still writes the keyed
    // block when written at 20.
    if (context && context->FileVersion >= 37) RescueWriteEmptyKeyedBlock(out, stream);
}
