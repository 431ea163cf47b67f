// The operating-system calls of the tools that tests replace: message boxes
// (so that a test reads what would be shown), file creation (so that a test
// can make a folder unwritable on a host where it runs as root), file
// writing (so that a test can fill the disk) and the writing of the lists
// handed back to the host viewer (so that a test can hold the worker while
// it hands a file back).  The base class is the real thing; a test derives
// and overrides.  Called from the dialog's and the worker's threads.
#pragma once

#include "ToolFileList.h"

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
    // writeToolFileList.
    virtual int writeFileList(std::string& writtenPath, const ToolFileList& list, int current,
                              const std::string& programPath);
};

}  // namespace tools
