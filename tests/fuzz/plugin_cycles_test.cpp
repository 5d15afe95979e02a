// Hard use of both plug-ins through their modules, the way a home screen that
// reloads its layout over and over uses them: many full life cycles in one
// process must leave no file descriptor, thread or memory behind, and each
// teardown must end the plug-in's thread at once rather than wait out its
// period.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "host/home_screen.h"
#include "platform/com/automation.h"
#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/shell.h"
#include "platform/taskstore/task_store.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/fake_site.h"
#include "tests/support/plugin_objects.h"
#include "tests/support/test_env.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live heap bytes (its header is not always
// installed with the compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr CLSID kTasksClsid = {0x5A1C7E30, 0x2B4D, 0x4F6A, {0x9C, 0x81, 0x3E, 0x0D, 0x7B, 0x26, 0xA9, 0x45}};
constexpr CLSID kClockClsid = {0xC3F09B14, 0x6E52, 0x4D87, {0xA2, 0xB6, 0x70, 0x19, 0xE4, 0xD5, 0xC8, 0xF2}};

constexpr int kCycles = 1000;
constexpr int kWarmUpCycles = 50;  // caches (fonts, glyphs, locale) fill here
// Live heap may grow by this much over the measured cycles: caches that are
// bounded, never a per-cycle loss (1000 cycles of even 1 KiB would be more).
constexpr int64_t kHeapGrowthBound = 512 * 1024;
// A teardown that waited for the worker's next wake-up would take seconds (the
// statistics pass comes every 5 s, the clock's every minute); the bound sits
// far below that and far above a loaded machine's scheduling delays.
constexpr auto kTeardownBound = std::chrono::milliseconds(2000);

size_t EntriesIn(const char* folder) {
    size_t count = 0;
    if (DIR* dir = opendir(folder)) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
    }
    return count;
}

size_t OpenFileDescriptors() { return EntriesIn("/proc/self/fd"); }
size_t Threads() { return EntriesIn("/proc/self/task"); }

// A thread whose handle has signalled its end may still be leaving the
// kernel's list for a moment: wait (up to a second) for the count to come
// down to `limit`, and return it.
size_t ThreadsSettledTo(size_t limit) {
    size_t count = Threads();
    for (int i = 0; i < 200 && count > limit; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = Threads();
    }
    return count;
}

// Bytes the program holds on the heap now (freed blocks that the sanitizer
// keeps in quarantine do not count).
int64_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<int64_t>(mallinfo2().uordblks);
#endif
}

