/*
 * Reads, resolves, writes and tears down history records. The stream constructor reads the id,
 * three strings and three id lists, and keeps the ids in heap arrays. Relink, given the model,
 * turns those ids into four typed sets, records the reverse links in each named object and
 * history, and then frees the arrays. Write serialises from the sets through the model's context,
 * so it writes only after a Relink. Both the destructor and the installed Forget hook undo links
 * from both ends, so histories and the objects they mention can be destroyed in any order.
 */
#include "model/RescueHistory.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A count of zero or less gives null and allocates nothing, so callers index the result only for a
// positive count; a failed allocation throws instead of returning null.
int* AllocateInts(int count) {
    if (count <= 0) return nullptr;
    auto* ints = static_cast<int*>(RescueAllocate(count, sizeof(int), true));
    if (!ints) throw RescueException("Out of memory for the ids of a history.");
    return ints;
}

// Reads one list of the record: a count, then that many ids, each preceded
// by a type code when codes is given (the codes go there). A negative
// count, or one that the rest of the file cannot hold, is reported and
// fails the stream before anything is allocated. The list keeps the
// entries read whole before a stream failure.
void ReadIdList(RescueIOContext& context, FILE* stream, int historyId, const char* what,
                int** codes, int*& ids, int& count) {
    // After a failure earlier in the record this list is skipped, and its ids stay null with a
    // count of 0.
    if (context.StreamFailed()) return;
    const bool withCodes = codes != nullptr;
    const int stored = context.ReadInt(stream);
    if (context.StreamFailed()) return;
    // With codes each entry is two ints, so a coded count of 3 must find room for 6 ints in the
    // rest of the file.
    const int perEntry = withCodes ? 2 : 1;
    if (!RescueCountFits(context, stream, stored, RescueValueKind::Int, perEntry)) {
        RescueRefuseCount(context,
                          "History %d: %s count %d is negative or more than the file holds.",
                          historyId, what, stored);
        return;
    }
    // An empty list allocates nothing and leaves the ids null and the count 0.
    if (stored == 0) return;
    ids = AllocateInts(stored);
    if (withCodes) *codes = AllocateInts(stored);
    for (int i = 0; i < stored; ++i) {
        int code = withCodes ? context.ReadInt(stream) : 0;
        int id = context.ReadInt(stream);
        // The check follows both reads, so an entry cut short by a failure is not kept. For
        // example, a failure inside the third entry leaves a count of 2, while the arrays keep
        // their full length.
        if (context.StreamFailed()) break;
        if (withCodes) (*codes)[i] = code;
        ids[i] = id;
        count = i + 1;
    }
}

// A missing string is written as the single int 0.
void WriteText(RescueIOContext& context, const RescueString* text, FILE* stream) {
    if (text) {
        text->Write(context, stream);
    } else {
        context.WriteInt(0, stream);
    }
}

// Writes a set of objects as a count and the ids, each preceded by its
// type code when withCodes is set.
void WriteSet(RescueIOContext& context, RescueTypedSet* set, bool withCodes, FILE* stream) {
    // A set that was never created is written as a count of 0 with no ids.
    const int count = set ? set->Count() : 0;
    context.WriteInt(count, stream);
    for (int i = 0; i < count; ++i) {
        RescueObject* object = set->GetItem(i);
        if (withCodes) context.WriteInt(object->TypeCode(), stream);
        context.WriteInt(object->Id(), stream);
    }
}

void DeleteSet(RescueTypedSet*& set) {
    delete set;
    set = nullptr;
}

// An object that goes away leaves the lists of the histories that mention
// it (RescueHistoryForget).
void Forget(RescueObject* history, RescueHistoryObject* object, int list) {
    // The hook can be called with any object, so anything that is not a history is ignored, as is
    // any list number other than 1 or 2.
    auto* record = dynamic_cast<RescueHistory*>(history);
    if (!record) return;
    if (list == 1) {
        record->RemoveFirstObject(object);
    } else if (list == 2) {
        record->RemoveSecondObject(object);
    }
}

} // namespace

