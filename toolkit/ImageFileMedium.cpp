/*
 * Answers the two record keys from its own record and passes other keys to the visual medium.
 */
#include "ImageFileMedium.h"

namespace toolkit {

void* ImageFileMedium::lookup(const framework::Key& key) {
    if (key == ExifDisplayInfo::setupInfo) return &info_;
    if (key == ExifDisplayInfo::info) return info_.lines ? &info_ : nullptr;
    return VisualMedium::lookup(key);
}

}  // namespace toolkit
