// The application of a program with windows: its main loop is the task
// scheduler, it ends by asking the desktop to close every window, and it
// follows the desktop to learn when the program as a whole is activated
// ("Desktop::resume") or deactivated ("Desktop::suspend").
#pragma once

#include "Application.h"
#include "Key.h"
#include "Model.h"

namespace framework {

class Desktop;

class DesktopApplication : public Application, public Dependent {
public:
    static const Key desktopKey;  // "DesktopApplication::desktop"
    static const Key access;      // "DesktopApplication::access"

    // Task::Scheduler::run of the current scheduler.
    int run() override;
    // Desktop::quit (0) of the current desktop.
    void quit() override;
    // access: this application; desktopKey: the followed desktop (the first
    // ask starts following Desktop::current); else Application::lookup.
    void* lookup(const Key& key) override;

    // resume and suspend reach the overrides; other aspects are ignored.
    void changed(const Key& aspect) override;
    // The program was activated again (deactivated).  Default: nothing.
    virtual void resume();
    virtual void suspend();

    // The current application's desktop (binding it on first use); null
    // without a desktop application or a desktop.
    static Desktop* desktop();
};

}  // namespace framework
