// Runs the body of an export and turns whatever it throws into a result code.
#pragma once

#include <new>

#include "Result.h"

namespace rawdev {

template <class Body>
Result guardExport(Body&& body) noexcept {
    try {
        return body();
    } catch (Result code) {
        return code == kOk ? Result(kFailure) : code;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kFailure;
    }
}

}  // namespace rawdev
