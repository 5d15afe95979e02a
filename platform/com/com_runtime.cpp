// Object creation (built-in classes and registered in-process server
// modules), the memory stream, GUID texts and task memory.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/com.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/plugin_interface.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"

// A class identifier is looked up first in a table of creation functions held in this process;
// only if it is absent there does the registry supply a module path, which is opened once and then
// asked for its class object through DllGetClassObject. CoCreateInstance calls a built-in function
// directly, and otherwise goes through CoGetClassObject and the factory it returns. Failures on
// the registry path leave a text in a per-thread string that LastClassLoadError returns. The class
// table and the module table each have their own mutex, and both are released before creation code
// runs. Streams share a locked buffer with their clones, while each stream keeps its own position.
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009)
#define HRESULT_MOD_NOT_FOUND ((HRESULT)0x8007007E)  // the module named in the registry does not load
#define HRESULT_PROC_NOT_FOUND ((HRESULT)0x8007007F)  // it lacks DllGetClassObject

namespace hs {
namespace {

// --- GUID text ---

int HexValue(WCHAR c) {
    // Digits of either case map to 0 to 15, so u'b' gives 11. The -1 for other characters is what
    // lets GuidFromString reject bad text.
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// --- class registry ---

struct BuiltinClasses {
    std::mutex lock;
    std::vector<std::pair<CLSID, BuiltinFactory>> classes;
};

BuiltinClasses& Builtins() {
    // Allocated on first use and never deleted, so a registration made during static
    // initialization and a look-up during process exit both find a live table.
    static BuiltinClasses* b = new BuiltinClasses;
    return *b;
}

BuiltinFactory FindBuiltin(REFCLSID clsid) {
    BuiltinClasses& b = Builtins();
    // The lock covers only the search. The function pointer is returned by value and called after
    // the guard is gone, so a creation function may itself create or register classes without
    // deadlocking.
    std::lock_guard<std::mutex> guard(b.lock);
    for (auto& entry : b.classes) {
        if (IsEqualCLSID(entry.first, clsid)) return entry.second;
    }
    return nullptr;
}

// A class factory over a built-in class's creation function.
class BuiltinClassFactory final : public ComObject<BuiltinClassFactory, IClassFactory> {
public:
    explicit BuiltinClassFactory(BuiltinFactory create) : m_create(create) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // Both identifiers lead to the same object; any other gives E_NOINTERFACE and a null
        // pointer.
        return FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IClassFactory, this}});
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The outer object goes through unchecked, so accepting or refusing aggregation is up to
        // the creation function.
        return m_create(outer, riid, ppv);
    }
    // Locking keeps no count: the creation function belongs to the process and there is nothing to
    // hold in memory.
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    BuiltinFactory m_create;
};

// One text per thread, so a failure on one thread does not overwrite another's reason. Success
// does not clear it, so it is meaningful only straight after a failed call.
thread_local std::string t_lastClassError;

// Modules stay loaded once opened: objects and factories they handed out
// may live anywhere in the process, and unloading under them would crash.
struct LoadedModules {
    std::mutex lock;
    // Keyed by the path text, so two spellings of the same file are separate entries.
    std::map<std::string, void*> byPath;
};

LoadedModules& Loaded() {
    static LoadedModules* m = new LoadedModules;
    return *m;
}

// The module path of a registered class, from
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32's default value.
HRESULT RegisteredModulePath(REFCLSID clsid, std::string* path) {
    WCHAR guid[39];
    GuidToString(clsid, guid);
    // The GUID text carries its own braces, so the key reads CLSID\{...}\InprocServer32.
    std::u16string keyPath = std::u16string(u"CLSID\\") + guid + u"\\InprocServer32";
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        t_lastClassError = "class " + ToUtf8(guid) + " is not registered";
        return REGDB_E_CLASSNOTREG;
    }
    // The value comes from a file anyone may edit: bounded, and cut at the
    // first terminator whatever its stated length.
    WCHAR buffer[4096] = {};
    // One unit is held back from the size offered, so a value that fills the space still leaves
    // room for a terminator: 8190 of the 8192 bytes.
    DWORD bytes = sizeof(buffer) - sizeof(WCHAR);
    DWORD type = 0;
    LONG r = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    // An empty value counts as no registration, as does a value that is not text. The buffer
    // starts zeroed, so a value of no bytes is caught by the same test.
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || buffer[0] == 0) {
        t_lastClassError = "class " + ToUtf8(guid) + " names no module";
        return REGDB_E_CLASSNOTREG;
    }
    buffer[std::size(buffer) - 1] = 0;
    *path = HostPath(buffer);
    return S_OK;
}

