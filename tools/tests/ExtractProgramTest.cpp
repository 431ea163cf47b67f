// mirelda started by the test with raw files from the generator, as paths,
// as the host viewer's XML list and as a ".tmp" list; the host viewer is a
// stand-in registered for the test that records how it was started.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ProgramHarness.h"
#include "QvrBuilder.h"
#include "ScratchDir.h"
#include "ToolFileList.h"
#include "ToolTestSupport.h"

namespace {

using tooltest::exists;
using tooltest::fileBytes;
using tooltest::fileText;
using tooltest::HostViewer;

// Window property name by which the test finds mirelda's windows: the destructor looks up the top
// window with it, and dialog() waits for the dialog with it.
const char kMireldaName[] = "{86E9D85C-B575-4dcf-96FB-0E278F78DFC2}";

// Drives one mirelda process through its dialog. The constructor starts it with the given command
// line and the destructor closes it, so every call has to happen while the object is alive.
class Mirelda {
public:
    explicit Mirelda(const std::string& arguments) {
        run_.startWithArguments(tooltest::programPath("mirelda.exe"), arguments);
    }
    // Only a process that actually started is closed. It gets WM_CLOSE through its property
    // window, and if it has not ended within 10 seconds the test is marked failed.
    ~Mirelda() {
        if (!run_.started()) return;
        if (HWND w = tooltest::toolWindow(run_.processId(), kMireldaName)) PostMessageA(w, WM_CLOSE, 0, 0);
        if (!run_.waitForExit(10000)) ADD_FAILURE() << "mirelda did not close";  // ended on the way out
    }
    // Each accessor looks the dialog up again and waits up to 20 seconds for it, so calls made
    // right after start wait for the window to appear.
    HWND dialog() { return run_.waitForPropertyWindow(kMireldaName, 20000); }
    // Reads part 0 of the dialog's status bar control 59393 from outside the process; extract()
    // polls it for the completion text.
    std::string state() { return tooltest::remoteStatusText(GetDlgItem(dialog(), 59393), 0); }
    // Column 1 of list control 1000 holds the outputs as bare names without folder (e.g.
    // "A0001_2.JPG"), in the order the list shows them.
    std::vector<std::string> outputs() { return tooltest::remoteListColumn(GetDlgItem(dialog(), 1000), 1); }
    // Presses Extract and waits for the run's end.
    bool extract() {
        HWND d = dialog();
        if (!d) return false;
        // Posted rather than sent, so the test thread is not held while mirelda works. It carries
        // BN_CLICKED and the button's handle, as a click on button 1001 would.
        PostMessageA(d, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, 1001)));
        // Bounded by waitFor's own limit; false when the completion text never appears.
        return tooltest::waitFor([&] { return state() == "Extracting is completed."; });
    }
    // Returns the texts of the box's child windows and then presses OK, so a test can check one
    // box and let the program go on to the next one.
    std::string closeBox(const std::string& caption) {
        HWND box = nullptr;
        box = run_.waitForWindow([&](HWND w) { return IsWindowVisible(w) && tooltest::windowText(w) == caption; },
                                 20000);
        if (!box) return "<no box>";
        std::string text;
        // The children's texts are joined with no separator, so callers search the result with
        // find instead of comparing it whole.
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) text += tooltest::windowText(c);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        tooltest::waitFor([&] { return !IsWindow(box); });
        return text;
    }

private:
    testkit::ProgramRun run_;
};

// Each test gets its own scratch folder, the host viewer registered for the test's lifetime, and
// one generator with the default spec whose JPEG bytes the outputs are compared against.
class ExtractProgram : public ::testing::Test {
protected:
    testkit::ScratchDir dir;
    HostViewer host;
    testkit::QvrBuilder builder{testkit::QvrSpec{}};

    // Writes the generator's raw file under `name` in the scratch folder and returns its full
    // path.
    std::string raw(const std::string& name) {
        builder.writeFile(dir.file(name));
        return dir.file(name);
    }
    // Written as bytes with no conversion, so "\r\n" line ends reach the program as given.
    std::string text(const std::string& name, const std::string& content) {
        return dir.write(name, std::vector<std::uint8_t>(content.begin(), content.end()));
    }
    static std::string quoted(const std::string& p) { return "\"" + p + "\""; }
};