RescueHistory::RescueHistory(RescueIOContext& context, FILE* stream)
    : RescueHistoryObject(context, RescueTypeHistory) {
    // Forget is installed again on every construction, with the same function each time.
    RescueInstallHistoryForget(&Forget);
    // A constructor that throws does not run the destructor, so the strings and id arrays read so
    // far are freed here before the exception goes on.
    try {
        Read(context, stream);
    } catch (...) {
        delete ChangeDescription;
        delete ParsableDescription;
        delete TimeStamp;
        DropStoredIds();
        throw;
    }
}

void RescueHistory::Read(RescueIOContext& context, FILE* stream) {
    // The fields are read in the order that Write writes them: the id, the three strings, the
    // referenced histories, the first objects, the second objects, then the record end.
    ReadId(context, stream);
    ChangeDescription = new RescueString(context, stream);
    ParsableDescription = new RescueString(context, stream);
    TimeStamp = new RescueString(context, stream);
    // Referenced histories carry no type codes, since each of them is a history.
    ReadIdList(context, stream, id, "referenced-history", nullptr, referencedHistoryIds,
               referencedHistoryCount);
    ReadIdList(context, stream, id, "first-object", &firstObjectTypeCodes, firstObjectIds,
               firstObjectCount);
    ReadIdList(context, stream, id, "second-object", &secondObjectTypeCodes, secondObjectIds,
               secondObjectCount);
    RescueReadRecordEnd(context, stream);
}

// std::free accepts null, so this also runs after a partial read or a second call. Zeroing the
// counts makes Relink's loops do nothing afterwards.
void RescueHistory::DropStoredIds() {
    std::free(referencedHistoryIds);
    std::free(firstObjectTypeCodes);
    std::free(firstObjectIds);
    std::free(secondObjectTypeCodes);
    std::free(secondObjectIds);
    referencedHistoryIds = nullptr;
    firstObjectTypeCodes = nullptr;
    firstObjectIds = nullptr;
    secondObjectTypeCodes = nullptr;
    secondObjectIds = nullptr;
    referencedHistoryCount = 0;
    firstObjectCount = 0;
    secondObjectCount = 0;
}

RescueHistory::~RescueHistory() {
    delete ChangeDescription;
    delete ParsableDescription;
    delete TimeStamp;
    ChangeDescription = nullptr;
    ParsableDescription = nullptr;
    TimeStamp = nullptr;

    // Each member leaves the set before the link back is removed, so every
    // loop ends, also when this history names itself.
    if (FirstObjects) {
        while (RescueObject* object = FirstObjects->GetItem(0)) {
            FirstObjects->Remove(object);
            static_cast<RescueHistoryObject*>(object)->RemoveFirstHistoryLink(this);
        }
    }
    // The second objects are undone in the same way as the first.
    if (SecondObjects) {
        while (RescueObject* object = SecondObjects->GetItem(0)) {
            SecondObjects->Remove(object);
            static_cast<RescueHistoryObject*>(object)->RemoveSecondHistoryLink(this);
        }
    }
    if (ReferencedHistories) {
        while (RescueObject* member = ReferencedHistories->GetItem(0)) {
            ReferencedHistories->Remove(member);
            auto* other = static_cast<RescueHistory*>(member);
            // The other history's referring set is checked for null before the removal.
            if (other->ReferringHistories) other->ReferringHistories->Remove(this);
        }
    }
    if (ReferringHistories) {
        while (RescueObject* member = ReferringHistories->GetItem(0)) {
            ReferringHistories->Remove(member);
            auto* other = static_cast<RescueHistory*>(member);
            if (other->ReferencedHistories) other->ReferencedHistories->Remove(this);
        }
    }
    // The sets are deleted only after they are empty, so no member keeps a link back to this
    // history.
    DeleteSet(FirstObjects);
    DeleteSet(SecondObjects);
    DeleteSet(ReferencedHistories);
    DeleteSet(ReferringHistories);
    // Ids that were never resolved, because the history was never relinked, are freed here.
    DropStoredIds();
    // The RescueHistoryObject part then leaves every history that names
    // this one among its objects.
}

