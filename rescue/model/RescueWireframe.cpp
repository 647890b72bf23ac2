/*
 * Keeps the wireframe topology of model objects: poly lines, trim vertices, edge sets and trim
 * loops. A wireframe is either created empty and already loaded for an owner, or read from the
 * model wireframe file as a bare record whose counts are reported until Load reads the per-object
 * side file. Loading reads all four lists into temporary lists and installs them only when the
 * whole body was read; objects added in the meantime are kept behind the file's, and then every
 * object is relinked to the wireframe. Owner and wireframe hold plain pointers to each other,
 * which AttachOwner and DetachOwner keep paired. Every destruction raises a shared generation
 * counter that stubs compare against.
 */
#include "model/RescueWireframe.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/cSetRescueWireframe.h"

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

// Raised by every wireframe destructor. A stub keeps the value it saw when it cached a wireframe
// pointer, so any destruction makes all such pointers unusable, not only pointers to the wireframe
// that went.
std::atomic<uint64_t> wireframeGeneration{0};

RescueIOContext& ContextOfModel(RescueModel* model) {
    // The creating constructor calls this in its initializer list, so a null model, or a model
    // without a context, means no wireframe is built at all.
    if (!model || !model->IOContext) throw RescueException("Wireframe needs a model");
    return *model->IOContext;
}

// Deletes a list with every object in it.
struct ListDeleter {
    void operator()(RescueObjectList* list) const {
        list->Clear();
        delete list;
    }
};
using OwnedList = std::unique_ptr<RescueObjectList, ListDeleter>;

// The context's reading state, put back whatever way the load ends.
class ReadStateGuard {
public:
    // Clears the failure flag so that the side-file read starts on a clean stream. The destructor
    // restores version, binary flag and the earlier failure state, even when the read throws.
    explicit ReadStateGuard(RescueIOContext& context)
        : context_(context), readVersion_(context.ReadFileVersion), binary_(context.BinaryFlag),
          failed_(context.StreamFailed()) {
        context.ClearStreamFailure();
    }
    ~ReadStateGuard() {
        context_.ReadFileVersion = readVersion_;
        context_.BinaryFlag = binary_;
        if (failed_) {
            context_.SetStreamFailure();
        } else {
            context_.ClearStreamFailure();
        }
    }
    ReadStateGuard(const ReadStateGuard&) = delete;
    ReadStateGuard& operator=(const ReadStateGuard&) = delete;

private:
    RescueIOContext& context_;
    int readVersion_;
    int16_t binary_;
    bool failed_;
};

// Appends the items of `meanwhile` after those of `read`, leaving
// `meanwhile` empty.
void AppendAll(RescueObjectList& read, RescueObjectList& meanwhile) {
    // The items now belong to `read`, so `meanwhile` is emptied with Forget; a Clear here would
    // delete objects that `read` still holds.
    for (int i = 0; i < meanwhile.Count(); ++i) read.Append(meanwhile.GetItem(i));
    meanwhile.Forget();
}

} // namespace

RescueWireframe* RescueWireframeOf(RescueObject* owner) {
    return dynamic_cast<RescueWireframe*>(owner);
}

RescueIOContext* RescueWireframeContext(RescueWireframe* wireframe) {
    if (!wireframe || !wireframe->model) return nullptr;
    return wireframe->model->IOContext;
}

// ---------------------------------------------------------------------------
// Owners

RescueWireframeOwner::RescueWireframeOwner(RescueIOContext& context, int typeCode)
    : RescueHistoryObject(context, typeCode) {}

// The wireframe's back pointer is cleared only while it still names this owner. The wireframe
// itself is not deleted, because it belongs to the model's wireframe set.
RescueWireframeOwner::~RescueWireframeOwner() {
    if (Wireframe && Wireframe->owner == this) Wireframe->owner = nullptr;
    Wireframe = nullptr;
}

int16_t RescueWireframeOwner::IsA(int code) {
    return code == RescueTypeWireframeOwner || RescueHistoryObject::IsA(code);
}

void RescueWireframeOwner::Write(FILE*) {}

RescueWireframe* RescueWireframeOwner::GetOrCreateWireframe() {
    RescueModel* model = GetModel();
    // When the model's wireframe is not loaded, an existing wireframe is detached and forgotten,
    // but not deleted.
    if (!model || !model->WireframeLoaded || !model->WireframeSet) {
        if (Wireframe) Wireframe->DetachOwner();
        Wireframe = nullptr;
        return nullptr;
    }
    // AttachOwner inside the constructor sets this owner's Wireframe, which is what is returned
    // here.
    if (!Wireframe) new RescueWireframe(model, this); // attaches itself
    return Wireframe;
}

// ---------------------------------------------------------------------------
// Wireframes

