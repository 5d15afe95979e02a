// The tasks plug-in module as the host sees it: loaded with dlopen and driven
// only through its exports and interfaces.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/home_screen.h"
#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Drives the module through its four exported functions and the COM interfaces of its factory and
// plug-in object. The fixture loads the module once per process, gives a test its own registry and
// checks before and after it that no object or lock is alive. Because that count lives in the
// shared module, a reference leaked by one test shows up in its own teardown and again in the next
// setup. The tests then cover class lookup, reference counts, site handling, events, a full host
// sequence, registration and module names.
constexpr CLSID kTasksClass = {0x5A1C7E30, 0x2B4D, 0x4F6A, {0x9C, 0x81, 0x3E, 0x0D, 0x7B, 0x26, 0xA9, 0x45}};
// The same class id as above in text form, and once more in the layout of the life cycle test; all
// of them must change together.
const char16_t kClassKey[] = u"CLSID\\{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}";
const char16_t kServerKey[] = u"CLSID\\{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}\\InprocServer32";

// Holds a loaded module and its exports. There is no destructor that closes the handle, so the
// function pointers stay valid until the process ends. After a failed load all members stay null.
struct Module {
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;

    explicit Module(const std::string& path) {
        // RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_LOCAL
        // keeps the exports out of the global scope, which matters because a renamed copy with the
        // same export names is loaded as well.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        // dlsym gives null for a missing export; the tests assert on the pointers before they call
        // them.
        getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
        registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
    }
};

// Loaded once and kept, as the host keeps it.
Module& Pennant() {
    static Module* m = new Module(std::string(HS_BIN_DIR) + "/pennant.so");
    return *m;
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, Pennant().handle) << dlerror();
        ASSERT_NE(nullptr, Pennant().getClassObject);
        ASSERT_NE(nullptr, Pennant().canUnloadNow);
        ASSERT_NE(nullptr, Pennant().registerServer);
        ASSERT_NE(nullptr, Pennant().unregisterServer);
        // Must come before the first registry call of the test, so that keys written by one test
        // are not seen by another.
        setenv("HOMESCREEN_REGISTRY", (hs_test::MakeTempDir("server") + "/registry").c_str(), 1);
        // S_OK means that the module could be unloaded: no plug-in object and no server lock is
        // left.
        ASSERT_EQ(S_OK, Pennant().canUnloadNow()) << "an earlier test left an object or lock";
    }
    // Runs after the test's local pointers are gone, so references held by them have already been
    // released.
    void TearDown() override { EXPECT_EQ(S_OK, Pennant().canUnloadNow()) << "object or lock left behind"; }

    hs::ComPtr<IClassFactory> Factory() {
        hs::ComPtr<IClassFactory> f;
        EXPECT_EQ(S_OK, Pennant().getClassObject(kTasksClass, IID_IClassFactory, f.OutVoid()));
        return f;
    }
    // The temporary factory is released at the end of the statement, so the returned plug-in has
    // to live on without it.
    hs::ComPtr<IHomeScreenPlugin> NewPlugin() {
        hs::ComPtr<IHomeScreenPlugin> p;
        EXPECT_EQ(S_OK, Factory()->CreateInstance(nullptr, IID_IHomeScreenPlugin, p.OutVoid()));
        return p;
    }
    // Reads the unnamed default value of a key under HKEY_CLASSES_ROOT, with its terminator. A
    // missing key gives an empty vector, which a caller must check before it takes the text apart.
    static std::vector<BYTE> Value(const char16_t* key) {
        HKEY h = 0;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
        DWORD type = 0, size = 0;
        // Without a data buffer the call just reports the size in bytes; the second call fills a
        // buffer of that size.
        RegQueryValueExW(h, nullptr, nullptr, &type, nullptr, &size);
        std::vector<BYTE> data(size);
        RegQueryValueExW(h, nullptr, nullptr, &type, data.data(), &size);
        RegCloseKey(h);
        EXPECT_EQ(REG_SZ, type);
        return data;
    }
    // The bytes a REG_SZ value should hold: "Pennant Plugin" has 14 units, so (14 + 1) * 2 = 30
    // bytes. The vector starts out zeroed, and the last two bytes stay so as the terminator.
    static std::vector<BYTE> TextBytes(const std::u16string& text) {
        std::vector<BYTE> out((text.size() + 1) * 2, 0);
        std::memcpy(out.data(), text.c_str(), text.size() * 2);
        return out;
    }
    static bool KeyExists(const char16_t* key) {
        HKEY h = 0;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
        RegCloseKey(h);
        return true;
    }
};

