// Keeps the binding's busy counter raised for a development's life.
#pragma once

#include <windows.h>

namespace converter {

class BusyMark {
public:
    explicit BusyMark(volatile LONG& counter) : counter_(counter) { InterlockedIncrement(&counter_); }
    ~BusyMark() { InterlockedDecrement(&counter_); }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    volatile LONG& counter_;
};

}  // namespace converter
