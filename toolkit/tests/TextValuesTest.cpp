// Text labels, string buffers, string blocks and percent texts: sizes and
// capacities, path parts (also in code page 932), program strings, formatted
// texts of any length.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "AnsiText.h"
#include "PercentText.h"
#include "Ref.h"
#include "StringBlock.h"
#include "StringBuffer.h"
#include "TextLabel.h"

using toolkit::StringBlock;
using toolkit::StringBuffer;
using toolkit::TextLabel;

namespace {

// Scans in code page `page` while it lives.
class CodePageScope {
public:
    // Keeps the page that setAnsiCodePage reports as previous and restores it on destruction, so a
    // case's page never carries over into later cases or tests.
    explicit CodePageScope(unsigned page) : old_(toolkit::setAnsiCodePage(page)) {}
    ~CodePageScope() { toolkit::setAnsiCodePage(old_); }

private:
    unsigned old_;
};

// The lengths straddle a 16-byte block. 15 characters plus the NUL fill exactly 16 bytes, while 16
// characters need 17 bytes and so take 32.
const std::string k15(15, 'a');
const std::string k16(16, 'b');

}  // namespace

// Size counts the NUL, and capacity is the block length. Blocks are rounded to 16 except after
// setText(nullptr), which leaves a 4-byte block even after a 40-character text. A later "ab" (3
// bytes) still fits in those 4 bytes. A shorter non-null text keeps the larger block.
TEST(TextLabel, SizeAndCapacityFollowSetsAndAppends) {
    struct Case {
        const char* what;
        std::function<void(TextLabel&)> steps;
        std::string text;
        int size;
        int capacity;
    };
    const Case cases[] = {
        {"never set", [](TextLabel&) {}, "", 0, 0},
        {"15 characters", [](TextLabel& l) { l.setText(k15.c_str()); }, k15, 16, 16},
        {"16 characters", [](TextLabel& l) { l.setText(k16.c_str()); }, k16, 17, 32},
        {"a shorter text keeps the block",
         [](TextLabel& l) { l.setText(k16.c_str()).setText("abc"); }, "abc", 4, 32},
        {"null on a fresh label", [](TextLabel& l) { l.setText(nullptr); }, "", 1, 4},
        {"null after a long text",
         [](TextLabel& l) { l.setText(std::string(40, 'z').c_str()).setText(nullptr); }, "", 1, 4},
        {"a text after null fits the 4 bytes", [](TextLabel& l) { l.setText(nullptr).setText("ab"); }, "ab", 3, 4},
        {"append to an unset label", [](TextLabel& l) { l.appendText("abc"); }, "abc", 4, 16},
        {"append to the empty text", [](TextLabel& l) { l.setText("").appendText("abc"); }, "abc", 4, 16},
        {"append two characters", [](TextLabel& l) { l.setText("x").append("abcdef", 2); }, "xab", 4, 16},
        {"append across 16", [](TextLabel& l) { l.setText(k15.c_str()).appendText("c"); }, k15 + "c", 17, 32},
        {"label onto label",
         [](TextLabel& l) {
             // `other` is destroyed when the lambda returns, before the checks run, so the label
             // must hold its own copy of "tail".
             TextLabel other("tail");
             l.setText("head ").appendLabel(other);
         },
         "head tail", 10, 16},
        {"its own text appended", [](TextLabel& l) { l.setText("echo").appendText(l.text()); }, "echoecho", 9, 16},
        {"its own tail set", [](TextLabel& l) { l.setText("abcdef").setText(l.text() + 3); }, "def", 4, 16},
    };
    for (const Case& c : cases) {
        TextLabel label;
        c.steps(label);
        EXPECT_EQ(label.text(), c.text) << c.what;
        EXPECT_EQ(label.size(), c.size) << c.what;
        EXPECT_EQ(label.capacity(), c.capacity) << c.what;
    }
}