// The existing A0001_1.JPG and B0001_1.TIF both make mirelda pick number 2, so a number counts as
// taken whatever the extension of the file that holds it.
TEST_F(ExtractProgram, PathsGiveByteIdenticalJpegsAndNoHandBack) {
    const std::string a = raw("A0001.QVR"), b = raw("B0001.qvr");
    text("A0001_1.JPG", "taken");
    text("B0001_1.TIF", "taken");
    // Two quoted paths, the second with a lower-case extension, and both are extracted.
    Mirelda mirelda(quoted(a) + " " + quoted(b));
    ASSERT_TRUE(mirelda.extract());
    EXPECT_EQ((std::vector<std::string>{"A0001_2.JPG", "B0001_2.JPG"}), mirelda.outputs());
    EXPECT_EQ(builder.jpeg(), fileBytes(dir.file("A0001_2.JPG")));
    EXPECT_EQ(builder.jpeg(), fileBytes(dir.file("B0001_2.JPG")));
    // The file holding number 1 keeps its content: the number is skipped, not overwritten.
    EXPECT_EQ("taken", fileText(dir.file("A0001_1.JPG")));
    // When started with plain paths, mirelda starts no viewer.
    EXPECT_EQ(0, host.calls());
}

// From an XML list, each output goes back in a list of its own. The guid, lang, color and regid
// are copied from the input list, update becomes 1 where the input had 0, mypath is mirelda's own
// path, rot follows each file, and current is 1.
TEST_F(ExtractProgram, XmlListIsReadDeletedAndEachJpegHandedBackInAListOfItsOwn) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    const std::string list = text("chosen.xml",
        "<?xml version=\"1.0\"?>\r\n<filelist>\r\n<guid update=\"0\">{G-1}</guid>\r\n"
        "<mypath>C:\\Viewer\\viewer.exe</mypath>\r\n<lang>1031</lang>\r\n"
        "<color match=\"2\" engine=\"E7\">AdobeRGB</color>\r\n<regid>R-9</regid>\r\n"
        "<filename rot=\"1\" current=\"0\">\r\n" + a + "\r\n</filename>\r\n"
        "<filename rot=\"3\">\r\n" + b + "\r\n</filename>\r\n</filelist>\r\n");
    Mirelda mirelda(quoted(list));
    ASSERT_TRUE(mirelda.extract());
    EXPECT_FALSE(exists(list)) << "the list is deleted once read";
    // calls() counts only records that are complete, so this waits until both viewer calls have
    // finished writing.
    ASSERT_TRUE(tooltest::waitFor([&] { return host.calls() == 2; }));
    const std::string outputs[] = {dir.file("A0001_1.JPG"), dir.file("A0002_1.JPG")};
    const int rotations[] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        // The two calls may be recorded in either order, so each output is matched to its call by
        // searching the handed list for the file's path.
        const int n = host.callHandingBack(outputs[i]);
        ASSERT_NE(0, n) << outputs[i];
        tools::ToolFileList handed;
        ASSERT_EQ(tools::kListOk, tools::readToolFileList(host.list(n), handed, false)) << n;
        EXPECT_EQ("1", handed.update);
        EXPECT_EQ(tooltest::programPath("mirelda.exe"), handed.mypath);
        EXPECT_EQ("{G-1}", handed.guid);
        EXPECT_EQ("1031", handed.lang);
        EXPECT_EQ("AdobeRGB", handed.color);
        EXPECT_EQ("2", handed.match);
        EXPECT_EQ("E7", handed.engine);
        EXPECT_EQ("R-9", handed.regid);
        EXPECT_EQ(std::vector<std::string>{outputs[i]}, handed.fileNames);
        EXPECT_EQ(std::vector<std::int32_t>{rotations[i]}, handed.rot);
        EXPECT_EQ(std::vector<std::int32_t>{1}, handed.current);
        // The registered viewer, quoted, started hidden; never the list's mypath.
        const std::string cmd = host.recorded(n, "cmd");
        // find returning 0 means the command starts with the quoted registered program, then a
        // space and a quoted argument.
        EXPECT_EQ(0u, cmd.find("\"" + host.program() + "\" \"")) << cmd;
        EXPECT_EQ(std::to_string(SW_HIDE), host.recorded(n, "show"));
    }
    EXPECT_EQ(builder.jpeg(), fileBytes(outputs[0]));
}

