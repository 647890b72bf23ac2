#pragma once

#include "core/RescueObject.h"
#include "core/RescueObjectList.h"

#include <cstdint>
#include <cstdio>

class RescueGrid;
class RescueIOContext;
class RescueModel;
class RescueNameValueTable;
class RescueProperty;

// A grid of its own with a name/value table, properties and property
// groups on that grid, kept apart from the model's geometries in a
// data-container file.
//
// Record (no comment line, no object id, no keyed block): the grid record,
// the name/value table, a count of properties with their records, and a
// count of property groups with their records. Every container read takes
// the context's next id.
//
// IsA is the history object's: a container answers 50 and 1, not 82.
class RescueDataContainer : public RescueHistoryObject {
public:
    // Reads the record with the model's I/O context; the model must have
    // one.
    RescueDataContainer(RescueModel* model, FILE* file);
    ~RescueDataContainer() override;
    // Stores the model, relinks the grid with it, then every property and
    // every property group with this container.
    void Relink(RescueObject* model) override;
    // Writes the record through the model's I/O context with its write
    // version.
    virtual void Write(FILE* file);

    // The property with this id in the container's property list; null
    // without one.
    RescueProperty* FindProperty(int id) const;

    // --- fields, in the format's order -----------------------------------
    RescueModel* model = nullptr;                   // not owned
    RescueNameValueTable* NameValueTable = nullptr; // owned
    RescueGrid* Grid = nullptr;                     // owned
    RescueObjectList* Properties = nullptr;         // RescueProperty, owned
    RescueObjectList* PropertyGroups = nullptr;     // RescuePropertyGroup, owned

private:
    void Release();
};

// The containers of one data-container file. An owner (a geometry, an IJ
// surface, a surface-to-grid map, a stair-stepped fault) keeps only the
// set's id, under the key "properties" of its keyed block; the file is the
// model's path, "." and that id.
//
// File: the header (binary: byte 1 and "Rescue Data Container File"
// without terminator; text: the line "Rescue Data Container File Version
// 1"), the write counter, a count of containers with their records, and
// the end record. The header is not compared; its first byte tells the
// form the file is read in.
class RescueDataContainerSet {
public:
    // Stores the model and the id, keeps the context's next id above the
    // set's id, reads the file (RescueModel::DataBasePath: from the base
    // path this session last wrote it under, else from the model's source
    // path, else its base path) and relinks every container read with the
    // model. A missing file is reported ("Unable to open Rescue Data
    // Container File:" and the name) and gives an empty set that can still
    // be written; a file that cannot be read whole is reported and marks the
    // set ReadFailed. The model must have its I/O context; the context's
    // BinaryFlag is kept.
    RescueDataContainerSet(RescueModel* model, int id);
    ~RescueDataContainerSet();

    RescueDataContainerSet(const RescueDataContainerSet&) = delete;
    RescueDataContainerSet& operator=(const RescueDataContainerSet&) = delete;

    // Empties the list, then reads a count and that many container records
    // from the file. A count above what the file can still hold reads what
    // it can and sets the stream failure.
    void ReadAll(FILE* file);
    // The count, then each container's record.
    void WriteAll(FILE* file);
    // Rewrites the set's file under the model's base path through the
    // side-file frame (backup, header of format version 1, counter raised
    // by one, containers, end record, checked finish). False, with the file
    // and the set left as they were, when the file does not open, when it
    // cannot be written (the error is reported and the old file put back),
    // and when the set's own read failed: the file then still holds what
    // could not be read, and is not replaced by what could. The context's
    // BinaryFlag is kept.
    bool WriteFile();

    int Count() const { return Containers.Count(); }
    // The container at index; null outside the range.
    RescueDataContainer* GetContainer(int index) const;

    // --- fields, in the format's order -----------------------------------
    RescueObjectList Containers;  // RescueDataContainer, owned
    int id = 0;                   // the number in the file name
    int WriteCounter = 0;         // 0 until read
    RescueModel* model = nullptr; // not owned
    bool ReadFailed = false;      // the file opened but did not read whole

private:
    void ReadFile();
};

// What the record writer of a set's owner (a stair-stepped fault, an IJ
// surface, a geometry) does at the key "properties" of its keyed block,
// before its closing "EOD": when no set is held, an id is stored and the
// model loads properties at relink, the set is created from the model and
// the id (which reads its file). A held set is then written as the entry
// with its id and rewrites its file (a set whose own read failed leaves
// the file as it is); without a set, a stored id is written as it is.
// Nothing is written without either. The stream keeps its form.
void RescueWriteDataContainerEntry(RescueIOContext& context, FILE* stream, RescueModel* model,
                                   RescueDataContainerSet*& set, int storedId);

inline constexpr int kRescueDataContainerFileVersion = 1;
inline constexpr const char* kRescueDataContainerReadError =
    "Unable to read Rescue Data Container File:";
inline constexpr const char* kRescueDataContainerOpenError =
    "Unable to open Rescue Data Container File:";

// The object as a data container (type code 82), or null.
RescueDataContainer* RescueAsDataContainer(RescueObject* object);
