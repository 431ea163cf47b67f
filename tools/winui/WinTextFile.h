// Line-by-line text files of the dialog layer: reading splits at line feeds
// and drops a carriage return before each; writing ends every line with
// CR LF.  One owner thread.
#pragma once

#include <windows.h>

#include <string>

namespace winui {

class WinTextFile {
public:
    WinTextFile() = default;
    ~WinTextFile() { close(); }
    WinTextFile(const WinTextFile&) = delete;
    WinTextFile& operator=(const WinTextFile&) = delete;

    bool openForReading(const std::string& path);
    // Creates the file; with `mustBeNew` an existing file is left alone and this fails.
    bool openForWriting(const std::string& path, bool mustBeNew);
    void close();
    bool isOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    // The next line without its end; false at the end of the file.
    bool readLine(std::string& line);
    // Everything not read yet, as it stands in the file.
    std::string readRest();
    bool writeLine(const std::string& line);
    // `bytes` as they are, line ends included.
    bool write(const std::string& bytes);

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::string text_;  // a file being read, whole
    size_t position_ = 0;
};

}  // namespace winui
