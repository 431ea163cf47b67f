/*
 * Builds an 8-bit picture as one allocation, with the object first and its zeroed pixels right
 * after it. deleteSelf gives back that same block, and scaled fills a fresh image through the byte
 * resampler.
 */
#include "ByteImage.h"

#include <cstring>
#include <new>

#include "ByteResampler.h"
#include "Failure.h"

namespace toolkit {

ByteImage* ByteImage::create(framework::Point size) {
    if (size.x < 0 || size.y < 0) framework::fail(framework::kNoMemory);
    const std::uint64_t bytes = static_cast<std::uint64_t>(size.x) * static_cast<std::uint64_t>(size.y);
    // The product is taken in 64 bits so it cannot wrap; for example 50000 x 50000 = 2.5e9 bytes
    // fails here.
    if (bytes > 0x7FFFFFFF - sizeof(ByteImage)) framework::fail(framework::kNoMemory);
    void* block = ::operator new(sizeof(ByteImage) + static_cast<std::size_t>(bytes), std::nothrow);
    if (!block) framework::fail(framework::kNoMemory);
    auto* image = new (block) ByteImage(size);
    std::memset(image->pixels(), 0, static_cast<std::size_t>(bytes));
    return image;
}

void ByteImage::deleteSelf() {
    this->~ByteImage();
    ::operator delete(static_cast<void*>(this));
}

ByteImage* ByteImage::scaled(framework::Point size) const {
    ByteImage* image = create(size);
    if (size.x > 0 && size.y > 0 && width_ > 0 && height_ > 0)
        ByteResampler(size, this->size(), pixels(), width_).resample(0, 0, size.x, size.y, image->pixels(), size.x, 0, 0);
    return image;
}

}  // namespace toolkit
