#include "ApplicationVexlor.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ApplLauncher.h"
#include "ConverterAlerts.h"
#include "ControllerHolder.h"
#include "DropTarget.h"
#include "Edition.h"
#include "Failure.h"
#include "FileList.h"
#include "FileQueueTask.h"
#include "LibraryCallLock.h"
#include "ModelVexlor.h"
#include "PathListText.h"
#include "Parameter.h"
#include "RawDevelopContext.h"
#include "ThreadPreview.h"
#include "ViewVexlorRoot.h"
#include "WinFile.h"
#include "WorkerStop.h"

namespace converter {

namespace {
constexpr char kSelfText[] = "ApplicationVexlor::self";
constexpr char kHostViewerProgram[] = "PelloraViewer.EXE";

// File-system and printer messages.
constexpr int kMsgIoError = 1003;          // "I/O error occurred. Process aborted."
constexpr int kMsgFolderNotFound = 1005;   // "Folder not found."
constexpr int kMsgWriteProtected = 1013;   // "Disk or folder is write-protected."
constexpr int kMsgDiskCapacity = 1014;     // "Insufficient disk capacity. Process aborted."
constexpr int kMsgAlreadyExists = 1028;    // "The file or the folder with the same name already exists."
constexpr int kMsgPrinterNotFound = 1039;  // "Printer not found."
constexpr int kPrinterNotFound = -7000;

const char* g_settingsKey = Parameter::kProgramKey;

// The drop handler: the controller of the model's root view.
framework::DropTarget* modelDropHandler() {
    ApplicationVexlor* application = ApplicationVexlor::current();
    ModelVexlor* model = framework::lookupAs<ModelVexlor>(application, ApplicationVexlor::MODEL);
    auto* root = model ? dynamic_cast<framework::Object*>(model->rootView()) : nullptr;
    if (!root) return nullptr;
    if (auto* handler = framework::lookupAs<framework::DropTarget>(root, framework::DropTarget::access))
        return handler;
    auto* holder = dynamic_cast<framework::ControllerHolder*>(root);
    framework::Object* controller = holder ? dynamic_cast<framework::Object*>(holder->controller()) : nullptr;
    return framework::lookupAs<framework::DropTarget>(controller, framework::DropTarget::access);
}

// The last four characters of the file's name equal `extension`, ignoring case.
bool nameEndsWith(const char* name, const char* extension) {
    const std::size_t length = name ? std::strlen(name) : 0;
    const std::size_t wanted = std::strlen(extension);
    return length >= wanted && lstrcmpiA(name + length - wanted, extension) == 0;
}

// The path of a file object ("" when it has none).
const char* pathOf(framework::File* file) {
    auto* spec = framework::lookupAs<framework::WinFile::Spec>(file, framework::WinFile::spec);
    const char* path = spec ? spec->path() : nullptr;
    return path ? path : "";
}

bool exists(framework::File* file) {
    try {
        return file && file->exists() != 0;
    } catch (...) {
        return false;
    }
}

void registerLauncher(ApplicationVexlor& application, const framework::Ref<framework::ApplLauncher>& held) {
    if (held && held->isExecutable()) application.registerEntity(held.get(), framework::ApplLauncher::self);
}

bool hasLauncher(ApplicationVexlor& application) {
    return application.findEntity(framework::ApplLauncher::self) != nullptr;
}

// The host viewer's launcher for a list whose program path is `myPath`:
// that program only when it is the file registered for the viewer under
// App Paths; otherwise the registered one.
framework::Ref<framework::ApplLauncher> hostViewerLauncher(const std::string& myPath) {
    framework::Ref<framework::ApplLauncher> registered(framework::findAppPath(kHostViewerProgram));
    if (!registered || myPath.empty()) return registered;
    framework::Ref<framework::File> target(registered->program() ? registered->program()->target() : nullptr);
    framework::Ref<framework::File> named(fileForListedPath(myPath));
    if (target && named && named->sameAs(*target))
        return framework::Ref<framework::ApplLauncher>(framework::ApplLauncher::forProgram(*named));
    return registered;
}

// Reads the whole file; false when it cannot be read.
bool readWhole(framework::File& file, std::vector<char>& bytes) {
    const char* path = pathOf(&file);
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(handle, &size) && size.QuadPart < 0x10000000;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        ok = bytes.empty() || (ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                               got == bytes.size());
    }
    CloseHandle(handle);
    return ok;
}

}  // namespace

