// The converter's messages: which message a library result or a message id
// shows, with which icon and title, the file named by 1512, and silence while
// the program exits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Alert.h"
#include "ConverterAlerts.h"
#include "WorkerFixture.h"

namespace workertest {
namespace {

// One captured message box: its text, its title and its style bits.
struct Box {
    std::string text, title;
    UINT style;
};

// A global, because the captureless lambda given to setMessageBoxCall cannot reach the fixture;
// the constructor points it at the fixture's vector.
std::vector<Box>* g_boxes = nullptr;

class ConverterMessages : public ::testing::Test {
protected:
    ConverterMessages() {
        g_boxes = &boxes;
        // Every box is recorded and answered with IDOK instead of being shown; the destructor
        // restores the previous call.
        previous_ = framework::setMessageBoxCall([](HWND, const char* text, const char* title, UINT style) {
            g_boxes->push_back({text, title, style});
            return IDOK;
        });
        model = new FakeModel;
        // The application is handed the model, which the exit test reads back through app.model()
        // and ModelVexlor::current().
        app.setModel(model);
    }
    ~ConverterMessages() override { framework::setMessageBoxCall(previous_); }

    Watchdog watchdog{30};
    converter::ApplicationVexlor app;
    FakeModel* model = nullptr;
    std::vector<Box> boxes;

private:
    framework::MessageBoxCall previous_ = nullptr;
};

// Only the icon bits of a box's style are compared.
constexpr UINT kIcons = MB_ICONMASK;

TEST_F(ConverterMessages, ResultsAndIdsShowTheirMessage) {
    struct Case {
        int code;
        int message;
        UINT icon;
        const char* text;
    };
    // Negative library results map to message ids, and any unlisted negative such as -100, -14,
    // -15 or -1 falls back to 1521. Positive ids show their own message.
    const Case cases[] = {
        {-11, 1514, MB_ICONINFORMATION, "Conversion is canceled."},
        {-10, 1516, MB_ICONWARNING, "Setting file is corrupted.\nIgnore the setting file."},
        {-9, 1511, MB_ICONWARNING, "Disk is full.\nConversion is stopped."},
        {-8, 1521, MB_ICONERROR, "Process aborted because error occurred.\nThis program will be terminated."},
        {-2, 1513, MB_ICONERROR, "Insufficient memory.\nThis program will be terminated."},
        {-100, 1521, MB_ICONERROR, "Process aborted because error occurred.\nThis program will be terminated."},
        {-14, 1521, MB_ICONERROR, "Process aborted because error occurred.\nThis program will be terminated."},
        {-15, 1521, MB_ICONERROR, "Process aborted because error occurred.\nThis program will be terminated."},
        {-1, 1521, MB_ICONERROR, "Process aborted because error occurred.\nThis program will be terminated."},
        {1525, 1525, MB_ICONWARNING, "Can not genarate the output file name.\nConversion of this CCD-RAW is skipped."},
        {1523, 1523, MB_ICONWARNING, "Disk or folder is write-protected.\nConversion is stopped."},
        {1528, 1528, MB_ICONWARNING, "Not available because a tool of Selvane-Tool2 is using it."},
    };
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_EQ(model->showMessage(c.code), c.message) << c.code;
        ASSERT_EQ(boxes.size(), 1u) << c.code;
        // Every box carries the same title, whatever the message.
        EXPECT_EQ(boxes[0].title, "DARVENTO EX") << c.code;
        EXPECT_EQ(boxes[0].text, c.text) << c.code;
        EXPECT_EQ(boxes[0].style & kIcons, c.icon) << c.code;
    }
}

TEST_F(ConverterMessages, AnUnusableFileNamesTheFirstEntryNotFinished) {
    // Each entry is a file name and a state value. The box names C.QVR, so A (4) and B (8) count
    // as finished while C (2) does not.
    model->entries = {{"A.QVR", 4}, {"B.QVR", 8}, {"C.QVR", 2}, {"D.QVR", 1}};
    // Library results -7 through -3 all collapse into message 1512.
    for (int code : {-7, -6, -5, -4, -3, 1512}) {
        boxes.clear();
        EXPECT_EQ(model->showMessage(code), 1512) << code;
        ASSERT_EQ(boxes.size(), 1u) << code;
        EXPECT_EQ(boxes[0].text, "C.QVR is an unsupported CCD-RAW file.\nQueuing of this CCD-RAW file is skipped.");
    }
    // Another camera's file is named the same way.
    boxes.clear();
    EXPECT_EQ(model->showMessage(1522), 1522);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "C.QVR is a CCD-RAW file shot by another type of camera.\nQueuing of this CCD-RAW file is skipped.");
}

// Zero shows nothing and returns 0. After setExiting every call returns 0 and no box appears.
TEST_F(ConverterMessages, NothingIsShownForZeroOrWhileExiting) {
    EXPECT_EQ(model->showMessage(0), 0);
    app.setExiting();
    EXPECT_EQ(model->showMessage(-11), 0);
    EXPECT_EQ(model->showMessage(1525), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ConverterMessages, ExitingHidesTheModelButKeepsTheOtherMarks) {
    app.setFormatChosen(true);
    // clearStatus resets the format mark but leaves the exit flag as it was.
    app.clearStatus();
    EXPECT_FALSE(app.formatChosen());
    EXPECT_FALSE(app.isExiting()) << "clearing the status keeps the exit flag";
    EXPECT_EQ(converter::ModelVexlor::current(), model);
    EXPECT_EQ(converter::ApplicationVexlor::current(), &app);
    // setExiting clears ModelVexlor::current, while app.model() still returns the model, which is
    // now marked closing.
    app.setExiting();
    EXPECT_EQ(converter::ModelVexlor::current(), nullptr);
    EXPECT_EQ(app.model(), model);
    EXPECT_TRUE(model->isClosing());
}

}  // namespace
}  // namespace workertest
