// What an operation asks of memory while a watch lives, for the tests that
// show a picture is refused before anything is sized by what it only
// declares: the largest block asked of operator new (the test kit's
// allocation counter) and the row memory taken from the system.  The watch
// holds the row pool as a development does, so rows freed again stay in the
// pool and nothing the operation took hides from the figure.
#pragma once

#include <cstddef>

#include "AllocationCounter.h"
#include "rawdev/support/RowMemory.h"

class MemoryWatch {
public:
    MemoryWatch() : rowStart_((rawdev::releaseRowMemory(), rawdev::rowMemoryFigures().chunkBytes)) {
        testkit::resetLargestAllocation();
    }
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    std::size_t largestAsked() const { return testkit::largestAllocationAsked(); }
    std::size_t rowMemoryTaken() const { return rawdev::rowMemoryFigures().chunkBytes - rowStart_; }
    long leaked() const { return allocations_.leaked(); }

private:
    std::size_t rowStart_;
    rawdev::RowPoolScope development_;
    testkit::AllocationScope allocations_;
};
