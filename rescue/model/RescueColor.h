#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueIOContext;
class RescueString;

// A named colour of three float components that the library carries
// without interpreting them. Records of versions before 15 hold no name and
// no components.
class RescueColor : public RescueObject {
public:
    RescueColor(RescueIOContext& context, FILE* stream);
    // A new colour (new id, from the source's context) with the source's
    // components and name, and the source's context.
    RescueColor(const RescueColor& source);
    RescueColor& operator=(const RescueColor&) = delete;

    int16_t IsA(int code) override;
    ~RescueColor() override;
    // Writes the record. The name and components follow the version being
    // written through context; the closing "EOD" follows the version of the
    // colour's own context.
    virtual void Write(RescueIOContext& context, FILE* stream);

    RescueString* name = nullptr; // owned; empty by default
    float components[3] = {0, 0, 0};
    RescueIOContext* context = nullptr; // the context the colour was read with
};
