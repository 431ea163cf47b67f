// The media's display record, filled from the Exif model.
#include "ExifDisplayInfo.h"

#include "ExifEx.h"

namespace toolkit {

// Empties `lines` first so that a throw leaves it empty. Then it appends Make (271), Model (272),
// DateTimeOriginal (36867), the exposure text and the aperture text in that order, and sets
// qualityClass only after all five have been appended.
void ExifDisplayInfo::fill(codec::ExifEx& exif) {
    lines = StringBlockRef();
    StringBlockRef block(StringBlock::create());
    block = StringBlockRef(block->appended(exif.ifd0.asciiValue(271, 0)));
    block = StringBlockRef(block->appended(exif.ifd0.asciiValue(272, 0)));
    block = StringBlockRef(block->appended(exif.exif.asciiValue(36867, 0)));
    block = StringBlockRef(block->appended(exif.exposureText()));
    block = StringBlockRef(block->appended(exif.apertureText()));
    lines = block;
    qualityClass = exif.qualityClass();
}

}  // namespace toolkit
