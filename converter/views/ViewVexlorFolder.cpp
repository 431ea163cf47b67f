/*
 * Composes and runs the panel under the preview. `build` fills cell 0 with nested groups: the
 * five-value pixel readout, the histogram and the scale strip on the left, the destination-folder
 * group on the right, and below them the format and size lists with the two convert buttons. Four
 * of the controls get Handler commands bound to member functions, and `handlers_` keeps these for
 * the destructor. The selection callbacks write the choice into the development binding, the
 * preview worker's snapshot and the library's settings entry, then ask the preview pane to update.
 * The folder texts this file builds come from the queue's current file or a folder browser and end
 * in a backslash.
 */
#include "ViewVexlorFolder.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "AnchoredLayout.h"
#include "Buttons.h"
#include "Colour.h"
#include "FilledMarginWrapper.h"
#include "FolderBrowser.h"
#include "GC.h"
#include "GroupPanel.h"
#include "ImagePart.h"
#include "MultiLineLabel.h"
#include "OffsetLayout.h"
#include "PartVexlorFolder.h"
#include "PartVexlorHist.h"
#include "SelectionList.h"
#include "TextLabel.h"
#include "WinFile.h"
#include "WinImage.h"
#include "Wrapper.h"
#include "core/binding/RawDevelopContext.h"
#include "core/model/MainWindowVexlor.h"
#include "core/model/ModelCommandTable.h"
#include "core/model/ModelVexlor.h"
#include "core/settings/Parameter.h"
#include "core/viewapi/PartVexlorPreview.h"
#include "core/workers/FileQueueTask.h"
#include "core/workers/ThreadPreview.h"
#include "toolkit/Medium.h"