TEST_F(ServerTest, AnyOtherClassIsNotAvailable) {
    // Flips one bit in one byte at a time, so a comparison that skips any part of the class id
    // would be caught.
    for (size_t byte = 0; byte < sizeof(CLSID); ++byte) {
        CLSID other = kTasksClass;
        reinterpret_cast<uint8_t*>(&other)[byte] ^= 0x01;
        // Pointing the variable at itself gives a value that is not null and easy to recognise,
        // which tells "left alone" from "set to null".
        void* out = &out;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, Pennant().getClassObject(other, IID_IClassFactory, &out)) << byte;
        EXPECT_EQ(&out, out) << "out is not touched";
    }
}

TEST_F(ServerTest, FactoryAnswersOnlyItsInterfaces) {
    void* out = &out;
    // Unlike an unknown class, an unknown interface of the right class does clear the output
    // pointer.
    EXPECT_EQ(E_NOINTERFACE, Pennant().getClassObject(kTasksClass, IID_IStream, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_NOINTERFACE, Pennant().getClassObject(kTasksClass, IID_IClassFactory, nullptr));

    hs::ComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, Pennant().getClassObject(kTasksClass, IID_IUnknown, unknown.OutVoid()));
    hs::ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, unknown.As(IID_IClassFactory, factory));
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(factory.Get()));
    EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_IHomeScreenPlugin, &out));
    EXPECT_EQ(nullptr, out);
    // One reference is held by each of the two smart pointers, so AddRef gives 3. Detach hands
    // over a pointer without releasing it, which lets the test read the count that Release
    // returns.
    EXPECT_EQ(3u, factory->AddRef());
    EXPECT_EQ(2u, factory->Release());
    EXPECT_EQ(1u, factory.Detach()->Release());
    EXPECT_EQ(S_OK, Pennant().canUnloadNow());  // factories are not counted
    EXPECT_EQ(0u, unknown.Detach()->Release());
}

TEST_F(ServerTest, CreateInstanceResults) {
    hs::ComPtr<IClassFactory> factory = Factory();
    void* out = &out;
    // Any pointer that is not null will do here: it stands for an outer object, and aggregation is
    // refused.
    IUnknown* outer = reinterpret_cast<IUnknown*>(factory.Get());
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);
    out = &out;
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    // A refused interface must not leave the new object behind, or the module's count would stay
    // above zero.
    EXPECT_EQ(S_OK, Pennant().canUnloadNow());  // made and destroyed again

    const IID* answered[] = {&IID_IUnknown, &IID_IObjectWithSite, &IID_IHomeScreenPlugin, &IID_IPersist,
                             &IID_IPersistStream};
    for (const IID* iid : answered) {
        hs::ComPtr<IUnknown> object;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, *iid, object.OutVoid()));
        EXPECT_EQ(S_FALSE, Pennant().canUnloadNow());
        // Zero proves that CreateInstance handed out exactly one reference, whichever interface
        // was asked for.
        EXPECT_EQ(0u, object.Detach()->Release());
    }
}

// Objects and locks each keep the module by themselves. After the first release the second plug-in
// still holds it; after the second release the lock alone does, and unlocking frees it.
TEST_F(ServerTest, ObjectsAndLocksKeepTheModule) {
    hs::ComPtr<IClassFactory> factory = Factory();
    hs::ComPtr<IHomeScreenPlugin> a = NewPlugin();
    hs::ComPtr<IHomeScreenPlugin> b = NewPlugin();
    EXPECT_EQ(S_FALSE, Pennant().canUnloadNow());
    EXPECT_EQ(0u, a.Detach()->Release());
    EXPECT_EQ(S_FALSE, Pennant().canUnloadNow());
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(0u, b.Detach()->Release());
    EXPECT_EQ(S_FALSE, Pennant().canUnloadNow());
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(S_OK, Pennant().canUnloadNow());
}

