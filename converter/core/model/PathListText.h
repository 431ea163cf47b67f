// The text of a plain path list, as a launcher hands it over in a file of
// its own: one path a line.  Reading the file and queuing the paths is the
// application's (ApplicationVexlor::openPathListFile); this is the split.
//
// Pure functions of the bytes, for any thread; standard C++ only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace converter {

// Paths of this many bytes or more fit no ANSI file call: such a line is no
// path and is skipped.
constexpr std::size_t kPathListLongestLine = 259;

// The paths of `size` bytes of list text, in order.  A line ends at CR LF,
// LF, CR or a NUL byte; empty lines and lines longer than
// kPathListLongestLine are skipped; the last line needs no ending.
std::vector<std::string> splitPathList(const char* text, std::size_t size);

}  // namespace converter
