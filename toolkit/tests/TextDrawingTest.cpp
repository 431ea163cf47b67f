// Measuring and fitted drawing of text values on a memory device context
// with a DIB section: extents are those of the context's own font (no widths
// are assumed), fitted texts are kept, and double-byte characters stay whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "DibCanvas.h"
#include "StringBuffer.h"
#include "TextLabel.h"
#include "WinGC.h"

using frameworktest::DibCanvas;
using toolkit::StringBuffer;
using toolkit::TextLabel;

namespace {

// A canvas with the default GUI font, and a context drawing on it.
struct TextCanvas {
    // The stock GUI font is selected before anything is measured, so every extent the tests
    // compare comes from that one font rather than from assumed widths. Black text on the white
    // the tests clear to makes each drawn pixel countable.
    TextCanvas() : canvas(400, 40) {
        SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
        SetTextColor(canvas.dc(), RGB(0, 0, 0));
    }
    // Asks GDI for the extent of the whole string in the context's current font. The length comes
    // from strlen, so the text must be NUL-terminated and stops at its first NUL.
    SIZE measured(const char* text) const {
        SIZE size{};
        GetTextExtentPoint32A(canvas.dc(), text, static_cast<int>(std::strlen(text)), &size);
        return size;
    }
    int width(const char* text) const { return measured(text).cx; }
    DibCanvas canvas;
    // Declared after canvas on purpose: members are built in declaration order, so canvas.dc()
    // already exists when the context wraps it.
    framework::WinGC gc{canvas.dc(), nullptr};
};

// Long enough that half its measured width forces a cut. Every byte is a single-byte character, so
// any prefix is a whole number of characters.
const char kLong[] = "C:\\Documents and Settings\\photographer\\My Pictures\\IMG_0001.QVR";

}  // namespace

// Traces the label's cache. After setText("Hello") the first extent call has no context and yields
// zero. That zero is kept, so the later call with a real context still returns it. measure()
// measures afresh and gives the width of "Hello" with the same height as before, since the font is
// the same.
TEST(TextDrawing, ExtentsAreTheContextsAndMeasuredOncePerChange) {
    TextCanvas t;
    TextLabel unset;
    EXPECT_EQ(unset.extent(&t.gc), framework::Point::zero);
    EXPECT_EQ(unset.measure(&t.gc), framework::Point::zero);

    TextLabel label("Hello, world");
    const SIZE size = t.measured("Hello, world");
    EXPECT_EQ(label.extent(&t.gc), framework::Point(size.cx, size.cy));
    EXPECT_EQ(label.extent(nullptr), framework::Point(size.cx, size.cy)) << "kept until the text changes";
    label.setText("Hello");
    EXPECT_EQ(label.extent(nullptr), framework::Point::zero) << "measured again, without a context";
    EXPECT_EQ(label.extent(&t.gc), framework::Point::zero) << "measured once per change";
    EXPECT_EQ(label.measure(&t.gc), framework::Point(t.width("Hello"), size.cy));

    TEXTMETRICA metrics{};
    GetTextMetricsA(t.canvas.dc(), &metrics);
    TextLabel empty("");
    // The height is the font's tmHeight rather than a text extent, because an empty string has
    // nothing to measure.
    EXPECT_EQ(empty.extent(&t.gc), framework::Point(1, metrics.tmHeight)) << "the empty text is one pixel wide";
}

