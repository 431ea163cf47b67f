#include "CommandWidget.h"

#include "Command.h"
#include "Container.h"
#include "ContainerWindow.h"

namespace toolkit {

namespace {
constexpr char kCommandWidgetState[] = "CommandWidget::state";
}

const framework::Key CommandWidget::state(kCommandWidgetState);

void CommandWidget::setCommandId(int id) {
    commandId_ = id;
    updateState();
}

void CommandWidget::updateState() {
    framework::Container* outer = container();
    const int now = outer && isCommandEnabled() && outer->isOpen() ? 1 : 0;
    if (now == state_) return;
    state_ = now;
    redisplay();
}

void CommandWidget::redisplay() { invalidateRect(bounds()); }

int CommandWidget::isCommandEnabled() {
    try {
        framework::Container* outer = container();
        framework::Object* window = outer ? outer->window() : nullptr;
        auto* frame = framework::lookupAs<framework::ContainerWindow>(window, framework::ContainerWindow::self);
        framework::CommandHandler* handler = frame ? framework::commandHandlerOf(frame->menu()) : nullptr;
        return handler && handler->canPerform(commandId_, this) ? 1 : 0;
    } catch (...) {
        return 0;
    }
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