RescueWireframe::RescueWireframe(RescueModel* model_, RescueWireframeOwner* owner_)
    : RescueHistoryObject(ContextOfModel(model_), RescueTypeWireframe), model(model_) {
    PolyLines = new RescueObjectList;
    TrimVertices = new RescueObjectList;
    EdgeSets = new RescueObjectList;
    TrimLoops = new RescueObjectList;
    // A new wireframe has no side file to read, so it starts loaded and its counts are the sizes
    // of its empty lists.
    loaded = 1;
    if (model->WireframeSet) model->WireframeSet->AddWireframe(this);
    AttachOwner(owner_);
}

RescueWireframe::RescueWireframe(RescueIOContext& context, FILE* stream)
    : RescueHistoryObject(context, RescueTypeWireframe) {
    PolyLines = new RescueObjectList;
    TrimVertices = new RescueObjectList;
    EdgeSets = new RescueObjectList;
    TrimLoops = new RescueObjectList;
    // The constructor has not finished, so on failure the destructor will not run. The lists are
    // therefore deleted here before the exception is passed on.
    try {
        ReadId(context, stream);
        OwnerTypeCode = context.ReadInt(stream);
        OwnerId = context.ReadInt(stream);
        StoredTrimVertexCount = context.ReadInt(stream);
        StoredPolyLineCount = context.ReadInt(stream);
        StoredEdgeSetCount = context.ReadInt(stream);
        StoredTrimLoopCount = context.ReadInt(stream);
        // Older records leave all ten Extras at zero.
        if (context.ReadFileVersion >= 29) {
            for (float& value : Extras) value = context.ReadFloat(stream);
        }
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        RescueDeleteList(PolyLines);
        RescueDeleteList(TrimVertices);
        RescueDeleteList(EdgeSets);
        RescueDeleteList(TrimLoops);
        throw;
    }
}

RescueWireframe::~RescueWireframe() {
    // Detaching first keeps the owner from pointing at a freed wireframe.
    DetachOwner();
    RescueDeleteList(PolyLines);
    RescueDeleteList(TrimVertices);
    RescueDeleteList(EdgeSets);
    RescueDeleteList(TrimLoops);
    ++wireframeGeneration;
}

int16_t RescueWireframe::IsA(int code) {
    return code == RescueTypeWireframe || RescueHistoryObject::IsA(code);
}

uint64_t RescueWireframe::Generation() {
    return wireframeGeneration.load();
}

void RescueWireframe::Relink(RescueObject* owner_) {
    // For an owner that is not a model, `model` stays null and every later Load returns 0.
    model = RescueModelOf(owner_);
    if (!model) return;
    // The record names its owner by type code and id; whatever object that
    // pair finds is taken only when it is a wireframe owner.
    auto* found = dynamic_cast<RescueWireframeOwner*>(model->FindObject(OwnerTypeCode, OwnerId));
    if (found) AttachOwner(found);
}

void RescueWireframe::AttachOwner(RescueWireframeOwner* newOwner) {
    // When `newOwner` is already the owner, nothing is detached, so repeating the call changes
    // nothing.
    if (owner != newOwner) DetachOwner();
    if (!newOwner) return;
    RescueWireframe* former = newOwner->Wireframe;
    // Example: owner O holds wireframe A, and B attaches O. A loses O here, so A no longer treats
    // O as its owner.
    if (former && former != this && former->owner == newOwner) former->owner = nullptr;
    newOwner->Wireframe = this;
    owner = newOwner;
}

void RescueWireframe::DetachOwner() {
    if (owner && owner->Wireframe == this) owner->Wireframe = nullptr;
    owner = nullptr;
}

int RescueWireframe::PolyLineCount() const {
    // The loaded sizes include objects added since the load, so they can exceed the record's
    // counts.
    return loaded ? PolyLines->Count() : StoredPolyLineCount;
}
int RescueWireframe::TrimVertexCount() const {
    return loaded ? TrimVertices->Count() : StoredTrimVertexCount;
}
int RescueWireframe::EdgeSetCount() const {
    return loaded ? EdgeSets->Count() : StoredEdgeSetCount;
}
int RescueWireframe::TrimLoopCount() const {
    return loaded ? TrimLoops->Count() : StoredTrimLoopCount;
}

void RescueWireframe::AddPolyLine(RescuePolyLine* polyLine) {
    // When the load fails, the object is still appended to the unloaded list. A later successful
    // load places the file's objects ahead of it.
    if (!loaded) Load();
    PolyLines->Append(polyLine);
}

void RescueWireframe::AddTrimVertex(RescueTrimVertex* vertex) {
    if (!loaded) Load();
    TrimVertices->Append(vertex);
}

void RescueWireframe::AddEdgeSet(RescueEdgeSet* edgeSet) {
    if (!loaded) Load();
    EdgeSets->Append(edgeSet);
}

void RescueWireframe::AddTrimLoop(RescueTrimLoop* loop) {
    if (!loaded) Load();
    TrimLoops->Append(loop);
}

