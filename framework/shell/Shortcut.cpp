/*
 * Makes Shortcut objects, every one of them a WinShortcut, from files, and saves and loads them in
 * the registry. Each stored shortcut is a subkey holding its name as the default value and the
 * link bytes as "Link"; a list is a key of subkeys named by a number format from 1 up. Building a
 * shortcut wraps int and long failures into kCleanedUp. Saving makes all the link bytes before it
 * touches the registry.
 */
#include "Shortcut.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Failure.h"
#include "FileFacts.h"
#include "RegistryValues.h"
#include "WinShortcut.h"

namespace framework {

namespace {

constexpr char kShortcutSelf[] = "Shortcut::self";
constexpr char kLinkValue[] = "Link";

// The WinShortcut behind a shortcut; every shortcut of this system is one.
WinShortcut& winShortcutOf(Shortcut& shortcut) {
    // Found through the shortcut's own lookup; a shortcut without the WinShortcut face throws
    // kNoMemory.
    auto* win = static_cast<WinShortcut*>(shortcut.lookup(WinShortcut::access));
    if (!win) fail(kNoMemory);
    return *win;
}

template <class Step>
Shortcut* makeShortcut(Step&& step) {
    // Fresh deletes the half-built shortcut when `step` or a later throw leaves early.
    Fresh<WinShortcut> shortcut(new (std::nothrow) WinShortcut);
    if (!shortcut) fail(kCleanedUp);
    try {
        step(*shortcut);
    } catch (int) {
        fail(kCleanedUp);
    } catch (long) {
        fail(kCleanedUp);
    }
    return shortcut.release();
}

// An open registry key, closed when the scope ends.
struct KeyHold {
    HKEY key = nullptr;
    ~KeyHold() { close(); }
    LONG close() {
        if (!key) return ERROR_SUCCESS;
        const LONG result = RegCloseKey(key);
        // The key is cleared so the destructor's call does nothing after an explicit close; the
        // close's result is answered once.
        key = nullptr;
        return result;
    }
};

LONG createKey(HKEY parent, const char* name, KeyHold& hold) {
    // An existing key is opened rather than refused; the created-or-opened disposition is not
    // asked for.
    return RegCreateKeyExA(parent, name, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                           &hold.key, nullptr);
}

// Writes one entry whose link bytes are already made: a fresh subkey `name`
// holding the name and the bytes (nothing for a null shortcut).  A failure
// on the way removes the subkey again.
void writeEntry(HKEY parent, const char* name, Shortcut* shortcut, const HeapBuffer& bytes) {
    // Removing any earlier subkey first means values from an older entry do not survive into the
    // new one.
    RegDeleteKeyA(parent, name);
    KeyHold entry;
    if (createKey(parent, name, entry) != ERROR_SUCCESS) fail(kNoMemory);
    // A null shortcut leaves an empty subkey; it has no link bytes, so loadShortcut reads it back
    // as no shortcut.
    if (!shortcut) return;
    if (!writeRegistryString(entry.key, "", shortcut->name()) ||
        !writeRegistryBinary(entry.key, kLinkValue, bytes.data(), static_cast<DWORD>(bytes.size()))) {
        entry.close();
        RegDeleteKeyA(parent, name);
        fail(kNoMemory);
    }
}

void entryName(char (&name)[64], const char* format, int number) {
    // The name is cut to 63 characters; example: format "%d" and 3 give "3".
    std::snprintf(name, sizeof name, format, number);
}

}  // namespace

const Key Shortcut::self(kShortcutSelf);

Shortcut::~Shortcut() { delete[] name_; }

void Shortcut::setName(const char* text) {
    char* copy = nullptr;
    // Null or empty text leaves no name. The copy is made before the old name is freed, so a
    // failed allocation keeps the old one.
    if (text && *text) {
        const std::size_t length = std::strlen(text);
        copy = throwIfNull(new (std::nothrow) char[length + 1]);
        std::memcpy(copy, text, length + 1);
    }
    delete[] name_;
    name_ = copy;
}

void* Shortcut::lookup(const Key& key) {
    if (key == self) return this;
    return Object::lookup(key);
}

Shortcut* Shortcut::toFile(File& file) {
    return makeShortcut([&](WinShortcut& shortcut) {
        shortcut.setTarget(&file);
        // The shortcut points at `file`; fromFile below reads a shortcut file's contents instead.
        // Both take the file's name.
        shortcut.setName(file.name());
    });
}

Shortcut* Shortcut::fromFile(File& file) {
    return makeShortcut([&](WinShortcut& shortcut) {
        shortcut.load(file);
        shortcut.setName(file.name());
    });
}

File* resolveShortcut(File& file) {
    // Files that are not shortcuts, and any failure to load one, answer null.
    if (!isShortcutFile(file)) return nullptr;
    try {
        Fresh<WinShortcut> shortcut(throwIfNull(new (std::nothrow) WinShortcut));
        shortcut->load(file);
        return shortcut->target();
    } catch (int) {
    } catch (long) {
    }
    return nullptr;
}

void loadShortcut(HKEY key, const char* subkey, Ref<Shortcut>& result) {
    // Cleared first, so every early return and every caught failure leaves null.
    result = nullptr;
    KeyHold entry;
    if (RegOpenKeyExA(key, subkey, 0, KEY_READ, &entry.key) != ERROR_SUCCESS) {
        // A failed open may have written to the handle; clearing it keeps KeyHold from closing it.
        entry.key = nullptr;
        return;
    }
    try {
        Ref<Shortcut> shortcut;
        HeapBuffer bytes;
        if (readRegistryBinary(entry.key, kLinkValue, bytes, REG_BINARY) && bytes.size() > 0) {
            auto* made = throwIfNull(new (std::nothrow) WinShortcut);
            shortcut = made;
            made->loadFromBytes(bytes);
        }
        HeapBuffer name;
        // The name value is required: without it nothing is answered, even when the link bytes
        // loaded.
        if (!readRegistryBinary(entry.key, "", name, REG_SZ)) return;
        if (shortcut && name.size() > 0) shortcut->setName(reinterpret_cast<const char*>(name.data()));
        result = shortcut.get();
    } catch (int) {
    } catch (long) {
    }
}

void saveShortcut(HKEY key, const char* subkey, Shortcut* shortcut) {
    HeapBuffer bytes;
    if (shortcut) winShortcutOf(*shortcut).saveToBytes(bytes);
    writeEntry(key, subkey, shortcut, bytes);
}

void loadShortcutList(HKEY key, const char* subkey, const char* format, int maxCount, RefArray<Shortcut>& list,
                      int stopAtGap) {
    list.clear();
    KeyHold folder;
    if (RegOpenKeyExA(key, subkey, 0, KEY_READ, &folder.key) != ERROR_SUCCESS) {
        folder.key = nullptr;
        return;
    }
    try {
        for (int i = 1; i <= maxCount; ++i) {
            char name[64];
            entryName(name, format, i);
            Ref<Shortcut> entry;
            loadShortcut(folder.key, name, entry);
            // Example: entries 1, 2 and 4 with maxCount 5 give two shortcuts when stopping at a
            // gap, otherwise five slots with nulls at 3 and 5.
            if (!entry && stopAtGap) break;
            list.append(entry);
        }
    } catch (int) {
        // a list that cannot grow stays as far as it got
    }
}

long saveShortcutList(HKEY key, const char* subkey, const char* format, int maxCount, RefArray<Shortcut>& list) {
    const int count = maxCount < list.count() ? maxCount : list.count();
    // Every link's bytes first: a failure here leaves the stored list alone.
    std::unique_ptr<HeapBuffer[]> bytes;
    // One buffer per stored entry; a null shortcut keeps an empty buffer, and writeEntry then
    // writes only its subkey.
    if (count > 0) bytes.reset(throwIfNull(new (std::nothrow) HeapBuffer[static_cast<std::size_t>(count)]));
    for (int i = 0; i < count; ++i)
        if (Shortcut* entry = list.at(i).get()) winShortcutOf(*entry).saveToBytes(bytes[i]);

    RegDeleteKeyA(key, subkey);  // refused while numbered entries are inside
    KeyHold folder;
    const LONG created = createKey(key, subkey, folder);
    if (created != ERROR_SUCCESS) {
        folder.key = nullptr;
        return created;
    }
    for (int i = 1; i <= maxCount; ++i) {
        char name[64];
        entryName(name, format, i);
        // Entries up to maxCount are cleared, so a shorter list leaves no stale entries behind.
        RegDeleteKeyA(folder.key, name);
    }
    for (int i = 0; i < count; ++i) {
        char name[64];
        entryName(name, format, i + 1);
        // A failing entry throws kNoMemory, and the entries written before it stay in place.
        writeEntry(folder.key, name, list.at(i).get(), bytes[i]);
    }
    // The close's result tells the caller whether the key was written out cleanly.
    return folder.close();
}

}  // namespace framework