TEST_F(ServerTest, QueryInterfaceIdentities) {
    hs::ComPtr<IHomeScreenPlugin> plugin = NewPlugin();
    // The pointer an interface is answered with; the reference is let go again.
    auto ask = [&](REFIID iid) {
        // The answer is released on return, so the address is valid just because the plug-in
        // pointer outside still holds the object.
        hs::ComPtr<IUnknown> answer;
        EXPECT_EQ(S_OK, plugin->QueryInterface(iid, answer.OutVoid()));
        return static_cast<void*>(answer.Get());
    };
    // COM tells objects apart by their IUnknown address. The site and plug-in interfaces share
    // that address, while the two persist interfaces share a different one.
    void* unknown = ask(IID_IUnknown);
    EXPECT_EQ(unknown, ask(IID_IObjectWithSite));
    EXPECT_EQ(unknown, ask(IID_IHomeScreenPlugin));
    EXPECT_EQ(static_cast<void*>(plugin.Get()), unknown);
    void* persist = ask(IID_IPersist);
    EXPECT_EQ(persist, ask(IID_IPersistStream));
    EXPECT_NE(unknown, persist);

    // The second table leads back to the same object and count.
    auto* stream = static_cast<IPersistStream*>(persist);
    // Going back from the stream interface must reach the same IUnknown. The plug-in pointer and
    // this one make 2 references, so AddRef through the stream gives 3, which shows that both
    // tables use one count.
    hs::ComPtr<IUnknown> back;
    ASSERT_EQ(S_OK, stream->QueryInterface(IID_IUnknown, back.OutVoid()));
    EXPECT_EQ(unknown, back.Get());
    EXPECT_EQ(3u, stream->AddRef());
    EXPECT_EQ(2u, stream->Release());
    EXPECT_EQ(1u, back.Detach()->Release());

    void* out = &out;
    EXPECT_EQ(E_NOINTERFACE, plugin->QueryInterface(IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_NOINTERFACE, stream->QueryInterface(IID_IStream, &out));
    EXPECT_EQ(2u, plugin->AddRef());  // no count changed by the refusals
    EXPECT_EQ(1u, plugin->Release());

    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, stream->GetClassID(&clsid));
    EXPECT_EQ(0, std::memcmp(&clsid, &kTasksClass, sizeof clsid));
    // S_OK means dirty: a new object says it needs saving before anything was changed.
    EXPECT_EQ(S_OK, stream->IsDirty());
    EXPECT_EQ(0u, plugin.Detach()->Release());
}

TEST_F(ServerTest, HeightAndSelectabilityBeforeLoad) {
    hs::ComPtr<IHomeScreenPlugin> plugin = NewPlugin();
    // Starts at -1, so that the expected 0 must have been written by the call.
    LONG height = -1;
    EXPECT_EQ(S_OK, plugin->GetHeight(&height));
    EXPECT_EQ(0, height);
    BOOL selectable = FALSE;
    EXPECT_EQ(S_OK, plugin->GetSelectability(&selectable));
    EXPECT_EQ(1, selectable);
    EXPECT_EQ(0u, plugin.Detach()->Release());
}

// A site that records what the plug-in asks of it.
class RecordingSite : public IHomeScreenSite {
public:
    // With false the object answers IUnknown alone, which makes it a valid COM object that is no
    // home screen site.
    explicit RecordingSite(bool isSite = true) : m_isSite(isSite) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        ++queries;
        if (IsEqualIID(riid, IID_IUnknown) || (m_isSite && IsEqualIID(riid, IID_IHomeScreenSite))) {
            *ppv = static_cast<IHomeScreenSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = reinterpret_cast<void*>(0x1);  // a careless site: the plug-in must not keep this
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so Release just counts and deletes nothing. The count
    // starts at 1 for the test itself; a return to 1 means that the plug-in gave back what it
    // took.
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }
    HRESULT RequestRepaint(PluginId id, DWORD flags) override {
        repaints.push_back({id, flags});
        return S_OK;
    }
    int refs = 1;
    int queries = 0;
    std::vector<std::pair<PluginId, DWORD>> repaints;

private:
    bool m_isSite;
};

