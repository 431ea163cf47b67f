// Row memory: the rows of image planes and the other large buffers of a
// development.
//
// The first touch of a fresh page is by far the dearest thing a development
// does on some hosts (virtual machines: over ten microseconds a page one
// after the other, about a third of that when eight threads share the
// pages), and memory given back to the system is fresh again when it is
// taken the next time.  So row memory comes from a pool of
// pages that stay mapped: a freed row's pages serve the next rows of any
// size, within a development (a stage's output takes what an earlier stage
// freed) and across developments (the next picture's planes find their
// pages faulted in already).
//
// The pool takes its pages from the system in large chunks and hands them
// out in pieces; a piece holds one or more rows of one size.  A row table
// (allocateRows) takes pieces of up to 256 KiB, as large as the pages free
// allow (a freed row's pages serve again once the other rows of its piece
// are freed too), and a table's fresh pages are faulted in on the row
// threads (see RowThreads.h) before its rows are handed out; single
// rows (allocateRow) share pieces with other rows of their size class (the
// size rounded up to 256 bytes).  A piece goes back to the pool when its last
// row is freed, and pages already touched are handed out before fresh ones.
// Rows start on 64-byte boundaries and hold their size rounded up to 256
// bytes.
//
// Free pages are kept up to a limit; whole free chunks beyond it go back to
// the system when the last RowPoolScope closes (every develop export opens
// one), and every free chunk goes back with releaseRowMemory (the library's
// end), with releaseIdleRowMemory outside the scopes and when the module is
// unloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace rawdev {

void* allocateRow(std::size_t bytes);  // null when memory runs out
void freeRow(void* row);               // null is fine
// `count` rows of `bytes` each into rows[0..count); false when memory runs
// out (then nothing stays allocated and rows[] is undefined).
bool allocateRows(std::size_t bytes, std::uint32_t count, void** rows);

// While a scope is open, the free pages beyond the limit stay in the pool;
// the last scope's end hands whole free chunks beyond the limit back.
class RowPoolScope {
public:
    RowPoolScope();
    ~RowPoolScope();
    RowPoolScope(const RowPoolScope&) = delete;
    RowPoolScope& operator=(const RowPoolScope&) = delete;
};

// Gives every wholly free chunk back to the system (rows still allocated
// keep theirs).
void releaseRowMemory();
// releaseRowMemory while no RowPoolScope is open; inside one it does nothing
// and the last scope's end trims as usual.  For row memory taken outside a
// development (a decoded thumbnail), which nothing else would give back.
void releaseIdleRowMemory();

// A buffer of `n` elements of row memory with one owner; null when memory
// runs out.
template <class T>
class RowBuffer {
public:
    explicit RowBuffer(std::size_t n)
        : p_(n > SIZE_MAX / sizeof(T) ? nullptr : static_cast<T*>(allocateRow(n * sizeof(T)))) {}
    ~RowBuffer() { freeRow(p_); }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;
    T* get() const { return p_; }
    T& operator[](std::size_t i) const { return p_[i]; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_;
};

// Row memory for the containers of large tables; throws std::bad_alloc when
// memory runs out.
template <class T>
struct RowAllocator {
    using value_type = T;
    RowAllocator() = default;
    template <class U>
    RowAllocator(const RowAllocator<U>&) {}
    T* allocate(std::size_t n) {
        void* p = n > SIZE_MAX / sizeof(T) ? nullptr : allocateRow(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { freeRow(p); }
    template <class U>
    bool operator==(const RowAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const RowAllocator<U>&) const { return false; }
};
template <class T>
using RowVector = std::vector<T, RowAllocator<T>>;

struct RowMemoryFigures {
    std::size_t chunkBytes;  // taken from the system and not given back
    std::size_t freeBytes;   // of those, in no piece
};
RowMemoryFigures rowMemoryFigures();

}  // namespace rawdev
