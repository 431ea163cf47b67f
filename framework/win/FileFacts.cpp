/*
 * Answers facts about framework file objects by turning each one into its Windows path through
 * WinFile::spec and asking the platform or the C runtime. Times come from _stat64, and attributes,
 * version resources and shell information come from the Win32 calls. The helpers storagePath and
 * anyPath throw kFileNotFound when there is no path; storagePath also throws when the object does
 * not answer File::storage. Launching goes through one process-wide function pointer set by
 * setFileLauncher.
 */
#include "FileFacts.h"

#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "Drive.h"
#include "Failure.h"
#include "PathText.h"
#include "WinFile.h"

namespace framework {

namespace {

// The zero of the file system's clock where it runs at UTC+9: what a file
// without a creation time reports there.
constexpr std::time_t kNoCreationTime = 315500400;

// Null until setFileLauncher is called; openFileWith answers 0 while it is null.
FileLauncher launcher = nullptr;

const char* storagePath(File& file) {
    if (!file.lookup(File::storage)) fail(kFileNotFound);
    const char* path = pathOfFile(file);
    if (!path) fail(kFileNotFound);
    return path;
}

const char* anyPath(File& file) {
    const char* path = pathOfFile(file);
    if (!path) fail(kFileNotFound);
    return path;
}

// The record starts zeroed, and any nonzero answer from _stat64 throws kFileNotFound.
struct _stat64 statOf(File& file) {
    struct _stat64 s {};
    if (_stat64(anyPath(file), &s) != 0) fail(kFileNotFound);
    return s;
}

// Splits `text` at backslashes (double-byte aware), empty parts dropped.
std::vector<std::string> components(const char* text) {
    std::vector<std::string> parts;
    while (*text) {
        const char* end = findCharOrEnd(text, '\\');
        if (end > text) parts.emplace_back(text, static_cast<std::size_t>(end - text));
        // Steps past the separator, or stays on the terminator to end the loop; "a\\\\b" gives "a"
        // and "b", because the empty run between the two backslashes is dropped.
        text = *end ? end + 1 : end;
    }
    return parts;
}

}  // namespace

const char* pathOfFile(File& file) {
    auto* spec = static_cast<WinFile::Spec*>(file.lookup(WinFile::spec));
    return spec ? spec->path() : nullptr;
}

void longPathName(File& file, toolkit::StringBuffer& result) {
    char full[MAX_PATH];
    char* namePart = nullptr;
    const DWORD n = GetFullPathNameA(anyPath(file), sizeof full, full, &namePart);
    // GetFullPathNameA answers 0 on failure, or the size it needs when the buffer is too small, so
    // n >= sizeof full means the path did not fit; both cases throw kBadName.
    if (n == 0 || n >= sizeof full) fail(kBadName);

    // The root: "C:\" or "\\server\share" (which gets its backslash below).
    std::string root;
    const char* rest = full;
    if (full[0] == '\\' && full[1] == '\\') {
        const char* server = findCharOrEnd(full + 2, '\\');
        const char* share = *server ? findCharOrEnd(server + 1, '\\') : server;
        root.assign(full, static_cast<std::size_t>(share - full));
        rest = share;
    } else if (full[0] && full[1] == ':') {
        root.assign(full, full[2] == '\\' ? 3 : 2);
        rest = full + root.size();
    }
    if (!root.empty() && root[0] == '\\') root += '\\';

    std::vector<std::string> parts = components(rest);
    if (!parts.empty() && parts.back() == ".") parts.pop_back();

    // Goes from the deepest component back: FindFirstFileA on the prefix through part i gives that
    // part's stored name, and the first miss stops the loop, leaving that part and every earlier
    // one as written.
    for (std::size_t i = parts.size(); i-- > 0;) {
        std::string prefix = root;
        for (std::size_t k = 0; k <= i; ++k) {
            if (k) prefix += '\\';
            prefix += parts[k];
        }
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA(prefix.c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) break;
        FindClose(h);
        parts[i] = found.cFileName;
    }

    std::string text = root;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) text += '\\';
        text += parts[k];
    }
    result.assign(text.c_str());
}

int isValidFileName(const char* name) {
    if (!name || !*name) return 0;
    for (const char* p = name; *p; ++p) {
        // A lead byte with a trail skips the trail, because a trail byte can have the value of a
        // reserved character such as the backslash.
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (std::strchr("\\/:*?\"<>|", *p)) return 0;
    }
    return 1;
}

const char* findExtension(const char* name) {
    const char* dot = findLastChar(name, '.');
    // ".profile" and "name" both give their end; "a.b.c" gives ".c".
    if (!dot || dot == name) return name + std::strlen(name);
    return dot;
}

std::time_t fileModifiedTime(File& file) { return statOf(file).st_mtime; }

std::time_t fileCreationTime(File& file) {
    const struct _stat64 s = statOf(file);
    return s.st_ctime == kNoCreationTime ? s.st_mtime : s.st_ctime;
}

