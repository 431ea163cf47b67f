/*
 * Registers a handler per id, or one shared do-nothing command, and files controls by id for
 * findControl.
 */
#include "ControlGroup.h"

#include <new>

#include "Failure.h"
#include "SimpleCommand.h"

namespace converter {

namespace {
// Serves an id whose control has no command of its own.
class NoAction : public framework::SimpleCommand {
public:
    int action(framework::Object*) override { return 0; }
};

framework::Object* sharedNoAction() {
    static framework::Ref<NoAction> shared;
    // Made on first use and kept for the program's life; a failed nothrow allocation reaches
    // throwIfNull as null.
    if (!shared) shared = framework::Ref<NoAction>(framework::throwIfNull(new (std::nothrow) NoAction));
    return shared.get();
}
}  // namespace

void ControlGroup::addControl(int id, framework::Object* handler, framework::Object* control) {
    framework::Object* command = handler ? handler : sharedNoAction();
    try {
        if (control) controls_.append(FiledControl{id, framework::Ref<framework::Object>(control)});
        add(id, command);
    } catch (...) {
        // Whatever append or add throws is reported as -1.
        throw -1;
    }
}

framework::Object* ControlGroup::findControl(int id) const {
    // Scanning from the end makes the newest pair win when an id is filed twice.
    for (int i = controls_.count() - 1; i >= 0; --i)
        if (controls_.at(i).id == id) return controls_.at(i).control.get();
    return nullptr;
}

}  // namespace converter
