// What writes an image back into its file: an interface a medium object
// answers under "ImageWriter::self" when its kind can be written.  The
// internal viewer saves only through it; a medium object that does not
// answer the key (the raw-file kind among them) cannot be saved.
//
// Called on the user-interface thread; failures are thrown as the file
// layer's codes (Failure.h) and leave the file as the writer found it.
#pragma once

#include "File.h"
#include "Key.h"

namespace codec {
class ExifEx;
}

namespace toolkit {

class RgbImage;
struct ExifDisplayInfo;

class ImageWriter {
public:
    static constexpr char kSelfText[] = "ImageWriter::self";
    static constexpr framework::Key self{kSelfText};

    // Writes `image` into `file` with the Exif lists and the date text.
    // `info` is the display record made from the lists for the JPEG classes
    // (null for others); `rawClass` says whether the save format's class is
    // the raw one (2).
    virtual void writeImage(framework::File& file, RgbImage& image, codec::ExifEx& exif, const ExifDisplayInfo* info,
                            const char* date, bool rawClass) = 0;

protected:
    ~ImageWriter() = default;
};

}  // namespace toolkit
