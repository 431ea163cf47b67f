// A tree of folders and files for the shell tests: made under a scratch
// folder, removed with everything inside when the object goes away.
#pragma once

#include <windows.h>

#include <string>

#include "Ref.h"
#include "ScratchDir.h"
#include "WinFile.h"

namespace frameworktest {

inline void removeTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE walk = FindFirstFileA((path + "\\*").c_str(), &found);
    if (walk != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(walk, &found));
        FindClose(walk);
    }
    RemoveDirectoryA(path.c_str());
}

// Makes the folders of `relative` (ending in '\\' for a folder) below the
// folder `base` and, for a file, an empty file; answers the last path made.
inline std::string makeBelow(std::string base, const std::string& relative) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = relative.find('\\', from);
        if (slash == std::string::npos) break;
        base += "\\" + relative.substr(from, slash - from);
        CreateDirectoryA(base.c_str(), nullptr);
        from = slash + 1;
    }
    if (from < relative.size()) {
        base += "\\" + relative.substr(from);
        CloseHandle(CreateFileA(base.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    return base;
}

// Deletes a registry key with every key inside it.
inline void removeKeyTree(HKEY parent, const std::string& name) {
    HKEY key;
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
        char child[256];
        DWORD size = sizeof child;
        while (RegEnumKeyExA(key, 0, child, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            removeKeyTree(key, child);
            size = sizeof child;
        }
        RegCloseKey(key);
    }
    RegDeleteKeyA(parent, name.c_str());
}

class Tree {
public:
    Tree() = default;
    ~Tree() {
        if (scratch_.ok()) {
            removeTree(scratch_.path() + "\\t");
        }
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // The tree's root folder, made on first use.
    std::string root() const {
        const std::string r = scratch_.path() + "\\t";
        CreateDirectoryA(r.c_str(), nullptr);
        return r;
    }
    // Makes the folders of `relative` (ending in '\' for a folder) and, for a
    // file, the file itself; answers its path.
    std::string make(const std::string& relative, const std::string& content = "x") const {
        std::string path = root();
        std::size_t at = 0;
        for (;;) {
            const std::size_t slash = relative.find('\\', at);
            if (slash == std::string::npos) break;
            path += "\\" + relative.substr(at, slash - at);
            CreateDirectoryA(path.c_str(), nullptr);
            at = slash + 1;
        }
        if (at < relative.size()) {
            path += "\\" + relative.substr(at);
            HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
            CloseHandle(f);
        }
        return path;
    }

private:
    testkit::ScratchDir scratch_;
};

inline framework::Ref<framework::File> fileAt(const std::string& path) {
    return framework::Ref<framework::File>(framework::WinFile::create(path.c_str()));
}

}  // namespace frameworktest
