// A panel: a composite that fills the area its children leave free with a
// background colour, its own or one inherited from the enclosing panels, and
// may own a transparent native frame window over its rectangle.  View
// builders hold controls in plain panels; LayoutPanel (LayoutPanel.h) splits
// one into cells.
//
// The panel holds its children and their layouts (counted); the parent-panel
// link is plain (the enclosing panel holds this one).  Destroying a panel
// destroys its frame window.  User-interface thread only.
#pragma once

#include <cstdint>

#include "CompositeComponent.h"
#include "WinHwnd.h"

namespace toolkit {

// The colour of a panel without a colour up its whole chain: mid grey.
extern std::uint32_t defaultPanelColour;

class GroupPanel : public framework::CompositeComponent {
public:
    // The container the panel gives its children: key lookups go to the
    // panel's lookupDelegate, repaint requests to the panel's invalidate.
    class ChildArea : public framework::CompositeComponent::ChildContainer {
    public:
        explicit ChildArea(GroupPanel& panel) : ChildContainer(panel), panel_(panel) {}
        void* lookup(const framework::Key& key) override { return panel_.lookupDelegate(key); }
        int invalidate(const framework::Rectangle& area) override {
            panel_.invalidate(area);
            return 1;
        }

    private:
        GroupPanel& panel_;
    };

    GroupPanel() : childArea_(*this) {}
    GroupPanel(const GroupPanel&) = delete;
    GroupPanel& operator=(const GroupPanel&) = delete;

    // What the children ask of their surroundings: the composite's
    // lookupInContainer.
    virtual void* lookupDelegate(const framework::Key& key) { return lookupInContainer(key); }

    // Adds the child placed by `layout` (both counted); on screen it is laid
    // out, repainted and activated at once.  Throws kNoMemory for a null
    // component or layout or when the entry cannot be made.
    void addChild(framework::ComponentInterface* component, framework::Layout* layout);
    framework::Container* childContainer() override { return &childArea_; }

    // The panel's own colour (0x00RRGGBB); repaints nothing.
    void setBackgroundColour(std::uint32_t colour) {
        colour_ = colour;
        hasColour_ = 1;
    }
    // The first own colour from this panel up its parent links, else
    // defaultPanelColour.
    std::uint32_t backgroundColour() const;
    int hasOwnColour() const { return hasColour_; }
    void setParentPanel(GroupPanel* parent) { parentPanel_ = parent; }
    GroupPanel* parentPanel() const { return parentPanel_; }

    // Invalidates `rect` through the container, then in the frame window
    // (without erasing) when there is one.
    virtual void invalidate(const framework::Rectangle& rect);
    // A transparent "STATIC" child window over the panel, in the parent
    // panel's frame or else in the window `owner` answers for
    // "WinWindow::access"; nothing without either.  Throws kCleanedUp when
    // the window cannot be bound.
    void createFrame(framework::Object* owner);
    framework::WinHwnd& frame() { return frame_; }

    // The children (the composite's draw).
    void draw(framework::GC& gc) override;
    // Fills the clip box outside the children with backgroundColour, then
    // lets the children paint their own backgrounds; true.  A failure is
    // dropped and the context restored.
    bool drawBackground(framework::GC& gc) override;
    // The composite's layout, then the frame window moved over `rect`.
    void layout(const framework::Rectangle& rect, int final) override;

private:
    ChildArea childArea_;
    framework::WinHwnd frame_;
    std::uint32_t colour_ = 0;
    int hasColour_ = 0;
    GroupPanel* parentPanel_ = nullptr;
};

}  // namespace toolkit
