// The split of a plain path list: line endings, empty and overlong lines,
// lists without an ending and hostile bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PathListText.h"

namespace converter {
namespace {

using Paths = std::vector<std::string>;

// The NUL case passes the length 17 (8 + 1 + 8) explicitly so the embedded NUL stays in the
// `std::string`. The `longest` cases show that a line of exactly `kPathListLongestLine` characters
// is kept, one more character drops that line alone, and the next path still comes through.
TEST(PathListText, EachLineIsAPathWhateverItsEnding) {
    const std::string longest(kPathListLongestLine, 'p');
    const struct {
        const char* what;
        std::string text;
        Paths paths;
    } cases[] = {
        {"CR LF", "C:\\a.QVR\r\nC:\\b.QVR\r\n", {"C:\\a.QVR", "C:\\b.QVR"}},
        {"LF alone keeps the next path whole", "C:\\a.QVR\nC:\\b.QVR\n", {"C:\\a.QVR", "C:\\b.QVR"}},
        {"CR alone", "C:\\a.QVR\rC:\\b.QVR", {"C:\\a.QVR", "C:\\b.QVR"}},
        {"no ending after the last", "C:\\a.QVR", {"C:\\a.QVR"}},
        {"empty lines are skipped, not the end", "\r\n\r\nC:\\a.QVR\r\n\r\nC:\\b.QVR", {"C:\\a.QVR", "C:\\b.QVR"}},
        {"a NUL ends a line", std::string("C:\\a.QVR\0C:\\b.QVR", 17), {"C:\\a.QVR", "C:\\b.QVR"}},
        {"the longest path there is", longest + "\r\n", {longest}},
        {"a longer line is no path", longest + "q\r\nC:\\a.QVR", {"C:\\a.QVR"}},
        {"nothing", "", {}},
        {"only endings", std::string("\r\n\0\n\r", 5), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitPathList(c.text.data(), c.text.size()), c.paths) << c.what;
    // A null pointer with a non-zero size yields no paths.
    EXPECT_EQ(splitPathList(nullptr, 10), Paths{});
}

TEST(PathListText, SixteenMebibytesWithoutALineEndAreNoPath) {
    // 16 << 20 is 16,777,216 bytes with no line end. The path after them must still be found.
    std::string text(16u << 20, 'x');
    text += "\r\nC:\\a.QVR";
    EXPECT_EQ(splitPathList(text.data(), text.size()), Paths{"C:\\a.QVR"});
}

}  // namespace
}  // namespace converter
