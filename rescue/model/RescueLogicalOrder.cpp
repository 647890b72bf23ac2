#include "model/RescueLogicalOrder.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "model/RescueBlock.h"
#include "model/RescueModel.h"

#include <climits>
#include <cstdlib>

namespace {

constexpr int kSlotGrowth = 20;

// The entry of a model list with this id, as the class asked for; null for
// id 0 and for an id that names nothing.
template <class T> T* Resolve(RescueObjectList* list, int id) {
    if (id == 0 || !list) return nullptr;
    return dynamic_cast<T*>(list->FindById(id));
}

// The entry that a stored (type code, id) pair names in the model's lists.
RescueLogicalOrderEntry* ResolveStored(RescueModel* model, int code, int id) {
    RescueObjectList* list = nullptr;
    switch (code) {
    case RescueTypeUnit:
        list = model->Units;
        break;
    case RescueTypeHorizon:
        list = model->Horizons;
        break;
    case RescueTypeEventDescr:
        list = model->EventDescriptions;
        break;
    default:
        return nullptr;
    }
    RescueObject* found = list ? list->FindById(id) : nullptr;
    return found && found->typeCode == code ? dynamic_cast<RescueLogicalOrderEntry*>(found)
                                            : nullptr;
}

// An id the writer gives a record that has none of its own.
int TakeFreshId(RescueIOContext& context) {
    const int id = context.NextId;
    if (context.NextId < INT_MAX) ++context.NextId;
    return id;
}

} // namespace

// ---------------------------------------------------------------------------
// Entries

RescueLogicalOrderEntry::RescueLogicalOrderEntry(RescueIOContext& context, int typeCode)
    : RescueHistoryObject(context, typeCode) {}

int16_t RescueLogicalOrderEntry::IsA(int code) {
    return code == RescueTypeLogicalOrderEntry || RescueHistoryObject::IsA(code);
}

bool RescueLogicalOrderEntry::IsBounded(RescueModel* model) {
    if (!model) return false;
    RescueLogicalOrder* order = model->GetLogicalOrder();
    return order && order->NextHorizonOrEvent(this) && order->PreviousHorizonOrEvent(this);
}

// ---------------------------------------------------------------------------
// The order

RescueLogicalOrder::RescueLogicalOrder(RescueIOContext& context)
    : RescueHistoryObject(context, RescueTypeLogicalOrder) {}

RescueLogicalOrder::RescueLogicalOrder(RescueModel* model, FILE* stream)
    : RescueHistoryObject(*model->IOContext, RescueTypeLogicalOrder) {
    RescueIOContext& c = *model->IOContext;
    const int stored = c.ReadInt(stream);
    if (c.StreamFailed()) return;
    if (stored > 0) {
        if (!RescueCountFits(c, stream, stored, RescueValueKind::Int, 2)) {
            RescueRefuseCount(c, "Logical order: entry count %d is more than the file holds.",
                              stored);
            return;
        }
        entries = static_cast<RescueLogicalOrderEntry**>(
            RescueAllocateOrThrow(stored, sizeof(RescueLogicalOrderEntry*)));
        capacity = stored;
        for (int i = 0; i < stored; ++i) {
            const int code = c.ReadInt(stream);
            const int id = c.ReadInt(stream);
            if (c.StreamFailed()) return;
            if (RescueLogicalOrderEntry* entry = ResolveStored(model, code, id)) {
                entries[count++] = entry;
            }
        }
    }
    RescueReadRecordEnd(c, stream);
}

RescueLogicalOrder::~RescueLogicalOrder() {
    std::free(entries);
    entries = nullptr;
    capacity = count = 0;
}

RescueLogicalOrderEntry* RescueLogicalOrder::GetEntry(int index) const {
    return index >= 0 && index < count ? entries[index] : nullptr;
}

int RescueLogicalOrder::IndexOf(const RescueLogicalOrderEntry* entry) const {
    for (int i = 0; i < count; ++i) {
        if (entries[i] == entry) return i;
    }
    return -1;
}

