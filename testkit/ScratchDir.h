// A fresh folder under the temporary folder, removed with its files when the
// object goes away.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace testkit {

// The names of the files (not folders) in `folder`, sorted.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

class ScratchDir {
public:
    ScratchDir() {
        char base[MAX_PATH];
        const DWORD n = GetTempPathA(sizeof base, base);
        std::string root = n > 0 && n < sizeof base ? std::string(base) : std::string(".\\");
        static unsigned counter = 0;
        for (unsigned attempt = 0; attempt < 1000; ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, "qvrtest-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()), counter++);
            path_ = root + name;
            if (CreateDirectoryA(path_.c_str(), nullptr)) return;
        }
        path_.clear();
    }
    ~ScratchDir() {
        if (path_.empty()) return;
        for (const std::string& name : filesIn(path_)) {
            const std::string file = path_ + "\\" + name;
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(file.c_str());
        }
        RemoveDirectoryA(path_.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

    // Writes `bytes` as the file `name` and answers its path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string p = file(name);
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }

private:
    std::string path_;
};

}  // namespace testkit
