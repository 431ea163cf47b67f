/*
 * Holds a medium's file and image and its display record, and hands them out by key. The file
 * comes from the owner at construction. The record is filled on the first info() call, and the
 * viewer is made on demand.
 */
#include "ImageFile.h"

#include <new>

#include "Failure.h"
#include "ImageFileChecks.h"
#include "InternalViewer.h"
#include "Medium.h"
#include "VisualMedium.h"

namespace toolkit {

namespace {
constexpr char kImageFileInfo[] = "ImageFile::info";
}

const framework::Key ImageFile::self(kImageFileInfo);

ImageFile::ImageFile(Medium* owner, int value) : MediumObject(owner, value) {
    if (owner) file_.assign(owner->file());
}

ImageFile::~ImageFile() = default;

void ImageFile::publishSize() {
    auto* visual = framework::lookupAs<VisualMedium>(owner(), VisualMedium::self);
    if (visual && image_) visual->setSize(image_->size());
}

void ImageFile::thirdOperation() { readFormat(); }

ExifDisplayInfo& ImageFile::info() {
    // The record is filled only while its lines are null, so a fill that leaves them null is tried
    // again on the next call.
    if (!info_.lines) fillInfo(info_);
    return info_;
}

void ImageFile::openViewer(framework::Ref<framework::Object>& viewer) {
    InternalViewer* made = framework::throwIfNull(new (std::nothrow) InternalViewer);
    // The viewer reference holds the new object before setMedium runs, so if setMedium throws, the
    // object is already owned.
    viewer.assign(made);
    made->setMedium(*this);
}

void* ImageFile::lookup(const framework::Key& key) {
    if (key == Medium::image) return image_.get();
    if (key == self) return &info_;
    return MediumObject::lookup(key);
}

int ImageFile::isFormat(int index) const {
    Medium* medium = owner();
    return medium && medium->kind() == formatClass(index) ? 1 : 0;
}

}  // namespace toolkit
