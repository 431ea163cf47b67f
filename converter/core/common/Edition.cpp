/*
 * Keeps the full converter's edition record and a pointer to the installed one; edition() reads
 * through that pointer and setEdition replaces it.
 */
#include "Edition.h"

namespace converter {

const char* const kFullColourSpaces[4] = {"", "QUORIVAN Adobe RGB (1998)/0/", "QUORIVAN Pellora RGB 1.8/0/",
                                          "sRGB EX/0/"};

namespace {

const EditionRecord kFullEdition;

const EditionRecord* installed = &kFullEdition;

}  // namespace

const EditionRecord& fullEdition() { return kFullEdition; }

const EditionRecord& edition() { return *installed; }

const EditionRecord* setEdition(const EditionRecord* record) {
    const EditionRecord* previous = installed;
    // Null falls back to the full record, so edition() never dereferences null.
    installed = record ? record : &kFullEdition;
    return previous;
}

}  // namespace converter
