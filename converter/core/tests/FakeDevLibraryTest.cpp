// The development library stand-in's call log: a call that starts while
// another one runs on a second thread is logged as an overlap, naming both
// exports.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include "BindingFixture.h"

namespace converter::test {
namespace {

HANDLE g_inside;   // set by the conversion's progress report
HANDLE g_release;  // set when the conversion may go on

// Holds the conversion inside the library until released; a release that
// never comes stops the conversion instead of hanging the test.
std::int16_t holdInside(std::int32_t) {
    SetEvent(g_inside);
    return WaitForSingleObject(g_release, 10000) == WAIT_OBJECT_0 ? 0 : -1;
}

// The thread id that starts the log line holding `what`, or "" without one.
std::string threadOf(const std::string& log, const std::string& what) {
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.find(what) != std::string::npos) return line.substr(0, line.find(' '));
    return "";
}

TEST(FakeDevLibrary, ACallWhileAnotherThreadIsInsideIsLoggedAsAnOverlap) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.placeFake("progress = 50\n"));
    RawDevelopContext& c = folder.context();
    ASSERT_EQ(0, c.setLibraryName(kFakeName));
    EXPECT_EQ(4u, c.interfaceVersion());  // one call after another: no overlap
    EXPECT_EQ(std::string::npos, folder.log().find("overlap"));

    g_inside = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::int16_t converted = -99;
    std::thread converting([&] { converted = c.convertInOneCall(nullptr, holdInside); });
    const bool inside = WaitForSingleObject(g_inside, 10000) == WAIT_OBJECT_0;
    const std::uint32_t version = inside ? c.interfaceVersion() : 0;
    SetEvent(g_release);
    converting.join();
    CloseHandle(g_inside);
    CloseHandle(g_release);

    ASSERT_TRUE(inside) << "the conversion never reported its progress";
    EXPECT_EQ(4u, version);
    EXPECT_EQ(0, converted);
    const std::string log = folder.log();
    EXPECT_NE(std::string::npos, log.find("overlap KVQvrNapoleon KVQvrMantaray")) << log;
    // The overlap is logged by the thread that came second.
    EXPECT_EQ(threadOf(log, "overlap"), std::to_string(GetCurrentThreadId()));
    EXPECT_NE(threadOf(log, "KVQvrMantaray("), threadOf(log, "overlap"));
}

}  // namespace
}  // namespace converter::test
