// A wrapper that owns a native child window and shows its component inside
// it: clipped and scrolled by the system, with the system's scroll bars kept
// in step with the component's scrollers, among native controls.  Made by
// createNativeWrapper (win/WinEdgeWidgetWrapper.h); the window exists once the
// wrapper has a container and is laid out.  User-interface thread only.
#pragma once

#include "Key.h"
#include "Wrapper.h"

namespace framework {

class EdgeWidgetWrapper : public Wrapper {
public:
    static const Key access;  // "EdgeWidgetWrapper::access"

    // Which scroll bars the window shows (non-zero: shown).
    virtual void setScrollBars(int horizontal, int vertical) = 0;
    virtual int hasHorzBar() = 0;
    virtual int hasVertBar() = 0;

    // access: this wrapper; other keys as Wrapper.
    void* lookup(const Key& key) override;
};

}  // namespace framework
