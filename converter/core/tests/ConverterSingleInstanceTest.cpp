// vexcore processes in one prefix: a second start hands its documents to
// the first and ends, one without documents quits, the suite's busy lock
// refuses a start, a raw file on the command line is converted; each logs
// what it did (sample/vexcore.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ApplicationVexlor.h"
#include "ConverterAlerts.h"
#include "MainRoadLibrary.h"
#include "ModelVexlor.h"
#include "ProgramRun.h"
#include "RegistryRoot.h"
#include "ScratchDir.h"
#include "ShellTestTree.h"
#include "WinLoader.h"

namespace {

// A vexcore process is ended when it is still there after this long.
constexpr DWORD kProcessLimit = 40000;

std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    return text.substr(0, text.find_last_of('\\'));
}

std::string readText(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// One vexcore process, logging to `log` with its settings under `settings`.
class Vexcore {
public:
    // `program`: the build's vexcore when empty.
    Vexcore(const std::string& log, const std::string& settings, const std::vector<std::string>& arguments,
            const std::string& program = "") {
        run_.start(program.empty() ? programFolder() + "\\vexcore.exe" : program, arguments,
                   {{"VEXCORE_LOG", log}, {"VEXCORE_SETTINGS", settings}});
        startTick_ = GetTickCount();
    }
    bool started() const { return run_.started(); }
    // Why the start failed.
    const std::string& error() const { return run_.error(); }
    // The exit code, or -99 when the process was still running at its limit
    // (it is then ended).
    int exitCode() {
        DWORD code = 0;
        if (run_.waitForExit(left(), &code)) return static_cast<int>(code);
        run_.end();
        return -99;
    }
    bool running() const { return run_.running(); }
    // The process's window with the instance property, shown or not yet,
    // waited for while the process runs (null when it ended or its time ran
    // out).
    HWND mainWindow() const {
        const std::string key = converter::ApplicationVexlor::instanceKey();
        return run_.waitForWindow([&key](HWND w) { return GetPropA(w, key.c_str()) != nullptr; }, left());
    }

private:
    DWORD left() const {
        const DWORD spent = GetTickCount() - startTick_;
        return spent < kProcessLimit ? kProcessLimit - spent : 0;
    }

    testkit::ProgramRun run_;
    DWORD startTick_ = 0;
};

class ConverterSingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // The instance key and the busy lock's name come from the string table.
        if (!framework::WinLoader::current()) new framework::WinLoader(GetModuleHandleA(nullptr));
        ASSERT_FALSE(converter::ApplicationVexlor::instanceKey().empty());
        log = tree.root() + "\\vexcore.log";
    }
    // Waits until the log holds `line` while `process` runs (or has just
    // ended); false when the time ran out.
    bool waitForLine(Vexcore& process, const std::string& line) {
        const DWORD begin = GetTickCount();
        while (GetTickCount() - begin < kProcessLimit) {
            if (readText(log).find(line + "\n") != std::string::npos) return true;
            if (!process.running()) return readText(log).find(line + "\n") != std::string::npos;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return false;
    }
    std::string settingsKey() const { return registry.programKey(); }

    converter::test::RegistryRoot registry;
    frameworktest::Tree tree;
    std::string log;
};

TEST_F(ConverterSingleInstance, ASecondStartHandsItsDocumentsToTheFirst) {
    const std::string a = tree.make("A.QVR"), b = tree.make("B.QVR"), c = tree.make("C.QVR");
    Vexcore first(log, settingsKey(), {a});
    ASSERT_TRUE(first.started()) << first.error();
    const HWND window = first.mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitForLine(first, "document " + a + " 0"));

    Vexcore second(log, settingsKey(), {c, b});
    ASSERT_TRUE(second.started()) << second.error();
    EXPECT_EQ(second.exitCode(), 0) << "the hand-over ends the second start quietly";
    // In command-line order, after the first's own.  (The queue itself is
    // not compared: these files are no raw files, and the first's check
    // drops them at its own pace.)
    ASSERT_TRUE(waitForLine(first, "document " + b + " 0")) << readText(log);
    const std::string text = readText(log);
    EXPECT_LT(text.find("document " + a + " 0"), text.find("document " + c + " 0"));
    EXPECT_LT(text.find("document " + c + " 0"), text.find("document " + b + " 0"));
    EXPECT_EQ(readText(log).find("exit\n"), std::string::npos) << "the second start ran no exit";

    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_NE(readText(log).find("exited\n"), std::string::npos);
    EXPECT_EQ(registry.value("", "WINDOWRECT").bytes.size(), 16u);
}

TEST_F(ConverterSingleInstance, ASecondStartWithoutDocumentsQuits) {
    Vexcore first(log, settingsKey(), {});
    const HWND window = first.mainWindow();
    ASSERT_NE(window, nullptr);
    Vexcore second(log, settingsKey(), {});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first.running());
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(ConverterSingleInstance, TheBusyLockRefusesTheStartAndTheSettingsAreWritten) {
    HANDLE busy = CreateMutexA(nullptr, TRUE, converter::ApplicationVexlor::globalMutexName().c_str());
    ASSERT_NE(busy, nullptr);
    Vexcore refused(log, settingsKey(), {});
    EXPECT_EQ(refused.exitCode(), 0);
    CloseHandle(busy);
    const std::string text = readText(log);
    EXPECT_NE(text.find("box Not available because a tool of Selvane-Tool2 is using it."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("exited\n"), std::string::npos) << "the exit still ran";
    EXPECT_EQ(registry.value("", "WINDOWRECT").bytes.size(), 16u);
}

// The main road's program folder with vexcore in it, and the sample's raw
// file in a folder of its own: started with the raw file, the program shows
// "Push the Convert ..." once the file is ready, converts it on "Convert"
// beside the raw file, and ends cleanly with its settings written.
TEST_F(ConverterSingleInstance, ARawFileOnTheCommandLineIsConvertedAndTheProgramEndsCleanly) {
    testkit::ScratchDir program, files;
    ASSERT_TRUE(CopyFileA((programFolder() + "\\vexcore.exe").c_str(), program.file("vexcore.exe").c_str(), FALSE));
    ASSERT_TRUE(converter::test::placeMainRoadLibrary(program.path()));
    const std::string raw = converter::test::placeMainRoadRawFile(files.path());
    ASSERT_FALSE(raw.empty());
    auto status = [](int id) {
        char text[256] = {};
        converter::loadMessageText(id, text, sizeof text);
        return std::string("status ") + text;
    };

    Vexcore vexcore(log, settingsKey(), {raw}, program.file("vexcore.exe"));
    const HWND window = vexcore.mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitForLine(vexcore, status(converter::kStatusReady))) << readText(log);
    PostMessageA(window, WM_COMMAND, 1370, 0);  // "Convert"
    ASSERT_TRUE(waitForLine(vexcore, status(converter::kStatusCompleted))) << readText(log);
    EXPECT_EQ(readText(files.file("SAMPLE_1.TIF")).substr(0, 4), std::string("II*\0", 4)) << "a TIFF beside the raw file";
    EXPECT_EQ(readText(log).find("box "), std::string::npos) << readText(log);

    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(vexcore.exitCode(), 0);
    EXPECT_NE(readText(log).find("exited\n"), std::string::npos);
    EXPECT_EQ(registry.value("", "WINDOWRECT").bytes.size(), 16u);
    EXPECT_EQ(registry.value("RD0ADF36", "PARAM DLL").bytes, std::string("RD0adf36.DLL", 13));
    EXPECT_GT(registry.value("RD0ADF36", "PARAM").bytes.size(), 0u) << "the library's settings are kept";
}

}  // namespace
