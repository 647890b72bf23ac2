/*
 * Sets a context to read and write one form and version, then creates a model on it with matching
 * read flags and a base path inside the temporary directory.
 */
#include "ModelInForm.h"

namespace vtest {

std::unique_ptr<RescueModel> ModelInForm(RescueIOContext& context, const TempDir& dir, bool binary,
                                         int version) {
    context.BinaryFlag = binary ? 1 : 0;
    context.ReadFileVersion = version;
    context.FileVersion = version;
    auto model = std::make_unique<RescueModel>(context);
    model->SetBasePath(dir.File("field.bin").c_str());
    model->BinaryFlag = binary ? 1 : 0;
    model->ReadVersion = version;
    return model;
}

} // namespace vtest
