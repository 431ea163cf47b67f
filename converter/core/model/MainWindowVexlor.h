// The converter's main window: a container window that follows the model and
// hands its sizing, closing and rectangle proposals to it.  It keeps the
// preferred content extent and the state mark: the mark is set when the
// window is minimised and cleared by the first size change after it, which
// then puts the window back to its last size.
//
// Life cycle: made hidden by ModelVexlor::createMainWindow; the model builds
// its content and shows it (placeMainWindow).  User-interface thread only.
#pragma once

#include <windows.h>

#include "ContainerWindow.h"
#include "Point.h"
#include "Rectangle.h"

namespace converter {

class ModelVexlor;

class MainWindowVexlor : public framework::ContainerWindow {
public:
    // The content extent the window is made for, and never goes below.
    static constexpr int kPreferredWidth = 904;
    static constexpr int kPreferredHeight = 679;

    explicit MainWindowVexlor(framework::Desktop* desktop = nullptr);

    // The preferred content extent; the zero point while the mark is set.
    framework::Point preferredSize() override;
    void setPreferredExtent(framework::Point extent) { preferredExtent_ = extent; }
    framework::Point preferredExtent() const { return preferredExtent_; }

    // The model's sizing hooks.
    void sizing(int unused, framework::Point size) override;
    void sized(int unused, framework::Point size) override;
    // A proposed rectangle (`first`) against the current one (`second`).
    framework::Rectangle spareRectangles(const framework::Rectangle& first, const framework::Rectangle& second,
                                         int flags) override;
    // The model's closing hook decides.
    int canClose() override;
    // Sets the state mark.
    void minimized() override;
    void passStateToRoot(int state) override;

    bool stateMark() const { return stateMark_; }
    void clearStateMark() { stateMark_ = false; }
    // The model this window follows, or null.
    ModelVexlor* vexlorModel() const;
    HWND handle();

private:
    framework::Point preferredExtent_{kPreferredWidth, kPreferredHeight};
    bool stateMark_ = false;
};

}  // namespace converter