// Unlike a label, a buffer's size is exactly its text plus the NUL, with no rounding. The whole
// block is compared byte for byte, including embedded NULs.
TEST(StringBuffer, TheBlockIsExactlyTheText) {
    struct Case {
        const char* what;
        std::function<void(StringBuffer&)> steps;
        std::string bytes;  // the whole block
    };
    // A put position past the end is clamped to an append, and a negative one to 0. The text then
    // ends after the written bytes: putting "x" at -4 into "abcd" leaves "x" and its NUL.
    // Assigning an unset buffer gives the empty text, one NUL byte, while appending one changes
    // nothing.
    const Case cases[] = {
        {"never set", [](StringBuffer&) {}, ""},
        {"15 characters", [](StringBuffer& b) { b.assign(k15.c_str()); }, k15 + '\0'},
        {"append to an unset buffer", [](StringBuffer& b) { b.append("abc"); }, std::string("abc", 4)},
        {"append", [](StringBuffer& b) { b.assign("ab") += "cd"; }, std::string("abcd", 5)},
        {"appendN", [](StringBuffer& b) { b.assign("x").appendN("abcdef", 2); }, std::string("xab", 4)},
        {"assignN", [](StringBuffer& b) { b.assign("long text").assignN("abcdef", 3); }, std::string("abc", 4)},
        {"put beyond the end is an append", [](StringBuffer& b) { b.assign("ab").put("cd", 2, 99); },
         std::string("abcd", 5)},
        {"put before the start writes at 0", [](StringBuffer& b) { b.assign("abcd").put("x", 1, -4); },
         std::string("x", 2)},
        {"put keeps NULs", [](StringBuffer& b) { b.put("a\0b", 3, 0); }, std::string("a\0b\0", 4)},
        {"an unset buffer assigned", [](StringBuffer& b) { b.assign("old").assignBuffer(StringBuffer()); },
         std::string(1, '\0')},
        {"an unset buffer appended", [](StringBuffer& b) { b.assign("old").appendBuffer(StringBuffer()); },
         std::string("old", 4)},
        {"a buffer appended", [](StringBuffer& b) { b.assign("a") += StringBuffer("b"); }, std::string("ab", 3)},
        {"its own text appended", [](StringBuffer& b) { b.assign("echo").append(b.text()); },
         std::string("echoecho", 9)},
    };
    for (const Case& c : cases) {
        StringBuffer buffer;
        c.steps(buffer);
        // An unset buffer may have no chars at all. Pairing "" with size 0 turns that case into an
        // empty string instead of reading from null.
        EXPECT_EQ(std::string(buffer.chars() ? buffer.chars() : "", static_cast<std::size_t>(buffer.size())),
                  c.bytes)
            << c.what;
    }
}

