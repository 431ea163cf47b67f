// A growable character buffer: the size in bytes including the terminating
// NUL, and the characters (null while the size is 0).  The text helpers of the
// framework replace the block in place: a new block of the new size, the kept
// bytes copied over, the old block freed.  One thread at a time.
#pragma once

#include <cstring>
#include <new>

#include "Failure.h"

namespace toolkit {

class StringBuffer {
public:
    StringBuffer() = default;
    explicit StringBuffer(const char* text) { assign(text); }
    StringBuffer(const StringBuffer&) = delete;
    StringBuffer& operator=(const StringBuffer&) = delete;
    ~StringBuffer() { delete[] chars_; }

    int size() const { return size_; }
    char* chars() { return chars_; }
    const char* chars() const { return chars_; }
    // The text, "" while there is none.
    const char* text() const { return chars_ ? chars_ : ""; }
    int length() const { return chars_ ? static_cast<int>(std::strlen(chars_)) : 0; }

    // Replaces the block by one of `size` bytes (none for 0) holding the first
    // bytes of the old one; the last byte is always a NUL.  Throws kNoMemory,
    // with the buffer unchanged, when the block cannot be had.
    char* resize(int size) {
        char* block = nullptr;
        if (size > 0) {
            block = framework::throwIfNull(new (std::nothrow) char[static_cast<std::size_t>(size)]());
            const int keep = size_ < size ? size_ : size;
            if (keep > 0) std::memcpy(block, chars_, static_cast<std::size_t>(keep));
            block[size - 1] = 0;
        }
        delete[] chars_;
        chars_ = block;
        size_ = size;
        return chars_;
    }

    // The buffer becomes exactly `text` and its NUL (empty for null).
    void assign(const char* text) {
        if (!text) {
            resize(0);
            return;
        }
        const int n = static_cast<int>(std::strlen(text));
        // Copied first: `text` may lie inside this buffer.
        char* block = framework::throwIfNull(new (std::nothrow) char[static_cast<std::size_t>(n) + 1]);
        std::memcpy(block, text, static_cast<std::size_t>(n) + 1);
        delete[] chars_;
        chars_ = block;
        size_ = n + 1;
    }

private:
    int size_ = 0;
    char* chars_ = nullptr;
};

}  // namespace toolkit
