#include "WinFile.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "Failure.h"
#include "PathText.h"
#include "WinLoader.h"

namespace framework {

namespace {

constexpr char kWinFileSpec[] = "WinFile::spec";

// A stored path holds at most this many characters before its NUL.
constexpr std::size_t kLongestPath = MAX_PATH - 1;

// Shell notifications name one path (ANSI) and do not wait for the shell.
constexpr UINT kNotifyPath = 0x2001;

// The recycle bin's delete: silent, no confirmation, no error boxes, undoable.
constexpr FILEOP_FLAGS kRecycleFlags = 0x065C;

void announceToShell(long event, const char* path) {
    SHChangeNotify(static_cast<LONG>(event), kNotifyPath, path, nullptr);
}

WinFile::Announcer announcer = announceToShell;

void notify(LONG event, const char* path) { announcer(event, path); }

// Copies `length` bytes of `text` and a NUL into `to` (MAX_PATH bytes);
// kBadName when they do not fit.
void copyPath(char* to, const char* text, std::size_t length) {
    if (length > kLongestPath) fail(kBadName);
    std::memcpy(to, text, length);
    to[length] = '\0';
}

// GetLongPathNameA of `text` into `to` (MAX_PATH bytes).  A missing file or
// folder is kPathNotFound.
std::size_t longPathOf(const char* text, char* to) {
    const DWORD n = GetLongPathNameA(text, to, MAX_PATH);
    if (n == 0) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) fail(kPathNotFound);
        WinFile::throwLastError();
    }
    if (n > kLongestPath) fail(kBadName);
    return n;
}

// Whether `text` is a root with its closing backslash: C:\ or \\server\share\.
bool isRootText(const char* text) {
    if (text[0] != '\\') return std::strlen(text) == 3 && text[1] == ':' && text[2] == '\\';
    if (text[1] != '\\') return false;
    const char* server = findCharOrEnd(text + 2, '\\');
    if (!*server) return false;
    const char* share = findCharOrEnd(server + 1, '\\');
    return share[0] == '\\' && share[1] == '\0';
}

// The recycle bin came with the 32-bit shell of version 4.0.
bool recycleBinAvailable() { return WinLoader::platform() != 0 && WinLoader::windowsVersion() >= 1024; }

}  // namespace

const Key WinFile::spec(kWinFileSpec);

// --- the path ------------------------------------------------------------

const char* WinFile::Spec::path() const { return owner_.path_; }

void WinFile::Spec::setPath(const char* text) {
    if (!text) fail(kBadName);
    char result[MAX_PATH];

    // The root: C:\ or \\server\share, each UNC part introduced by one backslash.
    const char* rootEnd;  // the root's closing backslash, or the end of a UNC root
    if (text[0] == '\\') {
        if (text[1] != '\\') fail(kBadName);
        const char* server = text + 2;
        const char* afterServer = findCharOrEnd(server, '\\');
        if (afterServer == server || !*afterServer) fail(kBadName);
        const char* share = afterServer + 1;
        rootEnd = findCharOrEnd(share, '\\');
        if (rootEnd == share) fail(kBadName);
    } else if (!IsDBCSLeadByte(static_cast<BYTE>(text[0])) && std::isalpha(static_cast<unsigned char>(text[0])) &&
               text[1] == ':' && text[2] == '\\') {
        rootEnd = text + 2;
    } else {
        fail(kBadName);
    }

    if (!*rootEnd || !rootEnd[1]) {
        // A root alone.
        if (std::strlen(text) > kLongestPath + 1) fail(kBadName);
        std::size_t n = longPathOf(text, result);
        if (!*rootEnd && result[n - 1] != '\\') {
            if (n + 1 > kLongestPath) fail(kBadName);
            result[n++] = '\\';
            result[n] = '\0';
        }
        std::strcpy(owner_.path_, result);
        return;
    }

    // The components after the root: none empty, but one backslash may close the text.
    const char* last = rootEnd + 1;
    const char* lastEnd;
    for (const char* p = last;;) {
        const char* end = findCharOrEnd(p, '\\');
        if (end == p) fail(kBadName);
        last = p;
        lastEnd = end;
        if (!*end || !end[1]) break;
        p = end + 1;
    }
    const std::size_t lastLength = static_cast<std::size_t>(lastEnd - last);
    // Wildcards would make the disk lookup below rename the file after whatever matches.
    for (const char* p = last; p < lastEnd; ++p)
        if (*p == '*' || *p == '?') fail(kBadName);

    // The folder in its long form, with its closing backslash.
    char folder[MAX_PATH];
    copyPath(folder, text, static_cast<std::size_t>(last - text));
    std::size_t n = longPathOf(folder, result);
    if (result[n - 1] != '\\') {
        if (n + 1 > kLongestPath) fail(kBadName);
        result[n++] = '\\';
    }
    if (n + lastLength > kLongestPath) fail(kBadName);
    std::memcpy(result + n, last, lastLength);
    result[n + lastLength] = '\0';

    // The last component as the disk spells it, when it exists. "." and ".."
    // name a folder by its relation: the lookup would answer the folder's
    // own name and the path would gain a component.
    const bool relative = (lastLength == 1 && last[0] == '.') || (lastLength == 2 && last[0] == '.' && last[1] == '.');
    WIN32_FIND_DATAA found;
    const HANDLE h = relative ? INVALID_HANDLE_VALUE : FindFirstFileA(result, &found);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        if (std::strcmp(found.cFileName, found.cAlternateFileName) != 0) {
            const std::size_t length = std::strlen(found.cFileName);
            if (n + length > kLongestPath) fail(kBadName);
            std::memcpy(result + n, found.cFileName, length + 1);
        }
    }
    std::strcpy(owner_.path_, result);
}

