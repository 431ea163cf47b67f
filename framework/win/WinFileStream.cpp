/*
 * Implements WinFile::Stream on a Win32 file handle. open closes any handle the stream holds, then
 * opens the path its file object names. read and write pass their counts straight to ReadFile and
 * WriteFile, and lookup hands out the seekable and flusher parts, which act on that same handle.
 * Each Win32 failure becomes a framework error through throwLastError. Positions are 32-bit
 * values.
 */
#include "Failure.h"
#include "WinFile.h"

namespace framework {

namespace {
constexpr char kWinFileStreamFlush[] = "WinFile::Stream::flush";
}  // namespace

const Key WinFile::Stream::flush(kWinFileStreamFlush);

WinFile::Stream::Stream(WinFile& file) : seekable_(*this), flusher_(*this) { file_.assign(&file); }

WinFile::Stream::~Stream() { close(); }

void WinFile::Stream::open(DWORD access, DWORD disposition) {
    // Closing first means a reopen never leaks the earlier handle; if CreateFileA then fails, the
    // stream is left closed.
    close();
    const HANDLE h =
        CreateFileA(file_->path(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throwLastError();
    handle_ = h;
}

void WinFile::Stream::close() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

std::int32_t WinFile::Stream::read(std::int32_t count, void* buffer) {
    // A zero or negative count answers 0 without calling Windows, so the cast to DWORD never sees
    // a negative value.
    if (count <= 0) return 0;
    DWORD moved = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(count), &moved, nullptr)) throwLastError();
    // The count moved may be below the one asked for; a read that moves 0 bytes has reached the
    // end of the file.
    return static_cast<std::int32_t>(moved);
}

std::int32_t WinFile::Stream::write(std::int32_t count, const void* buffer) {
    if (count <= 0) return 0;
    DWORD moved = 0;
    if (!WriteFile(handle_, buffer, static_cast<DWORD>(count), &moved, nullptr)) throwLastError();
    return static_cast<std::int32_t>(moved);
}

void* WinFile::Stream::lookup(const Key& key) {
    if (key == seekable) return static_cast<Seekable*>(&seekable_);
    if (key == flush) return &flusher_;
    // Storage comes from the file, so it is the part the file itself answers.
    if (key == File::storage) return file_->lookup(key);
    return nullptr;
}

int WinFile::Stream::Flusher::flush() {
    const BOOL done = FlushFileBuffers(owner_.handle_);
    if (!done) throwLastError();
    return done;
}

std::uint32_t WinFile::Stream::SeekablePart::move(LONG distance, DWORD method) {
    // With no high word, a result of INVALID_SET_FILE_POINTER can only mean failure.
    const DWORD at = SetFilePointer(owner_.handle_, distance, nullptr, method);
    if (at == INVALID_SET_FILE_POINTER) throwLastError();
    return at;
}

std::uint32_t WinFile::Stream::SeekablePart::position() { return move(0, FILE_CURRENT); }

std::uint32_t WinFile::Stream::SeekablePart::seekToEnd() { return move(0, FILE_END); }

std::uint32_t WinFile::Stream::SeekablePart::seekTo(std::uint32_t position) {
    // With a high word, a position of 0xFFFFFFFF is a position; only the error tells.
    LONG high = 0;
    // Cleared first, so a stale error from an earlier call is not taken for this one's.
    SetLastError(NO_ERROR);
    // With a high word of 0 the pair is read as one position: seekTo(0x80000000) casts to a
    // negative LONG but still lands at byte 2147483648.
    const DWORD at = SetFilePointer(owner_.handle_, static_cast<LONG>(position), &high, FILE_BEGIN);
    if (at == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) throwLastError();
    return at;
}

// The delta is signed: seekBy(-4) moves back four bytes.
std::uint32_t WinFile::Stream::SeekablePart::seekBy(std::int32_t delta) { return move(delta, FILE_CURRENT); }

// seekFromEnd(-1) leaves the position on the last byte.
std::uint32_t WinFile::Stream::SeekablePart::seekFromEnd(std::int32_t delta) { return move(delta, FILE_END); }

}  // namespace framework
