// The frame of a medium's view: a bar frame whose component is the view and
// whose bottom bar is a MediaControlBar.  Answers "MediumWrapper::self".
//
// Life cycle: `create` answers a fresh wrapper (count 0) holding the view and
// the bar (counted).  User-interface thread only.
#pragma once

#include "ComponentInterface.h"
#include "Key.h"
#include "MediaControlBar.h"
#include "Wrapper.h"

namespace toolkit {

class MediumWrapper : public framework::BarFrameWrapper {
public:
    static const framework::Key self;  // "MediumWrapper::self"

    // Throws kNoMemory for a null view; when the bar cannot be made (a
    // missing picture among them) the wrapper is destroyed and kCleanedUp
    // thrown.  The view is not taken then: the caller still owns it.
    static MediumWrapper* create(framework::ComponentInterface* view);

    // The control bar in the bottom bar, or null.
    MediaControlBar* controlBar();

    void* lookup(const framework::Key& key) override;
};

}  // namespace toolkit