class Module {
public:
    explicit Module(const char* file) {
        m_handle = dlopen((std::string(HS_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle) m_getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(m_handle, "DllGetClassObject"));
    }
    ~Module() {
        if (m_handle) dlclose(m_handle);
    }
    hs::ComPtr<IHomeScreenPlugin> Create(REFCLSID clsid) const {
        return hs::ComPtr<IHomeScreenPlugin>(hs_test::CreateThroughFactory(m_getClassObject, clsid));
    }
    bool Loaded() const { return m_getClassObject != nullptr; }

private:
    void* m_handle = nullptr;
    DllGetClassObjectFn m_getClassObject = nullptr;
};

using hs_test::PersistOf;
using hs_test::RecordingSite;
using hs_test::SelectNode;

struct CycleFigures {
    std::chrono::steady_clock::duration slowestTeardown{};
    int failures = 0;
};

// One life cycle as the host runs it: create, site, Initialize, Save, a new
// object, site, Load, height, paint both states, the repaint events, site
// dropped, release (the teardown, which is timed).
void OneCycle(const Module& module, REFCLSID clsid, IXMLDOMNode* plugin, IXMLDOMNode* defaults, HDC dc,
              RecordingSite* site, CycleFigures* figures) {
    hs::ComPtr<IStream> stream;
    CreateStreamOnHGlobal(0, TRUE, stream.Out());
    hs::ComPtr<IHomeScreenPlugin> first = module.Create(clsid);
    hs::ComPtr<IHomeScreenPlugin> second = module.Create(clsid);
    if (!stream || !first || !second) {
        ++figures->failures;
        return;
    }
    first->SetSite(site);
    hs::ComPtr<IPersistStream> persist(PersistOf(first.Get()));
    bool ok = first->Initialize(7, plugin, defaults) == S_OK && persist->Save(stream.Get(), TRUE) == S_OK;
    persist.Reset();
    first->SetSite(nullptr);
    first.Reset();

    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    second->SetSite(site);
    persist = hs::ComPtr<IPersistStream>(PersistOf(second.Get()));
    ok = ok && persist->Load(stream.Get()) == S_OK;
    persist.Reset();
    stream.Reset();
    LONG height = 0;
    second->GetHeight(&height);
    ok = ok && height > 0;
    for (BOOL selected : {FALSE, TRUE}) {
        PluginEvent paint = {PE_PAINT, dc, selected, {0, 0, 240, std::clamp<LONG>(height, 1, 200)}};
        ok = ok && second->OnEvent(&paint) == S_OK;
    }
    for (UINT code : {PE_SYSCOLORCHANGE, PE_TIMER, PE_DATACHANGE}) {
        PluginEvent event = {code, 0, FALSE, {}};
        second->OnEvent(&event);
    }
    second->SetSite(nullptr);
    auto before = std::chrono::steady_clock::now();
    second.Reset();
    figures->slowestTeardown = std::max(figures->slowestTeardown, std::chrono::steady_clock::now() - before);
    if (!ok) ++figures->failures;
}

struct StressCase {
    const char* name;
    const char* module;
    CLSID clsid;
    const char16_t* layout;
};

const StressCase kCases[] = {
    {"Tasks", "pennant.so", kTasksClsid,
     u"<home><scheme><color name='COLOR_HOMETEXT' value='#102030'/></scheme>"
     u"<default font-face='DejaVu Sans' font-size='12' fgcolor='COLOR_HOMETEXT' b-border-width='1'>"
     u"<format state='selected' bgcolor='#3060C0' fgcolor='#FFFFFF'/></default>"
     u"<plugin clsid='{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}' height='40'>"
     u"<label y='0'><text font-weight='bold'><pendingTasks/> tasks</text> pending</label>"
     u"<label y='19' halign='right'><icon filename='icons/overdue.gif' padding-right='2'/>"
     u"<todaysTasks/> today, <overdueTasks/> overdue<icon filename='icons/tasks.ico' iconsize='small'/></label>"
     u"</plugin></home>"},
    {"Clock", "gnomon.so", kClockClsid,
     u"<home><default fgcolor='#1C2430' padding-left='4'/>"
     u"<plugin clsid='{C3F09B14-6E52-4D87-A2B6-7019E4D5C8F2}' height='64' font-size='14'>"
     u"<analogueclock radius='30' hand-center='32,32'>"
     u"<hourhand lengthscale='55' widthscale='9'/><minutehand lengthscale='80' widthscale='6'/>"
     u"</analogueclock><clock mode='24' x='70' y='8'/><date mode='long' x='70' y='30'/>"
     u"</plugin></home>"},
};

void PrintTo(const StressCase& c, std::ostream* out) { *out << c.name; }

// The tasks band counts a real store (so each object's thread has a pass to
// make and a change to announce) and shows icons from the home folder.
class PluginCycles : public ::testing::TestWithParam<StressCase> {
protected:
    void SetUp() override {
        const char* data = getenv("HOMESCREEN_DATA");
        ASSERT_NE(data, nullptr);
        for (const char* icon : {"icons/overdue.gif", "icons/tasks.ico"}) {
            hs_test::WriteFile(std::string(data) + "/Home/" + icon,
                               hs_test::ReadFile(std::string(HS_SOURCE_DIR "/examples/data/Home/") + icon));
        }
        hs::SetTaskStorePath(HS_TEST_DATA_DIR "/ics/week.ics");
        hs::SetDataChangeHandler([this](const CLSID&) { ++notifications; });
    }
    void TearDown() override {
        hs::SetDataChangeHandler(nullptr);
        hs::SetTaskStorePath(nullptr);
    }
    std::atomic<int> notifications{0};
};

TEST_P(PluginCycles, ThousandLifeCyclesLeaveNothingBehind) {
    const StressCase& c = GetParam();
    Module module(c.module);
    ASSERT_TRUE(module.Loaded()) << dlerror();

    hs::ComPtr<IXMLDOMDocument> document;
    ASSERT_EQ(hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, document.OutVoid()), S_OK);
    hs::BstrPtr xml(SysAllocString(c.layout));
    VARIANT_BOOL parsed = VARIANT_FALSE;
    ASSERT_EQ(document->loadXML(xml.Get(), &parsed), S_OK);
    hs::ComPtr<IXMLDOMNode> plugin(SelectNode(document.Get(), u"/*/plugin"));
    hs::ComPtr<IXMLDOMNode> defaults(SelectNode(document.Get(), u"/*/default"));
    ASSERT_TRUE(plugin && defaults);

    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 240, 200);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RecordingSite site;

    CycleFigures figures;
    for (int i = 0; i < kWarmUpCycles; ++i)
        OneCycle(module, c.clsid, plugin.Get(), defaults.Get(), dc, &site, &figures);
    const size_t fds = OpenFileDescriptors();
    const size_t threads = ThreadsSettledTo(1);  // the test's own thread, once the last one has left
    const int64_t heap = LiveHeapBytes();
    for (int i = kWarmUpCycles; i < kCycles; ++i)
        OneCycle(module, c.clsid, plugin.Get(), defaults.Get(), dc, &site, &figures);
    const int64_t heapGrowth = LiveHeapBytes() - heap;

    EXPECT_EQ(figures.failures, 0);
    EXPECT_EQ(OpenFileDescriptors(), fds);
    EXPECT_LE(ThreadsSettledTo(threads), threads);
    EXPECT_LT(heapGrowth, kHeapGrowthBound);
    EXPECT_LT(figures.slowestTeardown, kTeardownBound);
    EXPECT_EQ(site.References(), 1u);  // every reference on the site given back
    RecordProperty("heap_growth_bytes", std::to_string(heapGrowth));
    RecordProperty("slowest_teardown_us",
                   std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(figures.slowestTeardown).count()));
    printf("%s: %d cycles, heap growth %lld bytes, slowest teardown %lld us, fds %zu, threads %zu\n", c.name, kCycles,
           static_cast<long long>(heapGrowth),
           static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(figures.slowestTeardown).count()),
           fds, threads);

    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

INSTANTIATE_TEST_SUITE_P(BothPlugins, PluginCycles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StressCase>& info) { return info.param.name; });

}  // namespace
