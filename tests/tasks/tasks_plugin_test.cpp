// The tasks plug-in object's own duties: launching its target on the action
// key and tearing down in order, without outliving its statistics thread.
#include "tasks/tasks_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/image_cache.h"
#include "platform/base/handle_table.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "server/server_frame.h"
#include "tests/support/marked_programs.h"
#include "tests/support/test_env.h"
#include "tests/tasks/tasks_plugin_access.h"

namespace fs = std::filesystem;

namespace {

using Access = TasksPluginTestAccess;

class TasksPluginLaunchTest : public ::testing::Test {
protected:
    // A program that records its name and arguments in the mark folder.
    void AddProgram(const std::string& name) {
        std::string path =
            hs_test::WriteFile(m_programs.Bin() + "/" + name,
                               "#!/bin/sh\necho \"$#\" > \"$HS_MARK_DIR/run.partial\"\n"
                               "mv \"$HS_MARK_DIR/run.partial\" \"$HS_MARK_DIR/$(basename \"$0\").mark\"\n");
        chmod(path.c_str(), 0755);
    }
    // Waits for a program's mark; the launch is not waited for by the plug-in.
    std::string WaitForMark(const std::string& name) {
        std::string path = m_programs.MarkDir() + "/" + name + ".mark";
        for (int i = 0; i < 4000 && !fs::exists(path); ++i) Sleep(5);
        return fs::exists(path) ? hs_test::ReadFile(path) : "(never ran)";
    }