// Label and buffer differ only in the folder of a path without a separator: the label gives "\\",
// the buffer "". For example, "C:\\Dir\\A.B.QVR" gives file "\\A.B.QVR", folder "C:\\Dir" and base
// "\\A.B". A path ending in a separator is returned whole for every part. Under 932, a backslash
// that is the second byte of a double-byte character is not a separator.
TEST(TextValues, PathPartsOfLabelAndBuffer) {
    struct Case {
        unsigned page;
        const char* path;
        const char* labelFile;
        const char* labelFolder;
        const char* labelBase;
        const char* bufferFolder;  // where the buffer differs from the label
    };
    // 0x83 0x5C and 0x95 0x5C are double-byte characters of code page 932
    // whose second byte is the backslash.
    const Case cases[] = {
        {0, "C:\\Dir\\A.QVR", "\\A.QVR", "C:\\Dir", "\\A", "C:\\Dir"},
        {0, "C:\\A.QVR", "\\A.QVR", "C:", "\\A", "C:"},
        {0, "C:\\Dir\\", "C:\\Dir\\", "C:\\Dir\\", "C:\\Dir\\", "C:\\Dir\\"},
        {0, "A.QVR", "A.QVR", "\\", "A", ""},
        {0, "\\A.QVR", "\\A.QVR", "\\", "\\A", ""},
        {0, "A", "A", "A", "A", "A"},
        {0, "\\", "\\", "\\", "\\", "\\"},
        {0, "", "", "", "", ""},
        {0, "C:\\Dir\\A.B.QVR", "\\A.B.QVR", "C:\\Dir", "\\A.B", "C:\\Dir"},
        {0, "C:\\Dir\\README", "\\README", "C:\\Dir", "\\README", "C:\\Dir"},
        {0, "C:\\Dir\\A.", "\\A.", "C:\\Dir", "\\A.", "C:\\Dir"},
        {0, "C:\\D.x\\README", "\\README", "C:\\D.x", "\\README", "C:\\D.x"},
        {932, "C:\\Dir\\\x83\x5C.QVR", "\\\x83\x5C.QVR", "C:\\Dir", "\\\x83\x5C", "C:\\Dir"},
        {932, "C:\\\x95\x5C", "\\\x95\x5C", "C:", "\\\x95\x5C", "C:"},
        {932, "C:\\\x95\x5C\\A.QVR", "\\A.QVR", "C:\\\x95\x5C", "\\A", "C:\\\x95\x5C"},
        {932, "\x83\x5C", "\x83\x5C", "\x83\x5C", "\x83\x5C", "\x83\x5C"},
        {932, "\x83\x5C\x95\x5C.QVR", "\x83\x5C\x95\x5C.QVR", "\\", "\x83\x5C\x95\x5C", ""},
    };
    for (const Case& c : cases) {
        // The scope is made before any scan, so both the setters and the ...Of forms read the path
        // in this case's page.
        CodePageScope scope(c.page);
        TextLabel label;
        StringBuffer buffer;
        EXPECT_STREQ(label.setFileName(c.path).text(), c.labelFile) << c.path;
        EXPECT_STREQ(buffer.setFileName(c.path).text(), c.labelFile) << c.path;
        EXPECT_STREQ(label.setDirectory(c.path).text(), c.labelFolder) << c.path;
        EXPECT_STREQ(buffer.setDirectory(c.path).text(), c.bufferFolder) << c.path;
        EXPECT_STREQ(label.setBaseName(c.path).text(), c.labelBase) << c.path;
        EXPECT_STREQ(buffer.setBaseName(c.path).text(), c.labelBase) << c.path;
        // Sizes follow the kept text; a cut base name keeps no spare bytes.
        EXPECT_EQ(label.size(), static_cast<int>(std::strlen(c.labelBase)) + 1) << c.path;
        EXPECT_EQ(buffer.size(), static_cast<int>(std::strlen(c.labelBase)) + 1) << c.path;

        // Taking the parts from another label or buffer must give the same texts as taking them
        // from the raw path.
        TextLabel source(c.path);
        StringBuffer sourceBuffer(c.path);
        EXPECT_STREQ(TextLabel().setDirectoryOf(source).text(), c.labelFolder) << c.path;
        EXPECT_STREQ(TextLabel().setBaseNameOf(source).text(), c.labelBase) << c.path;
        EXPECT_STREQ(StringBuffer().setDirectoryOf(sourceBuffer).text(), c.bufferFolder) << c.path;
        EXPECT_STREQ(StringBuffer().setBaseNameOf(sourceBuffer).text(), c.labelBase) << c.path;
    }
}

// Null paths behave differently in the two types. A label's file name of null is "" in one byte,
// and its folder of null is "\\". A buffer's file name of null is "" yet takes two bytes, and its
// folder of null is "" in one byte.
TEST(TextValues, PathPartsOfNothing) {
    TextLabel label("old");
    EXPECT_STREQ(label.setFileName(nullptr).text(), "");
    EXPECT_EQ(label.size(), 1);
    EXPECT_STREQ(label.setDirectory(nullptr).text(), "\\");
    EXPECT_STREQ(TextLabel().setDirectoryOf(TextLabel()).text(), "") << "an unset label gives the empty text";
    EXPECT_STREQ(TextLabel().setBaseNameOf(TextLabel()).text(), "");

    StringBuffer buffer("old");
    buffer.setFileName(nullptr);
    EXPECT_STREQ(buffer.text(), "");
    EXPECT_EQ(buffer.size(), 2) << "the empty file name of null takes two bytes";
    buffer.setDirectory(nullptr);
    EXPECT_STREQ(buffer.text(), "");
    EXPECT_EQ(buffer.size(), 1);
    EXPECT_STREQ(StringBuffer().setDirectoryOf(StringBuffer()).text(), "");
}