namespace converter::views {

namespace {

// Indexed by the colour-space index that showColourSpace accepts, 0 to 3.
constexpr int kColourSpaceNames[4] = {1363, 1360, 1361, 1362};
constexpr int kBlankXY = 1351;   // six blanks
constexpr int kBlankRGB = 1352;  // five blanks
constexpr int kScaleStrip = 163;

// The value label beside a caption: 14 pixels right of the caption's left
// edge, 44 wide and 18 high.
class BesideCaption : public framework::Layout {
public:
    explicit BesideCaption(framework::ComponentInterface* caption) : caption_(caption) {}
    // The caption's bounds are read at every layout, so the value follows its caption; e.g. a
    // caption whose left edge is 58 puts the value from 72 to 116.
    void childRect(framework::Rectangle& out, const framework::Rectangle&) override {
        const framework::Rectangle c = caption_->bounds();
        out = framework::Rectangle(c.left + 14, c.top, c.left + 58, c.top + 18);
    }

private:
    // A plain pointer; the caption is added to the same row just before this layout is made.
    framework::ComponentInterface* caption_;  // a sibling in the same group
};

// The format words by output mode, in list order.
constexpr std::uint32_t kModeZero[] = {format::kTiff16WithProfile, format::kJpegFine, format::kJpegNormal, format::kJpegBasic};
// Mode 2 has five entries. With the kWithoutSixteenBits library, formatWord uses kModeTwoEight,
// which starts at kTiff8, so the same index names a different format.
constexpr std::uint32_t kModeTwo[] = {format::kTiff16WithProfile, format::kTiff8, format::kJpegFine, format::kJpegNormal,
                                      format::kJpegBasic};
constexpr std::uint32_t kModeTwoEight[] = {format::kTiff8, format::kJpegFine, format::kJpegNormal, format::kJpegBasic};
constexpr char kWithoutSixteenBits[] = "RD0aded2.DLL";

}  // namespace

const framework::Key ViewVexlorFolder::self("ViewVexlorFolder::self");
const framework::Key ViewVexlorFolder::partHist("ViewVexlorFolder::partHist");
const framework::Key ViewVexlorFolder::partFolder("ViewVexlorFolder::partFolder");
const framework::Key ViewVexlorFolder::folderListKey("ViewVexlorFolder::folderList");
const framework::Key ViewVexlorFolder::labal1("ViewVexlorFolder::labal1");

// Steps by characters, not bytes: a lead byte and its trail byte are skipped together, so only a
// single-byte backslash at the end counts. A lead byte in the last position is read as a single
// byte. Empty text becomes one backslash, and C:\x becomes C:\x\.
void appendFinalBackslash(std::string& path) {
    bool endsInBackslash = false;
    for (std::size_t i = 0; i < path.size();) {
        const bool lead = IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size();
        endsInBackslash = !lead && path[i] == '\\';
        i += lead ? 2 : 1;
    }
    if (!endsInBackslash) path += '\\';
}

// A function-local static, so all folder views share one memory. Because it starts at -1, a first
// showPixel with a negative value is skipped as already shown, and that label keeps its initial
// blank text.
int* ViewVexlorFolder::shownValues() {
    static int values[5] = {-1, -1, -1, -1, -1};
    return values;
}

// Slots that build never filled are skipped. Each handler is detached first, so a command the
// table still holds does nothing, and it is then removed from the current model's table when there
// is one.
ViewVexlorFolder::~ViewVexlorFolder() {
    ModelVexlor* m = ModelVexlor::current();
    CommandTable* table = m ? m->commandTable() : nullptr;
    for (Registered& r : handlers_) {
        if (!r.handler) continue;
        r.handler->detach();
        if (table) table->remove(r.id, r.handler.get());
    }
}

// Always returns 1, whether or not an action ran; once detached, view_ is null and nothing is
// called.
int ViewVexlorFolder::Handler::action(framework::Object*) {
    if (view_ && action_) (view_->*action_)();
    return 1;
}

ViewVexlorFolder* ViewVexlorFolder::create(toolkit::LayoutPanel* parent, ModelVexlor* model) {
    return makeView<ViewVexlorFolder>([parent, model](ViewVexlorFolder& view) {
        view.setParentPanel(parent);
        view.setModel(model);
    });
}

void ViewVexlorFolder::build(framework::Object* parentWindow) {
    buildGuarded([this, parentWindow] {
        setCellCount(2, 0);
        const std::uint32_t colour = resolvedColour();
        ModelVexlor* m = model();
        // The native controls go under the model's main window when there is one, and under the
        // given window otherwise.
        framework::Object* window = m ? static_cast<framework::Object*>(m->mainWindowObject()) : nullptr;
        if (!window) window = parentWindow;
        auto label = [colour](int id, int alignment = 0) {
            toolkit::MultiLineLabel* l = toolkit::MultiLineLabel::create(id, alignment);
            l->setBackgroundColour(colour);
            return l;
        };
        auto margin = [colour](framework::ComponentInterface* c) { return groundWrapper(c, colour); };
        auto add = addHeld;
        auto fixed = [](framework::ComponentInterface* c) { return toolkit::FixedSizeWrapper::create(c, framework::Point()); };

        framework::Ref<toolkit::GroupPanel> outer(newGroup(colour));
        framework::Ref<toolkit::GroupPanel> upper(newGroup(colour));

        // The readout: captions with their value labels, two rows.
        framework::Ref<toolkit::GroupPanel> readout(newGroup(colour));
        framework::Ref<toolkit::GroupPanel> rowXY(newGroup(colour));
        framework::Ref<toolkit::GroupPanel> rowRGB(newGroup(colour));
        // One entry per readout value, in showPixel's order X, Y, R, G, B. X and Y sit in the
        // first row with the six-blank text, and R, G, B in the second row with the five-blank
        // text.
        struct Caption {
            toolkit::GroupPanel* row;
            int id, x, blank;
        } captions[5] = {{rowXY.get(), 1342, 0, kBlankXY},
                         {rowXY.get(), 1343, 58, kBlankXY},
                         {rowRGB.get(), 1344, 0, kBlankRGB},
                         {rowRGB.get(), 1345, 58, kBlankRGB},
                         {rowRGB.get(), 1346, 108, kBlankRGB}};
        for (int i = 0; i < 5; ++i) {
            toolkit::MultiLineLabel* caption = label(captions[i].id);
            add(captions[i].row, caption, anchored(captions[i].x, 0, 0, 0));
            // values_ keeps its own reference to each value label, and showPixel writes through
            // it.
            values_[i] = framework::Ref<toolkit::MultiLineLabel>(label(captions[i].blank, -28));
            add(captions[i].row, values_[i].get(), made(new (std::nothrow) BesideCaption(caption)));
        }
        add(readout.get(), fixed(rowXY.get()), anchored(0, 0, 168, 18));
        add(readout.get(), fixed(rowRGB.get()), anchored(0, 18, 168, 18));

        // The left block: readout, histogram, scale strip.
        framework::Ref<toolkit::GroupPanel> left(newGroup(colour));
        add(left.get(), margin(readout.get()), anchored(0, 0, 168, 36));
        histogram_ = framework::Ref<PartVexlorHist>(made(new (std::nothrow) PartVexlorHist));
        histogram_->initRangeFormat(this);
        add(left.get(), margin(histogram_.get()), anchored(0, 37, 164, 53));
        // A failing load is caught and the ImagePart gets null, so the build goes on without the
        // strip.
        framework::Image* strip = nullptr;
        try {
            strip = framework::loadImageResource(MAKEINTRESOURCEA(kScaleStrip));
        } catch (int) {
            strip = nullptr;  // the strip is decoration only
        }
        add(left.get(), margin(toolkit::ImagePart::create(strip)), anchored(0, 93, 164, 104));
        add(upper.get(), margin(left.get()), anchored(0, 0, 168, 106));

        // The destination-folder group.
        framework::Ref<toolkit::GroupPanel> destination(newGroup(colour));
        const framework::Rectangle modeRect(0, 0, 128, 0);
        // Entry 0 has the string kFolderMode (same folder) and entry 1 has kSpecifiedFolder.
        // onFolderModeSelected treats selection 0 as the same-folder case.
        folderList_ = made(toolkit::SelectionList::create(kFolderMode, &modeRect, window, nullptr));
        add(destination.get(), folderList_, anchored(4, 4, 0, 0));
        folderList_->addStringId(kFolderMode);
        folderList_->addStringId(kSpecifiedFolder);
        folderList_->select(0);
        const framework::Rectangle setRect(0, 0, 85, 0);
        toolkit::PushButton* set = made(toolkit::PushButton::create(kSetFolder, &setRect, window, nullptr));
        add(destination.get(), set, anchored(-85, 14, 0, 0));
        folderPart_ = framework::Ref<PartVexlorFolder>(made(new (std::nothrow) PartVexlorFolder));
        add(destination.get(), margin(folderPart_.get()), anchored(4, 46, 0, 0));
        framework::TitledPanelWrapper* titled = made(framework::createTitledPanel(destination.get(), 1492, 0, 0));
        add(upper.get(), titled, anchored(168, 0, -2, 106));
        add(outer.get(), upper.get(), anchored(0, 0, 0, 106));

        // The lower band: captions, the two lists, the two buttons.
        framework::Ref<toolkit::GroupPanel> lower(newGroup(colour));
        framework::Ref<toolkit::GroupPanel> captionGroup(newGroup(colour));
        add(captionGroup.get(), label(0), anchored(0, 0, 0, 4));
        add(captionGroup.get(), label(1377), anchored(0, 4, 0, 0));
        colourSpaceLabel_ = label(0);
        add(captionGroup.get(), colourSpaceLabel_, anchored(24, 20, 0, 0));
        sizeCaption_ = label(1365);
        add(captionGroup.get(), sizeCaption_, anchored(0, 40, 164, 0));
        add(lower.get(), fixed(captionGroup.get()), made(new (std::nothrow) toolkit::OffsetLayout(0, -10)));
        const framework::Rectangle listRect(0, 0, 170, 0);
        formatList_ = made(toolkit::SelectionList::create(kFormatList, &listRect, window, nullptr));
        add(lower.get(), formatList_, anchored(140, 8, 0, 0));
        // Each list starts with one empty string as its only entry.
        formatList_->addString("");
        sizeList_ = made(toolkit::SelectionList::create(kSizeList, &listRect, window, nullptr));
        add(lower.get(), sizeList_, anchored(140, 40, 0, 0));
        sizeList_->addString("");
        const framework::Rectangle buttonRect(0, 0, 110, 0);
        toolkit::PushButton* convert = made(toolkit::PushButton::create(kConvert, &buttonRect, window, nullptr));
        add(lower.get(), convert, anchored(-120, 8, 0, 0));
        toolkit::PushButton* convertAll = made(toolkit::PushButton::create(kConvertAll, &buttonRect, window, nullptr));
        add(lower.get(), convertAll, anchored(-120, 40, 0, 0));
        add(outer.get(), margin(lower.get()), anchored(0, 107, 0, 0));

        // The commands of the controls.
        const struct {
            int id;
            Handler::Action action;
            framework::Object* control;
        } commands[4] = {{kSizeList, &ViewVexlorFolder::onSizeSelected, sizeList_},
                         {kFormatList, &ViewVexlorFolder::onFormatSelected, formatList_},
                         {kFolderMode, &ViewVexlorFolder::onFolderModeSelected, folderList_},
                         {kSetFolder, &ViewVexlorFolder::onSetFolder, set}};
        for (int i = 0; i < 4; ++i) {
            // The same Ref is stored in handlers_, so the view keeps a count on each handler and
            // can detach and remove it later.
            framework::Ref<Handler> handler(made(new (std::nothrow) Handler(this, commands[i].action)));
            registerOptionControl(commands[i].id, handler.get(), commands[i].control);
            handlers_[i].id = commands[i].id;
            handlers_[i].handler = handler;
        }
        // The convert buttons are registered without a handler of this view.
        registerOptionControl(kConvert, nullptr, convert);
        registerOptionControl(kConvertAll, nullptr, convertAll);

        setCell(0, outer.get(), 4);
    });
}

void ViewVexlorFolder::setFolderText(const char* text) {
    if (folderPart_) folderPart_->setText(text);
}

std::string ViewVexlorFolder::folderText() { return folderPart_ ? folderPart_->text() : std::string(); }

void ViewVexlorFolder::showColourSpace(int index) {
    // Indexes outside 0 to 3 are ignored; after the text changes, the view is laid out again over
    // its bounds.
    if (!colourSpaceLabel_ || index < 0 || index > 3) return;
    // A string id as every caption takes it: the loader's entry (id + 1000)
    // where there is one, else the entry of the id itself.
    colourSpaceLabel_->setText(toolkit::TextLabel().setStringId(kColourSpaceNames[index]).text());
    layout(bounds(), 1);
}

void ViewVexlorFolder::showPixel(int x, int y, int r, int g, int b) {
    // Example: (10, 20, 255, 0, 0) after (10, 20, 250, 0, 0) rewrites and invalidates only the R
    // label, then stores 255 in shown[2].
    const int values[5] = {x, y, r, g, b};
    int* shown = shownValues();
    for (int i = 0; i < 5; ++i) {
        if (values[i] == shown[i]) continue;
        char text[32];
        if (values[i] < 0) std::snprintf(text, sizeof text, i < 2 ? "       " : "     ");
        else std::snprintf(text, sizeof text, i < 2 ? " % 4d" : " % 3d", values[i]);
        if (toolkit::MultiLineLabel* label = values_[i].get()) {
            label->setText(text);
            label->invalidateRect(label->bounds());
        }
        shown[i] = values[i];
    }
}

// Examples: mode 0, index 1 gives kJpegFine. Mode 2, index 0 gives kTiff16WithProfile, or kTiff8
// with the kWithoutSixteenBits library. Mode 1 gives the same word for any index of 0 or more.
// Another mode, a negative index or an index past the row gives 0.
std::uint32_t ViewVexlorFolder::formatWord(int mode, int index, const char* library) {
    if (index < 0) return 0;
    const auto pick = [index](const std::uint32_t* row, int n) { return index < n ? row[index] : 0u; };
    switch (mode) {
        case 0: return pick(kModeZero, 4);
        case 1: return format::kTiff16WithProfile;
        case 2:
            if (library && std::strcmp(library, kWithoutSixteenBits) == 0) return pick(kModeTwoEight, 4);
            return pick(kModeTwo, 5);
        default: return 0;
    }
}

bool ViewVexlorFolder::selectOutputFormat(int mode, int index) {
    const std::uint32_t word = formatWord(mode, index, RawDevelopContext::libraryName());
    if (!word) return false;
    // The file kind is derived from the word, and the pair is written together to the binding and
    // to the snapshot.
    const std::uint16_t kind = format::fileKindOf(word);
    if (RawDevelopContext* binding = RawDevelopContext::instance()) {
        binding->currentParams().outputFormat = word;
        binding->currentParams().outputFileKind = kind;
    }
    // The preview worker's snapshot gets the same pair, and the preview pane is asked to update
    // from it.
    if (ThreadPreview* worker = ThreadPreview::instance())
        if (DevelopParams* snapshot = worker->readSnapshot()) {
            snapshot->outputFormat = word;
            snapshot->outputFileKind = kind;
            ModelVexlor* m = model();
            if (converter::PartVexlorPreview* pane = m ? m->previewPart() : nullptr) pane->requestUpdate(snapshot, false);
        }
    // Only the word, not the kind, goes into the settings entry named after the bound library.
    if (Parameter* parameter = currentParameter())
        if (const char* library = RawDevelopContext::libraryName())
            if (ParameterEntry* entry = parameter->findEntryByName(library)) entry->outFormat = word;
    return true;
}

// The output mode comes from the bound library's settings entry. Without a parameter set, library
// name, entry or list, the choice is ignored; a negative selection makes formatWord give 0, so
// nothing changes.
void ViewVexlorFolder::onFormatSelected() {
    Parameter* parameter = currentParameter();
    const char* library = RawDevelopContext::libraryName();
    ParameterEntry* entry = parameter && library ? parameter->findEntryByName(library) : nullptr;
    if (!entry || !formatList_) return;
    selectOutputFormat(entry->mode, formatList_->selection());
}

// Needs the preview worker's snapshot and ignores a negative selection. The index is narrowed to
// 16 bits for both the snapshot and the binding.
void ViewVexlorFolder::onSizeSelected() {
    ThreadPreview* worker = ThreadPreview::instance();
    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    if (!snapshot || !sizeList_) return;
    const int index = sizeList_->selection();
    if (index < 0) return;
    snapshot->outputSizeIndex = static_cast<std::uint16_t>(index);
    if (RawDevelopContext* binding = RawDevelopContext::instance())
        binding->setOutputSizeIndex(static_cast<std::uint16_t>(index));
    ModelVexlor* m = model();
    if (converter::PartVexlorPreview* pane = m ? m->previewPart() : nullptr) pane->requestUpdate(snapshot, false);
}

// The path is read from the WinFile spec of the queue's held entry; without an entry, file, spec
// or path the answer is empty.
std::string ViewVexlorFolder::currentFileFolder() {
    FileQueueTask* queue = FileQueueTask::instance();
    framework::Ref<toolkit::Medium> entry = queue ? queue->heldEntry() : framework::Ref<toolkit::Medium>();
    framework::File* file = entry ? entry->file() : nullptr;
    auto* spec = framework::lookupAs<framework::WinFile::Spec>(file, framework::WinFile::spec);
    if (!spec || !spec->path()) return std::string();
    std::string path = spec->path();
    // The directory part: up to the last backslash that is not a trail byte.
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < path.size();) {
        const bool lead = IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size();
        if (!lead && path[i] == '\\') cut = i;
        i += lead ? 2 : 1;
    }
    if (cut == std::string::npos) return std::string();
    path.resize(cut);
    appendFinalBackslash(path);
    return path;
}

