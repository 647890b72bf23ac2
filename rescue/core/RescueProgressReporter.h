#pragma once

// The library's progress interface: the library calls it with short
// English texts before each section of the main file, each relinking step
// and with some object names while records are read.
class RescueProgressReporter {
public:
    virtual ~RescueProgressReporter() = default;
    virtual void ReportProgress(const char* text) = 0;
};