// The answer is true for the history code and for every code that RescueHistoryObject accepts.
int16_t RescueHistory::IsA(int code) {
    return code == RescueTypeHistory || RescueHistoryObject::IsA(code);
}

// Only missing sets are created, so a referring set made earlier by another history's relink keeps
// its members.
void RescueHistory::CreateSets() {
    if (!FirstObjects) FirstObjects = new RescueTypedSet;
    if (!SecondObjects) SecondObjects = new RescueTypedSet;
    if (!ReferencedHistories) ReferencedHistories = new RescueTypedSet;
    Referring();
}

RescueTypedSet* RescueHistory::Referring() {
    if (!ReferringHistories) ReferringHistories = new RescueTypedSet;
    return ReferringHistories;
}

void RescueHistory::Relink(RescueObject* owner) {
    auto* relinkModel = dynamic_cast<RescueModel*>(owner);
    if (!relinkModel) return;
    // A model that is already stored means an earlier relink resolved the ids and dropped them, so
    // this call only replaces the model.
    const bool resolved = model != nullptr;
    model = relinkModel;
    CreateSets();
    if (resolved) return;

    for (int i = 0; i < referencedHistoryCount; ++i) {
        // Without a history list no referenced id resolves, and each one is skipped.
        RescueObject* found =
            model->Histories ? model->Histories->FindById(referencedHistoryIds[i]) : nullptr;
        auto* other = dynamic_cast<RescueHistory*>(found);
        if (!other) continue;
        ReferencedHistories->Add(other);
        // Referring() creates the other history's set when that history has not been relinked yet,
        // so the back link is not lost.
        other->Referring()->Add(this);
    }
    for (int i = 0; i < firstObjectCount; ++i) {
        // The dynamic_cast drops pairs whose object cannot carry history links, in the same way as
        // pairs that name nothing.
        auto* object = dynamic_cast<RescueHistoryObject*>(
            model->FindObject(firstObjectTypeCodes[i], firstObjectIds[i]));
        if (!object) continue;
        FirstObjects->Add(object);
        object->AddFirstHistoryLink(this);
    }
    for (int i = 0; i < secondObjectCount; ++i) {
        auto* object = dynamic_cast<RescueHistoryObject*>(
            model->FindObject(secondObjectTypeCodes[i], secondObjectIds[i]));
        if (!object) continue;
        SecondObjects->Add(object);
        object->AddSecondHistoryLink(this);
    }
    // The ids are dropped even when some named nothing, so an unresolved link is not tried again.
    DropStoredIds();
}

void RescueHistory::Write(FILE* stream) {
    // A history that was never relinked, or whose model has no context, writes nothing.
    if (!model || !model->IOContext) return;
    RescueIOContext& context = *model->IOContext;
    context.WriteComment("; RescueHistory", stream);
    context.WriteInt(id, stream);
    WriteText(context, ChangeDescription, stream);
    WriteText(context, ParsableDescription, stream);
    WriteText(context, TimeStamp, stream);
    // Referenced histories are written without codes and the object sets with them, which matches
    // what ReadIdList expects.
    WriteSet(context, ReferencedHistories, false, stream);
    WriteSet(context, FirstObjects, true, stream);
    WriteSet(context, SecondObjects, true, stream);
    RescueWriteRecordEnd(context, stream);
}

void RescueHistory::RemoveFirstObject(RescueHistoryObject* object) {
    if (!object) return;
    if (FirstObjects) FirstObjects->Remove(object);
    // The back link is removed even when this history has no first-object set.
    object->RemoveFirstHistoryLink(this);
}

void RescueHistory::RemoveSecondObject(RescueHistoryObject* object) {
    if (!object) return;
    if (SecondObjects) SecondObjects->Remove(object);
    object->RemoveSecondHistoryLink(this);
}

void RescueObjectList::ReadHistories(RescueIOContext& context, FILE* stream) {
    // The history records of the list are read through ReadElements with the RescueHistory type.
    ReadElements<RescueHistory>(context, stream);
}
