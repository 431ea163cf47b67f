// Borders, clipboard bitmaps, turned images and what the shell says of paths.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DibCanvas.h"
#include "Drawing.h"
#include "Ref.h"
#include "ShellFacts.h"
#include "WinGC.h"

using namespace framework;
using frameworktest::DibCanvas;
using frameworktest::systemColour;

// The result grows the rectangle by 2 on every side: (10,10,20,20) becomes (8,8,22,22). The inner
// ring lies one pixel out, at 9 on the left and top and at 20 on the right and bottom. The outer
// ring is at 8 and 21. Expected colours come from systemColour, so the current theme does not
// matter.
TEST(ShellUtilities, SunkenBordersDrawTwoRingsOutsideTheRectangle) {
    DibCanvas canvas(32, 32);
    Ref<WinGC> gc(new WinGC(canvas.dc(), nullptr));
    const framework::Rectangle grown = drawSunkenBorder(*gc, framework::Rectangle(10, 10, 20, 20));
    EXPECT_EQ(grown.left, 8);
    EXPECT_EQ(grown.top, 8);
    EXPECT_EQ(grown.right, 22);
    EXPECT_EQ(grown.bottom, 22);
    struct {
        int x, y, colour;
    } rings[] = {
        {9, 15, COLOR_3DDKSHADOW},  {15, 9, COLOR_3DDKSHADOW},  {15, 20, COLOR_3DLIGHT},    {20, 15, COLOR_3DLIGHT},
        {8, 15, COLOR_BTNSHADOW},   {15, 8, COLOR_BTNSHADOW},   {15, 21, COLOR_BTNHIGHLIGHT}, {21, 15, COLOR_BTNHIGHLIGHT},
    };
    for (const auto& p : rings) EXPECT_EQ(canvas.pixel(p.x, p.y), systemColour(p.colour)) << p.x << "," << p.y;
    EXPECT_EQ(canvas.countOther(10, 10, 20, 20, 0xFFFFFF), 0) << "the inside is left alone";
    EXPECT_EQ(canvas.countOtherOutside(8, 8, 22, 22, 0xFFFFFF), 0) << "nothing beyond the rings";
    // The inset matches the 2-pixel growth checked above.
    EXPECT_EQ(defaultBorderInset(), Point(2, 2));
}

// The canvas starts white, so (15,15) staying white shows that the fill kept to the square.
TEST(ShellUtilities, PolygonsFillAndOutlineInTheForeground) {
    DibCanvas canvas(20, 20);
    Ref<WinGC> gc(new WinGC(canvas.dc(), nullptr));
    gc->setForeground(Colour(0x123456));
    const Point square[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
    fillPolygon(*gc, square, 4);
    EXPECT_EQ(canvas.pixel(7, 7), 0x123456u);
    EXPECT_EQ(canvas.pixel(15, 15), 0xFFFFFFu);
    // Clearing first means the left-edge pixel reflects only the polyline. Its four points make
    // three segments, leaving the side from (2,12) back to (2,2) undrawn; drawPolygon then adds
    // that closing side.
    canvas.clear(0xFFFFFF);
    drawPolyline(*gc, square, 4);
    EXPECT_EQ(canvas.pixel(2, 7), 0xFFFFFFu) << "a polyline does not close";
    drawPolygon(*gc, square, 4);
    EXPECT_NE(canvas.pixel(2, 7), 0xFFFFFFu) << "a polygon closes";
}

namespace {

// A 3x2 image whose pixel (x, y) is (x + 1, y + 1, 0x80) as red, green, blue.
toolkit::RgbImage* sampleImage() {
    // Each pixel takes 3 bytes in red, green, blue order.
    toolkit::RgbImage* image = toolkit::InlineRgbImage::create(Point(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = image->row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x + 1);
            p[1] = static_cast<std::uint8_t>(y + 1);
            p[2] = 0x80;
        }
    // 254 and 127 dots per inch come out as 10000 and 5000 pixels per metre in the header checked
    // below, since an inch is 0.0254 m.
    image->setResolution(254, 127);
    return image;
}

// Copies the whole CF_DIB block, header and bits. The result is empty when the clipboard cannot be
// opened or holds no DIB.
std::vector<std::uint8_t> clipboardDib() {
    std::vector<std::uint8_t> bytes;
    if (!OpenClipboard(nullptr)) return bytes;
    if (HANDLE h = GetClipboardData(CF_DIB)) {
        const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h));
        if (p) bytes.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return bytes;
}

}  // namespace

