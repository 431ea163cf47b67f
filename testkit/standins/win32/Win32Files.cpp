// Files and folders on POSIX.  Handles are heap objects tagged with their kind.
// The Windows rules that tests rely on are kept where POSIX differs: a
// read-only file (no owner write bit) cannot be opened for writing or deleted,
// even by root; sharing modes are not enforced (POSIX has none).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "Win32Native.h"

namespace win32 {

namespace {

// Kept per thread, as Win32 keeps its last error. fail, SetLastError and GetLastError all read or
// write this one value, so each thread sees only its own failures.
thread_local DWORD lastError = 0;

}  // namespace

// A null path gives an empty string. Backslashes become slashes and nothing else changes, so
// "dir\\a.tif" becomes "dir/a.tif".
std::string nativePath(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// Translates a POSIX errno into the nearest Win32 error code. 0 maps to ERROR_SUCCESS, and any
// errno not listed falls to ERROR_INVALID_FUNCTION.
DWORD errorFromErrno(int error) {
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Always returns FALSE, so BOOL functions can write `return fail(...)`. Functions that return a
// handle or a size call it and then return their own failure value.
BOOL fail(DWORD error) {
    lastError = error;
    return FALSE;
}

// Reads errno when it is called, so it must run before any other call that could overwrite errno,
// such as a close.
BOOL failWithErrno() { return fail(errorFromErrno(errno)); }

}  // namespace win32

using namespace win32;

extern "C" {

DWORD WINAPI GetLastError(void) { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }

}  // extern "C"

namespace {

constexpr DWORD kFileMagic = 0x46494C45;  // "FILE"
constexpr DWORD kFindMagic = 0x46494E44;  // "FIND"

// The heap object whose address is handed out as the HANDLE. CloseHandle deletes it.
struct FileObject {
    DWORD magic = kFileMagic;
    int fd = -1;
};

struct FindObject {
    DWORD magic = kFindMagic;
    DIR* dir = nullptr;
    std::string folder;
    std::string mask;
};

// Null and INVALID_HANDLE_VALUE are refused before the pointer is read. Both object kinds put
// their magic first, so the tag is read at the same place either way, and a find handle is
// answered with null here.
FileObject* asFile(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    auto* f = static_cast<FileObject*>(h);
    return f->magic == kFileMagic ? f : nullptr;
}

FindObject* asFind(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    auto* f = static_cast<FindObject*>(h);
    return f->magic == kFindMagic ? f : nullptr;
}

// Only the owner write bit counts: 0644 is writable and 0444 is read-only. Group and other bits
// are ignored.
bool readOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// The directory and read-only flags combine: a folder with mode 0555 gives DIRECTORY|READONLY.
// Only when neither flag applies does a regular file get ARCHIVE and any other kind get NORMAL.
DWORD attributesOf(const struct stat& st) {
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (readOnlyMode(st.st_mode)) a |= FILE_ATTRIBUTE_READONLY;
    if (a == 0) a = S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_NORMAL;
    return a;
}

// 11644473600 is the number of seconds from 1601 to 1970. A time of 0 s and 0 ns therefore gives
// 116444736000000000, split into a low and a high DWORD.
FILETIME fileTime(const struct timespec& t) {
    // 100-ns intervals since 1601-01-01.
    const ULONGLONG v = (ULONGLONG(t.tv_sec) + 11644473600ULL) * 10000000ULL + ULONGLONG(t.tv_nsec) / 100;
    return FILETIME{DWORD(v), DWORD(v >> 32)};
}

// Uses stat, which follows symbolic links. False when the entry cannot be stat'ed, for example
// when it was removed after readdir, and nextMatch then skips it. st_ctim, the status-change time,
// stands in for the creation time. Folders report size 0. The memset leaves the name terminated
// even when strncpy truncates it.
bool fillFound(const std::string& folder, const char* name, WIN32_FIND_DATAA* found) {
    struct stat st;
    const std::string path = folder + "/" + name;
    if (::stat(path.c_str(), &st) != 0) return false;
    memset(found, 0, sizeof *found);
    found->dwFileAttributes = attributesOf(st);
    found->ftCreationTime = fileTime(st.st_ctim);
    found->ftLastAccessTime = fileTime(st.st_atim);
    found->ftLastWriteTime = fileTime(st.st_mtim);
    const ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
    found->nFileSizeHigh = DWORD(size >> 32);
    found->nFileSizeLow = DWORD(size);
    strncpy(found->cFileName, name, MAX_PATH - 1);
    return true;
}

// The next entry of the folder that matches the mask ('*' and '?' as in Win32;
// "*.*" matches names without a dot too).
bool nextMatch(FindObject* f, WIN32_FIND_DATAA* found) {
    // readdir also yields "." and "..", and these match "*". Other masks go to fnmatch
    // case-insensitively, so "*.TIF" matches "a.tif".
    while (struct dirent* e = readdir(f->dir)) {
        const bool any = f->mask == "*" || f->mask == "*.*";
        if (!any && fnmatch(f->mask.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        if (fillFound(f->folder, e->d_name, found)) return true;
    }
    return false;
}

}  // namespace

extern "C" {

// Share mode, security attributes and template are ignored. GENERIC_ALL counts as both read and
// write, and an access of 0 opens read-only.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD attributes,
                          HANDLE) {
    if (!path || !*path) {
        fail(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string p = nativePath(path);
    const bool writing = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    const bool reading = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    int flags = writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    // Truncating needs write access. O_CREAT is not added here, so a missing file fails in open
    // with ENOENT, which maps to ERROR_FILE_NOT_FOUND.
    case TRUNCATE_EXISTING:
        if (!writing) {
            fail(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default: fail(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    const bool exists = ::stat(p.c_str(), &st) == 0;
    // A folder opens only for reading its information (backup semantics).
    if (exists && S_ISDIR(st.st_mode) && (writing || !(attributes & FILE_FLAG_BACKUP_SEMANTICS))) {
        fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Checked before open because root's open would ignore the mode bits. This is what keeps a
    // read-only file unwritable for every user.
    if (exists && writing && readOnlyMode(st.st_mode)) {
        fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Refused here so that the answer is ERROR_FILE_EXISTS. O_EXCL alone would fail with EEXIST,
    // which maps to ERROR_ALREADY_EXISTS.
    if (exists && disposition == CREATE_NEW) {
        fail(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    // The mode applies only when the file is created, and the umask still reduces it. A file
    // created as 0444 still yields a descriptor open for writing, because permissions bind only
    // later opens.
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) && writing ? 0444 : 0666;
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        failWithErrno();
        return INVALID_HANDLE_VALUE;
    }
    auto* f = new FileObject;
    f->fd = fd;
    // Opening an existing file with OPEN_ALWAYS or CREATE_ALWAYS reports it.
    SetLastError(exists && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
    // The caller receives the FileObject pointer itself as the handle.
    return f;
}

// Only file handles close here. Find handles are answered with ERROR_INVALID_HANDLE and must go to
// FindClose. The object is freed even when close fails.
BOOL WINAPI CloseHandle(HANDLE handle) {
    if (FileObject* f = asFile(handle)) {
        const int r = ::close(f->fd);
        f->magic = 0;
        delete f;
        return r == 0 ? TRUE : failWithErrno();
    }
    return fail(ERROR_INVALID_HANDLE);
}

// Loops until count bytes have arrived or end of file, joining the short reads read() may give and
// retrying EINTR. On an error, moved still reports the bytes already read. Overlapped I/O is
// ignored.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD moved, LPOVERLAPPED) {
    if (moved) *moved = 0;
    FileObject* f = asFile(file);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (!buffer && count) return fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(f->fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (moved) *moved = done;
            return failWithErrno();
        }
        if (n == 0) break;  // end of file: success with fewer bytes
        done += DWORD(n);
    }
    if (moved) *moved = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Repeats write until all count bytes are written, so a short write from the system is continued
// rather than reported. EINTR is retried.
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD moved, LPOVERLAPPED) {
    if (moved) *moved = 0;
    FileObject* f = asFile(file);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (!buffer && count) return fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(f->fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (moved) *moved = done;
            return failWithErrno();
        }
        done += DWORD(n);
    }
    if (moved) *moved = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high) {
    FileObject* f = asFile(file);
    struct stat st;
    if (!f) {
        fail(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (::fstat(f->fd, &st) != 0) {
        failWithErrno();
        return INVALID_FILE_SIZE;
    }
    const ULONGLONG size = ULONGLONG(st.st_size);
    if (high) *high = DWORD(size >> 32);
    // A file whose low size part is 0xFFFFFFFF looks like INVALID_FILE_SIZE. ERROR_SUCCESS lets
    // the caller tell the two apart.
    SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    FileObject* f = asFile(file);
    struct stat st;
    if (!f || !size) return fail(ERROR_INVALID_HANDLE);
    if (::fstat(f->fd, &st) != 0) return failWithErrno();
    size->QuadPart = LONGLONG(st.st_size);
    return TRUE;
}

// With high given, the two parts join into one 64-bit distance: high 1 and distance 0 give
// 0x100000000. Without it, a distance of -1 means minus one byte.
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method) {
    FileObject* f = asFile(file);
    if (!f) {
        fail(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the distance is a signed 32-bit value.
    const LONGLONG move = high ? LONGLONG((ULONGLONG(DWORD(*high)) << 32) | DWORD(distance)) : LONGLONG(distance);
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: fail(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
    }
    off_t base = 0;
    if (whence == SEEK_CUR) base = ::lseek(f->fd, 0, SEEK_CUR);
    if (whence == SEEK_END) {
        struct stat st;
        base = ::fstat(f->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) {
        failWithErrno();
        return INVALID_SET_FILE_POINTER;
    }
    // The target is computed here, not by a relative lseek, so a negative or over-large position
    // is refused before the file pointer moves.
    const LONGLONG target = LONGLONG(base) + move;
    // Without high the result must fit in 32 bits. A target of 0x100000000 is refused with
    // ERROR_INVALID_PARAMETER.
    if (target < 0 || (!high && target > 0xFFFFFFFFLL)) {
        fail(target < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (::lseek(f->fd, off_t(target), SEEK_SET) < 0) {
        failWithErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (high) *high = LONG(ULONGLONG(target) >> 32);
    // As in GetFileSize, this distinguishes a real position with low part 0xFFFFFFFF from
    // INVALID_SET_FILE_POINTER.
    SetLastError(ERROR_SUCCESS);
    return DWORD(target);
}

// ftruncate cuts the file at the current position. If the position lies past the end, it lengthens
// the file with zero bytes instead.
BOOL WINAPI SetEndOfFile(HANDLE file) {
    FileObject* f = asFile(file);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    const off_t here = ::lseek(f->fd, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(f->fd, here) != 0) return failWithErrno();
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
    FileObject* f = asFile(file);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    return ::fsync(f->fd) == 0 ? TRUE : failWithErrno();
}

BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    FileObject* f = asFile(file);
    struct stat st;
    if (!f || !info) return fail(ERROR_INVALID_HANDLE);
    if (::fstat(f->fd, &st) != 0) return failWithErrno();
    memset(info, 0, sizeof *info);
    info->dwFileAttributes = attributesOf(st);
    info->ftCreationTime = fileTime(st.st_ctim);
    info->ftLastAccessTime = fileTime(st.st_atim);
    info->ftLastWriteTime = fileTime(st.st_mtim);
    const ULONGLONG device = ULONGLONG(st.st_dev), inode = ULONGLONG(st.st_ino);
    // Folds the 64-bit device number into 32 bits by XOR-ing its halves. Together with the
    // inode-based index, two hard links to one file report the same values.
    info->dwVolumeSerialNumber = DWORD(device ^ (device >> 32));
    const ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
    info->nFileSizeHigh = DWORD(size >> 32);
    info->nFileSizeLow = DWORD(size);
    info->nNumberOfLinks = DWORD(st.st_nlink);
    info->nFileIndexHigh = DWORD(inode >> 32);
    info->nFileIndexLow = DWORD(inode);
    return TRUE;
}

// A relative path is joined to the working directory. When the buffer is missing or has no room
// for the terminator, the needed size including it is returned; on success the length without it
// is returned.
DWORD WINAPI GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart) {
    if (!path || !*path) {
        fail(ERROR_INVALID_NAME);
        return 0;
    }
    std::string p = nativePath(path);
    if (p[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) {
            failWithErrno();
            return 0;
        }
        p = std::string(cwd) + "/" + p;
    }
    // Resolve "." and ".." and repeated separators; a trailing separator stays.
    std::string out;
    // Example: cwd "/home/u" and path "a\\..\\b\\" give "/home/u/a/../b/". The parts home, u, a,
    // .., b build "/home/u/b", and the trailing slash is then added back.
    std::size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && p[i] == '/') ++i;
        const std::size_t end = p.find('/', i);
        const std::string part = p.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? p.size() : end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." cuts the output at its last slash. At the root the output just stays empty, and
            // it becomes "/" below.
            const std::size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
            continue;
        }
        out += "/" + part;
    }
    if (out.empty()) out = "/";
    if (p.back() == '/' && out.back() != '/') out += '/';
    if (!buffer || size <= out.size()) return DWORD(out.size() + 1);
    memcpy(buffer, out.c_str(), out.size() + 1);
    if (filePart) {
        // filePart points just past the last slash, or is null when the result ends in a slash, as
        // in "/home/u/b/".
        const std::size_t slash = out.rfind('/');
        *filePart = slash + 1 < out.size() ? buffer + slash + 1 : nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return DWORD(out.size());
}

BOOL WINAPI CreateHardLinkA(LPCSTR link, LPCSTR existing, LPSECURITY_ATTRIBUTES) {
    // Win32 names the new link first, while link() takes the existing file first, hence the
    // swapped order.
    return ::link(nativePath(existing).c_str(), nativePath(link).c_str()) == 0 ? TRUE : failWithErrno();
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
    const std::string p = nativePath(path);
    struct stat st;
    // lstat judges a symbolic link by itself, and unlink then removes the link, not its target.
    if (::lstat(p.c_str(), &st) != 0) return failWithErrno();
    // Folders and read-only files are refused even for root, whom unlink would let through.
    if (S_ISDIR(st.st_mode) || readOnlyMode(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    return ::unlink(p.c_str()) == 0 ? TRUE : failWithErrno();
}

BOOL WINAPI CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
    const std::string from = nativePath(existing), to = nativePath(target);
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return failWithErrno();
    if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    struct stat existingTarget;
    // A missing target is fine. An existing one is refused when failIfExists is set, or when it is
    // read-only.
    if (::stat(to.c_str(), &existingTarget) == 0) {
        if (failIfExists) return fail(ERROR_FILE_EXISTS);
        if (readOnlyMode(existingTarget.st_mode)) return fail(ERROR_ACCESS_DENIED);
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failWithErrno();
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        // The error is captured before close(in), which could change errno.
        const BOOL r = failWithErrno();
        ::close(in);
        return r;
    }
    char buffer[65536];
    BOOL ok = TRUE;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = failWithErrno();
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = failWithErrno();
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // A close error is recorded only if nothing failed earlier, so the first failure's code is the
    // one kept.
    if (::close(out) != 0 && ok) ok = failWithErrno();
    // Applied again after the copy because the open mode is reduced by the umask, and an existing
    // target would keep its old mode.
    if (ok) ::chmod(to.c_str(), st.st_mode & 0777);
    return ok;
}

BOOL WINAPI MoveFileA(LPCSTR existing, LPCSTR target) {
    const std::string from = nativePath(existing), to = nativePath(target);
    struct stat st;
    // rename would silently replace the target, so any existing entry, even a dangling link, is
    // refused first.
    if (::lstat(to.c_str(), &st) == 0) return fail(ERROR_ALREADY_EXISTS);
    return ::rename(from.c_str(), to.c_str()) == 0 ? TRUE : failWithErrno();
}

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
    struct stat st;
    if (::stat(nativePath(path).c_str(), &st) != 0) {
        failWithErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(st);
}

BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes) {
    const std::string p = nativePath(path);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return failWithErrno();
    mode_t mode = st.st_mode & 07777;
    // Setting READONLY clears all three write bits: 0664 becomes 0444. Clearing it adds back only
    // the owner bit, so 0444 becomes 0644. Other attributes are ignored.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    return ::chmod(p.c_str(), mode) == 0 ? TRUE : failWithErrno();
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    if (::mkdir(nativePath(path).c_str(), 0777) == 0) return TRUE;
    // A missing parent folder is reported as ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
    return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
}

BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
    return ::rmdir(nativePath(path).c_str()) == 0 ? TRUE : failWithErrno();
}

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
    const std::string p = nativePath(pattern);
    const std::size_t slash = p.rfind('/');
    auto* f = new FindObject;
    f->folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    f->mask = slash == std::string::npos ? p : p.substr(slash + 1);
    f->dir = ::opendir(f->folder.c_str());
    if (!f->dir) {
        fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
        delete f;
        return INVALID_HANDLE_VALUE;
    }
    // When nothing matches, the folder is closed and the object freed. The caller then receives
    // only INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND.
    if (!found || !nextMatch(f, found)) {
        ::closedir(f->dir);
        delete f;
        fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return f;
}

// Continues the same readdir stream, so each entry is returned once per search.
BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA found) {
    FindObject* f = asFind(find);
    if (!f || !found) return fail(ERROR_INVALID_HANDLE);
    return nextMatch(f, found) ? TRUE : fail(ERROR_NO_MORE_FILES);
}

BOOL WINAPI FindClose(HANDLE find) {
    FindObject* f = asFind(find);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    ::closedir(f->dir);
    f->magic = 0;
    delete f;
    return TRUE;
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
    const char* tmp = getenv("TMPDIR");
    std::string path = tmp && *tmp ? tmp : "/tmp";
    // The result always ends in a slash. The buffer-size rule is the same as in GetFullPathNameA.
    if (path.back() != '/') path += '/';
    if (size <= path.size()) return DWORD(path.size() + 1);
    memcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                              LPDWORD totalClusters) {
    struct statvfs v;
    const std::string p = root ? nativePath(root) : ".";
    if (::statvfs(p.c_str(), &v) != 0) return failWithErrno();
    const ULONGLONG unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    const DWORD sector = 512;
    // Sectors are taken as 512 bytes, and a cluster is the file system's fragment size rounded
    // down to whole sectors. Example: f_frsize 4096 gives 8 sectors per cluster and a 4096-byte
    // cluster.
    const DWORD perCluster = unit >= sector ? DWORD(unit / sector) : 1;
    const ULONGLONG cluster = ULONGLONG(perCluster) * sector;
    auto clusters = [&](ULONGLONG blocks) {
        // Counts above 0xFFFFFFFF are clamped, since the results are 32-bit.
        const ULONGLONG n = blocks * unit / cluster;
        return n > 0xFFFFFFFFULL ? DWORD(0xFFFFFFFF) : DWORD(n);
    };
    if (sectorsPerCluster) *sectorsPerCluster = perCluster;
    if (bytesPerSector) *bytesPerSector = sector;
    if (freeClusters) *freeClusters = clusters(v.f_bavail);
    if (totalClusters) *totalClusters = clusters(v.f_blocks);
    return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                PULARGE_INTEGER totalFree) {
    struct statvfs v;
    const std::string p = folder ? nativePath(folder) : ".";
    if (::statvfs(p.c_str(), &v) != 0) return failWithErrno();
    const ULONGLONG unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    // f_bavail leaves out the blocks reserved for the superuser, while f_bfree, used for
    // totalFree, includes them.
    if (freeToCaller) freeToCaller->QuadPart = ULONGLONG(v.f_bavail) * unit;
    if (total) total->QuadPart = ULONGLONG(v.f_blocks) * unit;
    if (totalFree) totalFree->QuadPart = ULONGLONG(v.f_bfree) * unit;
    return TRUE;
}

}  // extern "C"