TEST_F(ServerTest, SiteHandling) {
    hs::ComPtr<IHomeScreenPlugin> plugin = NewPlugin();
    void* out = &out;
    // Without a site GetSite reports E_FAIL, and not E_NOINTERFACE, whatever interface is asked
    // for.
    EXPECT_EQ(E_FAIL, plugin->GetSite(IID_IHomeScreenSite, &out));

    RecordingSite site;
    EXPECT_EQ(S_OK, plugin->SetSite(&site));
    EXPECT_EQ(2, site.refs);  // the plug-in holds one reference
    hs::ComPtr<IHomeScreenSite> given;
    ASSERT_EQ(S_OK, plugin->GetSite(IID_IHomeScreenSite, given.OutVoid()));
    EXPECT_EQ(static_cast<IHomeScreenSite*>(&site), given.Get());
    // The test's own reference, the plug-in's and the one GetSite handed out make 3.
    EXPECT_EQ(3, site.refs);
    given.Reset();

    RecordingSite other;
    EXPECT_EQ(S_OK, plugin->SetSite(&other));  // replacing releases the first
    EXPECT_EQ(1, site.refs);
    EXPECT_EQ(2, other.refs);
    EXPECT_EQ(S_OK, plugin->SetSite(nullptr));
    EXPECT_EQ(1, other.refs);
    EXPECT_EQ(E_FAIL, plugin->GetSite(IID_IHomeScreenSite, &out));
    PluginEvent timer = {PE_TIMER};
    // With the site gone a timer event still succeeds but has nobody to ask for a repaint.
    EXPECT_EQ(S_OK, plugin->OnEvent(&timer));
    EXPECT_TRUE(other.repaints.empty());

    RecordingSite notASite(false);
    // A refused site must leave the plug-in with no site and no reference. Were the bogus address
    // from the failed query kept, the timer event below would call through it.
    EXPECT_EQ(E_NOINTERFACE, plugin->SetSite(&notASite));
    EXPECT_EQ(1, notASite.refs);
    EXPECT_EQ(E_FAIL, plugin->GetSite(IID_IUnknown, &out));
    EXPECT_EQ(S_OK, plugin->OnEvent(&timer));
    EXPECT_EQ(0u, plugin.Detach()->Release());
}

