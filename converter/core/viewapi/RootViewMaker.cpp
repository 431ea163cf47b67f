/*
 * Holds the registered root-view maker in an atomic; setting swaps in the new one and returns the
 * old, creating calls it or answers null.
 */
#include "RootViewMaker.h"

#include <atomic>

namespace converter {

namespace {

std::atomic<RootViewMaker> g_rootViewMaker{nullptr};

}  // namespace

ViewVexlorRoot* createRootView(ModelVexlor& model) {
    RootViewMaker maker = g_rootViewMaker.load();
    return maker ? maker(model) : nullptr;
}

RootViewMaker setRootViewMaker(RootViewMaker maker) { return g_rootViewMaker.exchange(maker); }

}  // namespace converter
