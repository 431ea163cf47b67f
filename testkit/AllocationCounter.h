// Counts the live allocations of operator new in a test program, so that a test
// can show that a failing operation leaves nothing behind.
//
// The counting operators replace the global ones in every program that links
// the test kit.  Buffers allocate their rows with malloc but are themselves
// made with new, so a leaked buffer shows up here.
#pragma once

namespace testkit {

// Blocks allocated by operator new (any form) and not yet deleted.
long liveAllocations();

// Records the count at construction; `leaked` answers the growth since.
class AllocationScope {
public:
    AllocationScope() : start_(liveAllocations()) {}
    long leaked() const { return liveAllocations() - start_; }

private:
    long start_;
};

}  // namespace testkit
