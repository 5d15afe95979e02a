#include "platform/base/handle_table.h"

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

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle, HandleKind kind) {
    if (handle == 0 || handle == INVALID_HANDLE_VALUE) return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) return nullptr;
    if (kind != HandleKind::Any && it->second.kind != kind) return nullptr;
    return it->second.object;
}

std::shared_ptr<HandleObject> LookupHandleAndKind(HANDLE handle, HandleKind* kind) {
    *kind = HandleKind::Any;
    if (handle == 0 || handle == INVALID_HANDLE_VALUE) return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) return nullptr;
    *kind = it->second.kind;
    return it->second.object;
}

HandleKind KindOfHandle(HANDLE handle) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(handle);
    return it == t.entries.end() ? HandleKind::Any : it->second.kind;
}

bool RemoveHandle(HANDLE handle, HandleKind kind) {
    std::shared_ptr<HandleObject> doomed;  // released outside the lock
    Table& t = TheTable();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.entries.find(handle);
        if (it == t.entries.end()) return false;
        if (kind != HandleKind::Any && it->second.kind != kind) return false;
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
