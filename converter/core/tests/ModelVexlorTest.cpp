// The model's links: option controls filed by id, and the display
// operations a worker calls, which take effect on the user-interface thread.
#include <gtest/gtest.h>

#include <string>

#include "SimpleCommand.h"
#include "StatusBar.h"
#include "WorkerFixture.h"

namespace workertest {
namespace {

using ConverterModel = WorkerTest;

TEST_F(ConverterModel, OptionControlsAreFiledUnderTheirIds) {
    framework::Ref<framework::Object> control(new framework::RefObject);
    framework::Ref<framework::Object> other(new framework::RefObject);
    framework::Ref<framework::CommandTable> command(new framework::CommandTable);
    // The control is filed under its id in the model. The command goes into the command table only
    // when one is given, so 1454 has a control but no command, and 1422 was never filed.
    converter::registerOptionControl(1421, command.get(), control.get());
    converter::registerOptionControl(1454, nullptr, other.get());
    EXPECT_EQ(model->findControl(1421), control.get());
    EXPECT_EQ(model->findControl(1454), other.get());
    EXPECT_EQ(model->findControl(1422), nullptr);
    EXPECT_EQ(model->commandTable()->find(1421), command.get());
    EXPECT_EQ(model->commandTable()->find(1454), nullptr);

    // Once the application is exiting, registration is dropped: a lookup of 1407 finds nothing.
    app.setExiting();  // no model to file into: nothing happens
    converter::registerOptionControl(1407, nullptr, control.get());
    EXPECT_EQ(model->findControl(1407), nullptr);
}

// What the main window's status bar was given.
class RecordingStatusBar : public toolkit::StatusBar {
public:
    // A null text is recorded as "(null)", so it can be told apart from an empty one. A null
    // subtext is recorded as empty.
    void setText(const char* text) override { this->text = text ? text : "(null)"; }
    void setSubText(const char* text) override { subText = text ? text : ""; }
    void setProgress(int permille) override { progress = permille; }
    // "unset" and -1 show that the bar was never called.
    std::string text = "unset", subText = "unset";
    int progress = -1;
};

TEST_F(ConverterModel, DisplayOperationsFromAWorkerTakeEffectOnTheUserInterfaceThread) {
    RecordingStatusBar bar;
    model->setStatusBar(&bar);
    Event posted(true);
    std::function<void()> body = [&] {
        // Called from a worker thread, these are queued rather than applied. Only runPending on
        // the user-interface thread makes them take effect.
        model->setStatusText(1348);
        model->setProgress(40);
        posted.set();
    };
    HANDLE thread = startThread(body);
    ASSERT_TRUE(posted.wait());
    EXPECT_EQ(model->statusText(), 0) << "nothing changes before this thread runs the queue";
    EXPECT_EQ(bar.text, "unset");
    ASSERT_EQ(converter::UiThreadCalls::wait(thread, kWaitLimit), WAIT_OBJECT_0);
    converter::UiThreadCalls::runPending();
    CloseHandle(thread);
    EXPECT_EQ(model->statusText(), 1348);
    EXPECT_EQ(model->gauge(), 40);
    EXPECT_EQ(bar.text, "Push the \"Convert\" or  \"Convert all\" button.");
    EXPECT_EQ(bar.subText, "");
    // The bar takes thousandths, so a gauge of 40 reaches it as 400.
    EXPECT_EQ(bar.progress, 400) << "the gauge in thousandths";

    // A new status text empties the gauge; 0 clears the text.
    model->setStatusText(0);
    // The status text 0 clears the bar's text and resets its progress to 0.
    converter::UiThreadCalls::runPending();
    EXPECT_EQ(bar.text, "");
    EXPECT_EQ(bar.progress, 0);
    model->setStatusBar(nullptr);
}

TEST_F(ConverterModel, TheGaugeStaysWhileTheBindingStopsOrTheModelCloses) {
    RecordingStatusBar bar;
    model->setStatusBar(&bar);
    // While the binding is stopping, progress is dropped and the bar keeps -1. Once
    // setInterrupt(false) clears that, 30 arrives as 300.
    binding.setAbort(true);
    model->setProgress(30);
    converter::UiThreadCalls::runPending();
    EXPECT_EQ(bar.progress, -1) << "stopping";
    binding.setInterrupt(false);
    model->setProgress(30);
    converter::UiThreadCalls::runPending();
    EXPECT_EQ(bar.progress, 300);
    // Once the application is exiting, a progress of 70 is ignored and the bar keeps 300.
    app.setExiting();
    model->setProgress(70);
    converter::UiThreadCalls::runPending();
    EXPECT_EQ(bar.progress, 300) << "closing";
    model->setStatusBar(nullptr);
}

}  // namespace
}  // namespace workertest
