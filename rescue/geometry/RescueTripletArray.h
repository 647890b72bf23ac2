#pragma once

#include "core/RescueObject.h"

#include <cstdint>
#include <cstdio>

class RescueGrid;
class RescueIOContext;
class RescueModel;

// The x, y and z of the nodes of a grid as three float arrays with a
// missing value. The record in the model stream holds the missing value and
// the object id; the values live in the array's triplet file ("Rescue
// Triplet File", format version 3), named by the model's base path, "." and
// the object id, and are loaded on demand, at relinking, or when the
// geometry that uses the array loads. Records of models older than version
// 14 carry the values inline and count as loaded at once.
//
// Values run node by node over the grid's axes, the first axis fastest: on
// a two-axis grid node (LowBound_I + i, LowBound_J + j) is element
// i + j * Count_I. Each array holds the number of values its file gave it
// (XCount, YCount, ZCount), which may differ from the grid's node count and
// from each other; the writers always write the grid's node count of
// values, the missing value standing in for those an array lacks.
//
// Counts read from a file are checked before anything is sized: plain
// arrays against what the rest of the file can hold, run-length arrays
// against the grid's node count when a grid is set, and beyond it (or
// without a grid) against one value per byte left. A load that fails, for
// a missing file as for a damaged one, is remembered: the accessors then
// answer from the grid without trying the file again; Load() still tries.
//
// The optional node-record grid (columns x rows entries, column index
// fastest, each absent or 12 floats) is read, kept and written as it is.
class RescueTripletArray : public RescueObject {
public:
    // Takes a new object id, then reads the record.
    RescueTripletArray(RescueIOContext& context, FILE* file);
    int16_t IsA(int code) override;
    // Releases the values and node records without reading anything.
    ~RescueTripletArray() override;
    // Stores the model; loads the data when the model loads geometry at
    // relinking and the data is not loaded yet.
    void Relink(RescueObject* model) override;
    // Writes the record to the model stream and, as the version and the
    // state call for, the triplet file.
    virtual void Write(FILE* file);
    // The body of the triplet file (the fields after the write counter).
    virtual void WriteData(FILE* file);
    // Reads the body of a triplet file of format `version`; 0 when a count
    // in it is negative or larger than the file can hold (nothing stays
    // loaded then), 1 otherwise.
    virtual int16_t ReadData(FILE* file, int version);
    // Releases the values and node records; reads nothing.
    virtual void Unload();
    // Reverses every array over its count and marks the array modified.
    virtual void Reverse();
    // Flips X, Y and Z as Count_J rows of Count_I values (the counts of the
    // grid's two axes) and marks the array modified. Only a two-axis grid
    // is flipped, and only arrays that hold at least Count_I x Count_J
    // values; absent arrays and the node records take no part.
    virtual void Flip2D(int flipI, int flipJ);

    // Reads the triplet file under the model's base path (unloading first);
    // 1 on success, which clears Modified.
    int16_t Load();
    // The triplet file under basePath. headerOnly reads the header and the
    // write counter alone. 0 with "Unable to open Rescue Triplet File:" and
    // the name when the file does not open; 0 with a message for a wrong
    // header ("Not a Rescue Triplet File:" and the name), a bad count ("Bad
    // count in Rescue Triplet File:" and the name) or a file that ends early ("Rescue Triplet File
    // ends early:" and the name).
    int16_t ReadTripletFile(const char* basePath, int16_t headerOnly);
    // Rewrites the triplet file under the model's base path; 1 when it was
    // written whole, 0 when it could not be created or a write failed (the
    // message "Error writing to Rescue Triplet File:", the name and the
    // error number in parentheses; the old file is put back and the values
    // stay in memory).
    int16_t WriteTripletFile();

    // Load when not loaded (and no load has failed), then the array; an
    // absent array is built from the grid, kept, and returned (null when it
    // cannot be built).
    float* GetXValue();
    float* GetYValue();
    float* GetZValue();
    // Load as above; the stored count when the array exists, else 0.
    int GetXValueLength();
    int GetYValueLength();
    int GetZValueLength();

    // An array of the grid's node count holding coordinate c (0 X, 1 Y,
    // 2 Z) of every node, taken from the first of the grid's first two axes
    // that is regular and attached to coordinate-system axis c; null when
    // there is none. Values it does not compute are 0.
    float* BuildFromGrid(int component);
    void ReleaseNodeRecords();

    // The grid's node count, -1 without a (valid) grid.
    int64_t GridNodeCount() const;

    RescueGrid* Grid = nullptr; // not owned; set by the owner
    float MissingValue = 0;
    float* X = nullptr; // owned
    float* Y = nullptr; // owned
    float* Z = nullptr; // owned
    int XCount = 0;
    int YCount = 0;
    int ZCount = 0;
    int16_t Modified = 0;
    int16_t Loaded = 0;
    RescueModel* Model = nullptr;
    int WriteCounter = 0;
    int NodeRecordColumns = 0;
    int NodeRecordRows = 0;
    float** NodeRecords = nullptr; // owned; columns x rows entries, null or 12 floats

protected:
    // Reads one counted float array of the body; false for a bad count and
    // for an array above a limit. gridValues: the grid's node count, -1
    // without a valid grid (the array is then held to the context's limit
    // for arrays that only their record sizes).
    bool ReadCounted(RescueIOContext& context, FILE* file, float*& values, int& count,
                     int runLength, int64_t gridValues);
    // Decides the count every present array of the next write takes: the
    // grid's node count, so that each array is padded with the missing
    // value to cover the grid. A grid that claims more nodes than one array
    // (the context's MaxArrayBytes) or the arrays of one read of it
    // (MaxReadBytes) may hold would be a write of the grid's size that no
    // reader takes back; the arrays are then written as they stand, with
    // their own counts, and a message says so. body: the triplet file's
    // body (with its node records and measured depths), else the inline
    // record. Nothing is written before the decision.
    void PlanWrite(RescueIOContext& context, bool body);
    // Writes 0 for an absent array, else the count PlanWrite decided and
    // that many values, padded with the missing value.
    void WriteCounted(RescueIOContext& context, FILE* file, const float* values, int count,
                      int runLength);
    // The context of the model, else the one the record was read with.
    RescueIOContext& Context();
    // Loads unless loaded or a load has already failed.
    void EnsureLoaded();

private:
    float* Built(float*& field, int component);
    void ReleaseValues();

    RescueIOContext* context_ = nullptr; // not owned
    bool loadFailed_ = false;
    // The count of every array written, or -1 for each array's own count.
    int64_t writtenNodes_ = -1;
};

// A triplet array with a fourth array: the measured depths along a wellbore
// trajectory. MD follows the node records in the triplet file of models
// from version 30 on, always run-length coded.
class RescueQuadrupletArray : public RescueTripletArray {
public:
    RescueQuadrupletArray(RescueIOContext& context, FILE* file);
    int16_t IsA(int code) override;
    ~RescueQuadrupletArray() override;
    void WriteData(FILE* file) override;
    int16_t ReadData(FILE* file, int version) override;
    void Unload() override;
    void Reverse() override;

    float* MD = nullptr; // owned
    int MDCount = 0;

private:
    void ReleaseMD();
};
