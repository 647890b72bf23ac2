#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class RescueIOContext;
class RescueModel;
class RescuePropertyGroup;
class RescueString;
class RescueTypedSet;

// One named time step of a property group: the properties that hold values
// for the step and, from version 37, the local-grid-refinement geometries
// of its "lgrBag".
//
// Record: the object id, TimeStepName (a string value of at most 254
// characters), from version 21 a flag that the library carries, a count of
// property ids with the ids, and from version 37 a keyed block whose
// "lgrBag" holds a count n and n pairs (root geometry id, reference id).
//
// The ids are kept pending when the record is read and resolved, against
// the model being read, on the first use of the group after Relink.
class RescueTimeStepGroup : public RescueHistoryObject {
public:
    // Reads the record, then registers the group in the context's
    // time-step group registry when there is one. A record that throws
    // frees what it read and registers nothing.
    RescueTimeStepGroup(RescueIOContext& context, FILE* file);
    // A new, empty group of this name: its id comes from the property
    // group's context, and it appends itself to the property group's list of
    // time-step groups, which owns it; flag 0 and nothing pending. Throws
    // kRescueTimeStepGroupNeedsContext without a property group that has a
    // context and a time-step group list.
    RescueTimeStepGroup(const char* name, RescuePropertyGroup* propertyGroup);
    // 46, 50 and 1.
    int16_t IsA(int code) override;
    ~RescueTimeStepGroup() override;
    // Stores the owning property group and the model of the context the
    // record was read with (the model being read); the pending ids wait for
    // ResolvePending.
    void Relink(RescueObject* propertyGroup) override;
    // Writes the record through the context it was read with.
    virtual void Write(FILE* file);

    // With a model stored: adds the properties and geometries the pending
    // ids name, drops the pending lists and forgets the model. Ids that
    // name nothing are dropped.
    void ResolvePending();

    int PropertyCount();
    // The property at index of the property set; null outside the range.
    RescueObject* GetProperty(int index);
    // Adds a property (type code 9) whose owning data container is the
    // property group's; throws "Property owner is mismatched to container"
    // otherwise.
    void AddProperty(RescueObject* property);

    // --- fields, in the format's order -----------------------------------
    RescueString* TimeStepName = nullptr;          // owned
    RescuePropertyGroup* PropertyGroup = nullptr;  // not owned; the owning property group
    RescueTypedSet* Properties = nullptr;          // owned handle; the properties are their owners'
    RescueTypedSet* Geometries = nullptr;          // owned handle; the "lgrBag" geometries
    uint16_t Version21Flag = 0;                    // carried; 0 before version 21
    std::vector<int>* PendingProperties = nullptr; // owned; null once resolved
    std::vector<int>* PendingGeometries = nullptr; // owned; root id, reference id, ...
    RescueModel* model = nullptr;                  // the model resolving the pending ids; not owned

private:
    static RescueIOContext& CreatingContext(RescuePropertyGroup* propertyGroup);
    void Read(RescueIOContext& context, FILE* file);
    void Release();
    RescueIOContext* context_ = nullptr; // the context it was read or created with
};

inline constexpr const char* kRescueBadTimeStepGroupCount = "Bad count in time-step group record.";
inline constexpr const char* kRescuePropertyOwnerMismatch =
    "Property owner is mismatched to container";
inline constexpr const char* kRescueTimeStepGroupNeedsContext =
    "Time-step group needs a property group with an I/O context";
