// preskald's worker: rewrites each queued raw file as a compressed raw file
// through the compression library KVQvrCmp, found beside the program.  The
// output goes into a folder "COMPRESS_<n>" beside the source; every file of
// one source folder goes to the same output folder for the dialog's life.
//
// bind() and unbind() run on the dialog's thread, run() on the worker
// thread; the folder map is used by the worker thread only (a dialog runs
// one worker at a time).
#pragma once

#include "QvrCmpApi.h"
#include "ToolWorker.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct WorkerParams;

// The library's seven entry points, looked up by name in this order.
struct CompressLibrary {
    HMODULE module = nullptr;
    QvrCmpInitFn init = nullptr;
    QvrCmpExitFn exit = nullptr;
    QvrCmpQueryLibraryFn queryLibrary = nullptr;
    QvrCmpGetLengthFn getLength = nullptr;
    QvrCmpOpenFn open = nullptr;
    QvrCmpCloseFn close = nullptr;
    QvrCmpCompressFn compress = nullptr;
};

// The library's path for the program at `programPath`: its folder and
// "KVQvrCmp.dll"; empty when the program path has no folder or the library's
// path would not fit in MAX_PATH characters.
std::string compressLibraryPath(const std::string& programPath);

// The progress callback handed to the library: -1 once the running worker's
// cancel event is signalled (or when no worker runs); else keeps the
// percentage as the dialog's per-file percentage, updates the total progress
// and answers 0.
std::int16_t __cdecl compressProgress(std::int32_t percent);

class CompressWorker : public ToolWorker {
public:
    CompressWorker() = default;
    ~CompressWorker() override { unbind(); }
    CompressWorker(const CompressWorker&) = delete;
    CompressWorker& operator=(const CompressWorker&) = delete;

    bool bind(ToolDialog& dialog) override;
    void unbind() override;
    void run(ToolDialog& dialog, WorkerParams& params) override;

    // Chooses the output for `source`: the source folder's output folder
    // (the first free "COMPRESS_<n>", n 1 to 10000, made and remembered the
    // first time), and in it the source's own name or the first free
    // "<name>_<i>.QVR", i 1 to 9999.  Answers 0 with the output path, its
    // folder and the display text ("COMPRESS_<n>\<file>") set; 13
    // (kErrOutputNotWritable) when the folder cannot be made; 14
    // (kErrNoOutputName) when no folder or name is free or a path passes 260
    // characters.
    int makeCompressPath(const std::string& source, std::string& path, std::string& folder, std::string& display);

    // The texts of the Software tag the library writes: "<product> Ver.<major>.<minor>".
    static std::string softwareText(const std::string& product, const std::string& programPath);

private:
    // QvrCmpCompress of an open handle into a file at `output`.
    std::int16_t compressFile(qvrcmp::QvrHandle& source, const std::string& output, qvrcmp::ProgressCallback progress,
                              const std::string& software) const;

    CompressLibrary library_;
    std::vector<std::string> sourceFolders_;
    std::vector<std::string> outputFolders_;
};

}  // namespace tools
