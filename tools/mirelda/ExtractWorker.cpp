#include "ExtractWorker.h"
#include "ToolDialog.h"
#include "ToolErrors.h"
#include "ToolResources.h"
#include "winui/WinStrings.h"

#include <windows.h>

#include <memory>
#include <new>

namespace tools {

namespace {

constexpr DWORD kHeaderSize = 108;
constexpr DWORD kJpegOffsetAt = 84;
constexpr DWORD kJpegLengthAt = 88;
constexpr size_t kMaxPath = 260;
constexpr int kMaxNumber = 9999;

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

bool readExactly(HANDLE file, unsigned char* into, DWORD n) {
    while (n > 0) {
        DWORD got = 0;
        if (!ReadFile(file, into, n, &got, nullptr) || got == 0) return false;
        into += got;
        n -= got;
    }
    return true;
}

// Header and JPEG place of an open raw file.
bool locateJpeg(HANDLE file, std::uint32_t& offset, std::uint32_t& length) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < kHeaderSize) return false;
    unsigned char header[kHeaderSize];
    if (!readExactly(file, header, kHeaderSize)) return false;
    offset = readBigEndian32(header + kJpegOffsetAt);
    length = readBigEndian32(header + kJpegLengthAt);
    return offset >= kHeaderSize &&
           static_cast<std::uint64_t>(offset) + length <= static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace

std::uint32_t readBigEndian32(const unsigned char* b) {
    return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
           (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
}

bool locateJpeg(const std::string& path, std::uint32_t& offset, std::uint32_t& length) {
    FileHandle source;
    source.h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return source.h != INVALID_HANDLE_VALUE && locateJpeg(source.h, offset, length);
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
    std::uint32_t offset, length;
    return locateJpeg(path, offset, length);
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
            if (dialog.handBackMode() == 1) dialog.launchHostOnFolder();
            dialog.setDialogState(kStateCompleted);
            return;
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
            std::uint32_t offset = 0, length = 0;
            if (!locateJpeg(in.h, offset, length)) {
                // Changed since it was queued: skipped, nothing read outside the file.
                rowText = errorText;
            } else {
                // The block holds the file up to the end of the JPEG, and no more.
                const size_t blockSize = static_cast<size_t>(offset) + length;
                std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[blockSize]());
                if (!block) return fatal(kErrNoMemory);
                const bool read = SetFilePointer(in.h, 0, nullptr, FILE_BEGIN) == 0 &&
                                  readExactly(in.h, block.get(), kHeaderSize) &&
                                  readExactly(in.h, block.get() + kHeaderSize, offset + length - kHeaderSize);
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
                    const bool wrote = platform.writeFile(out.h, block.get() + offset, length, written) &&
                                       written == length;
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
