// The operating-system calls of the tools that tests replace: message boxes
// (so that a test reads what would be shown), file creation (so that a test
// can make a folder unwritable on a host where it runs as root) and file
// writing (so that a test can fill the disk).  The base class is the real
// thing; a test derives and overrides.  Called from the dialog's and the
// worker's threads.
#pragma once

#include <windows.h>

#include <string>

namespace tools {

class ToolPlatform {
public:
    virtual ~ToolPlatform() = default;
    virtual int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT style);
    virtual HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition);
    // WriteFile; on failure the thread's last error says why.
    virtual bool writeFile(HANDLE file, const void* data, DWORD size, DWORD& written);
};

}  // namespace tools
