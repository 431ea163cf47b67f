// The model's command table: the framework's table of command handlers by
// id, which also files the option controls by id and follows the model, so
// that every command of the main window passes the model's command hook
// (ModelVexlor::performCommand) before its own handler runs.
//
// (The framework's header has the plain name, hence this file's.)
//
// Life cycle: the model makes it and holds it; the start-up lets it follow
// the model.  Controls and handlers are counted.  User-interface thread only.
#pragma once

#include "CommandTable.h"
#include "List.h"
#include "Model.h"
#include "Ref.h"

namespace converter {

class CommandTable : public framework::CommandTable, public framework::Dependent {
public:
    // Files (id, control) when a control is given, and registers `handler`
    // for the id; without a handler, one shared command that does nothing
    // (so the id counts as served).  Throws -1.
    void addControl(int id, framework::Object* handler, framework::Object* control);
    // Files a control under its id without registering any handler.
    void fileControl(int id, framework::Object* control);
    // The control of the newest pair with `id`, or null.
    framework::Object* findControl(int id) const;

    // The model's hook first (when the followed model is a ModelVexlor),
    // then the handler of the id.
    int perform(int id, framework::Object* argument) override;
    int canPerform(int id, framework::Object* argument) override;

private:
    struct FiledControl {
        int id;
        framework::Ref<framework::Object> control;
        bool operator==(const FiledControl& other) const { return id == other.id && control == other.control; }
    };
    framework::List<FiledControl> controls_;
};

}  // namespace converter
