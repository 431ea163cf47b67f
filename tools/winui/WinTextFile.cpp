/*
 * Reads a file whole into memory and hands it out line by line from a position, or writes bytes
 * straight to the handle. close() empties the buffer and position so the object can be reopened.
 */
#include "WinTextFile.h"

namespace winui {

namespace {
// Lists handed to the tools are small; larger files are not read.
constexpr ULONGLONG kMaxReadSize = 64ull << 20;
}

bool WinTextFile::openForReading(const std::string& path) {
    close();
    // Sharing write access lets a file another process is writing be read; a file over
    // kMaxReadSize, 64 MiB, fails to open.
    file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size) || static_cast<ULONGLONG>(size.QuadPart) > kMaxReadSize) {
        close();
        return false;
    }
    text_.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // A failed or short read keeps only the bytes actually read, so the open still succeeds with
    // fewer or no lines.
    if (!text_.empty() && (!ReadFile(file_, &text_[0], static_cast<DWORD>(text_.size()), &got, nullptr))) got = 0;
    text_.resize(got);
    position_ = 0;
    return true;
}

bool WinTextFile::openForWriting(const std::string& path, bool mustBeNew) {
    close();
    // Share mode 0 keeps other opens of the file out until close().
    file_ = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, mustBeNew ? CREATE_NEW : CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
}

void WinTextFile::close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    text_.clear();
    position_ = 0;
}

bool WinTextFile::readLine(std::string& line) {
    line.clear();
    if (position_ >= text_.size()) return false;
    // For "a\r\nb" the first call gives "a" and moves to 3, the second gives "b" and reaches the
    // end; text ending in a line feed yields no empty last line.
    const size_t end = text_.find('\n', position_);
    const size_t stop = end == std::string::npos ? text_.size() : end;
    line = text_.substr(position_, stop - position_);
    position_ = end == std::string::npos ? text_.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::string WinTextFile::readRest() {
    std::string rest = position_ < text_.size() ? text_.substr(position_) : std::string();
    position_ = text_.size();
    return rest;
}

bool WinTextFile::writeLine(const std::string& line) { return write(line + "\r\n"); }

bool WinTextFile::write(const std::string& bytes) {
    // WriteFile takes a DWORD length, so larger strings are refused; success needs every byte
    // written.
    if (file_ == INVALID_HANDLE_VALUE || bytes.size() > MAXDWORD) return false;
    DWORD written = 0;
    return WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

}  // namespace winui
