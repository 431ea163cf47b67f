/*
 * Keeps the edition record in force: the full converter's record until setEdition installs
 * another; null restores the full record and the replaced one is returned.
 */
#include "Edition.h"

namespace converter {

namespace {

const EditionRecord kFullEdition;

const EditionRecord* installed = &kFullEdition;

}  // namespace

const EditionRecord& fullEdition() { return kFullEdition; }

const EditionRecord& edition() { return *installed; }

const EditionRecord* setEdition(const EditionRecord* record) {
    const EditionRecord* previous = installed;
    installed = record ? record : &kFullEdition;
    return previous;
}

}  // namespace converter
