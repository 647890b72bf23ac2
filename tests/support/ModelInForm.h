#pragma once

// A model in memory for record tests in one form: the context set to read
// that form and a model on it that reads it, with its side files in a
// temporary directory.

#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "model/RescueModel.h"

#include <memory>

namespace vtest {

// Sets the context to read text or binary records of the version and
// answers a new model on it that reads that form, whose base path is
// "field.bin" in dir (its side files go beside it). The model's write
// version is left to the caller.
std::unique_ptr<RescueModel> ModelInForm(RescueIOContext& context, const TempDir& dir, bool binary,
                                         int version);

} // namespace vtest
