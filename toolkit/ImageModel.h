// The model behind every image view: one RGB image, a selection rectangle in
// image pixels (the clip rectangle, edited with the marquee tool) and two
// texts for the window that shows the model (its title, and a second text for
// the status line).
//
// Views reach the three parts by key and redraw when the model reports the
// part's key as the changed aspect:
//   "ImageModel::self"         the model
//   "ImageModel::imageHolder"  ImageModel::ImageHolder
//   "ImageModel::clipRect"     ImageModel::ClipRect
//   "ImageModel::title"        ImageModel::Title
//
// Life cycle: a subclass makes it empty (it answers whether its window may
// close); the image (counted) and the texts go with the model, and the parts
// live inside it.  User-interface thread only.
#pragma once

#include <cstddef>
#include <memory>

#include "Key.h"
#include "Model.h"
#include "Point.h"
#include "Rectangle.h"
#include "Ref.h"
#include "RgbImage.h"

namespace toolkit {

class ImageModel : public framework::ModelObject {
public:
    static const framework::Key self;
    static const framework::Key imageHolder;
    static const framework::Key clipRect;
    static const framework::Key title;

    class ImageHolder {
    public:
        explicit ImageHolder(ImageModel& model) : model_(model) {}
        // The held image or null.
        RgbImage* image() const { return model_.image_.get(); }
        // Holds `image` in place of the old one and reports
        // "ImageModel::imageHolder", also when the image is the same.
        void setImage(RgbImage* image);

    private:
        ImageModel& model_;
    };

    class ClipRect {
    public:
        explicit ClipRect(ImageModel& model) : model_(model) {}
        framework::Rectangle rect() const { return model_.clip_; }
        // The smallest selection, (1, 1) until set.
        framework::Point minimumSize() const { return model_.minimumSize_; }
        // Stores and reports "ImageModel::clipRect" when any coordinate differs.
        void setRect(const framework::Rectangle& rect);
        // A non-empty rectangle becomes (0,0,0,0) and is reported; an empty
        // one stays as it is, unreported.
        void clear();
        // Stored without a report.
        void setMinimumSize(framework::Point size) { model_.minimumSize_ = size; }

    private:
        ImageModel& model_;
    };

    class Title {
    public:
        explicit Title(ImageModel& model) : model_(model) {}
        // "" while empty.
        const char* title() const { return model_.title_.text(); }
        const char* subtitle() const { return model_.subtitle_.text(); }
        // Copy the text (null reads as "") and report "ImageModel::title".
        // Throw kNoMemory when the buffer cannot grow (the old text stays).
        void setTitle(const char* text);
        void setSubtitle(const char* text);

    private:
        ImageModel& model_;
    };

    ImageModel();
    ~ImageModel() override;

    // Non-zero when the window that shows the model may close.
    virtual int canClose() = 0;
    // Tells every dependent that `aspect` changed; subclasses may look at the
    // aspect first.
    virtual void changed(const framework::Key& aspect);

    // self: this model; the three part keys: the part; others: null.
    void* lookup(const framework::Key& key) override;

    ImageHolder& imagePart() { return imageHolder_; }
    ClipRect& clipPart() { return clipRect_; }
    Title& titlePart() { return titleHolder_; }

private:
    // A text that grows to what it is given and never shrinks.
    class TextBuffer {
    public:
        const char* text() const { return characters_ ? characters_.get() : ""; }
        void assign(const char* text);

    private:
        std::size_t capacity_ = 0;
        std::unique_ptr<char[]> characters_;
    };

    framework::Ref<RgbImage> image_;
    TextBuffer title_;
    TextBuffer subtitle_;
    framework::Rectangle clip_;
    framework::Point minimumSize_{1, 1};
    ImageHolder imageHolder_{*this};
    ClipRect clipRect_{*this};
    Title titleHolder_{*this};
};

}  // namespace toolkit
