// The model's start-up: the GUI font, the workers, the single-instance and
// busy-lock tests, the version check, the hidden main window; its first
// placement and the closing hook that stops the workers.
#include <windows.h>
#include <imm.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "ApplicationVexlor.h"
#include "ConverterAlerts.h"
#include "Desktop.h"
#include "Edition.h"
#include "Failure.h"
#include "MainWindowVexlor.h"
#include "ModelVexlor.h"
#include "Parameter.h"
#include "QueueWorkerThread.h"
#include "RawDevelopContext.h"
#include "Task.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"
#include "WorkerStop.h"
#include "ViewVexlorRoot.h"
#include "WinDropTarget.h"
#include "WinFile.h"
#include "WinLoader.h"

namespace converter {

namespace {

constexpr int kMsgNeedsWindows98 = 1001;  // "This application requires Windows 98 or later."
constexpr int kFirstWindowsVersion = 0x400;
constexpr char kHostViewerKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\PelloraViewer.EXE";

std::atomic<std::uint8_t> g_windowShown{0};

int systemWindowsVersion() { return framework::WinLoader::windowsVersion(); }
std::atomic<ModelVexlor::VersionCall> g_versionCall{systemWindowsVersion};

// Ends the program after the loop's first turn: closes the model's window
// (when there is one) and quits the loop with 0.
class QuitTask : public framework::Task {
public:
    QuitTask() : framework::Task(0) {}
    void step() override {
        if (framework::Desktop* desktop = framework::Desktop::made()) {
            for (int i = 0; i < desktop->windowCount(); ++i) {
                auto* window = dynamic_cast<framework::ContainerWindow*>(desktop->windowAt(i));
                if (!window) continue;
                auto* followed = dynamic_cast<framework::Object*>(window->model());
                if (!framework::lookupAs<ModelVexlor>(followed, ModelVexlor::self)) continue;
                framework::Ref<framework::ContainerWindow> held(window);
                try {
                    window->close();
                } catch (...) {
                    // a refusal leaves the window; the loop ends all the same
                }
                break;
            }
        }
        framework::Task::Scheduler::current()->quit(0);
    }
};

// Shows the main window on the loop's first turn, unless a queued file
// waits for its check (its library preparation shows the window then) in
// an edition that shows it there.
class ShowWindowTask : public framework::Task {
public:
    ShowWindowTask() : framework::Task(0) {}
    void step() override {
        ModelVexlor* model = ModelVexlor::current();
        if (!model) return;
        const bool waiting = !edition().showWindowWhileChecking && model->anyEntryIn(entry_state::kQueued);
        ModelVexlor::setWindowShown(waiting);
        MainWindowVexlor* window = model->mainWindowObject();
        const HWND handle = window ? window->handle() : nullptr;
        if (!waiting && handle && !IsWindowVisible(handle)) model->placeMainWindow();
    }
};

void startTask(framework::Task* task) {
    framework::Ref<framework::Task> held(framework::throwIfNull(task));
    held->start();
}

HFONT makeGuiFont() {
    LOGFONTA description{};
    HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
    if (!stock || GetObjectA(stock, sizeof description, &description) == 0) {
        description = LOGFONTA{};
        HDC screen = GetDC(nullptr);
        description.lfCharSet = static_cast<BYTE>(GetTextCharset(screen));
        ReleaseDC(nullptr, screen);
    }
    description.lfHeight = -12;
    description.lfWidth = 0;
    description.lfOutPrecision = OUT_TT_PRECIS;
    return CreateFontIndirectA(&description);
}

// The first top-level window carrying the property `name`, or null.
HWND findWindowWithProperty(const char* name) {
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window; window = GetWindow(window, GW_HWNDNEXT))
        if (GetPropA(window, name)) return window;
    return nullptr;
}

// A named mutex and whether it existed before.
HANDLE createNamedMutex(const std::string& name, bool& existed) {
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    existed = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
    return mutex;
}

// The address the window property carries; only its presence matters.
const char kPropertyValue[] = "Vexlor";

}  // namespace

bool ModelVexlor::windowShown() { return g_windowShown.load() != 0; }
void ModelVexlor::setWindowShown(bool shown) { g_windowShown.store(shown ? 1 : 0); }

ModelVexlor::VersionCall ModelVexlor::setWindowsVersionCall(VersionCall call) {
    return g_versionCall.exchange(call ? call : systemWindowsVersion);
}

void ModelVexlor::noDependents() {
    if (RawDevelopContext* binding = RawDevelopContext::instance()) binding->setAbort(true);
    hostViewerPath_.clear();
    hostViewerPath_.shrink_to_fit();
}

void ModelVexlor::findHostViewer() {
    hostViewerPath_.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostViewerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    readRegistryText(key, nullptr, hostViewerPath_);
    RegCloseKey(key);
}

