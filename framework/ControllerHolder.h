// The part of a component that owns its controller: it makes the default
// controller when the component first gets a container (unless one was set
// before), hands it out under "VisualComponent::waitingController", and shows
// the controller's cursor when a new controller is set while the pointer is
// over the component.  Mixed into every component that takes input; classes
// that combine it with other parts ask its `lookup` last.
//
// The controller is counted and released with the holder.  User-interface
// thread only.
#pragma once

#include "Controller.h"
#include "Ref.h"
#include "VisualComponent.h"

namespace framework {

class ControllerHolder : public virtual VisualComponent {
public:
    ~ControllerHolder() override;

    // 1 when the component has a container and the live pointer, taken
    // relative to the container's origin, lies inside the component's bounds.
    virtual int containsPointer();
    // The default controller, made on the first container.  Default: null.
    virtual Controller* createController();

    // Holds `controller` (not null) in place of the old one; then, when the
    // pointer is over the component, shows its event's cursor or the arrow.
    // Setting the held controller again only shows the cursor again.
    void setController(Controller* controller);
    // The holder's setContainer: stores the container and, when no controller
    // is held yet, holds createController's answer.
    void attachTo(Container* container);
    void setContainer(Container* container) override { attachTo(container); }

    // "VisualComponent::waitingController": the held controller (null when
    // none); every other key: null.
    void* lookup(const Key& key) override;

    Controller* controller() const { return controller_.get(); }

private:
    Ref<Controller> controller_;
};

}  // namespace framework
