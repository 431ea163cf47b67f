// The sunken text box of the destination-folder group: shows the destination
// path, shortened in the middle (its first ten characters, "......" and its
// end) and broken over as many lines as the box holds.
//
// Made by the folder view's builder, held by it and by its wrapper.  User-
// interface thread only (the workers' texts come through the hand-off).
#pragma once

#include <string>
#include <vector>

#include "Key.h"
#include "Model.h"
#include "VisualComponent.h"
#include "core/viewapi/PartVexlorFolder.h"

namespace converter::views {

class PartVexlorFolder : public framework::VisualComponent,
                         public framework::Dependent,
                         public converter::PartVexlorFolder {
public:
    static const framework::Key self;  // "PartVexlorFolder::self"

    // Keeps a copy and asks for a repaint of the part.  Throws -1 when
    // memory runs out (the text is then unchanged).
    void setText(const char* text);
    std::string text() override { return text_; }

    // The box with its frame and the text.
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC&) override { return false; }
    void* lookup(const framework::Key& key) override;

    // The lines drawn last (for a look at what the box shows).
    const std::string& drawnLine(int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    int drawnLineCount() const { return static_cast<int>(lines_.size()); }

private:
    std::string text_;
    std::vector<std::string> lines_;
};

}  // namespace converter::views
