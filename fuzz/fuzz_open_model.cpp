// Opening a model from arbitrary main-file bytes in either form: the
// header probe, the code-version trailer, every section of the main file,
// relinking, the model wireframe file and the release of a model whose open
// failed. The first input byte's bit 1 switches geometry loading on (the
// model wireframe file is then read at the relink); the second byte sets the
// integer read formats an earlier open may have left in the context, and
// its choice bit 0 says that the model wireframe file comes with the input:
// the record starts with its length (2 bytes, big-endian) and the file,
// then the main file follows. Without it there is no wireframe file.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool whole = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    FuzzDirectory::Clear();
    const std::string main = FuzzDirectory::Path() + "/model.bin";
    const uint8_t* bytes = input.bytes.data();
    size_t left = input.bytes.size();
    if (input.Choice() & 1) {
        if (left < 2) return 0;
        const size_t length = std::min<size_t>(size_t{bytes[0]} << 8 | bytes[1], left - 2);
        if (!WriteFile(main + ".wireframe", bytes + 2, length)) return 0;
        bytes += 2 + length;
        left -= 2 + length;
    }
    if (!WriteFile(main, bytes, left)) return 0;

    RescueIOContext& context = input.context;
    context.DeferGeometryData = (data[0] & 2) ? 0 : 1;
    try {
        std::unique_ptr<RescueModel> model(RescueOpenModel(context, main.c_str()));
        if (!model && context.GetErrorText()[0] == '\0') std::abort();  // a failure says why
        if (context.MainFile || context.PropertyRegistry) std::abort(); // the open cleaned up
    } catch (const RescueException&) {
        if (context.CurrentModel || context.MainFile) std::abort();
    }
    FuzzDirectory::Clear();
    return 0;
}
