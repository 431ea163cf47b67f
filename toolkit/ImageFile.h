// The image-file level of the medium objects: the file a medium stands for,
// the image read from it (when a kind reads one) and the file's display
// record, filled once on first request.  It opens the internal viewer on
// itself and tells whether a save format is the file's own.
//
// Lookup: "Medium::image" the held image (null without one), "ImageFile::info"
// the display record as it stands.
//
// Life cycle and threads as MediumObject; the file and the image are counted
// and go with the object.
#pragma once

#include "ExifDisplayInfo.h"
#include "File.h"
#include "Key.h"
#include "MediumObject.h"
#include "Ref.h"
#include "RgbImage.h"

namespace toolkit {

class ImageFile : public MediumObject {
public:
    static const framework::Key self;  // "ImageFile::info"

    // Takes the owner's file.
    ImageFile(Medium* owner, int value);
    ~ImageFile() override;

    // The image's size to the owner (VisualMedium::setSize); nothing without
    // an image or a visual owner.
    void publishSize() override;
    // Reads the format (slot 12).
    void thirdOperation() override;
    // The display record; an empty one is filled once through fillInfo.
    ExifDisplayInfo& info() override;
    // A new InternalViewer in `viewer`, filled from this object (its
    // setMedium).  Throws kNoMemory, and what setMedium throws.
    void openViewer(framework::Ref<framework::Object>& viewer) override;

    void* lookup(const framework::Key& key) override;

    // 1 when the owner's kind is the class of save format `index`
    // (formatClass); 0 otherwise or without an owner.
    int isFormat(int index) const;

    framework::File* file() const { return file_.get(); }
    RgbImage* heldImage() const { return image_.get(); }

protected:
    // The image read from the file (counted; null forgets it).
    void setImage(RgbImage* image) { image_.assign(image); }
    // The file, for a kind whose medium does not hold it (counted).
    void setFile(framework::File* file) { file_.assign(file); }

private:
    framework::Ref<framework::File> file_;
    framework::Ref<RgbImage> image_;
    ExifDisplayInfo info_;
};

}  // namespace toolkit
