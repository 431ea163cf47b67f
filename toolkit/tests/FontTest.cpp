// Text rendering into coverage images, against GDI's own measurements of the
// same font, and the font dialog driven by a second thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "ByteImage.h"
#include "Ref.h"
#include "StringBuffer.h"
#include "Watchdog.h"
#include "WinFont.h"

using framework::Ref;
using toolkit::ByteImage;
using toolkit::StringBuffer;
using toolkit::WinFont;

namespace {

// The font of a record selected into a memory device context, for the
// test's own measurements.
class Measure {
public:
    // The font is selected into a memory DC compatible with the screen, and the previously
    // selected object is kept so the destructor can put it back before deleting the font.
    explicit Measure(const LOGFONTA& record) {
        dc_ = CreateCompatibleDC(nullptr);
        font_ = CreateFontIndirectA(&record);
        previous_ = SelectObject(dc_, font_);
    }
    ~Measure() {
        SelectObject(dc_, previous_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    // Outline (TrueType or OpenType) fonts report outline metrics; raster fonts report none, which
    // returns 0.
    bool outline() const { return GetOutlineTextMetricsA(dc_, 0, nullptr) > 0; }
    ABC abc(char c) const {
        ABC result{};
        // The cast through unsigned char keeps characters above 127 from turning into negative,
        // out-of-range codes.
        GetCharABCWidthsA(dc_, UINT(static_cast<unsigned char>(c)), UINT(static_cast<unsigned char>(c)), &result);
        return result;
    }
    SIZE measured(const char* text) const {
        RECT r{0, 0, 0, 0};
        // DT_CALCRECT only measures: starting from an empty rectangle at the origin, right and
        // bottom become the single line's width and height.
        DrawTextA(dc_, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    TEXTMETRICA metrics() const {
        TEXTMETRICA m{};
        GetTextMetricsA(dc_, &m);
        return m;
    }
    GLYPHMETRICS glyph(char c) const {
        GLYPHMETRICS gm{};
        // Each FIXED is {fraction, value}, so {0, 1} is 1.0 and the matrix leaves the glyph
        // untransformed.
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GetGlyphOutlineA(dc_, UINT(static_cast<unsigned char>(c)), GGO_METRICS, &gm, 0, nullptr, &identity);
        return gm;
    }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_;
};

Ref<WinFont> outlineFont(int height, bool italic) {
    Ref<WinFont> font(WinFont::create());
    // A negative height asks GDI for that character height, excluding internal leading, rather
    // than cell height.
    font->logFont().lfHeight = -height;
    font->logFont().lfItalic = italic ? 1 : 0;
    return font;
}

// The columns and rows that hold coverage, as a rectangle (empty when none).
RECT coverage(const ByteImage& image) {
    // Starts inverted (left at width, right at 0), so an image without coverage keeps left >=
    // right, and the first covered pixel, say (3, 2), sets the rectangle to {3, 2, 4, 3}.
    RECT r{image.width(), image.height(), 0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.row(y)[x]) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

}  // namespace

TEST(WinFont, StartsFromTheStockGuiFont) {
    Ref<WinFont> font(WinFont::create());
    LOGFONTA stock{};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
    EXPECT_STREQ(font->logFont().lfFaceName, stock.lfFaceName);
    EXPECT_EQ(font->logFont().lfHeight, stock.lfHeight);
}

TEST(WinFont, OutlineTextIsAsWideAsItsAbcWidthsWithCoverageOnlyInItsGlyphsBox) {
    Ref<WinFont> font(outlineFont(24, false));
    Measure m(font->logFont());
    if (!m.outline()) GTEST_SKIP() << "no outline font here";
    const char* text = "HxH";
    int width = 0;
    // A + B + C is each character's advance; the three widths summed over "HxH" are the expected
    // image width.
    for (const char* p = text; *p; ++p) width += m.abc(*p).abcA + int(m.abc(*p).abcB) + m.abc(*p).abcC;
    Ref<ByteImage> image;
    font->renderText(text, image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), width);
    EXPECT_EQ(image->height(), m.measured(text).cy);

    // A single H: coverage within its black box, placed at the ascent.
    font->renderText("H", image);
    const GLYPHMETRICS gm = m.glyph('H');
    const int ascent = m.metrics().tmAscent;
    const RECT covered = coverage(*image);
    ASSERT_LT(covered.left, covered.right) << "something was drawn";
    EXPECT_GE(covered.left, gm.gmptGlyphOrigin.x);
    EXPECT_LE(covered.right, gm.gmptGlyphOrigin.x + LONG(gm.gmBlackBoxX));
    // Glyph origins count y upward from the baseline, which lies at row ascent; with ascent 22 and
    // origin y 17, the black box starts at row 5.
    EXPECT_GE(covered.top, ascent - gm.gmptGlyphOrigin.y);
    EXPECT_LE(covered.bottom, ascent - gm.gmptGlyphOrigin.y + LONG(gm.gmBlackBoxY));
    int full = 0;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) full += image->row(y)[x] == 255;
    EXPECT_GT(full, 0) << "coverage 64 becomes 255";
}

TEST(WinFont, AnOverhangingLastCharacterWidensTheImage) {
    Ref<WinFont> font(outlineFont(32, true));
    Measure m(font->logFont());
    if (!m.outline()) GTEST_SKIP() << "no outline font here";
    const char* candidates = "fjdlT";
    char overhanging = 0;
    for (const char* p = candidates; *p && !overhanging; ++p)
        if (m.abc(*p).abcC < 0) overhanging = *p;
    if (!overhanging) GTEST_SKIP() << "no italic character overhangs here";
    const ABC abc = m.abc(overhanging);
    const char text[] = {overhanging, 0};
    Ref<ByteImage> image;
    font->renderText(text, image);
    // With C negative, A + B exceeds the advance A + B + C by -C, so the image must be that much
    // wider than the advance.
    EXPECT_EQ(image->width(), abc.abcA + int(abc.abcB) + abc.abcC - abc.abcC) << "by the overhang " << -abc.abcC;
}

TEST(WinFont, AnEmptyTextHasNoWidth) {
    Ref<WinFont> font(outlineFont(20, false));
    Ref<ByteImage> image;
    // An empty string still yields an image, only with width 0.
    font->renderText("", image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 0);
}

TEST(WinFont, ARasterFontIsDrawnWhiteOnBlackThroughADibSection) {
    // The test's own raster font (testkit/generators/raster_font.py), for
    // this process only.
    ASSERT_GT(AddFontResourceExA("qvrraster.fnt", FR_PRIVATE, nullptr), 0);
    // The destructor removes the private font even when a later ASSERT leaves the test early.
    struct Removal {
        ~Removal() { RemoveFontResourceExA("qvrraster.fnt", FR_PRIVATE, nullptr); }
    } removal;
    Ref<WinFont> font(WinFont::create());
    std::strcpy(font->logFont().lfFaceName, "QvrRaster");
    // Height and width 0 let GDI pick the font's own size instead of scaling to a requested one.
    font->logFont().lfHeight = 0;
    font->logFont().lfWidth = 0;
    font->logFont().lfCharSet = ANSI_CHARSET;
    Measure m(font->logFont());
    // Confirms the mapper took the raster font rather than substituting an outline face, which
    // would make the grey check meaningless.
    ASSERT_FALSE(m.outline()) << "the raster font was chosen";
    Ref<ByteImage> image;
    // Letters only: in right-to-left reading order a trailing "!" would move
    // to the front.
    font->renderText("Hi", image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), m.measured("Hi").cx);
    EXPECT_EQ(image->height(), m.measured("Hi").cy);
    // lit counts full coverage; other counts anything between 0 and 255.
    int lit = 0, other = 0;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) {
            const int v = image->row(y)[x];
            lit += v == 255;
            other += v != 0 && v != 255;
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(other, 0) << "a raster font has no grey";
    // The glyphs: a box from row 1 to 9, and the code's bits in row 5 (the
    // H's at x = 3, the i's at 8 + 1, 3 and 6).
    struct Pixel {
        int x, y, value;
    } pixels[] = {{0, 0, 0},  {0, 1, 255},  {7, 1, 255},  {0, 4, 255},  {3, 3, 0},   {3, 5, 255},
                  {2, 5, 0},  {0, 10, 0},   {9, 5, 255},  {11, 5, 255}, {14, 5, 255}, {10, 5, 0}};
    // Each entry checks the value at one pixel, reporting its coordinates when it differs.
    for (const Pixel& p : pixels) EXPECT_EQ(image->row(p.y)[p.x], p.value) << p.x << "," << p.y;
}

namespace {

// Waits for the font dialog, types into its text field, presses the insert
// button, then ends the dialog with `finish` (IDOK or IDCANCEL).
struct DialogDriver {
    const char* typed;
    WPARAM finish;
    // Manual-reset and unsignalled: join signals it so that run stops polling if the dialog never
    // appears.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    bool found = false;