void ModelVexlor::setUp() {
    if (!guiFont_) guiFont_ = makeGuiFont();
    setPathListMode(false);
    setHostListMode(false);
    setSettingsFileLoaded(false);
    setConvertedCount(0);
    statusText_ = 0;
    gauge_ = 0;
    findHostViewer();
}

void ModelVexlor::startUp(int* argc, char*** argv) {
    // 1. Both workers run before anything can refuse the start, so every
    // way out stops them the same way.
    if (!UiThreadCalls::isInstalled()) UiThreadCalls::install();
    ThreadPreview* worker = ThreadPreview::instance();
    if (worker) worker->startWorker();
    if (QueueWorkerThread* queueTask = QueueWorkerThread::made()) {
        setQueueWorker(queueTask->queueWorker());
        queueTask->createEvents();
    }
    if (worker) worker->threadSlot();

    // 2. One instance: bring the running one forward and hand it the
    // arguments.
    const std::string key = ApplicationVexlor::instanceKey();
    bool existed = false;
    HANDLE instance = createNamedMutex(key, existed);
    if (existed) {
        CloseHandle(instance);
        if (HWND running = findWindowWithProperty(key.c_str())) {
            if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
            SetForegroundWindow(running);
            SetForegroundWindow(GetLastActivePopup(running));
            if (*argc > 1)
                if (framework::WinLoader* loader = framework::WinLoader::current())
                    loader->enforceSingleInstance(*argc, *argv);  // hands over and throws 1
        }
        startTask(new (std::nothrow) QuitTask);
        return;
    }
    if (instanceMutex_) CloseHandle(instanceMutex_);
    instanceMutex_ = instance;

    // 3. The suite's busy lock, held by a tool program while it works.
    HANDLE busy = createNamedMutex(ApplicationVexlor::globalMutexName(), existed);
    if (existed) {
        CloseHandle(busy);
        showMessage(edition().busyMessage);
        startTask(new (std::nothrow) QuitTask);
        return;
    }
    if (busyMutex_) CloseHandle(busyMutex_);
    busyMutex_ = busy;

    // 4-7.
    ApplicationVexlor* application = ApplicationVexlor::current();
    if (application) application->processCommandLine(*argc, *argv);
    framework::WinLoader* loader = framework::WinLoader::current();
    if (loader) loader->enforceSingleInstance(*argc, *argv);
    if (g_versionCall.load()() < kFirstWindowsVersion) {
        showMessage(kMsgNeedsWindows98);
        framework::fail(framework::kCancelled);
    }
    if (loader) loader->initOle();

    // 8-9.
    MainWindowVexlor* window = createMainWindow();
    if (HWND handle = window->handle()) {
        SetPropA(handle, key.c_str(), const_cast<char*>(kPropertyValue));
        ImmAssociateContext(handle, nullptr);
        if (guiFont_) SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont_), 0);
    }

    // 10-12.
    CommandTable* table = commandTable();
    table->setModel(this);
    buildWindow(table);
    if (application) application->attachOptions(table);
    setUpOptionControls();
    window->setMenu(table);
    framework::attachDropTarget(*window);
    window->open(0);
    refreshOptionControls();

    // 13.
    setStatusText(kStatusQueueFinished);
}

void ModelVexlor::scheduleShowWindow() { startTask(new (std::nothrow) ShowWindowTask); }

framework::Rectangle ModelVexlor::chooseWindowRect(const framework::Rectangle& stored,
                                                   const framework::Rectangle& fallback) {
    if (stored.width() <= 0 || stored.height() <= 0 || stored.width() < fallback.width() ||
        stored.height() < fallback.height())
        return fallback;
    framework::Rectangle placed = stored;
    if (placed.left < 0 || placed.top < 0) placed.moveTo(framework::Point(0, 0));
    return placed;
}

void ModelVexlor::placeMainWindow() {
    MainWindowVexlor* window = mainWindowObject();
    const HWND handle = window ? window->handle() : nullptr;
    if (!handle || IsWindowVisible(handle)) return;
    setWindowShown(true);

    // The default: where the frame is now, as big as the preferred content
    // needs.
    RECT frame{};
    GetWindowRect(handle, &frame);
    const framework::Point extent = window->preferredExtent();
    RECT content{0, 0, extent.x, extent.y};
    AdjustWindowRectEx(&content, static_cast<DWORD>(GetWindowLongPtrA(handle, GWL_STYLE)), GetMenu(handle) != nullptr,
                       static_cast<DWORD>(GetWindowLongPtrA(handle, GWL_EXSTYLE)));
    const framework::Rectangle fallback(frame.left, frame.top, frame.left + (content.right - content.left),
                                        frame.top + (content.bottom - content.top));
    Parameter* parameter = currentParameter();
    const framework::Rectangle stored = parameter ? parameter->windowRect : framework::Rectangle();
    const framework::Rectangle placed =
        edition().windowPlacement ? edition().windowPlacement(stored, fallback) : chooseWindowRect(stored, fallback);
    MoveWindow(handle, placed.left, placed.top, placed.width(), placed.height(), TRUE);
    ShowWindow(handle, SW_SHOW);
    SetForegroundWindow(handle);
    SetActiveWindow(handle);
    if (edition().redrawWindow) edition().redrawWindow(handle);
}

