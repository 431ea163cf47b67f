// What a medium's check asks of the converter's development-library binding,
// which lies above the toolkit: the binding implements this interface and
// registers itself when it is made (and unregisters when it goes).  Without a
// registered binding a check fails as with a missing binding.
//
// The registration is process-wide; register and unregister on one thread
// before and after the checks that use it.  The calls come from whichever
// thread runs the check (the queue worker in the converter).
#pragma once

#include <cstdint>

namespace toolkit {

class RawFileBinding {
public:
    // Opens the raw file at `path` through the loaded development library:
    // 0 when the library takes it, else the library's 16-bit result.
    virtual std::int16_t openRawFile(const char* path) = 0;
    // Whether a development library is open.
    virtual bool isLibraryOpen() = 0;

protected:
    ~RawFileBinding() = default;
};

// The registered binding, or null.
RawFileBinding* rawFileBinding();
void registerRawFileBinding(RawFileBinding* binding);
// Unregisters `binding` when it is the registered one.
void unregisterRawFileBinding(RawFileBinding* binding);

}  // namespace toolkit
