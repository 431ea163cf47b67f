// Whether two paths name one file: the same full path (in any case), or the
// same file reached under another name (short name, link, another spelling).
#pragma once

namespace qvrcmp {

bool namesSameFile(const char* first, const char* second);

}  // namespace qvrcmp
