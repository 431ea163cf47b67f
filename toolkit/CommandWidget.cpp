/*
 * Keeps a widget's command state in step with its window: the state is 1 only when there is a
 * container, the window menu's command handler can perform the command id, and the container is
 * open. setCommandId, activate and the state aspect all re-run updateState, and only a change
 * triggers a redisplay. sendCommand finds the same handler, ignores re-entry through busy_, and
 * turns an integer exception into an error report and a result of 0.
 */
#include "CommandWidget.h"

#include "Application.h"
#include "Command.h"
#include "Container.h"
#include "ContainerWindow.h"
#include "Ref.h"

namespace toolkit {

namespace {
constexpr char kCommandWidgetState[] = "CommandWidget::state";

framework::ContainerWindow* windowOf(framework::Container* outer) {
    framework::Object* window = outer ? outer->window() : nullptr;
    return framework::lookupAs<framework::ContainerWindow>(window, framework::ContainerWindow::self);
}

framework::CommandHandler* handlerOf(framework::ContainerWindow* frame) {
    return frame ? framework::commandHandlerOf(frame->menu()) : nullptr;
}
}  // namespace

const framework::Key CommandWidget::state(kCommandWidgetState);

void CommandWidget::setCommandId(int id) {
    commandId_ = id;
    updateState();
}

void CommandWidget::updateState() {
    framework::Container* outer = container();
    // A null container short-circuits before the handler is asked, and isOpen is asked only when
    // the command is enabled.
    const int now = outer && isCommandEnabled() && outer->isOpen() ? 1 : 0;
    if (now == state_) return;
    state_ = now;
    redisplay();
}

void CommandWidget::redisplay() { invalidateRect(bounds()); }

int CommandWidget::isCommandEnabled() {
    try {
        framework::CommandHandler* handler = handlerOf(windowOf(container()));
        return handler && handler->canPerform(commandId_, this) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void CommandWidget::execute() { sendCommand(commandId_); }

int CommandWidget::sendCommand(int id) {
    framework::Container* outer = container();
    // A loop pumped inside the command that sends again sees busy_ set and answers 1 without
    // performing.
    if (busy_ || !outer) return 1;
    // Both references outlive the command: it may close and destroy the
    // window, which drops the widget.
    framework::Ref<framework::Object> self(this);
    // Sets busy_ on entry and clears it on every exit, also when a non-integer exception
    // propagates.
    struct Busy {
        int& flag;
        explicit Busy(int& f) : flag(f) { flag = 1; }
        ~Busy() { flag = 0; }
    } busy(busy_);
    framework::Ref<framework::ContainerWindow> frame(windowOf(outer));
    int result = 1;
    try {
        if (framework::CommandHandler* handler = handlerOf(frame.get())) handler->perform(id, this);
    } catch (int code) {
        if (framework::Application* application = framework::Application::current()) application->reportError(code);
        result = 0;
    }
    return result;
}

void CommandWidget::changed(const framework::Key& aspect) {
    if (aspect == state) {
        updateState();
        return;
    }
    framework::VisualComponent::changed(aspect);
}

void CommandWidget::activate(int activation) {
    framework::VisualComponent::activate(activation);
    updateState();
}

}  // namespace toolkit