// Each occurrence of the pattern byte is replaced, and an empty replacement deletes it. Under 932
// the backslash bytes inside the double-byte characters are skipped, so only the standalone one
// becomes "/". An unset label or buffer stays unset.
TEST(TextValues, ReplaceAllStepsOverDoubleByteCharacters) {
    struct Case {
        unsigned page;
        const char* text;
        char pattern;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {0, "a/b//c", '/', "\\", "a\\b\\\\c"},
        {0, "/start and end/", '/', "", "start and end"},
        {0, "none here", '/', "--", "none here"},
        {0, "C:\\x", '\\', "::", "C:::x"},
        {932, "\x83\x5C\\\x95\x5C", '\\', "/", "\x83\x5C/\x95\x5C"},
    };
    for (const Case& c : cases) {
        CodePageScope scope(c.page);
        TextLabel label(c.text);
        StringBuffer buffer(c.text);
        EXPECT_STREQ(label.replaceAll(c.pattern, c.replacement).text(), c.expected) << c.text;
        EXPECT_STREQ(buffer.replaceAll(c.pattern, c.replacement).text(), c.expected) << c.text;
    }
    TextLabel unset;
    unset.replaceAll('a', "b");
    EXPECT_EQ(unset.size(), 0);
    StringBuffer unsetBuffer;
    unsetBuffer.replaceAll('a', "b");
    EXPECT_EQ(unsetBuffer.size(), 0);
}

TEST(TextValues, ProgramStringsTryTheMappedEntryThenTheOwn) {
    struct Case {
        int id;
        const char* expected;
    };
    const Case cases[] = {
        {7, "mapped seven"},  // entries 1007 and 7: the mapped one
        {8, "own eight"},     // only entry 8
        {9, ""},              // neither
        {0, ""},
    };
    // Each case starts from "old", so an id with no entry proves the text is replaced by the empty
    // text (size 1) rather than left alone. The constructor and loadString(id, 1) must agree with
    // setStringId.
    for (const Case& c : cases) {
        TextLabel label("old");
        EXPECT_STREQ(label.setStringId(c.id).text(), c.expected) << c.id;
        EXPECT_EQ(label.size(), static_cast<int>(std::strlen(c.expected)) + 1) << c.id;
        EXPECT_STREQ(TextLabel(c.id).text(), c.expected) << c.id;
        EXPECT_STREQ(TextLabel().loadString(c.id, 1).text(), c.expected) << c.id;
    }
    // Formatting from a program string fills in the arguments in order. List string 60 is indexed
    // so that 1 gives "two" and 2 gives "three", while 3 lies past the list and gives the empty
    // text.
    EXPECT_STREQ(TextLabel().formatId(61, "list", 3).text(), "list has 3 items");
    EXPECT_STREQ(StringBuffer("> ").appendFormatId(61, "list", 3).text(), "> list has 3 items");
    EXPECT_STREQ(StringBuffer("old").setListItem(60, 1).text(), "two");
    EXPECT_STREQ(StringBuffer("one, ").appendListItem(60, 2).text(), "one, three");
    EXPECT_STREQ(StringBuffer("old").setListItem(60, 3).text(), "") << "past the list";
}

TEST(TextValues, FormattedTextsArePrintedWhole) {
    // A 1,000-character path through a label's format.
    const std::string folder = "C:\\" + std::string(990, 'd');
    const std::string path = folder + "\\A.QVR";
    TextLabel label;
    label.format("%s\\%s", folder.c_str(), "A.QVR");
    EXPECT_EQ(label.text(), path);
    EXPECT_EQ(label.size(), static_cast<int>(path.size()) + 1);
    EXPECT_EQ(label.capacity() % 16, 0);
    EXPECT_EQ(label.capacity(), (label.size() + 15) / 16 * 16);

    // 511 characters appended, and far more.
    for (const std::size_t n : {std::size_t(511), std::size_t(4000)}) {
        StringBuffer buffer("ab");
        const std::string tail(n, 'x');
        buffer.appendFormat("%s%d", tail.c_str(), 7);
        EXPECT_EQ(std::string(buffer.text()), "ab" + tail + "7") << n;
        EXPECT_EQ(buffer.size(), static_cast<int>(n) + 4) << n;
    }
    // Appending a format to an unset buffer works like setting it: "12-x" plus the NUL makes size
    // 5.
    StringBuffer unset;
    unset.appendFormat("%d-%s", 12, "x");
    EXPECT_STREQ(unset.text(), "12-x");
    EXPECT_EQ(unset.size(), 5);
}

