// The model of the internal image viewer: an image model that shows one
// image file of the media layer (an ImageFile), with the file's Exif lists,
// a modified flag, an overlay (a colour laid on the image through an 8-bit
// mask, moved by the user until it is committed into the image) and close
// confirmation.  Its window shows the image in an InternalImageView over a
// tool bar and a status bar; the window's menu bar and accelerators are the
// resources "MENU_2", its close confirmation the dialog "CLOSE_CONFIRM".
//
// The model reports overlay changes under "_ImageView::self" (the view's
// key), besides the aspects of ImageModel.  An image holder change also marks
// the image modified.
//
// Saving writes through the medium object's ImageWriter.  A raw file is never
// written, nor is a file whose medium object has no writer: such a save is
// refused like one onto a locked file.
//
// Life cycle: made empty by ImageFile::openViewer, filled by setMedium, kept
// by its holders (the opener's reference, the window's view).  The medium
// object and the file are counted.  User-interface thread only.
#pragma once

#include <cstdint>

#include "ByteImage.h"
#include "ContainerWindow.h"
#include "ExifEx.h"
#include "File.h"
#include "ImageFile.h"
#include "ImageModel.h"
#include "Key.h"
#include "Point.h"
#include "Ref.h"
#include "RgbImage.h"
#include "TextLabel.h"

namespace toolkit {

class Medium;

class InternalViewer : public ImageModel {
public:
    static const framework::Key self;  // "InternalViewer::self"

    // Program message of a refused save ("File is locked.").
    static constexpr int kMessageLocked = 1019;
    // The close confirmation's answers (the other ones keep the window open).
    enum : int { kSaveAndClose = 1, kCloseWithoutSaving = 3 };
    // The colour overlays get until setStamp gives another: black.
    static constexpr std::uint32_t kDefaultColour = 0;
    // Room the window keeps for the picture when the user shrinks it.
    static constexpr framework::Point kSmallestPicture{320, 240};

    // What the window's menu and the medium list ask of a viewer.
    class Commands {
    public:
        explicit Commands(InternalViewer& model) : model_(model) {}
        // Builds the viewer's window on the current desktop, shows the model
        // in it and opens it.  The window belongs to the desktop while it is
        // open; the answer is borrowed.  Throws kNoMemory or kCleanedUp when
        // a part cannot be made.
        framework::ContainerWindow* show();
        // The model's canClose.
        int close() { return model_.canClose(); }
        // When `medium`'s file is the viewer's file: asks the window to come
        // forward ("VisualComponent::waitForActive") and answers 1; else 0.
        int activateIfShowing(Medium* medium);

    private:
        InternalViewer& model_;
    };

    InternalViewer();
    ~InternalViewer() override;

    // Fills the model from `medium`: the smallest selection becomes the
    // thumbnail size, the file and the Exif lists come from the medium (its
    // import fills them with the full copy preset), the image from its "Medium::image" (kNoMemory without one), the Exif
    // resolution from the image when the lists have none, the date from
    // DateTimeOriginal or else the file's last-write time, the second text
    // from the medium's information line and the title from the file's name.
    // The freshly filled model is unmodified.  What the medium throws passes.
    void setMedium(ImageFile& medium);

    // The modified flag, or true while an overlay waits.
    int isModified() const { return modified_ || mask_ ? 1 : 0; }
    // Holds `mask` (counted; null removes the overlay) at `position` (image
    // pixels of its top-left) in the current colour, clears the selection
    // and reports "_ImageView::self".
    void setOverlay(ByteImage* mask, framework::Point position);
    // Blends a waiting overlay into the image (marking it modified when the
    // two meet), drops it and reports "_ImageView::self".  Nothing without
    // one.
    void commitOverlay();
    // The stamp text (null or "" empties it), and `colour` becomes the
    // current colour.  Throws kNoMemory.
    void setStamp(const char* text, std::uint32_t colour);
    // Commits the overlay and writes the image into its file.  A refused
    // save (a raw file, no writer, no file or image) shows message 1019 and
    // throws kCleanedUp; the save-target checks (checkSaveTarget) throw as
    // they do; the writer's failures pass.  In every failure the modified
    // flag stays.  After a write the image holder is reported, the flag
    // cleared and the title set again.
    void save();

    // 1 when unmodified.  Else runs the dialog "CLOSE_CONFIRM": 1 saves and
    // closes (0 when the save was refused or cancelled: the window stays),
    // 3 closes without saving, anything else (or no dialog) keeps the window.
    // Failures of the writer pass after nothing was saved.
    int canClose() override;
    // An image holder change marks the image modified; then as ImageModel.
    void changed(const framework::Key& aspect) override;
    // self: this model; else as ImageModel.
    void* lookup(const framework::Key& key) override;

    // Copies into `destination` the part of `source` that lies under it when
    // its top-left is put at `origin` of the source: destination pixel
    // (x, y) = source pixel (origin.x + x, origin.y + y).  Both 3 bytes a
    // pixel; each raster's own row stride.
    static void copyRegion(const RgbImage::Raster& source, const RgbImage::Raster& destination, framework::Point origin);
    // Lays `colour` (0x00RRGGBB: a pixel's first byte goes with red) on the
    // pixels of `destination` (written through its rows) under `mask` put
    // at `origin`: mask byte 0 keeps a pixel, 255 makes it the colour, m
    // between blends with weight t = m + 1 out of 256.
    static void blendMask(const RgbImage::Raster& destination, const ByteImage& mask, framework::Point origin,
                          std::uint32_t colour);

    Commands& commands() { return commands_; }
    ImageFile* medium() const { return medium_.get(); }
    framework::File* file() const { return file_.get(); }
    codec::ExifEx& exif() { return exif_; }
    ByteImage* overlayMask() const { return mask_.get(); }
    framework::Point overlayPosition() const { return position_; }
    std::uint32_t overlayColour() const { return overlayColour_; }
    std::uint32_t currentColour() const { return currentColour_; }
    const char* stamp() const { return stamp_.text(); }
    const char* dateText() const { return date_; }

private:
    // The Exif block of a viewer: the medium's import copies every tag the
    // viewer can show or save back (the full preset, maker note included),
    // not the summary the media lists keep.
    class FullExif : public codec::ExifEx {
    public:
        void import(codec::ExifJpegFile& file) override { importFull(file); }
    };

    // Whether the shown file is a raw file, by its medium's kind or its name.
    bool isRawFile() const;

    framework::Ref<ImageFile> medium_;
    framework::Ref<framework::File> file_;
    bool modified_ = false;
    FullExif exif_;
    framework::Ref<ByteImage> mask_;
    framework::Point position_;
    std::uint32_t overlayColour_ = kDefaultColour;
    std::uint32_t currentColour_ = kDefaultColour;
    TextLabel stamp_;
    char date_[65] = {};
    Commands commands_{*this};
};

}  // namespace toolkit
