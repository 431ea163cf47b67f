// The conversion of the current queue entry: the convert commands, a free
// output name, the test that the destination can be written, the write
// through the library with its progress, the entry's result state and the
// hand-over of the new file to the host viewer.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "AnsiText.h"
#include "ApplLauncher.h"
#include "Application.h"
#include "ConverterAlerts.h"
#include "ConverterApplication.h"
#include "Edition.h"
#include "FileList.h"
#include "FileQueueTask.h"
#include "LibraryCallLock.h"
#include "LibraryMessages.h"
#include "ModelVexlor.h"
#include "ObjectPath.h"
#include "Parameter.h"
#include "PartVexlorPreview.h"
#include "RawDevelopContext.h"
#include "Result.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"
#include "ViewVexlorFolder.h"
#include "ViewVexlorPreview.h"
#include "WinFile.h"

namespace converter {

namespace {

// The longest path a name may form (the system's limit less its zero).
constexpr std::size_t kMaxPathChars = MAX_PATH - 1;
// The last suffix makeOutputName tries: once "_9999" is taken as well, no output name is found.
constexpr int kHighestNumber = 9999;
// The destinationChoice() value for which makeOutputName first tries the plain name without a
// number, and for which updateControls enables the "Set" button.
constexpr int kSpecifiedFolder = 1;
// The answer that stops the library: its cancelled code.
constexpr std::int16_t kStopAnswer = static_cast<std::int16_t>(0xFFF5);

// Reports only whether at least one file matches the wildcard pattern, so the search handle is
// closed at once. A failed search counts as no match, whether nothing matched or the pattern's
// folder does not exist.
bool systemFileMatch(const char* pattern) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// CREATE_NEW fails on a file that is already there, so this probe never opens or truncates an
// existing output. `error` may be null; otherwise it receives GetLastError() on failure and 0 on
// success.
HANDLE systemFileCreate(const char* path, DWORD* error) {
    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (error) *error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return file;
}

// The hooks behind fileMatches, makeOutputName and testOutputWritable. They are atomic because the
// conversion loads them while setFileMatchCall or setFileCreateCall may replace them.
std::atomic<ModelVexlor::FileMatchCall> g_fileMatch{systemFileMatch};
std::atomic<ModelVexlor::FileCreateCall> g_fileCreate{systemFileCreate};

// The text before the last backslash ("" without one).
std::string folderPart(const std::string& path) {
    // No trailing backslash is kept. For example, "C:\pics\a.nef" gives "C:\pics", the same form
    // makeOutputName derives for the destination folder before it compares the two.
    const int cut = toolkit::findLastAnsi(path.c_str(), '\\');
    return cut < 0 ? std::string() : path.substr(0, static_cast<std::size_t>(cut));
}

// For example, base "\a", n 3 and tail ".TIF" give "\a_3.TIF". The 16 bytes hold the underscore,
// any int and the terminating zero.
std::string numbered(const std::string& base, int n, const char* tail) {
    char number[16];
    std::snprintf(number, sizeof number, "_%d", n);
    return base + number + tail;
}

// The buffer starts zeroed, so the result is empty if nothing is written into it.
std::string messageText(int id) {
    char text[512] = {};
    loadMessageText(id, text, sizeof text);
    return text;
}

// Null when the queue object carries no image medium; convertQueuedFile then returns 0 without
// touching any state.
toolkit::Medium* mediumOf(framework::Object* entry) {
    return framework::lookupAs<toolkit::Medium>(entry, toolkit::Medium::image);
}

// Null when there is no current application or when no launcher is registered with it;
// updateHostList and launchOutput then do nothing.
framework::ApplLauncher* registeredLauncher() {
    framework::Application* application = framework::Application::current();
    return application ? framework::lookupAs<framework::ApplLauncher>(application, framework::ApplLauncher::self)
                       : nullptr;
}

// Passed to every UiThreadCalls::call in this file; null when no preview worker exists.
HANDLE workerQuitEvent() {
    ThreadPreview* worker = ThreadPreview::instance();
    return worker ? worker->quitEvent() : nullptr;
}

// The model's message for `code`, shown from the user-interface thread.
std::int16_t showOnUi(ModelVexlor* model, int code) {
    std::int16_t shown = 0;
    // If the call to the user-interface thread does not complete, nothing is shown. The result is
    // then the code's message number from messageFor, or 0 for code 0.
    if (!UiThreadCalls::call([model, code, &shown] { shown = model->showMessage(code); }, workerQuitEvent()))
        shown = static_cast<std::int16_t>(code == 0 ? 0 : ModelVexlor::messageFor(code));
    return shown;
}

}  // namespace

ModelVexlor::FileMatchCall ModelVexlor::setFileMatchCall(FileMatchCall call) {
    // A null call restores the system's search. The previous hook is returned so that a caller can
    // put it back.
    return g_fileMatch.exchange(call ? call : systemFileMatch);
}

ModelVexlor::FileCreateCall ModelVexlor::setFileCreateCall(FileCreateCall call) {
    return g_fileCreate.exchange(call ? call : systemFileCreate);
}

// The guard covers only the lazy creation. The reference is used after the guard is left, so
// callers such as updateHostList bracket their use with lockFileList and unlockFileList.
FileList& ModelVexlor::fileList() {
    EnterCriticalSection(&fileListGuard_);
    if (!fileList_) fileList_ = std::make_unique<FileList>();
    FileList& list = *fileList_;
    LeaveCriticalSection(&fileListGuard_);
    return list;
}

std::string ModelVexlor::lastOutputName() const {
    // The name is copied under the guard because makeOutputName and testOutputWritable rewrite it
    // while other code reads it.
    EnterCriticalSection(&outputNameGuard_);
    std::string name = lastOutputName_;
    LeaveCriticalSection(&outputNameGuard_);
    return name;
}

std::string ModelVexlor::outputFolder() const {
    EnterCriticalSection(&outputNameGuard_);
    std::string folder = outputFolder_;
    LeaveCriticalSection(&outputNameGuard_);
    return folder;
}

void ModelVexlor::setOutputFolder(const std::string& folder) {
    EnterCriticalSection(&outputNameGuard_);
    outputFolder_ = folder;
    LeaveCriticalSection(&outputNameGuard_);
}

// Unlike folderPart, this keeps the trailing backslash: "C:\pics\a.nef" sets "C:\pics\". It
// returns -1 for a null entry or an entry without a path.
int ModelVexlor::setOutputFolderFromEntry(toolkit::Medium* entry) {
    const char* path = entry ? pathOf(entry->file()) : nullptr;
    if (!path) return -1;
    // The last backslash as a character (never a double-byte character's
    // second byte); a bare name lies in the current folder.
    const int cut = toolkit::findLastAnsi(path, '\\');
    setOutputFolder(cut < 0 ? std::string() : std::string(path, static_cast<std::size_t>(cut) + 1));
    return 0;
}

void ModelVexlor::setLastOutputName(const std::string& name) {
    EnterCriticalSection(&outputNameGuard_);
    lastOutputName_ = name;
    LeaveCriticalSection(&outputNameGuard_);
}

bool ModelVexlor::fileMatches(const char* pattern) { return g_fileMatch.load()(pattern); }

// ---- the commands ----

void ModelVexlor::requestRun(unsigned bit) {
    // The same command both starts and stops a run: it stops the run when the queue is marked
    // running or the worker is converting, and starts one otherwise.
    ThreadPreview* worker = ThreadPreview::instance();
    RawDevelopContext* binding = RawDevelopContext::instance();
    if ((queueFlags() & queue_flag::kRunning) || (worker && worker->isConverting())) {
        // A run under way: the command stops it.  The mark comes first, so
        // a conversion that misses it finds the interrupt flag set.
        runStopRequested_.store(1);
        if (binding) binding->setInterrupt(true);
        return;
    }
    // A new run: a stop given to an earlier one is forgotten before the
    // queue worker is woken.
    auto start = [this, bit] {
        // This runs under the worker's lock when a worker exists, so the worker wakes to a cleared
        // stop mark, an empty status and the new run bit together.
        runStopRequested_.store(0);
        setStatusText(0);
        setQueueFlags(bit, queue_flag::kReady);
    };
    if (worker) {
        ThreadPreview::Locked hold(*worker);
        start();
    } else {
        start();
    }
}

// Both commands share requestRun and differ only in the run bit they hand to the queue.
void ModelVexlor::convertCurrent() { requestRun(queue_flag::kConvertCurrent); }

void ModelVexlor::convertAll() { requestRun(queue_flag::kConvertAll); }

// ---- output names ----

std::int16_t ModelVexlor::makeOutputName(std::string& out, const char* path) {
    // The folder excludes the last backslash, while the base starts with it. For example,
    // "C:\pics\a.nef" gives folder "C:\pics" and base "\a" once the extension is cut. A dot at
    // index 0 is kept, so a bare ".x" stays whole.
    const std::string whole = path ? path : "";
    const int cut = toolkit::findLastAnsi(whole.c_str(), '\\');
    const std::string folder = cut < 0 ? std::string() : whole.substr(0, static_cast<std::size_t>(cut));
    std::string base = cut < 0 ? whole : whole.substr(static_cast<std::size_t>(cut));
    const int dot = toolkit::findLastAnsi(base.c_str(), '.');
    if (dot > 0) base.resize(static_cast<std::size_t>(dot));

    std::string sourceFolder;
    // This is the folder of the entry the queue holds. When the destination folder equals it, the
    // plain name is never tried.
    if (FileQueueTask* queue = FileQueueTask::instance()) {
        framework::Ref<toolkit::Medium> held = queue->heldEntry();
        if (held && held->file()) {
            const char* heldPath = pathOf(held->file());
            if (heldPath) sourceFolder = folderPart(heldPath);
        }
    }
    RawDevelopContext* binding = RawDevelopContext::instance();
    // Kind 0 writes ".TIF" and kind 1 writes ".JPG". Any other kind, and a missing binding that
    // counts as kind 0, follow the same rule, so any other kind gives no extension.
    const int kind = binding ? binding->currentParams().outputFileKind : 0;
    const char* extension = kind == 0 ? ".TIF" : kind == 1 ? ".JPG" : "";

    // Adobe RGB into JPEG: the name is marked with a leading underscore.
    Parameter* parameter = currentParameter();
    const ParameterEntry* library = parameter ? parameter->findEntryByName(RawDevelopContext::libraryName()) : nullptr;
    // The base keeps the backslash before the name when the path has one.
    const std::size_t nameStart = !base.empty() && base[0] == '\\' ? 1 : 0;
    // The underscore goes after the leading backslash and only into a base that has no underscore
    // yet, so it is never doubled: "\a" becomes "\_a".
    if (library && library->mode == 0 && kind == 1 && base.find('_') == std::string::npos && base.size() > nameStart)
        base.insert(nameStart, "_");

    // Holds the name with the base's leading backslash but without the folder; testOutputWritable
    // later replaces it with the full path.
    auto remember = [this](const std::string& name) {
        EnterCriticalSection(&outputNameGuard_);
        lastOutputName_ = name;
        LeaveCriticalSection(&outputNameGuard_);
    };
    // Loaded once, so the whole search asks a single hook.
    const FileMatchCall match = g_fileMatch.load();
    int choice = -1;
    // `choice` stays -1 if the call does not complete, and then only numbered names are tried.
    UiThreadCalls::call([this, &choice] { choice = destinationChoice(); }, workerQuitEvent());
    // The comparison ignores case. The ".*" check refuses a name when any extension of it exists:
    // an existing "\a.JPG" blocks "\a.TIF".
    if (lstrcmpiA(folder.c_str(), sourceFolder.c_str()) != 0 && choice == kSpecifiedFolder) {
        const std::string name = base + extension;
        remember(name);
        out = folder + name;
        if (out.size() > kMaxPathChars) return kMsgNoOutputName;
        if (!match((folder + base + ".*").c_str())) return 0;
    }
    // The candidates run "\a_1.TIF", "\a_2.TIF", and so on. Each is refused if "folder\a_n.*"
    // matches any file, and the first free one is returned with 0.
    for (int n = 1; n <= kHighestNumber; ++n) {
        const std::string name = numbered(base, n, extension);
        remember(name);
        out = folder + name;
        // A candidate longer than MAX_PATH - 1 characters ends the search at once, because longer
        // numbers only lengthen it.
        if (out.size() > kMaxPathChars) return kMsgNoOutputName;
        if (!match((folder + numbered(base, n, ".*")).c_str())) return 0;
    }
    // All 9999 numbered names are taken.
    return kMsgNoOutputName;
}

std::int16_t ModelVexlor::testOutputWritable(const char* path) {
    // A null or empty path skips the probe and only stores the empty name and folder text below.
    if (path && *path) {
        if (std::strlen(path) > kMaxPathChars) return kMsgNoOutputName;
        DWORD error = 0;
        const HANDLE file = g_fileCreate.load()(path, &error);
        if (file == INVALID_HANDLE_VALUE) {
            switch (error) {
            case ERROR_PATH_NOT_FOUND:
            case ERROR_BUFFER_OVERFLOW:
            case ERROR_FILENAME_EXCED_RANGE:
            case ERROR_FILE_EXISTS:  // never over a file that is there
            case ERROR_ALREADY_EXISTS: return kMsgNoOutputName;
            case ERROR_HANDLE_DISK_FULL:
            case ERROR_DISK_FULL: return kMsgDiskFull;
            case ERROR_ACCESS_DENIED:
            case ERROR_WRITE_PROTECT:
            case ERROR_DEV_NOT_EXIST:
                // A destination that cannot be written to stops the run when the next or
                // convert-all queue flag is set, and skips the file otherwise.
                return (queueFlags() & (queue_flag::kNext | queue_flag::kConvertAll)) ? kMsgWriteProtectedStop
                                                                                       : kMsgWriteProtectedSkip;
            default: return kMsgProcessAborted;
            }
        }
        // Only the probe made here goes again.
        CloseHandle(file);
        DeleteFileA(path);
    }
    // From here on the remembered name is the whole output path, not only the file name that
    // makeOutputName stored.
    const std::string name = path ? path : "";
    EnterCriticalSection(&outputNameGuard_);
    lastOutputName_ = name;
    LeaveCriticalSection(&outputNameGuard_);
    const int cut = toolkit::findLastAnsi(name.c_str(), '\\');
    const std::string shown = cut < 0 ? std::string() : name.substr(0, static_cast<std::size_t>(cut) + 1);
    // Posted rather than called, so the worker does not wait for the view. The shown folder keeps
    // its trailing backslash.
    UiThreadCalls::post([this, shown] {
        if (ViewVexlorFolder* folder = folderView()) folder->setFolderText(shown.c_str());
    });
    return 0;
}

int ModelVexlor::conversionFailure(int result, const char* output) {
    switch (result) {
    case toolkit::library_result::kForeignCamera: return kMsgFileOfOtherCamera;
    // After a short read or write, the destination is probed again: a disk-full or write-protected
    // answer replaces the general unsupported-file message.
    case toolkit::library_result::kShortIo: {
        const std::int16_t destination = testOutputWritable(output);
        return destination != 0 ? destination : kMsgUnsupportedFile;
    }
    default: return result;
    }
}

// ---- progress ----

std::int16_t __cdecl ModelVexlor::conversionProgress(std::int32_t percent) {
    // This is the progress callback that convertQueuedFile hands to developToFile. It shows the
    // percentage, then answers kStopAnswer when the binding is stopping or when the application is
    // missing or exiting, and 0 to go on.
    ModelVexlor* model = ModelVexlor::current();
    if (model) model->showConversionProgress(percent);
    RawDevelopContext* binding = RawDevelopContext::instance();
    ConverterApplication* application = ConverterApplication::current();
    if ((binding && binding->stopState() > 0) || !application || application->isExiting()) return kStopAnswer;
    return 0;
}

void ModelVexlor::showConversionProgress(int percent) {
    RawDevelopContext* binding = RawDevelopContext::instance();
    // Nothing is shown while the binding is stopping or the model is closing.
    if ((binding && binding->stopState() > 0) || isClosing()) return;
    const int count = entryCount();
    int finished = 0;
    for (int i = 0; i < count; ++i)
        if (entryState(i) & (entry_state::kDone | entry_state::kFailed)) ++finished;
    // Also true with no entries at all, when both counts are 0, which keeps the division below
    // from ever seeing a zero count.
    if (finished == count) {
        UiThreadCalls::post([this] {
            gauge_ = 0;
            if (toolkit::StatusBar* bar = statusBar()) bar->setProgress(0);
        });
        return;
    }
    // For example, 3 entries with 1 finished at 50 percent give (50 + 100) / 3 = 50. The status
    // bar gets this total times ten.
    const int total = (percent + 100 * finished) / count;
    char line[256] = {};
    char sub[256] = {};
    // Message 1340 receives the number of the file in work (finished + 1), the entry count and its
    // percentage; message 1341 receives the overall total.
    std::snprintf(line, sizeof line, messageText(1340).c_str(), finished + 1, count, percent);
    std::snprintf(sub, sizeof sub, messageText(1341).c_str(), total);
    const std::string text = line, subText = sub;
    // The texts and the total are captured by value because the user-interface thread runs this
    // later.
    UiThreadCalls::post([this, text, subText, total] {
        progressText_ = text;
        totalText_ = subText;
        gauge_ = total;
        if (toolkit::StatusBar* bar = statusBar()) {
            bar->setText(text.c_str());
            bar->setSubText(subText.c_str());
            bar->setProgress(total * 10);
        }
    });
}

// ---- the hand-over ----

void ModelVexlor::updateHostList(framework::File* file, int rotation) {
    framework::ApplLauncher* launcher = registeredLauncher();
    if (!file || !file->exists() || !launcher) return;
    const char* output = pathOf(file);
    char program[MAX_PATH] = {};
    // The path of this process's own executable goes to the file list's save along with the output
    // path and the rotation.
    if (!output || !GetModuleFileNameA(nullptr, program, sizeof program)) return;
    framework::Ref<framework::File> answer;
    // Only an int thrown by save is caught, so that unlockFileList runs after it.
    lockFileList();
    try {
        answer = fileList().save(program, output, rotation);
    } catch (int) {
        // No answer could be written: the viewer is not started.
    }
    unlockFileList();
    // The viewer is started with the answer file only if save returned one that exists.
    if (answer && answer->exists()) launcher->launchWith(answer.get());
}

void ModelVexlor::launchOutput(framework::File* file) {
    framework::ApplLauncher* launcher = registeredLauncher();
    if (file && launcher && file->exists()) launcher->launchWith(file);
}

// ---- one file ----

std::int16_t ModelVexlor::convertQueuedFile(framework::Object* entryObject) {
    // An edition's own conversion replaces everything below.
    if (edition().convertQueuedFile) return edition().convertQueuedFile(*this, entryObject);
    RawDevelopContext* binding = RawDevelopContext::instance();
    toolkit::Medium* entry = mediumOf(entryObject);
    if (!entry) return 0;

    // Shows the message for `code`, marks the entry failed, and returns the shown message number,
    // or `code` itself when nothing was shown.
    auto early = [this, entry](int code) -> std::int16_t {
        const std::int16_t shown = showOnUi(this, code);
        entry->setState(entry_state::kFailed);
        return shown ? shown : static_cast<std::int16_t>(code);
    };
    // A file the library never prepared cannot be converted: no success.
    if (!binding || !binding->isFilePrepared()) return early(kMsgUnsupportedFile);

    // The destination folder as the folder view shows it.
    std::string folder;
    // `folder` stays empty if the call does not complete, which ends below with kMsgNoOutputName.
    UiThreadCalls::call(
        [this, &folder] {
            if (ViewVexlorFolder* view = folderView()) folder = view->folderText();
        },
        workerQuitEvent());
    // No folder would make the output path relative to whatever folder the
    // process stands in: refused like any path that cannot be written to.
    if (folder.empty()) return early(kMsgNoOutputName);
    if (folder.back() != '\\') folder += '\\';
    const char* fileName = entry->file() ? entry->file()->name() : nullptr;
    // For example, "D:\out" becomes "D:\out\", and with the source "a.nef" the candidate is
    // "D:\out\a.nef". makeOutputName turns that into a free name such as "D:\out\a_1.TIF".
    const std::string candidate = folder + (fileName ? fileName : "");

    std::string output;
    if (const std::int16_t r = makeOutputName(output, candidate.c_str())) return early(r);
    if (const std::int16_t r = testOutputWritable(output.c_str())) return early(r);
    {
        int code = 0;
        try {
            // A missing spec throws -1, which is caught as int and mapped to kMsgNoOutputName. A
            // std::int16_t thrown by setPath keeps its own message code.
            auto* spec = framework::lookupAs<framework::WinFile::Spec>(entry->sourceObject(), framework::WinFile::spec);
            if (!spec) throw -1;
            spec->setPath(output.c_str());
        } catch (std::int16_t thrown) {
            code = thrown;
        } catch (int) {
            code = kMsgNoOutputName;
        } catch (...) {
            code = kMsgProcessAborted;
        }
        if (code != 0) return early(code);
    }

    // The preview stops for the conversion.
    binding->setAbort(true);
    if (ThreadPreview* worker = ThreadPreview::instance()) worker->waitPreviewDone();
    binding->setInterrupt(false);
    // The preview buttons are reset and a gray-picker tool is dropped, posted so that the worker
    // does not wait for the views.
    UiThreadCalls::post([this] {
        if (ViewVexlorPreview* preview = previewView()) preview->updateButtons(0);
        if (PartVexlorPreview* pane = previewPart())
            if (pane->tool() == PartVexlorPreview::kToolGrayPicker) pane->setTool(PartVexlorPreview::kToolNone);
    });

    // Shows the status line before the library starts, and updates it if a stop is already
    // pending.
    conversionProgress(0);
    const std::string software = messageText(kSoftwareText);
    std::int16_t result;
    if (runStopRequested()) {
        // Stopped before the library was reached: ended as a stopped
        // conversion, with nothing written.
        result = rawdev::kCancelled;
    } else {
        // Library calls are serialised: the lock is held for the whole developToFile call.
        LibraryCallLock::Held calls;
        result = binding->developToFile(output.c_str(), software.c_str(), conversionProgress);
    }

    if (result == 0) {
        entry->setState(entry_state::kDone);
        framework::Object* source = entry->sourceObject();
        auto* written = framework::lookupAs<framework::File>(source, framework::File::self);
        // Throws -1 when the entry's source is not a file.
        if (!written) throw -1;
        // In host-list mode the written file is handed to the viewer through the file list;
        // otherwise the launcher receives the file's parent folder.
        if (hostListMode()) {
            updateHostList(written, entry->rotation());
        } else {
            framework::Ref<framework::File> parent(written->parent());
            if (!parent) throw -1;
            launchOutput(parent.get());
        }
        return 0;
    }
    const int failure = conversionFailure(result, output.c_str());
    const std::int16_t shown = showOnUi(this, failure);
    // A cancelled conversion returns before the entry is marked failed, so it does not count as
    // finished in showConversionProgress.
    if (result == rawdev::kCancelled) return rawdev::kCancelled;
    entry->setState(entry_state::kFailed);
    const std::int16_t message = shown ? shown : static_cast<std::int16_t>(messageFor(failure));
    // Fatal messages are thrown as std::int16_t instead of being returned.
    if (toolkit::isFatalMessage(message)) throw message;
    return message;
}

}  // namespace converter