bool RescueLogicalOrder::Remove(RescueLogicalOrderEntry* entry) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (entries[i] != entry) entries[kept++] = entries[i];
    }
    const bool removed = kept != count;
    count = kept;
    return removed;
}

void RescueLogicalOrder::Insert(int position, RescueLogicalOrderEntry* entry) {
    if (count == capacity) {
        const int grown = capacity + kSlotGrowth;
        entries = static_cast<RescueLogicalOrderEntry**>(
            RescueReallocateOrThrow(entries, grown, sizeof(RescueLogicalOrderEntry*)));
        capacity = grown;
    }
    for (int i = count; i > position; --i) entries[i] = entries[i - 1];
    entries[position] = entry;
    ++count;
}

void RescueLogicalOrder::PushFront(RescueLogicalOrderEntry* entry) {
    Remove(entry);
    Insert(0, entry);
}

void RescueLogicalOrder::PushBack(RescueLogicalOrderEntry* entry) {
    Remove(entry);
    Insert(count, entry);
}

bool RescueLogicalOrder::InsertAfter(RescueLogicalOrderEntry* anchor,
                                     RescueLogicalOrderEntry* entry) {
    Remove(entry);
    const int at = IndexOf(anchor);
    if (at < 0) return false;
    Insert(at + 1, entry);
    return true;
}

bool RescueLogicalOrder::InsertBefore(RescueLogicalOrderEntry* anchor,
                                      RescueLogicalOrderEntry* entry) {
    Remove(entry);
    const int at = IndexOf(anchor);
    if (at < 0) return false;
    Insert(at, entry);
    return true;
}

RescueLogicalOrderEntry* RescueLogicalOrder::Scan(const RescueLogicalOrderEntry* from, int step,
                                                  int wanted, int other, int stop) const {
    const int start = IndexOf(from);
    if (start < 0) return nullptr;
    for (int i = start + step; i >= 0 && i < count; i += step) {
        RescueLogicalOrderEntry* entry = entries[i];
        if (!entry) continue;
        const int code = entry->typeCode;
        if (code == stop) return nullptr;
        if (code == wanted || code == other) return entry;
    }
    return nullptr;
}

RescueLogicalOrderEntry*
RescueLogicalOrder::NextHorizon(const RescueLogicalOrderEntry* unit) const {
    return unit ? Scan(unit, 1, RescueTypeHorizon, RescueTypeHorizon, unit->typeCode) : nullptr;
}

RescueLogicalOrderEntry*
RescueLogicalOrder::PreviousHorizon(const RescueLogicalOrderEntry* unit) const {
    return unit ? Scan(unit, -1, RescueTypeHorizon, RescueTypeHorizon, unit->typeCode) : nullptr;
}

RescueLogicalOrderEntry* RescueLogicalOrder::NextEvent(const RescueLogicalOrderEntry* unit) const {
    return unit ? Scan(unit, 1, RescueTypeEventDescr, RescueTypeEventDescr, unit->typeCode)
                : nullptr;
}

RescueLogicalOrderEntry*
RescueLogicalOrder::PreviousEvent(const RescueLogicalOrderEntry* unit) const {
    return unit ? Scan(unit, -1, RescueTypeEventDescr, RescueTypeEventDescr, unit->typeCode)
                : nullptr;
}

RescueLogicalOrderEntry*
RescueLogicalOrder::NextHorizonOrEvent(const RescueLogicalOrderEntry* entry) const {
    return Scan(entry, 1, RescueTypeHorizon, RescueTypeEventDescr, RescueTypeUnit);
}

RescueLogicalOrderEntry*
RescueLogicalOrder::PreviousHorizonOrEvent(const RescueLogicalOrderEntry* entry) const {
    return Scan(entry, -1, RescueTypeHorizon, RescueTypeEventDescr, RescueTypeUnit);
}

