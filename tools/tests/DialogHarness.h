// The queue dialog run in-process for tests: on a thread of the test, with
// mirelda's resources linked into the test program, message boxes and file
// creation and writing through a recording platform.  Every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ToolDialog.h"
#include "ToolTestSupport.h"
#include "winui/WinApp.h"

namespace tooltest {

struct Box {
    std::string caption, text;
};

class RecordingPlatform : public tools::ToolPlatform {
public:
    int messageBox(HWND, const std::string& text, const std::string& caption, UINT) override {
        std::function<void(const Box&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            boxes_.push_back({caption, text});
            hook = boxHook_;
        }
        if (hook) hook(Box{caption, text});
        return IDOK;
    }
    void onBox(std::function<void(const Box&)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        boxHook_ = std::move(hook);
    }
    bool shown(const std::string& caption) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Box& b : boxes_)
            if (b.caption == caption) return true;
        return false;
    }
    bool writeFile(HANDLE file, const void* data, DWORD size, DWORD& written) override {
        std::function<bool(DWORD&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hook = writeHook_;
        }
        if (hook && !hook(written)) return false;
        return ToolPlatform::writeFile(file, data, size, written);
    }
    // Runs before every write; a false answer fails the write (with the
    // hook's last error and `written`).
    void onWrite(std::function<bool(DWORD&)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        writeHook_ = std::move(hook);
    }
    HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) override {
        std::string unwritable;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            unwritable = unwritable_;
        }
        if (!unwritable.empty() && path.compare(0, unwritable.size(), unwritable) == 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        return ToolPlatform::createFile(path, access, share, disposition);
    }
    int writeFileList(std::string& writtenPath, const tools::ToolFileList& list, int current,
                      const std::string& programPath) override {
        std::function<void(const tools::ToolFileList&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hook = listHook_;
        }
        if (hook) hook(list);
        const int result = ToolPlatform::writeFileList(writtenPath, list, current, programPath);
        std::lock_guard<std::mutex> lock(mutex_);
        if (result == tools::kListOk) lists_.push_back(writtenPath);
        return result;
    }
    // Runs on the worker's thread with each list handed back, before it is written.
    void onListWrite(std::function<void(const tools::ToolFileList&)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        listHook_ = std::move(hook);
    }
    // The paths of the lists written, in order.
    std::vector<std::string> writtenLists() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lists_;
    }
    void makeUnwritable(const std::string& folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        unwritable_ = folder;
    }
    std::vector<Box> boxes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return boxes_;
    }

private:
    std::mutex mutex_;
    std::vector<Box> boxes_;
    std::string unwritable_;
    std::function<bool(DWORD&)> writeHook_;
    std::function<void(const Box&)> boxHook_;
    std::function<void(const tools::ToolFileList&)> listHook_;
    std::vector<std::string> lists_;
};

// The dialog that tells the test its window once it is initialised.
class TestDialog : public tools::ToolDialog {
public:
    // Sent with a std::function<void(tools::ToolDialog&)>* to run it on the dialog's thread.
    static constexpr UINT kRunMessage = WM_APP + 77;

    explicit TestDialog(tools::ToolPlatform& platform, tools::ToolWorker* worker = nullptr)
        : ToolDialog(tools::ToolKind::mirelda, platform, GetModuleHandleA(nullptr), worker) {
        onMessage(kRunMessage, [this](WPARAM w, LPARAM, LRESULT&) {
            (*reinterpret_cast<const std::function<void(tools::ToolDialog&)>*>(w))(*this);
            return true;
        });
    }
    std::atomic<HWND> window{nullptr};

protected:
    bool onInitDialog() override {
        const bool focus = ToolDialog::onInitDialog();
        window = hwnd();
        return focus;
    }
};

// Runs a TestDialog on its own thread for the life of the object.
class DialogThread {
public:
    explicit DialogThread(tools::ToolPlatform& platform, std::string commandLine = "",
                          tools::ToolWorker* worker = nullptr)
        : platform_(platform), commandLine_(std::move(commandLine)), worker_(worker) {
        winui::WinApp::initCommonControls();
        thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    ~DialogThread() {
        if (!ended())
            if (HWND w = window()) PostMessageA(w, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(thread_, 10000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the dialog did not close";
            TerminateThread(thread_, 1);
        }
        CloseHandle(thread_);
    }
    HWND window() {
        tooltest::waitFor([this] { return ended() || (dialog_.load() && dialog_.load()->window.load()); }, 10000);
        return dialog_.load() ? dialog_.load()->window.load() : nullptr;
    }
    HWND list() { return GetDlgItem(window(), 1000); }
    TestDialog* dialog() { return dialog_.load(); }
    // Runs `call` on the dialog's thread between two of its messages.
    void onDialogThread(const std::function<void(tools::ToolDialog&)>& call) {
        SendMessageA(window(), TestDialog::kRunMessage, reinterpret_cast<WPARAM>(&call), 0);
    }
    // Presses a button of the dialog as a click does.
    void press(int id) {
        SendMessageA(window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window(), id)));
    }
    bool ended() { return WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI run(void* self) {
        auto* me = static_cast<DialogThread*>(self);
        TestDialog dialog(me->platform_, me->worker_);
        if (!me->commandLine_.empty()) dialog.processCommandLine(me->commandLine_);
        me->dialog_ = &dialog;
        dialog.runModal();
        me->dialog_ = nullptr;
        return 0;
    }
    tools::ToolPlatform& platform_;
    std::string commandLine_;
    tools::ToolWorker* worker_;
    std::atomic<TestDialog*> dialog_{nullptr};
    HANDLE thread_;
};

// A manual-reset event for a test's hand-offs between threads.
struct Gate {
    HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Gate() { CloseHandle(h); }
    void open() { SetEvent(h); }
    bool wait(DWORD ms = 20000) { return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
};

// A drop of `paths` as the shell hands it to a window: a DROPFILES header and
// the zero-separated names, in movable global memory that the receiver frees.
inline HDROP makeDrop(const std::vector<std::string>& paths) {
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string& p : paths) size += p.size() + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = FALSE;
    char* names = reinterpret_cast<char*>(header + 1);
    for (const std::string& p : paths) {
        std::memcpy(names, p.c_str(), p.size() + 1);
        names += p.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

}  // namespace tooltest
