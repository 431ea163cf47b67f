// Helpers of the tests that start the tool programs: file contents, the host
// viewer stand-in registered for a test, and a tool program started with a
// command line and driven through its windows from the test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "ToolTestSupport.h"

namespace tooltest {

const char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\PelloraViewer.exe";

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
    const std::string t = fileText(path);
    return std::vector<std::uint8_t>(t.begin(), t.end());
}

inline bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The stand-in registered as the host viewer for the life of the object; its
// records go to a folder of their own.
class HostViewer {
public:
    HostViewer() {
        program_ = tooltest::programPath("qvrhoststandin.exe");
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            char value[MAX_PATH] = {};
            DWORD size = sizeof value;
            if (RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS)
                previous_ = value;
            hadKey_ = true;
            RegCloseKey(key);
        }
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program_.c_str()),
                           static_cast<DWORD>(program_.size() + 1));
            RegCloseKey(key);
        }
        SetEnvironmentVariableA("QVR_HOST_RECORD", records_.path().c_str());
    }
    ~HostViewer() {
        SetEnvironmentVariableA("QVR_HOST_RECORD", nullptr);
        if (!hadKey_) {
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPaths);
        } else {
            HKEY key;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
                RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(previous_.c_str()),
                               static_cast<DWORD>(previous_.size() + 1));
                RegCloseKey(key);
            }
        }
    }
    const std::string& program() const { return program_; }
    std::string call(int n) const { return records_.file("call-" + std::to_string(n) + ".txt"); }
    std::string list(int n) const { return records_.file("list-" + std::to_string(n) + ".xml"); }
    // The number of finished calls recorded so far.
    int calls() const {
        int n = 0;
        while (fileText(call(n + 1)).find("show=") != std::string::npos) ++n;
        return n;
    }
    // The call whose handed list names `fileName`, 0 when none does: viewers
    // started close together may record their calls in either order.
    int callHandingBack(const std::string& fileName) const {
        for (int n = 1; n <= calls(); ++n)
            if (fileText(list(n)).find(fileName) != std::string::npos) return n;
        return 0;
    }
    // Line `key` of call n's record.
    std::string recorded(int n, const std::string& key) const {
        const std::string text = fileText(call(n));
        const size_t at = text.find(key + "=");
        if (at == std::string::npos) return "<none>";
        const size_t end = text.find("\r\n", at);
        return text.substr(at + key.size() + 1, end - at - key.size() - 1);
    }

private:
    testkit::ScratchDir records_;
    std::string program_;
    std::string previous_;
    bool hadKey_ = false;
};

// A tool program started with `arguments`; its dialog is found by the window
// property `instanceName`.  Closed (and waited for) when the object goes.
class ToolProcess {
public:
    ToolProcess(const std::string& program, const std::string& arguments, const char* instanceName)
        : instanceName_(instanceName) {
        run_.startWithArguments(program, arguments);
    }
    ~ToolProcess() {
        if (!run_.started()) return;
        if (!ended())
            if (HWND w = toolWindow(id(), instanceName_)) PostMessageA(w, WM_CLOSE, 0, 0);
        if (!run_.waitForExit(20000)) ADD_FAILURE() << "the program did not close";  // ended on the way out
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return run_.started(); }
    bool ended() const { return !run_.started() || run_.waitForExit(0); }
    // Waits (bounded) for the program to end.
    bool waitEnded(DWORD milliseconds = 20000) const { return !run_.started() || run_.waitForExit(milliseconds); }
    DWORD id() const { return run_.processId(); }
    HWND dialog() { return run_.waitForPropertyWindow(instanceName_, 20000); }
    std::string state() { return remoteStatusText(GetDlgItem(dialog(), 59393), 0); }
    std::vector<std::string> outputs() { return remoteListColumn(GetDlgItem(dialog(), 1000), 1); }
    // Presses the dialog's Convert (Extract) button.
    bool press() {
        HWND d = dialog();
        if (!d) return false;
        return PostMessageA(d, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, 1001)))
               != FALSE;
    }
    // Presses Convert and waits for the state text `done`.
    bool run(const std::string& done) {
        return press() && waitFor([&] { return state() == done; });
    }
    // Waits for a message box of the program with `caption`, answers its
    // texts and closes it; "<no box>" when none comes.
    std::string closeBox(const std::string& caption) {
        const HWND box =
            run_.waitForWindow([&](HWND w) { return IsWindowVisible(w) && windowText(w) == caption; }, 20000);
        if (!box) return "<no box>";
        std::string text;
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) text += windowText(c);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        waitFor([&] { return !IsWindow(box); });
        return text;
    }

private:
    const char* instanceName_;
    testkit::ProgramRun run_;
};

}  // namespace tooltest
