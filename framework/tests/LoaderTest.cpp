// The loader: strings and resources of this program's own module, OLE, and
// the run of the sample program.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Ref.h"
#include "ProgramRun.h"
#include "ScratchDir.h"
#include "WinLoader.h"

using namespace framework;

namespace {

// Constructing a WinLoader makes it the current loader, which the EXPECT_EQ checks. Each test
// makes its own loader for this program's module.
WinLoader* moduleLoader() {
    auto* loader = new WinLoader(GetModuleHandleA(nullptr));  // the current loader holds it
    EXPECT_EQ(WinLoader::current(), loader);
    return loader;
}

}  // namespace

TEST(Loader, LoadStringMapsIdsAndCutsToTheBuffer) {
    WinLoader* loader = moduleLoader();
    char buffer[1000];
    // Through the base class's current(), the same loader answers.
    EXPECT_STREQ(Loader::current()->loadString(528, buffer, sizeof buffer), "Resource string 1528");
    EXPECT_STREQ(loader->loadString(2, buffer, sizeof buffer), "short");

    // Filling with 'x' shows whether a call wrote anything at all.
    std::memset(buffer, 'x', sizeof buffer);
    loader->loadString(1, buffer, 0);
    EXPECT_EQ(buffer[0], 'x') << "size 0 leaves the buffer untouched";
    // A size of 1 leaves room only for the terminator.
    loader->loadString(1, buffer, 1);
    EXPECT_STREQ(buffer, "");
    loader->loadString(1, buffer, 1000);
    // String 1 is longer than 255 characters, so the cut at 256 leaves 255 characters and the
    // terminator.
    EXPECT_EQ(std::strlen(buffer), 255u) << "a size above 256 counts as 256";
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // A size of 10 keeps 9 characters and the terminator.
    loader->loadString(1, buffer, 10);
    EXPECT_STREQ(buffer, "abcdefghi");
    loader->loadString(77, buffer, sizeof buffer);
    // An unknown id gives an empty string, not the text left from the call before.
    EXPECT_STREQ(buffer, "") << "a missing string";
}

TEST(Loader, TheSampleResourcesLoad) {
    WinLoader* loader = moduleLoader();
    // findResource takes a name and a type and gives null when the name is absent.
    EXPECT_NE(loader->findResource("DEFAULT", "PALETTE"), nullptr);
    EXPECT_EQ(loader->findResource("MISSING", "PALETTE"), nullptr);
    loader->loadPalette();
    ASSERT_NE(loader->palette(), nullptr);
    PALETTEENTRY entry{};
    // loadPalette builds the palette from the resource; entry 5 is read back to check the colours
    // came through.
    ASSERT_EQ(GetPaletteEntries(loader->palette(), 5, 1, &entry), 1u);
    EXPECT_EQ(entry.peRed, 5);
    EXPECT_EQ(entry.peGreen, 250);
    EXPECT_EQ(entry.peBlue, 35);

    HBITMAP bitmap = loader->loadBitmap("SAMPLEBITMAP");
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    // GetObjectA fills the BITMAP header so the size can be checked. The caller owns the bitmap
    // and deletes it.
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 8);
    DeleteObject(bitmap);
    EXPECT_EQ(loader->loadBitmap("MISSING"), nullptr);

    EXPECT_NE(loader->loadCursor("SAMPLECURSOR"), nullptr);
    // loadCursor also accepts a system cursor id as well as a name in the module.
    EXPECT_NE(loader->loadCursor(IDC_ARROW), nullptr) << "the system's cursor";
    EXPECT_EQ(loader->loadCursor("MISSING"), nullptr);
    EXPECT_NE(loader->loadIcon("SAMPLEICON"), nullptr);
    HMENU menu = loader->loadMenu("SAMPLEMENU");
    EXPECT_NE(menu, nullptr);
    // The loaded menu belongs to the caller, so it is destroyed here.
    DestroyMenu(menu);
    EXPECT_NE(loader->loadAccelerators("SAMPLEKEYS"), nullptr);
    EXPECT_GE(WinLoader::windowsVersion(), 1024);
    EXPECT_EQ(WinLoader::platform(), 2);
}

TEST(Loader, OleIsInitialisedOnce) {
    WinLoader* loader = moduleLoader();
    // An uninitOle with no matching initOle does nothing. Two initOle calls followed by one
    // uninitOle must leave COM fully uninitialised, so that a fresh CoInitializeEx returns S_OK
    // rather than S_FALSE.
    loader->uninitOle();  // without an initialisation: nothing
    loader->initOle();
    loader->initOle();
    loader->uninitOle();
    const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(again, S_OK) << "COM was left uninitialised";
    if (SUCCEEDED(again)) CoUninitialize();
}

