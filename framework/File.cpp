#include "File.h"

namespace framework {

namespace {
constexpr char kFileSelf[] = "File::self";
constexpr char kFileStorage[] = "File::storage";
constexpr char kFileDirectory[] = "File::directory";
}  // namespace

const Key File::self(kFileSelf);
const Key File::storage(kFileStorage);
const Key File::directory(kFileDirectory);

void* File::lookup(const Key& key) {
    if (key == self) return static_cast<File*>(this);
    return Object::lookup(key);
}

}  // namespace framework
