// What tells the two converter programs apart.  The core and the views are
// built once and linked into both; wherever the light program's behaviour
// differs, shared code reads the linked edition's record (ids, extents,
// hooks) instead of being compiled twice.
//
// The full converter's record is in force unless a program installs another
// before start-up (vexlite does so first thing in its entry point; tests of
// the light edition do it in their fixtures).  The record is read from any
// thread once installed and never changes while the program runs.
#pragma once

namespace converter {

class ModelVexlor;

// Every field's initialiser is the full converter's value; the light
// edition's record starts from these and sets what differs.
struct EditionRecord {
    // The product's short name, as the About box shows it.
    const char* productName = "DARVENTO EX";

    // Window, resources and the root view.

    // A dropped host viewer's list (".xml") opens as the list; otherwise it
    // is handed to the queue like any other file.
    bool dropOpensHostList = true;
    // The settings panels exist: the format and size lists, the panels'
    // synchronisation from a snapshot, the two Undo buttons and the settings
    // commands act on them.  Without them those operations do nothing.
    bool settingsPanels = true;
    // Takes the place of the refresh of every option control
    // (ModelVexlor::updateControls, also after every change of the queue's
    // flag word) when set.  Any thread.
    void (*refreshControls)(ModelVexlor& model, int settingsBusy) = nullptr;
    // Takes the place of the option controls' dispatcher in the model's
    // command hook when set (ModelVexlor::performCommand).  User-interface
    // thread.
    void (*commandHook)(ModelVexlor& model, int id) = nullptr;

    // Library binding, preparation and the registry settings.

    // Workers and conversion.
};

// The full converter's record.
const EditionRecord& fullEdition();
// The record in force.
const EditionRecord& edition();
// Installs `record` (null: the full converter's); answers the one it
// replaces.  Call before start-up, on the thread that starts the program.
const EditionRecord* setEdition(const EditionRecord* record);

}  // namespace converter
