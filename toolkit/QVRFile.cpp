#include "QVRFile.h"

#include "Failure.h"

namespace toolkit {

namespace {
constexpr char kQvrFileSelf[] = "QVRFile::self";
}

const framework::Key QVRFile::self(kQvrFileSelf);

framework::Object* QVRFile::createObject(int) { framework::fail(framework::kNoMemory); }

void* QVRFile::lookup(const framework::Key& key) {
    if (key == self) return this;
    return ImageFileMedium::lookup(key);
}

}  // namespace toolkit