// Two phases: units with their horizons, then event descriptions. Each
// repeats its passes while a pass deferred an entry, at most as many passes
// as there are entries of that kind, so that every chain of neighbours
// reaches the order whatever the list order.
void RescueLogicalOrder::BuildFromModel(RescueModel* model) {
    if (!model) return;
    RescueObjectList* units = model->Units;
    RescueObjectList* horizons = model->Horizons;
    RescueObjectList* events = model->EventDescriptions;
    auto placed = [this](const RescueLogicalOrderEntry* entry) {
        return entry && IndexOf(entry) >= 0;
    };

    const int unitCount = units ? units->Count() : 0;
    bool deferred = true;
    for (int pass = 0; deferred && pass < unitCount; ++pass) {
        deferred = false;
        for (int u = 0; u < unitCount; ++u) {
            auto* p = dynamic_cast<RescueUnit*>(units->GetItem(u));
            if (!p || placed(p)) continue;
            RescueHorizon* n = Resolve<RescueHorizon>(horizons, p->NextHorizonId);
            RescueHorizon* r = Resolve<RescueHorizon>(horizons, p->PreviousHorizonId);
            if (count == 0) {
                PushFront(p);
                if (n) InsertAfter(p, n);
                if (r) InsertBefore(p, r);
            } else if (!n && !r) {
                PushBack(p);
            } else if (placed(n)) {
                InsertBefore(n, p);
                if (r && !placed(r)) InsertBefore(p, r);
            } else if (placed(r)) {
                InsertAfter(r, p);
                if (n && !placed(n)) InsertAfter(p, n);
            } else {
                // Neither neighbour is placed: place P through the unit on
                // the far side of one of them.
                RescueUnit* s = n ? Resolve<RescueUnit>(units, n->NextUnitId) : nullptr;
                if (placed(s)) {
                    RescueHorizon* t = Resolve<RescueHorizon>(horizons, s->PreviousHorizonId);
                    if (placed(t)) {
                        InsertBefore(t, p);
                        if (r) InsertBefore(p, r);
                        InsertAfter(p, n);
                    }
                    continue;
                }
                RescueUnit* far = r ? Resolve<RescueUnit>(units, r->PreviousUnitId) : nullptr;
                if (!placed(far)) {
                    deferred = true;
                    continue;
                }
                RescueHorizon* v = Resolve<RescueHorizon>(horizons, far->NextHorizonId);
                if (placed(v)) {
                    InsertBefore(v, p);
                    InsertBefore(p, r);
                    if (n) InsertAfter(p, n);
                }
            }
        }
    }

    // Places E beside whichever of its two neighbours is placed; false when
    // neither is.
    auto placeBeside = [&](RescueEventDescr* e, RescueLogicalOrderEntry* next,
                           RescueLogicalOrderEntry* previous) {
        if (placed(next)) {
            InsertBefore(next, e);
            if (previous && !placed(previous)) InsertBefore(e, previous);
            return true;
        }
        if (placed(previous)) {
            InsertAfter(previous, e);
            if (next && !placed(next)) InsertAfter(e, next);
            return true;
        }
        return false;
    };
    const int eventCount = events ? events->Count() : 0;
    deferred = true;
    for (int pass = 0; deferred && pass < eventCount; ++pass) {
        deferred = false;
        for (int i = 0; i < eventCount; ++i) {
            auto* e = dynamic_cast<RescueEventDescr*>(events->GetItem(i));
            if (!e || placed(e)) continue;
            if (placeBeside(e, Resolve<RescueHorizon>(horizons, e->NextHorizonId),
                            Resolve<RescueHorizon>(horizons, e->PreviousHorizonId))) {
                continue;
            }
            if (placeBeside(e, Resolve<RescueEventDescr>(events, e->NextEventId),
                            Resolve<RescueEventDescr>(events, e->PreviousEventId))) {
                continue;
            }
            deferred = true;
        }
    }
}

// ---------------------------------------------------------------------------
// Event descriptions

