// A registry key of the current user's own for one test, standing in for the
// converter's program key; removed with everything below it when the test ends.
#pragma once

#include <windows.h>

#include <string>

namespace converter::test {

class RegistryRoot {
public:
    RegistryRoot() {
        static unsigned counter = 0;
        parent_ = "Software\\QvrTests\\ConverterSettings-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(counter++);
        path_ = parent_ + "\\DARVENTO EX\\";
    }
    ~RegistryRoot() { removeTree(HKEY_CURRENT_USER, parent_); }
    RegistryRoot(const RegistryRoot&) = delete;
    RegistryRoot& operator=(const RegistryRoot&) = delete;

    // The program key's text, with its final backslash.
    const char* programKey() const { return path_.c_str(); }
    // `sub` below the program key ("" for the program key), made when missing.
    HKEY open(const std::string& sub = "") const {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, (path_ + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        return key;
    }
    bool exists(const std::string& sub) const {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (path_ + sub).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    // A value's type and bytes below `sub`; type 0 when it does not exist.
    struct Value {
        DWORD type = 0;
        std::string bytes;
    };
    Value value(const std::string& sub, const char* name) const {
        Value v;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (path_ + sub).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
        DWORD size = 0;
        if (RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
            v.bytes.resize(size);
            RegQueryValueExA(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(&v.bytes[0]), &size);
        }
        RegCloseKey(key);
        return v;
    }
    void set(const std::string& sub, const char* name, DWORD type, const void* bytes, DWORD size) const {
        HKEY key = open(sub);
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(bytes), size);
        RegCloseKey(key);
    }
    void setDword(const std::string& sub, const char* name, DWORD value) const {
        set(sub, name, REG_DWORD, &value, sizeof value);
    }
    void setText(const std::string& sub, const char* name, const std::string& text) const {
        set(sub, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }

private:
    static bool removeTree(HKEY parent, const std::string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
        char name[256];
        for (;;) {
            DWORD size = sizeof name;
            if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (!removeTree(key, name)) break;
        }
        RegCloseKey(key);
        return RegDeleteKeyA(parent, path.c_str()) == ERROR_SUCCESS;
    }

    std::string parent_;
    std::string path_;
};

}  // namespace converter::test
