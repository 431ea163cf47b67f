// A command table that also files controls by id: the settings panels keep
// their own radio buttons, check boxes and lists in one, the way the model's
// table keeps the option controls.  A control filed without a handler still
// counts as served: its id gets one shared command that does nothing.
//
// Life cycle: made and held (counted) by the panel that groups the controls;
// it holds its controls and handlers counted.  User-interface thread only.
#pragma once

#include "CommandTable.h"
#include "List.h"
#include "Ref.h"

namespace converter {

class ControlGroup : public framework::CommandTable {
public:
    // Files (id, control) when a control is given and registers `handler`
    // for the id, or the shared do-nothing command without one.  Throws -1
    // when the table cannot grow.
    void addControl(int id, framework::Object* handler, framework::Object* control);
    // The control of the newest pair with `id`, or null.
    framework::Object* findControl(int id) const;

private:
    struct FiledControl {
        int id;
        framework::Ref<framework::Object> control;
        bool operator==(const FiledControl& other) const { return id == other.id && control == other.control; }
    };
    framework::List<FiledControl> controls_;
};

}  // namespace converter
