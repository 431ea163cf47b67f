// The internal viewer's model and view: filling from a medium object,
// overlays (set, committed, removed, moved, previewed and drawn), saving and
// the close confirmation answered from the dialog's own loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Application.h"
#include "ButtonWatchdog.h"
#include "CommandTable.h"
#include "ContainerWindow.h"
#include "DateTexts.h"
#include "DialogDriver.h"
#include "DibCanvas.h"
#include "Event.h"
#include "FileFacts.h"
#include "ImageViewSupport.h"
#include "InternalImageView.h"
#include "InternalViewer.h"
#include "ScriptedInput.h"
#include "SimpleCommand.h"
#include "TextLabel.h"
#include "BaselineJpeg.h"
#include "ViewerTestSupport.h"

using framework::Ref;
using toolkit::ByteImage;
using toolkit::InternalImageView;
using toolkit::InternalViewer;
using viewertest::PictureFile;
using viewertest::Point;
using viewertest::Rect;

namespace {

// Every pixel check on an untouched spot compares against this value, so those checks assume the
// test picture is filled with it; the first test passes it to flatPicture itself.
constexpr std::uint32_t kGrey = 0x808080;

// Records the aspects a model reports.
class AspectRecorder : public framework::Dependent {
public:
    // Appends each reported aspect in order, so a test can compare the whole sequence; tests clear
    // the vector before the step they want to observe.
    void changed(const framework::Key& aspect) override { aspects.push_back(aspect.text()); }
    std::vector<std::string> aspects;
};

// Builds a mask of `size` with every byte set to `value`. Callers wrap the result in a Ref. The
// tests use 255 for a mask that covers fully and 128 for a half blend.
ByteImage* maskOf(Point size, std::uint8_t value) {
    ByteImage* mask = ByteImage::create(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) mask->row(y)[x] = value;
    return mask;
}

// A viewer filled from a picture file.
struct Viewer {
    // The constructor body runs after both members exist, so setMedium can read the file's object.
    // The viewer starts filled, and its image is the object's picture.
    explicit Viewer(const char* name = "PICT0001.JPG", bool writable = true) : file(name, writable) {
        viewer->setMedium(*file.object);
    }
    // Reads the image part's current image, so after a commit it shows the blended pixels.
    toolkit::RgbImage* image() { return viewer->imagePart().image(); }
    // Declared before `viewer`, so the viewer is released first and the file it was filled from
    // outlives it.
    PictureFile file;
    Ref<InternalViewer> viewer{new InternalViewer};
};

}  // namespace

