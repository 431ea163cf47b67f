// An 8-bit single-channel picture (text coverage, masks): width, height and
// width x height bytes of pixels, rows of exactly width bytes, all in one
// block with the object.  A counted object; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Object.h"
#include "Point.h"

namespace toolkit {

class ByteImage final : public virtual framework::Object {
public:
    // A new image (count 0), pixels 0.  Throws kNoMemory when a side is
    // negative, when width x height does not fit in 31 bits, or when memory
    // fails.
    static ByteImage* create(framework::Point size);

    // A new image (count 0) of `size`, this picture scaled onto it by the
    // 8-bit resampler when both sides of both are positive (else all 0).
    // Throws kNoMemory.
    ByteImage* scaled(framework::Point size) const;

    int width() const { return width_; }
    int height() const { return height_; }
    framework::Point size() const { return framework::Point(width_, height_); }
    std::uint8_t* row(int y) { return pixels() + static_cast<std::size_t>(y) * width_; }
    const std::uint8_t* row(int y) const { return pixels() + static_cast<std::size_t>(y) * width_; }
    std::uint8_t* pixels() { return pixels_; }
    const std::uint8_t* pixels() const { return pixels_; }

    // The block goes back the way create took it.
    void deleteSelf() override;

private:
    // The pixels follow the object inside the block create took.  Kept as a
    // member rather than computed from `this`, which the compiler takes for
    // the object's own extent, ending where the pixels begin.
    explicit ByteImage(framework::Point size)
        : width_(size.x), height_(size.y), pixels_(reinterpret_cast<std::uint8_t*>(this) + sizeof(ByteImage)) {}
    ~ByteImage() override = default;

    int width_;
    int height_;
    std::uint8_t* pixels_;
};

}  // namespace toolkit