// --- creation and errors -----------------------------------------------

WinFile::WinFile() : spec_(*this), storage_(*this), directory_(*this) { path_[0] = '\0'; }

WinFile::WinFile(const WinFile& other) : Object(other), File(other), spec_(*this), storage_(*this), directory_(*this) {
    std::strcpy(path_, other.path_);
}

WinFile* WinFile::create(const char* path) {
    std::unique_ptr<WinFile> file(new (std::nothrow) WinFile);
    if (!file) fail(kNoMemory);
    // The cause's code rather than 0: callers tell a lack of memory from a path
    // that cannot be named, and the main loop reports the failure instead of
    // dropping it unseen.
    file->spec_.setPath(path);
    return file.release();
}

File* WinFile::tempDirectory() {
    char text[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof text, text);
    if (n == 0) throwLastError();
    if (n >= sizeof text) fail(kBadName);
    return create(text);
}

WinFile::Announcer WinFile::setAnnouncer(Announcer replacement) {
    const Announcer previous = announcer;
    announcer = replacement ? replacement : announceToShell;
    return previous;
}

int WinFile::codeOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_CURRENT_DIRECTORY:
        return kPathNotFound;
    case ERROR_NOT_READY:
    case ERROR_NOT_DOS_DISK:
        return kNotReady;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return kAccessDenied;
    case ERROR_INVALID_HANDLE:
        return kInvalidHandle;
    case ERROR_INVALID_DRIVE:
        return kInvalidDrive;
    case ERROR_NOT_SAME_DEVICE:
        return kNotSameDevice;
    case ERROR_WRITE_PROTECT:
        return kWriteProtected;
    case ERROR_WRITE_FAULT:
        return kWriteFault;
    case ERROR_READ_FAULT:
        return kReadFault;
    case ERROR_HANDLE_EOF:
        return kEndOfFile;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
        return kSeekError;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return kDiskFull;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return kAlreadyExists;
    case ERROR_TOO_MANY_OPEN_FILES:
        return kTooManyOpenFiles;
    case ERROR_DIR_NOT_ROOT:
    case ERROR_DIR_NOT_EMPTY:
        return kFolderNotEmpty;
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return kBadName;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return kNoMemory;
    default:
        return kFileSystemError;
    }
}

void WinFile::throwLastError() { fail(codeOf(GetLastError())); }

// --- File operations ------------------------------------------------------

const char* WinFile::pathOf(File& file) {
    auto* other = lookupAs<Spec>(&file, spec);
    if (!other) fail(kFileSystemError);
    return other->path();
}

DWORD WinFile::attributes() const { return GetFileAttributesA(path_); }

