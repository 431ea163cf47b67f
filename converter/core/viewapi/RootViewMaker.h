// Where the main window's root view comes from.  The views library, which
// lies above the core, registers its maker at start-up; until one is
// registered the window is built without content.  Tests register a fake.
//
// A maker answers a fresh root view (count 0) that is also a framework
// component (the object the window shows), or null.  User-interface thread.
#pragma once

namespace converter {

class ModelVexlor;
class ViewVexlorRoot;

using RootViewMaker = ViewVexlorRoot* (*)(ModelVexlor& model);

// Answers the maker it replaces (null: none).
RootViewMaker setRootViewMaker(RootViewMaker maker);
// The registered maker's root view for `model`, or null without a maker.
ViewVexlorRoot* createRootView(ModelVexlor& model);

}  // namespace converter
