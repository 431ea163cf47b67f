#include "GroupPanel.h"

#include "Colour.h"
#include "ControlItem.h"
#include "Failure.h"
#include "GC.h"
#include "WinWindow.h"

namespace toolkit {

std::uint32_t defaultPanelColour = 0x808080;

void GroupPanel::addChild(framework::ComponentInterface* component, framework::Layout* layout) {
    // The composite hands the child the panel's child area first, so a child
    // laid out on screen asks the panel and is repainted through its
    // invalidate (frame window included).
    framework::CompositeComponent::addChild(component, layout);
}

std::uint32_t GroupPanel::backgroundColour() const {
    for (const GroupPanel* panel = this; panel; panel = panel->parentPanel_)
        if (panel->hasColour_) return panel->colour_;
    return defaultPanelColour;
}

void GroupPanel::invalidate(const framework::Rectangle& rect) {
    if (framework::Container* outer = container()) outer->invalidate(rect);
    if (frame_.handle()) frame_.invalidate(&rect);
}

void GroupPanel::createFrame(framework::Object* owner) {
    framework::WinHwnd* parent = nullptr;
    if (parentPanel_ && parentPanel_->frame_.handle()) {
        parent = &parentPanel_->frame_;
    } else if (owner) {
        parent = framework::lookupAs<framework::WinWindow>(owner, framework::WinWindow::access);
    }
    if (!parent || !parent->handle()) return;
    frame_.create("STATIC", WS_CHILD | WS_VISIBLE, WS_EX_TRANSPARENT, parent, nullptr);
}

void GroupPanel::draw(framework::GC& gc) { framework::CompositeComponent::draw(gc); }

bool GroupPanel::drawBackground(framework::GC& gc) {
    {
        framework::GC::SaveScope saved(gc);
        try {
            for (int i = 0; i < childCount(); ++i) gc.excludeClip(childAt(i)->bounds());
            // The resolved colour: a panel without a colour of its own shows
            // its enclosing panel's, or the default grey.
            gc.setBackground(framework::Colour(backgroundColour()));
            gc.eraseRect(gc.clipBounds());
        } catch (...) {
        }
    }
    try {
        framework::CompositeComponent::drawBackground(gc);
    } catch (...) {
    }
    return true;
}

void GroupPanel::layout(const framework::Rectangle& rect, int final) {
    framework::CompositeComponent::layout(rect, final);
    if (!frame_.handle()) return;
    frame_.setFrameRect(rect.translated(containerToParent(container(), frame_.handle())));
}

}  // namespace toolkit
