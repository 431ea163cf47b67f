// One axis of a scrollable component, as scroll bars see it: the component
// answers "VisualComponent::hrzScroller" or "VisualComponent::verScroller"
// with one.  A scroller reads a value between a minimum and a maximum and a
// page step, and is driven by line, page and thumb requests.  Scrollers are
// owned by the component that hands them out and live as long as it does.
// User-interface thread only.
#pragma once

namespace framework {

class Scroller {
public:
    virtual int value() = 0;
    virtual void setValue(int value) = 0;
    // Default: 0.
    virtual int minimum();
    virtual int maximum() = 0;
    // The thumb is being dragged to `position`.
    virtual void thumbTrack(int position) = 0;
    // The thumb was dropped at `position`.
    virtual void thumbPosition(int position) = 0;
    // Defaults: setValue of the minimum or the maximum.
    virtual void toMinimum();
    virtual void toMaximum();
    // `count` lines forward (+1) or back (-1).
    virtual void lineBy(int count) = 0;
    // `count` pages.  Default: setValue (step * count + value), held between
    // the minimum and the maximum.
    virtual void pageBy(int count);
    // The page step.
    virtual int step() = 0;

    virtual ~Scroller() = default;
};

}  // namespace framework