TEST_F(ServerTest, EventDispatch) {
    hs::ComPtr<IHomeScreenPlugin> plugin = NewPlugin();
    RecordingSite site;
    ASSERT_EQ(S_OK, plugin->SetSite(&site));
    struct Case {
        UINT code;
        bool repaints;
    };
    // An event that asks for no repaint still answers S_OK, and so do numbers far outside the
    // named codes.
    const Case cases[] = {
        {PE_KEYDOWN, false}, {PE_SYSCOLORCHANGE, true}, {PE_TIMER, true}, {PE_DATACHANGE, true},
        {6, false},          {100, false},              {0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        // The requests add up in the site, so they are cleared for the count to belong to one
        // event.
        site.repaints.clear();
        PluginEvent event = {c.code};
        EXPECT_EQ(S_OK, plugin->OnEvent(&event)) << c.code;
        if (c.repaints) {
            ASSERT_EQ(1u, site.repaints.size()) << c.code;
            EXPECT_EQ(0u, site.repaints[0].first) << "the plug-in id, 0 before any configuration";
            EXPECT_EQ(0u, site.repaints[0].second) << "flags";
        } else {
            EXPECT_TRUE(site.repaints.empty()) << c.code;
        }
    }
    // Painting before a layout exists paints nothing and succeeds.
    PluginEvent paint = {PE_PAINT, 0, TRUE, {0, 0, 240, 40}};
    EXPECT_EQ(S_OK, plugin->OnEvent(&paint));
    // The site is a local variable; the plug-in has to let go of it before it goes out of scope.
    EXPECT_EQ(S_OK, plugin->SetSite(nullptr));
    EXPECT_EQ(1, site.refs);
    EXPECT_EQ(0u, plugin.Detach()->Release());
}

// The host's whole sequence: the id given at Initialize comes back in the
// repaint requests, and the action key opens "tasks.exe" when the
// configuration names no target.
TEST_F(ServerTest, HostLifeCycleThroughTheInterfaces) {
    std::string bin = hs_test::MakeTempDir("bin"), marks = hs_test::MakeTempDir("marks");
    std::string program = hs_test::WriteFile(bin + "/tasks.exe", "#!/bin/sh\n: > \"$HS_MARK_DIR/tasks.exe.mark\"\n");
    chmod(program.c_str(), 0755);
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    // Putting the directory in front of the search path makes the bare name "tasks.exe" find this
    // script first.
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    setenv("HS_MARK_DIR", marks.c_str(), 1);

    hs::ComPtr<IXMLDOMDocument> doc;
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument, doc.OutVoid()));
    hs::BstrPtr xml(
        SysAllocString(u"<home><scheme/><default/><plugin clsid='{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}' height='40'>"
                       u"<label>Tasks</label></plugin></home>"));
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(S_OK, doc->loadXML(xml.Get(), &ok));
    hs::ComPtr<IXMLDOMNode> pluginElement, defaultElement;
    hs::BstrPtr query(SysAllocString(u"/home/plugin"));
    ASSERT_EQ(S_OK, doc->selectSingleNode(query.Get(), pluginElement.Out()));
    query = hs::BstrPtr(SysAllocString(u"/home/default"));
    ASSERT_EQ(S_OK, doc->selectSingleNode(query.Get(), defaultElement.Out()));

    hs::ComPtr<IHomeScreenPlugin> plugin = NewPlugin();
    RecordingSite site;
    ASSERT_EQ(S_OK, plugin->SetSite(&site));
    // 7 is an arbitrary id different from the initial 0, so a repaint request that carries it
    // shows that the id was taken from here.
    ASSERT_EQ(S_OK, plugin->Initialize(7, pluginElement.Get(), defaultElement.Get()));
    LONG height = -1;
    EXPECT_EQ(S_OK, plugin->GetHeight(&height));
    EXPECT_EQ(0, height);  // nothing is built before Load

    hs::ComPtr<IPersistStream> persist;
    ASSERT_EQ(S_OK, plugin.As(IID_IPersistStream, persist));
    hs::ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(0, TRUE, stream.Out()));
    ASSERT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
    // Saving leaves the position behind the written data; without going back to the start, Load
    // would find nothing to read.
    ASSERT_EQ(S_OK, stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr));
    ASSERT_EQ(S_OK, persist->Load(stream.Get()));
    // Let go before the plug-in is used again, so it cannot depend on the test keeping the stream
    // open.
    stream.Reset();
    EXPECT_EQ(S_OK, plugin->GetHeight(&height));
    // The height attribute of the layout, carried through Save and Load.
    EXPECT_EQ(40, height);

    site.repaints.clear();
    PluginEvent timer = {PE_TIMER};
    EXPECT_EQ(S_OK, plugin->OnEvent(&timer));
    ASSERT_FALSE(site.repaints.empty());
    EXPECT_EQ(7u, site.repaints.back().first);
    EXPECT_EQ(0u, site.repaints.back().second);

    PluginEvent action = {PE_ACTION};
    EXPECT_EQ(S_OK, plugin->OnEvent(&action));
    std::string mark = marks + "/tasks.exe.mark";
    // The program runs in its own process, so its mark may come late. The loop looks up to 4000
    // times, 5 ms apart, which is at least 20 seconds before it gives up.
    for (int i = 0; i < 4000 && !fs::exists(mark); ++i) usleep(5000);
    EXPECT_TRUE(fs::exists(mark)) << "tasks.exe was not opened";

    EXPECT_EQ(S_OK, plugin->SetSite(nullptr));
    // This pointer is a second reference to the same object; it has to go first for the final
    // Release to return 0.
    persist.Reset();
    EXPECT_EQ(0u, plugin.Detach()->Release());
    EXPECT_EQ(1, site.refs);
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(ServerTest, RegisteringTwiceGivesTheSameValues) {
    std::string modulePath = fs::canonical(std::string(HS_BIN_DIR) + "/pennant.so").string();
    // The second round writes over existing keys and must give the same result as the first.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(S_OK, Pennant().registerServer()) << i;
        EXPECT_EQ(TextBytes(u"Pennant Plugin"), Value(kClassKey)) << i;
        std::vector<BYTE> path = Value(kServerKey);
        // Guards the next line: with an empty vector, size / 2 - 1 would wrap round to a huge
        // length.
        ASSERT_GE(path.size(), 2u);
        std::u16string text(reinterpret_cast<const char16_t*>(path.data()), path.size() / 2 - 1);
        // Both sides are made canonical, so links or ".." in the registered path do not matter.
        EXPECT_EQ(modulePath, fs::canonical(hs::ToUtf8(text)).string()) << i;
        EXPECT_EQ(TextBytes(text), path) << "terminated, (length + 1) * 2 bytes";
    }
}

