#include "CommandTable.h"

namespace framework {

void CommandTable::add(int id, Object* handler) {
    // Room first: a handler nobody holds yet would die with the entry's
    // reference if the append failed.
    entries_.makeRoom();
    entries_.append({id, Ref<Object>(handler)});
}

int CommandTable::remove(int id, Object* handler) {
    for (int i = entries_.count() - 1; i >= 0; --i) {
        const Entry& entry = entries_.at(i);
        if (entry.id == id && (!handler || entry.handler.get() == handler)) {
            entries_.removeAt(i);
            return 0;
        }
    }
    return -1;
}

Object* CommandTable::find(int id) {
    for (int i = entries_.count() - 1; i >= 0; --i) {
        const Entry& entry = entries_.at(i);
        if (entry.id == id) return entry.handler.get();
        if (entry.id < 0) {
            MenuSelection* selection = menuSelectionOf(entry.handler.get());
            if (selection && selection->accepts(id)) return entries_.at(i).handler.get();
        }
    }
    return nullptr;
}

// The handler found is held for the length of the call: a command may remove
// itself from the table while it runs.

int CommandTable::perform(int id, Object* argument) {
    const Ref<Object> found(find(id));
    CommandHandler* h = commandHandlerOf(found.get());
    return h ? h->perform(id, argument) : 0;
}

int CommandTable::canPerform(int id, Object* argument) {
    const Ref<Object> found(find(id));
    CommandHandler* h = commandHandlerOf(found.get());
    return h && h->canPerform(id, argument) ? 1 : 0;
}

int CommandTable::isSelected(int id) {
    const Ref<Object> found(find(id));
    MenuSelection* s = menuSelectionOf(found.get());
    return s && s->isSelected(id) ? 1 : 0;
}

int CommandTable::accepts(int id) { return find(id) ? 1 : 0; }

void CommandTable::select(int id) {
    const Ref<Object> found(find(id));
    if (MenuSelection* s = menuSelectionOf(found.get())) s->select(id);
}

void CommandTable::deselect(int id) {
    const Ref<Object> found(find(id));
    if (MenuSelection* s = menuSelectionOf(found.get())) s->deselect(id);
}

void CommandTable::forEachNewestFirst(void (MenuSelection::*operation)(int)) {
    for (int i = entries_.count() - 1; i >= 0; --i) {
        if (i >= entries_.count()) continue;  // entries removed by an earlier call
        const Entry entry = entries_.at(i);    // held while it runs
        if (MenuSelection* s = menuSelectionOf(entry.handler.get())) (s->*operation)(entry.id);
    }
}

void CommandTable::selectAll() { forEachNewestFirst(&MenuSelection::select); }

void CommandTable::deselectAll() { forEachNewestFirst(&MenuSelection::deselect); }

}  // namespace framework
