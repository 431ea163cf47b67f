// The folder view: the output format table and what a choice writes, the
// pixel readout, the destination modes, the folder text box, and the view
// built by the root.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "BindingFixture.h"
#include "ControlItem.h"
#include "DialogDriver.h"
#include "ModelCommandTable.h"
#include "MultiLineLabel.h"
#include "FileQueueTask.h"
#include "Parameter.h"
#include "SelectionList.h"
#include "TextLabel.h"
#include "ViewsFixture.h"
#include "views/PartVexlorFolder.h"
#include "views/PartVexlorHist.h"
#include "views/ViewVexlorFolder.h"
#include "views/ViewVexlorRoot.h"

namespace converter::views::test {
namespace {

using frameworktest::DibCanvas;

// The text of the item selected in the folder browser's tree, or "".
std::string selectedTreeText(HWND browser) {
    HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
    HTREEITEM item = tree ? TreeView_GetSelection(tree) : nullptr;
    if (!item) return std::string();
    char text[MAX_PATH] = {};
    TVITEMA data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof text;
    return SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data)) ? std::string(text) : std::string();
}

// A control's native window in the client coordinates of its parent.
Rect nativeRect(framework::Object* control) {
    auto* item = dynamic_cast<toolkit::ControlItem*>(control);
    if (!item || !item->handle()) return Rect();
    RECT r{};
    GetWindowRect(item->handle(), &r);
    MapWindowPoints(nullptr, GetParent(item->handle()), reinterpret_cast<POINT*>(&r), 2);
    return Rect(r.left, r.top, r.right, r.bottom);
}

class FolderView : public ViewsTest {
public:
    FolderView() {
        app.registerEntity(settings.get(), Parameter::self);
        int* shown = ViewVexlorFolder::shownValues();
        for (int i = 0; i < 5; ++i) shown[i] = -1;
    }
    ~FolderView() override { app.unregisterEntity(settings.get()); }

    // A built folder view of its own (not the root's).
    framework::Ref<ViewVexlorFolder> builtView(framework::Object* window = nullptr) {
        framework::Ref<ViewVexlorFolder> view(ViewVexlorFolder::create(nullptr, model));
        view->setBackgroundColour(0x808080);
        view->build(window);
        return view;
    }
    std::string labelText(ViewVexlorFolder& view, int index) {
        toolkit::MultiLineLabel* label = view.valueLabel(index);
        return label ? std::string(label->textLabel().text()) : std::string("?");
    }

    framework::Ref<Parameter> settings{new Parameter("Software\\QvrTests\\FolderViewUnused\\")};
};

