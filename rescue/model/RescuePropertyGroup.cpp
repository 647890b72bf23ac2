/*
 * Reads, relinks and writes two record kinds: property groups, which hold their owner's properties
 * by time step, and model property groups, which name a set of property groups by id. Each
 * constructor reads its record through the context it was given, keeps that context for Write, and
 * registers the new object in the matching registry of the context. Relink comes after reading: a
 * property group attaches to its owner and passes itself on to its time-step groups, while a model
 * property group turns its pending ids into members. For a unit owner, relinking also moves
 * properties read from files older than 11 onto the block unit's first geometry.
 */
#include "model/RescuePropertyGroup.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "core/RescueTypeCode.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueProperty.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueDataContainer.h"
#include "model/RescueGeobody.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/RescueTimeStepGroup.h"

void RescueObjectList::ReadPropertyGroups(RescueIOContext& context, FILE* stream) {
    ReadElements<RescuePropertyGroup>(context, stream);
}

void RescueObjectList::ReadModelPropertyGroups(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueModelPropertyGroup>(context, stream);
}

namespace {

// Names are string values of at most 255 characters.
constexpr int kNameBufferSize = 256;

// The type check comes before the object is handed back, so a null object or one of another class
// both give null.
RescueObject* OfClass(RescueObject* object, int typeCode) {
    return object && object->IsA(typeCode) ? object : nullptr;
}

} // namespace

// IsA is checked first, so dynamic_cast only runs on objects that claim type code 10.
RescuePropertyGroup* RescueAsPropertyGroup(RescueObject* object) {
    return object && object->IsA(RescueTypePropertyGroup)
               ? dynamic_cast<RescuePropertyGroup*>(object)
               : nullptr;
}

// ---------------------------------------------------------------------------
// Property group

RescuePropertyGroup::RescuePropertyGroup(RescueIOContext& readContext, FILE* file)
    : RescueHistoryObject(readContext, RescueTypePropertyGroup), context(&readContext) {
    RescueIOContext& c = readContext;
    const int v = c.ReadFileVersion;
    TimeStepGroups = new RescueObjectList();
    // A throwing constructor never reaches the destructor, so the catch releases what was
    // allocated so far and then rethrows.
    try {
        ReadId(c, file);
        char name[kNameBufferSize] = "";
        c.ReadString(name, sizeof name, file);
        GroupName = new RescueString(name);
        // Before version 21 the flag stays 0.
        if (v >= 21) Version21Flag = static_cast<uint16_t>(c.ReadFlag(file));
        OwnerSubObjectId = c.ReadInt(file);
        if (v >= 11) {
            // Once the stream has failed, no list is read, and the group keeps an empty list.
            if (!c.StreamFailed()) TimeStepGroups->ReadTimeStepGroups(c, file);
        } else {
            // The creating constructor appends the group to TimeStepGroups.
            new RescueTimeStepGroup(kRescueDefaultGroupName, this);
            OldFormatProperties = new RescueObjectList();
            if (!c.StreamFailed()) OldFormatProperties->ReadProperties(c, file);
        }
        RescueReadRecordEnd(c, file);
    } catch (...) {
        // Only the value readers throw (an 8-byte integer out of range).
        Release();
        throw;
    }
    // Registration happens only after the read has finished without throwing, so a group that
    // failed to construct is never registered.
    if (c.PropertyGroupRegistry) c.PropertyGroupRegistry->Add(this);
}

int16_t RescuePropertyGroup::IsA(int code) {
    return code == RescueTypePropertyGroup ? 1 : RescueHistoryObject::IsA(code);
}

RescuePropertyGroup::~RescuePropertyGroup() {
    Release();
}

void RescuePropertyGroup::Release() {
    delete GroupName;
    GroupName = nullptr;
    RescueDeleteList(TimeStepGroups);
    // What no geometry took over belongs to nobody else.
    RescueDeleteList(OldFormatProperties);
}

