// Test stand-ins for the screen: a scripted input state (physical buttons and
// keys, button swap, pointer, clock, double-click time) and a small desktop
// that uses it.  `installTestDesktop` makes a fresh desktop current for one
// test.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <set>

#include "Desktop.h"
#include "WinInputState.h"
#include "Window.h"

namespace frameworktest {

class ScriptedInputState : public framework::WinInputState {
public:
    std::set<int> down;           // physical virtual keys and buttons held down
    int swapped = 0;              // the system's button swap
    framework::Point pointer;     // screen position
    unsigned long clock = 0;      // tickCount
    unsigned long clockStep = 0;  // added to the clock after every tickCount
    unsigned int doubleClick = 500;
    std::atomic<int> flushes{0};
    // Called before every reading (keys, buttons, pointer, clock), with the
    // number of readings so far: scripts change the state as time passes.
    std::function<void(ScriptedInputState&, int reading)> script;
    int readings = 0;

    void press(int vk) { down.insert(vk); }
    void releaseKey(int vk) { down.erase(vk); }

    framework::Point cursorPosition() override {
        step();
        return pointer;
    }
    unsigned long tickCount() override {
        step();
        const unsigned long now = clock;
        clock += clockStep;
        return now;
    }
    unsigned int doubleClickTime() override { return doubleClick; }
    int flushInput() override {
        ++flushes;
        return framework::WinInputState::flushInput();
    }

protected:
    int keyDown(int vk) override {
        step();
        return down.count(vk) ? 1 : 0;
    }
    int buttonsSwapped() override { return swapped; }

private:
    void step() {
        if (script) script(*this, readings);
        ++readings;
    }
};

class TestDesktop : public framework::Desktop {
public:
    int quitCode = -1;
    int windowChanges = 0;

    void origin(framework::Point& result) override { result = framework::Point(0, 0); }
    void extent(framework::Point& result) override { result = framework::Point(1024, 768); }
    void resolution(framework::Point& result) override { result = framework::Point(96, 96); }
    framework::GC* graphicsContext() override { return nullptr; }
    void windowChanged(framework::Window*) override { ++windowChanges; }
    framework::WindowPeer* createWindow(int) override { return nullptr; }
    // As the screen desktop: the quit message only when every window closed.
    void quit(int code) override {
        if (closeAll()) {
            quitCode = code;
            PostQuitMessage(code);
        }
    }
    ScriptedInputState* scripted() { return static_cast<ScriptedInputState*>(inputState()); }

protected:
    framework::InputState* makeInputState() override { return new ScriptedInputState; }
};

// A fresh test desktop, current until the next one.
inline TestDesktop* installTestDesktop() {
    auto* desktop = new TestDesktop;
    framework::Desktop::install(desktop);
    return desktop;
}

}  // namespace frameworktest
