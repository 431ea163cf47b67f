// An exact-size block of elements: a count and a block (null when the count is
// 0).  Used for arrays of counted references, small records and numbers, and as
// the storage of `List`.  Not copyable; single-threaded.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "Failure.h"
#include "Ref.h"

namespace framework {

template <class T>
class Array {
public:
    Array() = default;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() { delete[] block_; }

    int count() const { return count_; }
    // No bounds check: callers keep 0 <= i < count.
    T& at(int i) { return block_[i]; }
    const T& at(int i) const { return block_[i]; }
    T* data() { return block_; }

    // Makes the array n elements long, keeping the first min(count, n).  New
    // elements are empty (null, zero).  Throws kNoMemory, with the array as it
    // was, when the new block cannot be had.  Dropped elements, and the old
    // block's copies of the kept ones, are destroyed last, after the array
    // holds its new block: a reference released there may run any code.
    void resize(int n) {
        if (n == count_) return;
        T* fresh = nullptr;
        if (n > 0) {
            fresh = new (std::nothrow) T[static_cast<std::size_t>(n)]();
            if (!fresh) fail(kNoMemory);
        }
        for (int i = (n < count_ ? n : count_) - 1; i >= 0; --i) fresh[i] = block_[i];
        T* old = block_;
        block_ = fresh;
        count_ = n > 0 ? n : 0;
        delete[] old;
    }

private:
    std::int32_t count_ = 0;
    T* block_ = nullptr;
};

template <class A, class B>
struct Pair {
    A first;
    B second;
};

struct IntPair {
    std::int32_t first;
    std::int32_t second;
};

template <class A, class B>
using PairArray = Array<Pair<A, B>>;
using IntPairArray = Array<IntPair>;
using IntArray = Array<std::int32_t>;

#if defined(__i386__)
// The 32-bit product's layout: a 32-bit count followed by a 4-byte pointer.
static_assert(sizeof(IntArray) == 8, "Array is {count, block}");
static_assert(sizeof(IntPair) == 8, "pairs are 8 bytes");
#endif

}  // namespace framework
