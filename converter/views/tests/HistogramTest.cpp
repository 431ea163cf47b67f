// The histogram part: counting and scaling of a preview image, the column
// resampling as drawn, the level marker, the scale text, and a raster whose
// block ends at an unreadable page.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "BindingFixture.h"
#include "ViewsFixture.h"
#include "VisualComponent.h"
#include "rawdev/formats/RgbRaster.h"
#include "views/PartVexlorHist.h"

namespace converter::views::test {
namespace {

using Histogram = ViewsTest;
using frameworktest::DibCanvas;

constexpr std::uint32_t kGrey = 0x808080;

// `count` pixels of (r, g, b) after each other, in one row.
struct Pixels {
    Pixels& add(int count, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), {r, g, b});
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

// A raster over a caller's block (left alone at its end).
struct Raster : rawdev::RgbRaster {
    Raster(std::uint8_t* block, int w, int h, int rowBytes) {
        data = block, width = w, height = h, stride = rowBytes, borrowed = 1;
    }
    explicit Raster(Pixels& p) : Raster(p.bytes.data(), static_cast<int>(p.bytes.size() / 3), 1, static_cast<int>(p.bytes.size())) {}
};

// Rows expected: `row` at the listed levels, 52 elsewhere.
std::vector<std::int32_t> spikes(std::initializer_list<std::pair<int, int>> at) {
    std::vector<std::int32_t> rows(256, 52);
    for (auto [level, row] : at) rows[static_cast<std::size_t>(level)] = row;
    return rows;
}
std::vector<std::int32_t> rowsOf(const PartVexlorHist& h, int channel) {
    return std::vector<std::int32_t>(h.rows(channel), h.rows(channel) + 256);
}

TEST_F(Histogram, CountsScaleToRowsWithTheExtremesCappedAndEmptyChannelsEmpty) {
    framework::Ref<PartVexlorHist> hist(new PartVexlorHist);
    EXPECT_EQ(hist->mode(), PartVexlorHist::kEmpty);
    EXPECT_EQ(hist->marker(), -1);
    EXPECT_EQ(hist->exactScale(), 0.0);
    EXPECT_EQ(hist->snappedScale(), 100.0);
    EXPECT_EQ(hist->lookup(PartVexlorHist::self), static_cast<void*>(hist.get()));

    // Grey 128: the colours at 128, the luminance at 127 (127.99999... truncated).
    Pixels grey;
    grey.add(40, 128, 128, 128);
    hist->fillFromImage(Raster(grey));
    EXPECT_EQ(hist->mode(), PartVexlorHist::kHistogram);
    EXPECT_EQ(hist->counts(0)[127], 40);
    EXPECT_EQ(rowsOf(*hist, 0), spikes({{127, 1}}));
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(rowsOf(*hist, c), spikes({{128, 1}})) << "channel " << c;

    // Heavy black and white: capped at the tallest bar of 1-254.
    Pixels clipped;
    clipped.add(100, 0, 0, 0).add(90, 255, 255, 255).add(10, 100, 100, 100).add(5, 50, 50, 50);
    hist->fillFromImage(Raster(clipped));
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(hist->counts(c)[0], 10);
        EXPECT_EQ(hist->counts(c)[255], 10);
        EXPECT_EQ(rowsOf(*hist, c), spikes({{0, 1}, {50, 27}, {100, 1}, {255, 1}})) << "channel " << c;
    }

    // All black: nothing in 1-254, so every channel shows empty rather
    // than the last picture's bars.
    Pixels black;
    black.add(30, 0, 0, 0);
    hist->fillFromImage(Raster(black));
    for (int c = 0; c <= 3; ++c) {
        EXPECT_EQ(rowsOf(*hist, c), spikes({})) << "channel " << c;
        EXPECT_EQ(hist->counts(c)[0], 0);
    }

