// A medium with an image size (pixels; the zero point until the medium
// object that knows the image sets it).  Its information line describes the
// image.  Threads as Medium.
#pragma once

#include "Medium.h"

namespace toolkit {

class VisualMedium : public Medium {
public:
    static const framework::Key self;  // "VisualMedium::self": the medium

    framework::Point size() override { return size_; }
    void setSize(framework::Point size) { size_ = size; }

    // "" for a refused medium.  With the display record the medium answers
    // for ExifDisplayInfo::info: program string 70 with Make and Model (at
    // most 127 characters together), the size, the date and time taken, the
    // exposure and aperture texts and the kind ("CCD-RAW" for a raw file,
    // else the quality class's item of program string 50); without one,
    // program string 71 with the size and the file's date and time.
    void infoLine(TextLabel& text) override;

    void* lookup(const framework::Key& key) override;

protected:
    VisualMedium() = default;

private:
    framework::Point size_;
};

}  // namespace toolkit
