// The folder view: the output format table and what a choice writes, the
// pixel readout, the destination modes, the folder text box, and the view
// built by the root.
#include <gtest/gtest.h>
#include <windows.h>

#include "BindingFixture.h"
#include "ControlItem.h"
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
    framework::Ref<ViewVexlorRoot> root(ViewVexlorRoot::create(nullptr, model));
    try { root->build(); } catch (int code) { FAIL() << "build threw " << code; }
    ASSERT_NE(root->folder(), nullptr);
    EXPECT_EQ(model->folderView(), root->folderView());
    EXPECT_NE(model->histogramPart(), nullptr);
    EXPECT_EQ(model->destinationFolderPart(), root->destinationFolderPart());
    EXPECT_EQ(root->folder()->lookup(ViewVexlorFolder::partHist), static_cast<void*>(root->folder()->histogram()));
    EXPECT_EQ(root->folder()->histogram()->owner(), static_cast<framework::Object*>(root->folder()));
    root->closeViews();
}

}  // namespace
}  // namespace converter::views::test
