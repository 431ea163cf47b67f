// The base of the program's own commands: one action with its argument (the
// source that sent the command), whether it is enabled, and an optional
// selected state.  A SimpleCommand accepts every id, so as a range entry of a
// CommandTable it catches every id that no newer entry takes.
// User-interface thread only.
#pragma once

#include "Command.h"

namespace framework {

class SimpleCommand : public Command {
public:
    // The command's work; its answer is perform's.
    virtual int action(Object* argument) = 0;
    // Default: 1.
    virtual int isEnabled(Object* argument);
    // Default: 0.
    virtual int isSelectedState();
    // Default: nothing.
    virtual void setSelectedState(int flag);

    int perform(int id, Object* argument) override;
    int canPerform(int id, Object* argument) override;
    int isSelected(int id) override;
    int accepts(int id) override;
    void select(int id) override;
    void deselect(int id) override;
    void selectAll() override;
    void deselectAll() override;
};

}  // namespace framework
