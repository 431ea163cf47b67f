/*
 * Finds each '<' followed by a tag name, trying the names in list order, and lets readTag say
 * where the walk resumes; a kFailed answer stops the walk with false.
 */
#include "TagScanner.h"

namespace converter {

bool TagScanner::scan() {
    const std::size_t size = text_.size();
    std::size_t at = 0;
    while (at < size) {
        if (text_[at] != '<') {
            ++at;
            continue;
        }
        const std::size_t after = at + 1;
        std::size_t next = after;
        for (std::size_t t = 0; t < tagNames_.size(); ++t) {
            const std::string& name = tagNames_[t];
            if (name.size() > size - after || text_.compare(after, name.size(), name) != 0) continue;
            const std::size_t position = after + name.size();
            const std::size_t resume = readTag(static_cast<int>(t), position);
            if (resume == kFailed) return false;
            // A reader answering 0 still resumes past the name, so the walk always moves forward.
            next = resume < position ? position : (resume > size ? size : resume);
            break;
        }
        at = next;
    }
    return true;
}

}  // namespace converter
