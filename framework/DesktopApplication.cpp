/*
 * Ties the application to the desktop: the first desktopKey ask sets Desktop::current as the
 * followed model, changed then routes that model's resume and suspend aspects to the hooks, and
 * the static desktop() reaches the followed desktop through the current application's access key.
 */
#include "DesktopApplication.h"

#include "Desktop.h"
#include "Task.h"

namespace framework {

namespace {
constexpr char kDesktopApplicationDesktop[] = "DesktopApplication::desktop";
constexpr char kDesktopApplicationAccess[] = "DesktopApplication::access";
}  // namespace

const Key DesktopApplication::desktopKey(kDesktopApplicationDesktop);
const Key DesktopApplication::access(kDesktopApplicationAccess);

int DesktopApplication::run() {
    Task::Scheduler* scheduler = Task::Scheduler::current();
    return scheduler ? scheduler->run() : 0;
}

void DesktopApplication::quit() {
    if (Desktop* desktop = Desktop::current()) desktop->quit(0);
}

void* DesktopApplication::lookup(const Key& key) {
    if (key == access) return this;
    if (key == desktopKey) {
        if (!model()) {
            try {
                if (Desktop* current = Desktop::current()) setModel(static_cast<Model*>(current));
            } catch (int) {
                // not bound: asked again next time
            }
        }
        // The cast checks that the followed model is a desktop; any other model answers null.
        auto* followed = dynamic_cast<Desktop*>(model());
        return followed ? followed->lookup(Desktop::self) : nullptr;
    }
    return Application::lookup(key);
}

void DesktopApplication::changed(const Key& aspect) {
    if (aspect == Desktop::resume) {
        resume();
    } else if (aspect == Desktop::suspend) {
        suspend();
    }
}

void DesktopApplication::resume() {}

void DesktopApplication::suspend() {}

Desktop* DesktopApplication::desktop() {
    Application* app = Application::current();
    // Only a DesktopApplication answers access with itself, which is what makes this static_cast
    // sound.
    auto* self = app ? static_cast<DesktopApplication*>(app->lookup(access)) : nullptr;
    return self ? static_cast<Desktop*>(self->lookup(desktopKey)) : nullptr;
}

}  // namespace framework
