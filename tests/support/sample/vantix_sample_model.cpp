// vantix_sample_model DIRECTORY: writes the sample model (sample.bin and its
// side files) into DIRECTORY, which must exist.

#include "SampleModel.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string error = vtest::WriteSampleModel(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::printf("%s/%s\n", argv[1], vtest::kSampleMainFile);
    return 0;
}
