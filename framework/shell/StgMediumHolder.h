// One storage medium asked of a data object, released when the holder goes.
// Every format is asked for as {format, no device, content, index -1, global
// memory}.  One thread.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>

#include <cstddef>

namespace framework {

class StgMediumHolder {
public:
    StgMediumHolder() = default;
    StgMediumHolder(const StgMediumHolder&) = delete;
    StgMediumHolder& operator=(const StgMediumHolder&) = delete;
    ~StgMediumHolder() { release(); }

    // Releases what it holds, asks QueryGetData and, only when that answers
    // S_OK, GetData.  Answers the last call's result; the holder holds a
    // medium only after S_OK with a global block.
    HRESULT get(IDataObject* data, CLIPFORMAT format);
    void release();

    bool held() const { return held_; }
    HGLOBAL global() const { return held_ ? medium_.hGlobal : nullptr; }
    // The block's size as the system reports it (0 without one).
    std::size_t size() const { return held_ ? GlobalSize(medium_.hGlobal) : 0; }

private:
    STGMEDIUM medium_{};
    bool held_ = false;
};

// The block of a holder locked for reading; unlocked when the scope ends.
class LockedBlock {
public:
    explicit LockedBlock(const StgMediumHolder& holder)
        : block_(holder.global()), bytes_(block_ ? static_cast<const unsigned char*>(GlobalLock(block_)) : nullptr),
          size_(bytes_ ? holder.size() : 0) {}
    ~LockedBlock() {
        if (bytes_) GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;

    const unsigned char* bytes() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    HGLOBAL block_;
    const unsigned char* bytes_;
    std::size_t size_;
};

}  // namespace framework
