// What gives the components of one window their tool tips: one object per
// top-level window (WinToolTips on Windows), found under "ToolTips::self".
// A counted object; user-interface thread only.
#pragma once

#include "ComponentInterface.h"
#include "Key.h"
#include "Object.h"

namespace toolkit {

class ToolTips : public virtual framework::Object {
public:
    static const framework::Key self;

    // Gives `component` the tip `text` (copied), replaces its tip, or with
    // null removes it.
    virtual void setTool(const char* text, framework::ComponentInterface* component) = 0;
    // The component moved: its tip follows.
    virtual void updateTool(framework::ComponentInterface* component) = 0;
    // Serves `window` (the object a container names as its window).
    virtual void attach(framework::Object* window) = 0;
    virtual void activate(int active) = 0;

    // self: this object; other keys: null.
    void* lookup(const framework::Key& key) override;
};

}  // namespace toolkit
