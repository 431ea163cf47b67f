#include "ExtractWorker.h"
#include "JpegPlace.h"
#include "ToolDialog.h"
#include "ToolErrors.h"
#include "ToolResources.h"
#include "winui/WinStrings.h"

#include <windows.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

namespace tools {

namespace {

constexpr size_t kMaxPath = 260;
constexpr int kMaxNumber = 9999;
constexpr DWORD kLargestRead = DWORD{1} << 30;  // one ReadFile's share of a longer read
// The most this build's address space can hold: a JPEG ending past it is refused, never wrapped.
constexpr std::uint64_t kLargestBlock = std::numeric_limits<std::size_t>::max();

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool diskFull(DWORD error) { return error == ERROR_HANDLE_DISK_FULL || error == ERROR_DISK_FULL; }

// Owns a file handle.
struct FileHandle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~FileHandle() { close(); }
    void close() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

bool readExactly(HANDLE file, unsigned char* into, std::uint64_t n) {
    while (n > 0) {
        const DWORD part = n < kLargestRead ? static_cast<DWORD>(n) : kLargestRead;
        DWORD got = 0;
        if (!ReadFile(file, into, part, &got, nullptr) || got == 0) return false;
        into += got;
        n -= got;
    }
    return true;
}

// The JPEG's place in an open raw file and the size of the block that holds
// the file up to its end; false when the JPEG does not lie inside the file
// after the header or the block would not fit this build's address space.
bool locateJpeg(HANDLE file, JpegPlace& place, std::uint64_t& blockSize) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < kRawHeaderSize) return false;
    unsigned char header[kRawHeaderSize];
    return readExactly(file, header, kRawHeaderSize) &&
           readJpegPlace(header, static_cast<std::uint64_t>(size.QuadPart), place) &&
           jpegBlockSize(place, kLargestBlock, blockSize);
}

}  // namespace

bool locateJpeg(const std::string& path, JpegPlace& place) {
    FileHandle source;
    source.h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    std::uint64_t blockSize = 0;
    return source.h != INVALID_HANDLE_VALUE && locateJpeg(source.h, place, blockSize);
}

int makeJpegName(ToolPlatform& platform, const std::string& source, std::string& path, std::string& folder,
                 std::string& display) {
    const std::string base = source.size() >= 4 ? source.substr(0, source.size() - 4) : source;
    std::string candidate;
    for (int n = 1;; ++n) {
        if (n > kMaxNumber) return kErrNoOutputName;
        candidate = winui::formatString("%s_%d.%s", base.c_str(), n, "JPG");
        if (candidate.size() > kMaxPath) return kErrNoOutputName;
        if (!exists(candidate) && !exists(winui::formatString("%s_%d.TIF", base.c_str(), n))) break;
    }
    path = candidate;
    const size_t slash = candidate.rfind('\\');
    folder = slash == std::string::npos ? std::string() : candidate.substr(0, slash);
    display = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
    // The probe is a new file, so that nothing of the user's is replaced.
    HANDLE probe = platform.createFile(candidate, GENERIC_WRITE, 0, CREATE_NEW);
    if (probe == INVALID_HANDLE_VALUE) return kErrOutputNotWritable;
    CloseHandle(probe);
    DeleteFileA(candidate.c_str());
    return 0;
}

bool ExtractWorker::acceptsSource(const std::string& path) {
    JpegPlace place;
    return locateJpeg(path, place);
}

void ExtractWorker::run(ToolDialog& dialog, WorkerParams& params) {
    ToolPlatform& platform = dialog.platform();
    const std::string errorText = winui::loadString(kStrErrorOutput);
    // A failure after which the program ends: the dialog's timer closes it.
    auto fatal = [&](int code) {
        dialog.showToolError(code);
        params.fatal = true;
    };
    // A full disk stops the run; the file that failed is the next one.
    auto stopDiskFull = [&] {
        dialog.showToolError(kErrDiskFull);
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
        if (params.cancel.signalled()) {
            dialog.showToolError(kErrCancelled);
            dialog.setDialogState(kStateReady);
            return;
        }
        const int i = next;
        std::string source;
        std::uint32_t rotation = 0;
        if (!dialog.queueEntry(i, source, rotation)) return;

        std::string outputPath, folder, display;
        const int named = makeJpegName(platform, source, outputPath, folder, display);
        dialog.setOutput(outputPath, folder, display);
        dialog.scrollToRow(i - 1);
        std::string rowText;
        if (named != 0) {
            dialog.showToolError(named);
            rowText = errorText;
        } else {
            FileHandle in;
            in.h = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            if (in.h == INVALID_HANDLE_VALUE) return fatal(kErrFatal);
            JpegPlace place;
            std::uint64_t blockSize = 0;
            if (!locateJpeg(in.h, place, blockSize)) {
                // Changed since it was queued: skipped, nothing read outside the file or the block.
                rowText = errorText;
            } else {
                // The block holds the file up to the end of the JPEG, and no more.
                std::unique_ptr<unsigned char[]> block(new (std::nothrow)
                                                           unsigned char[static_cast<std::size_t>(blockSize)]());
                if (!block) return fatal(kErrNoMemory);
                const bool read = SetFilePointer(in.h, 0, nullptr, FILE_BEGIN) == 0 &&
                                  readExactly(in.h, block.get(), kRawHeaderSize) &&
                                  readExactly(in.h, block.get() + kRawHeaderSize, blockSize - kRawHeaderSize);
                in.close();
                if (!read) return fatal(kErrFatal);
                FileHandle out;
                out.h = platform.createFile(outputPath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
                if (out.h == INVALID_HANDLE_VALUE) {
                    const DWORD error = GetLastError();
                    if (diskFull(error)) return stopDiskFull();
                    if (error != ERROR_FILE_EXISTS) return fatal(kErrFatal);
                    // Taken since it was chosen: never replaced.
                    dialog.showToolError(kErrOutputNotWritable);
                    rowText = errorText;
                } else {
                    DWORD written = 0;
                    const bool wrote = platform.writeFile(out.h, block.get() + place.offset, place.length, written) &&
                                       written == place.length;
                    const DWORD error = GetLastError();
                    out.close();
                    if (!wrote) {
                        DeleteFileA(outputPath.c_str());
                        if (diskFull(error)) {
                            dialog.setRowText(i, std::string());
                            return stopDiskFull();
                        }
                        return fatal(kErrFatal);
                    }
                    dialog.addProducedFile(outputPath, rotation);
                    if (dialog.fromXml()) dialog.handFilesToHost();
                    rowText = display;
                }
            }
        }
        dialog.setRowText(i, rowText);
        dialog.setNextIndex(i + 1);
    }
}

}  // namespace tools