bool WinFile::isFolder() const {
    const DWORD a = attributes();
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

File* WinFile::clone() { return throwIfNull(new (std::nothrow) WinFile(*this)); }

File::Storage* WinFile::createFile(int writable) {
    const HANDLE h = CreateFileA(path_, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 writable ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY, nullptr);
    if (h == INVALID_HANDLE_VALUE) throwLastError();
    CloseHandle(h);
    return &storage_;
}

File::Directory* WinFile::createDirectory(int writable) {
    if (!CreateDirectoryA(path_, nullptr)) throwLastError();
    setWritable(writable);
    notify(SHCNE_MKDIR, path_);
    return &directory_;
}

File* WinFile::remove() {
    if (isFolder()) {
        if (!RemoveDirectoryA(path_)) throwLastError();
        notify(SHCNE_RMDIR, path_);
    } else {
        if (!DeleteFileA(path_)) throwLastError();
        notify(SHCNE_DELETE, path_);
    }
    return this;
}

File* WinFile::moveTo(File& target) {
    const char* to = pathOf(target);
    const bool folder = isFolder();
    if (!MoveFileA(path_, to)) throwLastError();
    notify(folder ? SHCNE_MKDIR : SHCNE_CREATE, to);
    notify(folder ? SHCNE_RMDIR : SHCNE_DELETE, path_);
    return this;
}

File* WinFile::copyTo(File& target) {
    const char* to = pathOf(target);
    if (!CopyFileA(path_, to, TRUE)) throwLastError();
    notify(isFolder() ? SHCNE_MKDIR : SHCNE_CREATE, to);
    return this;
}

File* WinFile::setWritable(int writable) {
    const DWORD a = attributes();
    if (a == INVALID_FILE_ATTRIBUTES) throwLastError();
    const bool readOnly = (a & FILE_ATTRIBUTE_READONLY) != 0;
    if ((writable != 0) == readOnly) {
        DWORD toggled = a ^ FILE_ATTRIBUTE_READONLY;
        if (toggled == 0) toggled = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileAttributesA(path_, toggled)) throwLastError();
    }
    return this;
}

int WinFile::moveToRecycleBin() {
    if (!recycleBinAvailable()) return 0;
    char from[MAX_PATH + 1] = {};  // two NULs end the list of one path
    std::strcpy(from, path_);
    const bool folder = isFolder();
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    op.fFlags = kRecycleFlags;
    if (SHFileOperationA(&op) != 0) fail(kAccessDenied);
    if (op.fAnyOperationsAborted) fail(kCancelled);
    notify(folder ? SHCNE_RMDIR : SHCNE_DELETE, path_);
    return 1;
}

int WinFile::sameAs(File& other) {
    const char* a = path_;
    const char* b = pathOf(other);
    for (;; ++a, ++b) {
        const int x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        const int fx = x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x;
        const int fy = y >= 'a' && y <= 'z' ? y - 'a' + 'A' : y;
        if (fx != fy) return 0;
        if (!x) return 1;
    }
}

int WinFile::exists() { return attributes() != INVALID_FILE_ATTRIBUTES; }

int WinFile::isAccessible(int forWriting) {
    const DWORD a = attributes();
    if (a == INVALID_FILE_ATTRIBUTES) throwLastError();
    return forWriting && (a & FILE_ATTRIBUTE_READONLY) ? 0 : 1;
}

const char* WinFile::name() {
    const char* slash = findLastChar(path_, '\\');
    return slash ? slash + 1 : nullptr;
}

File* WinFile::setName(const char* text) {
    char* slash = findLastChar(path_, '\\');
    if (!slash || !text) fail(kBadName);
    const std::size_t folder = static_cast<std::size_t>(slash + 1 - path_), length = std::strlen(text);
    if (folder + length > kLongestPath) fail(kBadName);
    std::memcpy(slash + 1, text, length + 1);
    return this;
}

const char* WinFile::extension() {
    const char* n = name();
    if (!n) return nullptr;
    const char* dot = findLastChar(n, '.');
    if (!dot || dot == n || !dot[1]) return nullptr;
    return dot + 1;
}

File* WinFile::setExtension(const char* text) {
    const char* n = name();
    if (!n || !*n) fail(kBadName);
    const char* dot = findLastChar(n, '.');
    const std::size_t at = dot && dot != n ? static_cast<std::size_t>(dot - path_) : std::strlen(path_);
    const char* ext = text ? text : "";
    if (*ext == '.') ++ext;
    if (!*ext) {
        path_[at] = '\0';
        return this;
    }
    const std::size_t length = std::strlen(ext);
    if (at + 1 + length > kLongestPath) fail(kBadName);
    path_[at] = '.';
    std::memcpy(path_ + at + 1, ext, length + 1);
    return this;
}

File* WinFile::parent() {
    const char* slash = findLastChar(path_, '\\');
    if (!slash || slash == path_) fail(kBadName);
    char text[MAX_PATH];
    const std::size_t length = static_cast<std::size_t>(slash + 1 - path_);
    copyPath(text, path_, length);
    WinFile* folder = new (std::nothrow) WinFile;
    if (!folder) return nullptr;
    try {
        folder->spec_.setPath(text);
    } catch (int code) {
        if (code == kBadName) {
            std::strcpy(folder->path_, path_);
        } else {
            // The folder as written: a folder above it is missing or unreachable.
            if (!isRootText(text)) text[length - 1] = '\0';
            std::strcpy(folder->path_, text);
        }
    }
    return folder;
}

