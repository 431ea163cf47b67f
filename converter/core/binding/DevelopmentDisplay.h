// Where a preview development shows its progress: the model, found through
// the process's application (null without one or once the application is
// exiting), so the binding needs nothing of the model's class.  Called on the
// development worker; the display hands its work to the user-interface
// thread itself.
#pragma once

#include "Key.h"

namespace framework {
class Object;
}

namespace converter {

class DevelopmentDisplay {
public:
    static const framework::Key access;  // "DevelopmentDisplay::access"

    // The application's display: null without one or once exiting.
    static DevelopmentDisplay* current();

    // The application is exiting (or gone): the development stops.
    virtual bool isClosing() const = 0;
    // The progress gauge at `percent` (0-100).
    virtual void setProgress(int percent) = 0;
    // The object the development keeps counted while it runs.
    virtual framework::Object* holder() = 0;

protected:
    ~DevelopmentDisplay() = default;
};

}  // namespace converter
