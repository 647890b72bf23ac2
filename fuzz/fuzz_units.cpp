// Reads the model's lists of units, blocks, horizons, event descriptions
// (from version 24) and geobodies (from 20), then its logical order (stored
// from version 30 on, else built from the neighbour ids), relinks everything,
// writes the records back, and edits the order before the model ends.
//
// Round trip: the unit, block, event-description and geobody lists as
// written, with the input's own bytes of the horizons and the logical order
// (which have no writer) in their places, read the same way and write the
// same lists again (before version 30 only the block and geobody lists:
// see Compared).

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzParts.h"
#include "core/RescueException.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "model/RescueBlock.h"
#include "model/RescueGeobody.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueModel.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The open's registries for the time of one read.
struct Registries {
    explicit Registries(RescueIOContext& c) : context(c) {
        c.GeobodyPartRegistry = &parts;
        c.GeobodyVolumeRegistry = &volumes;
        c.PropertyRegistry = &properties;
        c.PropertyGroupRegistry = &groups;
    }
    ~Registries() {
        context.CurrentModel = nullptr;
        context.GeobodyPartRegistry = context.GeobodyVolumeRegistry = nullptr;
        context.PropertyRegistry = context.PropertyGroupRegistry = nullptr;
    }
    RescueIOContext& context;
    RescueIdRegistry parts, volumes, properties, groups;
};

struct Pass : FuzzPartsPass {
    explicit Pass(RescueIOContext& c) : context(c), model(std::make_unique<RescueModel>(c)) {
        // Geobody parts written before version 23 make a geometry of their
        // own, and geometries written at 23 to 27 write their wireframe
        // files: they go to the process's directory.
        model->SetBasePath((FuzzDirectory::Path() + "/model").c_str());
    }

    // The main file carries event descriptions from version 24 and
    // geobodies from 20; each list is read (and written) only at the
    // versions whose files have it.
    bool HasEventDescriptions() const { return context.ReadFileVersion >= 24; }
    bool HasGeobodies() const { return context.ReadFileVersion >= 20; }

    void Read(FILE* in, FuzzParts& parts) {
        Registries registries(context);
        context.CurrentModel = model.get();
        parts.Part(context, in, true);
        model->Units->ReadUnits(context, in);
        parts.Part(context, in, true);
        if (!context.StreamFailed()) model->Blocks->ReadBlocks(context, in);
        parts.Part(context, in, false);
        if (!context.StreamFailed()) model->Horizons->ReadHorizons(context, in);
        if (HasEventDescriptions()) {
            parts.Part(context, in, true);
            if (!context.StreamFailed()) model->EventDescriptions->ReadEventDescrs(context, in);
        }
        if (HasGeobodies()) {
            parts.Part(context, in, true);
            if (!context.StreamFailed()) model->Geobodies->ReadGeobodies(context, in);
        }
        parts.Part(context, in, false);
        if (context.ReadFileVersion >= 30) {
            if (!context.StreamFailed())
                model->LogicalOrder = new RescueLogicalOrder(model.get(), in);
        } else {
            model->GetLogicalOrder()->BuildFromModel(model.get());
        }
        parts.End(context, in);
        clean = !context.StreamFailed();
        model->Units->RelinkAll(model.get());
        model->Blocks->RelinkAll(model.get());
        model->Horizons->RelinkAll(model.get());
        model->EventDescriptions->RelinkAll(model.get());
        model->Geobodies->RelinkAll(model.get());
    }

    void Write() {
        RescueModel* m = model.get();
        written.push_back(
            fuzzcheck::Written([&](FILE* f) { m->Units->WriteAll<RescueUnit>(context, f); }));
        written.push_back(
            fuzzcheck::Written([&](FILE* f) { m->Blocks->WriteAll<RescueBlock>(context, f); }));
        if (HasEventDescriptions()) {
            written.push_back(fuzzcheck::Written([&](FILE* f) {
                RescueObjectList* descriptions = m->EventDescriptions;
                context.WriteInt(descriptions->Count(), f);
                for (int i = 0; i < descriptions->Count(); ++i) {
                    static_cast<RescueEventDescr*>(descriptions->GetItem(i))->Write(m, context, f);
                }
            }));
        }
        if (HasGeobodies()) {
            written.push_back(fuzzcheck::Written(
                [&](FILE* f) { m->Geobodies->WriteAll<RescueGeobody>(context, f); }));
        }
    }

    // The lists the check compares. Before version 30 units and event
    // descriptions write their neighbours from the logical order, which is
    // built from the neighbour ids of units, events and horizons alike;
    // the horizons' records are the input's own (no writer), so they may
    // name other neighbours than the written units do and the order built
    // again differs. There only blocks and geobodies are compared.
    std::string Compared() const {
        if (context.ReadFileVersion < 30)
            return written[1] + (HasGeobodies() ? written.back() : std::string());
        std::string all;
        for (const std::string& list : written) all += list;
        return all;
    }

    RescueIOContext& context;
    std::unique_ptr<RescueModel> model;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDirectory::Clear();
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        Pass first(input.context);
        FuzzParts parts;
        first.Read(input.stream, parts);
        first.Write();
        RescueLogicalOrder* order = first.model->GetLogicalOrder();
        if (order->Count() > 1) {
            RescueLogicalOrderEntry* head = order->GetEntry(0);
            RescueLogicalOrderEntry* last = order->GetEntry(order->Count() - 1);
            order->InsertAfter(last, head);
            order->InsertBefore(head, last);
            order->Remove(order->GetEntry(0));
            order->NextHorizonOrEvent(head);
            order->PreviousHorizon(last);
        }
        FuzzReplay replay(input, input.format.WrittenArraysReadBack(), first, parts);
        if (!replay.Ready()) return 0;
        Pass second(replay.Context());
        second.Read(replay.Stream(), replay.Parts());
        if (!replay.Checked(second)) return 0;
        second.Write();
        fuzzcheck::CheckSame(first.Compared(), second.Compared());
    } catch (const RescueException&) {
    }
    return 0;
}
