// The white-balance group of the settings panel: the "Custom setting" box
// (1421), the three mode buttons (standard light source 1422 with its list
// 1427, gray picker 1423 with the picker's image button 149, colour
// temperature 1424 with the Kelvin figure), the colour-temperature slider
// (1426), the Undo button (1425) and, on the right, the fine-tune control.
// The model performs the controls' commands; the view only places them and
// keeps the Kelvin figure in step with the slider (whole hundreds).
//
// Life cycle: the settings view makes it (`create`), builds it once and holds
// it.  User-interface thread only.
#pragma once

#include "Ref.h"
#include "ViewVexlor.h"

namespace framework {
class WinHwnd;
}
namespace toolkit {
class MultiLineLabel;
}

namespace converter::views {

class PartVexlorTemp;
class PartVexlorWhite;

class ViewVexlorWhite : public ViewVexlor {
public:
    static const framework::Key self;       // "ViewVexlorWhite::self"
    static const framework::Key partWhite;  // "ViewVexlorWhite::partWhite"
    static const framework::Key partTemp;   // "ViewVexlorWhite::partTemp"

    enum : int {
        kGrayPickerTool = 149,
        kCustom = 1421,
        kLightSource = 1422,
        kGrayPicker = 1423,
        kTemperature = 1424,
        kUndo = 1425,
        kSlider = 1426,
        kLightSourceList = 1427,
        kBlankKelvin = 1577,  // "        K"
    };
    // The white-balance area's size inside the group, and the fine-tune
    // control's requested size at its right edge.
    static constexpr int kAreaWidth = 430, kAreaHeight = 170;
    static constexpr int kFineTuneWidth = 180, kFineTuneHeight = 190;

    // The view of `parent` following `model`, not built.  Fresh (count 0);
    // throws -1 or 0 as every view.
    static ViewVexlorWhite* create(toolkit::LayoutPanel* parent, ModelVexlor* model);
    // Composes the group; an int thrown empties cell 0 and is thrown on.  The
    // native controls are made under `parent` when given, else under the
    // model's main window (else `window`), and filed in the model's tables.
    void build(framework::Object* window = nullptr, framework::WinHwnd* parent = nullptr);

    // The children, then the Kelvin figure from the slider's shown value.
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC& gc) override;
    void* lookup(const framework::Key& key) override;

    PartVexlorWhite* whitePart() const { return white_.get(); }
    PartVexlorTemp* temperaturePart() const { return temperature_.get(); }
    toolkit::MultiLineLabel* temperatureLabel() const { return label_.get(); }
    int shownKelvin() const { return shownKelvin_; }
    // Whole hundreds, the quotient cut toward zero: 5050 gives 5000.
    static int wholeHundreds(int kelvin) { return kelvin / 100 * 100; }
    // The figure's text: "% 8ldK  ".
    static void formatKelvin(char (&text)[32], int kelvin);

private:
    framework::Ref<PartVexlorWhite> white_;
    framework::Ref<PartVexlorTemp> temperature_;
    int shownKelvin_ = 0;
    framework::Ref<toolkit::MultiLineLabel> label_;
};

}  // namespace converter::views
