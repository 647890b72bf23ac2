/*
 * Reads, builds, resolves and writes time-step groups: named sets of properties and geometries
 * within a property group. Reading stores only ids in PendingProperties and PendingGeometries.
 * Relink records the property group and the current model, and the next call of PropertyCount,
 * GetProperty, AddProperty or Write turns the ids into objects through ResolvePending, which then
 * clears the model. Groups built in memory start empty and are appended to their property group's
 * list. Writing emits the resolved objects followed by any ids still pending.
 */
#include "model/RescueTimeStepGroup.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "core/RescueTypeCode.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueProperty.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"

#include <cstring>
#include <memory>

void RescueObjectList::ReadTimeStepGroups(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueTimeStepGroup>(context, stream);
}

// --- time-step groups --------------------------------------------------------

namespace {

// Reads a count of ints that the rest of the file must be able to hold,
// then the ints; null (and the stream failure set) for a count it cannot.
std::vector<int>* ReadIds(RescueIOContext& context, FILE* file, int64_t count) {
    // The count is checked against what the rest of the file can hold before reserving, so a
    // damaged count cannot request a huge vector.
    if (!RescueCountFits(context, file, count, RescueValueKind::Int)) {
        RescueRefuseCount(context, "%s", kRescueBadTimeStepGroupCount);
        return nullptr;
    }
    auto ids = std::make_unique<std::vector<int>>();
    ids->reserve(static_cast<size_t>(count));
    // A stream failure stops the loop early, leaving a shorter vector.
    for (int64_t n = 0; n < count && !context.StreamFailed(); ++n)
        ids->push_back(context.ReadInt(file));
    // The caller owns the returned vector.
    return ids.release();
}

RescueObject* OfClass(RescueObject* object, int typeCode) {
    return object && object->IsA(typeCode) ? object : nullptr;
}

} // namespace

RescueTimeStepGroup::RescueTimeStepGroup(RescueIOContext& context, FILE* file)
    : RescueHistoryObject(context, RescueTypeTimeStepGroup), context_(&context) {
    try {
        Read(context, file);
    } catch (...) {
        // Only the value readers throw (an 8-byte integer out of range).
        Release();
        throw;
    }
    // Registered only once the record is read whole, so that a record that
    // throws leaves nothing in the registry.
    if (context.TimeStepGroupRegistry) context.TimeStepGroupRegistry->Add(this);
}

void RescueTimeStepGroup::Read(RescueIOContext& context, FILE* file) {
    // The sets are made before anything is read, so the accessors never meet a null set even when
    // reading stops early.
    Properties = new RescueTypedSet;
    Geometries = new RescueTypedSet;
    ReadId(context, file);
    char name[255] = "";
    context.ReadString(name, sizeof name, file);
    TimeStepName = new RescueString(name);
    // The flag exists only from version 21; Write keeps the same gate.
    if (context.ReadFileVersion >= 21) Version21Flag = context.ReadFlag(file);
    const int count = context.ReadInt(file);
    // A failed stream returns before the ids, leaving PendingProperties null.
    if (context.StreamFailed()) return;
    PendingProperties = ReadIds(context, file, count);
    if (context.ReadFileVersion >= 37 && !context.StreamFailed()) {
        RescueReadKeyedBlock(context, file, [&](const char* key, RescuePropertyValue& value) {
            if (std::strcmp(key, "lgrBag") != 0) return;
            const int pairs = value.ReadInt();
            // Each pair takes two ints of the value, at least a byte each.
            if (pairs < 0 || 2 * static_cast<int64_t>(pairs) > value.length - value.cursor) {
                // A bad pair count is reported but the group is kept, with no geometries pending.
                context.AppendError(kRescueBadTimeStepGroupCount);
                return;
            }
            auto ids = std::make_unique<std::vector<int>>();
            ids->reserve(2 * static_cast<size_t>(pairs));
            for (int n = 0; n < 2 * pairs; ++n) ids->push_back(value.ReadInt());
            // A repeated "lgrBag" key replaces the earlier list instead of adding to it.
            delete PendingGeometries;
            PendingGeometries = ids.release();
        });
    }
}

RescueTimeStepGroup::RescueTimeStepGroup(const char* name, RescuePropertyGroup* propertyGroup)
    : RescueHistoryObject(CreatingContext(propertyGroup), RescueTypeTimeStepGroup),
      PropertyGroup(propertyGroup), context_(propertyGroup->context) {
    try {
        TimeStepName = new RescueString(name ? name : "");
        Properties = new RescueTypedSet;
        Geometries = new RescueTypedSet;
        // Appended last, after every part is allocated; a throw before this leaves the list
        // untouched.
        propertyGroup->TimeStepGroups->Append(this);
    } catch (...) {
        Release();
        throw;
    }
}

// Runs in the member-initializer list, so a group missing its context or its TimeStepGroups list
// throws before any part is allocated.
RescueIOContext& RescueTimeStepGroup::CreatingContext(RescuePropertyGroup* propertyGroup) {
    if (!propertyGroup || !propertyGroup->context || !propertyGroup->TimeStepGroups)
        throw RescueException(kRescueTimeStepGroupNeedsContext);
    return *propertyGroup->context;
}

int16_t RescueTimeStepGroup::IsA(int code) {
    return code == RescueTypeTimeStepGroup ? 1 : RescueHistoryObject::IsA(code);
}

