/*
 * Forwards sizing, sized, rectangle proposals and closing to the followed ModelVexlor. Without
 * one, sized and canClose use the container's own behaviour, the proposal is taken as it is and
 * sizing does nothing. Minimising sets a mark under which preferredSize answers the zero point.
 */
#include "MainWindowVexlor.h"

#include "ModelVexlor.h"
#include "WinWindow.h"

namespace converter {

MainWindowVexlor::MainWindowVexlor(framework::Desktop* desktop) : framework::ContainerWindow(desktop) {}

ModelVexlor* MainWindowVexlor::vexlorModel() const {
    // The model is reached by casting to Object and looking up ModelVexlor::self, so any other
    // model yields null.
    return framework::lookupAs<ModelVexlor>(dynamic_cast<framework::Object*>(model()), ModelVexlor::self);
}

HWND MainWindowVexlor::handle() {
    auto* frame = framework::lookupAs<framework::WinWindow>(this, framework::WinWindow::access);
    return frame ? frame->handle() : nullptr;
}

framework::Point MainWindowVexlor::preferredSize() { return stateMark_ ? framework::Point() : preferredExtent_; }

void MainWindowVexlor::sizing(int, framework::Point size) {
    // The model receives the zero point as the origin, along with the new size.
    if (ModelVexlor* model = vexlorModel()) model->onMainWindowSizing(framework::Point(), size);
}

void MainWindowVexlor::sized(int, framework::Point size) {
    if (ModelVexlor* model = vexlorModel()) {
        model->onMainWindowSized(framework::Point(), size);
    } else {
        framework::ContainerWindow::sized(0, size);
    }
}

framework::Rectangle MainWindowVexlor::spareRectangles(const framework::Rectangle& first,
                                                       const framework::Rectangle& second, int) {
    ModelVexlor* model = vexlorModel();
    return model ? model->proposeWindowRect(first, second) : first;
}

int MainWindowVexlor::canClose() {
    ModelVexlor* model = vexlorModel();
    return model ? model->onMainWindowClosing() : framework::ContainerWindow::canClose();
}

// Only the mark is set here; clearStateMark resets it.
void MainWindowVexlor::minimized() { stateMark_ = true; }

void MainWindowVexlor::passStateToRoot(int state) { framework::ContainerWindow::passStateToRoot(state); }

}  // namespace converter
