/*
 * Holds either a framework image or an RGB image behind a counted reference and draws it at a
 * stored origin. It sizes itself from whichever picture it has, and only one of them is set by
 * each create.
 */
#include "ImagePart.h"

#include <new>

#include "Failure.h"
#include "GC.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;

ImagePart* ImagePart::create(framework::Image* image, Point origin) {
    auto* part = framework::throwIfNull(new (std::nothrow) ImagePart);
    part->image_.assign(image);
    part->origin_ = origin;
    return part;
}

ImagePart* ImagePart::create(RgbImage* image, Point origin) {
    auto* part = framework::throwIfNull(new (std::nothrow) ImagePart);
    part->rgbImage_.assign(image);
    part->origin_ = origin;
    return part;
}

void ImagePart::draw(framework::GC& gc) {
    // Each reference is tested on its own, so a part holding neither draws nothing.
    if (image_) gc.drawImage(image_.get(), origin_);
    if (rgbImage_) rgbImage_->draw(gc, origin_);
}

bool ImagePart::drawBackground(framework::GC&) { return false; }

Point ImagePart::preferredSize() {
    if (image_) return image_->extent();
    if (rgbImage_) return rgbImage_->size();
    return Point();
}

// The bounds come from the stored origin and the picture's own size, so the size of the rectangle
// given to layout never affects them.
Rectangle ImagePart::bounds() { return origin_.rectangleWithExtent(preferredSize()); }

void ImagePart::layout(const Rectangle& rect, int) { origin_ = rect.origin(); }

}  // namespace toolkit
