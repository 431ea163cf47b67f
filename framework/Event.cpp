#include "Event.h"

#include "Application.h"

namespace framework {

namespace {
constexpr char kEventHook[] = "Event::hook";
constexpr char kDispatcherEntity[] = "Event::Dispatcher::entity";

}  // namespace

Event::Dispatcher* Event::Dispatcher::installed = nullptr;

const Key Event::hook(kEventHook);
const Key Event::Dispatcher::entity(kDispatcherEntity);

void Event::Dispatcher::install(Dispatcher* made) {
    Application* app = Application::current();
    if (app) app->registerEntity(made, entity);
    // Without a registry entry it lives until the process ends all the same.
    if (!app || app->findEntity(entity) != made) addRef(made);
    installed = made;
}

void* Event::Dispatcher::lookup(const Key& key) { return key == entity ? this : nullptr; }

void Event::Dispatcher::pushHook(const Key& key, Object* hookObject) {
    try {
        hooks_.append({key.text(), Ref<Object>(hookObject)});
    } catch (int) {
        // no room: not pushed
    }
}

int Event::Dispatcher::removeHook(const Key& key, Object* hookObject) {
    for (int i = hooks_.count() - 1; i >= 0; --i) {
        if (hooks_.at(i).key == key.text() && hooks_.at(i).hook.get() == hookObject) {
            hooks_.removeAt(i);
            return 0;
        }
    }
    return -1;
}

void Event::Dispatcher::removeHooksOf(Object* hookObject) {
    for (int i = hooks_.count() - 1; i >= 0; --i)
        if (i < hooks_.count() && hooks_.at(i).hook.get() == hookObject) hooks_.removeAt(i);
}

int Event::Dispatcher::preTranslate(Object& message) {
    for (int i = hooks_.count() - 1; i >= 0; --i) {
        if (i >= hooks_.count()) continue;  // a hook removed others
        const Key key(hooks_.at(i).key);
        Ref<Object> held = hooks_.at(i).hook;
        auto* hook = lookupAs<EventHook>(held.get(), key);
        if (hook && hook->handle(message)) return 1;
    }
    return 0;
}

}  // namespace framework
