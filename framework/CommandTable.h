// A table of command handlers by command id, itself a command: a window or a
// component gives one table that dispatches to the program's commands.
//
// Entries are searched from the newest to the oldest; the first match wins.  An
// entry matches an id when its id equals it, or when its id is negative (a
// range entry) and its handler's selection interface accepts the id.  The table
// holds one reference to each entry's handler.  Ids without a handler are no
// error: they perform nothing and answer 0.  User-interface thread only.
#pragma once

#include "Command.h"
#include "List.h"
#include "Ref.h"

namespace framework {

class CommandTable : public Command {
public:
    // Appends an entry; a handler may be added under an id more than once.
    // Throws kNoMemory when the table cannot grow; the handler is then left
    // as it was given.
    void add(int id, Object* handler);
    // Removes the newest entry with the id (and, when `handler` is not null,
    // with that handler); the others keep their order.  -1 when there is none.
    int remove(int id, Object* handler);
    // The handler of the newest matching entry, or null.
    Object* find(int id);

    int perform(int id, Object* argument) override;
    int canPerform(int id, Object* argument) override;
    int isSelected(int id) override;
    int accepts(int id) override;
    void select(int id) override;
    void deselect(int id) override;
    // Every entry's handler, newest first, with the entry's own id.
    void selectAll() override;
    void deselectAll() override;

    int count() const { return entries_.count(); }

private:
    struct Entry {
        int id = 0;
        Ref<Object> handler;
    };
    void forEachNewestFirst(void (MenuSelection::*operation)(int));

    List<Entry> entries_;
};

}  // namespace framework
