#pragma once

// A small sample model, written with its side files into a directory: three
// units between four horizons, two fault blocks, and one global corner-point
// geometry of 20 x 20 x 10 cells (a few of them inactive) carrying two
// cell-centred properties, "Porosity" and "Permeability". The main file is
// of version 37, binary (sample.bin) or text (sample.txt), and its side
// files are of the same form.

#include "MainModelFile.h"

#include <string>

namespace vtest {

// The geometry's cells in I, J and K, and the main file's name.
inline constexpr int kSampleCellsI = 20;
inline constexpr int kSampleCellsJ = 20;
inline constexpr int kSampleCellsK = 10;
inline constexpr const char* kSampleMainFile = "sample.bin";
inline constexpr const char* kSampleTextMainFile = "sample.txt";
// Ids of the two property records and of their arrays (whose files are
// the main file's path, "." and the array's id).
inline constexpr int kSampleFirstPropertyId = 1301;
inline constexpr int kSampleFirstArrayId = 1401;

inline const char* SampleMainFile(bool binary) {
    return binary ? kSampleMainFile : kSampleTextMainFile;
}

// Whether the cell at (i, j, k) of the sample geometry is inactive.
bool SampleCellInactive(int i, int j, int k);

// Writes the side files of the model into the directory (which must exist)
// and sets spec to the main file's, which the caller may change before
// writing it under SampleMainFile(binary). Returns "" on success, else what
// went wrong.
std::string WriteSampleSideFiles(const std::string& directory, bool binary, MainFileSpec& spec);

// Writes the model, its main file and its side files, into the directory
// (which must exist). Returns "" on success, else what went wrong.
std::string WriteSampleModel(const std::string& directory, bool binary = true);

} // namespace vtest
