#include "model/RescueLogicalOrder.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "model/RescueBlock.h"
#include "model/RescueModel.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Delegating: once the empty order is made, a throw from the body runs the
// destructor, which frees the slots allocated before it.
RescueLogicalOrder::RescueLogicalOrder(RescueModel* model, FILE* stream)
    : RescueLogicalOrder(*model->IOContext) {
    RescueIOContext& c = *model->IOContext;
    // Each pair is looked up by id through an index of its list.
    RescueIdIndexPass units(model->Units), horizons(model->Horizons),
        events(model->EventDescriptions);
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

namespace {

using Entry = RescueLogicalOrderEntry;

// Open addressing from an entry's address to an int: the build looks
// entries up several times per turn, and a table of its own keeps each
// lookup in one or two cache lines however long the lists are. Removed
// keys leave a marker behind, which lookups pass over and inserts reuse.
class EntryMap {
public:
    // The value stored for the entry, or null.
    int* Find(const Entry* entry) {
        if (keys_.empty()) return nullptr;
        for (size_t at = Home(entry);; at = (at + 1) & mask_) {
            if (keys_[at] == entry) return &values_[at];
            if (!keys_[at]) return nullptr;
        }
    }
    const int* Find(const Entry* entry) const { return const_cast<EntryMap*>(this)->Find(entry); }
    // Stores the value for an entry that is not in the map.
    void Insert(const Entry* entry, int value) {
        if (2 * (used_ + 1) > keys_.size()) Grow();
        size_t at = Home(entry);
        while (keys_[at] && keys_[at] != Removed()) at = (at + 1) & mask_;
        if (!keys_[at]) ++used_;
        keys_[at] = entry;
        values_[at] = value;
    }
    void Erase(const Entry* entry) {
        if (int* value = Find(entry))
            keys_[static_cast<size_t>(value - values_.data())] = Removed();
    }

private:
    static const Entry* Removed() { return reinterpret_cast<const Entry*>(alignof(Entry)); }
    size_t Home(const Entry* entry) const {
        const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entry));
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void Grow() {
        std::vector<const Entry*> keys = std::move(keys_);
        std::vector<int> values = std::move(values_);
        const size_t size = keys.empty() ? 64 : 2 * keys.size();
        keys_.assign(size, nullptr);
        values_.assign(size, 0);
        mask_ = size - 1;
        shift_ = 64;
        for (size_t s = size; s > 1; s >>= 1) --shift_;
        used_ = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] && keys[i] != Removed()) Insert(keys[i], values[i]);
        }
    }

    std::vector<const Entry*> keys_;
    std::vector<int> values_;
    size_t mask_ = 0;
    int shift_ = 64;
    size_t used_ = 0; // keys and markers
};

// The order while BuildFromModel places entries: a linked list of the
// entries with a map from each entry to its first node, so that finding,
// placing and moving an entry take constant time whatever the order's
// length. Every operation does what the order's own operation of the same
// name does to the slots (the capacity grows by the same steps); Store
// writes the result back. Entries placed that were not in the order before
// are collected for the passes, which wake what waits for them.
class BuildOrder {
public:
    explicit BuildOrder(RescueLogicalOrder& order)
        : order_(order), count_(order.count), capacity_(order.capacity) {
        for (int i = 0; i < order.count; ++i) {
            const int node = NewNode(order.entries[i]);
            Link(node, -1);
            if (first_.Find(order.entries[i])) {
                extra_[order.entries[i]].push_back(node);
            } else {
                first_.Insert(order.entries[i], node);
            }
        }
    }

    bool Placed(const Entry* entry) const { return entry && first_.Find(entry); }
    int Count() const { return count_; }

    void PushFront(Entry* entry) {
        const bool was = Placed(entry);
        Remove(entry);
        Insert(head_, entry, was);
    }
    void PushBack(Entry* entry) {
        const bool was = Placed(entry);
        Remove(entry);
        Insert(-1, entry, was);
    }
    bool InsertBefore(Entry* anchor, Entry* entry) {
        const bool was = Placed(entry);
        Remove(entry);
        const int* at = first_.Find(anchor);
        if (!at) return false;
        Insert(*at, entry, was);
        return true;
    }
    bool InsertAfter(Entry* anchor, Entry* entry) {
        const bool was = Placed(entry);
        Remove(entry);
        const int* at = first_.Find(anchor);
        if (!at) return false;
        Insert(nodes_[static_cast<size_t>(*at)].next, entry, was);
        return true;
    }

    // The entries placed since the last ClearFresh that were not placed
    // before.
    const std::vector<Entry*>& Fresh() const { return fresh_; }
    void ClearFresh() { fresh_.clear(); }

    void Store() {
        if (capacity_ != order_.capacity) {
            order_.entries = static_cast<Entry**>(
                RescueReallocateOrThrow(order_.entries, capacity_, sizeof(Entry*)));
            order_.capacity = capacity_;
        }
        int n = 0;
        for (int node = head_; node >= 0; node = nodes_[static_cast<size_t>(node)].next)
            order_.entries[n++] = nodes_[static_cast<size_t>(node)].entry;
        order_.count = n;
    }

private:
    struct Node {
        Entry* entry;
        int previous;
        int next;
    };

