// The display record of an image medium: the texts of its information line
// (Make, Model, DateTimeOriginal, exposure and aperture, in this order; a line
// is null when its tag is absent, the last two "" when they cannot be
// formed) and its quality class.  Empty (no lines) until the Exif model
// fills it.
//
// A medium holding a record answers ExifDisplayInfo::setupInfo with it at
// any time (so that it can be filled) and ExifDisplayInfo::info only while
// its lines are set.  One thread at a time, like the medium.
#pragma once

#include "Key.h"
#include "StringBlock.h"

namespace codec {
class ExifEx;
}

namespace toolkit {

struct ExifDisplayInfo {
    static const framework::Key setupInfo;  // "ExifEx::setupInfo"
    static const framework::Key info;       // "ExifEx::info"

    enum Line { kMake, kModel, kDateTimeOriginal, kExposure, kAperture, kLineCount };
    enum QualityClass {
        kNoClass = -1,
        kJpegBasic = 0,
        kJpegNormal = 1,
        kJpegFine = 2,
        kYccTiff = 3,  // an uncompressed YCbCr image
        kRgbTiff = 4,  // an uncompressed RGB image
    };

    // Line `index`, or null (absent, or no lines at all).
    const char* line(int index) const { return lines ? lines->at(index) : nullptr; }

    // Replaces the lines and the class with those of `exif` (defined with
    // the Exif model, in the codec_exif library).
    void fill(codec::ExifEx& exif);

    StringBlockRef lines;
    int qualityClass = kNoClass;
};

}  // namespace toolkit
