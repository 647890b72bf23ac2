#pragma once

#include "core/RescueIOContext.h"
#include "core/RescueTypeCode.h"

#include <climits>
#include <cstdint>
#include <cstdio>

class RescueIOContext;
class RescueTypedSet;

// Root of every library object that has a type code. A new object takes the
// context's next id; a reading constructor then replaces it with the id
// stored in its record through ReadId, which keeps the counter above every
// id read. Virtual operations, in slot order: NameEquals, IsA, the
// destructor, Relink; most classes add Write after them.
class RescueObject {
public:
    // (Inline: bulk readers build objects by the million.)
    RescueObject(RescueIOContext& context, int code) : typeCode(code), id(context.NextId) {
        // The counter never passes the largest id: once there, every new
        // object takes that id.
        if (context.NextId < INT_MAX) ++context.NextId;
    }
    virtual int16_t NameEquals(const char* text);
    // True for the class's own code and its bases' codes, ending with 1.
    virtual int16_t IsA(int code);
    virtual ~RescueObject();
    // Resolves the ids read from the file into pointers once the whole main
    // file is read; the owner is the model or the object holding this one.
    virtual void Relink(RescueObject* owner);

    RescueObject(const RescueObject&) = delete;
    RescueObject& operator=(const RescueObject&) = delete;

    // Reads the stored id into this object. The counter becomes id + 1 when
    // it is not above it; an id of 2147483647 leaves the counter saturated
    // at 2147483647 (a new object then takes 2147483647 again, as every
    // later new object does: the counter never wraps to negative ids).
    void ReadId(RescueIOContext& context, FILE* stream);

    int TypeCode() const { return typeCode; }
    int Id() const { return id; }

    int typeCode;
    int id;
};

// A RescueObject that histories can mention: it keeps the reverse links,
// the histories whose first (second) list names it, in sets created on
// first use. Abstract: no object has 50 as its own code.
class RescueHistoryObject : public RescueObject {
public:
    RescueHistoryObject(RescueIOContext& context, int typeCode);
    int16_t IsA(int code) override;
    ~RescueHistoryObject() override;

    void AddFirstHistoryLink(RescueObject* history);
    void AddSecondHistoryLink(RescueObject* history);
    void RemoveFirstHistoryLink(RescueObject* history);
    void RemoveSecondHistoryLink(RescueObject* history);

    RescueTypedSet* FirstHistoryLinks = nullptr;
    RescueTypedSet* SecondHistoryLinks = nullptr;
};

// Asks a history to drop an object it mentions from its first (list 1) or
// second (list 2) list of mentioned objects. Called by a history object's
// destructor after it has taken the history out of its own link set, so
// the history's removal of the link back finds nothing left to remove.
// Calls RescueHistory::RemoveFirstObject (list 1) or RemoveSecondObject
// (list 2) through the call the history class installs (below); nothing
// when history is not a RescueHistory.
void RescueHistoryForget(RescueObject* history, RescueHistoryObject* object, int list);

// The call through which RescueHistoryForget reaches the history class,
// which lies above the object root: every history installs it when it is
// constructed, so it is in place before any history is linked to an object.
// Null while no history was ever made, when there is nothing to forget.
using RescueHistoryForgetCall = void (*)(RescueObject* history, RescueHistoryObject* object,
                                         int list);
void RescueInstallHistoryForget(RescueHistoryForgetCall call);