void RescuePropertyGroup::Relink(RescueObject* owner) {
    if (!owner) return;
    // The type code picks the case, and IsA or a cast then confirms the class. An object that
    // carries a listed code but is of another class leaves the group as it was.
    switch (owner->typeCode) {
    case RescueTypeUnit: {
        auto* unit = owner->IsA(RescueTypeUnit) ? dynamic_cast<RescueUnit*>(owner) : nullptr;
        if (!unit) return;
        ParentUnit = unit;
        ParentBlockUnit =
            unit->model ? RescueAsBlockUnit(unit->model->FindBlockUnit(OwnerSubObjectId)) : nullptr;
        TimeStepGroups->RelinkAll(this);
        // Only unit owners move old-format properties, and they do it after the time-step groups
        // have been relinked.
        MoveOldFormatProperties();
        return;
    }
    case RescueTypeGeobody: {
        auto* geobody =
            owner->IsA(RescueTypeGeobody) ? dynamic_cast<RescueGeobody*>(owner) : nullptr;
        if (!geobody) return;
        Geobody = geobody;
        GeobodyPart = geobody->FindPart(OwnerSubObjectId);
        TimeStepGroups->RelinkAll(this);
        return;
    }
    case RescueTypeModel:
        if (!owner->IsA(RescueTypeModel)) return;
        model = static_cast<RescueModel*>(owner);
        TimeStepGroups->RelinkAll(this);
        return;
    // This owner is checked only by dynamic_cast. A failed cast leaves DataContainer null and the
    // time-step groups as they were.
    case RescueTypeDataContainer:
        DataContainer = dynamic_cast<RescueDataContainer*>(owner);
        if (DataContainer) TimeStepGroups->RelinkAll(this);
        return;
    default:
        // Any other type code is accepted only when RescueAsSurface recognises the object.
        if (RescueSurface* surface = RescueAsSurface(owner)) {
            Surface = surface;
            TimeStepGroups->RelinkAll(this);
        }
        return;
    }
}

void RescuePropertyGroup::MoveOldFormatProperties() {
    // An absent or empty old-format list needs no move.
    if (!OldFormatProperties || OldFormatProperties->Count() == 0) return;
    // For files older than 11 this is the "Default Group" that the constructor created.
    auto* first = dynamic_cast<RescueTimeStepGroup*>(TimeStepGroups->GetItem(0));
    RescueGeometry* geometry = ParentBlockUnit ? ParentBlockUnit->FirstGeometry() : nullptr;
    RescueObjectList* target = geometry ? geometry->Properties : nullptr;
    // Without a geometry to take them the properties stay here and go with
    // the group; the "Default Group" does not name them, since nothing
    // would write them.
    if (!first || !target) return;
    for (int n = 0; n < OldFormatProperties->Count(); ++n) {
        RescueObject* property = OldFormatProperties->GetItem(n);
        // The slot is emptied first: from here on the geometry owns the
        // property, also when AddProperty throws.
        OldFormatProperties->items[n] = nullptr;
        if (!property) continue;
        target->Append(property);
        first->AddProperty(property);
    }
    // Every slot is null by now. The list itself is deleted and the pointer reset, so Release
    // later finds no old-format list.
    OldFormatProperties->Clear();
    delete OldFormatProperties;
    OldFormatProperties = nullptr;
}

// A group whose owner is the model, or a geobody without a matching part, finds nothing and
// returns null.
RescueProperty* RescuePropertyGroup::FindOwnerProperty(int id, bool& ownerIsDataContainer) {
    ownerIsDataContainer = false;
    if (ParentBlockUnit) return ParentBlockUnit->FindProperty(id);
    if (GeobodyPart) return GeobodyPart->FindProperty(id);
    if (Surface) return Surface->FindProperty(id);
    if (DataContainer) {
        ownerIsDataContainer = true;
        return DataContainer->FindProperty(id);
    }
    return nullptr;
}

// Surface and model owners write 0, whatever OwnerSubObjectId was read.
int RescuePropertyGroup::WrittenOwnerSubObjectId() const {
    if (ParentBlockUnit) return ParentBlockUnit->id;
    if (GeobodyPart) return GeobodyPart->id;
    if (DataContainer) return DataContainer->id;
    return 0;
}

void RescuePropertyGroup::Write(FILE* file) {
    if (!context) return;
    RescueIOContext& c = *context;
    const int w = c.FileVersion;
    c.WriteComment("; Block Unit Property Group", file);
    c.WriteInt(id, file);
    c.WriteString(GroupName ? GroupName->GetText() : "", file);
    if (w >= 21) c.WriteFlag(static_cast<int16_t>(Version21Flag), file);
    c.WriteInt(WrittenOwnerSubObjectId(), file);
    if (w < 11) {
        // Files older than 11 hold a plain property list: the properties of
        // every time-step group, group by group. GetProperty resolves what
        // a group still holds pending. The list refers to them only.
        RescueObjectList gathered;
        for (int g = 0; g < TimeStepGroups->Count(); ++g) {
            auto* group = dynamic_cast<RescueTimeStepGroup*>(TimeStepGroups->GetItem(g));
            if (!group) continue;
            const int count = group->PropertyCount();
            for (int n = 0; n < count; ++n) {
                if (RescueObject* property = group->GetProperty(n)) gathered.Append(property);
            }
        }
        gathered.WriteProperties<RescueProperty>(c, file);
        gathered.Forget();
    } else {
        TimeStepGroups->WriteAll<RescueTimeStepGroup>(c, file);
    }
    RescueWriteRecordEnd(c, file);
}

