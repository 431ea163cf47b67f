// A program's App Paths entry set for one test and put back as it was when
// the test ends: its earlier value restored, or the entry removed again when
// the test made it.
#pragma once

#include <windows.h>

#include <string>

namespace converter::test {

class AppPathsEntry {
public:
    // Registers `program` under App Paths as `name` ("PelloraViewer.EXE").
    AppPathsEntry(const std::string& name, const std::string& program)
        : key_("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition) != ERROR_SUCCESS)
            return;
        made_ = disposition == REG_CREATED_NEW_KEY;
        char text[MAX_PATH] = {};
        DWORD size = sizeof text - 1;
        had_ = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
        old_ = text;
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                       static_cast<DWORD>(program.size() + 1));
        RegCloseKey(key);
    }
    ~AppPathsEntry() {
        if (made_) {
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_.c_str());
            return;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
        if (had_)
            RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(old_.c_str()),
                           static_cast<DWORD>(old_.size() + 1));
        else
            RegDeleteValueA(key, nullptr);
        RegCloseKey(key);
    }
    AppPathsEntry(const AppPathsEntry&) = delete;
    AppPathsEntry& operator=(const AppPathsEntry&) = delete;

private:
    std::string key_;
    bool made_ = false;
    bool had_ = false;
    std::string old_;
};

}  // namespace converter::test
