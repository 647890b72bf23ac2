// Reads a list of block units into a block of a model being read (with the
// open's registries), relinks them, reads the macro volumes' parts of a
// model wireframe file from the same stream, runs the wireframe set's
// placement pass, asks every side and macro volume for its edge sets and
// writes every block unit back.
//
// Round trip: the input's own bytes of the sections and of the wireframe
// parts (which have no writer), around the block-unit list as written, read
// the same way and write the same list again.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzParts.h"
#include "core/RescueException.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/cSetRescueWireframe.h"

#include <string>
#include <vector>

namespace {

// A block of the model, read from a binary version-20 record (id 1, name
// "b", no block units) in its own format, 4-byte big-endian values
// whatever the input's, to hold the block units the input gives.
RescueBlock* NewBlock(RescueIOContext& context, RescueModel* model) {
    static const unsigned char record[] = {0, 0, 0, 1, 0, 2, 'b', 0, 0, 0, 0, 0};
    FILE* stream = fmemopen(const_cast<unsigned char*>(record), sizeof record, "rb");
    if (!stream) return nullptr;
    struct Kept {
        RescueIOContext& context;
        const int version = context.ReadFileVersion;
        const int16_t binary = context.BinaryFlag;
        const int32_t intWidth = context.IntWidth, unsignedWidth = context.UnsignedWidth;
        const int16_t intSwap = context.IntSwap, unsignedSwap = context.UnsignedSwap;
        ~Kept() {
            context.ReadFileVersion = version;
            context.BinaryFlag = binary;
            context.IntWidth = intWidth;
            context.UnsignedWidth = unsignedWidth;
            context.IntSwap = intSwap;
            context.UnsignedSwap = unsignedSwap;
        }
    } kept{context};
    context.ReadFileVersion = 20;
    context.BinaryFlag = 1;
    context.IntWidth = context.UnsignedWidth = 4;
    context.IntSwap = context.UnsignedSwap = 1;
    RescueBlock* block = nullptr;
    try {
        block = new RescueBlock(context, stream);
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    std::fclose(stream);
    block->model = model;
    return block;
}

// The open's registries for the time of one input.
struct Registries {
    explicit Registries(RescueIOContext& c) : context(c) {
        c.GridRegistry = &grids;
        c.PropertyRegistry = &properties;
        c.MacroVolumeRegistry = &volumes;
        c.BlockUnitSideRegistry = &sides;
        c.PropertyGroupRegistry = &groups;
    }
    ~Registries() {
        context.GridRegistry = nullptr;
        context.PropertyRegistry = nullptr;
        context.MacroVolumeRegistry = nullptr;
        context.BlockUnitSideRegistry = nullptr;
        context.PropertyGroupRegistry = nullptr;
    }
    RescueIOContext& context;
    RescueIdRegistry grids, properties, volumes, sides, groups;
};

// The block-unit list as written.
using Pass = FuzzPartsPass;

Pass ReadAndRelink(RescueIOContext& context, FILE* stream, FuzzParts& parts) {
    Pass pass;
    Registries registries(context);
    RescueModel model(context);
    // Block units written before version 23 make and write a geometry of
    // their own, with its side files: they go to the process's directory.
    const std::string base = FuzzDirectory::Path() + "/model";
    model.SetBasePath(base.c_str());
    model.ReadVersion = context.ReadFileVersion;
    model.WireframeLoaded = 1;
    context.CurrentModel = &model;
    struct Done {
        RescueIOContext& context;
        ~Done() { context.CurrentModel = nullptr; }
    } done{context};
    RescueBlock* block = NewBlock(context, &model);
    if (!block) return pass;
    model.Blocks->Append(block);
    // The older layout without flat poly lines or trim vertices (their
    // reading has targets of its own): the placement pass runs over the
    // entries.
    model.WireframeSet->PendingPolyLines = new RescueObjectList();
    model.WireframeSet->PendingTrimVertices = new RescueObjectList();
    parts.Part(context, stream, false);
    model.Sections->ReadSections(context, stream);
    RescueObjectList* blockUnits = block->BlockUnits;
    parts.Part(context, stream, true);
    blockUnits->ReadBlockUnits(context, stream);
    model.Sections->RelinkAll(&model);
    blockUnits->RelinkAll(block);
    parts.Part(context, stream, false);
    // A model wireframe file, which holds these parts, exists from version
    // 14; before, the main file holds the whole wireframe.
    const int wireframeFileVersion = 14;
    for (int i = 0; i < blockUnits->Count() && context.ReadFileVersion >= wireframeFileVersion;
         ++i) {
        auto* blockUnit = static_cast<RescueBlockUnit*>(blockUnits->GetItem(i));
        for (int v = 0; v < blockUnit->MacroVolumes->Count(); ++v) {
            static_cast<RescueMacroVolume*>(blockUnit->MacroVolumes->GetItem(v))
                ->ReadWireframePart(&model, stream);
        }
    }
    parts.End(context, stream);
    pass.clean = !context.StreamFailed();
    model.WireframeSet->Relink(&model);
    model.FindObject(RescueTypeProperty, 1);
    model.FindObject(RescueTypeBlockUnitSide, 1);
    for (int i = 0; i < blockUnits->Count(); ++i) {
        auto* blockUnit = static_cast<RescueBlockUnit*>(blockUnits->GetItem(i));
        blockUnit->FindProperty(1);
        for (int v = 0; v < blockUnit->MacroVolumes->Count(); ++v) {
            auto* volume = static_cast<RescueMacroVolume*>(blockUnit->MacroVolumes->GetItem(v));
            volume->GetFirstEdgeSet();
            volume->GetSecondEdgeSet();
            for (int s = 0; s < volume->Sides->Count(); ++s) {
                static_cast<RescueBlockUnitSide*>(volume->Sides->GetItem(s))->GetEdgeSet();
            }
        }
    }
    pass.written.push_back(
        fuzzcheck::Written([&](FILE* f) { blockUnits->WriteAll<RescueBlockUnit>(context, f); }));
    return pass;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDirectory::Clear();
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        FuzzParts parts;
        const Pass first = ReadAndRelink(input.context, input.stream, parts);
        FuzzReplay replay(input, input.format.WrittenArraysReadBack(), first, parts);
        if (!replay.Ready()) return 0;
        const Pass second = ReadAndRelink(replay.Context(), replay.Stream(), replay.Parts());
        if (!replay.Checked(second)) return 0;
        fuzzcheck::CheckSame(first.written[0], second.written[0]);
    } catch (const RescueException&) {
        // Out-of-range 8-byte integers are reported by throwing.
    }
    FuzzDirectory::Clear();
    return 0;
}