TEST(TextValues, PercentTexts) {
    struct Case {
        double ratio;
        const char* expected;
    };
    // The cases fit rounding the percentage to three significant digits and then dropping trailing
    // zeros and a bare point. For example, 0.3396 gives 33.96, then 34.0, then "34", and 0.09999
    // gives 9.999, then 10.0, then "10". Zero gives the empty text.
    const Case cases[] = {
        {0.125, "12.5%"}, {0.0625, "6.25%"}, {0.05, "5%"},     {2.5, "250%"},  {0.0605, "6.05%"},
        {0.3396, "34%"},  {0, ""},           {8.0, "800%"},    {0.667, "66.7%"}, {0.0833, "8.33%"},
        {0.9996, "100%"}, {0.0999, "9.99%"}, {0.09999, "10%"}, {0.083, "8.3%"}, {1.0, "100%"},
    };
    for (const Case& c : cases) {
        // Prefilling with "junk" shows that the empty result for 0 is actually written, not just
        // left over.
        char text[32] = "junk";
        toolkit::formatPercent(text, c.ratio);
        EXPECT_STREQ(text, c.expected) << c.ratio;
    }
    // Four bytes hold three characters and the NUL, so "250%" loses its percent sign.
    char small[4];
    toolkit::formatPercent(small, 2.5);
    EXPECT_STREQ(small, "250") << "cut to the buffer";
}

TEST(StringBlock, BlocksAreMadeWholeAndNeverChange) {
    // The embedded "\0\0" makes an empty third string. The count of 4 tells fromList how many
    // NUL-ended strings to read, so "last" is still reached.
    const char list[] = "Make\0Model\0\0last";
    framework::Ref<StringBlock> fromList(StringBlock::fromList(list, 4));
    ASSERT_EQ(fromList->count(), 4);
    EXPECT_STREQ(fromList->at(0), "Make");
    EXPECT_STREQ(fromList->at(1), "Model");
    EXPECT_STREQ(fromList->at(2), "");
    EXPECT_STREQ(fromList->at(3), "last");
    EXPECT_EQ(fromList->at(4), nullptr);
    EXPECT_NE(fromList->at(0), list) << "the strings are copied";

    // A null entry in the array stays a null entry in the block, distinct from an empty string.
    const char* strings[] = {"a", nullptr, "ccc"};
    framework::Ref<StringBlock> fromArray(StringBlock::fromArray(3, strings));
    ASSERT_EQ(fromArray->count(), 3);
    EXPECT_STREQ(fromArray->at(0), "a");
    EXPECT_EQ(fromArray->at(1), nullptr);
    EXPECT_STREQ(fromArray->at(2), "ccc");

    // appended returns a new block one entry longer and leaves its source untouched; a null can be
    // appended like any string.
    framework::Ref<StringBlock> longer(fromArray->appended(nullptr));
    framework::Ref<StringBlock> longest(longer->appended("dd"));
    EXPECT_EQ(fromArray->count(), 3) << "the block it was made from is unchanged";
    EXPECT_EQ(longer->count(), 4);
    EXPECT_EQ(longer->at(3), nullptr);
    ASSERT_EQ(longest->count(), 5);
    EXPECT_STREQ(longest->at(0), "a");
    EXPECT_EQ(longest->at(1), nullptr);
    EXPECT_STREQ(longest->at(2), "ccc");
    EXPECT_STREQ(longest->at(4), "dd");
    fromArray.release();
    longer.release();
    EXPECT_STREQ(longest->at(2), "ccc") << "a new block points into its own characters";

    // A block created empty has count 0 and can still be the source of appended.
    framework::Ref<StringBlock> empty(StringBlock::create());
    EXPECT_EQ(empty->count(), 0);
    framework::Ref<StringBlock> one(empty->appended("x"));
    EXPECT_STREQ(one->at(0), "x");
}
