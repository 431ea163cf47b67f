// A root component that records what its window asks of it, one line per
// call, and answers from settings: for the window tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Command.h"
#include "ComponentDependent.h"
#include "Controller.h"
#include "GC.h"

namespace frameworktest {

// Records what a controller hears.
class RecordingController : public framework::Controller {
public:
    // The log belongs to the caller and must outlive the controller; the event goes to the
    // Controller base.
    explicit RecordingController(std::vector<std::string>* log, framework::Event* event = nullptr)
        : framework::Controller(event), log_(log) {}
    void mouseDown(framework::Point p) override { note("mouseDown", p); }
    void rightMouseDown(framework::Point p) override { note("rightMouseDown", p); }
    void mouseMove(framework::Point p) override { note("mouseMove", p); }
    void mouseExit(framework::Point p) override { note("mouseExit", p); }
    void keyDown(int key) override { log_->push_back("keyDown " + std::to_string(key)); }

private:
    // Writes entries such as "mouseDown 3,4" for a point with x 3 and y 4.
    void note(const char* what, framework::Point p) {
        log_->push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    std::vector<std::string>* log_;
};

// A test double that logs each window callback as one line of text and answers from its public
// fields, so a test sets the fields first and then checks the log.
class RecordingRoot : public framework::ComponentDependent, public framework::CommandHandler {
public:
    std::vector<std::string> log;
    // canClose returns this value unchanged.
    int closable = 1;
    bool erases = false;
    bool handlesCommands = false;
    int acceptedId = 0;     // the id canPerform takes (with handlesCommands)
    int throwOnPerform = 0; // thrown by perform when non-zero
    framework::Ref<framework::Controller> controller;  // waitingController
    framework::ComponentInterface* hit = nullptr;       // hitTest's answer
    std::function<void(const framework::Rectangle&, int)> onLayout;
    std::function<void(framework::GC&)> onBackground;  // run by drawBackground

    void draw(framework::GC&) override { log.push_back("draw"); }
    // Logs the call and runs onBackground first, then returns erases, so a test chooses what the
    // window is told about erasing.
    bool drawBackground(framework::GC& gc) override {
        log.push_back("drawBackground");
        if (onBackground) onBackground(gc);
        return erases;
    }
    void layout(const framework::Rectangle& r, int final) override {
        // Calls the base layout first, so the log entry and onLayout come after it; a 640 by 480
        // rectangle with final 1 logs "layout 640x480 1".
        framework::VisualComponent::layout(r, final);
        log.push_back("layout " + std::to_string(r.right) + "x" + std::to_string(r.bottom) + " " +
                      std::to_string(final));
        if (onLayout) onLayout(r, final);
    }
    void activate(int state) override { log.push_back("activate " + std::to_string(state)); }
    int detach() override {
        log.push_back("detach");
        return 0;
    }
    void focus(int gained) override { log.push_back("focus " + std::to_string(gained)); }
    int canClose() override { return closable; }
    framework::ComponentInterface* hitTest(framework::Point p) override {
        log.push_back("hitTest " + std::to_string(p.x) + "," + std::to_string(p.y));
        return hit;
    }
    int perform(int id, framework::Object*) override {
        log.push_back("perform " + std::to_string(id));
        // The call is logged before the throw, so the log shows a perform that failed as well.
        if (throwOnPerform) throw throwOnPerform;
        return 1;
    }
    // Only id equal to acceptedId is accepted; with the default 0, only id 0. Whether this handler
    // is found at all depends on handlesCommands in lookup.
    int canPerform(int id, framework::Object*) override { return id == acceptedId ? 1 : 0; }
    void* lookup(const framework::Key& key) override {
        // Command::handler is answered only while handlesCommands is set; waitingController gives
        // whatever controller holds, possibly null; every other key goes to ComponentDependent.
        if (key == framework::Command::handler)
            return handlesCommands ? static_cast<framework::CommandHandler*>(this) : nullptr;
        if (key == framework::VisualComponent::waitingController) return controller.get();
        return framework::ComponentDependent::lookup(key);
    }
};

}  // namespace frameworktest
