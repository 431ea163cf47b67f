// The histogram under the preview: the luminance distribution of the current
// preview image as a black area with the red, green and blue distributions as
// coloured lines on grey, in a sunken frame 163 x 53 pixels at the part's
// bottom-left corner.  While no preview image exists it shows, instead, the
// display scales at which the preview fits ("exact-snapped" percent text).
// A white marker shows the luminance of the pixel under the pointer.
//
// Life cycle: made by the folder view's builder (then initRangeFormat) and
// shown there under the key partHist.  `mode` goes 0 (nothing yet) -> 1
// (scale text, after clear) -> 2 (histogram, after fillFromImage) -> 1 ...
//
// Threads: the workers' clear and updateScaleRange come through the
// user-interface hand-off; fillFromImage runs where the preview pane takes
// its image, under the development worker's mutex; markers on the
// user-interface thread.  The part takes no lock of its own.
#pragma once

#include <cstdint>

#include "Key.h"
#include "Rectangle.h"
#include "VisualComponent.h"
#include "core/viewapi/PartVexlorHist.h"

namespace rawdev {
class RgbRaster;
}

namespace converter::views {

class PartVexlorHist : public framework::VisualComponent, public converter::PartVexlorHist {
public:
    static const framework::Key self;  // "PartVexlorHist::self"

    static constexpr int kWidth = 163;
    static constexpr int kHeight = 53;
    static constexpr int kColumns = kWidth - 2;  // the columns the levels fill

    enum Mode : int { kEmpty = 0, kScaleText = 1, kHistogram = 2 };

    PartVexlorHist();

    // Keeps the view that made the part (not counted).
    void initRangeFormat(framework::Object* owner) { owner_ = owner; }
    framework::Object* owner() const { return owner_; }

    // Counts the levels of an interleaved R, G, B raster (three bytes a
    // triple over stride x height bytes, whole triples only), scales them,
    // shows the histogram (mode 2) and redraws the histogram area.
    void fillFromImage(const rawdev::RgbRaster& raster);
    // Per channel: levels 0 and 255 capped at the maximum of levels 1-254,
    // then the plot rows 53 - count x 51 / max - 1 (a channel without counts
    // in 1-254 shows empty, row 52).
    void scaleCounts();
    // The 161 columns of one channel's rows (column 161 of the plot stays
    // empty, 53): levels 0-34 one a column, 35-224 in pairs, 225-255 one a
    // column, each column the smallest row merged into it.
    static void resample(const std::int32_t (&rows)[256], std::int32_t (&columns)[kColumns + 1]);

    // converter::PartVexlorHist
    // Rows below the plot, scale text (mode 1), the whole part redrawn.
    void clear() override;
    // The fitting and the snapped scale of the preview pane's extent (kept
    // when there is no pane); the histogram area redrawn.
    void updateScaleRange() override;

    // The luminance 0-255 of the pixel; the marker at column 161 x Y / 256 + 1.
    int showLevelMarker(int red, int green, int blue);
    void clearLevelMarker();

    // The histogram area in the part's coordinates.
    framework::Rectangle histogramArea();

    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC&) override { return false; }
    // With `final`, the counts are scaled again and the scale range updated.
    void layout(const framework::Rectangle& rect, int final) override;
    void* lookup(const framework::Key& key) override;

    int mode() const { return mode_; }
    int marker() const { return marker_; }
    double exactScale() const { return exactScale_; }
    double snappedScale() const { return snappedScale_; }
    // Channel 0 luminance, 1 red, 2 green, 3 blue.
    const std::int32_t* counts(int channel) const { return counts_[channel]; }
    const std::int32_t* rows(int channel) const { return rows_[channel]; }

    // Luminance of 8-bit components as the converter shows it.
    static int luminance(int red, int green, int blue);

private:
    void drawHistogram(framework::GC& gc, const framework::Rectangle& area);
    void drawFrame(framework::GC& gc, const framework::Rectangle& area);

    framework::Object* owner_ = nullptr;
    double exactScale_ = 0.0;
    double snappedScale_ = 100.0;
    int mode_ = kEmpty;
    std::int32_t counts_[4][256] = {};
    std::int32_t rows_[4][256] = {};
    int marker_ = -1;
};

}  // namespace converter::views