const framework::Key ApplicationVexlor::self(kSelfText);

ApplicationVexlor::ApplicationVexlor() = default;

ApplicationVexlor::~ApplicationVexlor() = default;

ApplicationVexlor* ApplicationVexlor::current() {
    return framework::lookupAs<ApplicationVexlor>(framework::Application::current(), self);
}

void* ApplicationVexlor::lookup(const framework::Key& key) {
    if (key == self) return this;
    if (key == ConverterApplication::access) return static_cast<ConverterApplication*>(this);
    if (key == MODEL) return isExiting() ? nullptr : model_.get();
    if (key == DevelopmentDisplay::access)
        return isExiting() ? nullptr : static_cast<DevelopmentDisplay*>(model_.get());
    return framework::DesktopApplication::lookup(key);
}

void ApplicationVexlor::setModel(ModelVexlor* model) { model_.assign(model); }

void ApplicationVexlor::setExiting() {
    exiting_.store(1);
    LibraryCallLock::endClaim();
}

const char* ApplicationVexlor::setSettingsKey(const char* programKey) {
    const char* previous = g_settingsKey;
    g_settingsKey = programKey ? programKey : Parameter::kProgramKey;
    return previous;
}

int ApplicationVexlor::start(int count, char** arguments) {
    try {
        framework::setDropHandlerRoute(modelDropHandler);

        framework::Ref<Parameter> settings(framework::throwIfNull(new (std::nothrow) Parameter(g_settingsKey)));
        registerEntity(settings.get(), Parameter::self);
        settings->load();

        framework::Ref<ModelVexlor> made(framework::throwIfNull(new (std::nothrow) ModelVexlor));
        setModel(made.get());

        int localCount = count;
        char** localArguments = arguments;
        made->setUp();
        made->startUp(&localCount, &localArguments);
        made->scheduleShowWindow();
        return localCount;
    } catch (int code) {
        if (code != 0) reportError(code);
        throw;
    }
}

void ApplicationVexlor::exit() {
    RawDevelopContext* binding = RawDevelopContext::instance();
    if (!isExiting()) {
        setExiting();
        if (binding) binding->setAbort(true);
        ThreadPreview* worker = ThreadPreview::instance();
        FileQueueTask* queueTask = FileQueueTask::instance();
        waitForPreviewRest(worker, binding);
        if (worker) worker->stop();
        // Every request dropped without a wake: a worker waiting for one
        // stays idle until its stop.
        if (queueTask) queueTask->clearFlags(~0u);
        waitForQueueRest(queueTask, binding);
        if (queueTask) queueTask->stop();
    }

    if (Parameter* settings = currentParameter()) {
        storeLibraryParameters();
        framework::Rectangle& rect = settings->windowRect;
        if (edition().exitMovesWindowOnScreen && (rect.left < 0 || rect.top < 0)) {
            const int width = rect.width();
            const int height = rect.height();
            rect = framework::Rectangle(0, 0, width, height);
        }
        settings->save();
    }
    if (binding) binding->shutdown();
    framework::Application::terminate();
}

void ApplicationVexlor::resume() {
    if (!edition().redrawWindow) return;
    if (ModelVexlor* current = model())
        if (HWND window = current->mainWindow()) edition().redrawWindow(window);
}

