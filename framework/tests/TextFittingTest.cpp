// Texts fitted to widths, measured by a context whose font is 7 pixels a
// byte and 13 pixels a line, and string lists from the resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "TextFitting.h"
#include "WinGC.h"
#include "WinLoader.h"

using namespace framework;

namespace {

constexpr int kCharWidth = 7;
constexpr int kLineHeight = 13;

class FixedPitchGC : public WinGC {
public:
    FixedPitchGC() : WinGC(nullptr, nullptr) {}
    Point textExtent(const char* text, int length) override {
        // A length of 0 or less measures up to the terminating NUL, so each byte costs kCharWidth
        // pixels.
        const int n = length > 0 ? length : static_cast<int>(std::strlen(text));
        return Point(n * kCharWidth, kLineHeight);
    }
    framework::Rectangle fontMetrics() override { return framework::Rectangle(0, 10, kCharWidth, kLineHeight); }
};

int widthOf(const std::string& s) { return static_cast<int>(s.size()) * kCharWidth; }

std::string fitted(void (*fit)(GC&, int, toolkit::StringBuffer&), const std::string& text, int width) {
    FixedPitchGC gc;
    toolkit::StringBuffer buffer(text.c_str());
    fit(gc, width, buffer);
    // The buffer's size counts the text and its NUL, so a fitted text must leave no spare bytes
    // behind.
    EXPECT_EQ(buffer.size(), static_cast<int>(std::strlen(buffer.text())) + 1) << "the block is exact";
    return buffer.text();
}

}  // namespace

TEST(TextFitting, ElidedMiddlesKeepTheHeadAndTheLongestTailThatFits) {
    const std::string texts[] = {
        "C:\\Documents and Settings\\photographer\\My Pictures\\2006\\holiday\\IMG_0001.QVR",
        "abcdefghijklmnopqrstuvwxyz0123456789",
        "\\\\server\\share\\a rather long folder name\\file.jpg",
    };
    for (const std::string& text : texts) {
        // The narrowest width holds ten head characters, six dots and one tail character; the loop
        // steps 5 pixels and runs 20 pixels past the whole text so the unchanged case is covered
        // too.
        for (int width = widthOf("0123456789......x"); width < widthOf(text) + 20; width += 5) {
            const std::string out = fitted(elideMiddle, text, width);
            if (widthOf(text) <= width) {
                EXPECT_EQ(out, text);
                continue;
            }
            SCOPED_TRACE(text + " in " + std::to_string(width));
            EXPECT_LE(widthOf(out), width);
            ASSERT_GE(out.size(), 16u);
            EXPECT_EQ(out.substr(0, 10), text.substr(0, 10));
            EXPECT_EQ(out.substr(10, 6), "......");
            const std::string tail = out.substr(16);
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
            // The tail is the longest that fits: 7 more pixels would exceed the width.
            EXPECT_GT(widthOf(out) + kCharWidth, width) << "one more tail character would fit";
        }
    }
}

TEST(TextFitting, ElidedMiddlesInRectanglesSpreadTheTailOverTheLines) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    FixedPitchGC gc;
    const int width = widthOf("0123456789......xxxx");  // 20 characters a line
    for (int lines = 1; lines <= 3; ++lines) {
        toolkit::StringBuffer buffer(text.c_str());
        // The extra half line is not counted: for 2 lines the height is 32, which gives two lines
        // of 20, so 40 characters, 16 of them head and dots and 24 tail.
        elideMiddleInRect(gc, framework::Rectangle(0, 0, width, lines * kLineHeight + kLineHeight / 2), buffer);
        const std::string out = buffer.text();
        EXPECT_EQ(out.size(), static_cast<std::size_t>(20 * lines)) << lines;
        EXPECT_EQ(out.substr(0, 16), "abcdefghij......");
        EXPECT_EQ(text.substr(text.size() - (out.size() - 16)), out.substr(16));
    }
    toolkit::StringBuffer shortText("fits in two");
    // Two lines of 7 characters hold 14, and the 11 characters fit, so nothing is elided.
    elideMiddleInRect(gc, framework::Rectangle(0, 0, widthOf("fits in"), 2 * kLineHeight), shortText);
    EXPECT_STREQ(shortText.text(), "fits in two");
}

