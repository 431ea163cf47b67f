/*
 * Cuts list text into its non-empty, short-enough lines.
 */
#include "PathListText.h"

namespace converter {

std::vector<std::string> splitPathList(const char* text, std::size_t size) {
    std::vector<std::string> paths;
    if (!text) return paths;
    std::size_t position = 0;
    while (position < size) {
        std::size_t end = position;
        while (end < size && text[end] != '\r' && text[end] != '\n' && text[end] != 0) ++end;
        const std::size_t length = end - position;
        if (length > 0 && length <= kPathListLongestLine) paths.emplace_back(text + position, length);
        // Stepping one byte past the end makes CR LF leave an empty line, which the length check
        // drops.
        position = end + 1;
    }
    return paths;
}

}  // namespace converter