TEST(ShellUtilities, ImagesGoToTheClipboardAsBottomUpDibs) {
    Ref<toolkit::RgbImage> image(sampleImage());
    // The part reaches past every edge, so it is cut to the full 3x2 image; 1 answers success.
    ASSERT_EQ(copyImageToClipboard(*image, framework::Rectangle(-5, -5, 50, 50)), 1) << "clipped to the image";
    const std::vector<std::uint8_t> dib = clipboardDib();
    // A 40-byte header, then two rows, each 9 bytes padded to 12.
    ASSERT_GE(dib.size(), 40u + 2 * 12);
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 3);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(header.biXPelsPerMeter, 10000);
    EXPECT_EQ(header.biYPelsPerMeter, 5000);
    // Rows of 9 bytes padded to 12, bottom row first, blue-green-red.
    const std::uint8_t* bottom = dib.data() + 40;
    const std::uint8_t* top = bottom + 12;
    // The bottom row is image row y=1, so green is 2; red runs 1, 2, 3 with x.
    const std::uint8_t expectBottom[] = {0x80, 2, 1, 0x80, 2, 2, 0x80, 2, 3};
    const std::uint8_t expectTop[] = {0x80, 1, 1, 0x80, 1, 2, 0x80, 1, 3};
    EXPECT_EQ(std::memcmp(bottom, expectBottom, 9), 0);
    EXPECT_EQ(std::memcmp(top, expectTop, 9), 0);

    // A part with zero width copies nothing and answers 0. The next line shows that such a failed
    // copy still leaves the clipboard without a DIB.
    EXPECT_EQ(copyImageToClipboard(*image, framework::Rectangle(1, 1, 1, 2)), 0);
    EXPECT_TRUE(clipboardDib().empty()) << "an empty part leaves the clipboard empty";
    EXPECT_EQ(copyImageToClipboard(*image, framework::Rectangle(5, 5, 9, 9)), 0) << "a part beside the image";
}

// The turn counts quarter turns. Turn 1 makes the first output row the left column read upward, d
// then a, giving a 2-wide, 3-high image. Turn 2 reverses both rows and columns, and turn 3 reads
// the right column downward.
TEST(ShellUtilities, DibsTurnIntoImages) {
    // The picture, top row first: a b c / d e f; stored bottom-up with 12-byte rows.
    const char picture[2][4] = {"abc", "def"};
    std::uint8_t bits[24] = {};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = bits + (1 - y) * 12 + 3 * x;
            p[0] = 0x11;  // blue
            p[1] = 0x22;  // green
            p[2] = static_cast<std::uint8_t>(picture[y][x]);  // red
        }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 3;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 24;

    struct {
        int turn;
        const char* rows;  // the turned picture, rows top first, separated by '/'
    } cases[] = {{0, "abc/def"}, {1, "da/eb/fc"}, {2, "fed/cba"}, {3, "cf/be/ad"}};
    for (const auto& c : cases) {
        Ref<toolkit::RgbImage> image(imageFromDib(header, bits, c.turn));
        std::string rows;
        for (int y = 0; y < image->raster().height; ++y) {
            if (y) rows += '/';
            for (int x = 0; x < image->raster().width; ++x) {
                const std::uint8_t* p = image->row(y) + 3 * x;
                // The letter was stored as the DIB's red byte and comes back in the first byte,
                // with blue (0x11) last.
                rows += static_cast<char>(p[0]);
                EXPECT_EQ(p[1], 0x22);
                EXPECT_EQ(p[2], 0x11);
            }
        }
        EXPECT_EQ(rows, c.rows) << c.turn;
        // The header's resolution fields were left zero by the value-initialisation, and the image
        // is expected to report 72 dpi.
        EXPECT_EQ(image->xDpi(), 72);
    }
    // Only 24-bit DIBs are accepted; a 32-bit header makes imageFromDib throw an int.
    header.biBitCount = 32;
    EXPECT_THROW(imageFromDib(header, bits, 0), int);
}

TEST(ShellUtilities, TheShellNamesPathsAndDrives) {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    char name[MAX_PATH] = "untouched";
    shellDisplayName(windows, name, sizeof name);
    EXPECT_STRNE(name, "");
    EXPECT_STRNE(name, "untouched");
    char cut[3];
    // A 3-byte buffer holds at most two characters and the terminator, so the name is cut to two
    // characters or fewer.
    shellDisplayName(windows, cut, sizeof cut);
    EXPECT_EQ(std::strlen(cut), std::min<std::size_t>(2, std::strlen(name)));

    char drive[MAX_PATH] = "untouched";
    // The drive is passed as an index from 'A', so C becomes 2.
    driveDisplayName(windows[0] - 'A', drive, sizeof drive);
    EXPECT_STRNE(drive, "untouched");

    // For a path that does not exist, the name buffer is expected to be emptied and no icon holder
    // to be made.
    char missing[MAX_PATH] = "untouched";
    shellDisplayName("C:\\no\\such\\folder\\here", missing, sizeof missing);
    EXPECT_STREQ(missing, "");
    Fresh<Object> none(shellIconHolder("C:\\no\\such\\folder\\here"));
    EXPECT_EQ(none.get(), nullptr);
}
