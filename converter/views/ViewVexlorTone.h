// The tone group of the settings panel: the "Custom setting" box (1401), the
// choice between a standard curve (1402, with the curve list 1404) and a
// manual curve (1403), the Undo button (1407), the input and output levels
// under the pointer while the curve is edited, and, on the right, the tone-
// curve editor.  The model performs the controls' commands; the view only
// places them and keeps the two read-outs in step with the editor.
//
// The levels last shown are shared by every tone view, so that a read-out is
// written only when its level changes.
//
// Life cycle: the settings view makes it (`create`), builds it once and holds
// it.  User-interface thread only.
#pragma once

#include "Layout.h"
#include "Ref.h"
#include "ViewVexlor.h"

namespace framework {
class WinHwnd;
}
namespace toolkit {
class MultiLineLabel;
}

namespace converter::views {

class PartVexlorTone;

class ViewVexlorTone : public ViewVexlor {
public:
    static const framework::Key self;      // "ViewVexlorTone::self"
    static const framework::Key partTone;  // "ViewVexlorTone::partTone"

    enum : int {
        kCustom = 1401,
        kStandardCurve = 1402,
        kManualCurve = 1403,
        kCurveList = 1404,
        kOutputCaption = 1405,
        kInputCaption = 1406,
        kUndo = 1407,
        kBlankLevel = 1408,  // seven blanks
    };
    // The left column's width, the editor's place at the group's right edge.
    static constexpr int kColumnWidth = 250;
    static constexpr int kEditorLeft = -175, kEditorSide = 180;

    // The view of `owner` (the settings view, also its parent panel; may be
    // null) following `model`, not built.  Fresh (count 0); throws -1 or 0
    // as every view.
    static ViewVexlorTone* create(toolkit::LayoutPanel* owner, ModelVexlor* model);
    // Composes the group, "Standard curve" chosen; an int thrown empties
    // cell 0 and is thrown on.  The native controls are made under `parent`
    // when given, else under the model's main window (else `window`), and
    // filed in the model's tables.
    void build(framework::Object* window = nullptr, framework::WinHwnd* parent = nullptr);

    // The children, then (while the editor is editable) the read-outs of
    // the levels under the pointer.
    void draw(framework::GC& gc) override;
    // The view's colour over the clip; true.
    bool drawBackground(framework::GC& gc) override;
    void* lookup(const framework::Key& key) override;

    framework::Object* owner() const { return owner_; }
    PartVexlorTone* tonePart() const { return tone_.get(); }
    toolkit::MultiLineLabel* inputReadout() const { return input_.get(); }
    toolkit::MultiLineLabel* outputReadout() const { return output_.get(); }

    // A level's text: "% 4d" for 0 and above, else seven blanks.
    static void formatLevel(char (&text)[32], int level);
    // The input and output levels last shown by any tone view, -1 at start.
    static int* shownLevels();
    // The place of a read-out's value beside `caption` in `row`: from x 46
    // to the row's right edge, at the caption's top, 18 high.
    static framework::Rectangle readoutLayout(const framework::Rectangle& row,
                                              const framework::Rectangle& caption);

private:
    framework::Object* owner_ = nullptr;  // not counted
    framework::Ref<PartVexlorTone> tone_;
    framework::Ref<toolkit::MultiLineLabel> input_;
    framework::Ref<toolkit::MultiLineLabel> output_;
};

}  // namespace converter::views