// A ".tmp" list gives one path per line. After extraction the viewer is started once with a folder
// and no file list.
TEST_F(ExtractProgram, TmpListIsReadDeletedAndTheViewerOpensTheLastFolderOnce) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    // The third line names another ".tmp" list that names A0001 again. Only two outputs come out,
    // so the nested list adds nothing.
    const std::string list = text("paths.tmp", a + "\r\n" + b + "\r\n" + dir.file("other.tmp") + "\r\n");
    text("other.tmp", a + "\r\n");
    Mirelda mirelda(quoted(list));
    ASSERT_TRUE(mirelda.extract());
    EXPECT_FALSE(exists(list));
    EXPECT_TRUE(exists(dir.file("other.tmp"))) << "a list inside a list is neither read nor deleted";
    EXPECT_EQ((std::vector<std::string>{"A0001_1.JPG", "A0002_1.JPG"}), mirelda.outputs());
    ASSERT_TRUE(tooltest::waitFor([&] { return host.calls() == 1; }));
    // The single call gets the scratch folder, the folder of the outputs, quoted as its only
    // argument.
    EXPECT_EQ("\"" + host.program() + "\" \"" + dir.path() + "\"", host.recorded(1, "cmd"));
    EXPECT_EQ(std::to_string(SW_HIDE), host.recorded(1, "show"));
    // No record of a second call exists, so the folder is opened exactly once.
    EXPECT_FALSE(exists(host.call(2)));
}

// Each broken file changes one header word from the default: an offset or a length far past the
// file's end, or an offset of 100 that places the JPEG inside the header.
TEST_F(ExtractProgram, BrokenRawFilesAreRefusedAndTheOthersExtracted) {
    struct Broken {
        const char* name;
        const char* word;
        std::uint32_t value;
    } broken[] = {
        {"OFFSET.QVR", "jpeg_offset", 0x7FFFFFF0u},
        {"LENGTH.QVR", "jpeg_length", 0x7FFFFFF0u},
        {"INSIDE.QVR", "jpeg_offset", 100},
    };
    std::string line = quoted(raw("A0001.QVR"));
    for (const Broken& b : broken) {
        testkit::QvrSpec spec;
        spec.headerWords[b.word] = b.value;
        testkit::QvrBuilder(spec).writeFile(dir.file(b.name));
        line += " " + quoted(dir.file(b.name));
    }
    // Only 60 bytes long, shorter than a full header, so no JPEG place can be read from it.
    std::vector<std::uint8_t> tiny = tooltest::rawHeader("0201", 60);
    line += " " + quoted(dir.write("TINY.QVR", tiny));
    line += " " + quoted(raw("A0002.QVR"));
    Mirelda mirelda(line);
    const std::string unsupported = " is an unsupported CCD-RAW file. \r\nQueuing of this CCD-RAW is skipped.";
    // One "Mirelda (E002)" box per refused file appears before Extract is pressed, in command-line
    // order. Each box names its file after a space.
    for (const char* name : {"OFFSET.QVR", "LENGTH.QVR", "INSIDE.QVR", "TINY.QVR"})
        EXPECT_NE(std::string::npos, mirelda.closeBox("Mirelda (E002)").find(std::string(" ") + name)) << name;
    ASSERT_TRUE(mirelda.extract());
    // The good files before and after the refused ones are still extracted, and each gets number
    // 1.
    EXPECT_EQ((std::vector<std::string>{"A0001_1.JPG", "A0002_1.JPG"}), mirelda.outputs());
    for (const char* name : {"OFFSET_1.JPG", "LENGTH_1.JPG", "INSIDE_1.JPG", "TINY_1.JPG"})
        EXPECT_FALSE(exists(dir.file(name))) << name;
}

}  // namespace
