/*
 * Defines the model's keys and the setters of its parts. Each setter writes the model's own field
 * before it calls changed, so a dependent that reads the part on notice sees the new value.
 */
#include "ImageModel.h"

#include <cstring>
#include <new>

#include "Failure.h"

namespace toolkit {

using framework::Key;
using framework::Rectangle;

namespace {
constexpr char kSelf[] = "ImageModel::self";
constexpr char kImageHolder[] = "ImageModel::imageHolder";
constexpr char kClipRect[] = "ImageModel::clipRect";
constexpr char kTitle[] = "ImageModel::title";
}  // namespace

const Key ImageModel::self(kSelf);
const Key ImageModel::imageHolder(kImageHolder);
const Key ImageModel::clipRect(kClipRect);
const Key ImageModel::title(kTitle);

ImageModel::ImageModel() = default;
ImageModel::~ImageModel() = default;

void ImageModel::changed(const Key& aspect) { Model::changed(aspect); }

void* ImageModel::lookup(const Key& key) {
    if (key == self) return this;
    if (key == imageHolder) return &imageHolder_;
    if (key == clipRect) return &clipRect_;
    if (key == title) return &titleHolder_;
    return framework::ModelObject::lookup(key);
}

void ImageModel::TextBuffer::assign(const char* text) {
    if (!text) text = "";
    const std::size_t length = std::strlen(text);
    // The buffer grows only when the text and its terminator do not fit. A capacity of 6 holds
    // "hello", but "hello!" needs 7 and gets a new 7-byte buffer.
    if (length + 1 > capacity_) {
        // The new buffer is made before the old one is replaced, so a failed allocation leaves the
        // old text in place.
        std::unique_ptr<char[]> grown(framework::throwIfNull(new (std::nothrow) char[length + 1]));
        characters_ = std::move(grown);
        capacity_ = length + 1;
    }
    std::memcpy(characters_.get(), text, length + 1);
}

void ImageModel::ImageHolder::setImage(RgbImage* image) {
    // No comparison with the old image is made, so setting the same image still reports a change.
    model_.image_.assign(image);
    model_.changed(ImageModel::imageHolder);
}

void ImageModel::ClipRect::setRect(const Rectangle& rect) {
    // Equal rectangles return without a report, so a repeated drag to the same place does not
    // redraw the views.
    if (rect == model_.clip_) return;
    model_.clip_ = rect;
    model_.changed(ImageModel::clipRect);
}

void ImageModel::ClipRect::clear() {
    const Rectangle& r = model_.clip_;
    // A rectangle with zero width or zero height counts as empty; (5,5,5,20), for example, is left
    // as it is.
    if (r.left == r.right || r.top == r.bottom) return;
    model_.clip_ = Rectangle();
    model_.changed(ImageModel::clipRect);
}

void ImageModel::Title::setTitle(const char* text) {
    model_.title_.assign(text);
    model_.changed(ImageModel::title);
}

void ImageModel::Title::setSubtitle(const char* text) {
    model_.subtitle_.assign(text);
    model_.changed(ImageModel::title);
}

}  // namespace toolkit
