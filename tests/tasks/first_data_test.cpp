// When the tasks band says its first data is there: after the statistics
// thread's first pass has published its counters and made the notification
// they lead to, or once the thread can count nothing at all; never before.
// The application object is made behind a gate the test opens, so that the
// first pass is held back for as long as a case needs it pending.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "platform/taskstore/task_store.h"
#include "tasks/configuration_stream.h"
#include "tasks/statistics_thread.h"
#include "tasks/tasks_plugin.h"
#include "tests/support/test_env.h"
#include "tests/support/test_time.h"
#include "tests/tasks/tasks_plugin_access.h"

namespace {

using Access = TasksPluginTestAccess;

const bool kZoneSet = hs_test::UseTimeZone("Europe/Berlin");

// Long enough for any first pass on a loaded machine; only a fault waits it out.
constexpr DWORD kLongWait = 60000;

// The application object's factory while a test runs: it waits for the gate,
// then makes the real object, or fails when asked to.
struct Gate {
    static inline HANDLE open = 0;
    static inline std::atomic<bool> refuse{false};
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
        WaitForSingleObject(open, kLongWait);
        if (refuse) {
            *ppv = nullptr;
            return E_ACCESSDENIED;
        }
        return hs::CreateTaskStoreApplication(outer, riid, ppv);
    }
};

std::atomic<int> g_notifications{0};

// A configuration stream as Save writes it, in a memory stream at its start.
IStream* ConfigurationStream() {
    std::u16string text =
        u"<pnxml><scheme/><default/><plugin height=\"20\"><label><pendingTasks/></label></plugin></pnxml>";
    text.append(kConfigurationSpareUnits + 1, u'\0');
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(0, TRUE, &stream), S_OK);
    const DWORD head[3] = {1, 4, DWORD(text.size())};
    stream->Write(head, sizeof head, nullptr);
    stream->Write(text.data(), ULONG(text.size() * 2), nullptr);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    return stream;
}

class FirstData : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hs::PinClockToLocalTime(hs_test::OnTheTestDay(10, 0)));
        Gate::open = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Gate::refuse = false;
        ASSERT_TRUE(hs::RegisterBuiltinClass(CLSID_Application, Gate::Create));
        g_notifications = 0;
        hs::SetDataChangeHandler([](const CLSID&) { ++g_notifications; });
        plugin = new TasksPlugin();
    }
    void TearDown() override {
        SetEvent(Gate::open);  // a thread held at the gate could not be stopped
        if (plugin) plugin->Release();
        hs::SetDataChangeHandler(nullptr);
        hs::SetTaskStorePath(nullptr);
        ASSERT_TRUE(hs::RegisterBuiltinClass(CLSID_Application, hs::CreateTaskStoreApplication));
        CloseHandle(Gate::open);
        hs::UnpinClock();
    }

    void Load() {
        IStream* stream = ConfigurationStream();
        EXPECT_EQ(static_cast<IPersistStream*>(plugin)->Load(stream), S_OK);
        stream->Release();
    }
    HRESULT Wait(DWORD milliseconds) {
        IHomeScreenFirstData* firstData = nullptr;
        EXPECT_EQ(static_cast<IHomeScreenPlugin*>(plugin)->QueryInterface(IID_IHomeScreenFirstData,
                                                                          reinterpret_cast<void**>(&firstData)),
                  S_OK);
        if (!firstData) return E_NOINTERFACE;
        const HRESULT hr = firstData->WaitForFirstData(milliseconds);
        firstData->Release();
        return hr;
    }

    TasksPlugin* plugin = nullptr;
};

TEST_F(FirstData, BothTablesGiveTheSameInterface) {
    void* fromPlugin = nullptr;
    void* fromPersist = nullptr;
    ASSERT_EQ(static_cast<IHomeScreenPlugin*>(plugin)->QueryInterface(IID_IHomeScreenFirstData, &fromPlugin), S_OK);
    ASSERT_EQ(static_cast<IPersistStream*>(plugin)->QueryInterface(IID_IHomeScreenFirstData, &fromPersist), S_OK);
    EXPECT_EQ(fromPlugin, fromPersist);
    static_cast<IUnknown*>(fromPlugin)->Release();
    static_cast<IUnknown*>(fromPersist)->Release();
}

// Before any Load no thread runs, so nothing is coming.
TEST_F(FirstData, ReadyWithoutALoad) { EXPECT_EQ(Wait(0), S_OK); }

struct StoreCase {
    const char* name;
    const char* store;     // under the test's folder; "" for the fixture week
    const char* calendar;  // written there first, when not null
    bool refused;          // the application object cannot be made
    int notifications;     // made by the time the band says ready
    TaskStats counters;
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

class FirstDataOfAStore : public FirstData, public testing::WithParamInterface<StoreCase> {};

// Pending while the first pass is held back; ready once it is over, with the
// counters published and their notification made (a store with tasks), or
// with nothing to tell (an empty store, or one that cannot be counted).
TEST_P(FirstDataOfAStore, IsPendingUntilTheFirstPassIsOverAndItsNotificationMade) {
    const StoreCase& c = GetParam();
    std::string path = HS_TEST_DATA_DIR "/ics/week.ics";
    if (*c.store) {
        path = hs_test::MakeTempDir("first_data") + "/" + c.store;
        if (c.calendar) hs_test::WriteFile(path, c.calendar);
    }
    hs::SetTaskStorePath(path.c_str());
    Gate::refuse = c.refused;
    Load();
    EXPECT_EQ(Wait(0), S_FALSE);
    EXPECT_EQ(Wait(1), S_FALSE) << "a short wait ends pending too";

    SetEvent(Gate::open);
    ASSERT_EQ(Wait(kLongWait), S_OK);
    EXPECT_EQ(g_notifications, c.notifications);
    TaskStats counters = ReadTaskStats(&Access::Stats(*plugin));
    EXPECT_EQ(std::memcmp(&counters, &c.counters, sizeof counters), 0);
    EXPECT_EQ(Wait(0), S_OK) << "it stays ready";
}

INSTANTIATE_TEST_SUITE_P(
    Stores, FirstDataOfAStore,
    testing::Values(StoreCase{"WithTasks", "", nullptr, false, 1, {9, 3, 2, 3, 2, 1}},
                    StoreCase{
                        "Empty", "empty.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n", false, 0, {}},
                    StoreCase{"Missing", "none.ics", nullptr, false, 0, {}},
                    StoreCase{"NoApplication", "", nullptr, true, 0, {}}),
    [](const testing::TestParamInfo<StoreCase>& i) { return std::string(i.param.name); });

// A second Load counts anew: the first one's answer does not stand for it.
TEST_F(FirstData, ASecondLoadIsPendingAgainUntilItsOwnFirstPass) {
    hs::SetTaskStorePath(HS_TEST_DATA_DIR "/ics/week.ics");
    SetEvent(Gate::open);
    Load();
    ASSERT_EQ(Wait(kLongWait), S_OK);
    ResetEvent(Gate::open);
    Load();
    EXPECT_EQ(Wait(0), S_FALSE);
    SetEvent(Gate::open);
    EXPECT_EQ(Wait(kLongWait), S_OK);
    EXPECT_EQ(g_notifications, 2) << "each load's first pass published the counters over zeros";
}

}  // namespace
