// The shortcut on the shell's link object (IShellLinkA).
//
// The link object is made on first need: every operation that writes into it
// starts from a fresh one, and a failed COM call releases it, so the next
// operation starts clean.  COM failures are thrown as their HRESULT (a long);
// failures of the memory and stream steps of the byte forms as kNoMemory.
// The thread must have initialised COM.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <shlobj.h>

#include <cstdint>

#include "Shortcut.h"

namespace framework {

class WinShortcut : public Shortcut {
public:
    static const Key access;

    WinShortcut() = default;
    ~WinShortcut() override;

    File* target() override;
    long setTarget(File* file) override;
    void targetPath(HeapBuffer& buffer) override;
    void load(File& file) override;
    void save(File& file) override;

    // The link as its stream form writes it.
    void saveToBytes(HeapBuffer& buffer);
    // The same bytes in a fresh global block (GMEM_MOVEABLE), which the caller
    // frees; `size` gets their count.
    HGLOBAL saveToGlobal(std::uint32_t& size);
    // A fresh link read from `bytes` (none: an empty link).
    void loadFromBytes(const std::uint8_t* bytes, std::uint32_t size);
    void loadFromBytes(const HeapBuffer& buffer) {
        loadFromBytes(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    }
    // The link's item list (the caller frees it with CoTaskMemFree), or null
    // without a link.
    ITEMIDLIST* idList();
    void setIdList(const ITEMIDLIST* list);

    // access: this object; self: the Shortcut.
    void* lookup(const Key& key) override;

    // The link object, or null.
    IShellLinkA* link() const { return link_; }

private:
    void renew();
    void dropLink();
    // Releases the link and throws `result` when it is a failure.
    long check(long result);
    IPersistFile* persistFile();

    IShellLinkA* link_ = nullptr;
};

}  // namespace framework
