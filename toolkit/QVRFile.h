// The raw-file medium (kind 2, extension "QVR"): every entry of the
// converter's queue is one.  Its check asks the development-library binding
// whether the loaded library takes the file.  Threads as Medium.
#pragma once

#include "ImageFileMedium.h"
#include "QVRFileMedium.h"

namespace toolkit {

class QVRFile : public ImageFileMedium {
public:
    static const framework::Key self;  // "QVRFile::self": the medium

    QVRFile() = default;

    int kind() override { return kRawKind; }
    // A new raw-file medium object for this medium (fresh, count 0), made
    // with `value`.  Throws kNoMemory.
    QVRFileMedium* createObject(int value) override;

    void* lookup(const framework::Key& key) override;
};

}  // namespace toolkit
