// A copy of a development library in a folder of its own, so that a test can
// lay data files beside it (named after it) without touching the shared build
// folder.  The folder is removed with the object.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "DevLibrary.h"

namespace testkit {

class PrivateLibrary {
public:
    explicit PrivateLibrary(const char* fileName = "RD0ADF36.DLL") : name_(fileName) {
        static int serial = 0;
        folder_ = "private-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
        CreateDirectoryA(folder_.c_str(), nullptr);
        CopyFileA(fileName, path(fileName).c_str(), FALSE);
        const std::string::size_type dot = name_.rfind('.');
        base_ = path(name_.substr(0, dot).c_str());
        library_ = std::make_unique<DevLibrary>(path(fileName).c_str());
    }
    ~PrivateLibrary() {
        library_.reset();
        WIN32_FIND_DATAA f;
        HANDLE h = FindFirstFileA((folder_ + "\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileA(path(f.cFileName).c_str());
            } while (FindNextFileA(h, &f));
            FindClose(h);
        }
        RemoveDirectoryA(folder_.c_str());
    }
    PrivateLibrary(const PrivateLibrary&) = delete;
    PrivateLibrary& operator=(const PrivateLibrary&) = delete;

    DevLibrary& lib() { return *library_; }
    // A file in the library's folder.
    std::string path(const char* fileName) const { return folder_ + "\\" + fileName; }
    // The library's path without its extension: base() + ".QCP" is its parameter file.
    const std::string& base() const { return base_; }

    bool writeFile(const std::string& filePath, const std::vector<std::uint8_t>& bytes) const {
        HANDLE h = CreateFileA(filePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(h);
        return ok && written == bytes.size();
    }

private:
    std::string name_, folder_, base_;
    std::unique_ptr<DevLibrary> library_;
};

}  // namespace testkit