RescueTimeStepGroup::~RescueTimeStepGroup() {
    Release();
}

void RescueTimeStepGroup::Release() {
    delete TimeStepName;
    TimeStepName = nullptr;
    delete Properties;
    Properties = nullptr;
    delete Geometries;
    Geometries = nullptr;
    delete PendingProperties;
    PendingProperties = nullptr;
    delete PendingGeometries;
    PendingGeometries = nullptr;
    model = nullptr;
}

// The model comes from the context's current model at relink time; ResolvePending does nothing
// without it.
void RescueTimeStepGroup::Relink(RescueObject* propertyGroup) {
    PropertyGroup = RescueAsPropertyGroup(propertyGroup);
    model = context_ ? context_->CurrentModel : nullptr;
}

// Runs once per relink: afterwards model is null and both pending lists are gone, so later calls
// return at once.
void RescueTimeStepGroup::ResolvePending() {
    if (!model) return;
    if (PendingProperties) {
        for (int id : *PendingProperties) {
            bool ownerIsDataContainer = false;
            RescueObject* property =
                PropertyGroup ? OfClass(PropertyGroup->FindOwnerProperty(id, ownerIsDataContainer),
                                        RescueTypeProperty)
                              : nullptr;
            // The model's geometry properties are searched only when the property group finds
            // nothing and reports no data-container owner; ids that resolve to nothing are
            // dropped.
            if (!property && !ownerIsDataContainer) property = model->FindGeometryProperty(id);
            if (property) Properties->Add(property);
        }
        delete PendingProperties;
        PendingProperties = nullptr;
    }
    if (PendingGeometries) {
        // A trailing odd id is ignored: 5 ids give n = 4, two pairs.
        const size_t n = PendingGeometries->size() / 2 * 2;
        for (size_t i = 0; i < n; i += 2) {
            RescueGeometry* geometry = model->FindGeometry((*PendingGeometries)[i]);
            const int referenceId = (*PendingGeometries)[i + 1];
            // Each pair is a geometry id and a reference id; a nonzero reference id selects the
            // geometry found under it, and 0 keeps the geometry itself.
            if (geometry && referenceId != 0) geometry = geometry->FindByReferenceId(referenceId);
            if (geometry) Geometries->Add(geometry);
        }
        delete PendingGeometries;
        PendingGeometries = nullptr;
    }
    model = nullptr;
}

int RescueTimeStepGroup::PropertyCount() {
    ResolvePending();
    return Properties->Count();
}

RescueObject* RescueTimeStepGroup::GetProperty(int index) {
    ResolvePending();
    // An index out of range gives null.
    if (index < 0 || index >= Properties->Count()) return nullptr;
    return Properties->GetItem(index);
}

void RescueTimeStepGroup::AddProperty(RescueObject* property) {
    ResolvePending();
    auto* typed = property && property->IsA(RescueTypeProperty)
                      ? dynamic_cast<RescueProperty*>(property)
                      : nullptr;
    // Accepts only a property whose data container is the property group's; with no property group
    // the property must have none.
    if (!typed ||
        typed->OwnerDataContainer != (PropertyGroup ? PropertyGroup->DataContainer : nullptr))
        throw RescueException(kRescuePropertyOwnerMismatch);
    Properties->Add(property);
}

void RescueTimeStepGroup::Write(FILE* file) {
    ResolvePending();
    RescueIOContext& context = *context_;
    context.WriteComment("; RescueTimeStepGroup", file);
    context.WriteInt(id, file);
    context.WriteString(TimeStepName->GetText(), file);
    if (context.FileVersion >= 21) context.WriteFlag(static_cast<int16_t>(Version21Flag), file);
    // A group never relinked still holds the ids it read: they are written
    // after the set, so that a rewrite keeps them.
    const int pendingIds = PendingProperties ? static_cast<int>(PendingProperties->size()) : 0;
    // For example 2 resolved and 3 pending ids write a count of 5, then the 2 resolved ids, then
    // the 3 pending ones.
    context.WriteInt(Properties->Count() + pendingIds, file);
    for (int n = 0; n < Properties->Count(); ++n)
        context.WriteInt(Properties->GetItem(n)->id, file);
    if (PendingProperties)
        for (int pending : *PendingProperties) context.WriteInt(pending, file);
    if (context.FileVersion >= 37) {
        const int pendingPairs =
            PendingGeometries ? static_cast<int>(PendingGeometries->size() / 2) : 0;
        RescuePropertyValue bag(context, 16);
        bag.AppendInt(Geometries->Count() + pendingPairs);
        for (int n = 0; n < Geometries->Count(); ++n) {
            RescueObject* item = Geometries->GetItem(n);
            RescueGeometry* geometry = RescueAsGeometry(item);
            // Each geometry is written as its root's id and its own reference id, the pair
            // ResolvePending reads back; an item that is no geometry writes its own id and 0.
            RescueObject* root = geometry ? geometry->RootGeometry() : item;
            bag.AppendInt(root ? root->id : 0).AppendInt(geometry ? geometry->ReferenceID : 0);
        }
        // Pending pairs follow the resolved ones; a trailing odd id is not written.
        for (int n = 0; n < 2 * pendingPairs; ++n) bag.AppendInt((*PendingGeometries)[n]);
        RescueWriteBlockEntry(context, file, "lgrBag", bag);
        RescueWriteEmptyKeyedBlock(context, file);
    }
}