    // An empty raster counts nothing and still shows the histogram.
    hist->clear();
    Raster none(nullptr, 0, 0, 0);
    hist->fillFromImage(none);
    EXPECT_EQ(hist->mode(), PartVexlorHist::kHistogram);
    EXPECT_EQ(rowsOf(*hist, 0), spikes({}));
}

TEST_F(Histogram, CountsWholePixelsOnlyOfABlockEndingAtAnUnreadablePage) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const DWORD page = info.dwPageSize;
    auto* base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(base + page, page, PAGE_NOACCESS, &old));
    // Two rows of one pixel, each row 4 bytes: 8 bytes, two whole triples.
    std::uint8_t* block = base + page - 8;
    const std::uint8_t bytes[8] = {10, 20, 30, 0, 40, 50, 60, 70};
    std::memcpy(block, bytes, sizeof bytes);
    {
        framework::Ref<PartVexlorHist> hist(new PartVexlorHist);
        hist->fillFromImage(Raster(block, 1, 2, 4));
        EXPECT_EQ(hist->counts(1)[10], 1);
        EXPECT_EQ(hist->counts(1)[0], 1);  // the triple (0, 40, 50) across the rows
        EXPECT_EQ(hist->counts(2)[40], 1);
        EXPECT_EQ(hist->counts(3)[50], 1);
        int pixels = 0;
        for (int level = 0; level < 256; ++level) pixels += hist->counts(1)[level];
        EXPECT_EQ(pixels, 2) << "the bytes 60 and 70 make no pixel";
    }
    VirtualFree(base, 0, MEM_RELEASE);
}

TEST_F(Histogram, ResamplingFillsOneColumnALevelAtTheEndsAndPairsInTheMiddle) {
    std::int32_t rows[256];
    for (int k = 0; k < 256; ++k) rows[k] = 52;
    const struct {
        int level, column;
    } cases[] = {{0, 0}, {34, 34}, {35, 35}, {36, 35}, {37, 36}, {224, 129}, {225, 130}, {255, 160}};
    for (const auto& c : cases) {
        rows[c.level] = 3;
        std::int32_t columns[PartVexlorHist::kColumns + 1];
        PartVexlorHist::resample(rows, columns);
        for (int i = 0; i <= PartVexlorHist::kColumns; ++i)
            EXPECT_EQ(columns[i], i == c.column ? 3 : i == PartVexlorHist::kColumns ? 53 : 52)
                << "level " << c.level << " column " << i;
        rows[c.level] = 52;
    }
}

TEST_F(Histogram, MarkerTakesTheLuminanceColumn) {
    framework::Ref<PartVexlorHist> hist(new PartVexlorHist);
    const struct {
        int r, g, b, luminance, column;
    } cases[] = {{0, 0, 0, 0, 1}, {255, 255, 255, 255, 161}, {128, 128, 128, 127, 80}, {255, 0, 0, 76, 48}};
    for (const auto& c : cases) {
        EXPECT_EQ(hist->showLevelMarker(c.r, c.g, c.b), c.luminance);
        EXPECT_EQ(hist->marker(), c.column);
    }
    hist->clearLevelMarker();
    EXPECT_EQ(hist->marker(), -1);
}

// A part drawn into a DIB section 170 x 60: the histogram area is rows 7-59.
struct DrawnPart {
    DrawnPart() : canvas(170, 60, 0x00FF00), place(Point(170, 60), canvas.dc()), hist(new PartVexlorHist) {
        hist->setContainer(&place);
    }
    void draw() {
        canvas.clear(0x00FF00);
        FixedFontGC gc(canvas.dc());
        hist->draw(gc);
    }
    std::uint32_t at(int x, int row) const { return canvas.pixel(x, kTop + row); }
    static constexpr int kTop = 60 - 53;
    DibCanvas canvas;
    ScreenContainer place;
    framework::Ref<PartVexlorHist> hist;
};

void expectFrame(const DrawnPart& p) {
    for (int row : {1, 30, 51}) EXPECT_EQ(p.at(0, row), 0x404040u) << "left edge, row " << row;
    for (int x : {1, 80, 162}) {
        EXPECT_EQ(p.at(x, 0), 0x404040u) << "top edge, x " << x;
        EXPECT_EQ(p.at(x, 52), 0xC0C0C0u) << "bottom edge, x " << x;
    }
    for (int row : {1, 30}) EXPECT_EQ(p.at(163, row), 0xC0C0C0u) << "right edge, row " << row;
}

