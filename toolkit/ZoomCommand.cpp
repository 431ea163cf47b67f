/*
 * Finds the image view at the root of a ContainerWindow given as the argument, makes the matching
 * zoom tool current, tells the view's model under ImageView::self, and zooms one step about the
 * view's centre.
 */
#include "ZoomCommand.h"

#include <new>

#include "ContainerWindow.h"
#include "Failure.h"
#include "ImageView.h"
#include "Model.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;

ZoomCommand* ZoomCommand::create(bool in) { return framework::throwIfNull(new (std::nothrow) ZoomCommand(in)); }

ImageView* ZoomCommand::viewOf(framework::Object* argument) {
    auto* window = framework::lookupAs<framework::ContainerWindow>(argument, framework::ContainerWindow::self);
    framework::ComponentInterface* root = window ? window->root() : nullptr;
    return root ? static_cast<ImageView*>(root->lookup(ImageView::self)) : nullptr;
}

int ZoomCommand::action(framework::Object* argument) {
    ImageView* view = viewOf(argument);
    if (!view) return 0;
    view->setTool(in_ ? ImageView::kZoomInTool : ImageView::kZoomOutTool);
    if (framework::Model* model = view->model()) model->changed(ImageView::self);
    const Rectangle b = view->bounds();
    // The centre is taken from the view's bounds; for example, bounds (0, 0, 200, 100) zoom about
    // (100, 50).
    view->zoomBy(in_ ? 1 : -1, Point(b.left + b.width() / 2, b.top + b.height() / 2));
    return 1;
}

}  // namespace toolkit
