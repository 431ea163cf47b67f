// The image model's reports, and the test a destination passes before an
// image is saved: sizes, camera-card folders, locked and busy files, with
// the message boxes taken by the alert seam.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Alert.h"
#include "Desktop.h"
#include "Failure.h"
#include "ImageFileChecks.h"
#include "ImageViewSupport.h"
#include "Model.h"
#include "ScriptedInput.h"
#include "ShellTestTree.h"
#include "VolumeCalls.h"
#include "WinFile.h"

using framework::Key;
using framework::Ref;
using imagetest::Point;
using imagetest::Rect;
using imagetest::TestModel;
using toolkit::ImageModel;

namespace {

// Records the text of each aspect key it is told has changed, in arrival order, so a test can
// compare the model's reports with an expected list; update is left empty so that only change
// notifications are recorded.
class AspectLog : public framework::Dependent {
public:
    void changed(const Key& aspect) override { aspects.push_back(aspect.text()); }
    void update() override {}
    std::vector<std::string> aspects;
};

// Each case builds a fresh model and runs its preparation before the log is attached, so only the
// reports from the act itself are recorded. The table shows the rules the model keeps: setting the
// same image again still reports imageHolder, but an equal rectangle, clearing an empty or
// zero-width rectangle, and a new minimum size report nothing.
TEST(ImageModel, ReportsOnlyWhatChanged) {
    // Both pictures are held for the whole loop, because the lambdas capture them by reference and
    // pass their raw pointers to setImage in every case.
    Ref<toolkit::RgbImage> image(imagetest::picture(4, 3));
    Ref<toolkit::RgbImage> other(imagetest::picture(2, 2));
    const struct {
        const char* name;
        std::function<void(ImageModel&)> prepare;
        std::function<void(ImageModel&)> act;
        const char* reported;  // null: nothing
    } cases[] = {
        {"a new image", nullptr, [&](ImageModel& m) { m.imagePart().setImage(image.get()); }, "ImageModel::imageHolder"},
        {"the same image again", [&](ImageModel& m) { m.imagePart().setImage(image.get()); },
         [&](ImageModel& m) { m.imagePart().setImage(image.get()); }, "ImageModel::imageHolder"},
        {"no image", [&](ImageModel& m) { m.imagePart().setImage(other.get()); },
         [](ImageModel& m) { m.imagePart().setImage(nullptr); }, "ImageModel::imageHolder"},
        {"a new rectangle", nullptr, [](ImageModel& m) { m.clipPart().setRect(Rect(1, 2, 3, 4)); },
         "ImageModel::clipRect"},
        {"an equal rectangle", [](ImageModel& m) { m.clipPart().setRect(Rect(1, 2, 3, 4)); },
         [](ImageModel& m) { m.clipPart().setRect(Rect(1, 2, 3, 4)); }, nullptr},
        {"one coordinate differs", [](ImageModel& m) { m.clipPart().setRect(Rect(1, 2, 3, 4)); },
         [](ImageModel& m) { m.clipPart().setRect(Rect(1, 2, 3, 5)); }, "ImageModel::clipRect"},
        {"clearing a selection", [](ImageModel& m) { m.clipPart().setRect(Rect(1, 2, 3, 4)); },
         [](ImageModel& m) { m.clipPart().clear(); }, "ImageModel::clipRect"},
        {"clearing an empty rectangle", nullptr, [](ImageModel& m) { m.clipPart().clear(); }, nullptr},
        {"clearing a rectangle of no width", [](ImageModel& m) { m.clipPart().setRect(Rect(5, 2, 5, 9)); },
         [](ImageModel& m) { m.clipPart().clear(); }, nullptr},
        {"a minimum size", nullptr, [](ImageModel& m) { m.clipPart().setMinimumSize(Point(160, 120)); }, nullptr},
        {"the title", nullptr, [](ImageModel& m) { m.titlePart().setTitle("A.QVR"); }, "ImageModel::title"},
        {"the second text", nullptr, [](ImageModel& m) { m.titlePart().setSubtitle("1 of 3"); }, "ImageModel::title"},
    };
    for (const auto& c : cases) {
        // A new model per case, so no image, rectangle or title is carried over from an earlier
        // case.
        Ref<TestModel> model(new TestModel);
        // A case with no preparation leaves the model in its defaults (empty title, empty
        // rectangle, no image).
        if (c.prepare) c.prepare(*model);
        AspectLog log;
        log.setModel(model.get());
        c.act(*model);
        // A case reports either exactly one aspect or none, so the expected list has one element
        // or is empty.
        const std::vector<std::string> expected =
            c.reported ? std::vector<std::string>{c.reported} : std::vector<std::string>{};
        EXPECT_EQ(log.aspects, expected) << c.name;
        // Locals are destroyed in reverse order, so the log goes before the model's reference
        // does; detaching first keeps the model from being left with the log as a dependent.
        log.setModel(nullptr);
    }
}

// Checks that each part is found under its key, that a key the model does not answer gives null,
// and the defaults: empty title and subtitle and a 1 x 1 minimum size.
TEST(ImageModel, PartsAnswerTheirKeysAndHoldTheirValues) {
    Ref<TestModel> model(new TestModel);
    // The self key answers the model itself, seen through its ImageModel base.
    EXPECT_EQ(model->lookup(ImageModel::self), static_cast<ImageModel*>(model.get()));
    EXPECT_EQ(model->lookup(ImageModel::imageHolder), &model->imagePart());
    EXPECT_EQ(model->lookup(ImageModel::clipRect), &model->clipPart());
    EXPECT_EQ(model->lookup(ImageModel::title), &model->titlePart());
    EXPECT_EQ(model->lookup(toolkit::RgbImage::self), nullptr);
    EXPECT_STREQ(model->titlePart().title(), "");
    EXPECT_STREQ(model->titlePart().subtitle(), "");
    EXPECT_EQ(model->clipPart().minimumSize(), Point(1, 1));

    Ref<toolkit::RgbImage> image(imagetest::picture(4, 3));
    model->imagePart().setImage(image.get());
    // The count is 2: one reference from the test's Ref and one taken by the model in setImage.
    EXPECT_EQ(image->referenceCount(), 2) << "the model holds a reference";
    // A long title followed by a shorter one must read back as just the shorter text.
    model->titlePart().setTitle("a rather long title");
    model->titlePart().setTitle("short");
    EXPECT_STREQ(model->titlePart().title(), "short");
    // A null title reads back as an empty string, not as null.
    model->titlePart().setTitle(nullptr);
    EXPECT_STREQ(model->titlePart().title(), "");
    // Dropping the test's reference to the model brings the image back to the test's single
    // reference.
    model.release();
    EXPECT_EQ(image->referenceCount(), 1) << "the image goes with the model";
}

// Indices 0 to 4 map to classes 0, 0, 0, 1 and 4. Any index outside that range, checked at -1 and
// 5, gives -1.
TEST(ImageFileChecks, FormatClasses) {
    const int expected[] = {0, 0, 0, 1, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(toolkit::formatClass(i), expected[i]) << i;
    EXPECT_EQ(toolkit::formatClass(-1), -1);
    EXPECT_EQ(toolkit::formatClass(5), -1);
}

// The message boxes of the save test, taken by the alert seam: their texts,
// and the answer given.
int boxAnswer = IDOK;
// Each box the save check shows, as "title: text" in the order shown; the tests clear it before
// each call.
std::vector<std::string> boxes;
// Stands in for the message box: it records the box and returns boxAnswer, which a case sets to
// IDOK or IDCANCEL to steer the check's OK or Cancel branch.
int takeBox(HWND, const char* text, const char* title, UINT) {
    boxes.push_back(std::string(title) + ": " + text);
    return boxAnswer;
}

// A camera card per test: a share of its own, which Wine keeps as a folder
// below the prefix's "unc" folder and the volume seam shows as a removable
// volume, so DCIM\100ABCDE in it is a picture folder.  Only in the tests' own
// prefix.
class SaveTarget : public ::testing::Test, public framework::VolumeCalls {
protected:
    void SetUp() override {
        char prefix[MAX_PATH];
        // GetEnvironmentVariableA returns 0 when the variable is missing and the needed size, at
        // least the buffer size, when it does not fit. The null-buffer call on QVR_ARCH only tests
        // whether it is set.
        const DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
        if (!GetEnvironmentVariableA("QVR_ARCH", nullptr, 0) || n == 0 || n >= sizeof prefix)
            GTEST_SKIP() << "outside the tests' own Wine prefix";
        const std::string server = std::string("\\\\?\\unix") + prefix + "/dosdevices/unc/qvrcards";
        // The parent folders may already exist from earlier tests; a failure here is ignored.
        CreateDirectoryA((std::string("\\\\?\\unix") + prefix + "/dosdevices/unc").c_str(), nullptr);
        CreateDirectoryA(server.c_str(), nullptr);
        static int counter = 0;
        // The process id plus a counter shared by all tests gives each test a new card, e.g.
        // \\qvrcards\card4321-2 for the third test of process 4321. Creating it is asserted, so a
        // card left over under the same name fails the setup.
        card_ = "\\\\qvrcards\\card" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        ASSERT_TRUE(CreateDirectoryA(card_.c_str(), nullptr)) << card_;
        make("DCIM\\100ABCDE\\");
        // Each seam's previous holder is kept for TearDown to put back.
        previousCalls_ = framework::VolumeCalls::install(this);
        previous_ = framework::setMessageBoxCall(takeBox);
        boxes.clear();
        boxAnswer = IDOK;
        // The test desktop gives the scripted input whose flush count the save test reads.
        desktop_ = frameworktest::installTestDesktop();
    }
    void TearDown() override {
        // An empty card_ means SetUp skipped before naming a card.
        if (card_.empty()) return;
        framework::setMessageBoxCall(previous_);
        framework::VolumeCalls::install(previousCalls_);
        framework::Desktop::install(nullptr);
        // Removes the card with everything the cases left in it.
        frameworktest::removeTree(card_);
    }

    // Makes the folders of `relative` (ending in '\' for a folder) in the
    // card and, for a file, the file; answers its path.
    std::string make(const std::string& relative) { return frameworktest::makeBelow(card_, relative); }

    // Only the card's own root matches, written with its trailing backslash, e.g.
    // "\\qvrcards\card4321-0\"; a null root never matches.
    bool isCard(const char* root) const { return root && card_ + "\\" == root; }
    // The card reports a removable drive; every other root goes to the base calls.
    UINT driveType(const char* root) override {
        return isCard(root) ? static_cast<UINT>(DRIVE_REMOVABLE) : VolumeCalls::driveType(root);
    }
    BOOL volumeInformation(const char* root, char* label, DWORD labelSize, DWORD* serial) override {
        if (!isCard(root)) return VolumeCalls::volumeInformation(root, label, labelSize, serial);
        // lstrcpynA copies at most labelSize - 1 characters and always ends the copy with a
        // terminator.
        if (label && labelSize > 0) lstrcpynA(label, "CARD", static_cast<int>(labelSize));
        // A label and serial are both optional outputs; each is written only when asked for.
        if (serial) *serial = 0x1234;
        return TRUE;
    }

    // The card's UNC path, without a trailing backslash.
    std::string card_;
    framework::MessageBoxCall previous_ = nullptr;
    framework::VolumeCalls* previousCalls_ = nullptr;
    frameworktest::TestDesktop* desktop_ = nullptr;
};

// Each expected box as takeBox records it: the title, ": ", then the text.
constexpr const char* kTooSmall = "Error: Image size is smaller than the specified size.";
constexpr const char* kOnCard =
    "Warning: Files won't be played back on a camera. OK ?\nIt is recommended that you process the files after saving "
    "them to a hard disk.";
constexpr const char* kLocked = "Error: File is locked.";

// For each case, the siblings and, if asked for, the target are made on the card before
// checkSaveTarget is called. A kCancelled throw counts as cancelled and kCleanedUp as failed; a
// pass must return formatClass(format). With the camera flag, 160 x 120 passes and one pixel less
// on either side fails, except for class 4. The card warning appears for a sibling with the same
// number, or for class 4 alone; it does not appear for another number or outside DCIM\100ABCDE.
TEST_F(SaveTarget, ChecksSizeCardFolderLockAndUse) {
    enum Outcome { kPasses, kFails, kCancelled };
    const struct {
        const char* name;
        int format;     // save format index
        Point size;     // of the image
        int camera;     // the camera check flag
        const char* target;
        std::vector<const char*> siblings;  // made first in DCIM\100ABCDE
        bool targetExists;
        int answer;
        DWORD attributes;  // given to an existing target
        Outcome outcome;
        std::vector<std::string> shown;
    } cases[] = {
        {"the thumbnail size passes", 0, Point(160, 120), 1, "DCIM\\100ABCDE\\ABCD0001.JPG", {}, false, IDOK, 0,
         kPasses, {}},
        {"one pixel too narrow", 1, Point(159, 120), 1, "DCIM\\100ABCDE\\ABCD0001.JPG", {}, false, IDOK, 0, kFails,
         {kTooSmall}},
        {"one pixel too low", 3, Point(160, 119), 1, "DCIM\\100ABCDE\\ABCD0001.JPG", {}, false, IDOK, 0, kFails,
         {kTooSmall}},
        {"small images of class 4 pass", 4, Point(10, 10), 1, "x.tif", {}, false, IDOK, 0, kPasses, {}},
        {"no size check without the camera flag", 0, Point(10, 10), 0, "DCIM\\100ABCDE\\ABCD0001.JPG",
         {"ABCD0001.TIF"}, false, IDOK, 0, kPasses, {}},
        {"a sibling of the same number, OK", 0, Point(200, 150), 1, "DCIM\\100ABCDE\\ABCD0001.JPG",
         {"ABCD0001.TIF"}, false, IDOK, 0, kPasses, {kOnCard}},
        {"a sibling of the same number, Cancel", 0, Point(200, 150), 1, "DCIM\\100ABCDE\\ABCD0001.JPG",
         {"ABCD0001.TIF"}, false, IDCANCEL, 0, kCancelled, {kOnCard}},
        {"a sibling of another number", 0, Point(200, 150), 1, "DCIM\\100ABCDE\\ABCD0001.JPG", {"ABCD0002.JPG"},
         false, IDOK, 0, kPasses, {}},
        {"the file alone, class 0", 0, Point(200, 150), 1, "DCIM\\100ABCDE\\ABCD0001.JPG", {}, true, IDOK, 0,
         kPasses, {}},
        {"the file alone, class 1", 3, Point(200, 150), 1, "DCIM\\100ABCDE\\ABCD0001.JPG", {}, true, IDOK, 0,
         kPasses, {}},
        {"the file alone, class 4", 4, Point(200, 150), 1, "DCIM\\100ABCDE\\ABCD0001.JPG", {}, true, IDOK, 0,
         kPasses, {kOnCard}},
        {"outside a picture folder", 0, Point(200, 150), 1, "DCIM\\ABCD0001.JPG", {}, true, IDOK, 0, kPasses, {}},
        {"read-only", 0, Point(200, 150), 1, "other\\ABCD0001.JPG", {}, true, IDOK, FILE_ATTRIBUTE_READONLY, kFails,
         {kLocked}},
    };
    for (const auto& c : cases) {
        boxes.clear();
        boxAnswer = c.answer;
        for (const char* sibling : c.siblings) make(std::string("DCIM\\100ABCDE\\") + sibling);
        // make creates the folders and the file. A target that must not exist is only named.
        const std::string target = c.targetExists ? make(c.target) : card_ + "\\" + c.target;
        // Attributes are set only when the case gives some, e.g. read-only for the locked case.
        if (c.attributes) SetFileAttributesA(target.c_str(), c.attributes);
        Ref<framework::File> file(framework::WinFile::create(target.c_str()));
        Ref<toolkit::RgbImage> image(toolkit::InlineRgbImage::create(c.size));
        // Counted before the call, so the check can be required to flush queued input even when it
        // throws.
        const int flushesBefore = desktop_->scripted()->flushes;
        Outcome outcome = kPasses;
        // -2 is never a class formatClass gives for the tested indices, so a missing assignment
        // would show up.
        int answer = -2;
        try {
            answer = toolkit::checkSaveTarget(c.format, image.get(), *file, c.camera);
        } catch (int code) {
            // Any other int code is counted as a pass here, but the line after flags it as
            // unexpected.
            outcome = code == framework::kCancelled ? kCancelled : code == framework::kCleanedUp ? kFails : kPasses;
            EXPECT_TRUE(code == framework::kCancelled || code == framework::kCleanedUp) << c.name << ": " << code;
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        // The returned class is compared only when nothing was thrown.
        if (outcome == kPasses) {
            EXPECT_EQ(answer, toolkit::formatClass(c.format)) << c.name;
        }
        EXPECT_EQ(boxes, c.shown) << c.name;
        EXPECT_GT(desktop_->scripted()->flushes, flushesBefore) << c.name << ": the input queued meanwhile is dropped";
        for (const char* sibling : c.siblings) DeleteFileA((card_ + "\\DCIM\\100ABCDE\\" + sibling).c_str());
        // DeleteFileA fails on a read-only file, so the attributes are reset before the delete.
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(target.c_str());
    }
}

// The file sits at the card's root, outside any picture folder. The in-use error is therefore the
// only box expected, and once the handle is closed the same File object must pass with class 0 and
// no box.
TEST_F(SaveTarget, AFileHeldOpenWithoutSharingIsInUse) {
    const std::string path = make("ABCD0001.JPG");
    // A share mode of 0 denies every other open of the file while this handle lives.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Ref<framework::File> file(framework::WinFile::create(path.c_str()));
    Ref<toolkit::RgbImage> image(toolkit::InlineRgbImage::create(Point(200, 150)));
    EXPECT_THROW(toolkit::checkSaveTarget(0, image.get(), *file, 1), int);
    // Closed right after the throw, so the second check sees the file free.
    CloseHandle(held);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: \"ABCD0001.JPG\" is in use."}));
    boxes.clear();
    EXPECT_EQ(toolkit::checkSaveTarget(0, image.get(), *file, 1), 0) << "free again";
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
