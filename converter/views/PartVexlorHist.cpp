/*
 * Computes and draws the histogram: fillFromImage counts each channel's levels, scaleCounts turns
 * counts into plot rows, and draw resamples the rows into 161 columns and paints them offscreen
 * before copying them over. clear and updateScaleRange switch to and feed the scale-text mode, and
 * the level marker adds a white line. Every mode ends with the sunken frame, and a final layout
 * rescales the counts and refreshes the scale range.
 */
#include "PartVexlorHist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Colour.h"
#include "ComponentInterface.h"
#include "GC.h"
#include "PartVexlorPreview.h"
#include "PercentText.h"
#include "Ref.h"
#include "WinOffscreenSurface.h"
#include "core/binding/RawDevelopContext.h"
#include "core/model/ModelVexlor.h"
#include "rawdev/formats/RgbRaster.h"

namespace converter::views {

namespace {

constexpr char kSelfText[] = "PartVexlorHist::self";
constexpr std::uint32_t kGrey = 0x808080;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kDarkGrey = 0x404040;
constexpr std::uint32_t kLightGrey = 0xC0C0C0;
constexpr std::uint32_t kChannelColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr int kScaleRows = PartVexlorHist::kHeight - 2;  // 51
constexpr int kEmptyRow = PartVexlorHist::kHeight - 1;   // 52

}  // namespace

const framework::Key PartVexlorHist::self(kSelfText);

PartVexlorHist::PartVexlorHist() = default;

int PartVexlorHist::luminance(int red, int green, int blue) {
    // Summed in this order in double precision and truncated: a grey 128
    // gives 127.
    return static_cast<int>(0.587 * green + 0.299 * red + 0.114 * blue);
}

framework::Rectangle PartVexlorHist::histogramArea() {
    const framework::Rectangle b = bounds();
    // Example: bounds with bottom 200 give (0, 147) to (163, 200).
    return framework::Rectangle(0, b.bottom - kHeight, kWidth, b.bottom);
}

void PartVexlorHist::fillFromImage(const rawdev::RgbRaster& raster) {
    // Zeroed first, so a raster without data shows empty channels.
    std::memset(counts_, 0, sizeof counts_);
    const std::uint8_t* p = raster.data;
    if (p && raster.stride > 0 && raster.height > 0) {
        // Only whole triples inside the block: a block whose size is not a
        // multiple of three ends before its last bytes are read.
        const std::int64_t bytes = static_cast<std::int64_t>(raster.stride) * raster.height;
        // Example: stride 10 and height 1 give 10 bytes, cut to 9: three triples.
        const std::uint8_t* end = p + (bytes / 3) * 3;
        for (; p != end; p += 3) {
            ++counts_[1][p[0]];
            ++counts_[2][p[1]];
            ++counts_[3][p[2]];
            // The weights sum to one, so the index stays within 0-255.
            ++counts_[0][luminance(p[0], p[1], p[2])];
        }
    }
    scaleCounts();
    mode_ = kHistogram;
    invalidateRect(histogramArea());
}

void PartVexlorHist::scaleCounts() {
    for (int c = 0; c < 4; ++c) {
        std::int32_t* count = counts_[c];
        std::int32_t max = 0;
        // The scale comes from levels 1-254, and both end levels are capped at it, so a crowd of
        // pixels at pure black or white does not flatten the rest.
        for (int i = 1; i <= 254; ++i) max = std::max(max, count[i]);
        count[0] = std::min(count[0], max);
        count[255] = std::min(count[255], max);
        for (int i = 0; i < 256; ++i)
            rows_[c][i] = max ? static_cast<std::int32_t>(kHeight - (static_cast<std::int64_t>(count[i]) * kScaleRows) / max - 1)
                              : kEmptyRow;  // nothing counted: an empty channel, not the last picture's
    }
}

void PartVexlorHist::resample(const std::int32_t (&rows)[256], std::int32_t (&columns)[kColumns + 1]) {
    constexpr int q = 256 / kColumns;        // 1
    constexpr int r = 256 % kColumns;        // 95
    constexpr int v = (kWidth - r) / 2;      // 34
    // Every column starts at 53, below any plotted row.
    for (std::int32_t& column : columns) column = kHeight;
    int c = 0;
    for (int k = 0; k < 256 && c < kColumns; ++k) {
        columns[c] = std::min(columns[c], rows[k]);
        // Trace: levels 0-33 advance one a column; at column 34 the even-level test applies, so
        // column 35 takes levels 35 and 36 and column 129 takes 223 and 224; after column 129 it
        // is one a column again, ending at 160.
        if (c < v || c > v + r) {
            if (k % q == 0) ++c;
        } else if (k % (q + 1) == 0) {
            ++c;
        }
    }
}

void PartVexlorHist::clear() {
    // Rows are set to the part's height so nothing of the last picture is plotted.
    const int below = bounds().height();
    for (auto& channel : rows_)
        for (std::int32_t& row : channel) row = below;
    mode_ = kScaleText;
    invalidateRect(bounds());
}

void PartVexlorHist::updateScaleRange() {
    ModelVexlor* model = ModelVexlor::current();
    converter::PartVexlorPreview* preview = model ? model->previewPart() : nullptr;
    // Without a preview pane that is a ComponentInterface both scales keep their values.
    if (auto* pane = dynamic_cast<framework::ComponentInterface*>(preview)) {
        const framework::Rectangle b = pane->bounds();
        RawDevelopContext* binding = RawDevelopContext::instance();
        // No binding gives 0, which draw treats as no scale text.
        exactScale_ = binding ? binding->fitScale(b.width(), b.height(), false) : 0.0;
        snappedScale_ = binding ? binding->fitScale(b.width(), b.height(), true) : 0.0;
    }
    invalidateRect(histogramArea());
}

int PartVexlorHist::showLevelMarker(int red, int green, int blue) {
    const int y = luminance(red, green, blue);
    // Example: luminance 127 gives 161 x 127 / 256 + 1 = 80, the x at which column 79 is drawn.
    marker_ = (kColumns * y) / 256 + 1;
    invalidateRect(histogramArea());
    return y;
}

void PartVexlorHist::clearLevelMarker() {
    marker_ = -1;
    invalidateRect(histogramArea());
}

void PartVexlorHist::draw(framework::GC& gc) {
    const framework::Rectangle area = histogramArea();
    switch (mode_) {
        case kEmpty:
            gc.setBackground(framework::Colour(kGrey));
            gc.eraseRect(gc.clipBounds());
            break;
        case kScaleText:
            gc.setBackground(framework::Colour(kGrey));
            gc.eraseRect(gc.clipBounds());
            // The exact scale starts at 0, so no text shows until a range is known.
            if (exactScale_ != 0.0) {
                char exact[32], snapped[32], text[72];
                toolkit::formatPercent(exact, exactScale_);
                toolkit::formatPercent(snapped, snappedScale_);
                std::strcpy(text, exact);
                std::strcat(text, "-");
                std::strcat(text, snapped);
                const framework::Point extent = gc.textExtent(text, 0);
                const int ascent = gc.fontMetrics().top;
                gc.setForeground(framework::Colour(kBlack));
                // Centred across the plot, its top at the area's top.
                gc.drawTextAt(framework::Point((kWidth - extent.x) / 2, area.top + ascent), text, 0);
            }
            break;
        case kHistogram:
            drawHistogram(gc, area);
            break;
        default:
            break;
    }
    // The frame is drawn in every mode.
    drawFrame(gc, area);
}

void PartVexlorHist::drawHistogram(framework::GC& gc, const framework::Rectangle& area) {
    const framework::Rectangle b = bounds();
    if (b.width() <= 0 || b.height() <= 0) return;
    // Drawing offscreen and copying once keeps the bars from flickering.
    framework::Ref<toolkit::WinOffscreenSurface> surface(toolkit::createOffscreenSurface(gc, b));
    framework::Ref<framework::GC> off(surface->graphicsContext());
    off->setBackground(framework::Colour(kGrey));
    off->eraseRect(b);

    std::int32_t columns[4][kColumns + 1];
    for (int c = 0; c < 4; ++c) resample(rows_[c], columns[c]);
    const int top = area.top;
    const int bottom = b.bottom;
    off->setForeground(framework::Colour(kBlack));
    for (int i = 0; i <= kColumns; ++i) {
        // Columns start at x 1, past the frame's left edge.
        const int x = i + 1;
        // Luminance is a filled area: each column a bar from one pixel above its row down to the
        // bottom.
        off->moveTo(framework::Point(x, top + columns[0][i] - 1));
        off->lineTo(framework::Point(x, bottom));
    }
    for (int c = 1; c < 4; ++c) {
        off->setForeground(framework::Colour(kChannelColours[c - 1]));
        for (int i = 0; i <= kColumns; ++i) {
            const int x = i + 1;
            // Each colour's first column is a one-pixel stroke; later columns join the previous
            // column's row, forming a line.
            if (i == 0) {
                off->moveTo(framework::Point(x, top + columns[c][0]));
                off->lineTo(framework::Point(x, top + columns[c][0] - 1));
            } else {
                off->moveTo(framework::Point(x, top + columns[c][i]));
                off->lineTo(framework::Point(x - 1, top + columns[c][i - 1]));
            }
        }
    }
    if (marker_ >= 0) {
        off->setForeground(framework::Colour(kWhite));
        off->moveTo(framework::Point(marker_, top));
        off->lineTo(framework::Point(marker_, bottom));
    }
    // The offscreen picture is copied to the same rectangle on the part.
    toolkit::stretchSurface(*off, b, gc, b);
}

void PartVexlorHist::drawFrame(framework::GC& gc, const framework::Rectangle& area) {
    gc.setForeground(framework::Colour(kDarkGrey));
    gc.moveTo(framework::Point(area.right, area.top));
    gc.lineTo(framework::Point(area.left, area.top));
    gc.lineTo(framework::Point(area.left, area.bottom));
    gc.setForeground(framework::Colour(kLightGrey));
    gc.moveTo(framework::Point(area.left, area.bottom - 1));
    gc.lineTo(framework::Point(area.right, area.bottom - 1));
    gc.lineTo(framework::Point(area.right, area.top));
}

void PartVexlorHist::layout(const framework::Rectangle& rect, int final) {
    framework::VisualComponent::layout(rect, final);
    // A final layout may change the preview pane's size, so the rows and the fitting scales are
    // recomputed.
    if (final) {
        scaleCounts();
        updateScaleRange();
    }
}

void* PartVexlorHist::lookup(const framework::Key& key) {
    if (key == self) return this;
    return framework::VisualComponent::lookup(key);
}

}  // namespace converter::views
