// Helpers of the tool tests: raw-file headers, the programs' paths, bounded
// waits, and reading the controls of a tool running in another process.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace tooltest {

// A raw file's first bytes: magic, the "CCD-RAW " tag and the version digits,
// padded to `size` bytes; when the file is longer than its 108-byte header,
// the embedded JPEG's place (offset at byte 84, length at byte 88, big-endian)
// is the rest of the file.
inline std::vector<std::uint8_t> rawHeader(const char* version = "0201", size_t size = 148,
                                           const char* magic = "QUORIVAN") {
    std::vector<std::uint8_t> bytes(size, 0);
    std::string head = std::string(magic) + "CCD-RAW " + version;
    for (size_t i = 0; i < head.size() && i < size; ++i) bytes[i] = static_cast<std::uint8_t>(head[i]);
    if (size > 108) {
        const std::uint32_t place[2] = {108, static_cast<std::uint32_t>(size - 108)};
        for (int word = 0; word < 2; ++word)
            for (int i = 0; i < 4; ++i) bytes[84 + 4 * word + i] = static_cast<std::uint8_t>(place[word] >> (24 - 8 * i));
    }
    return bytes;
}

// A program of the build, beside the test program.
inline std::string programPath(const char* name) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n);
    return folder.substr(0, folder.rfind('\\') + 1) + name;
}

// Asks `ready` until it holds or `milliseconds` have passed; answers its last word.
inline bool waitFor(const std::function<bool()>& ready, DWORD milliseconds = 20000) {
    return testkit::waitUntil(ready, milliseconds);
}

using testkit::windowText;

// A block of memory in another process, for messages whose parameters point
// at a buffer the control fills.
class RemoteBuffer {
public:
    RemoteBuffer(DWORD processId, size_t size) : size_(size) {
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        if (process_) remote_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteBuffer() {
        if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    bool ok() const { return remote_ != nullptr; }
    char* address() const { return static_cast<char*>(remote_); }
    bool write(size_t offset, const void* data, size_t n) {
        return WriteProcessMemory(process_, address() + offset, data, n, nullptr) != FALSE;
    }
    bool read(size_t offset, void* data, size_t n) const {
        return ReadProcessMemory(process_, address() + offset, data, n, nullptr) != FALSE;
    }

private:
    HANDLE process_ = nullptr;
    void* remote_ = nullptr;
    size_t size_;
};

inline DWORD processOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

inline std::string remoteListText(HWND list, int item, int column) {
    RemoteBuffer buffer(processOf(list), sizeof(LVITEMA) + 1024);
    if (!buffer.ok()) return "<no buffer>";
    LVITEMA record{};
    record.iSubItem = column;
    record.pszText = buffer.address() + sizeof(LVITEMA);
    record.cchTextMax = 1024;
    buffer.write(0, &record, sizeof record);
    char zero = 0;
    buffer.write(sizeof(LVITEMA), &zero, 1);
    SendMessageTimeoutA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(buffer.address()), SMTO_ABORTIFHUNG,
                        5000, nullptr);
    char text[1025] = {};
    buffer.read(sizeof(LVITEMA), text, 1024);
    return text;
}

inline std::vector<std::string> remoteListColumn(HWND list, int column = 0) {
    std::vector<std::string> rows;
    const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) rows.push_back(remoteListText(list, i, column));
    return rows;
}

inline std::string remoteStatusText(HWND bar, int part) {
    RemoteBuffer buffer(processOf(bar), 1024);
    if (!buffer.ok()) return "<no buffer>";
    char zero = 0;
    buffer.write(0, &zero, 1);
    SendMessageTimeoutA(bar, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(buffer.address()), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    char text[1025] = {};
    buffer.read(0, text, 1024);
    return text;
}

// The top-level window of process `pid` carrying property `name`.
inline HWND toolWindow(DWORD pid, const char* name) {
    for (HWND w : testkit::topLevelWindowsOf(pid))
        if (GetPropA(w, name)) return w;
    return nullptr;
}

// A shown dialog window of process `pid` with the caption `caption`, other than `except`.
inline HWND dialogOf(DWORD pid, const std::string& caption, HWND except = nullptr) {
    for (HWND w : testkit::topLevelWindowsOf(pid))
        if (w != except && testkit::isShownDialog(w) && windowText(w) == caption) return w;
    return nullptr;
}

}  // namespace tooltest