void* WinFile::lookup(const Key& key) {
    if (key == spec) return &spec_;
    if (key == storage) {
        const DWORD a = attributes();
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) ? static_cast<Storage*>(&storage_)
                                                                               : nullptr;
    }
    if (key == directory) return isFolder() ? static_cast<Directory*>(&directory_) : nullptr;
    return File::lookup(key);
}

// --- the folder -------------------------------------------------------

File* WinFile::DirectoryPart::file() { return &owner_; }

File* WinFile::DirectoryPart::child(const char* name) {
    char text[MAX_PATH];
    std::size_t n = longPathOf(owner_.path_, text);
    if (text[n - 1] != '\\') {
        if (n + 1 > kLongestPath) fail(kBadName);
        text[n++] = '\\';
    }
    const std::size_t length = std::strlen(name ? name : "");
    if (n + length > kLongestPath) fail(kBadName);
    Fresh<WinFile> made(new (std::nothrow) WinFile);
    if (!made) fail(kNoMemory);
    std::memcpy(made->path_, text, n);
    std::memcpy(made->path_ + n, name ? name : "", length + 1);
    return made.release();
}

template <class OnEntry>
void WinFile::DirectoryPart::walk(OnEntry&& onEntry) {
    // A folder that is missing or cannot be read has no entries.
    char pattern[MAX_PATH + 2];
    const DWORD n = GetLongPathNameA(owner_.path_, pattern, MAX_PATH);
    if (n == 0 || n > kLongestPath) return;
    std::size_t prefix = n;
    if (pattern[prefix - 1] != '\\') pattern[prefix++] = '\\';  // a root keeps its one backslash
    pattern[prefix] = '*';
    pattern[prefix + 1] = '\0';

    WIN32_FIND_DATAA found;
    const HANDLE h = FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return;
    struct Closer {
        HANDLE h;
        ~Closer() { FindClose(h); }
    } closer{h};
    for (;;) {
        const char* name = found.cFileName;
        const std::size_t length = std::strlen(name);
        const bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
        // An entry whose path would not fit is passed over; the later ones are still visited.
        if (!dots && prefix + length <= kLongestPath) {
            Fresh<WinFile> made(new (std::nothrow) WinFile);
            if (!made) fail(kNoMemory);
            std::memcpy(made->path_, pattern, prefix);
            std::memcpy(made->path_ + prefix, name, length + 1);
            Ref<File> entry(made.release());
            if (onEntry(entry)) return;
        }
        if (!FindNextFileA(h, &found)) {
            if (GetLastError() == ERROR_NO_MORE_FILES) return;
            throwLastError();
        }
    }
}

File::Directory* WinFile::DirectoryPart::forEach(Visitor& visitor) {
    walk([&](Ref<File>& entry) {
        visitor.visit(entry);
        return false;
    });
    return this;
}

File::Directory* WinFile::DirectoryPart::collect(Visitor& filter, List<Ref<File>>& list) {
    walk([&](Ref<File>& entry) {
        if (filter.visit(entry)) list.append(entry);
        return false;
    });
    return this;
}

Ref<File> WinFile::DirectoryPart::findFirst(Visitor& filter) {
    Ref<File> result;
    walk([&](Ref<File>& entry) {
        if (!filter.visit(entry)) return false;
        result = entry;
        return true;
    });
    return result;
}

// --- the contents -------------------------------------------------------

File* WinFile::StoragePart::file() { return &owner_; }

std::int64_t WinFile::StoragePart::size() {
    WIN32_FIND_DATAA found;
    const HANDLE h = FindFirstFileA(owner_.path_, &found);
    if (h == INVALID_HANDLE_VALUE) throwLastError();
    FindClose(h);
    return found.nFileSizeHigh != 0 ? -1 : static_cast<std::int64_t>(found.nFileSizeLow);
}

framework::Stream* WinFile::StoragePart::open(DWORD access, DWORD disposition) {
    std::unique_ptr<WinFile::Stream> stream(new (std::nothrow) WinFile::Stream(owner_));
    if (!stream) fail(kNoMemory);
    // The cause's code rather than 0, as in `create`: a file that cannot be
    // opened is reported with its reason instead of failing unseen.
    stream->open(access, disposition);
    return stream.release();
}

framework::Stream* WinFile::StoragePart::openRead() { return open(GENERIC_READ, OPEN_EXISTING); }

// Emptied first: writing over a longer file would otherwise leave its old tail
// behind the new contents, a file that is neither the old one nor the new.
framework::Stream* WinFile::StoragePart::openWrite() { return open(GENERIC_WRITE, TRUNCATE_EXISTING); }

framework::Stream* WinFile::StoragePart::openReadWrite() { return open(GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING); }

}  // namespace framework
