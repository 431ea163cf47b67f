// Command 701 of the main window's system menu: switches the preview's
// colour matching through the monitor's profile on and off, for the bound
// library (its settings entry) or, without one, for this command's own state.
//
// Made by the option controls' set-up and held by the model's command table.
// User-interface thread only.
#pragma once

#include "SimpleCommand.h"

namespace converter {

class MonitorProfileCommand : public framework::SimpleCommand {
public:
    // Also the item's id in the main window's system menu, where the tick
    // is found by id: the system's own entries differ between hosts.
    static constexpr int kId = 701;

    // Inverts the state, ticks the menu item and asks for a new preview.
    int action(framework::Object* argument) override;
    bool state() const { return state_; }

private:
    bool state_ = true;
};

}  // namespace converter
