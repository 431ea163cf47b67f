// A component that shows a picture at its origin with the picture's size: a
// framework image (a bitmap resource, drawn by the context's image drawing) or
// an RGB image (drawn in bands).  It has no model; laying it out keeps only
// the new rectangle's top-left corner.  The picture is counted.
// User-interface thread only.
#pragma once

#include "Image.h"
#include "Ref.h"
#include "RgbImage.h"
#include "VisualComponent.h"

namespace toolkit {

class ImagePart : public framework::VisualComponent {
public:
    // A new part (count 0) at `origin`; a null picture shows nothing and is
    // 0 x 0.  Throws kNoMemory.
    static ImagePart* create(framework::Image* image, framework::Point origin = framework::Point());
    static ImagePart* create(RgbImage* image, framework::Point origin = framework::Point());

    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC& gc) override;
    framework::Rectangle bounds() override;
    void layout(const framework::Rectangle& rect, int final) override;
    framework::Point preferredSize() override;

    framework::Point origin() const { return origin_; }

private:
    ImagePart() = default;

    framework::Point origin_;
    framework::Ref<framework::Image> image_;
    framework::Ref<RgbImage> rgbImage_;
};

}  // namespace toolkit
