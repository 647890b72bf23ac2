#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class RescueBlockUnit;
class RescueDataContainer;
class RescueGeobody;
class RescueGeobodyPart;
class RescueIOContext;
class RescueModel;
class RescueObjectList;
class RescueProperty;
class RescueString;
class RescueSurface;
class RescueTypedSet;
class RescueUnit;

// The properties of one owner (a unit's block unit, a geobody part, a
// surface, the model or a data container) gathered by time step: the group
// owns a list of time-step groups, each of which names properties by id.
//
// Record (v the version read, W the version written):
//   comment "; Block Unit Property Group"   text files, whatever the owner
//   object id
//   GroupName                               a string value, at most 255 characters
//   version-21 flag                         v >= 21, carried unchanged
//   owner sub-object id                     the block unit (unit owners) or
//                                           geobody part; written as the
//                                           container's own id for containers
//   time-step groups                        count, then the records; v >= 11
//   properties                              count, then the records; v < 11
//   keyed block                             v >= 37
//
// Files older than 11 have no time-step groups: the group's properties are
// held in the old-format list until the owning unit relinks the group, and
// one time-step group named "Default Group" is created for them.
class RescuePropertyGroup : public RescueHistoryObject {
public:
    // Reads the record and registers the group in the context's
    // property-group registry when there is one.
    RescuePropertyGroup(RescueIOContext& context, FILE* file);
    // 10, 50 and 1.
    int16_t IsA(int code) override;
    // Deletes the name, the time-step groups and any old-format properties
    // that no geometry took over.
    ~RescuePropertyGroup() override;
    // Takes the owner by its type code: a unit (with the block unit of the
    // owner sub-object id), a geobody (with its part of that id), a surface,
    // the model or a data container; the time-step groups are then relinked
    // with this group. Any other owner, and an object that carries one of
    // these codes without being of that class, leaves the group as it is.
    //
    // For a unit, old-format properties then move to the property list of
    // the block unit's first geometry and into the first time-step group;
    // without a block unit or a geometry they stay in the old-format list
    // (and go with the group). RescueTimeStepGroup::AddProperty may throw
    // kRescuePropertyOwnerMismatch here; nothing catches it.
    void Relink(RescueObject* owner) override;
    // Writes the record through the context the group was read with.
    virtual void Write(FILE* file);

    // The property with this id among the properties of the group's owner:
    // its block unit, else its geobody part, else its surface, else its data
    // container, the first that is set. ownerIsDataContainer tells whether
    // the data container answered (its answer is final).
    RescueProperty* FindOwnerProperty(int id, bool& ownerIsDataContainer);
    // The id written as owner sub-object id: the block unit's, else the
    // geobody part's, else the data container's own id, else 0.
    int WrittenOwnerSubObjectId() const;

    // --- fields, in the format's order -----------------------------------
    RescueString* GroupName = nullptr;               // owned
    RescueModel* model = nullptr;                    // not owned; set for a model owner
    RescueUnit* ParentUnit = nullptr;                // not owned
    RescueBlockUnit* ParentBlockUnit = nullptr;      // not owned
    RescueGeobody* Geobody = nullptr;                // not owned
    RescueGeobodyPart* GeobodyPart = nullptr;        // not owned
    RescueSurface* Surface = nullptr;                // not owned
    RescueDataContainer* DataContainer = nullptr;    // not owned
    RescueObjectList* TimeStepGroups = nullptr;      // RescueTimeStepGroup, owned
    uint16_t Version21Flag = 0;                      // carried; 0 before version 21
    RescueIOContext* context = nullptr;              // not owned; the context of the record
    int OwnerSubObjectId = 0;                        // as read
    RescueObjectList* OldFormatProperties = nullptr; // RescueProperty, owned; files older than 11

private:
    void MoveOldFormatProperties();
    void Release();
};

// A named, model-level set of property groups, read in the model's
// "Property Model Groups" section. It refers to its members and never owns
// them.
//
// Record: comment "; RescueModelPropertyGroup" (text files), the object id,
// GroupName (at most 255 characters), the version-21 flag (v >= 21), a
// member count and the members' ids, and the keyed block (v >= 37). The
// writer for version 19 lists only the members that have a ParentBlockUnit.
class RescueModelPropertyGroup : public RescueHistoryObject {
public:
    // Reads the record, reports the name as progress, keeps the member ids
    // pending (no list for a count of 0) and registers the group in the
    // context's model-property-group registry when there is one.
    RescueModelPropertyGroup(RescueIOContext& context, FILE* file);
    // RescueString::Equals of the name with the text.
    int16_t NameEquals(const char* text) override;
    // 45, 50 and 1.
    int16_t IsA(int code) override;
    // Deletes the name and the member set's handle; the members stay.
    ~RescueModelPropertyGroup() override;
    // Stores the model and adds the property group that each pending id
    // names (through the open's registry); ids that name none are dropped.
    // The pending list is then deleted.
    void Relink(RescueObject* model) override;
    // Reports the name as progress, then writes the record through the
    // context the group was read with.
    virtual void Write(FILE* file);

    // --- fields, in the format's order -----------------------------------
    RescueModel* model = nullptr;               // not owned; set by Relink
    RescueString* GroupName = nullptr;          // owned
    RescueTypedSet* Members = nullptr;          // owned handle; RescuePropertyGroup, not owned
    uint16_t Version21Flag = 0;                 // carried; 0 before version 21
    std::vector<int>* PendingMembers = nullptr; // owned; null once relinked
    RescueIOContext* context = nullptr;         // not owned; the context of the record

private:
    void Release();
};

inline constexpr const char* kRescueDefaultGroupName = "Default Group";
inline constexpr const char* kRescueBadModelPropertyGroupCount =
    "Bad member count in model property group record.";

// The object as a property group (type code 10), or null.
RescuePropertyGroup* RescueAsPropertyGroup(RescueObject* object);
