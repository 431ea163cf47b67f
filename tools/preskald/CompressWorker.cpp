/*
 * Loads the compression library beside the program, resolves its entry points by name, and
 * compresses each queued raw file into an output folder chosen once per source folder. run() loops
 * over the dialog's queue: it picks an output path, then for each file initialises the library,
 * opens the source, compresses it with a Software text built from the program's version, and
 * closes and exits the library on every path. The library reports progress through a free callback
 * that finds the running worker through a global pointer set for the length of run(). run() calls
 * the entry points unchecked, so it needs a successful bind() first.
 */
#include "CompressWorker.h"
#include "ToolDialog.h"
#include "ToolErrors.h"
#include "ToolResources.h"
#include "winui/WinApp.h"
#include "winui/WinStrings.h"

#include <atomic>
#include <cstring>

namespace tools {

namespace {

constexpr char kLibraryName[] = "KVQvrCmp.dll";
constexpr char kFolderPrefix[] = "COMPRESS_";
constexpr size_t kMaxPath = 260;
constexpr int kMaxFolderNumber = 10000;
constexpr int kMaxNameNumber = 10000;  // names _1 to _9999
constexpr int kStartPercent = 6;       // of a file's share, shown when it starts

// Library results the worker tells apart; every other failure ends the run
// with kErrFatal.
constexpr std::int16_t kResultDiskFull = -9;
// A cancelled result leaves the program running: the run stops and the dialog returns to ready,
// unlike the fatal results.
constexpr std::int16_t kResultCancelled = -11;

// The worker whose dialog the progress callback updates; one at a time.
std::atomic<WorkerParams*> g_running{nullptr};

// Publishes the params for compressProgress for exactly the lifetime of run(), clearing the
// pointer on every return, so a callback arriving after the run finds null and answers -1.
struct RunningWorker {
    explicit RunningWorker(WorkerParams& params) { g_running = &params; }
    ~RunningWorker() { g_running = nullptr; }
};

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

template <typename Fn>
bool lookUp(HMODULE module, const char* name, Fn& entry) {
    // GetProcAddress's result is cast through void* to the typed pointer; a missing name leaves
    // the entry null and answers false.
    entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return entry != nullptr;
}

// Copies at most room - 1 bytes and always terminates: with room 8 and a 10-character text, 7
// bytes and a zero are written; room must be at least 1.
void copyText(char* into, size_t room, const std::string& text) {
    const size_t n = text.size() < room ? text.size() : room - 1;
    std::memcpy(into, text.data(), n);
    into[n] = 0;
}

}  // namespace

std::string compressLibraryPath(const std::string& programPath) {
    const size_t slash = programPath.rfind('\\');
    if (slash == std::string::npos) return std::string();
    const std::string path = programPath.substr(0, slash) + "\\" + kLibraryName;
    // A path of MAX_PATH characters or more yields empty, which bind treats like a failed load.
    return path.size() < MAX_PATH ? path : std::string();
}

std::int16_t __cdecl compressProgress(std::int32_t percent) {
    // The pointer is read once, so the cancel check and the updates below use the same worker even
    // if the global changes meanwhile.
    WorkerParams* params = g_running;
    if (!params || params->cancel.signalled()) return -1;
    // The percentage is narrowed to 16 bits for the dialog.
    params->dialog->setPerFilePercent(static_cast<std::int16_t>(percent));
    params->dialog->updateProgress();
    return 0;
}

std::string CompressWorker::softwareText(const std::string& product, const std::string& programPath) {
    unsigned major = 0, minor = 0;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(programPath.c_str(), &ignored);
    // Without a version resource, or when the fixed part is short, the text keeps Ver.0.0; a file
    // version whose high word pair is 2 and 5 gives "<product> Ver.2.5".
    if (size > 0) {
        std::vector<char> block(size, 0);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (GetFileVersionInfoA(programPath.c_str(), 0, size, block.data()) &&
            VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
            length >= sizeof *fixed) {
            major = HIWORD(fixed->dwFileVersionMS);
            minor = LOWORD(fixed->dwFileVersionMS);
        }
    }
    return winui::formatString("%s Ver.%d.%d", product.c_str(), major, minor);
}

bool CompressWorker::bind(ToolDialog& dialog) {
    // Rebinding drops the old library and the folder map, so a new binding starts choosing
    // COMPRESS_<n> folders afresh.
    unbind();
    sourceFolders_.clear();
    outputFolders_.clear();
    const std::string path = compressLibraryPath(winui::WinApp::modulePath());
    library_.module = path.empty() ? nullptr : LoadLibraryA(path.c_str());
    if (!library_.module) {
        dialog.showToolError(kErrFatal);
        return false;
    }
    const HMODULE m = library_.module;
    bool complete = true;
    // Every lookup runs even after one fails, and each missing entry shows its own kErrFatal, so
    // one broken library can raise several messages; the result is false if any is missing.
    auto need = [&](bool found) {
        if (!found) {
            dialog.showToolError(kErrFatal);
            complete = false;
        }
    };
    need(lookUp(m, "QvrCmpInit", library_.init));
    need(lookUp(m, "QvrCmpExit", library_.exit));
    need(lookUp(m, "QvrCmpQueryLibrary", library_.queryLibrary));
    need(lookUp(m, "QvrCmpGetLength", library_.getLength));
    need(lookUp(m, "QvrCmpOpen", library_.open));
    need(lookUp(m, "QvrCmpClose", library_.close));
    need(lookUp(m, "QvrCmpCompress", library_.compress));
    return complete;
}

void CompressWorker::unbind() {
    if (library_.module) FreeLibrary(library_.module);
    // Resetting the whole struct nulls every entry point along with the module, so no pointer into
    // the freed library is kept.
    library_ = CompressLibrary{};
}

int CompressWorker::makeCompressPath(const std::string& source, std::string& path, std::string& folder,
                                     std::string& display) {
    const size_t slash = source.rfind('\\');
    const std::string sourceFolder = slash == std::string::npos ? std::string() : source.substr(0, slash);

    folder.clear();
    // Each source folder is pushed at most once, only when this search finds no match, so the two
    // vectors stay parallel and this matches at most one entry.
    for (size_t i = 0; i < sourceFolders_.size(); ++i)
        if (sourceFolders_[i] == sourceFolder) folder = outputFolders_[i];
    if (folder.empty()) {
        for (int n = 1;; ++n) {
            if (n > kMaxFolderNumber) return kErrNoOutputName;
            const std::string candidate = winui::formatString("%s\\%s%d", sourceFolder.c_str(), kFolderPrefix, n);
            if (candidate.size() > kMaxPath) return kErrNoOutputName;
            if (!exists(candidate)) {
                folder = candidate;
                break;
            }
        }
        // If the folder cannot be made, nothing is remembered, so the next file of this source
        // folder searches again.
        if (!CreateDirectoryA(folder.c_str(), nullptr)) return kErrOutputNotWritable;
        sourceFolders_.push_back(sourceFolder);
        outputFolders_.push_back(folder);
    }

    std::string candidate = folder + "\\" + fileNameOf(source);
    if (candidate.size() > kMaxPath) return kErrNoOutputName;
    // The last four characters are dropped as the extension and .QVR put in their place: if
    // COMPRESS_1\IMG.QVR exists, the next tries are IMG_1.QVR, IMG_2.QVR and so on.
    const std::string base = candidate.substr(0, candidate.size() - 4);
    for (int i = 1; exists(candidate); ++i) {
        // Checked before forming a name, so i reaches 9999 at most; the try after _9999 answers
        // kErrNoOutputName.
        if (i >= kMaxNameNumber) return kErrNoOutputName;
        candidate = winui::formatString("%s_%d.%s", base.c_str(), i, "QVR");
        if (candidate.size() > kMaxPath) return kErrNoOutputName;
    }
    path = candidate;
    // For the example above the row shows COMPRESS_1\IMG_1.QVR, the folder's last component and
    // the file name.
    display = fileNameOf(folder) + "\\" + fileNameOf(path);
    return 0;
}

std::int16_t CompressWorker::compressFile(qvrcmp::QvrHandle& source, const std::string& output,
                                          qvrcmp::ProgressCallback progress, const std::string& software) const {
    const qvrcmp::CompressSettings settings{9, 0};
    std::int32_t toFile = 0;  // 0: the output is the file named by the target
    // A writable, zero-terminated copy of the output path that lives until the library call
    // returns, since the record holds a pointer to it.
    std::vector<char> target(output.begin(), output.end());
    target.push_back(0);
    qvrcmp::CompressOutput record;
    // Zeroing first leaves every field not set below at zero.
    std::memset(&record, 0, sizeof record);
    record.target = target.data();
    record.size = &toFile;
    copyText(record.software, sizeof record.software, software);
    // One source handle is passed; the settings, record and target all live on this frame for the
    // call's duration.
    return library_.compress(&source, 1, &settings, &record, progress);
}

void CompressWorker::run(ToolDialog& dialog, WorkerParams& params) {
    // Set before any library call and cleared when run returns, whichever path it takes.
    const RunningWorker running(params);
    const std::string errorText = winui::loadString(kStrErrorOutput);
    const std::string software =
        softwareText(winui::loadString(kStrProductCaption), winui::WinApp::modulePath());
    const CompressLibrary& lib = library_;
    // A failure after which the program ends: the dialog's timer closes it.
    auto fatal = [&](int code) {
        dialog.showToolError(code);
        params.fatal = true;
    };
    auto cancelled = [&] {
        dialog.showToolError(kErrCancelled);
        dialog.setDialogState(kStateReady);
    };
    for (;;) {
        dialog.updateProgress();
        int next, count;
        dialog.queuePosition(next, count);
        if (next >= count) {
            if (dialog.finishRun()) return;
            continue;  // a file queued since: this run takes it
        }
        // Cancel is checked here only between files; during a file it reaches the library through
        // the progress callback's -1.
        if (params.cancel.signalled()) return cancelled();
        const int i = next;
        std::string source;
        std::uint32_t rotation = 0;
        // An entry that cannot be read ends the run without an error or a state change.
        if (!dialog.queueEntry(i, source, rotation)) return;

        std::string outputPath, folder, display;
        const int named = makeCompressPath(source, outputPath, folder, display);
        dialog.setOutput(outputPath, folder, display);
        dialog.scrollToRow(i - 1);
        std::string rowText;
        if (named != 0) {
            dialog.showToolError(named);
            rowText = errorText;
        } else {
            // Shows the file's starting percentage before the library reports; the callback's
            // answer is ignored here.
            compressProgress(kStartPercent);
            // The library is initialised and exited once per file; every path after a successful
            // init calls exit.
            if (lib.init(0) != 0) return fatal(kErrFatal);
            qvrcmp::QvrHandle handle{qvrcmp::kSourcePath, 0, nullptr};
            // A source the library refuses ends the run as every other
            // failure of the library does: only a full disk and a cancel
            // are told apart.
            if (lib.open(source.c_str(), &handle) != 0) {
                lib.exit();
                return fatal(kErrFatal);
            }
            // Closes the source before exiting the library, the reverse of the order they were
            // opened; used on every failure after a successful open.
            auto end = [&] {
                lib.close(&handle);
                lib.exit();
            };
            // The folder is made again if it was removed since makeCompressPath made it.
            if (!exists(folder) && !CreateDirectoryA(folder.c_str(), nullptr)) {
                end();
                return fatal(kErrOutputNotWritable);
            }
            std::int16_t result;
            // An exception thrown out of the library call still releases the handle and the
            // library before the fatal end.
            try {
                result = compressFile(handle, outputPath, compressProgress, software);
            } catch (...) {
                end();
                return fatal(kErrFatal);
            }
            if (result == kResultCancelled) {
                end();
                return cancelled();
            }
            if (result != 0) {
                end();
                return fatal(result == kResultDiskFull ? kErrDiskFull : kErrFatal);
            }
            // On success close and exit are checked one by one rather than through end(), since
            // either failing is fatal; exit is still called when close fails.
            if (lib.close(&handle) != 0) {
                lib.exit();
                return fatal(kErrFatal);
            }
            if (lib.exit() != 0) return fatal(kErrFatal);
            // Recorded only after a zero result, with the rotation taken from the file's queue
            // entry.
            dialog.addProducedFile(outputPath, rotation);
            if (dialog.fromXml()) dialog.handFilesToHost();
            rowText = display;
        }
        // A file that got no name still advances the index, so it is skipped with the error text
        // in its row.
        dialog.setRowText(i, rowText);
        dialog.setNextIndex(i + 1);
    }
}

}  // namespace tools
