// A text held inside its owner (not counted): its characters, which may be
// several lines each ended by a NUL, and the extent measured last.  Empty at
// construction.  User-interface thread.
#pragma once

#include <cstring>
#include <string>

#include "GC.h"
#include "Loader.h"
#include "Point.h"

namespace toolkit {

class TextLabel {
public:
    TextLabel() = default;
    TextLabel(const TextLabel&) = delete;
    TextLabel& operator=(const TextLabel&) = delete;

    // Application string `id`, or the resource string `id` when that is
    // empty; id 0 empties the label.
    void setStringId(int id) {
        char buffer[272] = {};
        if (id != 0) {
            if (framework::Loader* loader = framework::Loader::current()) {
                loader->loadString(id, buffer, sizeof buffer);
                if (!buffer[0]) loader->loadResourceString(id, buffer, sizeof buffer);
            }
        }
        setText(buffer);
    }
    void setText(const char* text) {
        text_ = text ? text : "";
        stale_ = true;
    }
    // Lines one after another, each ended by a NUL.
    void setLines(const char* bytes, std::size_t length) {
        text_.assign(bytes, length);
        stale_ = true;
    }

    // The characters; "" when empty.  Lines follow the first line's NUL.
    const char* text() const { return text_.c_str(); }
    std::size_t storedLength() const { return text_.size(); }
    bool empty() const { return text_.empty() || text_[0] == 0; }

    // The cached extent, measured again when the text changed.
    framework::Point extent(framework::GC* gc) {
        if (stale_) measure(gc);
        return extent_;
    }
    // The zero point for an empty text (the cache kept); otherwise the
    // extent of the first line (width at least 1), (0,0) without a context.
    framework::Point measure(framework::GC* gc) {
        if (empty()) return framework::Point::zero;
        framework::Point size;
        if (gc) {
            size = gc->textExtent(text_.c_str(), static_cast<int>(std::strlen(text_.c_str())));
            if (size.x < 1) size.x = 1;
        }
        extent_ = size;
        stale_ = false;
        return size;
    }

private:
    std::string text_;
    framework::Point extent_;
    bool stale_ = false;
};

}  // namespace toolkit
