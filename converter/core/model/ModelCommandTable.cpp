#include "ModelCommandTable.h"

#include <new>

#include "Failure.h"
#include "ModelVexlor.h"
#include "SimpleCommand.h"

namespace converter {

namespace {

// The handler of ids that have a control but nothing to do of their own.
class NothingCommand : public framework::SimpleCommand {
public:
    int action(framework::Object*) override { return 0; }
};

framework::Object* sharedNothingCommand() {
    // Made on first use and kept for the program's life.
    static framework::Ref<framework::Object> shared;
    if (!shared) shared = framework::throwIfNull(new (std::nothrow) NothingCommand);
    return shared.get();
}

}  // namespace

void CommandTable::addControl(int id, framework::Object* handler, framework::Object* control) {
    if (control) fileControl(id, control);
    add(id, handler ? handler : sharedNothingCommand());
}

void CommandTable::fileControl(int id, framework::Object* control) {
    FiledControl filed{id, framework::Ref<framework::Object>(control)};
    controls_.append(filed);
}

framework::Object* CommandTable::findControl(int id) const {
    for (int i = controls_.count() - 1; i >= 0; --i)
        if (controls_.at(i).id == id) return controls_.at(i).control.get();
    return nullptr;
}

int CommandTable::perform(int id, framework::Object* argument) {
    // The table may leave the model while the hook runs.
    framework::Ref<framework::Object> held(this);
    auto* followed = dynamic_cast<framework::Object*>(model());
    if (auto* vexlor = framework::lookupAs<ModelVexlor>(followed, ModelVexlor::self))
        vexlor->performCommand(this, id, argument);
    return framework::CommandTable::perform(id, argument);
}

int CommandTable::canPerform(int id, framework::Object* argument) {
    return framework::CommandTable::canPerform(id, argument);
}

}  // namespace converter
