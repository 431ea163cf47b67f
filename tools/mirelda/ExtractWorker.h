// mirelda's worker: copies the Exif JPEG embedded in each queued raw file
// into "<name>_<n>.JPG" beside the source.  The JPEG's place is given by the
// raw file's header (JpegPlace.h).
//
// run() is the worker thread's body; acceptsSource() runs on the dialog's
// thread when a file is queued.  The object holds no state of its own.
#pragma once

#include "ToolWorker.h"

#include <cstdint>
#include <string>

namespace tools {

class ToolPlatform;

struct JpegPlace;

// Where a raw file's embedded JPEG lies; false when the file is shorter than
// its header, the JPEG does not lie inside the file after the header, or the
// file up to the JPEG's end would not fit this build's address space.
bool locateJpeg(const std::string& path, JpegPlace& place);

// The output name for `source`: "<source less its extension>_<n>.JPG" with
// the first n from 1 to 9999 for which neither that name nor its ".TIF"
// twin exists.  Answers 0 with the path, its folder and its file name set,
// 13 (kErrOutputNotWritable) when a probe file cannot be created there, 14
// (kErrNoOutputName) when no name is free or a name passes 260 characters.
int makeJpegName(ToolPlatform& platform, const std::string& source, std::string& path, std::string& folder,
                 std::string& display);

class ExtractWorker : public ToolWorker {
public:
    bool acceptsSource(const std::string& path) override;
    void run(ToolDialog& dialog, WorkerParams& params) override;
};

}  // namespace tools