void RescueWireframe::Unload() {
    // Each list is replaced with a new empty one rather than left null, because the Add methods
    // append to it while it is unloaded.
    for (RescueObjectList** list : {&PolyLines, &TrimVertices, &EdgeSets, &TrimLoops}) {
        RescueDeleteList(*list);
        *list = new RescueObjectList;
    }
    // A rising change count tells stubs that the object pointers they cached are gone.
    ++changeCount;
    loaded = 0;
}

uint16_t RescueWireframe::Load() {
    // Reloading deletes the current contents, objects added since the last load included, before
    // the file is read again.
    if (loaded) Unload();
    // Without a model, base path or context the call returns 0 and reports nothing.
    if (!model || !model->BasePath || !model->IOContext) return 0;
    RescueIOContext& context = *model->IOContext;
    ReadStateGuard guard(context);
    // This is the model's version while the file opens; ReadContents then replaces it with the
    // file's own version.
    context.ReadFileVersion = model->ReadVersion;
    const std::string path = RescueSideFile::Name(model->BasePath, id);
    if (ReadContents(context, path.c_str())) return 1;
    // A record that counts objects names a file that holds them: when it is
    // not there or does not open, the objects are lost, and that is said
    // once. (A record of no objects may well have no file.)
    const bool counted = StoredTrimVertexCount > 0 || StoredPolyLineCount > 0 ||
                         StoredEdgeSetCount > 0 || StoredTrimLoopCount > 0;
    int first = 0;
    // Example: the record counts 3 poly lines and the file is absent. One error is added, and
    // later failed loads stay silent.
    if (counted && !missingReported_ &&
        RescueSideFile::Probe(path.c_str(), first) != RescueSideFile::Presence::Readable) {
        context.AppendErrorFormat(kRescueWireframeFileMissing, path.c_str());
        missingReported_ = true;
    }
    return 0;
}

bool RescueWireframe::ReadContents(RescueIOContext& context, const char* path) {
    // The header test gives "Not a Rescue Wireframe File:" and the path; a
    // file that does not open is silent. The file's own version governs the
    // whole body.
    RescueSideFile file(model->SideFileOwner(), RescueSideFile::WireframeFile);
    // The caller, Load, decides whether a file that does not open is reported.
    if (!file.OpenForReading(path)) return false;
    FILE* stream = file.Stream();
    const int version = file.Version();
    context.ReadFileVersion = version;

    int revision = 0;
    OwnedList polyLines(new RescueObjectList);
    OwnedList trimVertices(new RescueObjectList);
    OwnedList edgeSets(new RescueObjectList);
    OwnedList trimLoops(new RescueObjectList);
    const bool whole = file.ReadBody([&] {
        revision = context.ReadInt(stream);
        context.ReportProgress("Poly Lines");
        polyLines->ReadElements<RescuePolyLine>(context, stream);
        context.ReportProgress("Trim Vertexes");
        trimVertices->ReadElements<RescueTrimVertex>(context, stream);
        context.ReportProgress("Edge Sets");
        edgeSets->ReadElements<RescueEdgeSet>(context, stream);
        context.ReportProgress("Trim Loops");
        trimLoops->ReadElements<RescueTrimLoop>(context, stream);
        // The keyed block is skipped only when the stream is still good; its keys are not kept.
        if (version >= 37 && !context.StreamFailed()) RescueSkipKeyedBlock(context, stream);
    });

    // The partly read lists are freed by their OwnedList deleters. The member lists and `loaded`
    // are left untouched.
    if (!whole || context.StreamFailed()) {
        // A cut-off file: what was read of it is dropped and the wireframe
        // stays as it was.
        std::string message = std::string("Truncated Rescue Wireframe File:") + path;
        context.AppendError(message.c_str());
        return false;
    }

    // The file's objects come first; objects appended while the contents
    // were not loaded follow them.
    struct {
        // Each entry refers to the member pointer itself, so assigning `current` below replaces
        // the member.
        RescueObjectList*& current;
        OwnedList& read;
    } lists[] = {{PolyLines, polyLines},
                 {TrimVertices, trimVertices},
                 {EdgeSets, edgeSets},
                 {TrimLoops, trimLoops}};
    // Example: the file holds 2 poly lines and 1 was added while unloaded, giving 3 with the added
    // one last. The old list, now empty, is deleted and the read list takes its place.
    for (auto& list : lists) {
        AppendAll(*list.read, *list.current);
        RescueDeleteList(list.current);
        list.current = list.read.release();
    }
    Revision = revision;
    // Relinking runs only after all four member lists point at the new contents.
    for (RescueObjectList* list : {PolyLines, TrimVertices, EdgeSets, TrimLoops}) {
        for (int i = 0; i < list->Count(); ++i) list->GetItem(i)->Relink(this);
    }
    // The change count rises so that stubs holding pointers into the earlier contents look their
    // objects up again.
    ++changeCount;
    loaded = 1;
    return true;
}
