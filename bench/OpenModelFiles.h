#pragma once

// The binary model that the open's benchmarks read, as the browser opens
// it: one global corner-point geometry of 100 x 100 x 100 cells with a
// straight coordinate line on each of its 101 x 101 node columns (99 inner
// nodes of distinct Z, one literal group each) and five float cell
// properties of continuous data (distinct neighbours: one literal group per
// property file), beside the main file and the model wireframe file.

#include <cstddef>
#include <string>
#include <vector>

namespace vbench {

constexpr int kOpenModelCells = 100; // along each axis
constexpr int kOpenModelProperties = 5;

struct OpenModelFiles {
    // Writes the files into a new directory under /tmp, which the object
    // removes again unless `keep`.
    explicit OpenModelFiles(bool keep = false);
    ~OpenModelFiles();
    OpenModelFiles(const OpenModelFiles&) = delete;
    OpenModelFiles& operator=(const OpenModelFiles&) = delete;

    std::string directory;
    std::string main;  // the main model file
    std::string error; // empty when the files were written
    std::vector<std::string> files;
    std::vector<size_t> sizes;
    size_t total = 0;
    bool keep = false;
};

} // namespace vbench