    int NewNode(Entry* entry) {
        nodes_.push_back({entry, -1, -1});
        return static_cast<int>(nodes_.size()) - 1;
    }
    // Links the node in before `before` (-1: at the end).
    void Link(int node, int before) {
        Node& n = nodes_[static_cast<size_t>(node)];
        n.next = before;
        n.previous = before >= 0 ? nodes_[static_cast<size_t>(before)].previous : tail_;
        if (n.previous >= 0) {
            nodes_[static_cast<size_t>(n.previous)].next = node;
        } else {
            head_ = node;
        }
        if (before >= 0) {
            nodes_[static_cast<size_t>(before)].previous = node;
        } else {
            tail_ = node;
        }
    }
    void Unlink(int node) {
        const Node& n = nodes_[static_cast<size_t>(node)];
        if (n.previous >= 0) {
            nodes_[static_cast<size_t>(n.previous)].next = n.next;
        } else {
            head_ = n.next;
        }
        if (n.next >= 0) {
            nodes_[static_cast<size_t>(n.next)].previous = n.previous;
        } else {
            tail_ = n.previous;
        }
        --count_;
    }
    // Every occurrence leaves, as RescueLogicalOrder::Remove.
    void Remove(Entry* entry) {
        const int* at = first_.Find(entry);
        if (!at) return;
        Unlink(*at);
        first_.Erase(entry);
        if (extra_.empty()) return;
        if (auto more = extra_.find(entry); more != extra_.end()) {
            for (int node : more->second) Unlink(node);
            extra_.erase(more);
        }
    }
    void Insert(int before, Entry* entry, bool wasPlaced) {
        if (count_ == capacity_) capacity_ += kSlotGrowth;
        const int node = NewNode(entry);
        Link(node, before);
        ++count_;
        first_.Insert(entry, node);
        if (!wasPlaced) fresh_.push_back(entry);
    }

    RescueLogicalOrder& order_;
    std::vector<Node> nodes_;
    EntryMap first_;
    // Later occurrences, which only an order laid before the build holds.
    std::unordered_map<const Entry*, std::vector<int>> extra_;
    std::vector<Entry*> fresh_;
    int head_ = -1;
    int tail_ = -1;
    int count_;
    int capacity_;
};

// What one item's turn in a pass did: placed it (or found it placed or no
// entry of its kind), left it out, or left it out and asked for another
// pass.
enum class Turn { Done, Waits, Defers };

// The passes of one phase over a list of `items`: each pass gives every
// item not placed its turn, in list order, and another pass follows while a
// pass had an item defer, up to `items` passes. An item's turn depends only
// on whether the entries it names are placed, and entries once placed stay
// placed, so a turn can only come out otherwise than the item's last one
// after one of the entries it watched was placed. The passes therefore give
// a turn only to such items (each at its place in the pass: in the same
// pass when its place is still to come, else in the next), and stop when a
// pass would give no turn: every later pass would do what the last did,
// nothing. Each item watches at most seven entries, each of which is placed
// once, so the phase takes O(n log n) in its items and entries however its
// neighbours chain, and places exactly what the plain passes place.
//
// take(item, watch) plays a turn and calls watch(entry) for each entry its
// outcome depended on.
template <class Take> void RunPasses(int items, BuildOrder& order, Take&& take) {
    if (items <= 0) return;
    // Per watched entry the head of its chain of watches, each an item and
    // the next watch of the chain (-1 ends it).
    EntryMap watched;
    std::vector<std::pair<int, int>> watches;
    std::vector<int> scheduledFor(static_cast<size_t>(items), 0); // the pass of its next turn
    std::vector<char> defers(static_cast<size_t>(items), 0);
    int deferring = 0;
    std::priority_queue<int, std::vector<int>, std::greater<int>> current;
    std::vector<int> next;
    for (int i = 0; i < items; ++i) current.push(i);

    for (int pass = 0;; ++pass) {
        while (!current.empty()) {
            const int item = current.top();
            current.pop();
            const Turn turn = take(item, [&](const Entry* entry) {
                if (!entry || order.Placed(entry)) return;
                const int watch = static_cast<int>(watches.size());
                if (int* head = watched.Find(entry)) {
                    watches.emplace_back(item, *head);
                    *head = watch;
                } else {
                    watches.emplace_back(item, -1);
                    watched.Insert(entry, watch);
                }
            });
            const char deferred = turn == Turn::Defers ? 1 : 0;
            deferring += deferred - defers[static_cast<size_t>(item)];
            defers[static_cast<size_t>(item)] = deferred;
            for (Entry* placed : order.Fresh()) {
                int* head = watched.Find(placed);
                if (!head) continue;
                for (int watch = *head; watch >= 0;
                     watch = watches[static_cast<size_t>(watch)].second) {
                    const int w = watches[static_cast<size_t>(watch)].first;
                    int& turnPass = scheduledFor[static_cast<size_t>(w)];
                    if (w > item) {
                        if (turnPass < pass) {
                            turnPass = pass;
                            current.push(w);
                        }
                    } else if (turnPass < pass + 1) {
                        turnPass = pass + 1;
                        next.push_back(w);
                    }
                }
                watched.Erase(placed);
            }
            order.ClearFresh();
        }
        if (deferring == 0 || pass + 1 >= items || next.empty()) return;
        for (int w : next) current.push(w);
        next.clear();
    }
}

} // namespace

