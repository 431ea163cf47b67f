/*
 * Gives the base defaults of a medium object: an emptied Exif model with answer 0, and null image
 * and thumbnail results.
 */
#include "MediumObject.h"

#include "ExifEx.h"
#include "RgbImage.h"

namespace toolkit {

int MediumObject::fillExif(codec::ExifEx& exif) {
    exif.clear();
    return 0;
}

void MediumObject::image(int, framework::Ref<RgbImage>& result) { result.assign(nullptr); }

void MediumObject::thumbnail(framework::Ref<RgbImage>& result) { result.assign(nullptr); }

}  // namespace toolkit
