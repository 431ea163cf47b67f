// Loads a development library by file name, as a converter does, and looks its
// exports up by plain name.
#pragma once

#include <windows.h>

#include <string>

namespace testkit {

class DevLibrary {
public:
    explicit DevLibrary(const char* fileName = "RD0ADF36.DLL") : module_(LoadLibraryA(fileName)) {}
    ~DevLibrary() {
        if (module_) FreeLibrary(module_);
    }
    DevLibrary(const DevLibrary&) = delete;
    DevLibrary& operator=(const DevLibrary&) = delete;

    bool loaded() const { return module_ != nullptr; }
    HMODULE module() const { return module_; }

    // The export `name` as a function pointer of type Fn, or null.
    template <class Fn>
    Fn get(const char* name) const {
        return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
    }

private:
    HMODULE module_;
};

}  // namespace testkit
