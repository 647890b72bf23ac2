// Opening a model from arbitrary main-file bytes in either form: the
// header probe, the code-version trailer, every section of the main file,
// relinking and the release of a model whose open failed. The first input
// byte's bit 1 switches geometry loading on (the model wireframe file is
// then looked for and is absent), the second byte sets the integer read
// formats an earlier open may have left in the context.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const std::string& MainFile() {
    static const std::string path = [] {
        char pattern[] = "/tmp/fuzz-open-model-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/model.bin";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    FILE* file = std::fopen(MainFile().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(input.bytes.data(), 1, input.bytes.size(), file);
    std::fclose(file);

    RescueIOContext& context = input.context;
    context.DeferGeometryData = (data[0] & 2) ? 0 : 1;
    try {
        std::unique_ptr<RescueModel> model(RescueOpenModel(context, MainFile().c_str()));
        if (!model && context.GetErrorText()[0] == '\0') std::abort();  // a failure says why
        if (context.MainFile || context.PropertyRegistry) std::abort(); // the open cleaned up
    } catch (const RescueException&) {
        if (context.CurrentModel || context.MainFile) std::abort();
    }
    return 0;
}
