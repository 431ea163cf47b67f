// A medium object: the per-file companion that a medium makes on request
// (Medium::createObject).  It holds the file's image, fills an Exif model for
// it, gives its thumbnail and opens the internal viewer.  This class gives the
// interface every medium object has, in its slot order, with the defaults of
// the base level; ImageFile (the image-file level) and QVRFileMedium (the raw
// file's object) fill in the rest.
//
// Life cycle: made by its medium's createObject (fresh, count 0) and kept by
// its holders' references.  The owner pointer is plain: the object does not
// keep its medium alive, and the medium must outlive the calls that reach it
// through the object.  User-interface thread only.
#pragma once

#include "Object.h"
#include "Ref.h"

namespace codec {
class ExifEx;
}

namespace toolkit {

class Medium;
class RawFileBinding;
class RgbImage;
struct ExifDisplayInfo;

class MediumObject : public framework::RefObject {
public:
    MediumObject(Medium* owner, int value) : owner_(owner), value_(value) {}

    // Slot 1: hands the size of the object's image to its medium.
    virtual void publishSize() = 0;
    // Slot 2: no effect.
    virtual void secondOperation() {}
    // Slot 3.
    virtual void thirdOperation() = 0;
    // Slot 4: fills `exif` for the file; 1 when something was imported.  The
    // base clears it and answers 0.
    virtual int fillExif(codec::ExifEx& exif);
    // Slot 5: the display record of the file.
    virtual ExifDisplayInfo& info() = 0;
    // Slot 6: opens the internal viewer on this object; the viewer's model
    // goes into `viewer` (what it held is released).
    virtual void openViewer(framework::Ref<framework::Object>& viewer) = 0;
    // Slot 7: the base sets `result` to null (releasing what it held); the
    // first argument is not used.
    virtual void image(int unused, framework::Ref<RgbImage>& result);
    // Slot 8: the development-library binding behind the object; null here.
    virtual RawFileBinding* context() { return nullptr; }
    // Slot 9: two values whose meaning the kinds settle.
    virtual void ninthOperation(int first, int second) = 0;
    // Slot 10: fills `record` from the file and answers it.
    virtual ExifDisplayInfo& fillInfo(ExifDisplayInfo& record) = 0;
    // Slot 11: the thumbnail into `result`; the base sets it to null.
    virtual void thumbnail(framework::Ref<RgbImage>& result);
    // Slot 12: reads the file's format.
    virtual void readFormat() = 0;

    // The medium that made this object (not counted), and the value it was
    // made with.
    Medium* owner() const { return owner_; }
    int value() const { return value_; }

private:
    Medium* owner_;
    int value_;
};

}  // namespace toolkit
