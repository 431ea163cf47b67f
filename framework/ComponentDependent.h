// A component of the window tree that follows a model.  Its answer to the
// model's `updateAll` is a full repaint (its whole bounds invalidated through
// its container); a changed aspect goes to the component's `changed`, which
// flushes for "VisualComponent::flush", hands "VisualComponent::waitForActive"
// to the container and ignores the rest unless a subclass handles it.
// Destroying it leaves its model.  `draw` and `drawBackground` stay each
// class's own.  User-interface thread only.
#pragma once

#include "Model.h"
#include "VisualComponent.h"

namespace framework {

class ComponentDependent : public virtual VisualComponent, public Dependent {
public:
    // One operation for the model and for the component interface.
    void update() override;
    void changed(const Key& aspect) override;
};

}  // namespace framework
