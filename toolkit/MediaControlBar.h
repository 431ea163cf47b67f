// The bar of media controls under a medium's view: a panel holding one
// horizontal MediaRail over its whole rectangle, with the buttons volume,
// play, stop, back and forward before the position track.  The volume button
// opens the volume slider, a vertical rail in a small window of its own
// (without caption, owned by the bar's window) just above the button;
// pressing it again closes the slider, and the next press shows the same
// slider there again.
// Play, stop, back and forward have nothing to drive yet and do nothing.
//
// The mode (2 after construction) and the position (-1 after construction)
// are the player's state as the bar shows it: 2 stopped, -1 nothing cued.
//
// Life cycle: `create` loads every picture ("MEDIACNTL_" names) and answers a
// fresh bar (count 0).  The bar holds its rail and the slider's window
// (counted); detaching the bar closes the slider.  User-interface thread only.
#pragma once

#include "ContainerWindow.h"
#include "GroupPanel.h"
#include "Key.h"
#include "MediaRail.h"
#include "Ref.h"

namespace toolkit {

class MediaControlBar : public GroupPanel, public MediaRailListener {
public:
    static const framework::Key self;  // "MediaControlBar::self"

    // The buttons of the rail, in their order.
    enum Button : int { kVolume = 0, kPlay, kStop, kBack, kFore };
    // The volume slider's client height.
    static constexpr int kVolumeLength = 96;

    // A new bar with all its pictures.  Throws kNoMemory when a picture is
    // missing or memory runs out (nothing is left behind).
    static MediaControlBar* create();
    ~MediaControlBar() override;

    MediaRail* rail() const { return rail_.get(); }
    int mode() const { return mode_; }
    int position() const { return position_; }
    // The slider's window once the volume button was pressed, else null.
    framework::ContainerWindow* volumeWindow() const { return volumeWindow_.get(); }
    MediaRail* volumeSlider() const { return volumeSlider_.get(); }

    // Shows the volume slider above the volume button (made on first use);
    // nothing without a desktop.  Throws kNoMemory when a picture is missing
    // and kCleanedUp when the window cannot be made.
    void openVolumeSlider();

    // The volume button of the bar's rail opens the slider, or closes it
    // while it is shown; the other buttons do nothing.
    void railButtonPressed(MediaRail& rail, int index) override;
    // The rail's.
    framework::Point preferredSize() override;
    // Closes the slider, then detaches the children.
    int detach() override;
    void* lookup(const framework::Key& key) override;

private:
    MediaControlBar() = default;
    void closeVolumeSlider();

    framework::Ref<MediaRail> rail_;
    framework::Ref<MediaRail> volumeSlider_;
    framework::Ref<framework::ContainerWindow> volumeWindow_;
    int mode_ = 2;
    int position_ = -1;
};

}  // namespace toolkit
