// The conversion's output names, the probe of the destination and the
// progress display, on the queue's bench: real files in scratch folders, the
// file search and creation replaced where a host cannot produce the case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileQueueTask.h"
#include "Parameter.h"
#include "QueueFixture.h"

namespace converter::test {
namespace {

class ConversionBench : public QueueTest {
public:
    ConversionBench() {
        app.registerEntity(settings.get(), Parameter::self);
        model->fileControl(1493, choice.control());
        choice.select(0);
        attachViews();
        // The held entry's file lies in the source folder.
        queue("A.QVR");
        held.holdEntry(model->entryAt(0));
    }
    ~ConversionBench() override {
        held.holdEntry(nullptr);
        app.unregisterEntity(settings.get());
        framework::releaseObject(settings.get());  // the registry's reference
    }
    // The source folder's path without its final backslash.
    std::string source() const { return files.file("A.QVR").substr(0, files.file("A.QVR").size() - 6); }
    std::string name(const std::string& path) {
        std::string out;
        code = model->makeOutputName(out, path.c_str());
        return out;
    }

    ChoiceList choice;
    framework::Ref<Parameter> settings{new Parameter("Software\\QVRTests\\Conversion\\")};
    FileQueueTask held;  // never started: only its held entry is used
    testkit::ScratchDir other;
    int code = -1;
};

class OutputNames : public ConversionBench {};

// In the source folder a number is added even when no file exists, so the first name is A_1.TIF.
// lastOutputName keeps only the part after the folder, including its leading backslash.
TEST_F(OutputNames, InTheSourceFolderANumberIsAlwaysAdded) {
    const std::string folder = source();
    EXPECT_EQ(name(folder + "\\A.QVR"), folder + "\\A_1.TIF");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(model->lastOutputName(), "\\A_1.TIF");

    // Any extension of A_1 takes the number.
    files.write("A_1.JPG", std::vector<std::uint8_t>{1});
    EXPECT_EQ(name(folder + "\\A.QVR"), folder + "\\A_2.TIF");
    files.write("A_2", std::vector<std::uint8_t>{1});
    EXPECT_EQ(name(folder + "\\A.QVR"), folder + "\\A_3.TIF");
}

TEST_F(OutputNames, AnotherChosenFolderTakesThePlainNameWhileFree) {
    choice.select(1);
    // other.file("x") ends in a backslash and x, so dropping 2 characters leaves the bare folder
    // path.
    const std::string folder = other.file("x").substr(0, other.file("x").size() - 2);
    EXPECT_EQ(name(folder + "\\A.QVR"), folder + "\\A.TIF");
    EXPECT_EQ(code, 0);
    // An existing A.JPG is enough to block the plain name A.TIF, so numbering starts at 1.
    other.write("A.JPG", std::vector<std::uint8_t>{1});
    EXPECT_EQ(name(folder + "\\A.QVR"), folder + "\\A_1.TIF");

    // "Same folder" numbers names in another folder too.
    choice.select(0);
    // After switching back to choice 0, numbering starts at 1 even in a folder that is not the
    // source folder.
    EXPECT_EQ(name(folder + "\\B.QVR"), folder + "\\B_1.TIF");
}

bool allTaken(const char*) { return true; }

TEST_F(OutputNames, NoFreeOrFittingNameGives1525) {
    // The match call is restored right after the one lookup, so later tests use the real search.
    // The last name tried is A_9999, after which the result is 1525.
    ModelVexlor::FileMatchCall previous = ModelVexlor::setFileMatchCall(allTaken);
    name(source() + "\\A.QVR");
    ModelVexlor::setFileMatchCall(previous);
    EXPECT_EQ(code, 1525);
    EXPECT_EQ(model->lastOutputName(), "\\A_9999.TIF");

    // A 250-character base name plus its folder leaves no name that fits, which gives the same
    // 1525.
    const std::string longName(250, 'N');
    name(source() + "\\" + longName + ".QVR");
    EXPECT_EQ(code, 1525);
}

TEST_F(OutputNames, AdobeRgbJpegNamesStartWithAnUnderscore) {
    // Places and opens the fake library so that settings can hold an entry under kFakeName whose
    // mode the rows set.
    ASSERT_TRUE(program.placeFake());
    program.context().setLibraryName(kFakeName);
    ParameterEntry* entry = settings->addEntry(kFakeName);
    const std::string folder = source();
    const struct {
        int mode, kind;
        const char* raw;
        const char* expected;
    } cases[] = {
        {0, 1, "A.QVR", "\\_A_1.JPG"},
        {0, 1, "B_C.QVR", "\\B_C_1.JPG"},
        {0, 0, "A.QVR", "\\A_1.TIF"},
        {2, 1, "A.QVR", "\\A_1.JPG"},
    };
    // Only mode 0 with kind 1 prefixes the underscore. A name that already holds an underscore,
    // kind 0 (which gives .TIF) and mode 2 all keep the plain form.
    for (const auto& c : cases) {
        entry->mode = c.mode;
        program.context().currentParams().outputFileKind = static_cast<std::uint16_t>(c.kind);
        EXPECT_EQ(name(folder + "\\" + c.raw), folder + c.expected) << c.mode << " " << c.kind << " " << c.raw;
    }
    // A path without a folder: the underscore still goes before the name.
    entry->mode = 0;
    program.context().currentParams().outputFileKind = 1;
    EXPECT_EQ(name("A.QVR"), "_A_1.JPG");
}

TEST_F(OutputNames, AFileTheLibraryNeverPreparedIsNoSuccess) {
    // The fake library prepared no file, so converting the current entry returns 1512, marks it
    // failed and shows one box naming A.QVR.
    ASSERT_FALSE(program.context().isFilePrepared());
    toolkit::Medium* entry = model->entryAt(0);
    entry->setState(entry_state::kCurrent);
    EXPECT_EQ(model->convertQueuedFile(entry), 1512);
    EXPECT_EQ(entry->state(), entry_state::kFailed);
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{"A.QVR is an unsupported CCD-RAW file.\n"
                                                      "Queuing of this CCD-RAW file is skipped."});
}

// The creation seam's answer for the error table.
DWORD g_error = 0;
HANDLE failCreate(const char*, DWORD* error) {
    *error = g_error;
    return INVALID_HANDLE_VALUE;
}

TEST_F(OutputNames, TheProbeMapsCreationErrorsToMessages) {
    // Each row pairs a creation error and the queue worker's flags with the message id the probe
    // must return; only three rows set flags.
    const struct {
        DWORD error;
        unsigned flags;
        int expected;
    } cases[] = {
        {ERROR_PATH_NOT_FOUND, 0, 1525},      {ERROR_FILENAME_EXCED_RANGE, 0, 1525}, {ERROR_BUFFER_OVERFLOW, 0, 1525},
        {ERROR_FILE_EXISTS, 0, 1525},         {ERROR_DISK_FULL, 0, 1511},            {ERROR_HANDLE_DISK_FULL, 0, 1511},
        {ERROR_ACCESS_DENIED, 0x20, 1524},    {ERROR_WRITE_PROTECT, 0x40, 1523},     {ERROR_DEV_NOT_EXIST, 0x10, 1523},
        {ERROR_SHARING_VIOLATION, 0, 1521},
    };
    ModelVexlor::FileCreateCall previous = ModelVexlor::setFileCreateCall(failCreate);
    for (const auto& c : cases) {
        g_error = c.error;
        queueWorker.set(c.flags);
        EXPECT_EQ(model->testOutputWritable(other.file("X.TIF").c_str()), c.expected) << c.error;
    }
    // Restores the real creation call so later tests create files again.
    ModelVexlor::setFileCreateCall(previous);
}

TEST_F(OutputNames, TheProbeLeavesNoFileAndNeverTouchesOne) {
    const std::string fresh = other.file("FRESH.TIF");
    // A free name probes as 0, and the probe removes what it created, so the path has no
    // attributes afterwards. The name is kept as lastOutputName.
    EXPECT_EQ(model->testOutputWritable(fresh.c_str()), 0);
    EXPECT_EQ(GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(model->lastOutputName(), fresh);
    // The folder view changes only through the UI-thread queue, so it is read after runPending.
    // Dropping 9 characters from a path ending in \FRESH.TIF keeps the folder with its trailing
    // backslash.
    UiThreadCalls::runPending();
    EXPECT_EQ(folderView.text, fresh.substr(0, fresh.size() - 9));

    // An existing file makes the probe return 1525, and its bytes 7, 8, 9 are left unchanged.
    const std::string kept = other.write("KEPT.TIF", std::vector<std::uint8_t>{7, 8, 9});
    EXPECT_EQ(model->testOutputWritable(kept.c_str()), 1525);
    EXPECT_EQ(readWhole(kept), std::string("\x07\x08\x09"));

    // A 270-character name inside the folder also yields 1525.
    EXPECT_EQ(model->testOutputWritable((other.file("") + std::string(270, 'L')).c_str()), 1525);
}

// Queues B and C after the fixture's A, giving three entries for the progress line.
class ConversionProgress : public ConversionBench {
public:
    ConversionProgress() {
        queue("B.QVR");
        queue("C.QVR");
    }
};

// With A done and B current the line reads (2/3); in the next test, with no state set, it reads
// (1/3). The percentage goes into the line, the total text and the gauge.
TEST_F(ConversionProgress, TheLineCountsTheFinishedEntries) {
    model->entryAt(0)->setState(entry_state::kDone);
    model->entryAt(1)->setState(entry_state::kCurrent);
    model->showConversionProgress(50);
    UiThreadCalls::runPending();
    EXPECT_EQ(model->progressText(), "Converting CCD-RAW files. (2/3) (50%)");
    EXPECT_EQ(model->totalText(), "Total progress : 50%");
    EXPECT_EQ(model->gauge(), 50);

    model->entryAt(1)->setState(entry_state::kFailed);
    model->entryAt(2)->setState(entry_state::kDone);
    model->showConversionProgress(80);
    UiThreadCalls::runPending();
    // Once no entry is unfinished the gauge shows 0, not the 80 passed in.
    EXPECT_EQ(model->gauge(), 0) << "nothing unfinished";
}

TEST_F(ConversionProgress, AStoppedConversionIsSilentAndTheCallbackStopsIt) {
    // Uninterrupted, the callback returns 0 and posts its text to the UI thread.
    EXPECT_EQ(ModelVexlor::conversionProgress(10), 0);
    UiThreadCalls::runPending();
    EXPECT_EQ(model->progressText(), "Converting CCD-RAW files. (1/3) (10%)");

    // While the interrupt is set the callback returns 0xFFF5 in its low 16 bits and posts nothing,
    // so the text still shows 10%.
    program.context().setInterrupt(true);
    EXPECT_EQ(static_cast<std::uint16_t>(ModelVexlor::conversionProgress(60)), 0xFFF5);
    UiThreadCalls::runPending();
    EXPECT_EQ(model->progressText(), "Converting CCD-RAW files. (1/3) (10%)");
    program.context().setInterrupt(false);

    // An exiting application also makes the callback return the stop value.
    app.setExiting();
    EXPECT_EQ(static_cast<std::uint16_t>(ModelVexlor::conversionProgress(60)), 0xFFF5);
}

}  // namespace
}  // namespace converter::test
