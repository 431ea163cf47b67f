// A fresh folder under the temporary folder (or another one), removed with
// its files when the object goes away.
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

// The temporary folder, with its trailing backslash ("." when Windows
// names none).
inline std::string tempFolder() {
    char base[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof base, base);
    return n > 0 && n < sizeof base ? std::string(base) : std::string(".\\");
}

// The root of the temporary folder's drive ("C:\\"), where no test makes or
// removes its folders.  A folder shown in the shell's folder browser goes
// there: the browser finds each folder of a path among its tree's items by
// the folder's shell id, which holds the folder's time of change, so once a
// folder on the way changes after the tree listed it (the temporary folder
// does all the time while other tests run) the path is never found again.
inline std::string quietRoot() { return tempFolder().substr(0, 3); }

class ScratchDir {
public:
    // Under the temporary folder, or under `root` (ending in a backslash).
    explicit ScratchDir(const std::string& root = tempFolder()) {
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
