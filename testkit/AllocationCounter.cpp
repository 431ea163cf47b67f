/*
 * Replaces the global operator new and delete with versions that allocate through malloc and free,
 * count the live blocks and record the largest size asked for. The nothrow forms can also be made
 * to answer null for a chosen run of calls. The testkit functions read these counters or arm that
 * run. Arming resets the nothrow count, so n counts from the next nothrow allocation. The throwing
 * forms are never failed on purpose.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_live{0};
std::atomic<long> g_failAt{0};
std::atomic<long> g_failCount{1};
std::atomic<long> g_nothrowCount{0};
std::atomic<bool> g_failed{false};
std::atomic<std::size_t> g_largest{0};

void noteSize(std::size_t size) {
    std::size_t seen = g_largest.load();
    // On a failed exchange `seen` is reloaded, so the loop ends once this size is stored or a
    // larger one is already there.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}

void* allocate(std::size_t size) {
    noteSize(size);
    // A zero-byte request gets one byte, so new(0) can still answer a non-null pointer.
    void* p = std::malloc(size ? size : 1);
    if (p) ++g_live;
    return p;
}

void release(void* p) {
    if (!p) return;
    --g_live;
    std::free(p);
}

// A nothrow allocation: null when it is the armed one.
void* allocateChecked(std::size_t size) {
    const long n = ++g_nothrowCount;
    // With failAt 3 and count 2, the 3rd and 4th calls fail. A failAt of 0 disarms, and the
    // refused size is still recorded.
    if (g_failAt != 0 && n >= g_failAt && n < g_failAt + g_failCount) {
        noteSize(size);
        g_failed = true;
        return nullptr;
    }
    return allocate(size);
}

}  // namespace

namespace testkit {

long liveAllocations() { return g_live.load(); }

void failNothrowAllocation(long n) { failNothrowAllocations(n, 1); }

void failNothrowAllocations(long n, long count) {
    g_nothrowCount = 0;
    g_failed = false;
    g_failCount = count;
    // The failure point is stored last, after the count and flag are reset.
    g_failAt = n;
}

bool injectedFailureHappened() { return g_failed.load(); }

long nothrowAllocationsSinceArming() { return g_nothrowCount.load(); }

std::size_t largestAllocationAsked() { return g_largest.load(); }

void resetLargestAllocation() { g_largest = 0; }

}  // namespace testkit

void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void* operator new[](std::size_t size) {
    void* p = allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateChecked(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateChecked(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
