#pragma once

// The form of a main model file that record tests run in: text or binary,
// and the file version.

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace vtest {

struct Form {
    bool binary;
    int version;
};

// Names a test parameter in messages, e.g. "binary v37".
inline void PrintTo(const Form& form, std::ostream* out) {
    *out << (form.binary ? "binary" : "text") << " v" << form.version;
}

// Text and binary at each of the versions, in that order.
inline std::vector<Form> Forms(std::initializer_list<int> versions) {
    std::vector<Form> forms;
    for (int version : versions) {
        forms.push_back({false, version});
        forms.push_back({true, version});
    }
    return forms;
}

// The name-generator of a suite of forms: "Text37", "Binary5".
struct FormName {
    template <class ParamInfo> std::string operator()(const ParamInfo& info) const {
        return std::string(info.param.binary ? "Binary" : "Text") +
               std::to_string(info.param.version);
    }
};

} // namespace vtest