RescueEventDescr::RescueEventDescr(RescueIOContext& context, FILE* stream)
    : RescueLogicalOrderEntry(context, RescueTypeEventDescr) {
    RescueIOContext& c = context;
    const int v = c.ReadFileVersion;
    Sections = new RescueTypedSet();
    try {
        ReadId(c, stream);
        EventDescrName = v >= 25 ? new RescueString(c, stream) : new RescueString("");
        if (v >= 26 && v <= 29) {
            for (int side = 0; side < 2 && !c.StreamFailed(); ++side) {
                if (c.ReadInt(stream) == 0 || c.StreamFailed()) continue;
                c.ReadInt(stream); // the neighbour record's own id
                const int horizon = c.ReadInt(stream);
                const int event = c.ReadInt(stream);
                if (c.StreamFailed()) break;
                int& horizonId = side == 0 ? NextHorizonId : PreviousHorizonId;
                int& eventId = side == 0 ? NextEventId : PreviousEventId;
                if (horizon != 0) horizonId = horizon;
                if (event != 0) eventId = event;
            }
        }
        const int stored = c.StreamFailed() ? 0 : c.ReadInt(stream);
        if (c.StreamFailed()) return;
        if (!RescueCountFits(c, stream, stored, RescueValueKind::Int)) {
            RescueRefuseCount(
                c,
                "Event description %d: section count %d is negative or more than the file holds.",
                id, stored);
            return;
        }
        SectionIds = new std::vector<int>();
        SectionIds->reserve(static_cast<size_t>(stored));
        for (int i = 0; i < stored; ++i) {
            const int section = c.ReadInt(stream);
            if (c.StreamFailed()) return;
            SectionIds->push_back(section);
        }
        RescueReadRecordEnd(c, stream);
    } catch (...) {
        Release();
        throw;
    }
}

int16_t RescueEventDescr::IsA(int code) {
    return code == RescueTypeEventDescr || RescueLogicalOrderEntry::IsA(code);
}

RescueEventDescr::~RescueEventDescr() {
    Release();
}

void RescueEventDescr::Release() {
    delete EventDescrName;
    EventDescrName = nullptr;
    delete Sections;
    Sections = nullptr;
    delete SectionIds;
    SectionIds = nullptr;
}

void RescueEventDescr::Relink(RescueObject* owner) {
    if (!owner || !owner->IsA(RescueTypeModel) || !SectionIds) return;
    auto* model = static_cast<RescueModel*>(owner);
    for (int sectionId : *SectionIds) {
        RescueObject* section = model->Sections ? model->Sections->FindById(sectionId) : nullptr;
        if (section && section->IsA(RescueTypeSection)) Sections->Add(section);
    }
    delete SectionIds;
    SectionIds = nullptr;
}

void RescueEventDescr::Write(RescueModel* model, RescueIOContext& context, FILE* stream) {
    RescueIOContext& c = context;
    const int w = c.FileVersion;
    c.WriteComment("; EventDescr", stream);
    c.WriteInt(id, stream);
    if (w >= 25) {
        if (EventDescrName) {
            EventDescrName->Write(c, stream);
        } else {
            c.WriteInt(0, stream);
        }
    }
    if (w >= 26 && w <= 29) {
        RescueLogicalOrder* order = model ? model->GetLogicalOrder() : nullptr;
        for (int side = 0; side < 2; ++side) {
            RescueLogicalOrderEntry* neighbour = !order      ? nullptr
                                                 : side == 0 ? order->NextHorizonOrEvent(this)
                                                             : order->PreviousHorizonOrEvent(this);
            if (!neighbour) {
                c.WriteInt(0, stream);
                continue;
            }
            c.WriteInt(1, stream);
            c.WriteComment("; RescueEvent", stream);
            c.WriteInt(TakeFreshId(c), stream);
            c.WriteInt(neighbour->typeCode == RescueTypeHorizon ? neighbour->id : 0, stream);
            c.WriteInt(neighbour->typeCode == RescueTypeEventDescr ? neighbour->id : 0, stream);
        }
    }
    const int sections = Sections ? Sections->Count() : 0;
    c.WriteInt(sections, stream);
    for (int i = 0; i < sections; ++i) c.WriteInt(Sections->GetItem(i)->id, stream);
    RescueWriteRecordEnd(c, stream);
}

void RescueObjectList::ReadEventDescrs(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueEventDescr>(context, stream);
}
