/*
 * Builds the frame for one view. create checks the view, makes a MediaControlBar and installs it
 * as the bottom bar before the view becomes the component, so a failure with the bar happens
 * before the view is taken. controlBar finds the bar again through the bottom bar.
 */
#include "MediumWrapper.h"

#include <new>

#include "Failure.h"
#include "Ref.h"

namespace toolkit {

namespace {
constexpr char kMediumWrapperSelf[] = "MediumWrapper::self";
}  // namespace

const framework::Key MediumWrapper::self(kMediumWrapperSelf);

MediumWrapper* MediumWrapper::create(framework::ComponentInterface* view) {
    if (!view) framework::fail(framework::kNoMemory);
    framework::Fresh<MediumWrapper> wrapper(new (std::nothrow) MediumWrapper);
    if (!wrapper) framework::fail(framework::kNoMemory);
    try {
        framework::Ref<MediaControlBar> bar(MediaControlBar::create());
        // setBar recomputes the insets from the bar's height.
        wrapper->setBar(bar.get(), 0);
        wrapper->setComponent(view);
    } catch (...) {
        // Every failure inside the block is reported as kCleanedUp, whatever was thrown.
        framework::fail(framework::kCleanedUp);
    }
    return wrapper.release();
}

MediaControlBar* MediumWrapper::controlBar() {
    // Null when the bottom bar holds something other than a MediaControlBar.
    return dynamic_cast<MediaControlBar*>(bottomBar().component());
}

void* MediumWrapper::lookup(const framework::Key& key) {
    if (key == self) return this;
    return framework::BarFrameWrapper::lookup(key);
}

}  // namespace toolkit
