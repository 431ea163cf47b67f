// A drop-down list of texts (a "COMBOBOX" drop-down list): the settings
// panels fill it with texts or string ids and perform its command when the
// user picks another entry; the command reads the new index through
// `selection` and the one before through `previousSelection`.
//
// Its layout measures the entries in the container's context with the dialog
// font: as wide as the widest entry plus 24 (at least the configured width,
// then the width limit applies) and as high as the font's line and every
// entry together, at least 110 pixels including the dropped list.
// User-interface thread only.
#pragma once

#include "ControlItem.h"

namespace toolkit {

class SelectionList : public ControlItem {
public:
    static const framework::Key self;  // "SelectionList::self"

    // The new list, or null when it cannot be allocated; without a native
    // window when that cannot be made.  `rect` may be null.
    static SelectionList* create(int id, const framework::Rectangle* rect, framework::Object* window,
                                 framework::WinHwnd* parent);

    // Adds `text` unless an entry equal to it (case-sensitive) exists.
    void addString(const char* text);
    // Adds the text of program string `id` (id + 1000, else id).
    void addStringId(int id);
    // Removes every entry; count and previousSelection become 0.
    void clear();
    // The selected index (read from the list when it exists); -1 for none.
    int selection();
    // Selects `index`, taken into 0 .. count - 1 (-1 on an empty list).
    void select(int index);
    // The number of entries; 0 without a window.
    int count();
    int previousSelection() const { return previousSelection_; }

    void handleReflected(framework::MessageFrame& frame) override;
    void* lookup(const framework::Key& key) override;
    void layout(const framework::Rectangle& rect, int final) override;

private:
    int selection_ = -1;
    int previousSelection_ = 0;
    int count_ = 0;
};

}  // namespace toolkit
