// Commands: what menu items, buttons and other command sources ask to perform.
//
// A source carries a command id and asks an object for two interfaces by key:
// its handler (Command::handler) performs the id and says whether it can be
// performed now; its selection (Menu::selection) says whether the id is shown
// selected (a check mark) and whether the object takes the id at all.  The
// argument of a command is its source (the window or the control that sent it).
// `Command` answers both interfaces with itself; CommandTable gathers many
// handlers under their ids; SimpleCommand is the base of the program's own
// commands.  User-interface thread only.
#pragma once

#include "Key.h"
#include "Object.h"

namespace framework {

// The answer to Command::handler.
class CommandHandler {
public:
    virtual int perform(int id, Object* argument) = 0;
    // Non-zero when the id can be performed now.  Default: 1.
    virtual int canPerform(int id, Object* argument);

protected:
    ~CommandHandler() = default;
};

// The answer to Menu::selection.
class MenuSelection {
public:
    // Non-zero when the id is the selected one.  Default: 0.
    virtual int isSelected(int id);
    // Non-zero when this object serves the id.
    virtual int accepts(int id) = 0;
    // The rest do nothing by default.
    virtual void select(int id);
    virtual void selectAll();
    virtual void deselect(int id);
    virtual void deselectAll();

protected:
    ~MenuSelection() = default;
};

class Menu {
public:
    static const Key selection;
};

class Command : public CommandHandler, public MenuSelection, public virtual Object {
public:
    static const Key handler;

    // Command::handler and Menu::selection: this command's interfaces.
    void* lookup(const Key& key) override;
};

// The handler interface of `object`, or null.
inline CommandHandler* commandHandlerOf(Object* object) { return lookupAs<CommandHandler>(object, Command::handler); }
// The selection interface of `object`, or null.
inline MenuSelection* menuSelectionOf(Object* object) { return lookupAs<MenuSelection>(object, Menu::selection); }

}  // namespace framework
