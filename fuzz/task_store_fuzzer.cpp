// A task store file: read as iCalendar text by both readers, which must
// agree, then served through the store's application object, folder,
// collection and items, each field fetched into a small buffer. A stretched
// input (fuzz_support.h) reaches the limits of one content line and of a
// task's lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/taskstore/ical_tasks.h"
#include "platform/taskstore/task_store.h"

namespace {

void FetchEveryField(ITask* task) {
    WCHAR text[8];
    task->get_Uid(text, 8);
    task->get_Subject(text, 8);
    task->get_Categories(text, 1);
    task->get_Body(text, 8);
    LONG value = 0;
    task->get_Importance(&value);
    task->get_PercentComplete(&value);
    task->get_Occurrences(&value);
    task->get_Sensitivity(&value);
    DATE date = 0;
    task->get_StartDate(&date);
    task->get_DateCompleted(&date);
    task->get_DueDate(&date);
    VARIANT_BOOL flag = VARIANT_FALSE;
    task->get_IsRecurring(&flag);
    task->get_ReminderSet(&flag);
    task->get_Complete(&flag);
}

void ThroughTheStore(const std::string& path) {
    hs::SetTaskStorePath(path.c_str());
    IPOutlookApp* app = nullptr;
    if (hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, reinterpret_cast<void**>(&app)) != S_OK) return;
    IFolder* folder = nullptr;
    IPOutlookItemCollection* items = nullptr;
    if (app->Logon(0) == S_OK && app->GetDefaultFolder(olFolderTasks, &folder) == S_OK &&
        folder->get_Items(&items) == S_OK) {
        INT count = 0;
        items->get_Count(&count);
        for (INT i = 0; i <= count + 1; ++i) {  // one before and one past the ends
            ITask* task = nullptr;
            if (items->Item(i, &task) == S_OK && task) {
                FetchEveryField(task);
                task->Release();
            }
        }
    }
    if (items) items->Release();
    if (folder) folder->Release();
    app->Logoff();
    app->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    const std::string text = hs_fuzz::Stretched(data, size);
    // The store's own scanner must read every text as libical alone does.
    hs::ICalendarReport scannedReport, libicalReport;
    const std::vector<hs::TaskRecord> scanned = hs::ReadTasksFromICalendar(text, &scannedReport);
    const std::vector<hs::TaskRecord> libical =
        hs::ReadTasksFromICalendar(text, &libicalReport, hs::ICalendarReading::LibicalOnly);
    if (scanned != libical || !(scannedReport == libicalReport)) __builtin_trap();
    // A new file name each time: the store notices a changed file by its
    // stamp, and two writes within one clock tick can look alike.
    static unsigned serial = 0;
    std::string path = hs_fuzz::WriteScratchFile("tasks-" + std::to_string(serial++ % 2) + ".ics", text);
    ThroughTheStore(path);
    return 0;
}
