// A process-wide registry held in memory: every module of the process (the
// program and the libraries it loads) sees the same keys, as they would see
// the system's registry.  Key names compare without regard to case; an open
// handle keeps the access it was opened with.
#include <ctype.h>
#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Win32Native.h"

namespace {

// Orders map keys with strcasecmp, so "Software" and "SOFTWARE" land on one entry, and the
// spelling that first created the entry is the one kept.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// The type tag is stored exactly as the caller passed it. Nothing checks that the bytes fit the
// type, so a REG_DWORD may hold any number of bytes.
struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Children are owned through unique_ptr so that a removed key can be moved to the graveyard
// without being freed. Only RegDeleteKeyA sets deleted, and each call that takes a handle tests it
// first and answers ERROR_KEY_DELETED.
struct Key {
    std::map<std::string, std::unique_ptr<Key>, NoCase> children;
    std::map<std::string, Value, NoCase> values;
    bool deleted = false;
};

// Written into each OpenKey and zeroed by RegCloseKey before the delete, so resolve and
// RegCloseKey turn away any pointer that does not carry it.
constexpr DWORD kHandleMagic = 0x5245474B;  // "REGK"

// The heap object behind each non-root HKEY. makeHandle allocates one per open or create and
// RegCloseKey deletes it. access holds the rights asked for at open time, and later value calls
// are checked against them.
struct OpenKey {
    DWORD magic = kHandleMagic;
    Key* key = nullptr;
    REGSAM access = 0;
};

// One mutex for the whole tree, shared by every registry call. As a function-local static it is
// built on first use, so it exists even when the first call comes from another module's static
// initialisation.
std::mutex& lock() {
    static std::mutex m;
    return m;
}

// The roots live for the life of the process.
Key* root(HKEY h) {
    // The index is the handle value minus 0x80000000: HKEY_CLASSES_ROOT gives 0 and HKEY_USERS
    // gives 3, while 0x80000004 or any other value gives nullptr.
    static Key roots[4];
    const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(h);
    if (v >= 0x80000000UL && v <= 0x80000003UL) return &roots[v - 0x80000000UL];
    return nullptr;
}

// Keys removed by RegDeleteKeyA stay allocated (marked deleted) while handles
// may still point at them; they are few and the process is short-lived.
std::vector<std::unique_ptr<Key>>& graveyard() {
    static std::vector<std::unique_ptr<Key>> g;
    return g;
}

// A handle turned into its key and the rights it carries.
struct Resolved {
    Key* key;
    REGSAM access;
};

// Roots resolve before the null test and carry KEY_ALL_ACCESS, so every right checked on a root
// passes. Any other handle is read as an OpenKey and accepted only if the magic is in place.
bool resolve(HKEY h, Resolved& out) {
    if (Key* r = root(h)) {
        out = {r, KEY_ALL_ACCESS};
        return true;
    }
    if (!h) return false;
    auto* open = reinterpret_cast<OpenKey*>(h);
    if (open->magic != kHandleMagic) return false;
    out = {open->key, open->access};
    return true;
}

std::vector<std::string> splitPath(const char* path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = path ? path : ""; *p; ++p) {
        if (*p == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// With no parts it answers from itself. Any missing component stops the walk with nullptr, and no
// partial result is returned.
Key* find(Key* from, const std::vector<std::string>& parts) {
    Key* k = from;
    for (const std::string& p : parts) {
        auto it = k->children.find(p);
        if (it == k->children.end()) return nullptr;
        k = it->second.get();
    }
    return k;
}

// Each call allocates a new handle, so opening the same key twice gives two handles, and each
// needs its own RegCloseKey.
HKEY makeHandle(Key* key, REGSAM access) {
    auto* h = new OpenKey;
    h->key = key;
    h->access = access;
    return reinterpret_cast<HKEY>(h);
}

// Every bit of right must be present: KEY_READ (0x20019) has KEY_QUERY_VALUE (0x1) but not
// KEY_SET_VALUE (0x2).
bool may(REGSAM access, REGSAM right) { return (access & right) == right; }

}  // namespace

extern "C" {

// The requested access is recorded as given and is not checked against the parent's rights. A null
// or empty subKey opens a new handle to the parent key itself.
LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> guard(lock());
    Resolved parent;
    if (!resolve(key, parent)) return ERROR_INVALID_HANDLE;
    if (parent.key->deleted) return ERROR_KEY_DELETED;
    Key* k = find(parent.key, splitPath(subKey));
    if (!k) return ERROR_FILE_NOT_FOUND;
    *result = makeHandle(k, access);
    return ERROR_SUCCESS;
}

// An existing key is opened before any rights check, so a handle without KEY_CREATE_SUB_KEY can
// still open one. Only making a new key needs that right on the parent.
LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                            PHKEY result, LPDWORD disposition) {
    if (!result || !subKey) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> guard(lock());
    Resolved parent;
    if (!resolve(key, parent)) return ERROR_INVALID_HANDLE;
    if (parent.key->deleted) return ERROR_KEY_DELETED;
    const std::vector<std::string> parts = splitPath(subKey);
    if (Key* k = find(parent.key, parts)) {
        *result = makeHandle(k, access);
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    if (!may(parent.access, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    Key* k = parent.key;
    for (const std::string& p : parts) {
        // operator[] inserts an empty unique_ptr for a missing name, which the next line fills, so
        // every missing component along the path is created, not just the last one.
        std::unique_ptr<Key>& child = k->children[p];
        if (!child) child = std::make_unique<Key>();
        k = child.get();
    }
    *result = makeHandle(k, access);
    if (disposition) *disposition = REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

// Root handles succeed before the lock is taken, since they own nothing to free. Any other handle
// must carry the magic to be deleted.
LONG WINAPI RegCloseKey(HKEY key) {
    if (root(key)) return ERROR_SUCCESS;
    if (!key) return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(lock());
    auto* open = reinterpret_cast<OpenKey*>(key);
    if (open->magic != kHandleMagic) return ERROR_INVALID_HANDLE;
    open->magic = 0;
    delete open;
    return ERROR_SUCCESS;
}

// The size protocol works like this. With size but no data, *size gets the byte count. With data
// and a *size that is too small, *size gets the count and the call answers ERROR_MORE_DATA; for
// example, a 4-byte value asked for with *size 2 sets *size to 4. A null name reads the value
// stored under "".
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    std::lock_guard<std::mutex> guard(lock());
    Resolved k;
    if (!resolve(key, k)) return ERROR_INVALID_HANDLE;
    if (k.key->deleted) return ERROR_KEY_DELETED;
    if (!may(k.access, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    // A buffer with no size to bound it is refused before the lookup.
    if (data && !size) return ERROR_INVALID_PARAMETER;
    auto it = k.key->values.find(name ? name : "");
    if (it == k.key->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& v = it->second;
    if (type) *type = v.type;
    const DWORD needed = DWORD(v.data.size());
    // Without size only the type is reported, even when data is given.
    if (!size) return ERROR_SUCCESS;
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed) memcpy(data, v.data.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

// Replaces the whole value, type and bytes together. A size of 0 with null data stores an empty
// value of the given type.
LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> guard(lock());
    Resolved k;
    if (!resolve(key, k)) return ERROR_INVALID_HANDLE;
    if (k.key->deleted) return ERROR_KEY_DELETED;
    if (!may(k.access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    Value v;
    v.type = type;
    if (size) v.data.assign(data, data + size);
    k.key->values[name ? name : ""] = std::move(v);
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
    std::lock_guard<std::mutex> guard(lock());
    Resolved k;
    if (!resolve(key, k)) return ERROR_INVALID_HANDLE;
    if (k.key->deleted) return ERROR_KEY_DELETED;
    if (!may(k.access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // erase returns the number removed, 0 or 1, and that count picks the result.
    return k.key->values.erase(name ? name : "") ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// Deletes a key without sub-keys, with its values.
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    // The parent handle's access is not checked here. A removed key stays in memory in the
    // graveyard, so handles still open on it keep pointing at a live Key.
    std::lock_guard<std::mutex> guard(lock());
    Resolved parent;
    if (!resolve(key, parent)) return ERROR_INVALID_HANDLE;
    if (parent.key->deleted) return ERROR_KEY_DELETED;
    std::vector<std::string> parts = splitPath(subKey);
    // An empty path would name the key itself, and this call refuses that.
    if (parts.empty()) return ERROR_ACCESS_DENIED;
    // Copied because pop_back destroys the element.
    const std::string last = parts.back();
    parts.pop_back();
    Key* owner = find(parent.key, parts);
    if (!owner) return ERROR_FILE_NOT_FOUND;
    auto it = owner->children.find(last);
    if (it == owner->children.end()) return ERROR_FILE_NOT_FOUND;
    // A key with sub-keys is refused rather than removed recursively.
    if (!it->second->children.empty()) return ERROR_ACCESS_DENIED;
    it->second->deleted = true;
    it->second->values.clear();
    // Moved out before the erase, so erasing the map entry destroys only an empty unique_ptr while
    // open handles keep a live Key marked deleted.
    graveyard().push_back(std::move(it->second));
    owner->children.erase(it);
    return ERROR_SUCCESS;
}

}  // extern "C"
