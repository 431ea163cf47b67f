// The image-file level of the media: a visual medium with a display record
// (ExifDisplayInfo), empty until the Exif model fills it.  Named apart from
// the image file of the image model, which is a medium object.  Threads as
// Medium.
#pragma once

#include "ExifDisplayInfo.h"
#include "VisualMedium.h"

namespace toolkit {

class ImageFileMedium : public VisualMedium {
public:
    int firstQuery() override { return 0; }

    ExifDisplayInfo& displayInfo() { return info_; }

    // ExifDisplayInfo::setupInfo: the record, always; ExifDisplayInfo::info:
    // the record while its lines are set, else null.
    void* lookup(const framework::Key& key) override;

protected:
    ImageFileMedium() = default;

private:
    ExifDisplayInfo info_;
};

}  // namespace toolkit
