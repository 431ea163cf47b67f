// Three-plane images for the tests of the colour stages.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "ImageBuffer.h"

namespace stagetest {

// A new w x h three-plane image of the given kind; sample (plane, y, x) is
// value(plane, y, x).
template <class F>
rawdev::Rgb16* makeColour(std::uint32_t w, std::uint32_t h, std::int16_t kind, F value) {
    auto* img = new rawdev::Rgb16;
    if (img->create(w, h, kind) != 0) {
        delete img;
        return nullptr;
    }
    for (unsigned p = 0; p < 3; ++p)
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) img->plane(p)[y][x] = static_cast<std::uint16_t>(value(p, y, x));
    return img;
}

// A w x h image with one value per plane.
inline rawdev::Rgb16* makeFlatColour(std::uint32_t w, std::uint32_t h, std::int16_t kind, std::uint16_t v0,
                                     std::uint16_t v1, std::uint16_t v2) {
    const std::uint16_t v[3] = {v0, v1, v2};
    return makeColour(w, h, kind, [&](unsigned p, std::uint32_t, std::uint32_t) { return v[p]; });
}

inline std::uint16_t sampleAt(const rawdev::ImageBuffer* img, unsigned plane, std::uint32_t y, std::uint32_t x) {
    return static_cast<std::uint16_t***>(img->rows())[plane][y][x];
}

// Whether two three-plane images hold the same samples.
inline bool samePlanes(const rawdev::ImageBuffer* a, const rawdev::ImageBuffer* b) {
    if (a->width() != b->width() || a->height() != b->height()) return false;
    for (unsigned p = 0; p < 3; ++p)
        for (std::uint32_t y = 0; y < a->height(); ++y)
            for (std::uint32_t x = 0; x < a->width(); ++x)
                if (sampleAt(a, p, y, x) != sampleAt(b, p, y, x)) return false;
    return true;
}

// A copy of a three-plane image.
inline rawdev::Rgb16* copyColour(const rawdev::ImageBuffer* src) {
    return makeColour(src->width(), src->height(), src->kind(),
                      [&](unsigned p, std::uint32_t y, std::uint32_t x) { return sampleAt(src, p, y, x); });
}

using ColourHolder = std::unique_ptr<rawdev::ImageBuffer>;

// The row buffers of a three-plane image.
inline std::set<const void*> rowBuffers(const rawdev::ImageBuffer* img) {
    std::set<const void*> rows;
    for (unsigned p = 0; p < 3; ++p)
        for (std::uint32_t y = 0; y < img->height(); ++y) rows.insert(static_cast<std::uint16_t***>(img->rows())[p][y]);
    return rows;
}

// How many rows of `img` are buffers of `rows`.
inline std::size_t rowsAmong(const rawdev::ImageBuffer* img, const std::set<const void*>& rows) {
    std::size_t n = 0;
    for (const void* row : rowBuffers(img)) n += rows.count(row);
    return n;
}

}  // namespace stagetest
