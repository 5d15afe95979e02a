// The clock plug-in object through gnomon.so's exports.
#include "clock/clock_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "clock/repaint_schedule.h"
#include "clock_test_support.h"
#include "gnomon_module.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

using namespace clock_test;

// Copies the bytes because a string's data need not be aligned for an int32_t. The caller must
// leave four bytes after the offset; it is not checked here.
int32_t Int32At(const std::string& bytes, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Pins the saved layout as well as the defaults. The record is 732 bytes long and other tests read
// it at fixed offsets, so adding or moving a field breaks them and the streams already saved.
TEST(GnomonObject, DefaultsAndPersistenceSizes) {
    hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
    ASSERT_NE(plugin.Get(), nullptr);
    LONG height = 0;
    EXPECT_EQ(plugin->GetHeight(&height), S_OK);
    EXPECT_EQ(height, 64);
    BOOL selectable = TRUE;
    EXPECT_EQ(plugin->GetSelectability(&selectable), S_OK);
    EXPECT_FALSE(selectable);

    hs::ComPtr<IPersistStream> persist = PersistOf(plugin.Get());
    ULARGE_INTEGER size = {};
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 732u);
    CLSID clsid = {};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kGnomonClsid);
    // For IsDirty, S_OK means there are changes to save; S_FALSE would mean none. A new object
    // counts as changed.
    EXPECT_EQ(persist->IsDirty(), S_OK);

    TestStream stream;
    EXPECT_EQ(persist->Save(&stream, TRUE), S_OK);
    ASSERT_EQ(stream.Bytes().size(), 732u);
    // 0x40 is the default height 64, low byte first. The length is given because the string would
    // otherwise end at its first zero byte.
    EXPECT_EQ(stream.Bytes().substr(0, 4), std::string("\x40\0\0\0", 4));
    EXPECT_EQ(Int32At(stream.Bytes(), 720), 1);  // border width
    // A stream that takes fewer bytes: still S_OK.
    TestStream full("", 100);
    EXPECT_EQ(persist->Save(&full, FALSE), S_OK);
    EXPECT_EQ(full.Bytes().size(), 100u);
}

// The persistence interfaces live at a second address inside the same object, so each answer is
// compared with the pointer it must equal. The order of releases at the end matters: the last
// count is zero just when no other reference is left.
TEST(GnomonObject, InterfacesAndTheirIdentity) {
    hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
    const struct {
        const IID* iid;
        bool primary;
    } answered[] = {{&IID_IUnknown, true},
                    {&IID_IObjectWithSite, true},
                    {&IID_IHomeScreenPlugin, true},
                    {&IID_IPersist, false},
                    {&IID_IPersistStream, false}};
    hs::ComPtr<IPersistStream> persist = PersistOf(plugin.Get());
    for (const auto& a : answered) {
        hs::ComPtr<IUnknown> answer;
        EXPECT_EQ(plugin->QueryInterface(*a.iid, answer.OutVoid()), S_OK);
        EXPECT_EQ(static_cast<void*>(answer.Get()),
                  a.primary ? static_cast<void*>(plugin.Get()) : static_cast<void*>(persist.Get()));
    }
    // The persistence interface's IUnknown is the object's.
    hs::ComPtr<IUnknown> unknown;
    EXPECT_EQ(persist->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(plugin.Get()));
    unknown.Reset();
    // A non-null start value, so the check below proves that a refused query writes null instead
    // of leaving the pointer as it was.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(plugin->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    persist.Reset();
    // Detach gives up the pointer without releasing it, so the test makes the final Release itself
    // and can read the count it returns. With the object gone, the module reports that it may be
    // unloaded.
    EXPECT_EQ(plugin.Detach()->Release(), 0u);
    EXPECT_EQ(GnomonCanUnloadNow()(), S_OK);
}

