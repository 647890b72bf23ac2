#pragma once

// The form of a main model file that record tests run in: text or binary,
// and the file version.

#include <ostream>

namespace vtest {

struct Form {
    bool binary;
    int version;
};

// Names a test parameter, e.g. "binary v37".
inline void PrintTo(const Form& form, std::ostream* out) {
    *out << (form.binary ? "binary" : "text") << " v" << form.version;
}

} // namespace vtest