TEST(TextDrawing, FittedTextsAreCutKeptAndDrawnInTheRectangle) {
    TextCanvas t;
    // The two narrowest cases sit one pixel either side of the width of "...". At dots + 1 the
    // suffix fits. At dots - 1 it cannot, so the kept text is a bare prefix of kLong with no
    // "...".
    const int dots = t.width("...");
    struct Case {
        int width;
        bool cut;
        bool suffix;
    };
    const Case cases[] = {
        {t.width(kLong) + 5, false, false},
        {t.width(kLong), false, false},
        {t.width(kLong) / 2, true, true},
        {dots + 1, true, true},
        {dots - 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Starting at (10, 5) leaves a margin on every side, so a stray pixel outside the
        // rectangle can be caught by countOtherOutside.
        const framework::Rectangle rect(10, 5, 10 + c.width, 30);
        // Kind 0 fits a TextLabel and kind 1 a StringBuffer, and both are held to the same cut
        // rules.
        for (int kind = 0; kind < 2; ++kind) {
            // Clearing both the canvas and the context's background on each pass ensures the pixel
            // counts see only this pass's text.
            t.canvas.clear(0xFFFFFF);
            t.gc.setBackground(framework::Colour(0xFFFFFFu));
            std::string kept;
            if (kind == 0) {
                TextLabel label(kLong);
                label.drawFitted(t.gc, rect);
                kept = label.text();
                EXPECT_EQ(label.size(), static_cast<int>(kept.size()) + 1);
                // An uncut label rounds its block up to a multiple of 16. For example, size 63
                // gives (63 + 15) / 16 * 16 = 64. A cut label's block equals its size.
                EXPECT_EQ(label.capacity(), c.cut ? label.size() : (label.size() + 15) / 16 * 16)
                    << "a cut text is kept exactly";
            } else {
                StringBuffer buffer(kLong);
                buffer.drawFitted(t.gc, rect);
                kept = buffer.text();
                EXPECT_EQ(buffer.size(), static_cast<int>(kept.size()) + 1);
            }
            if (!c.cut) {
                EXPECT_EQ(kept, kLong);
            } else {
                const std::string suffix = c.suffix ? "..." : "";
                // This must hold before the substr calls below, which would otherwise start past
                // the end.
                ASSERT_GE(kept.size(), suffix.size());
                EXPECT_EQ(kept.substr(kept.size() - suffix.size()), suffix);
                const std::string prefix = kept.substr(0, kept.size() - suffix.size());
                EXPECT_EQ(std::string(kLong).substr(0, prefix.size()), prefix);
                EXPECT_LE(t.width(kept.c_str()), c.width);
                // The longest prefix: one more character would not fit.
                const std::string more = std::string(kLong).substr(0, prefix.size() + 1) + suffix;
                EXPECT_GT(t.width(more.c_str()), c.width);
            }
            // An empty kept text draws nothing, so only a non-empty one has to leave pixels inside
            // the rectangle.
            if (!kept.empty()) {
                EXPECT_GT(t.canvas.countOther(rect.left, rect.top, rect.right, rect.bottom, 0xFFFFFF), 0);
            }
            EXPECT_EQ(t.canvas.countOtherOutside(rect.left, rect.top, rect.right, rect.bottom, 0xFFFFFF), 0);
        }
    }
    TextLabel unset;
    t.canvas.clear(0xFFFFFF);
    // An unset label stays unset (size 0) and draws nothing at all.
    unset.drawFitted(t.gc, framework::Rectangle(0, 0, 10, 10));
    EXPECT_EQ(unset.size(), 0);
    EXPECT_EQ(t.canvas.countOther(0, 0, 400, 40, 0xFFFFFF), 0);
}

// Run with a Japanese locale: a fitted text never ends in half a character.
TEST(TextDrawingDoubleByte, FittedTextsKeepWholeCharacters) {
    // IsDBCSLeadByte and the double-byte extents depend on the ANSI code page, so the test only
    // runs under 932.
    if (GetACP() != 932) GTEST_SKIP() << "code page " << GetACP();
    TextCanvas t;
    // Double-byte characters (two of them with the backslash as second byte)
    // between single-byte ones.
    const std::string text = "a\x83\x5C\x95\x5C\x82\xA0\x82\xA2 b\x82\xA4\x82\xA6\x82\xA8";
    // Every width from just past "..." up to one pixel short of the whole text forces a cut that
    // still has room for the suffix.
    for (int width = t.width("...") + 1; width < t.width(text.c_str()); ++width) {
        TextLabel label(text.c_str());
        label.drawFitted(t.gc, framework::Rectangle(0, 0, width, 30));
        const std::string kept = label.text();
        ASSERT_GE(kept.size(), 3u);
        ASSERT_EQ(kept.substr(kept.size() - 3), "...") << width;
        const std::string prefix = kept.substr(0, kept.size() - 3);
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << width;
        // Steps through the prefix one whole character at a time. If the prefix ended in a lone
        // lead byte at index n - 1, the step would land on n + 1 instead of n, and the check below
        // would fail.
        std::size_t i = 0;
        while (i < prefix.size()) i += IsDBCSLeadByte(static_cast<BYTE>(prefix[i])) ? 2 : 1;
        EXPECT_EQ(i, prefix.size()) << "a whole number of characters at " << width;
        EXPECT_LE(t.width(kept.c_str()), width);
    }
}