// Covers two sources. In the first case, the Exif date and 180 dpi override the picture's 300. In
// the second, no Exif data is given (empty date, dpi 0), so the date comes from the file's
// modified time and the resolution falls back to 300.
TEST(InternalViewer, SetMediumFillsTitleTextsDateAndResolution) {
    const struct {
        const char* what;
        const char* taken;  // DateTimeOriginal, or ""
        std::uint32_t exifDpi;
        int pictureDpi;
        std::uint32_t expectedDpi;
    } cases[] = {
        {"date taken and resolution from the Exif lists", "2024:05:06 07:08:09", 180, 300, 180},
        {"the file's time and the picture's resolution", "", 0, 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The date and dpi are set on the object before setMedium, because the viewer reads them
        // while filling.
        PictureFile f("PICT0002.JPG", true, viewertest::flatPicture(Point(200, 150), kGrey, c.pictureDpi));
        f.object->dateTaken = c.taken;
        f.object->dpi = c.exifDpi;
        Ref<InternalViewer> viewer(new InternalViewer);
        viewer->setMedium(*f.object);
        EXPECT_STREQ(viewer->titlePart().title(), "PICT0002.JPG");
        toolkit::TextLabel line;
        // The subtitle is compared with the medium's own info line. The EXPECT_FALSE keeps two
        // empty texts from passing as equal.
        f.medium->infoLine(line);
        EXPECT_FALSE(line.empty());
        EXPECT_STREQ(viewer->titlePart().subtitle(), line.text());
        char date[65] = {};
        // The expected date is built with the same formatter the viewer is expected to use. The
        // check that follows makes sure it produced text, so an empty result on both sides cannot
        // pass.
        if (*c.taken)
            framework::formatExifDateTime(c.taken, date, sizeof date);
        else
            framework::formatDateTime(framework::fileModifiedTime(*f.object->file()), date, sizeof date);
        EXPECT_NE(date[0], 0);
        EXPECT_STREQ(viewer->dateText(), date);
        const codec::ExifEx::Resolution r = viewer->exif().resolution(true);
        EXPECT_EQ(r.x, c.expectedDpi);
        EXPECT_EQ(r.y, c.expectedDpi);
        EXPECT_EQ(viewer->imagePart().image(), f.object->heldImage());
        EXPECT_EQ(viewer->clipPart().minimumSize(), Point(160, 120));
        EXPECT_EQ(viewer->file(), f.object->file());
        EXPECT_EQ(viewer->isModified(), 0) << "the file's own picture is no change";
    }
}

TEST(InternalViewer, AMediumWithoutImageThrows) {
    PictureFile f;
    // The object is made with a null image. setMedium must throw int -1; ADD_FAILURE is reached
    // only if nothing is thrown.
    Ref<viewertest::PictureObject> empty(new viewertest::PictureObject(f.medium.get(), f.object->file(), nullptr, true));
    Ref<InternalViewer> viewer(new InternalViewer);
    try {
        viewer->setMedium(*empty);
        ADD_FAILURE() << "no image";
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
}

TEST(InternalViewer, ExifBlockTakesEveryListOfTheFileNotTheSummary) {
    // Builds one Exif field. `values` holds numeric entries and `text` the ASCII content, and both
    // are moved in.
    auto field = [](std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values, std::string text = "") {
        testkit::ExifField f;
        f.tag = tag;
        f.type = type;
        f.values = std::move(values);
        f.text = std::move(text);
        return f;
    };
    // The maker note is encoded first. Its bytes then become the UNDEFINED values of tag 0x927C,
    // one value per byte, inside the Exif IFD.
    const std::vector<std::uint8_t> note = testkit::buildMakerNote(
        {field(0x1000, testkit::kExifAscii, {}, "FINE   "), field(0x1001, testkit::kExifShort, {2})});
    testkit::ExifBlockSpec spec;
    spec.ifd0 = {field(0x10F, testkit::kExifAscii, {}, "QUORIVAN"), field(0x112, testkit::kExifShort, {6})};
    spec.exifIfd = {field(0x8822, testkit::kExifShort, {3}), field(0x9003, testkit::kExifAscii, {}, "2024:05:06 07:08:09"),
                    field(0x927C, testkit::kExifUndefined, std::vector<std::uint32_t>(note.begin(), note.end()))};
    spec.gps = {field(0, testkit::kExifByte, {2, 2, 0, 0})};
    testkit::JpegImageSpec picture;
    picture.width = 16;
    picture.height = 8;
    PictureFile f;
    // A 16 x 8 baseline JPEG carrying the TIFF block is stored on the object, so setMedium parses
    // the Exif from it.
    f.object->exifJpeg = testkit::encodeBaselineJpeg(picture, testkit::buildExifTiff(spec));

    Ref<InternalViewer> viewer(new InternalViewer);
    viewer->setMedium(*f.object);
    codec::ExifEx& exif = viewer->exif();
    // Tags the summary leaves out: orientation, exposure program, the GPS
    // version and the maker note's entries besides the quality.
    const struct {
        const char* list;
        // These are references into the viewer's lists, valid while `viewer` lives, which covers
        // the whole loop.
        const codec::ExifTagList& tags;
        std::uint16_t tag;
    } kept[] = {
        {"IFD0", exif.ifd0, 0x10F},  {"IFD0", exif.ifd0, 0x112},          {"Exif", exif.exif, 0x8822},
        {"Exif", exif.exif, 0x9003}, {"GPS", exif.gps, 0},                {"maker note", exif.makerNote, 0x1000},
        {"maker note", exif.makerNote, 0x1001},
    };
    for (const auto& k : kept) EXPECT_NE(k.tags.find(k.tag), nullptr) << k.list << " tag " << k.tag;
    // Tag 0x927C must be absent from the Exif list while its entries appear in makerNote. The
    // block is split out, not kept as raw data.
    EXPECT_EQ(exif.exif.find(0x927C), nullptr) << "the maker note block is read into its own list";
    EXPECT_EQ(exif.makerNote.shortValue(0x1001), 2);
}

TEST(InternalViewer, OverlaysAreSetCommittedAndRemoved) {
    Viewer v;
    AspectRecorder recorder;
    // Attaches the recorder as a dependent of the viewer. It is detached at the end because it is
    // destroyed before `v`.
    recorder.setModel(v.viewer.get());
    v.viewer->clipPart().setRect(Rect(0, 0, 50, 50));
    // The stamp's colour becomes the overlay colour used by the later commit.
    v.viewer->setStamp("stamp", 0xFF0000);
    EXPECT_STREQ(v.viewer->stamp(), "stamp");
    recorder.aspects.clear();

    Ref<ByteImage> mask(maskOf(Point(4, 3), 255));
    // The expected report order is the selection clear first, then the view aspect.
    v.viewer->setOverlay(mask.get(), Point(10, 20));
    EXPECT_EQ(v.viewer->clipPart().rect(), Rect()) << "the selection goes";
    EXPECT_EQ(recorder.aspects, (std::vector<std::string>{"ImageModel::clipRect", "_ImageView::self"}));
    EXPECT_EQ(v.viewer->overlayMask(), mask.get());
    EXPECT_EQ(v.viewer->overlayColour(), 0xFF0000u);
    EXPECT_EQ(v.viewer->isModified(), 1) << "a waiting overlay counts as a change";
    EXPECT_EQ(viewertest::pixelOf(*v.image(), 10, 20), kGrey) << "nothing blended yet";

    recorder.aspects.clear();
    v.viewer->commitOverlay();
    EXPECT_EQ(recorder.aspects, std::vector<std::string>{"_ImageView::self"});
    EXPECT_EQ(v.viewer->overlayMask(), nullptr);
    EXPECT_EQ(v.viewer->isModified(), 1);
    // The 4 x 3 mask at (10, 20) covers x 10 to 13 and y 20 to 22. So (13, 22) is the last pixel
    // covered, while (14, 20) and (10, 23) are the first outside.
    EXPECT_EQ(viewertest::pixelOf(*v.image(), 10, 20), 0xFF0000u);
    EXPECT_EQ(viewertest::pixelOf(*v.image(), 13, 22), 0xFF0000u);
    EXPECT_EQ(viewertest::pixelOf(*v.image(), 14, 20), kGrey);
    EXPECT_EQ(viewertest::pixelOf(*v.image(), 10, 23), kGrey);

    // Nothing to commit: no report.
    recorder.aspects.clear();
    // A commit with no waiting overlay clears nothing and must report no aspect.
    v.viewer->commitOverlay();
    EXPECT_TRUE(recorder.aspects.empty());
    recorder.setModel(nullptr);
}

TEST(InternalViewer, AnOverlayBesideThePictureCommitsNoChange) {
    Viewer v;
    Ref<ByteImage> mask(maskOf(Point(4, 3), 255));
    // At x 200 the mask touches no pixel. After the commit the mask is gone and isModified is 0,
    // so a blend that changes nothing counts as no change.
    v.viewer->setOverlay(mask.get(), Point(200, 0));
    v.viewer->commitOverlay();
    EXPECT_EQ(v.viewer->overlayMask(), nullptr);
    EXPECT_EQ(v.viewer->isModified(), 0);
}

namespace {

// A viewer's view laid out 1:1 in a 200 x 150 container at `screen`.
struct ShownViewer : Viewer {
    // The container is 200 x 150, its drawing context is `dc` (null when nothing is painted), and
    // its screen origin is kScreen. Layout is done at scale 1, so view points equal image points.
    explicit ShownViewer(HDC dc = nullptr) : container(Point(200, 150), dc, kScreen) {
        view->setContainer(&container);
        view->setModel(viewer.get());
        view->layout(Point().rectangleWithExtent(container.extent()), 1);
    }
    // Detaches the model in the destructor body, which runs before the view, the container and the
    // viewer are released.
    ~ShownViewer() { view->setModel(nullptr); }
    // Screen position of the container. Scripted pointer positions are this plus the view point
    // handed to mouseDown.
    static constexpr Point kScreen{100, 50};
    imagetest::CanvasContainer container;
    Ref<InternalImageView> view{new InternalImageView};
};

}  // namespace

TEST(InternalImageView, ThePreviewSwitchesToTheOverlayToolAndBack) {
    frameworktest::installTestDesktop();
    ShownViewer s;
    ASSERT_NE(s.view->overlayTool(), nullptr);
    // With no overlay, the marquee tool is the controller.
    EXPECT_EQ(s.view->controller(), s.view->tool(toolkit::ImageView::kMarqueeTool));
    EXPECT_EQ(s.view->lookup(InternalImageView::self), s.view.get());

    Ref<ByteImage> mask(maskOf(Point(40, 30), 128));
    s.viewer->setOverlay(mask.get(), Point(20, 10));
    ASSERT_NE(s.view->preview(), nullptr);
    EXPECT_EQ(s.view->preview()->size(), Point(40, 30));
    // The rectangle is the position plus the mask size: (20, 10) to (20 + 40, 10 + 30).
    EXPECT_EQ(s.view->overlayRect(), Rect(20, 10, 60, 40));
    EXPECT_EQ(s.view->controller(), s.view->overlayTool());

    // The Delete key takes the overlay away, the image as it was.
    s.view->overlayTool()->keyDown(VK_DELETE);
    EXPECT_EQ(s.viewer->overlayMask(), nullptr);
    EXPECT_EQ(s.view->preview(), nullptr);
    EXPECT_EQ(s.view->controller(), s.view->tool(toolkit::ImageView::kMarqueeTool));
    EXPECT_EQ(viewertest::pixelOf(*s.image(), 20, 10), kGrey);
    // The waiting overlay was the only change, so removing it returns isModified to 0.
    EXPECT_EQ(s.viewer->isModified(), 0);

    // Another tool stays while an overlay comes.
    s.view->setTool(toolkit::ImageView::kHandTool);
    s.viewer->setOverlay(mask.get(), Point(20, 10));
    // setOverlay switches to the overlay tool only from the marquee tool; a hand tool chosen
    // earlier stays in control.
    EXPECT_EQ(s.view->controller(), s.view->tool(toolkit::ImageView::kHandTool));
    framework::Desktop::install(nullptr);
}

TEST(InternalImageView, TheDrawnViewShowsTheBlendedPreviewInsideTheOverlayAndTheImageOutside) {
    // A black canvas shows any spot the view did not paint. The stamp is white with a half mask,
    // so inside the overlay the white is blended over the grey image.
    frameworktest::DibCanvas canvas(200, 150, 0x000000);
    ShownViewer s(canvas.dc());
    s.viewer->setStamp(nullptr, 0xFFFFFF);
    Ref<ByteImage> mask(maskOf(Point(40, 30), 128));
    s.viewer->setOverlay(mask.get(), Point(20, 10));
    {
        // The braces end the context's Ref before the canvas is examined.
        Ref<framework::GC> gc(s.container.graphicsContext());
        s.view->draw(*gc);
    }
    // (128 x 127 + 255 x 129) >> 8 = 191 in each byte.
    EXPECT_EQ(canvas.countOther(21, 11, 59, 39, 0xBFBFBF), 0) << "the preview inside the frame";
    EXPECT_EQ(canvas.pixel(100, 100), kGrey);
    EXPECT_EQ(canvas.pixel(10, 5), kGrey);
    // (60, 40) lies just outside, since the rectangle's right and bottom are exclusive.
    EXPECT_EQ(canvas.pixel(60, 40), kGrey) << "the corner just outside";
    EXPECT_GT(canvas.countOther(20, 10, 60, 11, 0xBFBFBF), 0) << "the dashed frame on the top edge";
    EXPECT_EQ(viewertest::pixelOf(*s.image(), 30, 20), kGrey) << "the image itself waits for the commit";
}

TEST(InternalImageView, TheOverlayToolDragsTheOverlayAndCommitsOnAPressBeside) {
    frameworktest::TestDesktop* desktop = frameworktest::installTestDesktop();
    frameworktest::ScriptedInputState* input = desktop->scripted();
    ShownViewer s;
    Ref<ByteImage> mask(maskOf(Point(40, 30), 255));
    s.viewer->setOverlay(mask.get(), Point(20, 10));
    framework::Controller* tool = s.view->overlayTool();

    // Pressed inside, the pointer soon moves 15 right and 5 down (no double
    // press then), then the button comes up.
    input->pointer = ShownViewer::kScreen + Point(30, 20);
    input->press(VK_LBUTTON);
    input->readings = 0;
    input->clockStep = 1;  // time passes, so a wait for a second press ends
    input->script = [](frameworktest::ScriptedInputState& st, int reading) {
        // After reading 3 the pointer moves to (45, 25), a drag of (15, 5), so the overlay moves
        // from (20, 10) to (35, 15). After reading 60 the button comes up and mouseDown can
        // return.
        if (reading > 3) st.pointer = ShownViewer::kScreen + Point(45, 25);
        if (reading > 60) st.releaseKey(VK_LBUTTON);
    };
    {
        // The watchdog is scoped to the mouseDown, which keeps reading scripted input while the
        // button is held.
        frameworktest::ButtonWatchdog watchdog(*input);
        tool->mouseDown(Point(30, 20));
    }
    // Resets the script and clock and releases the button, so the next press starts from a clean
    // state.
    input->script = nullptr;
    input->clockStep = 0;
    input->releaseKey(VK_LBUTTON);
    EXPECT_EQ(s.viewer->overlayPosition(), Point(35, 15));
    EXPECT_EQ(s.viewer->overlayMask(), mask.get());
    EXPECT_EQ(s.view->overlayRect(), Rect(35, 15, 75, 45));
    // During the drag only the preview moves; the image stays grey inside the new rectangle.
    EXPECT_EQ(viewertest::pixelOf(*s.image(), 40, 20), kGrey);

    // A press beside it commits it where it now lies.
    tool->mouseDown(Point(150, 120));
    EXPECT_EQ(s.viewer->overlayMask(), nullptr);
    EXPECT_EQ(viewertest::pixelOf(*s.image(), 35, 15), 0x000000u) << "the default colour is black";
    EXPECT_EQ(viewertest::pixelOf(*s.image(), 34, 15), kGrey);
    EXPECT_EQ(s.view->controller(), s.view->tool(toolkit::ImageView::kMarqueeTool));
    EXPECT_EQ(s.viewer->isModified(), 1);
    framework::Desktop::install(nullptr);
}

namespace {

// A command that counts its runs and throws `code` when it is not 0.
class ThrowingCommand : public framework::SimpleCommand {
public:
    // Counts every run. With `code` 0 it succeeds and returns 1; otherwise it throws `code` as an
    // int.
    int action(framework::Object*) override {
        ++performed;
        if (code) throw code;
        return 1;
    }
    int performed = 0;
    int code = 0;
};

// Surroundings whose window is a container window with a command table.
class WindowedContainer : public imagetest::CanvasContainer {
public:
    // Fixes the screen origin at (100, 50). window() returns the given window, whose menu holds
    // the command table the overlay tool's command is looked up in.
    explicit WindowedContainer(framework::ContainerWindow* window)
        : CanvasContainer(Point(200, 150), nullptr, Point(100, 50)), window_(window) {}
    framework::Object* window() override { return window_; }

private:
    framework::ContainerWindow* window_;
};

}  // namespace

TEST(InternalImageView, ADoublePressOnTheOverlayPerformsItsCommandAndReportsAFailure) {
    struct RecordingApplication : framework::Application {
        // Collects the codes passed to reportError, so the test can check that a failure is
        // reported rather than thrown out of mouseDown.
        void reportError(int code) override { errors.push_back(code); }
        std::vector<int> errors;
    } application;
    frameworktest::TestDesktop* desktop = frameworktest::installTestDesktop();
    frameworktest::ScriptedInputState* input = desktop->scripted();
    Ref<framework::ContainerWindow> window(new framework::ContainerWindow(desktop));
    Ref<framework::CommandTable> commands(new framework::CommandTable);
    Ref<ThrowingCommand> command(new ThrowingCommand);
    // Registered under kOverlayCommand in the table that becomes the window's menu.
    commands->add(InternalImageView::kOverlayCommand, command.get());
    window->setMenu(commands.get());
    WindowedContainer container(window.get());
    Viewer v;
    Ref<InternalImageView> view(new InternalImageView);
    view->setContainer(&container);
    view->setModel(v.viewer.get());
    view->layout(Point().rectangleWithExtent(container.extent()), 1);
    Ref<ByteImage> mask(maskOf(Point(40, 30), 255));
    v.viewer->setOverlay(mask.get(), Point(20, 10));

    // The first pass succeeds. The second throws kAccessDenied, which must appear once among the
    // reported errors while the command still counts both runs.
    const int codes[] = {0, framework::kAccessDenied};
    for (int code : codes) {
        SCOPED_TRACE(code);
        command->code = code;
        // Down, up and down again at the same place.
        input->pointer = Point(100, 50) + Point(30, 20);
        input->press(VK_LBUTTON);
        input->readings = 0;
        input->clockStep = 1;
        input->script = [](frameworktest::ScriptedInputState& st, int reading) {
            // The button is released at reading 3 and pressed again at reading 8 at the same
            // place. Time advancing one step per reading keeps the second press inside the
            // double-press wait.
            if (reading == 3) st.releaseKey(VK_LBUTTON);
            if (reading == 8) st.press(VK_LBUTTON);
        };
        {
            frameworktest::ButtonWatchdog watchdog(*input);
            view->overlayTool()->mouseDown(Point(30, 20));
        }
        input->script = nullptr;
        input->clockStep = 0;
        input->releaseKey(VK_LBUTTON);
    }
    EXPECT_EQ(command->performed, 2);
    EXPECT_EQ(application.errors, std::vector<int>{codes[1]});
    // A double press is not a drag, and it commits nothing: the overlay stays at (20, 10) with its
    // mask.
    EXPECT_EQ(v.viewer->overlayPosition(), Point(20, 10)) << "no drag";
    EXPECT_EQ(v.viewer->overlayMask(), mask.get());
    view->setModel(nullptr);
    framework::Desktop::install(nullptr);
}

using CloseConfirmation = viewertest::ScreenFixture;

TEST_F(CloseConfirmation, TheAnswerDecidesWhetherToSaveAndClose) {
    constexpr int kNoDialog = 0;
    const struct {
        const char* what;
        const char* name;
        bool writable;
        bool changed;
        // Button ids are posted as clicks; what each one means is given by the case descriptions.
        int answer;  // the button clicked, or kNoDialog when none may come up
        int closes;
        int writes;
        int modifiedAfter;
        std::vector<std::string> boxes;
    } cases[] = {
        {"unmodified closes without asking", "PICT0001.JPG", true, false, kNoDialog, 1, 0, 0, {}},
        {"3 closes without writing", "PICT0001.JPG", true, true, 3, 1, 0, 1, {}},
        {"2 stays open", "PICT0001.JPG", true, true, 2, 0, 0, 1, {}},
        {"1 writes once and closes", "PICT0001.JPG", true, true, 1, 1, 1, 0, {}},
        {"1 on a raw file refuses and stays open", "CIMG0001.QVR", true, true, 1, 0, 0, 1, {"Error: File is locked."}},
        {"1 without a writer refuses and stays open", "PICT0001.JPG", false, true, 1, 0, 0, 1,
         {"Error: File is locked."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        viewertest::BoxRecorder::boxes().clear();
        Viewer v(c.name, c.writable);
        // The change is a waiting blue overlay at (0, 0). A save must commit it first, so the
        // written first pixel is blue.
        if (c.changed) {
            Ref<ByteImage> mask(maskOf(Point(4, 4), 255));
            v.viewer->setStamp(nullptr, 0x0000FF);
            v.viewer->setOverlay(mask.get(), Point(0, 0));
        }
        // The title is renamed in every case. After a write it is expected to read the file name
        // again.
        v.viewer->titlePart().setTitle("renamed");
        // Posts a click on button `c.answer` to the dialog once it appears. With kNoDialog the
        // handler must never run.
        frameworktest::WhenDialogShown answer([&](HWND dialog) {
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(c.answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, c.answer)));
        });
        int closes;
        {
            // The watchdog covers close(), which waits on the dialog's own loop for the posted
            // answer.
            frameworktest::DialogWatchdog watchdog;
            closes = v.viewer->commands().close();
        }
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(answer.ran(), c.answer != kNoDialog);
        EXPECT_EQ(v.viewer->isModified(), c.modifiedAfter);
        ASSERT_EQ(static_cast<int>(v.file.object->writes.size()), c.writes);
        if (c.writes) {
            EXPECT_EQ(v.file.object->writes[0].name, "PICT0001.JPG");
            EXPECT_EQ(v.file.object->writes[0].firstPixel, 0x0000FFu) << "the overlay committed first";
            EXPECT_EQ(v.file.object->writes[0].date, v.viewer->dateText());
            EXPECT_STREQ(v.viewer->titlePart().title(), "PICT0001.JPG");
        }
        // An error box is expected only when the write is refused. The raw-file case and the case
        // without a writer both give the same text.
        EXPECT_EQ(viewertest::BoxRecorder::boxes(), c.boxes);
    }
}

TEST_F(CloseConfirmation, AFailingWriterLeavesTheChangeAndPassesItsCode) {
    Viewer v;
    // Setting the part's own image again already counts as a change.
    v.viewer->imagePart().setImage(v.image());  // a change of the image
    ASSERT_EQ(v.viewer->isModified(), 1);
    v.file.object->failWith = framework::kDiskFull;
    try {
        v.viewer->save();
        ADD_FAILURE() << "the writer failed";
    } catch (int code) {
        EXPECT_EQ(code, framework::kDiskFull);
    }
    EXPECT_EQ(v.viewer->isModified(), 1);
    v.file.object->failWith = 0;
    v.viewer->save();
    EXPECT_EQ(v.viewer->isModified(), 0);
    // The count of 2 means the failed attempt was recorded as a write too, along with the later
    // successful one.
    EXPECT_EQ(v.file.object->writes.size(), 2u);
}

TEST_F(CloseConfirmation, AReadOnlyFileIsNotWritten) {
    Viewer v;
    v.viewer->imagePart().setImage(v.image());
    ASSERT_TRUE(SetFileAttributesA(v.file.path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(v.viewer->save(), int);
    // The attribute is restored straight after the call, before any check can end the test, so the
    // file is left writable.
    SetFileAttributesA(v.file.path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(v.file.object->writes.empty());
    EXPECT_EQ(v.viewer->isModified(), 1);
    // The refusal shows the locked-file box, and the writer is never called.
    EXPECT_EQ(viewertest::BoxRecorder::boxes(), std::vector<std::string>{"Error: File is locked."});
}