void ApplicationVexlor::reportError(int code) {
    if (framework::isHresultFailure(code)) return;  // E_OUTOFMEMORY or another system result: nothing shown
    int message = 0;
    switch (code) {
        case framework::kFileSystemError:
        case framework::kNotReady:
        case framework::kNotSameDevice:
        case framework::kWriteFault:
        case framework::kReadFault:
        case framework::kSeekError:
        case framework::kTooManyOpenFiles:
            message = kMsgIoError;
            break;
        case framework::kPathNotFound:
        case framework::kInvalidDrive:
            message = kMsgFolderNotFound;
            break;
        case framework::kAccessDenied:
        case framework::kWriteProtected:
            message = kMsgWriteProtected;
            break;
        case framework::kDiskFull:
            message = kMsgDiskCapacity;
            break;
        case framework::kAlreadyExists:
            message = kMsgAlreadyExists;
            break;
        case kPrinterNotFound:
            message = kMsgPrinterNotFound;
            break;
        default:
            return;
    }
    showAlertById(message);
}

int ApplicationVexlor::openDocument(framework::File* file) {
    try {
        const char* name = file ? file->name() : nullptr;
        if (!name) name = "";
        ModelVexlor* current = model();
        if (edition().settingsFileDocuments && nameEndsWith(name, ".ucp")) {
            if (current) current->requestSettingsLoad(pathOf(file));
        } else if (nameEndsWith(name, ".QVR")) {
            if (current) current->queueFile(file, -1);
        } else if (nameEndsWith(name, ".XML")) {
            // Another program's XML file names no host viewer to hand results to.
            if (openHostFileList(file) && !hasLauncher(*this) && current) {
                current->lockFileList();
                const std::string myPath = current->fileList().myPath();
                current->unlockFileList();
                registerLauncher(*this, hostViewerLauncher(myPath));
            }
        } else if (nameEndsWith(name, ".tmp")) {
            if (openPathListFile(file) && !hasLauncher(*this))
                registerLauncher(*this, framework::Ref<framework::ApplLauncher>(framework::findAppPath(kHostViewerProgram)));
        }
    } catch (...) {
    }
    if (!exists(file)) {
        reportError(framework::kFileNotFound);
        framework::fail(framework::kFileNotFound);
    }
    return 1;
}

int ApplicationVexlor::openHostFileList(framework::File* file) {
    if (!file || !file->lookup(framework::File::storage) || !exists(file)) return 1;
    try {
        ModelVexlor* current = model();
        if (!current) return 0;
        // Read aside: only a file that reads as the host viewer's list is
        // taken and deleted.  Any other file (another program's XML beside
        // the raw files, one that cannot be read) stays where it is, and the
        // list of an earlier hand-over stays the one answered.
        FileList read;
        if (!read.load(file)) return 0;
        std::vector<FileList::Entry> entries;
        for (int i = 0; i < read.entryCount(); ++i) entries.push_back(read.entryAt(i));
        current->lockFileList();
        try {
            current->fileList().adopt(read);
        } catch (...) {
            current->unlockFileList();
            throw;
        }
        current->unlockFileList();
        for (FileList::Entry& entry : entries)
            if (entry.file) current->queueFile(entry.file.get(), entry.rotation);
        // Read and queued, it is the viewer's list whatever its deletion
        // does: a list the viewer still holds, or whose folder refuses the
        // delete, stays where it is, and the results still go back.
        current->setHostListMode(true);
        try {
            file->remove();
        } catch (int) {
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

int ApplicationVexlor::openPathListFile(framework::File* file) {
    if (!file || !file->lookup(framework::File::storage) || !exists(file)) return 1;
    try {
        ModelVexlor* current = model();
        if (!current) return 0;
        std::vector<char> text;
        if (!readWhole(*file, text)) return 0;
        for (const std::string& path : splitPathList(text.data(), text.size())) {
            framework::Ref<framework::File> listed(fileForListedPath(path));
            if (listed && exists(listed.get())) current->queueFile(listed.get(), -1);
        }
        file->remove();
        current->setPathListMode(true);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace converter
