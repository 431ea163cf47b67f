/*
 * Runs the About box: action picks the program file, makes a controller holding its path and a
 * named Windows dialog, brings the main window up and runs the dialog modally over it; on opening,
 * the controller writes versionText of that path into the version control.
 */
#include "AboutCommand.h"

#include <windows.h>

#include <cstdio>
#include <new>
#include <vector>

#include "Dialog.h"
#include "Edition.h"
#include "Failure.h"
#include "MainWindowVexlor.h"
#include "ModelVexlor.h"
#include "Ref.h"
#include "WinDialog.h"
#include "WindowPeer.h"

namespace converter {

namespace {

// Shows the version when the box opens; push button 1 ends it.
class AboutController : public framework::DialogController {
public:
    explicit AboutController(std::string path) : path_(std::move(path)) {}
    void opened() override {
        auto* dialog = framework::lookupAs<framework::WinDialog>(this->dialog(), framework::WinDialog::access);
        // Without a Windows dialog or its window handle there is no control to fill, so nothing is
        // written.
        if (!dialog || !dialog->handle()) return;
        SetDlgItemTextA(dialog->handle(), AboutCommand::kVersionControl, AboutCommand::versionText(path_.c_str()).c_str());
    }

private:
    std::string path_;
};

std::string modulePath() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Zero means failure and a result of MAX_PATH means the name was cut short, so both give an
    // empty path.
    if (n == 0 || n >= MAX_PATH) return std::string();
    return std::string(path, n);
}

std::string moduleFolder() {
    const std::string path = modulePath();
    // The final separator is kept: "C:\App\conv.exe" gives "C:\App\", and a path with no separator
    // gives empty.
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The file whose version the box shows.
std::string programPath(const std::string& folder) {
    const char* name = edition().aboutProgramFile;
    // Without an edition file name the running module itself is read; with one, the name is joined
    // to the command's folder, or else to the module's folder.
    if (!name) return modulePath();
    return (folder.empty() ? moduleFolder() : folder) + name;
}

}  // namespace

std::string AboutCommand::versionText(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return std::string();
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The "\" query yields the fixed version block; a missing or short block gives empty text, as
    // a failed read does.
    if (!GetFileVersionInfoA(path, 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof *fixed)
        return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                  HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    return text;
}

int AboutCommand::action(framework::Object*) {
    const std::string path = programPath(folder_);
    framework::Ref<framework::DialogController> controller(
        framework::throwIfNull(new (std::nothrow) AboutController(path)));
    framework::Ref<framework::Dialog> dialog(framework::WinDialog::create(kDialogName, controller.get()));
    ModelVexlor* model = ModelVexlor::current();
    MainWindowVexlor* window = model ? model->mainWindowObject() : nullptr;
    if (window) {
        const HWND handle = window->handle();
        // A hidden main window is opened first, and a visible one is brought to the front, so the
        // box comes up over it.
        if (handle && !IsWindowVisible(handle)) {
            window->open(1);
        } else if (framework::WindowPeer* peer = window->peer()) {
            peer->bringToFront();
        }
    }
    dialog->runModal(window);
    return 1;
}

}  // namespace converter