    void start() { thread = CreateThread(nullptr, 0, run, this, 0, nullptr); }
    void join() {
        SetEvent(stop);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(stop);
    }
    static DWORD WINAPI run(void* self) {
        auto* d = static_cast<DialogDriver*>(self);
        HWND dialog = nullptr;
        // Polls every 5 ms for a visible window of the standard dialog class titled "Text" that
        // already has its control 5.
        while (!(dialog = FindWindowA("#32770", "Text")) || !IsWindowVisible(dialog) || !GetDlgItem(dialog, 5)) {
            if (WaitForSingleObject(d->stop, 5) == WAIT_OBJECT_0) return 0;
        }
        d->found = true;
        HWND edit = GetDlgItem(dialog, 5);
        // Sent, not posted, so each character is handled by the dialog's thread before the next;
        // lParam 1 is a repeat count of one.
        for (const char* p = d->typed; *p; ++p) SendMessageA(edit, WM_CHAR, WPARAM(static_cast<unsigned char>(*p)), 1);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(4, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 4)));
        // Posted rather than sent, so the driver thread returns without waiting for the dialog to
        // handle its own ending.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(d->finish, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, int(d->finish))));
        return 0;
    }
};

}  // namespace

TEST(WinFont, TheFontDialogTakesTheTypedTextWithTheInsertionAndKeepsTheColour) {
    struct Case {
        WPARAM finish;
        int answer;
        const char* text;
    } cases[] = {{IDOK, 1, "abc(c)"}, {IDCANCEL, 0, "Hello"}};
    for (const Case& c : cases) {
        Ref<WinFont> font(WinFont::create());
        StringBuffer text("Hello");
        std::uint32_t colour = 0x123456;
        frameworktest::Watchdog watchdog(20);
        DialogDriver driver{"abc", c.finish};
        driver.start();
        // Runs on this thread while the driver thread acts on the dialog; the test relies on it
        // returning only after the driver ends the dialog.
        const int answer = font->chooseFont(text, colour, "(c)");
        driver.join();
        ASSERT_TRUE(driver.found) << "the dialog was shown";
        EXPECT_EQ(answer, c.answer);
        EXPECT_STREQ(text.text(), c.text) << "typing replaced the selected text, then the insertion";
        // The size counts the terminating null: "abc(c)" has 6 characters and gives 7.
        EXPECT_EQ(text.size(), int(std::strlen(c.text)) + 1);
        // Neither ending changes the colour passed in.
        EXPECT_EQ(colour, 0x123456u);
    }
}