// Two phases: units with their horizons, then event descriptions. Each
// repeats its passes while a pass deferred an entry, at most as many passes
// as there are entries of that kind, so that every chain of neighbours
// reaches the order whatever the list order.
void RescueLogicalOrder::BuildFromModel(RescueModel* model) {
    if (!model) return;
    RescueObjectList* units = model->Units;
    RescueObjectList* horizons = model->Horizons;
    RescueObjectList* events = model->EventDescriptions;
    // Neighbours are resolved by id through an index of each list.
    RescueIdIndexPass unitIndex(units), horizonIndex(horizons), eventIndex(events);
    try {
        BuildOrder order(*this);
        auto placed = [&](const Entry* entry) { return order.Placed(entry); };

        const int unitCount = units ? units->Count() : 0;
        RunPasses(unitCount, order, [&](int u, auto&& watch) {
            auto* p = dynamic_cast<RescueUnit*>(units->GetItem(u));
            if (!p || placed(p)) return Turn::Done;
            RescueHorizon* n = Resolve<RescueHorizon>(horizons, p->NextHorizonId);
            RescueHorizon* r = Resolve<RescueHorizon>(horizons, p->PreviousHorizonId);
            if (order.Count() == 0) {
                order.PushFront(p);
                if (n) order.InsertAfter(p, n);
                if (r) order.InsertBefore(p, r);
                return Turn::Done;
            }
            if (!n && !r) {
                order.PushBack(p);
                return Turn::Done;
            }
            if (placed(n)) {
                order.InsertBefore(n, p);
                if (r && !placed(r)) order.InsertBefore(p, r);
                return Turn::Done;
            }
            if (placed(r)) {
                order.InsertAfter(r, p);
                if (n && !placed(n)) order.InsertAfter(p, n);
                return Turn::Done;
            }
            // Neither neighbour is placed: place P through the unit on the
            // far side of one of them.
            watch(n);
            watch(r);
            RescueUnit* s = n ? Resolve<RescueUnit>(units, n->NextUnitId) : nullptr;
            if (placed(s)) {
                RescueHorizon* t = Resolve<RescueHorizon>(horizons, s->PreviousHorizonId);
                if (!placed(t)) {
                    watch(t);
                    return Turn::Waits;
                }
                order.InsertBefore(t, p);
                if (r) order.InsertBefore(p, r);
                order.InsertAfter(p, n);
                return Turn::Done;
            }
            watch(s);
            RescueUnit* far = r ? Resolve<RescueUnit>(units, r->PreviousUnitId) : nullptr;
            if (!placed(far)) {
                watch(far);
                return Turn::Defers;
            }
            RescueHorizon* v = Resolve<RescueHorizon>(horizons, far->NextHorizonId);
            if (!placed(v)) {
                watch(v);
                return Turn::Waits;
            }
            order.InsertBefore(v, p);
            order.InsertBefore(p, r);
            if (n) order.InsertAfter(p, n);
            return Turn::Done;
        });

        // Places E beside whichever of its two neighbours is placed; false
        // when neither is.
        auto placeBeside = [&](RescueEventDescr* e, Entry* next, Entry* previous) {
            if (placed(next)) {
                order.InsertBefore(next, e);
                if (previous && !placed(previous)) order.InsertBefore(e, previous);
                return true;
            }
            if (placed(previous)) {
                order.InsertAfter(previous, e);
                if (next && !placed(next)) order.InsertAfter(e, next);
                return true;
            }
            return false;
        };
        const int eventCount = events ? events->Count() : 0;
        RunPasses(eventCount, order, [&](int i, auto&& watch) {
            auto* e = dynamic_cast<RescueEventDescr*>(events->GetItem(i));
            if (!e || placed(e)) return Turn::Done;
            RescueHorizon* n = Resolve<RescueHorizon>(horizons, e->NextHorizonId);
            RescueHorizon* r = Resolve<RescueHorizon>(horizons, e->PreviousHorizonId);
            if (placeBeside(e, n, r)) return Turn::Done;
            RescueEventDescr* ne = Resolve<RescueEventDescr>(events, e->NextEventId);
            RescueEventDescr* re = Resolve<RescueEventDescr>(events, e->PreviousEventId);
            if (placeBeside(e, ne, re)) return Turn::Done;
            // Another event may place this one beside itself.
            for (const Entry* watched :
                 {static_cast<const Entry*>(e), static_cast<const Entry*>(n),
                  static_cast<const Entry*>(r), static_cast<const Entry*>(ne),
                  static_cast<const Entry*>(re)})
                watch(watched);
            return Turn::Defers;
        });
        order.Store();
    } catch (const std::bad_alloc&) {
        throw RescueException(kRescueOutOfMemory);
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
