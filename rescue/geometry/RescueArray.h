#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueArrayFragment;
class RescueGrid;
class RescueIOContext;
class RescueModel;
class RescueObjectList;
class RescuePropertyValue;
class RescueString;

// Start value of dirtyMinMax for records that do not store it (files older
// than version 37): the minimum and maximum are zeros then, so they are
// marked as not matching the values.
inline constexpr int16_t kRescueDirtyMinMaxUnknown = 1;

// Abstract base of the six typed value arrays (RescueArrayByte, Short, Int,
// Float, 2dVector, 3dVector). An array holds one value per node or per cell
// of a grid, in I-fastest order (I, then J, then K). Its record sits inside
// the owning property's record; its values live in the property file named
// by the model's base path, "." and the array's id:
//
//   header        binary: the byte 2 and "Rescue Property File" without
//                 terminator; text: "Rescue Property File Version 2"
//   write counter int (files of version 2 and later)
//   value count   int
//   values        floats and ints run-length coded (version 2 and later),
//                 bytes, 16-bit values and vector components plain
//   end record    "abracadabra jump jump"
//
// A file whose first byte is 'R' is text, any other binary. Values are
// loaded at relinking, on demand, or box by box through fragments; a write
// of an array whose values are not in memory streams the old file through
// its fragments into the new one.
//
// A property file rewrite keeps the old file until the new one is complete
// (the side-file frame's rule, RescueSideFile): any error, flush and close
// included, answers 0 and puts it back under its name, while the values and
// fragments stay in memory. A streamed rewrite reads the old values from
// where the frame keeps the old file during the write.
class RescueArray : public RescueObject {
public:
    // Reads the head of the record: the three names, CellCentered (version
    // 5 and later) and the object id (version 12 and later). The typed
    // constructor reads the keyed block and the typed part after it.
    RescueArray(RescueIOContext& context, FILE* stream);
    ~RescueArray() override;

    // 16 and 1 (the typed arrays answer their own codes and 1, not 16).
    int16_t IsA(int code) override;
    // Stores the model (null when the owner is not a model) and loads the
    // values when the model loads properties at relinking and none are in
    // memory.
    void Relink(RescueObject* model) override;

    virtual int16_t HasValues() = 0;
    virtual RescueArrayFragment* NewFragment3D(int iStart, int iCount, int jStart, int jCount,
                                               int kStart, int kCount) = 0;
    virtual RescueArrayFragment* NewFragment2D(int iStart, int iCount, int jStart, int jCount) = 0;
    virtual RescueArrayFragment* NewNullFragment3D(int iStart, int iCount, int jStart, int jCount,
                                                   int kStart, int kCount) = 0;
    virtual RescueArrayFragment* NewNullFragment2D(int iStart, int iCount, int jStart,
                                                   int jCount) = 0;
    // The head of the record (each typed Write writes its typed part after
    // it): names and CellCentered; from write version 10 the object id,
    // from 37 the keyed block with "dirtyMinMax" and "minMax"; then the
    // property file when the rules call for it. The context's BinaryFlag
    // and read version are the same after the call as before it.
    virtual void Write(FILE* stream);
    // The property-file body: the value count and the values. oldFile is
    // the previous property file positioned after its counter (or null),
    // streamed through the fragments when the values are not in memory.
    virtual void WritePropertyData(FILE* newFile, FILE* oldFile, int oldVersion) = 0;
    virtual void ComputeMinMax(FILE* file, int version) = 0;
    // Reads the value count and the values of a property-file body.
    virtual void ReadPropertyData(FILE* file, int version) = 0;
    // Writes the "minMax" keyed value.
    virtual void WriteMinMax(FILE* stream) = 0;
    virtual void ResetMinMax() = 0;
    // Reads the "minMax" keyed value.
    virtual void ReadMinMax(RescuePropertyValue& value) = 0;
    virtual void ReleaseValues() = 0;
    virtual int16_t ReverseValues() = 0;
    virtual int16_t FlipValues3D(int flipI, int ni, int flipJ, int nj, int flipK, int nk) = 0;
    virtual int16_t FlipValues2D(int flipI, int ni, int flipJ, int nj) = 0;

    // Deletes the fragments and the values, then reads the whole property
    // file under the model's base path; Modified becomes 0 on success. 0
    // without a base path.
    int16_t LoadValues();
    // Reads the property file under the model's base path into the fragment;
    // nothing without a base path.
    void LoadFragment(RescueArrayFragment* fragment);
    // Reads path + "." + id: the header, the write counter and, unless
    // headerOnly, the body into the fragment or (without one) into the
    // array. Messages: "Unable to open " + name for a missing file, "Not a
    // Rescue Property File: " + name for a wrong header, "Damaged Rescue
    // Property File: " + name for a body that ends early or has a negative
    // count (the values read are dropped), "No grid for Rescue Property
    // File: " + name for a whole-array read of an array without a grid.
    int16_t ReadPropertyFile(const char* path, int16_t headerOnly, RescueArrayFragment* fragment);
    // Writes the property file under the model's base path (format version
    // 2, the model's encoding). See the class comment for the old file.
    int16_t WritePropertyFile();
    // Saves modified data and releases values and fragments; see the
    // implementation for the rules.
    int16_t SaveIfModifiedAndRelease();
    int16_t HasFragments() const;
    void DeleteFragments();
    void EnsureFragmentList();

    // The number of values the grid holds for this array: NodeCount with
    // CellCentered; -1 without a grid.
    int GridValueCount() const;
    // Whether a property file of count values of elementBytes each, the
    // values padded to the grid, is one the reader takes back: within the
    // context's limits of one array (MaxArrayBytes) and of one read
    // (MaxReadBytes).
    bool PaddingFits(int64_t count, size_t elementBytes) const;
    // The fragment at an index of the list, null outside it.
    RescueArrayFragment* GetFragment(int index) const;
    int FragmentCount() const;
    // The context the array was read with.
    RescueIOContext& IOContext() const { return ioContext; }

    // --- fields, in the format's order -----------------------------------
    RescueString* PropertyName = nullptr;  // owned
    RescueString* PropertyType = nullptr;  // owned
    RescueString* UnitOfMeasure = nullptr; // owned
    RescueGrid* grid = nullptr;            // not owned; set by the property
    int16_t CellCentered = 0;
    int16_t Modified = 1;
    int16_t dirtyMinMax = kRescueDirtyMinMaxUnknown;
    RescueModel* model = nullptr; // not owned
    int32_t WriteCounter = -1;
    RescueObjectList* fragments = nullptr; // owned, with its fragments

protected:
    // The context the record was read with; every later read and write of
    // the array goes through it.
    RescueIOContext& ioContext;
    // While WritePropertyFile streams an old property file: the context
    // that reads it, in the old file's own encoding. Null otherwise, and
    // then an old file is read through ioContext.
    RescueIOContext* oldFileContext = nullptr;
    // Set by WritePropertyData when the body it was asked for is one it
    // does not write (see the typed arrays); WritePropertyFile then fails,
    // the previous file back under its name.
    bool bodyRefused = false;
};