TEST(GnomonObject, InitializeSaveLoadCarriesTheSettings) {
    hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(u"<plugin height=\"80\"><clock mode=\"24\" x=\"3\"/></plugin>");
    LONG height = 0;
    plugin->GetHeight(&height);
    EXPECT_EQ(height, 80);
    hs::ComPtr<IPersistStream> persist = PersistOf(plugin.Get());
    TestStream again;
    persist->Save(&again, TRUE);
    // Offsets into the saved record: mode "24" is stored as type 2.
    EXPECT_EQ(Int32At(again.Bytes(), 584), 2);  // clock type
    EXPECT_EQ(Int32At(again.Bytes(), 588), 3);  // clock x
}

TEST(GnomonObject, ShortStreamKeepsTheRestAndStillLoads) {
    // Internals: the object's record, font and worker.
    hs::ComPtr<ClockPlugin> plugin(new ClockPlugin);
    // Initialize fills the record first, so a field the short stream does not reach has a
    // recognisable value, the radius 20, to keep.
    ClockXml xml(u"<plugin><analogueclock radius=\"20\"/></plugin>");
    plugin->Initialize(1, xml.Plugin(), xml.Default());
    // Six bytes: four replace the height with 0x63, which is 99, and two replace the low half of
    // the centre's x. Its default 32 has a zero upper half, so the result is exactly 5.
    TestStream stream(std::string("\x63\0\0\0\x05\0", 6));
    EXPECT_EQ(plugin->Load(&stream), S_OK);
    EXPECT_EQ(plugin->Settings().m_height, 99);
    EXPECT_EQ(plugin->Settings().m_analogueClockCentre_x, 5);  // the two bytes read over 32
    EXPECT_EQ(plugin->Settings().m_analogueclockRadius, 20);   // not read: kept
    // A short read does not cut the load short: the font is still made and the worker started.
    EXPECT_NE(plugin->Settings().m_font, 0u);
    EXPECT_TRUE(plugin->WorkerRunning());
}

TEST(GnomonObject, AHandleFromTheStreamIsNeverUsed) {
    // A live font of the test's own, whose handle a stream happens to hold.
    LOGFONTW lf = {};
    HFONT foreign = CreateFontIndirectW(&lf);
    ASSERT_NE(foreign, 0u);
    ClockSettings record;
    record.m_font = foreign;
    std::string bytes(reinterpret_cast<const char*>(&record), sizeof(record));

    // The second round loads twice into one object, because a second load has to dispose of the
    // font from the first. If the streamed handle had been kept, that step or the final release
    // would delete the test's font.
    for (int loads = 1; loads <= 2; ++loads) {
        hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
        hs::ComPtr<IPersistStream> persist = PersistOf(plugin.Get());
        for (int i = 0; i < loads; ++i) {
            TestStream stream(bytes);
            EXPECT_EQ(persist->Load(&stream), S_OK);
        }
        TestStream saved;
        persist->Save(&saved, TRUE);
        // Offset 712 holds the font field; the saved value must be the object's own font, not the
        // one read from the stream.
        EXPECT_NE(static_cast<HFONT>(Int32At(saved.Bytes(), 712)), foreign);
        persist.Reset();
        plugin.Reset();
        EXPECT_EQ(GetObjectType(foreign), static_cast<DWORD>(OBJ_FONT)) << "loads " << loads;
    }
    DeleteObject(foreign);
}

