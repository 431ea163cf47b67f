/*
 * Builds the bar from one horizontal rail whose volume button toggles a separate slider window.
 * create loads the pictures and makes the bar the rail's listener, and railButtonPressed opens or
 * closes the slider. openVolumeSlider makes the slider and its popup window once and places the
 * window above the button on every open. closeVolumeSlider runs on detach and on destruction and
 * drops both.
 */
#include "MediaControlBar.h"

#include <new>

#include "Desktop.h"
#include "EdgeLayout.h"
#include "ComponentWindows.h"
#include "Failure.h"
#include "WindowPeer.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;

namespace {
constexpr char kMediaControlBarSelf[] = "MediaControlBar::self";
// The button pictures, in the order of MediaControlBar::Button.
constexpr const char* kButtonNames[] = {"BT_VOLUME", "BT_PLAY", "BT_STOP", "BT_BACK", "BT_FORE"};
}  // namespace

const framework::Key MediaControlBar::self(kMediaControlBarSelf);

MediaControlBar* MediaControlBar::create() {
    framework::Fresh<MediaControlBar> bar(new (std::nothrow) MediaControlBar);
    if (!bar) framework::fail(framework::kNoMemory);
    framework::Ref<MediaRail> rail(framework::throwIfNull(new (std::nothrow) MediaRail(Point(1, 0))));
    // The buttons are loaded in kButtonNames order, so button index 0 is kVolume, as
    // railButtonPressed expects.
    for (const char* name : kButtonNames) rail->loadButton(name);
    rail->loadImages("RAIL_L", "RAIL", "RAIL_R", "THUMB");
    rail->setListener(bar.get());
    framework::Ref<framework::Layout> whole(framework::throwIfNull(new (std::nothrow) EdgeLayout(0, 0)));
    bar->addChild(rail.get(), whole.get());
    bar->rail_ = rail;
    return bar.release();
}

MediaControlBar::~MediaControlBar() { closeVolumeSlider(); }

void MediaControlBar::railButtonPressed(MediaRail& rail, int index) {
    // Presses from any other rail, such as the volume slider, are ignored.
    if (&rail != rail_.get() || index != kVolume) return;
    framework::WindowPeer* shown = volumeWindow_ ? volumeWindow_->peer() : nullptr;
    // A visible slider is closed; a hidden or never-made one is opened.
    if (shown && shown->isVisible()) {
        volumeWindow_->close();
        return;
    }
    openVolumeSlider();
}

void MediaControlBar::openVolumeSlider() {
    framework::Desktop* desktop = framework::Desktop::current();
    if (!desktop) return;
    // The slider and its window are made once and reused; later opens only resize and move them.
    if (!volumeWindow_) {
        framework::Ref<MediaRail> slider(framework::throwIfNull(new (std::nothrow) MediaRail(Point(0, 1))));
        slider->loadImages("VOLUMERAIL_T", "VOLUMERAIL", "VOLUMERAIL_B", "VOLUMETHUMB");
        // A window without caption, owned by the bar's window.
        framework::Ref<framework::ContainerWindow> window(framework::createPopupWindow(this));
        window->setRoot(slider.get());
        volumeSlider_ = slider;
        volumeWindow_ = window;
    }
    framework::WindowPeer* peer = volumeWindow_->peer();
    if (!peer) return;
    // The width comes from the slider's own preferred size; the height is the fixed 96.
    peer->setClientExtent(Point(volumeSlider_->preferredSize().x, kVolumeLength));
    // The slider's frame stands on the volume button's top edge, its left
    // edge at the button's.
    Rectangle button = rail_->buttonRect(kVolume);
    if (framework::Container* outer = container()) button.translateBy(outer->origin());
    Rectangle frame = peer->frameRect();
    // Example: a button top at 500 on screen and a frame 110 high put the frame's top at 390.
    frame.moveTo(Point(button.left, button.top - frame.height()));
    peer->setFrameRect(frame, 0);
    volumeWindow_->open(1);
}

void MediaControlBar::closeVolumeSlider() {
    // The window is moved out first, so the bar no longer refers to it while it closes, and a
    // second call finds nothing.
    framework::Ref<framework::ContainerWindow> window(std::move(volumeWindow_));
    volumeSlider_.release();
    if (!window) return;
    try {
        window->close();
    } catch (...) {
        // a slider always lets its window close
    }
    // This is reached even when close threw.
    window->leaveDesktop();
}

Point MediaControlBar::preferredSize() { return rail_ ? rail_->preferredSize() : Point(); }

int MediaControlBar::detach() {
    closeVolumeSlider();
    return GroupPanel::detach();
}

void* MediaControlBar::lookup(const framework::Key& key) {
    if (key == self) return this;
    return GroupPanel::lookup(key);
}

}  // namespace toolkit