// ---------------------------------------------------------------------------
// Model property group

RescueModelPropertyGroup::RescueModelPropertyGroup(RescueIOContext& readContext, FILE* file)
    : RescueHistoryObject(readContext, RescueTypeModelPropertyGroup), context(&readContext) {
    RescueIOContext& c = readContext;
    Members = new RescueTypedSet;
    try {
        ReadId(c, file);
        char name[kNameBufferSize] = "";
        c.ReadString(name, sizeof name, file);
        GroupName = new RescueString(name);
        c.ReportProgress(GroupName->GetText());
        if (c.ReadFileVersion >= 21) Version21Flag = static_cast<uint16_t>(c.ReadFlag(file));
        const int count = c.ReadInt(file);
        // A count of 0 leaves PendingMembers null, and Relink then adds nothing.
        if (!c.StreamFailed() && count != 0) {
            // A negative count is refused, and so is one that needs more ints than the rest of the
            // stream can hold. Either case records an error and marks the stream failed, so no
            // list is allocated for it.
            if (count < 0 || !RescueStreamCanHold(c, file, count, RescueMinIntBytes(c))) {
                c.AppendError(kRescueBadModelPropertyGroupCount);
                c.SetStreamFailure();
            } else {
                PendingMembers = new std::vector<int>;
                // The reserve is bounded, because the count has just been checked against the
                // stream.
                PendingMembers->reserve(static_cast<size_t>(count));
                // A failure partway through stops the loop, which keeps only the ids read before
                // it.
                for (int n = 0; n < count && !c.StreamFailed(); ++n)
                    PendingMembers->push_back(c.ReadInt(file));
            }
        }
        RescueReadRecordEnd(c, file);
    } catch (...) {
        Release();
        throw;
    }
    if (c.ModelPropertyGroupRegistry) c.ModelPropertyGroupRegistry->Add(this);
}

int16_t RescueModelPropertyGroup::NameEquals(const char* text) {
    return GroupName && GroupName->Equals(text) ? 1 : 0;
}

int16_t RescueModelPropertyGroup::IsA(int code) {
    return code == RescueTypeModelPropertyGroup ? 1 : RescueHistoryObject::IsA(code);
}

RescueModelPropertyGroup::~RescueModelPropertyGroup() {
    Release();
}

void RescueModelPropertyGroup::Release() {
    delete GroupName;
    GroupName = nullptr;
    delete Members;
    Members = nullptr;
    delete PendingMembers;
    PendingMembers = nullptr;
}

void RescueModelPropertyGroup::Relink(RescueObject* owner) {
    // With any owner that is not a model, model becomes null, no member is added, and the pending
    // ids are still deleted below.
    model = owner && owner->IsA(RescueTypeModel) ? static_cast<RescueModel*>(owner) : nullptr;
    if (PendingMembers && model) {
        for (int member : *PendingMembers) {
            // An id that names no object, or names one that is not a property group, yields null
            // and is skipped.
            RescueObject* group = OfClass(model->FindObject(RescueTypePropertyGroup, member),
                                          RescueTypePropertyGroup);
            if (group) Members->Add(group);
        }
    }
    delete PendingMembers;
    PendingMembers = nullptr;
}

void RescueModelPropertyGroup::Write(FILE* file) {
    if (!context) return;
    RescueIOContext& c = *context;
    const int w = c.FileVersion;
    c.ReportProgress(GroupName ? GroupName->GetText() : "");
    c.WriteComment("; RescueModelPropertyGroup", file);
    c.WriteInt(id, file);
    c.WriteString(GroupName ? GroupName->GetText() : "", file);
    if (w >= 21) c.WriteFlag(static_cast<int16_t>(Version21Flag), file);
    // Version 19 keeps only the groups of block units.
    auto counted = [&](RescueObject* member) {
        if (w != 19) return true;
        RescuePropertyGroup* group = RescueAsPropertyGroup(member);
        return group && group->ParentBlockUnit;
    };
    int count = 0;
    for (int n = 0; n < Members->Count(); ++n)
        if (counted(Members->GetItem(n))) ++count;
    c.WriteInt(count, file);
    for (int n = 0; n < Members->Count(); ++n) {
        RescueObject* member = Members->GetItem(n);
        if (counted(member)) c.WriteInt(member->id, file);
    }
    RescueWriteRecordEnd(c, file);
}
