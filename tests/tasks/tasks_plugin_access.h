// What the tests of the tasks plug-in set up in, and read back from, the
// object's private members (the object declares this struct its friend).
#pragma once

#include <memory>

#include "tasks/tasks_plugin.h"

// Gives the tests of the tasks plug-in a way into a TasksPlugin's private members through static
// one-line accessors, so that a test can put an object into a chosen state without a load and look
// at it afterwards. The accessors that return a non-const reference hand out the member itself, so
// a write through them changes the plug-in. Where an accessor comes in two forms, a const plug-in
// gets the read-only one.
struct TasksPluginTestAccess {
    static LONG Height(const TasksPlugin& p) { return p.m_height; }
    static PluginId Id(const TasksPlugin& p) { return p.m_pluginId; }
    static std::unique_ptr<WCHAR[]>& Text(TasksPlugin& p) { return p.m_text; }
    static DWORD& TextLength(TasksPlugin& p) { return p.m_textLength; }
    // The bare pointer carries no size, so a caller has to bound its copy with
    // kLaunchTargetCapacity.
    static WCHAR* LaunchTarget(TasksPlugin& p) { return p.m_launchTarget; }
    static const TaskArgument& LaunchArgument(const TasksPlugin& p) { return p.m_launchArgument; }
    static TaskTitleBoard& Titles(TasksPlugin& p) { return p.m_titles; }
    static hs::OwnedHeap& NodeHeap(TasksPlugin& p) { return p.m_nodeHeap; }
    static const hs::OwnedHeap& NodeHeap(const TasksPlugin& p) { return p.m_nodeHeap; }
    static std::unique_ptr<ImageCache>& Images(TasksPlugin& p) { return p.m_imageCache; }
    static const std::unique_ptr<ImageCache>& Images(const TasksPlugin& p) { return p.m_imageCache; }
    static FontCache& Fonts(TasksPlugin& p) { return p.m_fontCache; }
    static const FontCache& Fonts(const TasksPlugin& p) { return p.m_fontCache; }
    static const DefaultFormats& Defaults(const TasksPlugin& p) { return p.m_defaultFormats; }
    static const TemplateNode& Root(const TasksPlugin& p) { return p.m_root; }
    static bool& LayoutBuilt(TasksPlugin& p) { return p.m_layoutBuilt; }
    static bool LayoutBuilt(const TasksPlugin& p) { return p.m_layoutBuilt; }
    static TaskStats& Stats(TasksPlugin& p) { return p.m_stats; }
    static hs::WorkerThread& Statistics(TasksPlugin& p) { return p.m_statistics; }
    static const hs::WorkerThread& Statistics(const TasksPlugin& p) { return p.m_statistics; }
    static const hs::WorkerThread& Agenda(const TasksPlugin& p) { return p.m_agenda; }
};