// Follows the site through its whole life: none, set, cleared, refused. The reference counts show
// that the plug-in holds one reference while the site is set and gives it back afterwards.
TEST(GnomonObject, SiteAndRepaintRequests) {
    hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(u"<plugin/>");
    PluginEvent dataChange = {};
    dataChange.code = PE_DATACHANGE;
    // No site: nothing but the trace.
    EXPECT_EQ(plugin->OnEvent(&dataChange), S_OK);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(plugin->GetSite(IID_IHomeScreenSite, &out), E_FAIL);

    hs_test::RecordingSite site;
    EXPECT_EQ(plugin->SetSite(&site), S_OK);
    // One reference is the test's own, the other the plug-in's.
    EXPECT_EQ(site.References(), 2u);
    EXPECT_EQ(plugin->OnEvent(&dataChange), S_OK);
    EXPECT_EQ(site.requests, 1);
    EXPECT_EQ(site.lastFlags, 2u);
    hs::ComPtr<IUnknown> held;
    EXPECT_EQ(plugin->GetSite(IID_IUnknown, held.OutVoid()), S_OK);
    EXPECT_EQ(held.Get(), static_cast<IUnknown*>(&site));
    // Gives back the reference GetSite added; otherwise the count of 1 expected after clearing the
    // site would be 2.
    held.Reset();

    // Other events ask for nothing; unknown codes are fine too.
    for (UINT code : {0u, 1u, 3u, 4u, 99u}) {
        PluginEvent event = {};
        event.code = code;
        EXPECT_EQ(plugin->OnEvent(&event), S_OK);
    }
    EXPECT_EQ(site.requests, 1);

    EXPECT_EQ(plugin->SetSite(nullptr), S_OK);
    EXPECT_EQ(site.References(), 1u);
    plugin->OnEvent(&dataChange);
    EXPECT_EQ(site.requests, 1);

    // An object that is no site: refused, nothing held.
    TestStream notASite;
    // A stream object does not answer for the site interface, so SetSite passes the refusal on and
    // GetSite then finds nothing.
    EXPECT_EQ(plugin->SetSite(&notASite), E_NOINTERFACE);
    EXPECT_EQ(plugin->GetSite(IID_IUnknown, &out), E_FAIL);
}

TEST(GnomonObject, TheRepaintRequestCarriesThePluginId) {
    ClockXml xml(u"<plugin/>");
    hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
    plugin->Initialize(0x1234, xml.Plugin(), xml.Default());
    hs_test::RecordingSite site;
    plugin->SetSite(&site);
    PluginEvent dataChange = {};
    dataChange.code = PE_DATACHANGE;
    plugin->OnEvent(&dataChange);
    EXPECT_EQ(site.lastId, 0x1234u);
    // The site was declared after the plug-in and is destroyed before it, so the plug-in must let
    // go of it here or it would later release an object that no longer exists.
    plugin->SetSite(nullptr);
}

TEST(GnomonWorker, OneWorkerPerObjectEndedWithinItsWait) {
    // Waits for threads of earlier tests to finish, so that the baseline does not count one that
    // is about to end.
    int before = SettledThreadCount();
    hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
    hs::ComPtr<IPersistStream> persist = PersistOf(plugin.Get());
    EXPECT_EQ(ThreadCount(), before);  // nothing runs before Load
    TestStream first(std::string(732, '\0'));
    persist->Load(&first);
    EXPECT_EQ(ThreadCount(), before + 1);
    TestStream second(std::string(732, '\0'));
    persist->Load(&second);
    // Loading again must leave one worker, not add a second.
    EXPECT_EQ(ThreadCount(), before + 1);
    persist.Reset();
    // The worker is waiting out its minute; the release ends it now (a wait
    // for the minute would stall this test for sixty seconds each time).
    plugin.Reset();
    EXPECT_TRUE(ThreadCountSettlesAt(before));
}

