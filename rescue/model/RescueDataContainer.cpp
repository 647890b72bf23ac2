#include "model/RescueDataContainer.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueNameValueTable.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueSideFileCalls.h"
#include "core/RescueTypeCode.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"

#include <climits>
#include <cstdio>
#include <string>

namespace {

// A container needs the context its model was read with.
RescueIOContext& ContextOf(RescueModel* model) {
    if (!model || !model->IOContext) throw RescueException("Data container without a model");
    return *model->IOContext;
}

// Gives the context back the binary flag it had: the set is read and
// written inside an owner's record writer, whose stream keeps its form.
class FormGuard {
public:
    explicit FormGuard(RescueIOContext& context) : context_(context), form_(context.BinaryFlag) {}
    ~FormGuard() { context_.BinaryFlag = form_; }
    FormGuard(const FormGuard&) = delete;
    FormGuard& operator=(const FormGuard&) = delete;

private:
    RescueIOContext& context_;
    int16_t form_;
};

} // namespace

RescueDataContainer* RescueAsDataContainer(RescueObject* object) {
    return object && object->typeCode == RescueTypeDataContainer
               ? dynamic_cast<RescueDataContainer*>(object)
               : nullptr;
}

// ---------------------------------------------------------------------------
// Data container

RescueDataContainer::RescueDataContainer(RescueModel* owner, FILE* file)
    : RescueHistoryObject(ContextOf(owner), RescueTypeDataContainer), model(owner) {
    RescueIOContext& c = *owner->IOContext;
    try {
        // The grid always exists; on a failed stream it reads empty.
        Grid = new RescueGrid(c, file);
        NameValueTable = new RescueNameValueTable(c, file);
        Properties = new RescueObjectList();
        PropertyGroups = new RescueObjectList();
        if (!c.StreamFailed()) Properties->ReadProperties(c, file);
        if (!c.StreamFailed()) PropertyGroups->ReadPropertyGroups(c, file);
    } catch (...) {
        // Only the value readers throw (an 8-byte integer out of range).
        Release();
        throw;
    }
}

RescueDataContainer::~RescueDataContainer() {
    Release();
}

void RescueDataContainer::Release() {
    // The groups refer to the properties: they go first.
    RescueDeleteList(PropertyGroups);
    RescueDeleteList(Properties);
    delete NameValueTable;
    NameValueTable = nullptr;
    delete Grid;
    Grid = nullptr;
}

void RescueDataContainer::Relink(RescueObject* owner) {
    model = owner && owner->IsA(RescueTypeModel) ? static_cast<RescueModel*>(owner) : nullptr;
    if (Grid) Grid->Relink(model);
    if (Properties) Properties->RelinkAll(this);
    if (PropertyGroups) PropertyGroups->RelinkAll(this);
}

void RescueDataContainer::Write(FILE* file) {
    if (!model || !model->IOContext) return;
    RescueIOContext& c = *model->IOContext;
    Grid->Write(c, file);
    NameValueTable->Write(c, file);
    // The count names only the properties whose records the version holds.
    Properties->WriteProperties<RescueProperty>(c, file);
    PropertyGroups->WriteAll<RescuePropertyGroup>(c, file);
}

RescueProperty* RescueDataContainer::FindProperty(int id) const {
    RescueObject* property = Properties ? Properties->FindById(id) : nullptr;
    return property && property->IsA(RescueTypeProperty) ? dynamic_cast<RescueProperty*>(property)
                                                         : nullptr;
}

// ---------------------------------------------------------------------------
// Data-container set

RescueDataContainerSet::RescueDataContainerSet(RescueModel* owner, int setId)
    : id(setId), model(owner) {
    RescueIOContext& c = ContextOf(owner);
    if (c.NextId <= id) c.NextId = id == INT_MAX ? INT_MAX : id + 1;
    // The time-step groups of the containers resolve their ids against the
    // model being read, which here is the set's model.
    RescueModel* const current = c.CurrentModel;
    c.CurrentModel = model;
    try {
        ReadFile();
        Containers.RelinkAll(model);
    } catch (...) {
        c.CurrentModel = current;
        Containers.DeleteAll();
        throw;
    }
    c.CurrentModel = current;
}

RescueDataContainerSet::~RescueDataContainerSet() {
    Containers.DeleteAll();
}

RescueDataContainer* RescueDataContainerSet::GetContainer(int index) const {
    return dynamic_cast<RescueDataContainer*>(Containers.GetItem(index));
}

