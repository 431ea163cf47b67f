// The destination-folder part of the folder view, as the converter core
// reaches it (ModelVexlor::destinationFolderPart).  User-interface thread only.
#pragma once

#include <string>

namespace converter {

class PartVexlorFolder {
public:
    // The folder the part shows.
    virtual std::string text() = 0;

protected:
    ~PartVexlorFolder() = default;
};

}  // namespace converter
