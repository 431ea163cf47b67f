// The panel under the preview: the pixel readout (X, Y, R, G, B), the
// histogram with its scale strip, the destination-folder group (same or a
// chosen folder, "Set", the folder text), the destination file format list
// with the colour space's name, the output size list and the "Convert" and
// "Convert all" buttons.  It also turns a format choice into the output
// format word of the development parameters.
//
// Life cycle: the root view's builder makes it (`create`) and builds it once;
// the root holds it.  Threads: user-interface thread; the workers' folder
// texts and colour spaces come through the root's hand-off.
#pragma once

#include <cstdint>
#include <string>

#include "Ref.h"
#include "SimpleCommand.h"
#include "ViewVexlor.h"
#include "core/viewapi/ViewVexlorFolder.h"

namespace toolkit {
class MultiLineLabel;
class SelectionList;
class PushButton;
}  // namespace toolkit

namespace converter::views {

class PartVexlorFolder;
class PartVexlorHist;

class ViewVexlorFolder : public ViewVexlor, public converter::ViewVexlorFolder {
public:
    static const framework::Key self;        // "ViewVexlorFolder::self"
    static const framework::Key partHist;    // "ViewVexlorFolder::partHist"
    static const framework::Key partFolder;  // "ViewVexlorFolder::partFolder"
    static const framework::Key folderListKey;  // "ViewVexlorFolder::folderList"
    static const framework::Key labal1;      // "ViewVexlorFolder::labal1"

    // The ids of the controls, their commands and captions.
    enum : int {
        kSizeList = 1366,
        kConvert = 1370,
        kConvertAll = 1371,
        kFormatList = 1379,
        kFolderMode = 1493,
        kSpecifiedFolder = 1494,
        kSetFolder = 1495,
    };

    // A command whose action does nothing unless given one.  The model's
    // command table counts it and may outlive the view: the view detaches
    // its handlers when it goes, after which they do nothing.
    class Handler : public framework::SimpleCommand {
    public:
        using Action = void (ViewVexlorFolder::*)();
        Handler(ViewVexlorFolder* view, Action action) : view_(view), action_(action) {}
        int action(framework::Object*) override;
        void detach() { view_ = nullptr; }

    private:
        ViewVexlorFolder* view_;  // not counted; null once the view is gone
        Action action_;
    };

    ~ViewVexlorFolder() override;

    // The view of `parent` (its parent panel, grey through the root)
    // following `model`.  Fresh (count 0); throws -1 or 0 as every view.
    static ViewVexlorFolder* create(toolkit::LayoutPanel* parent, ModelVexlor* model);
    // Composes the panel; an int thrown empties cell 0 and is thrown on.
    // The native controls are children of the model's main window, else of
    // `window`.
    void build(framework::Object* window = nullptr);

    // converter::ViewVexlorFolder
    void setFolderText(const char* text) override;
    std::string folderText() override;
    void showColourSpace(int index) override;

    // The readout: values equal to the last shown are skipped; a negative
    // value shows blanks.
    void showPixel(int x, int y, int r, int g, int b);
    // The output format word of `index` in the format list of output mode
    // `mode`, with its JPEG flag, into the binding, the calling thread's
    // snapshot (then a new preview) and the library's settings entry; false
    // (nothing changed) for a pair outside the table.
    bool selectOutputFormat(int mode, int index);
    // The output format word of the pair, 0 when there is none; `library`
    // is the bound library's file name (compared case-sensitively).
    static std::uint32_t formatWord(int mode, int index, const char* library);

    void onSizeSelected();
    void onFormatSelected();
    void onFolderModeSelected();
    void onSetFolder();

    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC& gc) override;
    void* lookup(const framework::Key& key) override;

    PartVexlorHist* histogram() const { return histogram_.get(); }
    PartVexlorFolder* folderPart() const { return folderPart_.get(); }
    toolkit::SelectionList* folderList() const { return folderList_; }
    toolkit::SelectionList* formatList() const { return formatList_; }
    toolkit::SelectionList* sizeList() const { return sizeList_; }
    toolkit::MultiLineLabel* sizeCaption() const { return sizeCaption_; }
    toolkit::MultiLineLabel* colourSpaceLabel() const { return colourSpaceLabel_; }
    // The readout's labels: 0 X, 1 Y, 2 R, 3 G, 4 B.
    toolkit::MultiLineLabel* valueLabel(int index) const { return values_[index].get(); }
    // The readout's memory, shared by every folder view: -1 at start.
    static int* shownValues();

private:
    // The folder of the queue worker's current raw file, with a final
    // backslash; empty without one.
    std::string currentFileFolder();

    toolkit::MultiLineLabel* sizeCaption_ = nullptr;
    toolkit::SelectionList* folderList_ = nullptr;
    toolkit::SelectionList* formatList_ = nullptr;
    toolkit::SelectionList* sizeList_ = nullptr;
    toolkit::MultiLineLabel* colourSpaceLabel_ = nullptr;
    framework::Ref<PartVexlorHist> histogram_;
    framework::Ref<toolkit::MultiLineLabel> values_[5];
    framework::Ref<PartVexlorFolder> folderPart_;
    // The commands the builder registered, with their ids, taken back from
    // the model's table when the view goes.
    struct Registered {
        int id = 0;
        framework::Ref<Handler> handler;
    };
    Registered handlers_[4];
};

// Appends a backslash unless the text ends in one (a trail byte that looks
// like a backslash does not count).
void appendFinalBackslash(std::string& path);

}  // namespace converter::views