// A clock object with plug-in id 42, its worker started with the period,
// its requests going to the site; true once `requests` good ones came.
bool WorkerAsks(hs::ComPtr<ClockPlugin>& plugin, hs_test::RecordingSite& site, DWORD periodMs, int requests,
                int boundMs) {
    plugin = hs::ComPtr<ClockPlugin>(new ClockPlugin);
    // The period must be set before Load, which starts the worker. The site is also set before
    // Load, so it is already there at the worker's first turn.
    plugin->SetWorkerPeriodForTesting(periodMs);
    ClockXml xml(u"<plugin/>");
    plugin->Initialize(42, xml.Plugin(), xml.Default());
    plugin->SetSite(&site);
    TestStream stream(std::string(732, '\0'));
    plugin->Load(&stream);
    // Polls in steps of a millisecond and stops early once enough requests came. The bound counts
    // steps, so on a busy machine the real wait can be longer.
    for (int i = 0; i < boundMs && site.matching < requests; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return site.matching >= requests;
}

TEST(GnomonWorker, AsksForARepaintEachPeriodWhileASiteIsHeld) {
    hs::ComPtr<ClockPlugin> plugin;
    // Counts requests from the worker's thread: good ones name the object
    // with the repaint flags.
    hs_test::RecordingSite site(42, 2);
    EXPECT_TRUE(WorkerAsks(plugin, site, 1, 3, 5000));
    // Without a site the worker asks nobody, and the dropped site is released.
    plugin->SetSite(nullptr);
    int seen = site.matching;
    // About twenty periods of the 1 ms worker, enough for a stray request to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(site.matching, seen);
    EXPECT_EQ(site.others, 0);
    EXPECT_EQ(site.References(), 1u);
}

// The wait is the period minus the time already passed in it, never 0: exactly on a turn a whole
// period is waited, so one turn is not served twice. Before 1970 the remainder must be rounded
// down: for -1 it is 59999, which leaves 1, whereas the plain C++ remainder would be -1.
TEST(GnomonWorker, WakesAtTheTurnOfTheMinute) {
    constexpr int64_t k12h34 = (12 * 60 + 34) * 60000LL;  // 1970-01-01 12:34 UTC
    struct Case {
        const char* name;
        int64_t now;
        DWORD period;
        DWORD wait;
    } cases[] = {
        {"half a minute in", k12h34 + 30000, 60000, 30000},
        {"on the turn: a whole minute", k12h34, 60000, 60000},
        {"the minute's last millisecond", k12h34 + 59999, 60000, 1},
        {"before 1970", -1, 60000, 1},
        {"before 1970, on a turn", -120000, 60000, 60000},
        {"a period of one millisecond", k12h34 + 123, 1, 1},
        {"a period of none counts as one", k12h34 + 123, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(MillisecondsToNextTurn(c.now, c.period), c.wait) << c.name;
}

// Started 100 ms before the minute changes, the worker with its real period
// asks at the change, not a minute after its start.
TEST(GnomonWorker, AsksForARepaintAsTheMinuteChanges) {
    // 12:34:59.9 on a clock that keeps running, so the turn of the minute comes 100 ms later.
    hs::PinClock((12 * 60 + 34) * 60000LL + 59900, /*running=*/true);
    hs::ComPtr<ClockPlugin> plugin;
    hs_test::RecordingSite site(42, 2);
    // The bound of 20000 polls is well short of a minute when the sleeps are near their nominal
    // length, so a worker that waited a full period from its start would normally miss it.
    EXPECT_TRUE(WorkerAsks(plugin, site, kMinuteWorkerPeriodMs, 1, 20000));
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    EXPECT_EQ(now.wMinute, 35) << "the request came in the new minute";
    plugin->SetSite(nullptr);
    hs::UnpinClock();
}

// Creates, loads and releases the object again and again, so that even a rare leak adds up.
// Afterwards the thread count, the site's references and the module's own count must all be back
// where they began.
TEST(GnomonWorker, HundredCyclesLeaveNoThread) {
    int before = SettledThreadCount();
    hs_test::RecordingSite site;
    for (int i = 0; i < 100; ++i) {
        hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
        plugin->SetSite(&site);
        hs::ComPtr<IPersistStream> persist = PersistOf(plugin.Get());
        TestStream stream(std::string(732, '\0'));
        persist->Load(&stream);
        // Both references must go for the object to be destroyed in this round: this one here and
        // the plug-in pointer at the end of the loop body.
        persist.Reset();
        plugin->SetSite(nullptr);
    }
    EXPECT_TRUE(ThreadCountSettlesAt(before));
    EXPECT_EQ(site.References(), 1u);
    EXPECT_EQ(GnomonCanUnloadNow()(), S_OK);
}

}  // namespace
