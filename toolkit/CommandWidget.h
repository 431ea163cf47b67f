// The base of widgets that stand for a command of their window: a command id
// and the last evaluated command state (1 performable, 0 not), evaluated
// again on activation and on the aspect "CommandWidget::state", which the tool
// bar sends to the widgets among its entries.
//
// Commands are asked about and performed through the handler of the window's
// menu (ContainerWindow::self, then Command::handler).  Performing holds the
// widget and its window by counted references, so a command may destroy the
// window; a second send from a loop pumped inside the command is ignored.
// User-interface thread only.
#pragma once

#include "Key.h"
#include "VisualComponent.h"

namespace toolkit {

class CommandWidget : public virtual framework::VisualComponent {
public:
    // The aspect that tells a widget to evaluate its state again.
    static const framework::Key state;

    int labelId() const { return labelId_; }
    int commandId() const { return commandId_; }
    void setLabelId(int id) { labelId_ = id; }
    // Stores the id, then evaluates the state.
    void setCommandId(int id);

    // The state is 1 when the command can be performed and the container is
    // open, else 0; a change is redisplayed.
    virtual void updateState();
    // Default: the widget's bounds are invalidated.
    virtual void redisplay();
    // 1 when the window's command handler can perform the id now; 0 without
    // container, window or handler, or when asking throws.
    virtual int isCommandEnabled();
    // Default: sendCommand (commandId).
    virtual void execute();
    // Performs `id` through the window's command handler.  Answers 1, also
    // when nothing is performed (busy, no container, window or handler); 0
    // when the command threw an integer code, which goes to the application's
    // error report.  Other exceptions pass on, the widget left usable.
    virtual int sendCommand(int id);
    // 1 while sendCommand runs for this widget.
    int busy() const { return busy_; }

    // "CommandWidget::state" evaluates the state; other aspects go to the
    // component.
    void changed(const framework::Key& aspect) override;
    // The component's default, then the state evaluation.
    void activate(int state) override;
    // The state field.
    int isOpen() override { return state_; }
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }

private:
    int labelId_ = -1;
    int commandId_ = 0;
    int busy_ = 0;
    int state_ = 0;
};

}  // namespace toolkit
