// The tools' error codes and their message boxes.  Every failure a tool
// reports goes through showToolError, from the dialog's thread or the
// worker's; it returns when the box is closed.
#pragma once

#include "ToolKind.h"
#include "ToolPlatform.h"

#include <windows.h>

#include <string>

namespace tools {

enum ToolError : int {
    kErrUnsupportedFile = 2,    // a queued file is no supported raw file; names the file
    kErrNoMemory = 3,           // mirelda: no memory for a file
    kErrWriteProtected = 11,    // the write probe failed while queuing
    kErrFatal = 12,             // the program ends
    kErrOutputNotWritable = 13, // output folder or file not writable: the file is skipped
    kErrNoOutputName = 14,      // no free output name: the file is skipped
    kErrDiskFull = 15,          // the run stops
    kErrCancelled = 16,         // the run was cancelled
    kErrFileList = 201,         // the host viewer's list is unreadable or empty
    kErrBusy = 202,             // another program of the suite holds the busy lock
};

// Shows code's box with `owner` as owner, its caption from the tool's product
// name (string 321), its text from the tool's string table (`resources`);
// `fileName` is the file E002 names.  A code outside the table shows nothing;
// answers whether a box was shown.
bool showToolError(ToolKind kind, HINSTANCE resources, ToolPlatform& platform, HWND owner, int code,
                   const std::string& fileName);

}  // namespace tools