void setFileTimes(File& file, std::time_t time) {
    const char* path = pathOfFile(file);
    if (!path) return;
    // Broken down in UTC. A failure to convert leaves the file untouched, and the milliseconds
    // stay 0.
    const __time64_t t = time;
    std::tm broken{};
    if (_gmtime64_s(&broken, &t) != 0) return;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(broken.tm_year + 1900);
    st.wMonth = static_cast<WORD>(broken.tm_mon + 1);
    st.wDay = static_cast<WORD>(broken.tm_mday);
    st.wHour = static_cast<WORD>(broken.tm_hour);
    st.wMinute = static_cast<WORD>(broken.tm_min);
    st.wSecond = static_cast<WORD>(broken.tm_sec);
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return;
    // Opened for writing with no sharing. SetFileTime sets creation and last write; the null
    // argument leaves the last-access time as it is.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SetFileTime(h, &ft, nullptr, &ft);
    CloseHandle(h);
}

unsigned long fileVersion(File& file) {
    const char* path = storagePath(file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    // A size of 0 means there is no version resource.
    if (size == 0) return 0;
    std::vector<char> block;
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        fail(kNoMemory);
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path, 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof *fixed)
        return 0;
    return (HIWORD(fixed->dwFileVersionMS) & 0xFFul) << 24 | (LOWORD(fixed->dwFileVersionMS) & 0xFFul) << 16 |
           (HIWORD(fixed->dwFileVersionLS) & 0xFFul) << 8 | (LOWORD(fixed->dwFileVersionLS) & 0xFFul);
}

int isExecutableFile(File& file) {
    SHFILEINFOA info{};
    return SHGetFileInfoA(anyPath(file), 0, &info, sizeof info, SHGFI_EXETYPE) != 0;
}

int isShortcutFile(File& file) {
    if (!file.lookup(File::storage)) return 0;
    const char* path = pathOfFile(file);
    if (!path) return 0;
    const char* ext = findExtension(path);
    // ext + 1 skips the dot; "a.lnk" matches, and a name without an extension points at the
    // terminator and fails the dot test.
    return *ext == '.' && lstrcmpiA(ext + 1, "LNK") == 0;
}

int isReadOnlyFile(File& file) {
    const DWORD attributes = GetFileAttributesA(anyPath(file));
    if (attributes == INVALID_FILE_ATTRIBUTES) fail(kFileNotFound);
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

int isFileInUse(File& file) {
    // Share mode 0 asks for sole access, so any failure to open, for whatever reason, answers 1.
    HANDLE h = CreateFileA(storagePath(file), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(h);
    return 0;
}

int isVolumeRoot(File& file) {
    Ref<Volume> volume(Volume::volumeOf(&file));
    if (!volume) return 0;
    File* root = volume->rootFolder();
    return root && root->sameAs(file) ? 1 : 0;
}

void probeDirectory(File& folder) {
    auto* directory = static_cast<File::Directory*>(folder.lookup(File::directory));
    if (!directory) fail(kPathNotFound);
    // A failure to create propagates; an int thrown by remove is swallowed.
    Ref<File> probe(File::createTemporary(*directory));
    try {
        probe->remove();
    } catch (int) {
        // The folder was writable; a probe that stays behind is harmless.
    }
}

FileLauncher setFileLauncher(FileLauncher next) {
    // Answers the previous launcher so that the caller can put it back.
    const FileLauncher previous = launcher;
    launcher = next;
    return previous;
}

int openWithShell(File& file) { return openFileWith(file, nullptr); }

int openFileWith(File& file, File* argument) {
    // Called only for its throw on a missing or non-storage file; the path itself is unused.
    storagePath(file);
    return launcher ? launcher(file, argument) : 0;
}

int openWithEach(File& file, List<Ref<File>>& arguments) {
    if (arguments.count() == 0) return openFileWith(file, nullptr) ? 1 : 0;
    for (int i = 0; i < arguments.count(); ++i)
        if (!openFileWith(file, arguments.at(i).get())) return 0;
    return 1;
}

unsigned long diskFreeSpace(Volume& volume, unsigned long* bytesPerCluster) {
    DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(volume.rootPath(), &sectors, &bytes, &freeClusters, &clusters)) fail(kNotReady);
    // Sectors per cluster times bytes per sector.
    if (bytesPerCluster) *bytesPerCluster = sectors * bytes;
    return freeClusters;
}

bool sameVolume(Volume& a, Volume& b) {
    // Different drive numbers are different volumes, and equal non-negative numbers are the same
    // drive; only volumes without a drive number compare root paths.
    if (a.driveNumber() != b.driveNumber()) return false;
    if (a.driveNumber() >= 0) return true;
    const char* ra = a.rootPath();
    const char* rb = b.rootPath();
    return ra && rb && samePathName(ra, rb);
}

}  // namespace framework
