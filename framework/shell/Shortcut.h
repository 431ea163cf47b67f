// A portable reference to another file: a target, a display name, and ways
// to keep the reference in a shell link (".LNK" file), a block of bytes or
// the registry.  On Windows every shortcut is a WinShortcut.
//
// Life cycle: the factories answer fresh objects (count 0) for the caller's
// `Ref`.  A shortcut is used by one thread, which has initialised COM.
#pragma once

#include <windows.h>

#include "File.h"
#include "HeapBuffer.h"
#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"

namespace framework {

class Shortcut : public virtual Object {
public:
    static const Key self;

    Shortcut() = default;
    Shortcut(const Shortcut&) = delete;
    Shortcut& operator=(const Shortcut&) = delete;
    ~Shortcut() override;

    // The target as a fresh file object, or null when there is none or it no
    // longer exists.  Never throws for a stale link.
    virtual File* target() = 0;
    // Points the shortcut at `file` (null: no target); answers the system's
    // result, a failure thrown as a long.
    virtual long setTarget(File* file) = 0;
    // The stored target path with its NUL, unresolved; empty without one.
    virtual void targetPath(HeapBuffer& buffer) = 0;
    // Reads or writes the ".LNK" file `file` names.
    virtual void load(File& file) = 0;
    virtual void save(File& file) = 0;

    // The display name; "" without one.
    const char* name() const { return name_ ? name_ : ""; }
    // A copy of `text`; null or "" leaves no name.  Throws kNoMemory.
    void setName(const char* text);

    void* lookup(const Key& key) override;

    // A fresh shortcut to `file`, named after it.  Throws kCleanedUp when
    // any step fails (nothing is left).
    static Shortcut* toFile(File& file);
    // A fresh shortcut read from the ".LNK" file `file`, named after that
    // file.  Throws kCleanedUp when any step fails.
    static Shortcut* fromFile(File& file);

private:
    char* name_ = nullptr;
};

// The target of the shortcut file `file` (an existing file whose extension is
// LNK in any case), or null: for any other file, a link that cannot be read
// or one whose target has gone.  Never throws.
File* resolveShortcut(File& file);

// A shortcut kept under its own registry key: the default value (REG_SZ) the
// display name, "Link" (REG_BINARY) the link's bytes.
//
// Answers null in `result` when the key or either value cannot be read.
// Never throws.
void loadShortcut(HKEY key, const char* subkey, Ref<Shortcut>& result);
// Replaces the subkey by one holding `shortcut` (none: an empty subkey).  The
// link's bytes are made before the old entry is touched, so a failure there
// leaves it as it was; a failure after that removes the half-written subkey.
// Failures are thrown (ints, or longs for COM).
void saveShortcut(HKEY key, const char* subkey, Shortcut* shortcut);
// A numbered list of shortcuts under `subkey`: entries named by the printf
// format `format` with 1, 2, 3 ... (at most 64 characters).
//
// Loads at most `maxCount` entries; a missing entry ends the list when
// `stopAtGap` is non-zero and is kept as null otherwise.  Never throws.
void loadShortcutList(HKEY key, const char* subkey, const char* format, int maxCount, RefArray<Shortcut>& list,
                      int stopAtGap);
// Replaces the list by the first min(maxCount, count) entries of `list` (a
// null entry gives an empty subkey).  Every link's bytes are made first, so
// a failure there (thrown) leaves the stored list as it was.  Answers the
// registry's result of the key's creation or closing.
long saveShortcutList(HKEY key, const char* subkey, const char* format, int maxCount, RefArray<Shortcut>& list);

}  // namespace framework