HRESULT RegisteredClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    std::string path;
    if (HRESULT hr = RegisteredModulePath(clsid, &path); FAILED(hr)) return hr;
    void* module = nullptr;
    {
        LoadedModules& m = Loaded();
        // Held across both the search and the opening, so two threads asking for the same new path
        // open it once and share the handle.
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.byPath.find(path);
        if (it != m.byPath.end()) {
            module = it->second;
        } else {
            // dlopen would wait for good on a FIFO, in every render.
            if (std::string why = NotRegularFileReason(path); !why.empty()) {
                t_lastClassError = "module " + path + " does not load: " + why;
                return HRESULT_MOD_NOT_FOUND;
            }
            // A refused module is not kept: the next attempt reads it anew
            // (it may have been rebuilt meanwhile).
            const OpenedModule opened = OpenPluginModule(path);
            if (!opened.handle) {
                t_lastClassError = "module " + path + (opened.refused ? " " : " does not load: ") + opened.why;
                // The two codes tell a module that was refused from one that could not be loaded;
                // the text above differs in the same way.
                return opened.refused ? HRESULT_PLUGIN_INTERFACE : HRESULT_MOD_NOT_FOUND;
            }
            module = opened.handle;
            m.byPath.emplace(path, module);
        }
    }
    // The entry point is looked up after the table lock is released, so the module's own code can
    // ask for further classes while it answers.
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
    if (!getClassObject) {
        t_lastClassError = "module " + path + " has no DllGetClassObject";
        return HRESULT_PROC_NOT_FOUND;
    }
    HRESULT hr = getClassObject(clsid, riid, ppv);
    // Set after the call returns, so it replaces any text that a nested look-up inside the module
    // left on this thread.
    if (FAILED(hr)) t_lastClassError = "module " + path + " does not offer the class";
    return hr;
}

// --- the memory stream ---

struct StreamBuffer {
    // Guards the bytes and also the position of every stream over this buffer, since a clone on
    // another thread may resize the bytes between a range check and a copy.
    std::mutex lock;
    std::vector<uint8_t> bytes;
};

