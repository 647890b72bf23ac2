#include "model/RescueOpenModel.h"

#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

#include <cstdio>
#include <memory>

namespace {

constexpr RescueIdRegistry* RescueIOContext::*kRegistries[] = {
    &RescueIOContext::WellborePropertyRegistry, &RescueIOContext::TimeStepGroupRegistry,
    &RescueIOContext::PropertyRegistry,         &RescueIOContext::ModelPropertyGroupRegistry,
    &RescueIOContext::MacroVolumeRegistry,      &RescueIOContext::GridRegistry,
    &RescueIOContext::GeometryRegistry,         &RescueIOContext::GeobodyVolumeRegistry,
    &RescueIOContext::GeobodyPartRegistry,      &RescueIOContext::BlockUnitSideRegistry,
    &RescueIOContext::PropertyGroupRegistry,
};

void DeleteRegistries(RescueIOContext& context) {
    for (RescueIdRegistry* RescueIOContext::*registry : kRegistries) {
        delete (context.*registry);
        context.*registry = nullptr;
    }
}

// The state an open holds while it runs: the main file, the registries and
// the line-end rule of the main file's values. Whatever way the open ends,
// the file is closed, the registries go and the rule is the caller's again;
// an open that ends without a model also resets the current model.
class OpenState {
public:
    explicit OpenState(RescueIOContext& context)
        : context_(context), lineEnds_(context.LineEndsRequired()) {}
    ~OpenState() {
        CloseMainFile();
        DeleteRegistries(context_);
        context_.RequireLineEnds(lineEnds_);
        if (!succeeded_) context_.CurrentModel = nullptr;
    }
    OpenState(const OpenState&) = delete;
    OpenState& operator=(const OpenState&) = delete;

    void CreateRegistries() {
        DeleteRegistries(context_);
        for (RescueIdRegistry* RescueIOContext::*registry : kRegistries) {
            context_.*registry = new RescueIdRegistry();
        }
    }
    void CloseMainFile() {
        if (context_.MainFile) std::fclose(context_.MainFile);
        context_.MainFile = nullptr;
    }
    void Succeeded() { succeeded_ = true; }

private:
    RescueIOContext& context_;
    const bool lineEnds_;
    bool succeeded_ = false;
};

} // namespace

RescueModel* RescueOpenModel(RescueIOContext& context, const char* path) {
    context.NextId = 1;
    context.CurrentModel = nullptr;
    context.ClearStreamFailure();
    // The main file and its inline records share one budget of decoded
    // bytes; each side file read on the way has its own.
    context.BeginRead();

    RescueString resolved(path ? path : "");
    context.ResolveModelPath(resolved, 0, 0);
    const char* mainPath = resolved.GetText();

    const int version = context.ProbeModelVersion(mainPath);
    if (version < 4 || version > 37) {
        context.AppendError("Model version number is out of range.");
        return nullptr;
    }

    OpenState state(context);
    if (context.BinaryFlag) {
        context.MainFile = std::fopen(mainPath, "rb");
        if (context.MainFile) context.ReadCodeVersionTrailer(context.MainFile);
    } else {
        context.MainFile = std::fopen(mainPath, "r");
    }
    if (!context.MainFile) {
        context.AppendError("Failed to open main model file.");
        return nullptr;
    }

    state.CreateRegistries();
    // Every value of the main file, the last one too, ends its line: a line
    // that the end of the stream closes was cut off with the file (a header
    // without its line end, a last value missing its final digits).
    context.RequireLineEnds(true);
    std::unique_ptr<RescueModel> model(new RescueModel(context, context.MainFile));
    context.RequireLineEnds(false);
    state.CloseMainFile();
    if (context.StreamFailed()) {
        context.AppendErrorFormat("Truncated or damaged main model file:%s", mainPath);
        return nullptr;
    }

    model->SetBasePath(mainPath);
    model->BinaryFlag = context.BinaryFlag;
    model->UnsignedWidth = context.UnsignedWidth;
    model->UnsignedSwap = context.UnsignedSwap;
    model->IntWidth = context.IntWidth;
    model->IntSwap = context.IntSwap;

    model->RelinkObjects();
    context.ClearStreamFailure();
    context.CurrentModel = model.get();
    state.Succeeded();
    return model.release();
}
