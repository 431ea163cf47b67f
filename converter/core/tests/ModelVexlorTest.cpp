// The model's links: option controls filed by id, and the display
// operations a worker calls, which take effect on the user-interface thread.
#include <gtest/gtest.h>

#include "SimpleCommand.h"
#include "WorkerFixture.h"

namespace workertest {
namespace {

using ConverterModel = WorkerTest;

TEST_F(ConverterModel, OptionControlsAreFiledUnderTheirIds) {
    framework::Ref<framework::Object> control(new framework::RefObject);
    framework::Ref<framework::Object> other(new framework::RefObject);
    framework::Ref<framework::CommandTable> command(new framework::CommandTable);
    converter::registerOptionControl(1421, command.get(), control.get());
    converter::registerOptionControl(1454, nullptr, other.get());
    EXPECT_EQ(model->findControl(1421), control.get());
    EXPECT_EQ(model->findControl(1454), other.get());
    EXPECT_EQ(model->findControl(1422), nullptr);
    EXPECT_EQ(model->commandTable()->find(1421), command.get());
    EXPECT_EQ(model->commandTable()->find(1454), nullptr);

    app.setExiting();  // no model to file into: nothing happens
    converter::registerOptionControl(1407, nullptr, control.get());
    EXPECT_EQ(model->findControl(1407), nullptr);
}

TEST_F(ConverterModel, DisplayOperationsFromAWorkerTakeEffectOnTheUserInterfaceThread) {
    Event posted(true);
    std::function<void()> body = [&] {
        model->setStatusText(1348);
        model->setProgress(40);
        posted.set();
    };
    HANDLE thread = startThread(body);
    ASSERT_TRUE(posted.wait());
    EXPECT_EQ(model->statusText(), 0) << "nothing changes before this thread runs the queue";
    ASSERT_EQ(converter::UiThreadCalls::wait(thread, kWaitLimit), WAIT_OBJECT_0);
    converter::UiThreadCalls::runPending();
    CloseHandle(thread);
    EXPECT_EQ(model->statusText(), 1348);
    EXPECT_EQ(model->gauge(), 40);
}

}  // namespace
}  // namespace workertest
