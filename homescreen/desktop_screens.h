// `show --desktop --output all`: a widget on each screen, each one a process
// of its own (`show --desktop --output NAME`), so that each is drawn at its
// own screen's scale and a screen that goes takes only its widget with it.
// The supervisor shows nothing itself: it watches the screens and starts and
// stops the widgets as screens come and go.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "homescreen/desktop_output.h"

namespace homescreen {

// How a screen's widget is started: the program, and the words given it
// before "--output NAME".
struct WidgetCommand {
    std::string program;
    std::vector<std::string> arguments;
};

class ScreenWidgets {
public:
    ScreenWidgets(DesktopOutput* desktop, WidgetCommand command);
    // The widgets still running are stopped.
    ~ScreenWidgets();
    ScreenWidgets(const ScreenWidgets&) = delete;
    ScreenWidgets& operator=(const ScreenWidgets&) = delete;

    // One round: the widgets that ended are collected (one that failed is
    // said once), each screen without a widget gets one, and the widget of
    // a screen that went is stopped. A widget that ended starts again only
    // when its screen changes (or goes and comes back): one that fails on
    // its screen would fail again.
    void Follow();
    // Sends the signal to every widget and waits for all of them to end.
    void Stop(int signal);
    // The screens whose widget runs now, by name.
    std::vector<std::string> Running() const;

private:
    struct Widget {
        DesktopScreen screen;  // as it is, or as it was when the widget ended
        pid_t pid = -1;        // -1: ended
    };

    void CollectEnded();
    void Start(const DesktopScreen& screen, Widget* widget);

    DesktopOutput* m_desktop;
    WidgetCommand m_command;
    std::map<std::string, Widget> m_widgets;
    std::vector<pid_t> m_stopping;  // the widgets of screens that went, until they end
};

// The supervisor: follows the screens until one of `stopSignals` (blocked
// in every thread by the caller) arrives, forwards it to the widgets and
// returns 0 once they have ended.
int FollowScreens(DesktopOutput* desktop, const WidgetCommand& command, const sigset_t& stopSignals);

}  // namespace homescreen
