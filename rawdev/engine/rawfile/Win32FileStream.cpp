/*
 * Implements the stream's file operations on a Win32 file handle: open turns the stream's mode
 * codes into access rights and a creation rule, and read, write, seek, tell and size then work on
 * that handle until close or the destructor releases it. A null handle marks the stream closed,
 * and every operation on a closed stream fails or answers 0 or -1.
 */
#include <windows.h>

#include "IoStream.h"

namespace rawdev {

namespace {

HANDLE openWithSharing(const char* path, DWORD access, DWORD disposition, DWORD attributes) {
    // Read, write and delete sharing let other handles keep the file open; when this open fails, a
    // second try drops delete sharing.
    HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        // Systems without delete sharing.
        h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, attributes, nullptr);
    return h;
}

}  // namespace

Win32FileStream::~Win32FileStream() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

Result Win32FileStream::open(const void* name, std::uint16_t mode) {
    // A stream opens once; a second open while a handle is held fails.
    if (!name || handle_) return kFailure;
    DWORD access, disposition, attributes = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
    case kOpenRead:
    case kOpenReadAlt:
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        attributes = FILE_ATTRIBUTE_READONLY;
        break;
    case kOpenReadWriteCreate:
    case kOpenReadWriteCreateAlt:
        access = GENERIC_READ | GENERIC_WRITE;
        // CREATE_ALWAYS empties an existing file; OPEN_ALWAYS below keeps its contents and creates
        // the file only when absent.
        disposition = CREATE_ALWAYS;
        break;
    case kOpenReadWrite:
    case kOpenReadWriteAlways:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    default:
        access = mode;
        disposition = mode;
        break;
    }
    const HANDLE h = openWithSharing(static_cast<const char*>(name), access, disposition, attributes);
    if (h == INVALID_HANDLE_VALUE) return kFailure;
    handle_ = h;
    return kOk;
}

Result Win32FileStream::close() {
    if (!handle_) return kFailure;
    const BOOL ok = CloseHandle(static_cast<HANDLE>(handle_));
    // The handle is dropped even when closing fails, so a second close returns kFailure.
    handle_ = nullptr;
    return ok ? kOk : kFailure;
}

std::uint32_t Win32FileStream::size() {
    if (!handle_) return 0;
    // With no high word, GetFileSize gives only the low 32 bits of the size.
    return GetFileSize(static_cast<HANDLE>(handle_), nullptr);
}

std::int32_t Win32FileStream::seek(std::int32_t position, int whence) {
    // -1 is refused because it is also the failure answer; a landing position of 2^31 or more
    // comes back negative.
    if (position == -1 || !handle_) return -1;
    DWORD method = FILE_BEGIN;
    if (whence == kSeekCurrent) method = FILE_CURRENT;
    if (whence == kSeekEnd) method = FILE_END;
    const DWORD r = SetFilePointer(static_cast<HANDLE>(handle_), position, nullptr, method);
    return static_cast<std::int32_t>(r);  // INVALID_SET_FILE_POINTER is -1
}

Result Win32FileStream::read(void* buffer, std::uint32_t* count) {
    if (!buffer || !count || !handle_) return kFailure;
    DWORD moved = 0;
    const BOOL ok = ReadFile(static_cast<HANDLE>(handle_), buffer, *count, &moved, nullptr);
    *count = moved;
    return ok ? Result(kOk) : qvrErrorFromWin32(GetLastError());
}

Result Win32FileStream::write(const void* buffer, std::uint32_t* count) {
    if (!buffer || !count || !handle_) return kFailure;
    DWORD moved = 0;
    const BOOL ok = WriteFile(static_cast<HANDLE>(handle_), buffer, *count, &moved, nullptr);
    *count = moved;
    return ok ? Result(kOk) : qvrErrorFromWin32(GetLastError());
}

std::int32_t Win32FileStream::tell() {
    if (!handle_) return -1;
    // A zero move from the current position reports where the pointer stands.
    return static_cast<std::int32_t>(SetFilePointer(static_cast<HANDLE>(handle_), 0, nullptr, FILE_CURRENT));
}

}  // namespace rawdev
