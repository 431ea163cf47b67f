// The destination-folder view, as the converter core reaches it
// (ModelVexlor::folderView).  User-interface thread only.
#pragma once

#include <string>

namespace converter {

class ViewVexlorFolder {
public:
    virtual void setFolderText(const char* text) = 0;
    // The destination folder as shown.
    virtual std::string folderText() = 0;
    // The colour-space name (index 0-3) and a new layout.
    virtual void showColourSpace(int index) = 0;

protected:
    ~ViewVexlorFolder() = default;
};

}  // namespace converter
