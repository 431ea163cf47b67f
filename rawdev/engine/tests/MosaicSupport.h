// Mosaics for stage tests: built from text grids and read back as grids.
#pragma once

#include <memory>

#include "ImageBuffer.h"
#include "TextGrid.h"

namespace stagetest {

using testkit::Grid;
using testkit::parseGrid;

// A new host-order mosaic (kind 1) holding the grid's values (low 16 bits).
inline rawdev::Plane16* makePlane(const Grid& g) {
    auto* p = new rawdev::Plane16;
    if (p->create(static_cast<std::uint32_t>(g.front().size()), static_cast<std::uint32_t>(g.size())) != 0) {
        delete p;
        return nullptr;
    }
    for (std::size_t y = 0; y < g.size(); ++y)
        for (std::size_t x = 0; x < g[y].size(); ++x) p->row(y)[x] = static_cast<std::uint16_t>(g[y][x]);
    return p;
}

inline rawdev::Plane16* makePlane(const char* text) { return makePlane(parseGrid(text)); }

// The samples of a one-plane 16-bit buffer.
inline Grid readPlane(const rawdev::ImageBuffer* image) {
    Grid g;
    if (!image || !image->rows()) return g;
    auto rows = static_cast<std::uint16_t**>(image->rows());
    for (std::uint32_t y = 0; y < image->height(); ++y) {
        g.emplace_back();
        for (std::uint32_t x = 0; x < image->width(); ++x) g.back().push_back(rows[y][x]);
    }
    return g;
}

// Owns whatever image a stage leaves behind.
using ImageHolder = std::unique_ptr<rawdev::ImageBuffer>;

}  // namespace stagetest
