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
    // Room first: the entry's reference may be the hook's first one (a fresh
    // screen desktop pushes itself), and a reference dropped after a failed
    // append would destroy a hook that its maker goes on using.
    try {
        hooks_.makeRoom();
    } catch (int) {
        return;  // no room: not pushed
    }
    hooks_.append({key.text(), Ref<Object>(hookObject)});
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

// Event: the desktop's input state seen from one component.
#include "Container.h"
#include "Desktop.h"
#include "VisualComponent.h"

namespace framework {

InputState* Event::desktopInput() {
    Desktop* desktop = Desktop::current();
    return desktop ? desktop->inputState() : nullptr;
}

Point Event::origin() {
    Container* container = component_ ? component_->container() : nullptr;
    return container ? container->origin() : Point(0, 0);
}

Point Event::cursorPosition() {
    InputState* input = desktopInput();
    if (!input) return Point(0, 0) - origin();
    return input->cursorPosition() - origin();
}

namespace {
template <class Answer>
Answer ask(Answer (InputState::*question)()) {
    InputState* input = Event::desktopInput();
    return input ? (input->*question)() : Answer();
}
}  // namespace

int Event::leftButton() { return ask(&InputState::leftButton); }
int Event::rightButton() { return ask(&InputState::rightButton); }
int Event::shift() { return ask(&InputState::shift); }
int Event::control() { return ask(&InputState::control); }
int Event::leftKey() { return ask(&InputState::leftKey); }
int Event::rightKey() { return ask(&InputState::rightKey); }
int Event::upKey() { return ask(&InputState::upKey); }
int Event::downKey() { return ask(&InputState::downKey); }
unsigned long Event::tickCount() { return ask(&InputState::tickCount); }
unsigned int Event::doubleClickTime() { return ask(&InputState::doubleClickTime); }
int Event::flushInput() { return ask(&InputState::flushInput); }

}  // namespace framework