namespace {

struct SampleRun {
    // The exit code starts at 0xFFFFFFFF so that a sample that never started is not read as a
    // clean exit of 0; 99 marks a hang.
    DWORD exitCode = 0xFFFFFFFF;
    std::vector<std::string> log;
};

// Runs the sample with `arguments` and the settings given, for at most 10 s.
SampleRun runSample(const testkit::ScratchDir& dir, const std::string& arguments,
                    const std::vector<std::pair<const char*, std::string>>& settings) {
    SampleRun result;
    const std::string logPath = dir.file("sample.log");
    // Deleting the old log means a run that writes nothing cannot pass on the previous case's
    // lines. The three settings are also cleared from this process's environment.
    DeleteFileA(logPath.c_str());
    for (const char* name : {"FWSAMPLE_ANSWER", "FWSAMPLE_REFUSE", "FWSAMPLE_THROW"}) SetEnvironmentVariableA(name, nullptr);
    testkit::ProgramRun::Environment environment{{"FWSAMPLE_LOG", logPath}};
    for (const auto& s : settings) environment.emplace_back(s.first, s.second);

    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string program(module);
    // fwsample.exe is expected in the test executable's own directory. rfind('\\') + 1 keeps the
    // trailing separator.
    program = program.substr(0, program.rfind('\\') + 1) + "fwsample.exe";
    testkit::ProgramRun run;
    if (!run.startWithArguments(program, arguments, environment)) {
        ADD_FAILURE() << run.error();
        return result;
    }
    // The wait is 10000 ms. A hung sample is ended so it does not outlive the test.
    if (!run.waitForExit(10000, &result.exitCode)) {
        ADD_FAILURE() << "the sample hung";
        run.end();
        result.exitCode = 99;
    }
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);) result.log.push_back(line);
    return result;
}

}  // namespace

TEST(Loader, TheSampleOpensTheArgumentsTheApplicationLeaves) {
    testkit::ScratchDir dir;
    const std::string a = dir.file("a"), b = dir.file("b");
    // Each path is quoted so that the sample sees exactly two arguments, even if the paths contain
    // spaces.
    const std::string args = "\"" + a + "\" \"" + b + "\"";
    const struct {
        const char* answer;
        const char* refuse;
        std::vector<std::string> opened;
    } cases[] = {
        {"1", "", {"openFile a", "openFile b"}},
        {"2", "", {"openFile a"}},
        {"3", "", {}},
        {"1", "a", {"openFile a"}},
        // An answer below 1 leaves every argument, and never more than there are.
        {"0", "", {"openFile a", "openFile b"}},
        {"-4", "", {"openFile a", "openFile b"}},
    };
    for (const auto& c : cases) {
        SampleRun run = runSample(dir, args, {{"FWSAMPLE_ANSWER", c.answer}, {"FWSAMPLE_REFUSE", c.refuse}});
        std::vector<std::string> expected{"processArguments 3"};
        expected.insert(expected.end(), c.opened.begin(), c.opened.end());
        expected.push_back("run");
        expected.push_back("terminate");
        // Every log starts with processArguments 3 (the program plus two arguments) and ends with
        // run and terminate. Only the openFile lines between them depend on the settings.
        EXPECT_EQ(run.log, expected) << "answer " << c.answer << ", refusing " << c.refuse;
        EXPECT_EQ(run.exitCode, 0u);
    }
}

TEST(Loader, TheSampleEndsWithItsCodes) {
    testkit::ScratchDir dir;
    SampleRun quit = runSample(dir, "/quit 3", {});
    // Even "/quit 3" gives an argument count of 3, and the sample still runs and terminates before
    // exiting with 3.
    EXPECT_EQ(quit.exitCode, 3u);
    EXPECT_EQ(quit.log, (std::vector<std::string>{"processArguments 3", "run", "terminate"}));

    // A throw of 1 from processArguments ends the sample with 0 and without run or terminate. A
    // throw of 5 at the same point gives a nonzero code.
    SampleRun refused = runSample(dir, "", {{"FWSAMPLE_THROW", "processArguments:1"}});
    EXPECT_EQ(refused.exitCode, 0u) << "a start handed over ends quietly";
    EXPECT_EQ(refused.log, std::vector<std::string>{"processArguments 1"});

    SampleRun failed = runSample(dir, "", {{"FWSAMPLE_THROW", "processArguments:5"}});
    EXPECT_NE(failed.exitCode, 0u);
    EXPECT_EQ(failed.log, std::vector<std::string>{"processArguments 1"});

    // A throw from run still reaches terminate, but the exit code is nonzero.
    SampleRun runFailed = runSample(dir, "", {{"FWSAMPLE_THROW", "run:-6001"}});
    EXPECT_NE(runFailed.exitCode, 0u);
    EXPECT_EQ(runFailed.log, (std::vector<std::string>{"processArguments 1", "run", "terminate"}))
        << "settings are still written";
    // The settings are removed so that later tests in this process do not inherit them.
    for (const char* name : {"FWSAMPLE_LOG", "FWSAMPLE_ANSWER", "FWSAMPLE_REFUSE", "FWSAMPLE_THROW"})
        SetEnvironmentVariableA(name, nullptr);
}
