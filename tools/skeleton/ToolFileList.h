// The host viewer's XML file list "filelist" as the tools read and write it,
// through the suite's one reading and writing of the format (FileListFormat.h).
// One ToolFileList per list; the columns of a list are parallel: entry i of
// every column belongs to file name i.  Plain data; the reader and writer
// run on the dialog's thread or the worker's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ToolFileList {
    std::string mypath;
    std::string lang;
    std::string guid;
    std::string update;  // attribute of guid
    std::string color;
    std::string match;   // attributes of color
    std::string engine;
    std::string regid;
    std::vector<std::string> fileNames;
    // The filename elements' attributes, one entry per file name.
    std::vector<std::int32_t> hs, vs, w, h, rot, setup, current, m001, m002, m003;

    void clearFiles();
};

// Results of the reader and the writer.
enum ToolFileListResult : int {
    kListOk = 0,
    kListReadFailed = 1,   // reader: cannot open or read; writer: a write failed
    kListCreateFailed = 3, // writer: the file cannot be created
};

// Reads the list at `path` (a leading and a trailing double quote are
// dropped); on success deletes the file when `deleteAfterwards`.  Attributes
// an element does not give read as 0.
int readToolFileList(const std::string& path, ToolFileList& list, bool deleteAfterwards);

// Writes `list` as a new file "ext....xml" in the temporary folder, naming
// `programPath` as mypath and writing `current` into every filename
// element (rot only for a rotation of 0-3); `writtenPath` receives the file's path.
int writeToolFileList(std::string& writtenPath, const ToolFileList& list, int current, const std::string& programPath);

}  // namespace tools
