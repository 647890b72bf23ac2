#include "model/RescueOpenModel.h"

#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The open is one read: the main file and every side file that the main
// file's records and the relinking read charge to its budgets
// (RescueIOContext::BeginRead), which start afresh here and are held until
// the open ends, however it ends.
class OpenRead {
public:
    explicit OpenRead(RescueIOContext& context) : context_(context), outer_(context.BeginRead()) {}
    ~OpenRead() { context_.EndRead(outer_); }
    OpenRead(const OpenRead&) = delete;
    OpenRead& operator=(const OpenRead&) = delete;

private:
    RescueIOContext& context_;
    const RescueReadMark outer_;
};

// Appends what the file system says of a main file that the version probe
// could not take: it is not there (and the path given names nothing, or a
// directory without a main file of its own name), it is no regular file, it
// cannot be read, or it is empty. A file that is there, can be read and
// holds bytes adds nothing: its header is what is wrong.
void AppendPathCause(RescueIOContext& context, const char* given, const char* mainPath) {
    struct stat info {};
    if (stat(mainPath, &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            context.AppendErrorFormat("Cannot read file: %s (%s)", mainPath, std::strerror(errno));
            return;
        }
        struct stat asGiven {};
        if (stat(given, &asGiven) != 0) {
            context.AppendErrorFormat("No such file or directory: %s", given);
        } else if (S_ISDIR(asGiven.st_mode)) {
            context.AppendErrorFormat("A directory without a model file of its name: %s", given);
        } else {
            context.AppendErrorFormat("No such file: %s", mainPath);
        }
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        context.AppendErrorFormat("Not a regular file: %s", mainPath);
        return;
    }
    FILE* file = RescueOpenRegularFile(mainPath, "rb");
    if (!file) {
        context.AppendErrorFormat("Cannot read file: %s (%s)", mainPath, std::strerror(errno));
        return;
    }
    const int first = std::fgetc(file);
    const bool failed = first == EOF && std::ferror(file);
    std::fclose(file);
    if (failed) {
        context.AppendErrorFormat("Cannot read file: %s", mainPath);
    } else if (first == EOF) {
        context.AppendErrorFormat("Empty file: %s", mainPath);
    }
}

} // namespace

RescueModel* RescueOpenModel(RescueIOContext& context, const char* path) {
    context.NextId = 1;
    context.CurrentModel = nullptr;
    context.ClearStreamFailure();
    const OpenRead read(context);

    RescueString resolved(path ? path : "");
    context.ResolveModelPath(resolved, 0, 0);
    const char* mainPath = resolved.GetText();

    const int version = context.ProbeModelVersion(mainPath);
    if (version < 4 || version > 37) {
        if (version < 0) AppendPathCause(context, path ? path : "", mainPath);
        context.AppendError("Model version number is out of range.");
        return nullptr;
    }

    OpenState state(context);
    if (context.BinaryFlag) {
        context.MainFile = RescueOpenRegularFile(mainPath, "rb");
        if (context.MainFile) context.ReadCodeVersionTrailer(context.MainFile);
    } else {
        context.MainFile = RescueOpenRegularFile(mainPath, "r");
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
