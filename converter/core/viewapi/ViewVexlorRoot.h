// The root view of the main window, as the converter core reaches it
// (ModelVexlor::rootView).  User-interface thread only.
#pragma once

namespace converter {

class ViewVexlorRoot {
public:
    // Builds the queue list, the folder panel, the preview, the settings
    // panel and the header.
    virtual void build() = 0;
    // The window title from string 1065.
    virtual void updateTitle() = 0;
    virtual void windowResized() = 0;
    // The main window is closing (the model's closing hook).
    virtual void closing() = 0;
    // Stores the main window's rectangle into the settings object.
    virtual void onDestroy() = 0;

protected:
    ~ViewVexlorRoot() = default;
};

}  // namespace converter
