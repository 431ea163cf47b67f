/*
 * Gives the handler and selection keys their text and the command interfaces their defaults;
 * Command answers both keys with itself.
 */
#include "Command.h"

namespace framework {

namespace {
constexpr char kCommandHandler[] = "Command::handler";
constexpr char kMenuSelection[] = "Menu::selection";
}  // namespace

const Key Command::handler(kCommandHandler);
const Key Menu::selection(kMenuSelection);

int CommandHandler::canPerform(int, Object*) { return 1; }

int MenuSelection::isSelected(int) { return 0; }
void MenuSelection::select(int) {}
void MenuSelection::selectAll() {}
void MenuSelection::deselect(int) {}
void MenuSelection::deselectAll() {}

void* Command::lookup(const Key& key) {
    // The cast yields the base sub-object's address, which differs between the two interface
    // bases.
    if (key == handler) return static_cast<CommandHandler*>(this);
    if (key == Menu::selection) return static_cast<MenuSelection*>(this);
    return Object::lookup(key);
}

}  // namespace framework