TEST_F(ServerTest, UnregisteringNeedsBothKeys) {
    ASSERT_EQ(S_OK, Pennant().registerServer());
    EXPECT_EQ(S_OK, Pennant().unregisterServer());
    EXPECT_FALSE(KeyExists(kClassKey));
    // The keys are already gone, so a second call has nothing to remove and fails.
    EXPECT_EQ(E_FAIL, Pennant().unregisterServer());

    // With the server subkey gone, the class key stays.
    ASSERT_EQ(S_OK, Pennant().registerServer());
    // Removes just the subkey, which leaves a half-registered class; unregistering must then fail
    // before it touches the class key.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CLASSES_ROOT, kServerKey));
    EXPECT_EQ(E_FAIL, Pennant().unregisterServer());
    EXPECT_TRUE(KeyExists(kClassKey));
}

// The module finds its own file by the address of its code, so a copy under
// another name registers its own path.
// It is loaded here by a relative name, and registers its absolute path.
TEST_F(ServerTest, RenamedModuleRegistersItsOwnPath) {
    std::string dir = hs_test::MakeTempDir("renamed");
    std::string copy = dir + "/tasks-band.so";
    // A copy is a different file to the loader, so it is loaded as a second module with its own
    // code addresses. A link to the original would give the module already loaded.
    fs::copy_file(std::string(HS_BIN_DIR) + "/pennant.so", copy);
    std::string cwd = fs::current_path().string();
    ASSERT_EQ(0, chdir(dir.c_str()));
    Module renamed("./tasks-band.so");
    ASSERT_NE(nullptr, renamed.registerServer) << dlerror();
    // Leaves the directory before registering. A relative path kept from loading would now resolve
    // against the root and miss the file.
    ASSERT_EQ(0, chdir("/"));
    ASSERT_EQ(S_OK, renamed.registerServer());
    std::vector<BYTE> path = Value(kServerKey);
    EXPECT_EQ(TextBytes(hs::ToUtf16(fs::canonical(copy).string())), path);
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(0, chdir(cwd.c_str()));
}

TEST_F(ServerTest, ModuleNamesMatchTheLoadedFile) {
    // Matching ignores case and any directory in front, and .dll, .so or no extension all lead to
    // the loaded pennant.so. The setup has loaded it already, since GetModuleHandleW looks up
    // loaded modules and loads none.
    const char16_t* names[] = {u"pennant.dll", u"PENNANT.DLL", u"Pennant.so", u"\\Windows\\pennant.dll", u"pennant"};
    for (const char16_t* name : names) {
        HMODULE module = GetModuleHandleW(name);
        ASSERT_NE(0u, module) << hs::ToUtf8(name);
        WCHAR path[512];
        DWORD units = GetModuleFileNameW(module, path, 512);
        ASSERT_GT(units, 0u);
        EXPECT_EQ("pennant.so", fs::path(hs::ToUtf8(path)).filename().string()) << hs::ToUtf8(name);
    }
    // Another extension, a mere beginning of the name and a module never loaded all give 0.
    EXPECT_EQ(0u, GetModuleHandleW(u"pennant.exe"));
    EXPECT_EQ(0u, GetModuleHandleW(u"penn.dll"));
    EXPECT_EQ(0u, GetModuleHandleW(u"gnomon-not-loaded.dll"));

    // A buffer too small gets a cut, terminated path and the full size back.
    HMODULE module = GetModuleHandleW(u"pennant.dll");
    WCHAR small[8];
    // Sizes are in 16-bit units: of 8, 7 hold path text and the last one the terminator. A result
    // equal to the buffer size is the sign of a cut path.
    EXPECT_EQ(8u, GetModuleFileNameW(module, small, 8));
    EXPECT_EQ(7u, hs::WideLength(small));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

}  // namespace