int ModelVexlor::onMainWindowClosing() {
    if (closingDone_) return 1;
    closingDone_ = true;
    ApplicationVexlor* application = ApplicationVexlor::current();
    // The application's exit stops the workers itself when it came first.
    const bool stopping = !application || !application->isExiting();
    if (application) application->setExiting();
    if (stopping) {
        RawDevelopContext* binding = RawDevelopContext::instance();
        ThreadPreview* worker = ThreadPreview::instance();
        QueueWorkerThread* queueTask = QueueWorkerThread::made();
        waitForPreviewRest(worker, binding);
        if (queueTask) queueTask->clearFlags(~0u);
        waitForQueueRest(queueTask, binding);
        if (worker) worker->stop();
        if (queueTask) queueTask->stop();
    }
    {
        QueueLock hold(*this);
        queue_.clear();
    }
    MainWindowVexlor* window = mainWindowObject();
    if (HWND handle = window ? window->handle() : nullptr) {
        RemovePropA(handle, ApplicationVexlor::instanceKey().c_str());
        RECT frame{};
        if (edition().closingKeepsWindowRect && GetWindowRect(handle, &frame))
            if (Parameter* parameter = currentParameter())
                parameter->windowRect = framework::Rectangle(frame.left, frame.top, frame.right, frame.bottom);
    }
    if (ViewVexlorRoot* root = rootView()) root->closing();
    return 1;
}

}  // namespace converter

namespace converter {

namespace {
constexpr int kInstanceKeyString = 1326;

std::string programString(int id) {
    char text[256] = {};
    loadMessageText(id, text, sizeof text);
    return text;
}
}  // namespace

std::string ApplicationVexlor::instanceKey() { return programString(kInstanceKeyString); }

std::string ApplicationVexlor::globalMutexName() { return programString(edition().busyLockString); }

namespace {

constexpr std::size_t kPathLimit = 259;

bool laterTime(const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) >= 0; }

// The most recently written folder matching `pattern` (a folder text and a
// wildcard name) that passes `accept`, joined to `base`; "" when none.  On
// equal write times the later one found wins.
template <class Accept>
std::string newestFolder(const std::string& pattern, const std::string& base, Accept accept) {
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::string();
    std::string best;
    FILETIME bestTime{};
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || found.cFileName[0] == '.') continue;
        if (!accept(found.cFileName)) continue;
        std::string candidate = base + found.cFileName;
        if (candidate.size() >= kPathLimit) continue;
        if (best.empty() || laterTime(found.ftLastWriteTime, bestTime)) {
            best = std::move(candidate);
            bestTime = found.ftLastWriteTime;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return best;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where "/d" leads from `folder`: the newest folder below its "DCIM", else
// its newest "IM##*" folder, else its newest "IMFIDX*" folder, else itself.
std::string cardFolder(const std::string& folder) {
    std::string found = newestFolder(folder + "DCIM\\*", folder + "DCIM\\", [](const char*) { return true; });
    if (found.empty())
        found = newestFolder(folder + "IM*", folder,
                             [](const char* name) { return std::strlen(name) >= 4 && isDigit(name[2]) && isDigit(name[3]); });
    if (found.empty()) found = newestFolder(folder + "IMFIDX*", folder, [](const char*) { return true; });
    return found.empty() ? folder : found;
}

// The folder that holds `path`; the path itself when it names no file here
// (a bad name, a folder that does not exist): a switch's path never keeps
// the program from starting.
std::string parentFolder(const char* path) {
    framework::Ref<framework::File> file;
    try {
        file.assign(framework::WinFile::create(path));
    } catch (int code) {
        if (code == framework::kNoMemory) throw;
        return path;
    }
    framework::Ref<framework::File> parent(file ? file->parent() : nullptr);
    auto* spec = framework::lookupAs<framework::WinFile::Spec>(parent.get(), framework::WinFile::spec);
    return spec && spec->path() ? std::string(spec->path()) : std::string(path);
}

// Keeps the substituted argument for the process's life.
std::string& substitutedArgument() {
    static std::string text;
    return text;
}

}  // namespace

void ApplicationVexlor::processCommandLine(int& count, char** arguments) {
    if (count <= 1 || !arguments || !arguments[1]) return;
    const char* first = arguments[1];
    if (first[0] != '/') {
        count = 1;
        return;
    }
    if (count <= 2 || !arguments[2]) {
        count = 1;
        return;
    }
    if (std::strcmp(first, "/x") == 0) {
        substitutedArgument() = parentFolder(arguments[2]);
    } else if (std::strcmp(first, "/d") == 0) {
        substitutedArgument() = cardFolder(arguments[2]);
    } else {
        count = 1;
        return;
    }
    arguments[2] = &substitutedArgument()[0];
    count = 2;
}

}  // namespace converter
