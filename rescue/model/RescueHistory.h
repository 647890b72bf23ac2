#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueIOContext;
class RescueModel;
class RescueString;
class RescueTypedSet;

// One change made to the model: a description for people, one for
// programs, a time stamp, the earlier histories this one names and two
// lists of the model objects it concerns. The record stores the histories
// by id and the objects as (type code, id) pairs, since they can be of any
// class; Relink resolves them into the four sets below and records the
// reverse links in each object (RescueHistoryObject::FirstHistoryLinks and
// SecondHistoryLinks) and in each named history (ReferringHistories).
//
// Links are undone from both ends: destroying a history takes it out of
// every object and history it names or that names it, and destroying a
// mentioned object takes the object out of every history's sets. So the
// two can be destroyed in any order and no set keeps a pointer to a
// destroyed object.
class RescueHistory : public RescueHistoryObject {
public:
    RescueHistory(RescueIOContext& context, FILE* stream);
    // 49, 50 and 1.
    int16_t IsA(int code) override;
    ~RescueHistory() override;
    // Resolves the stored ids through the model's history list and
    // RescueModel::FindObject, in record order; ids and pairs that name
    // nothing are skipped. The ids are then dropped, so a second relink
    // only stores the model and keeps the links it has. An owner that is
    // not a model resolves nothing and keeps the ids.
    void Relink(RescueObject* owner) override;
    // Writes the record through the model's context from the four sets, so
    // only what resolved is written; a history that was never relinked has
    // no model and writes nothing.
    virtual void Write(FILE* stream);

    // Take the object out of the first (second) object set and this
    // history out of the object's first (second) history set. Nothing for
    // null.
    void RemoveFirstObject(RescueHistoryObject* object);
    void RemoveSecondObject(RescueHistoryObject* object);

    RescueString* ChangeDescription = nullptr;   // owned
    RescueString* ParsableDescription = nullptr; // owned
    RescueString* TimeStamp = nullptr;           // owned
    // The sets exist from the first link onwards: this history's relink
    // creates all four, and an earlier history's relink that names this one
    // creates its referring set, so that the link is kept.
    RescueTypedSet* FirstObjects = nullptr;        // of RescueHistoryObject
    RescueTypedSet* SecondObjects = nullptr;       // of RescueHistoryObject
    RescueTypedSet* ReferencedHistories = nullptr; // of RescueHistory
    RescueTypedSet* ReferringHistories = nullptr;  // of RescueHistory
    RescueModel* model = nullptr;

    // The ids as read, until Relink drops them (heap arrays, owned).
    int* referencedHistoryIds = nullptr;
    int referencedHistoryCount = 0;
    int* firstObjectTypeCodes = nullptr;
    int* firstObjectIds = nullptr;
    int firstObjectCount = 0;
    int* secondObjectTypeCodes = nullptr;
    int* secondObjectIds = nullptr;
    int secondObjectCount = 0;

private:
    void Read(RescueIOContext& context, FILE* stream);
    void DropStoredIds();
    void CreateSets();
    RescueTypedSet* Referring();
};