void RescueDataContainerSet::ReadFile() {
    RescueIOContext& c = *model->IOContext;
    // The newest file: the one this session last wrote, else the source's
    // (else the base path's).
    const std::string name = RescueSideFile::Name(model->DataBasePath(id), id);
    // The header is not compared, but its first byte tells the form: a
    // text header begins with the magic's "R", a binary one with the format
    // version. The context's flag says only what the last file opened was.
    // A file that is there but does not open holds containers that would
    // be lost if the set were written over it as empty. A record names the
    // set, so a missing file is reported too; with nothing there to lose,
    // the set stays writable (as empty).
    int first = EOF;
    const RescueSideFile::Presence presence = RescueSideFile::Probe(name.c_str(), first);
    if (presence == RescueSideFile::Presence::Missing) {
        c.AppendErrorFormat("%s%s", kRescueDataContainerOpenError, name.c_str());
        return;
    }
    if (presence == RescueSideFile::Presence::Unreadable) {
        ReadFailed = true;
        c.AppendErrorFormat("%s%s", kRescueDataContainerOpenError, name.c_str());
        return;
    }

    FormGuard form(c);
    // The records are read in the layout of the version the file was
    // written at: the model's read version, or the version this session
    // last wrote it at.
    const RescueReadVersionScope layout(c, model->SideFileVersion(name));
    RescueSideFile file(model->SideFileOwner(), RescueSideFile::DataContainerFile);
    if (!file.OpenUnchecked(name.c_str(), first == 'R' ? 0 : 1)) {
        // It vanished or stopped opening since the probe.
        ReadFailed = RescueNameTaken(name.c_str());
        if (ReadFailed) c.AppendErrorFormat("%s%s", kRescueDataContainerOpenError, name.c_str());
        return;
    }
    const bool whole = file.ReadBody([&] {
        WriteCounter = c.ReadInt(file.Stream());
        if (!c.StreamFailed()) ReadAll(file.Stream());
    });
    ReadFailed = !whole || c.StreamFailed();
    file.Close();
    if (ReadFailed) c.AppendErrorFormat("%s%s", kRescueDataContainerReadError, name.c_str());
}

void RescueDataContainerSet::ReadAll(FILE* file) {
    RescueIOContext& c = *model->IOContext;
    Containers.DeleteAll();
    const int stored = c.ReadInt(file);
    if (stored <= 0 || c.StreamFailed()) return;
    // Every record takes at least one byte.
    int64_t records = stored;
    if (!c.CanHold(file, records)) records = c.BytesLeft(file);
    for (int64_t n = 0; n < records && !c.StreamFailed(); ++n)
        Containers.Append(new RescueDataContainer(model, file));
    if (records < stored) c.SetStreamFailure();
}

void RescueDataContainerSet::WriteAll(FILE* file) {
    RescueIOContext& c = *model->IOContext;
    c.WriteInt(Containers.Count(), file);
    for (int n = 0; n < Containers.Count(); ++n)
        static_cast<RescueDataContainer*>(Containers.GetItem(n))->Write(file);
}

bool RescueDataContainerSet::WriteFile() {
    if (!model || !model->IOContext || ReadFailed) return false;
    RescueIOContext& c = *model->IOContext;
    FormGuard form(c);
    const std::string name = RescueSideFile::Name(model->BasePath, id);
    RescueSideFile file(model->SideFileOwner(), RescueSideFile::DataContainerFile);
    if (!file.OpenForWriting(name.c_str(), kRescueDataContainerFileVersion)) return false;
    const int counter = WriteCounter;
    try {
        file.WriteCounter(WriteCounter);
        WriteAll(file.Stream());
        file.WriteEndRecord();
    } catch (...) {
        // The frame removes the new file when it ends unfinished.
        WriteCounter = counter;
        throw;
    }
    if (file.Finish()) {
        model->NoteSideFileWritten(id, c.FileVersion);
        return true;
    }
    // The old file is still under its name: the next write follows it.
    WriteCounter = counter;
    return false;
}

void RescueWriteDataContainerEntry(RescueIOContext& context, FILE* stream, RescueModel* model,
                                   RescueDataContainerSet*& set, int storedId) {
    // A model written to another place needs the set's file there too,
    // whether or not property data is loaded: the set is read for the copy
    // and let go again once it is written.
    const bool elsewhere = model && model->WritesElsewhere(storedId);
    bool copy = false;
    if (!set && storedId != 0 && model && model->IOContext) {
        if (model->LoadPropertiesAtRelink) {
            set = new RescueDataContainerSet(model, storedId);
        } else if (elsewhere && model->WroteHere(storedId)) {
            // The new place holds the newest file, from this session, newer
            // than the source's and any other: nothing is copied over it.
        } else if (elsewhere) {
            const std::string source =
                RescueSideFile::Name(model->DataBasePath(storedId), storedId);
            if (RescueNameTaken(source.c_str())) {
                set = new RescueDataContainerSet(model, storedId);
                copy = true;
            } else {
                model->IOContext->AppendErrorFormat("%s%s", kRescueDataContainerOpenError,
                                                    source.c_str());
                RescueSideFile::ReportCopyFailure(
                    *model->IOContext, RescueSideFile::DataContainerFile, "Data-container set",
                    storedId, model->DataBasePath(storedId), model->BasePath);
            }
        }
    }
    const int id = set ? set->id : storedId;
    if (id == 0 && !set) return;
    RescuePropertyValue value(context, 4);
    value.AppendInt(id);
    RescueWriteBlockEntry(context, stream, "properties", value);
    if (!set) return;
    const bool written = set->WriteFile();
    if (!written && elsewhere) {
        RescueSideFile::ReportCopyFailure(*model->IOContext, RescueSideFile::DataContainerFile,
                                          "Data-container set", set->id,
                                          model->DataBasePath(set->id), model->BasePath);
    }
    // A set read only for the copy is let go again, whether or not it could
    // be written: the source still holds it.
    if (copy) {
        delete set;
        set = nullptr;
    }
}
