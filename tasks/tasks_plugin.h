// The tasks plug-in object: what the class factory creates and the home
// screen drives. It holds the configuration, the layout built from it, the
// latest task counters and the statistics thread.
#pragma once

#include <cstddef>

#include "host/home_screen.h"
#include "platform/com/com.h"
#include "template/task_stats.h"

#include "template/formats.h"
#include "template/template_tree.h"

class ImageCache;

inline constexpr CLSID CLSID_TasksPlugin = {0x5A1C7E30, 0x2B4D, 0x4F6A, {0x9C, 0x81, 0x3E, 0x0D, 0x7B, 0x26, 0xA9, 0x45}};
inline constexpr size_t kLaunchTargetCapacity = 256;  // units, terminator included

class TasksPlugin : public IHomeScreenPlugin, public IPersistStream {
public:
    TasksPlugin();
    TasksPlugin(const TasksPlugin&) = delete;
    TasksPlugin& operator=(const TasksPlugin&) = delete;

    // IUnknown, shared by both tables.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IObjectWithSite / IHomeScreenPlugin.
    HRESULT SetSite(IUnknown* site) override;
    HRESULT GetSite(REFIID riid, void** ppvSite) override;
    HRESULT Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement) override;  // configuration_stream.cpp
    HRESULT GetHeight(LONG* height) override;
    HRESULT GetSelectability(BOOL* selectable) override;
    HRESULT OnEvent(PluginEvent* event) override;
    virtual ~TasksPlugin();

    // IPersist / IPersistStream.
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;                   // configuration_stream.cpp
    HRESULT Save(IStream* stream, BOOL clearDirty) override;  // configuration_stream.cpp
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;        // configuration_stream.cpp

    // PE_PAINT (plugin_paint.cpp).
    void Paint(const PluginEvent* event);
    // PE_ACTION: opens the launch target.
    void LaunchTarget();
    // Events 3 to 5: asks the site, if any, to repaint the band.
    void RequestRepaint();

    // Members, in their order. Public: the configuration stream, the painter
    // and the statistics thread work on them directly.
    LONG refCount;
    LONG height;
    PluginId pluginId;
    DWORD textLength;  // units of `text`
    WCHAR* text;       // the configuration text while held (allocated with new[])
    FontCache fontCache;
    DefaultFormats defaultFormats;
    WCHAR launchTarget[kLaunchTargetCapacity];
    HANDLE nodeHeap;
    TemplateNode root;
    bool layoutBuilt;
    ImageCache* imageCache;
    IHomeScreenSite* site;
    HANDLE stopEvent;
    TaskStats stats;
    // The statistics thread, kept so that teardown can wait for it to end.
    HANDLE statisticsThread;

private:
    void TearDown();
};
