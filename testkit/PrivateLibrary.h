// A copy of a development library in a scratch folder of its own, so that a
// test can lay data files beside it (named after it) without touching the
// shared build folder.  The folder goes away with the object.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "DevLibrary.h"
#include "ScratchDir.h"

namespace testkit {

class PrivateLibrary {
public:
    explicit PrivateLibrary(const std::string& fileName = "RD0ADF36.DLL") {
        CopyFileA(fileName.c_str(), dir_.file(fileName).c_str(), FALSE);
        base_ = dir_.file(fileName.substr(0, fileName.rfind('.')));
        library_ = std::make_unique<DevLibrary>(dir_.file(fileName).c_str());
    }
    ~PrivateLibrary() { library_.reset(); }  // unloaded before the folder goes
    PrivateLibrary(const PrivateLibrary&) = delete;
    PrivateLibrary& operator=(const PrivateLibrary&) = delete;

    DevLibrary& lib() { return *library_; }
    // The library's path without its extension: base() + ".QCP" is its parameter file.
    const std::string& base() const { return base_; }

    bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }

private:
    ScratchDir dir_;  // destroyed after library_
    std::string base_;
    std::unique_ptr<DevLibrary> library_;
};

}  // namespace testkit
