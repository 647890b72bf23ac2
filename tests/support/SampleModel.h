#pragma once

// A small sample model, written with its side files into a directory: three
// units between four horizons, two fault blocks, and one global corner-point
// geometry of 20 x 20 x 10 cells (a few of them inactive) carrying two
// cell-centred properties, "Porosity" and "Permeability". The main file is
// binary, version 37, named sample.bin.

#include <string>

namespace vtest {

// The geometry's cells in I, J and K, and the main file's name.
inline constexpr int kSampleCellsI = 20;
inline constexpr int kSampleCellsJ = 20;
inline constexpr int kSampleCellsK = 10;
inline constexpr const char* kSampleMainFile = "sample.bin";

// Whether the cell at (i, j, k) of the sample geometry is inactive.
bool SampleCellInactive(int i, int j, int k);

// Writes the model into the directory (which must exist). Returns "" on
// success, else what went wrong.
std::string WriteSampleModel(const std::string& directory);

} // namespace vtest
