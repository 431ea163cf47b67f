// Counts the live allocations of operator new in a test program, so that a test
// can show that a failing operation leaves nothing behind.
//
// The counting operators replace the global ones in every program that links
// the test kit.  Buffers allocate their rows with malloc but are themselves
// made with new, so a leaked buffer shows up here.
#pragma once

#include <cstddef>

namespace testkit {

// Blocks allocated by operator new (any form) and not yet deleted.
long liveAllocations();

// Records the count at construction; `leaked` answers the growth since.
// Failure injection for the allocations the library checks itself (operator
// new with std::nothrow): while armed, the n-th such allocation from arming
// (1-based) answers null.  Allocations that throw are never failed.
void failNothrowAllocation(long n);  // 0 disarms
// The same for `count` allocations in a row from the n-th.
void failNothrowAllocations(long n, long count);
// Whether the armed failure has happened since arming.
bool injectedFailureHappened();
// Nothrow allocations counted since the last arming.
long nothrowAllocationsSinceArming();

// The largest block operator new (any form) was asked for since the last
// reset (or the program's start), in bytes, whether or not it was given:
// shows that an operation sized nothing by what its input only declares.
std::size_t largestAllocationAsked();
void resetLargestAllocation();

// Arms a failure for the scope's life.
class InjectedFailure {
public:
    explicit InjectedFailure(long n, long count = 1) { failNothrowAllocations(n, count); }
    ~InjectedFailure() { failNothrowAllocation(0); }
    InjectedFailure(const InjectedFailure&) = delete;
    InjectedFailure& operator=(const InjectedFailure&) = delete;
    bool happened() const { return injectedFailureHappened(); }
};

class AllocationScope {
public:
    AllocationScope() : start_(liveAllocations()) {}
    long leaked() const { return liveAllocations() - start_; }

private:
    long start_;
};

}  // namespace testkit
