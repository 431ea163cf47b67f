/*
 * Adapts the id-based Command interface to one action. Every id is ignored, so all requests go to
 * action, isEnabled and the selected-state hooks.
 */
#include "SimpleCommand.h"

namespace framework {

int SimpleCommand::isEnabled(Object*) { return 1; }
int SimpleCommand::isSelectedState() { return 0; }
void SimpleCommand::setSelectedState(int) {}

int SimpleCommand::perform(int, Object* argument) { return action(argument); }
int SimpleCommand::canPerform(int, Object* argument) { return isEnabled(argument); }
int SimpleCommand::isSelected(int) { return isSelectedState(); }
int SimpleCommand::accepts(int) { return 1; }
void SimpleCommand::select(int) { setSelectedState(1); }
void SimpleCommand::deselect(int) { setSelectedState(0); }
// Selecting or deselecting all ids means nothing for a single command, so these do nothing.
void SimpleCommand::selectAll() {}
void SimpleCommand::deselectAll() {}

}  // namespace framework
