// Rows of an intermediate result kept only as long as they are read.
//
// A stage that works through a band of rows top to bottom, each of its steps
// reading a few rows around the one it makes, keeps each step's rows in a
// ring: row r lives in slot r mod n, so the ring holds the last n rows made.
// The rings of one band come from one block (`RowRings`), which is small
// enough to stay in the processor's cache, in place of whole planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ImageBuffer.h"

namespace rawdev {

template <class T>
class RowRing {
public:
    RowRing() = default;
    RowRing(T* storage, std::size_t width, std::uint32_t rows) : data_(storage), width_(width), rows_(rows) {}

    T* operator[](std::uint32_t r) const { return data_ + std::size_t(r % rows_) * width_; }
    std::uint32_t rows() const { return rows_; }

private:
    T* data_ = nullptr;
    std::size_t width_ = 0;
    std::uint32_t rows_ = 1;
};

// One block for the rings of a band: rings are laid out first (`add`), then
// the block is allocated and the rings handed out in the same order (`take`).
// The block is row memory (allocateRow), so that the bands of a development
// take the same memory again.
class RowRings {
public:
    RowRings() = default;
    ~RowRings() { freeRow(block_); }
    RowRings(const RowRings&) = delete;
    RowRings& operator=(const RowRings&) = delete;

    // Reserves a ring of `rows` rows of `width` elements of T.
    template <class T>
    void add(std::size_t width, std::uint32_t rows) {
        bytes_ += roundUp(width * sizeof(T)) * rows;
    }
    // false when the block cannot be allocated.
    bool allocate() {
        freeRow(block_);
        block_ = static_cast<unsigned char*>(allocateRow(bytes_ ? bytes_ : 1));
        next_ = 0;
        return block_ != nullptr;
    }
    template <class T>
    RowRing<T> take(std::size_t width, std::uint32_t rows) {
        const std::size_t row = roundUp(width * sizeof(T));
        T* p = reinterpret_cast<T*>(block_ + next_);
        next_ += row * rows;
        return RowRing<T>(p, row / sizeof(T), rows);
    }

private:
    // Rows start on 64-byte boundaries of the block.
    static std::size_t roundUp(std::size_t n) { return (n + 63) / 64 * 64; }

    unsigned char* block_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t next_ = 0;
};

}  // namespace rawdev
