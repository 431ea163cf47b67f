// What the converter core needs of its views: the factory of the main
// window's content.  The core's window building fills its root-view seam
// with `createRootView`, places the answer in the window's frame wrapper,
// then builds it and sets the title through the model's rootView.
#pragma once

namespace framework {
class ComponentInterface;
class Object;
}  // namespace framework

namespace converter {
class ModelVexlor;
class ViewVexlorRoot;
}

namespace converter::views {

// The root view of `window` for `model` (the model's rootView from now on),
// not built yet.  Fresh (count 0): the caller holds it.  Throws -1 or 0 as
// the views' factories do.
framework::ComponentInterface* createRootView(framework::Object* window, ModelVexlor* model);

// Makes the core's main window build its content with `createRootView`
// from now on.  Answers the maker it replaces.  User-interface thread,
// before the main window is built.
using RootViewMakerCall = converter::ViewVexlorRoot* (*)(ModelVexlor& model);
RootViewMakerCall registerRootViewMaker();

}  // namespace converter::views