class MemoryStream final : public ComObject<MemoryStream, IStream> {
public:
    explicit MemoryStream(std::shared_ptr<StreamBuffer> buffer, uint64_t position = 0)
        : m_buffer(std::move(buffer)), m_position(position) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_ISequentialStream, this}, {IID_IStream, this}});
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(m_buffer->lock);
        uint64_t size = m_buffer->bytes.size();
        // A short read is still S_OK, so callers must look at the count. With 10 bytes, position 8
        // and cb 5, n is 2; at or past the end it is 0. Testing the position first keeps the
        // subtraction from wrapping.
        ULONG n = m_position >= size ? 0 : ULONG(std::min<uint64_t>(cb, size - m_position));
        if (n) std::memcpy(pv, m_buffer->bytes.data() + m_position, n);
        m_position += n;
        if (pcbRead) *pcbRead = n;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(m_buffer->lock);
        // Compared by subtraction, so position plus cb is never formed before it is known to fit.
        // A refused write leaves bytes and position as they were.
        if (m_position > kMaxSize || cb > kMaxSize - m_position) return STG_E_MEDIUMFULL;
        uint64_t end = m_position + cb;
        // Writing beyond the end fills the gap with zeros: with 10 bytes, position 12 and cb 3,
        // the buffer grows to 15 and bytes 10 and 11 are zero.
        if (end > m_buffer->bytes.size() && !Grow(end)) return STG_E_MEDIUMFULL;
        if (cb) std::memcpy(m_buffer->bytes.data() + m_position, pv, cb);
        m_position = end;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        std::lock_guard<std::mutex> guard(m_buffer->lock);
        int64_t base;
        switch (origin) {
            case STREAM_SEEK_SET: base = 0; break;
            case STREAM_SEEK_CUR:
                base = int64_t(m_position);
                break;
            case STREAM_SEEK_END:
                base = int64_t(m_buffer->bytes.size());
                break;
            default: return STG_E_INVALIDFUNCTION;
        }
        int64_t target;
        // A target past the end is allowed and does not grow the buffer; only a negative or
        // overflowing one is refused, leaving the position alone. From the end of 10 bytes, a move
        // of -4 gives 6 and a move of -11 fails.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
        m_position = uint64_t(target);
        if (newPosition) newPosition->QuadPart = m_position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER newSize) override {
        std::lock_guard<std::mutex> guard(m_buffer->lock);
        if (newSize.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
        if (newSize.QuadPart > m_buffer->bytes.size()) return Grow(newSize.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
        // Shrinking moves no stream's position, so one left beyond the new end reads nothing until
        // it seeks back.
        m_buffer->bytes.resize(size_t(newSize.QuadPart));
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
        if (pcbRead) pcbRead->QuadPart = 0;
        if (pcbWritten) pcbWritten->QuadPart = 0;
        if (!target) return STG_E_INVALIDPOINTER;
        // Copied out first: the target may be a clone of this stream.
        std::vector<uint8_t> chunk;
        {
            std::lock_guard<std::mutex> guard(m_buffer->lock);
            uint64_t size = m_buffer->bytes.size();
            uint64_t n = m_position >= size ? 0 : std::min<uint64_t>(cb.QuadPart, size - m_position);
            chunk.assign(m_buffer->bytes.begin() + ptrdiff_t(m_position),
                         m_buffer->bytes.begin() + ptrdiff_t(m_position + n));
            // The source advances by all it read, even if the target then takes less or fails.
            m_position += n;
        }
        if (pcbRead) pcbRead->QuadPart = chunk.size();
        uint64_t written = 0;
        while (written < chunk.size()) {
            // Write takes a ULONG count, so the data goes out in parts of at most 0x40000000
            // bytes.
            ULONG part = ULONG(std::min<uint64_t>(chunk.size() - written, 0x40000000u));
            ULONG done = 0;
            HRESULT hr = target->Write(chunk.data() + written, part, &done);
            // Added before the failure test, so bytes the target took in a failing call are still
            // reported.
            written += done;
            if (FAILED(hr)) {
                if (pcbWritten) pcbWritten->QuadPart = written;
                return hr;
            }
            // A target that succeeds without taking anything would otherwise keep this loop
            // running forever.
            if (done == 0) break;
        }
        if (pcbWritten) pcbWritten->QuadPart = written;
        return S_OK;
    }

    // Writes go straight to the shared buffer, so there is nothing to commit, and Revert undoes
    // nothing.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* statstg, DWORD) override {
        if (!statstg) return STG_E_INVALIDPOINTER;
        // Zeroing leaves the name null whatever the flags ask for, so the caller has no string to
        // free.
        std::memset(statstg, 0, sizeof *statstg);
        statstg->type = STGTY_STREAM;
        std::lock_guard<std::mutex> guard(m_buffer->lock);
        statstg->cbSize.QuadPart = m_buffer->bytes.size();
        return S_OK;
    }

    HRESULT Clone(IStream** ppstm) override {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        uint64_t position;
        {
            std::lock_guard<std::mutex> guard(m_buffer->lock);
            // The clone starts where this stream stands and moves on its own afterwards, but both
            // see the same bytes, including later writes.
            position = m_position;
        }
        *ppstm = new (std::nothrow) MemoryStream(m_buffer, position);
        return *ppstm ? S_OK : E_OUTOFMEMORY;
    }

private:
    // A memory stream larger than this is refused rather than attempted.
    static constexpr uint64_t kMaxSize = 0x7FFFFFFFu;

    // The caller holds the lock and has checked kMaxSize. New bytes are zero, and when memory runs
    // out the old contents stay intact and the exception becomes false, so it does not cross the
    // interface.
    bool Grow(uint64_t size) {
        try {
            m_buffer->bytes.resize(size_t(size));
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    std::shared_ptr<StreamBuffer> m_buffer;
    uint64_t m_position;  // guarded by m_buffer->lock
};

}  // namespace

bool RegisterBuiltinClass(REFCLSID clsid, BuiltinFactory factory) {
    if (!factory) return false;
    BuiltinClasses& b = Builtins();
    std::lock_guard<std::mutex> guard(b.lock);
    for (auto& entry : b.classes) {
        if (IsEqualCLSID(entry.first, clsid)) {
            // Registering a class again replaces its function; factories already handed out keep
            // the one they were made with.
            entry.second = factory;
            return true;
        }
    }
    b.classes.emplace_back(clsid, factory);
    return true;
}

void GuidToString(REFGUID guid, WCHAR out[39]) {
    static const char digits[] = "0123456789ABCDEF";
    int at = 0;
    auto put = [&](uint64_t value, int nibbles) {
        // Highest digit first: for 0x5A1C and 4 nibbles the shifts are 12, 8, 4 and 0, giving 5,
        // A, 1, C.
        for (int i = nibbles - 1; i >= 0; --i) out[at++] = WCHAR(digits[(value >> (i * 4)) & 15]);
    };
    out[at++] = u'{';
    put(guid.Data1, 8);
    out[at++] = u'-';
    put(guid.Data2, 4);
    out[at++] = u'-';
    put(guid.Data3, 4);
    out[at++] = u'-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    out[at++] = u'-';
    for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
    out[at++] = u'}';
    // The text is 38 units long, so the terminator takes the last of the 39.
    out[at] = 0;
}

bool GuidFromString(const WCHAR* text, GUID* out) {
    if (!text || !out) return false;
    std::u16string_view s(text);
    // Braces are optional but must come as a pair: a single one leaves 37 units, which the next
    // test rejects.
    if (s.size() == 38 && s.front() == u'{' && s.back() == u'}') s = s.substr(1, 36);
    if (s.size() != 36) return false;
    uint8_t bytes[16];
    int n = 0;
    for (size_t i = 0; i < 36;) {
        // The hyphens stand at fixed places and the digit runs between them have even lengths, so
        // reading s[i + 1] stays inside the 36 units and exactly 16 bytes are filled.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != u'-') return false;
            ++i;
            continue;
        }
        int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    GUID g;
    // Built by shifts rather than copied, because the text has the highest byte first whatever the
    // machine's byte order. The result goes to out only once the whole text has parsed.
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = uint16_t((bytes[4] << 8) | bytes[5]);
    g.Data3 = uint16_t((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    *out = g;
    return true;
}

std::string LastClassLoadError() { return t_lastClassError; }

}  // namespace hs

using namespace hs;

extern "C" {

// No state is kept per thread or process, so creation here does not depend on these two calls or
// on their being balanced.
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize() {}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (BuiltinFactory create = FindBuiltin(clsid)) {
        ComPtr<BuiltinClassFactory> factory(new (std::nothrow) BuiltinClassFactory(create));
        if (!factory) return E_OUTOFMEMORY;
        // On success the caller holds its own reference and the local one is dropped on return; if
        // the interface is not offered, that drop deletes the factory.
        return factory->QueryInterface(riid, ppv);
    }
    return RegisteredClassObject(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (BuiltinFactory create = FindBuiltin(clsid)) return create(outer, riid, ppv);
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.OutVoid());
    if (FAILED(hr)) return hr;
    // A module may report success yet hand back no pointer.
    if (!factory) return E_UNEXPECTED;
    // The factory is released on return, after the new object has been created.
    return factory->CreateInstance(outer, riid, ppv);
}

// malloc(0) may return null, so a size of zero asks for one byte and null means only that memory
// ran out.
void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

// The handle and the delete flag are ignored: the memory behind the handle is neither read nor
// freed.
HRESULT CreateStreamOnHGlobal(HANDLE, BOOL, IStream** ppstm) {
    if (!ppstm) return E_INVALIDARG;
    auto buffer = std::make_shared<StreamBuffer>();
    *ppstm = new (std::nothrow) MemoryStream(std::move(buffer));
    return *ppstm ? S_OK : E_OUTOFMEMORY;
}

}  // extern "C"
