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

// Every field's initialiser is the full converter's value; the light
// edition's record starts from these and sets what differs.
struct EditionRecord {
    // The product's short name, as the About box shows it.
    const char* productName = "DARVENTO EX";

    // Window, resources and the root view.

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
