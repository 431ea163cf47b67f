#include "HwndMap.h"

#include <cstdint>
#include <new>

#include "Failure.h"
#include "WinHwnd.h"

namespace framework {

namespace {

WinHwnd** page = nullptr;  // kSlots entries once made; never freed
int pages = 0;

WinHwnd* const kDeleted = reinterpret_cast<WinHwnd*>(static_cast<std::intptr_t>(-1));

// Visits the probe path of `hash` in order until `visit` answers true.
template <class F>
void walk(int hash, F&& visit) {
    int slot = hash;
    for (int k = 0; k < HwndMap::kProbes; ++k) {
        if (visit(page[slot])) return;
        // The next square: add the next odd number, wrapping once.
        slot += 2 * k + 1;
        if (slot >= HwndMap::kSlots) slot -= HwndMap::kSlots;
    }
}

}  // namespace

int HwndMap::hashOf(HWND window) {
    // Handles are 32-bit values in both builds; the 64-bit one hashes the low half.
    const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
    return static_cast<int>((low >> 2) % kSlots);
}

WinHwnd* HwndMap::find(HWND window) {
    if (!page) return nullptr;
    WinHwnd* found = nullptr;
    walk(hashOf(window), [&](WinHwnd*& entry) {
        if (!entry) return true;
        if (entry == kDeleted) return false;
        if (entry->handle() != window) return false;
        found = entry;
        return true;
    });
    return found;
}

void HwndMap::insert(WinHwnd* object) {
    const int hash = hashOf(object->handle());
    if (!page) {
        page = new (std::nothrow) WinHwnd*[kSlots]();
        if (!page) fail(kNoMemory);
        pages = 1;
        page[hash] = object;
        return;
    }
    // The first free slot on the path takes the object, unless the object is
    // already further along (before the first empty slot, where every path of
    // this handle ends).
    WinHwnd** free = nullptr;
    bool present = false;
    walk(hash, [&](WinHwnd*& entry) {
        if (entry == object) {
            present = true;
            return true;
        }
        if (!entry || entry == kDeleted) {
            if (!free) free = &entry;
            return !entry;
        }
        return false;
    });
    if (present) return;
    if (!free) fail(kNoMemory);
    *free = object;
}

void HwndMap::remove(WinHwnd* object) {
    if (!page) return;
    walk(hashOf(object->handle()), [&](WinHwnd*& entry) {
        if (!entry) return true;
        if (entry != object) return false;
        entry = kDeleted;
        return true;
    });
}

void HwndMap::clear() {
    if (!page) return;
    for (int i = 0; i < kSlots; ++i) page[i] = nullptr;
}

int HwndMap::pageCount() { return pages; }

}  // namespace framework
