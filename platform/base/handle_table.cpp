#include "platform/base/handle_table.h"

#include <atomic>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace hs {
namespace {

struct Entry {
    std::shared_ptr<HandleObject> object;
    HandleKind kind;
};

struct Table {
    std::mutex lock;
    std::unordered_map<HANDLE, Entry> entries;
    // Handles are not reused soon after they are freed, so that a stale value
    // does not quietly name a newer object.
    HANDLE next = 0x100;
};

// The last few handles this thread looked up: a paint makes many calls on
// one device context and the objects it selects. They hold weak references,
// so an object still ends when its last owner lets go, and stand only while
// the object has never left the table (a handle's entry names one object for
// as long as it is there).
struct RecentLookup {
    HANDLE handle = 0;
    HandleKind kind = HandleKind::Any;
    std::weak_ptr<HandleObject> object;
};
struct RecentLookups {
    // Room for a paint's device context, its fonts, pens and brushes and the
    // bitmaps of a band's icons at once: with fewer, the icons push the
    // context itself out and each call after them looks it up under the lock.
    RecentLookup slots[16];
    unsigned next = 0;
    unsigned lastHit = 0;  // index of the slot that answered last
};
thread_local RecentLookups t_recent;

Table& TheTable() {
    static Table* table = new Table;  // never destroyed: threads may outlive static teardown
    return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<HandleObject> object, HandleKind kind) {
    if (!object) return 0;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (;;) {
        HANDLE h = t.next;
        t.next = (t.next >= 0x7FFFFF00u) ? 0x100 : t.next + 4;
        if (t.entries.count(h)) continue;
        t.entries.emplace(h, Entry{std::move(object), kind});
        return h;
    }
}

namespace {

// The object of a handle this thread looked up lately, with its kind, while
// the object is still in the table; null otherwise.
std::shared_ptr<HandleObject> RecentlyLookedUp(HANDLE handle, HandleKind* kind) {
    RecentLookups& recent = t_recent;
    // The slot of the last hit first: calls come in runs on one device context.
    const unsigned last = recent.lastHit;
    const bool lastFits = recent.slots[last].handle == handle;
    for (unsigned i = 0; i < std::size(recent.slots); ++i) {
        const unsigned at = lastFits ? last : i;
        RecentLookup& slot = recent.slots[at];
        if (slot.handle != handle) continue;
        recent.lastHit = at;
        std::shared_ptr<HandleObject> object = slot.object.lock();
        if (!object || object->leftTable.load(std::memory_order_acquire)) {
            slot = RecentLookup{};
            return nullptr;
        }
        *kind = slot.kind;
        return object;
    }
    return nullptr;
}

void Remember(HANDLE handle, HandleKind kind, const std::shared_ptr<HandleObject>& object) {
    RecentLookups& recent = t_recent;
    recent.slots[recent.next++ % std::size(recent.slots)] = RecentLookup{handle, kind, object};
}

// The object and kind of a handle, or null and Any.
std::shared_ptr<HandleObject> Find(HANDLE handle, HandleKind* kind) {
    *kind = HandleKind::Any;
    if (handle == 0 || handle == INVALID_HANDLE_VALUE) return nullptr;
    if (std::shared_ptr<HandleObject> object = RecentlyLookedUp(handle, kind)) return object;
    std::shared_ptr<HandleObject> object;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.entries.find(handle);
        if (it == t.entries.end()) return nullptr;
        *kind = it->second.kind;
        object = it->second.object;
    }
    Remember(handle, *kind, object);
    return object;
}

}  // namespace

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle, HandleKind kind) {
    HandleKind found = HandleKind::Any;
    std::shared_ptr<HandleObject> object = Find(handle, &found);
    if (!object || (kind != HandleKind::Any && found != kind)) return nullptr;
    return object;
}

std::shared_ptr<HandleObject> LookupHandleAndKind(HANDLE handle, HandleKind* kind) { return Find(handle, kind); }

HandleKind KindOfHandle(HANDLE handle) {
    HandleKind kind = HandleKind::Any;
    Find(handle, &kind);
    return kind;
}

bool RemoveHandle(HANDLE handle, HandleKind kind) {
    std::shared_ptr<HandleObject> doomed;  // released outside the lock
    Table& t = TheTable();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.entries.find(handle);
        if (it == t.entries.end()) return false;
        if (kind != HandleKind::Any && it->second.kind != kind) return false;
        it->second.object->leftTable.store(true, std::memory_order_release);  // before the entry goes
        doomed = std::move(it->second.object);
        t.entries.erase(it);
    }
    return true;
}

size_t LiveHandleCount() {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries.size();
}

}  // namespace hs
