// The base of widgets that stand for a command of their window: a command id
// and the last evaluated command state (1 performable, 0 not), evaluated
// again on activation and on the aspect "CommandWidget::state", which the tool
// bar sends to the widgets among its entries.
//
// So far this holds what the tool bar needs: the aspect key and the state
// evaluation and query; performing commands belongs to the widgets' own work.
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
    int state_ = 0;
};

}  // namespace toolkit
