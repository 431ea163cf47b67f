/*
 * Makes the raw-file medium's objects and answers its own key, passing other keys to
 * ImageFileMedium.
 */
#include "QVRFile.h"

#include <new>

#include "Failure.h"

namespace toolkit {

namespace {
constexpr char kQvrFileSelf[] = "QVRFile::self";
}

const framework::Key QVRFile::self(kQvrFileSelf);

QVRFileMedium* QVRFile::createObject(int value) {
    // throwIfNull turns a failed allocation into a throw.
    return framework::throwIfNull(new (std::nothrow) QVRFileMedium(this, value));
}

void* QVRFile::lookup(const framework::Key& key) {
    if (key == self) return this;
    return ImageFileMedium::lookup(key);
}

}  // namespace toolkit
