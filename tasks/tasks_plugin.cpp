#include "tasks/tasks_plugin.h"

#include <cstring>

#include "image/image_cache.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "server/server_frame.h"


TasksPlugin::TasksPlugin()
    : refCount(1),
      height(0),
      pluginId(0),
      textLength(0),
      text(nullptr),
      fontCache(),
      defaultFormats(),
      launchTarget{},
      nodeHeap(0),
      root(),
      layoutBuilt(false),
      imageCache(nullptr),
      site(nullptr),
      stopEvent(0),
      stats{},
      statisticsThread(0) {
    InterlockedIncrement(&ModuleObjectCount);
}

TasksPlugin::~TasksPlugin() {
    delete[] text;
    InterlockedDecrement(&ModuleObjectCount);
}

HRESULT TasksPlugin::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IObjectWithSite) ||
        IsEqualIID(riid, IID_IHomeScreenPlugin)) {
        *ppv = static_cast<IHomeScreenPlugin*>(this);
    } else if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStream)) {
        *ppv = static_cast<IPersistStream*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG TasksPlugin::AddRef() { return ULONG(InterlockedIncrement(&refCount)); }

ULONG TasksPlugin::Release() {
    LONG count = InterlockedDecrement(&refCount);
    if (count > 0) return ULONG(count);
    TearDown();
    return 0;
}

void TasksPlugin::TearDown() {
    // 1. The statistics thread uses this object until it has ended. It never
    // waits for the host's thread (the data-change notification only hands
    // the class identifier over), so waiting for it here cannot deadlock.
    if (stopEvent) {
        SetEvent(stopEvent);
        if (statisticsThread) {
            WaitForSingleObject(statisticsThread, INFINITE);
            CloseHandle(statisticsThread);
            statisticsThread = 0;
        }
        CloseHandle(stopEvent);
        stopEvent = 0;
    }
    // 2. The shared fonts of the template.
    for (LONG i = 0; i < fontCache.count && i < kFontCacheCapacity; ++i) {
        if (fontCache.entries[i].font) DeleteObject(fontCache.entries[i].font);
        fontCache.entries[i].font = 0;
    }
    fontCache.count = 0;
    // 3. Every image of the layout. A cache left by a load that failed before
    // the tree was built goes as well: nothing else would ever free it.
    if (imageCache) {
        delete imageCache;
        imageCache = nullptr;
    }
    // 4. Every template node but the root, at once.
    if (nodeHeap) {
        HeapDestroy(nodeHeap);
        nodeHeap = 0;
    }
    // 5.
    delete this;
}

HRESULT TasksPlugin::SetSite(IUnknown* newSite) {
    if (site) {
        site->Release();
        site = nullptr;
    }
    if (!newSite) return S_OK;
    void* found = nullptr;
    HRESULT hr = newSite->QueryInterface(IID_IHomeScreenSite, &found);
    // A failing site may leave anything in the out pointer: keep nothing then.
    site = SUCCEEDED(hr) ? static_cast<IHomeScreenSite*>(found) : nullptr;
    return hr;
}

HRESULT TasksPlugin::GetSite(REFIID riid, void** ppvSite) {
    if (site) return site->QueryInterface(riid, ppvSite);
    if (ppvSite) *ppvSite = nullptr;
    return E_FAIL;
}

HRESULT TasksPlugin::GetHeight(LONG* out) {
    if (!out) return E_POINTER;
    *out = height;
    return S_OK;
}

HRESULT TasksPlugin::GetSelectability(BOOL* selectable) {
    if (!selectable) return E_POINTER;
    *selectable = TRUE;
    return S_OK;
}

HRESULT TasksPlugin::GetClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    std::memcpy(pClassID, &CLSID_TasksPlugin, sizeof(CLSID));
    return S_OK;
}

HRESULT TasksPlugin::IsDirty() { return S_OK; }

HRESULT TasksPlugin::OnEvent(PluginEvent* event) {
    if (!event) return S_OK;
    switch (event->code) {
        case PE_ACTION:
            LaunchTarget();
            break;
        case PE_PAINT:
            Paint(event);
            break;
        case PE_SYSCOLORCHANGE:
        case PE_TIMER:
        case PE_DATACHANGE:
            RequestRepaint();
            break;
        default:  // PE_KEYDOWN and codes unknown to this plug-in
            break;
    }
    return S_OK;
}

void TasksPlugin::LaunchTarget() {
    SHELLEXECUTEINFO info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = SHELLEXECUTEINFO_DEVICE_SIZE;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = launchTarget;
    info.nShow = SW_SHOW;
    // A failed launch is not reported; the process handle is not needed.
    ShellExecuteEx(&info);
    if (info.hProcess) CloseHandle(info.hProcess);
}

void TasksPlugin::RequestRepaint() {
    if (site) site->RequestRepaint(pluginId, 0);
}