TEST_F(FolderView, FormatWordsByModeIndexAndLibrary) {
    const char* other = "RD0ADF36.DLL";
    const char* eight = "RD0aded2.DLL";
    const struct {
        int mode, index;
        const char* library;
        std::uint32_t word;
    } cases[] = {
        {0, 0, other, 0xC0000001}, {0, 1, other, 0x40000002}, {0, 3, other, 0x40000004}, {0, 4, other, 0},
        {1, 0, other, 0xC0000001}, {1, 7, other, 0xC0000001},
        {2, 0, other, 0xC0000001}, {2, 1, other, 0x40000000}, {2, 4, other, 0x40000004}, {2, 5, other, 0},
        {2, 0, eight, 0x40000000}, {2, 3, eight, 0x40000004}, {2, 4, eight, 0},
        {2, 0, "RD0ADED2.DLL", 0xC0000001},  // compared case-sensitively
        {3, 0, other, 0}, {-1, 0, other, 0}, {0, -1, other, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewVexlorFolder::formatWord(c.mode, c.index, c.library), c.word)
            << "mode " << c.mode << " index " << c.index << " " << c.library;
}

TEST_F(FolderView, AFormatChoiceReachesTheBindingTheSnapshotAndTheSettingsEntry) {
    ASSERT_TRUE(program.placeFake("entries = sRGB EX/0/;\n"));
    RawDevelopContext& binding = program.context();
    ASSERT_EQ(0, binding.setLibraryName(converter::test::kFakeName));
    ParameterEntry* entry = settings->addEntry(converter::test::kFakeName);
    attachViews();
    framework::Ref<ViewVexlorFolder> view(ViewVexlorFolder::create(nullptr, model));
    DevelopParams* snapshot = worker.readSnapshot();

    EXPECT_TRUE(view->selectOutputFormat(0, 2));
    EXPECT_EQ(binding.currentParams().outputFormat, 0x40000003u);
    EXPECT_EQ(binding.currentParams().outputFileKind, 1);
    EXPECT_EQ(snapshot->outputFormat, 0x40000003u);
    EXPECT_EQ(snapshot->outputFileKind, 1);
    EXPECT_EQ(entry->outFormat, 0x40000003u);
    EXPECT_EQ(log.count("requestUpdate"), 1) << "a new preview";

    EXPECT_TRUE(view->selectOutputFormat(2, 1));
    EXPECT_EQ(snapshot->outputFileKind, 0);
    EXPECT_EQ(entry->outFormat, 0x40000000u);

    EXPECT_FALSE(view->selectOutputFormat(0, 4));
    EXPECT_FALSE(view->selectOutputFormat(5, 0));
    EXPECT_EQ(binding.currentParams().outputFormat, 0x40000000u) << "unchanged";
    EXPECT_EQ(entry->outFormat, 0x40000000u);
    EXPECT_EQ(log.count("requestUpdate"), 2);
}

TEST_F(FolderView, ThePixelReadoutShowsChangedValuesOnly) {
    FrameWindow frame;
    framework::Ref<ViewVexlorFolder> view = builtView();
    const std::string blankXY = labelText(*view, 0), blankRGB = labelText(*view, 2);

    view->showPixel(-1, -1, -1, -1, -1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(labelText(*view, i), i < 2 ? blankXY : blankRGB) << "nothing new at start";

    view->showPixel(10, 20, 255, 0, 7);
    const char* shown[] = {"   10", "   20", "  255", "   0", "   7"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(labelText(*view, i), shown[i]) << i;

    view->showPixel(12, 20, 255, 0, 7);
    EXPECT_EQ(labelText(*view, 0), "   12");
    view->valueLabel(1)->setText("marked");
    view->showPixel(12, 20, -1, 0, 7);
    EXPECT_EQ(labelText(*view, 1), "marked") << "a repeated value is not set again";
    EXPECT_EQ(labelText(*view, 2), "     ") << "a negative value shows blanks";
    view->showPixel(-1, 20, -1, 0, 7);
    EXPECT_EQ(labelText(*view, 0), "       ");
}

TEST_F(FolderView, FolderModesShowTheCurrentFilesFolderWhenNeeded) {
    FrameWindow frame;
    framework::Ref<ViewVexlorFolder> view = builtView(frame.window.get());
    ASSERT_NE(view->folderList(), nullptr);
    ASSERT_EQ(view->folderList()->count(), 2);
    ModelVexlor::Views views;
    views.folder = view.get();
    views.destinationFolder = view->folderPart();
    model->attachViews(views);

    FileQueueTask task;
    queue("CURRENT.QVR");
    ASSERT_EQ(model->entryCount(), 1);
    task.holdEntry(model->entryAt(0));
    std::string expected = files.file("CURRENT.QVR");
    expected.resize(expected.rfind('\\') + 1);

    auto* set = dynamic_cast<toolkit::ControlItem*>(model->findControl(ViewVexlorFolder::kSetFolder));
    ASSERT_NE(set, nullptr);

    // "Specified folder" with an empty text: the current file's folder.
    view->folderList()->select(1);
    view->onFolderModeSelected();
    EXPECT_EQ(view->folderText(), expected);
    EXPECT_TRUE(set->isEnabled());
    // With a folder shown: kept.
    view->setFolderText("D:\\Chosen\\");
    view->onFolderModeSelected();
    EXPECT_EQ(view->folderText(), "D:\\Chosen\\");
    // "Same folder": the current file's folder again.
    view->folderList()->select(0);
    view->onFolderModeSelected();
    EXPECT_EQ(view->folderText(), expected);
    EXPECT_FALSE(set->isEnabled());
}

TEST_F(FolderView, TheFolderBoxElidesALongTextOverItsLines) {
    framework::Ref<PartVexlorFolder> part(new PartVexlorFolder);
    DibCanvas canvas(150, 40, 0x00FF00);
    ScreenContainer place(Point(150, 40), canvas.dc());
    part->setContainer(&place);
    std::string text = "C:\\Pictures\\";
    for (int i = 0; i < 20; ++i) text += "Folder" + std::to_string(i) + "\\";
    part->setText(text.c_str());
    EXPECT_EQ(part->text(), text);
    FixedFontGC gc(canvas.dc());
    part->draw(gc);
    // 13-pixel lines in 40 - 4: two lines of about (150 - 7) / 7 characters.
    ASSERT_EQ(part->drawnLineCount(), 2);
    const std::string shown = part->drawnLine(0) + part->drawnLine(1);
    EXPECT_EQ(shown.substr(0, 16), "C:\\Picture......");
    EXPECT_EQ(shown.substr(shown.size() - 9), "Folder19\\");
    EXPECT_EQ(canvas.pixel(0, 20), 0x404040u);
    EXPECT_EQ(canvas.pixel(149, 1), 0xC0C0C0u);
    EXPECT_EQ(canvas.pixel(75, 39), 0xC0C0C0u);
}

TEST_F(FolderView, TheRootBuildsTheFolderViewAndAnswersItsParts) {
    FrameWindow frame;  // the parent of the list's native window
    model->setWindow(frame.window.get());  // and of the settings panel's controls
    framework::Ref<ViewVexlorRoot> root(ViewVexlorRoot::create(nullptr, model));
    try { root->build(); } catch (int code) { FAIL() << "build threw " << code; }
    ASSERT_NE(root->folder(), nullptr);
    EXPECT_EQ(model->folderView(), root->folderView());
    EXPECT_NE(model->histogramPart(), nullptr);
    EXPECT_EQ(model->destinationFolderPart(), root->destinationFolderPart());
    EXPECT_EQ(root->folder()->lookup(ViewVexlorFolder::partHist), static_cast<void*>(root->folder()->histogram()));
    EXPECT_EQ(root->folder()->histogram()->owner(), static_cast<framework::Object*>(root->folder()));
    root->closeViews();
    model->setWindow(nullptr);
}

TEST_F(FolderView, TheControlsOfA440By200ViewSitWhereTheBuildPlacesThem) {
    FrameWindow frame;
    framework::Ref<ViewVexlorFolder> view = builtView(frame.window.get());
    frame.window->setRoot(view.get());
    view->layout(Rect(0, 0, 440, 200), 1);
    // The upper band is 106 high; the lower band starts at 107.  The
    // destination group spans 168-438 and its frame with the caption leaves
    // the inside (174, 14)-(433, 101).  The lists and buttons keep their
    // own heights.
    const struct {
        int id;
        Rect rect;
    } controls[] = {
        {ViewVexlorFolder::kFolderMode, Rect(178, 18, 306, 39)},   // (4, 4), 128 wide
        {ViewVexlorFolder::kSetFolder, Rect(348, 28, 433, 51)},    // (-85, 14), 85 wide
        {ViewVexlorFolder::kFormatList, Rect(140, 115, 310, 136)}, // (140, 8), 170 wide
        {ViewVexlorFolder::kSizeList, Rect(140, 147, 310, 168)},   // (140, 40)
        {ViewVexlorFolder::kConvert, Rect(320, 115, 430, 138)},    // (-120, 8), 110 wide
        {ViewVexlorFolder::kConvertAll, Rect(320, 147, 430, 170)}, // (-120, 40)
    };
    for (const auto& c : controls) EXPECT_EQ(nativeRect(model->findControl(c.id)), c.rect) << c.id;

    // The parts, in their wrappers: the histogram 164 x 53, the folder box
    // from (4, 46) of the inside to its corner.
    EXPECT_EQ(view->histogram()->bounds(), Rect(0, 0, 164, 53));
    EXPECT_EQ(view->folderPart()->bounds(), Rect(0, 0, 255, 41));
    // The caption group ends 10 pixels before the lower band's right edge:
    // the colour space's name runs from 24 to 430.
    EXPECT_EQ(view->colourSpaceLabel()->bounds(), Rect(24, 20, 430, 93));
    EXPECT_EQ(view->sizeCaption()->bounds().left, 0);
    EXPECT_EQ(view->sizeCaption()->bounds().top, 40);
    // The readout's value labels 14 pixels right of their captions.
    const int valueLeft[5] = {14, 72, 14, 72, 122};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(view->valueLabel(i)->bounds().left, valueLeft[i]) << i;
}

// The line under the format list names the colour space chosen for the file,
// from the view's own string table.
TEST_F(FolderView, TheColourSpaceLineNamesTheChosenSpace) {
    FrameWindow frame;
    framework::Ref<ViewVexlorFolder> view = builtView(frame.window.get());
    const char* const names[4] = {"-                   ", "Adobe RGB(1998)     ", "Pellora RGB 1.8     ",
                                  "sRGB IEC61966-2.1   "};
    auto shown = [&] { return std::string(view->colourSpaceLabel()->textLabel().text()); };
    for (int index : {1, 2, 3, 0, 3}) {
        view->showColourSpace(index);
        EXPECT_EQ(shown(), names[index]) << index;
    }
    // An index outside the table leaves the line as it was.
    for (int index : {-1, 4}) {
        view->showColourSpace(index);
        EXPECT_EQ(shown(), names[3]) << index;
    }
}

TEST_F(FolderView, SetOpensTheFolderBrowserAtTheCurrentFileAndShowsThePickedFolder) {
    INITCOMMONCONTROLSEX common{sizeof common, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&common);
    FrameWindow frame;
    framework::Ref<ViewVexlorFolder> view = builtView(frame.window.get());
    // The browser is shown the file's folder: away from the temporary folder.
    testkit::ScratchDir quiet(testkit::quietRoot());
    ASSERT_TRUE(quiet.ok());
    FileQueueTask task;
    {
        const std::string path = quiet.write("CURRENT.QVR", std::vector<std::uint8_t>());
        framework::Ref<framework::File> file(framework::WinFile::create(path.c_str()));
        model->queueFile(file.get(), -1);
        UiThreadCalls::runPending();
    }
    ASSERT_EQ(model->entryCount(), 1);
    task.holdEntry(model->entryAt(0));
    const std::string folderName = quiet.path().substr(quiet.path().rfind('\\') + 1);
    // The frame windows of earlier tests leave the quit message the last
    // window posts when it goes; the browser's own loop would end on it.
    MSG quit;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }

    const struct {
        int button;
        const char* before;
        std::string after;
    } cases[] = {
        {IDOK, "D:\\Before\\", quiet.path() + "\\"},
        {IDCANCEL, "D:\\Kept\\", "D:\\Kept\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        view->setFolderText(c.before);
        // Answered once the browser has selected the start folder (the
        // file's), which it does after it shows; the selection is asked for
        // again now and then in case the browser's tree was not filled yet.
        int polls = 0;
        frameworktest::WhenDialogShown answer(
            [&](HWND browser) {
                PostMessageA(browser, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(browser, c.button)));
            },
            nullptr,
            [&](HWND browser) {
                if (selectedTreeText(browser) == folderName) return true;
                if (++polls % 100 == 0)
                    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(quiet.path().c_str()));
                return false;
            });
        frameworktest::DialogWatchdog watchdog;
        model->commandTable()->perform(ViewVexlorFolder::kSetFolder, nullptr);
        EXPECT_TRUE(answer.ran());
        EXPECT_EQ(view->folderText(), c.after);
    }
    task.holdEntry(nullptr);
}

TEST_F(FolderView, TheViewsCommandsOutliveItSafely) {
    framework::Ref<ViewVexlorFolder::Handler> kept;
    {
        FrameWindow frame;
        model->setWindow(frame.window.get());
        framework::Ref<ViewVexlorRoot> root(ViewVexlorRoot::create(nullptr, model));
        root->build();
        kept = framework::Ref<ViewVexlorFolder::Handler>(
            dynamic_cast<ViewVexlorFolder::Handler*>(model->commandTable()->find(ViewVexlorFolder::kFolderMode)));
        root->closeViews();
        model->setWindow(nullptr);
        ASSERT_TRUE(kept);
    }
    // The root and its views are gone: their commands left the table, and
    // a handler somebody still holds does nothing.
    FileQueueTask task;
    queue("CURRENT.QVR");
    task.holdEntry(model->entryAt(0));
    for (int id : {ViewVexlorFolder::kSizeList, ViewVexlorFolder::kFormatList, ViewVexlorFolder::kFolderMode,
                   ViewVexlorFolder::kSetFolder}) {
        EXPECT_EQ(model->commandTable()->find(id), nullptr) << id;
        model->commandTable()->perform(id, nullptr);
    }
    EXPECT_EQ(kept->action(nullptr), 1);
    task.holdEntry(nullptr);
}

}  // namespace
}  // namespace converter::views::test