TEST(TextFitting, TruncationAndSeparators) {
    FixedPitchGC gc;
    struct {
        const char* text;
        int width;
        const char* suffix;
        const char* expected;
    } cuts[] = {
        {"abcdefghij", widthOf("abcdefghij"), "...", "abcdefghij"},  // fits: unchanged
        {"abcdefghij", widthOf("abcdefg"), "...", "abcd..."},
        {"abcdefghij", widthOf("ab"), "...", "ab"},  // the suffix alone is too wide
        {"abcdefghij", widthOf("abcde"), nullptr, "abcde"},
        {"abcdefghij", 3, "", ""},
    };
    // With room for 7 characters and a suffix of 3, 4 characters are kept; when even the suffix is
    // too wide the text is cut without it, and 3 pixels hold no character at all.
    for (const auto& c : cuts) {
        toolkit::StringBuffer buffer(c.text);
        truncateToWidth(gc, c.width, buffer, c.suffix);
        EXPECT_STREQ(buffer.text(), c.expected) << c.width;
        EXPECT_EQ(buffer.size(), static_cast<int>(std::strlen(c.expected)) + 1);
    }

    struct {
        const char* text;
        int width;
        const char* expected;
    } paths[] = {
        {"C:\\photos\\2006\\img.jpg", widthOf("C:\\photos\\2006\\img.jpg"), "C:\\photos\\2006\\img.jpg"},
        {"C:\\photos\\2006\\img.jpg", widthOf("C:\\pho...\\img.jpg"), "C:\\pho...\\img.jpg"},
        {"C:\\photos\\2006\\img.jpg", 1, "...\\img.jpg"},   // nothing of the start fits
        {"\\leading-only", 2, "\\leading-only"},          // the separator must follow the first byte
    };
    // The name after the last separator is kept even when nothing of the start fits, so
    // "...\img.jpg" may end up wider than the width.
    for (const auto& c : paths) {
        toolkit::StringBuffer buffer(c.text);
        elideBeforeLastSeparator(gc, c.width, buffer, '\\');
        EXPECT_STREQ(buffer.text(), c.expected) << c.width;
    }

    // 24 pixels hold three 7-pixel characters; with a third argument of 2 the answer stays 2 even
    // at 1000 pixels.
    EXPECT_EQ(fitChars(gc, "abcdef", 0, widthOf("abc") + 3), 3);
    EXPECT_EQ(fitChars(gc, "abcdef", 2, 1000), 2);
}

// Run with a Japanese locale: a double-byte character is kept or cut whole.
TEST(TextFittingDoubleByte, CharactersAreCutWhole) {
    if (GetACP() != 932) GTEST_SKIP() << "code page " << GetACP();
    FixedPitchGC gc;
    const char text[] = "a\x83\x5C\x83\x5C";
    // From text + 1 each character is two bytes, as charLength shows.
    EXPECT_EQ(charLength(text + 1), 2);
    EXPECT_EQ(charLength("\x83"), 1) << "a lead byte at the end stands alone";
    EXPECT_EQ(fitChars(gc, text, 0, widthOf("abc") + 2), 3);
    // 14 pixels hold "a" but only half of the next two-byte character, so only 1 byte counts.
    EXPECT_EQ(fitChars(gc, text, 0, widthOf("ab")), 1);
    toolkit::StringBuffer buffer(text);
    // The suffix takes 7 of the 21 pixels, and the 14 left keep only "a".
    truncateToWidth(gc, widthOf("ab."), buffer, ".");
    EXPECT_STREQ(buffer.text(), "a.");
}

TEST(TextFitting, StringListsSplitAtTheirLastCharacter) {
    new WinLoader(GetModuleHandleA(nullptr));  // the current loader holds it
    char list[64];
    // The answer is the item count; the items lie one after the other with NULs between them, so
    // "beta" starts at strlen("alpha") + 1 = 6.
    EXPECT_EQ(loadStringList(4, list, sizeof list), 2);
    EXPECT_STREQ(list, "alpha");
    EXPECT_STREQ(list + 6, "beta");
    struct {
        int index;
        const char* expected;
    } items[] = {{0, "alpha"}, {1, "beta"}, {2, ""}, {5, ""}, {-1, ""}};
    for (const auto& c : items) {
        char item[16] = "untouched";
        // Indexes past the end or below 0 overwrite the buffer with an empty string.
        loadStringListItem(4, c.index, item, sizeof item);
        EXPECT_STREQ(item, c.expected) << c.index;
    }
    char cut[4];
    // A buffer of 4 keeps 3 characters and the NUL.
    loadStringListItem(4, 0, cut, sizeof cut);
    EXPECT_STREQ(cut, "alp");
    EXPECT_EQ(loadStringList(777, list, sizeof list), 0) << "a missing string";
}