TEST_F(Histogram, DrawnLevelZeroAtOneLevel255At161AndColumn162Empty) {
    DrawnPart p;
    Pixels red;
    red.add(1, 0, 0, 0).add(1, 128, 0, 0).add(1, 255, 0, 0);  // luminance 0, 38, 76
    p.hist->fillFromImage(Raster(red));
    p.draw();
    expectFrame(p);
    EXPECT_EQ(p.at(1, 1), 0xFF0000u) << "red level 0 at x 1";
    EXPECT_EQ(p.at(161, 1), 0xFF0000u) << "red level 255 at x 161";
    // The red line falls from x 1 to level 1's empty row at x 2: below its
    // upper half, x 1 shows level 0's luminance bar.
    EXPECT_EQ(p.at(1, 45), 0x000000u) << "luminance 0 at x 1";
    EXPECT_EQ(p.at(2, 10), kGrey) << "no luminance 1";
    // Column 162 holds no level: no luminance there (the colour lines only
    // run back from it to level 255's column).
    for (int row = 1; row < 52; ++row) EXPECT_NE(p.at(162, row), 0x000000u) << "x 162 empty, row " << row;
    EXPECT_EQ(p.canvas.pixel(165, 3), kGrey) << "the part's ground";

    p.hist->showLevelMarker(255, 255, 255);
    p.draw();
    for (int row : {1, 20, 50}) EXPECT_EQ(p.at(161, row), 0xFFFFFFu) << "marker, row " << row;
    p.hist->clearLevelMarker();
    p.draw();
    for (int row : {1, 20, 50}) EXPECT_NE(p.at(161, row), 0xFFFFFFu) << "no marker, row " << row;
}

// A preview pane with an extent, for the scale range.
class SizedPane : public converter::test::FakePreviewPane, public framework::VisualComponent {
public:
    using FakePreviewPane::FakePreviewPane;
    void update() override { FakePreviewPane::update(); }
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }
};

TEST_F(Histogram, ScaleTextOnlyWithAPreparedFile) {
    DrawnPart p;
    p.draw();
    expectFrame(p);
    EXPECT_EQ(p.canvas.countOther(1, DrawnPart::kTop + 1, 163, 59, kGrey), 0) << "before any preview: an empty box";

    converter::test::ViewLog paneLog;
    SizedPane pane(paneLog);
    ScreenContainer paneArea(Point(800, 600), p.canvas.dc());
    pane.setContainer(&paneArea);
    ModelVexlor::Views views;
    views.previewPart = &pane;
    model->attachViews(views);

    // No file prepared: fit scale 0, no text.
    p.hist->clear();
    p.hist->updateScaleRange();
    EXPECT_EQ(p.hist->mode(), PartVexlorHist::kScaleText);
    EXPECT_EQ(p.hist->exactScale(), 0.0);
    p.draw();
    EXPECT_EQ(p.canvas.countOther(1, DrawnPart::kTop + 1, 163, 59, kGrey), 0) << "no text without a file";

    // The fake library prepared: the two scales joined by "-" in black.
    ASSERT_TRUE(program.placeFake("entries = sRGB EX/0/;\n"));
    RawDevelopContext& binding = program.context();
    ASSERT_EQ(binding.instance(), &binding);
    ASSERT_EQ(0, binding.setLibraryName(converter::test::kFakeName));
    ASSERT_EQ(0, binding.selectColourSpace(3));
    ASSERT_EQ(0, binding.loadLibraryParameters());
    const double exact = binding.fitScale(800, 600, false);
    ASSERT_NE(exact, 0.0);
    p.hist->updateScaleRange();
    EXPECT_EQ(p.hist->exactScale(), exact);
    EXPECT_EQ(p.hist->snappedScale(), binding.fitScale(800, 600, true));
    p.draw();
    expectFrame(p);
    EXPECT_GT(p.canvas.countOther(1, DrawnPart::kTop + 1, 163, 30, kGrey), 0) << "the text";
    EXPECT_EQ(p.canvas.countOther(1, DrawnPart::kTop + 30, 163, 59, kGrey), 0) << "only at the top";
    model->detachViews();
}

}  // namespace
}  // namespace converter::views::test
