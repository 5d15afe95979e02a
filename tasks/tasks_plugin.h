// The tasks plug-in object: what the class factory creates and the home
// screen drives. It holds the configuration, the layout built from it, the
// latest task counters and the statistics thread, which tells when its first
// count is there.
#pragma once

#include <cstddef>
#include <memory>

#include "host/home_screen.h"
#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/worker_thread.h"
#include "server/plugin_object.h"
#include "tasks/agenda_thread.h"
#include "template/formats.h"
#include "template/task_stats.h"
#include "template/task_titles.h"
#include "template/template_check.h"
#include "template/template_grammar.h"
#include "template/template_tree.h"

class ImageCache;

// The task whose file or UID the action key's program is handed, as the
// layout's `action` names it.
struct TaskArgument {
    bool given;
    int32_t kind;   // TaskKind
    int32_t index;  // from 1
    bool uid;       // the UID, else the file
};
// The program's arguments for a task: its file or UID, quoted; empty when the
// layout asks for none, the kind has no such task, or the text cannot be
// quoted (it holds a quotation mark, which the shell's splitting cannot carry).
std::u16string TaskArgumentText(const TaskArgument& argument, const TaskTitles* titles);

inline constexpr CLSID CLSID_TasksPlugin = {0x5A1C7E30, 0x2B4D, 0x4F6A, {0x9C, 0x81, 0x3E, 0x0D, 0x7B, 0x26, 0xA9, 0x45}};
inline constexpr size_t kLaunchTargetCapacity = 256;  // units, terminator included

class TasksPlugin final : public PluginObject<TasksPlugin, IHomeScreenFirstData, IHomeScreenBandFields> {
public:
    TasksPlugin();

    // IObjectWithSite / IHomeScreenPlugin.
    HRESULT SetSite(IUnknown* site) override;
    HRESULT GetSite(REFIID riid, void** ppvSite) override;
    HRESULT Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement) override;  // configuration_stream.cpp
    HRESULT GetHeight(LONG* height) override;
    HRESULT GetSelectability(BOOL* selectable) override;
    HRESULT OnEvent(PluginEvent* event) override;

    // IPersist / IPersistStream.
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;                   // configuration_stream.cpp
    HRESULT Save(IStream* stream, BOOL clearDirty) override;  // configuration_stream.cpp
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;        // configuration_stream.cpp

    // IHomeScreenFirstData: ready once the statistics thread's first pass
    // has published its counters and made its notification, or once no
    // thread runs to make one.
    HRESULT WaitForFirstData(DWORD milliseconds) override;

    // IHomeScreenBandFields: the six counters, named as the layout names
    // them, as the next paint would show them.
    HRESULT GetFields(IHomeScreenFieldSink* sink) override;

    // IHomeScreenLayoutCheck.
    HRESULT CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, const HomeScreenBandPlace* place,
                      IHomeScreenLayoutFindings* findings) override;

private:
    friend class hs::ComObject<TasksPlugin, IHomeScreenPlugin, IPersistStream, IHomeScreenLayoutCheck,
                               IHomeScreenFirstData, IHomeScreenBandFields>;
    friend class PluginObject<TasksPlugin, IHomeScreenFirstData, IHomeScreenBandFields>;
    // Reaches the counters, the stop event and the first pass's signal.
    friend DWORD StatisticsThread(LPVOID plugin);
    // Reaches the sources, the board, its stop event and first pass's signal.
    friend DWORD AgendaThread(LPVOID plugin);
    // Lets the tests set up and look at what the object holds.
    friend struct TasksPluginTestAccess;

    // Torn down by the last Release only, by its members: the thread first,
    // then the fonts, the images and the node heap; the module's count goes
    // last, with the base.
    ~TasksPlugin();

    HRESULT FindOptionalInterface(REFIID riid, void** ppv);

    // PE_PAINT (plugin_paint.cpp).
    void Paint(const PluginEvent* event);
    // PE_ACTION: opens the launch target.
    void LaunchTarget();
    // Events 3 to 5: asks the site, if any, to repaint the band.
    void RequestRepaint();
    // Load's steps (configuration_stream.cpp). DiscardLayout gives back
    // everything a load built; the object is empty afterwards, as before its
    // first load.
    void DiscardLayout();
    HRESULT BuildLayout(IXMLDOMNode* defaultElement, IXMLDOMNode* pluginElement);
    void ReadPluginAttributes(IXMLDOMNode* pluginElement);
    void CreateTreeFonts();

    // Declared in the order in which they are made; destroyed in reverse.
    LONG m_height = kTasksDefaultHeight;
    PluginId m_pluginId = 0;
    // The configuration text while held, and its length in units.
    std::unique_ptr<WCHAR[]> m_text;
    DWORD m_textLength = 0;
    WCHAR m_launchTarget[kLaunchTargetCapacity] = {};
    // The task whose file or UID the action key hands to its program.
    TaskArgument m_launchArgument{};
    // Every template node but the root; the fonts' descriptions lie in it.
    hs::OwnedHeap m_nodeHeap;
    // Every image of the layout.
    std::unique_ptr<ImageCache> m_imageCache;
    // The shared fonts of the template.
    FontCache m_fontCache;
    DefaultFormats m_defaultFormats{};
    TemplateNode m_root{};
    bool m_layoutBuilt = false;
    hs::ComPtr<IHomeScreenSite> m_site;
    TaskStats m_stats{};
    // The next tasks' lines, published whole by the statistics thread.
    TaskTitleBoard m_titles;
    // Set by the statistics thread once its first pass is over (manual
    // reset: it stays set), cleared with the counters before a new thread.
    hs::KernelHandle m_firstPass;
    // What a check of the layout learnt at its first band (the object is
    // never loaded when it checks).
    TemplateCheck m_check;
    // What the layout's calendar, mail and modem fields read, and the
    // values the agenda thread gathered for them; the thread runs only when
    // the layout has such a field. Its first pass is signalled as the
    // statistics thread's is.
    unsigned m_agendaSources = 0;
    AgendaBoard m_agendaBoard;
    hs::KernelHandle m_agendaFirstPass;
    hs::WorkerThread m_agenda;
    // Last: it uses the object until it has ended, so it stops first.
    hs::WorkerThread m_statistics;
};