    hs_test::MarkedPrograms m_programs{true};  // the scripts need the system's shell tools
};

TEST_F(TasksPluginLaunchTest, ActionOpensTheWholeLaunchTarget) {
    const char16_t* targets[] = {u"tasks.exe", u"my tasks; rm -rf x"};
    for (const char16_t* target : targets) {
        std::string name = hs::ToUtf8(target);
        AddProgram(name);
        hs::ComPtr<TasksPlugin> plugin(new TasksPlugin);
        hs::CopyWide(Access::LaunchTarget(*plugin.Get()), kLaunchTargetCapacity, target);
        PluginEvent action = {PE_ACTION};
        EXPECT_EQ(S_OK, plugin->OnEvent(&action));
        EXPECT_EQ("0\n", WaitForMark(name)) << name << ": run with no arguments";
    }
    // Only the named programs ran; "my" and "rm" were never looked for.
    EXPECT_EQ(std::vector<std::string>({"my tasks; rm -rf x.mark", "tasks.exe.mark"}), m_programs.Marks());
}

// The launch holds no handle once the action has returned, while the
// program may still run: none waits for it to end.
TEST_F(TasksPluginLaunchTest, LaunchLeavesNoHandleOpen) {
    hs_test::WriteFile(m_programs.Bin() + "/slow-tasks", "#!/bin/sh\nsleep 2\n");
    chmod((m_programs.Bin() + "/slow-tasks").c_str(), 0755);
    AddProgram("tasks");
    const std::string entry = hs_test::WriteFile(m_programs.Bin() + "/org.example.Tasks.desktop",
                                                 "[Desktop Entry]\nType=Application\nName=Tasks\nExec=" +
                                                     m_programs.Bin() + "/slow-tasks\n");
    const std::u16string targets[] = {u"slow-tasks", u"slow-tasks --today", hs::ToUtf16(entry), u"tasks"};
    for (const std::u16string& target : targets) {
        hs::ComPtr<TasksPlugin> plugin(new TasksPlugin);
        hs::CopyWide(Access::LaunchTarget(*plugin.Get()), kLaunchTargetCapacity, target.c_str());
        const size_t handles = hs::LiveHandleCount();
        PluginEvent action = {PE_ACTION};
        EXPECT_EQ(S_OK, plugin->OnEvent(&action));
        EXPECT_EQ(handles, hs::LiveHandleCount()) << hs::ToUtf8(target);
    }
    EXPECT_EQ("0\n", WaitForMark("tasks"));
}

TEST_F(TasksPluginLaunchTest, FailedLaunchLeavesNoTrace) {
    size_t handles = hs::LiveHandleCount();
    hs::ComPtr<TasksPlugin> plugin(new TasksPlugin);
    hs::CopyWide(Access::LaunchTarget(*plugin.Get()), kLaunchTargetCapacity, u"no-such-program.exe");
    PluginEvent action = {PE_ACTION};
    EXPECT_EQ(S_OK, plugin->OnEvent(&action));
    Access::LaunchTarget(*plugin.Get())[0] = 0;
    EXPECT_EQ(S_OK, plugin->OnEvent(&action));
    EXPECT_EQ(0u, plugin.Detach()->Release());
    EXPECT_EQ(handles, hs::LiveHandleCount());
}

// A stand-in statistics thread: uses the object until the stop event, then
// lingers a little before it ends, notifying the host all along.
struct ThreadWatch {
    std::atomic<bool> ended{false};
    std::atomic<int> notified{0};
};
ThreadWatch g_watch;

DWORD StandInStatistics(LPVOID p) {
    auto* plugin = static_cast<TasksPlugin*>(p);
    while (WaitForSingleObject(Access::Statistics(*plugin).StopEvent(), 1) == WAIT_TIMEOUT) {
        Access::Stats(*plugin).pending += 1;
        SHNotifyPluginDataChange(&CLSID_TasksPlugin);
    }
    Sleep(30);
    Access::Stats(*plugin).completed = 1;  // still the object's memory: teardown must not have freed it
    g_watch.ended = true;
    return 0;
}

TEST(TasksPluginTeardownTest, WaitsForTheStatisticsThreadThenFreesWhatItOwns) {
    hs::SetDataChangeHandler([](const CLSID&) { ++g_watch.notified; });
    LONG objects = ModuleObjectCount;

    hs::ComPtr<TasksPlugin> plugin(new TasksPlugin);
    EXPECT_EQ(objects + 1, ModuleObjectCount);
    Access::Text(*plugin.Get()).reset(new WCHAR[8]{u'<', u'p', u'n', u'x', u'm', u'l', u'>', 0});
    Access::TextLength(*plugin.Get()) = 7;
    Access::NodeHeap(*plugin.Get()).Reset(HeapCreate(HEAP_NO_SERIALIZE, 0, 0));
    ASSERT_NE(nullptr, HeapAlloc(Access::NodeHeap(*plugin.Get()).Get(), HEAP_ZERO_MEMORY, sizeof(TemplateNode)));
    HANDLE heap = Access::NodeHeap(*plugin.Get()).Get();
    LOGFONTW description = {};
    description.lfHeight = -12;
    hs::CopyWide(description.lfFaceName, LF_FACESIZE, u"DejaVu Sans");
    HFONT font = CreateFontIndirectW(&description);
    ASSERT_NE(0u, font);
    Access::Fonts(*plugin.Get()).entries[0] = {&description, hs::GdiObject(font)};
    Access::Fonts(*plugin.Get()).entries[1] = {nullptr, hs::GdiObject()};  // an empty entry is skipped
    Access::Fonts(*plugin.Get()).count = 2;
    Access::Images(*plugin.Get()).reset(new ImageCache);
    Access::Images(*plugin.Get())->Create(IMAGE_TYPE_GIF);
    Access::LayoutBuilt(*plugin.Get()) = true;
    hs::WorkerThread& statistics = Access::Statistics(*plugin.Get());
    statistics.Start(StandInStatistics, plugin.Get());
    ASSERT_NE(0u, statistics.Thread());
    HANDLE event = statistics.StopEvent(), thread = statistics.Thread();
    for (int i = 0; i < 20000 && g_watch.notified.load() < 3; ++i) Sleep(1);
    EXPECT_GE(g_watch.notified.load(), 3);

    EXPECT_EQ(0u, plugin.Detach()->Release());
    EXPECT_TRUE(g_watch.ended.load()) << "the thread ended before the object went";
    EXPECT_EQ(nullptr, hs::LookupHandle(font, hs::HandleKind::Font));
    EXPECT_EQ(nullptr, hs::LookupHandle(heap, hs::HandleKind::Heap));
    EXPECT_EQ(nullptr, hs::LookupHandle(event, hs::HandleKind::Any));
    EXPECT_EQ(nullptr, hs::LookupHandle(thread, hs::HandleKind::Any));
    EXPECT_EQ(objects, ModuleObjectCount);
    hs::SetDataChangeHandler(nullptr);
}

TEST(TasksPluginTeardownTest, ImageCacheOfAFailedLoadIsFreedToo) {
    hs::ComPtr<TasksPlugin> plugin(new TasksPlugin);
    Access::Images(*plugin.Get()).reset(new ImageCache);  // layoutBuilt stays false
    EXPECT_EQ(0u, plugin.Detach()->Release());            // the leak check sees what stayed
}

TEST(TasksPluginTeardownTest, NeverLoadedObjectReleasesNothingElse) {
    size_t handles = hs::LiveHandleCount();
    hs::ComPtr<TasksPlugin> plugin(new TasksPlugin);
    EXPECT_EQ(2u, plugin->AddRef());
    EXPECT_EQ(1u, plugin->Release());
    EXPECT_EQ(0u, plugin.Detach()->Release());
    EXPECT_EQ(handles, hs::LiveHandleCount());
}

}  // namespace
