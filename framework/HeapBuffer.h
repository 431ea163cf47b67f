// A plain byte buffer on the heap: {size, data}.  The destructor frees it.
#pragma once

#include <cstdint>
#include <new>

#include "Failure.h"

namespace framework {

class HeapBuffer {
public:
    HeapBuffer() = default;
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    ~HeapBuffer() { free(); }

    std::int32_t size() const { return size_; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }

    // Replaces the contents by `size` zero bytes (none for 0).  Throws
    // kNoMemory, with the buffer emptied, when they cannot be had.
    void allocate(std::int32_t size) {
        free();
        if (size <= 0) return;
        data_ = throwIfNull(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]());
        size_ = size;
    }

    // Exchanges the blocks of two buffers.
    void swap(HeapBuffer& other) noexcept {
        std::int32_t size = size_;
        std::uint8_t* data = data_;
        size_ = other.size_;
        data_ = other.data_;
        other.size_ = size;
        other.data_ = data;
    }

    // Frees the block when there is one; the buffer is then empty.
    void free() {
        delete[] data_;
        data_ = nullptr;
        size_ = 0;
    }

private:
    std::int32_t size_ = 0;
    std::uint8_t* data_ = nullptr;
};

}  // namespace framework