// Selection 0 disables Set and always refills the text from the current file's folder. Any other
// selection enables Set and refills only when the text is shorter than two characters, so a folder
// already chosen is kept. An empty folder never overwrites the text.
void ViewVexlorFolder::onFolderModeSelected() {
    ModelVexlor* m = ModelVexlor::current();
    if (!m || !folderPart_ || !FileQueueTask::instance() || !folderList_) return;
    auto* set = dynamic_cast<toolkit::ControlItem*>(m->findControl(kSetFolder));
    if (folderList_->selection() == 0) {
        if (set) set->setEnabled(0, 1);
        const std::string folder = currentFileFolder();
        if (!folder.empty()) folderPart_->setText(folder.c_str());
    } else {
        if (set) set->setEnabled(1, 1);
        if (folderPart_->text().size() < 2) {
            const std::string folder = currentFileFolder();
            if (!folder.empty()) folderPart_->setText(folder.c_str());
        }
    }
}

void ViewVexlorFolder::onSetFolder() {
    FileQueueTask* queue = FileQueueTask::instance();
    framework::Ref<toolkit::Medium> entry = queue ? queue->heldEntry() : framework::Ref<toolkit::Medium>();
    if (!entry || !folderPart_) return;
    ModelVexlor* m = model();
    framework::Object* owner = m ? static_cast<framework::Object*>(m->mainWindowObject()) : nullptr;
    // The browser starts from the held entry's file and is owned by the model's main window when
    // there is one.
    framework::Ref<framework::File> chosen(framework::browseForFolder(entry->file(), owner));
    auto* spec = framework::lookupAs<framework::WinFile::Spec>(chosen.get(), framework::WinFile::spec);
    // A result without a WinFile spec or path leaves the folder text unchanged.
    if (!spec || !spec->path()) return;
    std::string path = spec->path();
    appendFinalBackslash(path);
    folderPart_->setText(path.c_str());
}

// The clip is erased in the resolved colour before the children draw, so areas no child covers
// show the ground.
void ViewVexlorFolder::draw(framework::GC& gc) {
    gc.setBackground(framework::Colour(resolvedColour()));
    gc.eraseRect(gc.clipBounds());
    toolkit::LayoutPanel::draw(gc);
}

bool ViewVexlorFolder::drawBackground(framework::GC& gc) {
    return eraseGround(gc);
}

void* ViewVexlorFolder::lookup(const framework::Key& key) {
    if (key == self) return this;
    if (key == partHist) return histogram_.get();
    if (key == partFolder) return folderPart_.get();
    if (key == folderListKey) return folderList_;
    // labal1 answers the output-size caption.
    if (key == labal1) return sizeCaption_;
    return toolkit::LayoutPanel::lookup(key);
}

}  // namespace converter::views
