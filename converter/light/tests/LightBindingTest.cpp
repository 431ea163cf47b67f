// The light binding with the fake development library: its twelve exports,
// its colour spaces, the parameter block, a raw file, and the operations
// the light edition empties.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BindingFixture.h"
#include "LightBinding.h"
#include "LightFixture.h"
#include "SettingsRecord.h"

namespace light::test {
namespace {

using namespace converter;
using converter::test::Alerts;
using converter::test::kFakeName;
using converter::test::ProgramFolder;

// The exports called, in order, as the fake's log lists them.
std::vector<std::string> calls(const std::string& log) {
    // Takes each log line's text between its first space and its first '(' as the export name. For
    // "1 KVQvrAscent() = 0", start is 1 and end is 13, so substr(2, 11) gives "KVQvrAscent". Lines
    // lacking either character, or with '(' before the first space, add nothing.
    std::vector<std::string> names;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find(' ');
        const std::size_t end = line.find('(');
        if (start != std::string::npos && end != std::string::npos && end > start)
            names.push_back(line.substr(start + 1, end - start - 1));
    }
    return names;
}
// The start is clamped to the list's size, so a count larger than the log yields an empty list
// rather than an iterator past the end. Callers take the count just before an action to see only
// the calls that action made.
std::vector<std::string> callsSince(const ProgramFolder& folder, std::size_t from) {
    std::vector<std::string> all = calls(folder.log());
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
}

// A linear search of kBoundExports by index; the full-library test compares it with isBound for
// every entry point.
bool isLightExport(unsigned index) {
    for (const BoundExport& e : kBoundExports)
        if (e.index == index) return true;
    return false;
}

// The process's temporary folder moved into a scratch folder.
class TempFolder {
public:
    // Keeps the old TMP value and points TMP at the scratch folder, so any temporary file the code
    // under test makes lands where the test can look for it.
    TempFolder() {
        GetEnvironmentVariableA("TMP", previous_, sizeof previous_);
        SetEnvironmentVariableA("TMP", dir_.path().c_str());
    }
    // The body runs before dir_ is destroyed, so TMP no longer names the scratch folder when it
    // goes. An empty saved value removes TMP instead of setting it.
    ~TempFolder() { SetEnvironmentVariableA("TMP", previous_[0] ? previous_ : nullptr); }
    const testkit::ScratchDir& dir() const { return dir_; }

private:
    testkit::ScratchDir dir_;
    // Starts all zero, so if nothing is read into it the destructor removes TMP.
    char previous_[MAX_PATH] = {};
};

class LightBinding : public ::testing::Test {
public:
    // The fake (or a variant) bound, and opened for sRGB when `open`.
    void bind(const std::string& script = "", const std::string& variant = "FakeDevLibraryLight", bool open = true) {
        // ASSERT_* inside this void helper returns only from bind, so a caller whose bind failed
        // carries on unless it checks for a fatal failure itself.
        ASSERT_TRUE(folder.placeFake(script, variant));
        // Loading under kFakeName binds the exports; a result of 0 means every required one was
        // found (a missing one gives ERROR_PROC_NOT_FOUND).
        ASSERT_EQ(0, c().setLibraryName(kFakeName));
        if (open) {
            // Opening the sRGB space starts the library session that parameter loading and file
            // opening need; rows that test "no session" pass open as false.
            ASSERT_EQ(0, c().selectColourSpace(kSrgbSpace));
        }
    }
    // Every call goes through the folder's one context, so state left by one bind (a loaded
    // module, an open file) is seen by the next unless unloadLibrary runs first.
    RawDevelopContext& c() { return folder.context(); }

    // Declared before folder, so the edition scope is constructed first and destroyed last, around
    // everything the folder owns.
    LightEditionScope light;
    ProgramFolder folder;
};

TEST_F(LightBinding, TheTwelveExportsAreBoundAndTheOthersNeverLookedUp) {
    // A library with the twelve alone binds completely.
    bind("", "FakeDevLibraryLight", false);
    // The light variant carries only the twelve, so each of them being bound shows that nothing
    // else was needed.
    for (const BoundExport& e : kBoundExports) EXPECT_TRUE(RawDevelopContext::isBound(e.index)) << entryPointName(e.index);
    // Unloaded so that the next bind loads the full variant from scratch instead of reusing this
    // module.
    c().unloadLibrary();
    // A library with all 51: the other 39 stay unbound.
    bind("", "FakeDevLibrary", false);
    // With all entry points on offer, an index is bound exactly when it is in the light list, so
    // the other exports are never looked up.
    for (unsigned i = 0; i < kEntryPointCount; ++i)
        EXPECT_EQ(isLightExport(i), RawDevelopContext::isBound(i)) << entryPointName(i);
    // A second bind loads nothing.
    const int attached = converter::test::occurrences(folder.log(), "attach");
    // A second bind returns 0 and adds no "attach" to the log, so the loaded module is reused.
    EXPECT_EQ(0, c().bindLibrary());
    EXPECT_EQ(attached, converter::test::occurrences(folder.log(), "attach"));
}

TEST_F(LightBinding, EachRequiredExportMissingFailsAndKeepsTheModule) {
    for (const BoundExport& e : kBoundExports) {
        if (!e.required) continue;
        const std::string name = entryPointName(e.index);
        SCOPED_TRACE(name);
        // Unloaded at the start of each pass because a failed bind keeps its module loaded, as
        // checked below.
        c().unloadLibrary();
        // substr(5) drops the first five characters of the entry name, so for a name like
        // KVQvrHanagoi the variant placed is FakeDevLibraryLightNoHanagoi, which lacks just that
        // export.
        ASSERT_TRUE(folder.placeFake("", "FakeDevLibraryLightNo" + name.substr(5)));
        EXPECT_EQ(ERROR_PROC_NOT_FOUND, c().setLibraryName(kFakeName));
        EXPECT_TRUE(RawDevelopContext::isLibraryLoaded());
        EXPECT_FALSE(RawDevelopContext::isBound(e.index));
    }
    // The optional pair may be missing.
    c().unloadLibrary();
    // This variant lacks the optional pair, yet the bind still answers 0 and only the two presence
    // queries report false.
    ASSERT_TRUE(folder.placeFake("", "FakeDevLibraryNoEntries"));
    EXPECT_EQ(0, c().setLibraryName(kFakeName));
    EXPECT_FALSE(c().hasEntryCount());
    EXPECT_FALSE(c().hasEntryList());
}

TEST_F(LightBinding, ColourSpacesZeroToFiveOpenTheLibraryAndNoProfileIsWritten) {
    // Moves TMP so that a profile written while a space is selected would show up in temp.dir().
    TempFolder temp;
    ASSERT_TRUE(folder.place("standins\\KVDVTICC.DLL", "KVDVTICC.DLL"));
    // Bound but not opened, so each row's selectColourSpace is what opens the session.
    bind("", "FakeDevLibraryLight", false);
    const struct {
        int index;
        const char* text;
        const char* call;  // what KVQvrDescent is handed; null: not called
    } rows[] = {
        {0, "", "KVQvrDescent(null) = 0"},
        {1, "QUORIVAN Adobe RGB (1998)/0/", "KVQvrDescent(\"QUORIVAN Adobe RGB (1998)/0/\") = 0"},
        {2, "QUORIVAN Pellora RGB 1.8/0/", "KVQvrDescent(\"QUORIVAN Pellora RGB 1.8/0/\") = 0"},
        {3, "sRGB IEC61966-2.1/0/", "KVQvrDescent(\"sRGB IEC61966-2.1/0/\") = 0"},
        {4, "sRGB IEC61966-2.1/16/", "KVQvrDescent(\"sRGB IEC61966-2.1/16/\") = 0"},
        {5, "sRGB IEC61966-2.1/48/", "KVQvrDescent(\"sRGB IEC61966-2.1/48/\") = 0"},
        {6, "", nullptr},
        {-1, "", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        // Out-of-range indices (6 and -1) map to an empty text, the same text as index 0.
        EXPECT_STREQ(row.text, RawDevelopContext::colourSpaceText(row.index));
        const std::size_t before = calls(folder.log()).size();
        const std::int16_t result = c().selectColourSpace(row.index);
        // An index with no call row is refused with -1 before any export runs, so the log gains
        // nothing.
        if (!row.call) {
            EXPECT_EQ(-1, result);
            EXPECT_TRUE(callsSince(folder, before).empty());
            continue;
        }
        EXPECT_EQ(0, result);
        // Each valid index hands KVQvrDescent its text exactly once; index 0 hands it null, not
        // the empty text.
        EXPECT_EQ(1, converter::test::occurrences(folder.log(), row.call));
        EXPECT_EQ(row.index, c().colourSpace());
        // Closed after each row so the next selectColourSpace opens a fresh session.
        EXPECT_EQ(0, c().closeLibrary());
    }
    // None of the six selections wrote a profile file into the temporary folder.
    EXPECT_EQ(GetFileAttributesA(temp.dir().file("_QUORIVAN_DVT.ICC").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(LightBinding, TheParameterBlockIsTheRoundedZeroedBlockAndTheVersion) {
    // Created before the load, so it records any alert raised while the parameters load.
    Alerts alerts;
    // The script asks for a 75485-byte block and version 5.2.
    bind("blocksize = 75485\nversion = 5 2\n");
    const std::size_t before = calls(folder.log()).size();
    ASSERT_EQ(0, c().loadLibraryParameters());
    // Loading calls exactly these three exports, in this order, and nothing else.
    EXPECT_EQ(callsSince(folder, before), (std::vector<std::string>{"KVQvrBlenny", "KVQvrMandarin", "KVQvrNapoleon"}));
    // The size 75485 is rounded up by three bytes to 75488.
    ASSERT_EQ(75488u, c().parameterBlockSize());
    const auto* block = static_cast<const std::uint8_t*>(c().parameterBlock());
    EXPECT_EQ(1, block[0]);  // what the fake's Mandarin writes
    // The three padding bytes, 75485 to 75487, are zero, so the block is cleared beyond what the
    // library fills.
    EXPECT_EQ(0, block[75485] | block[75486] | block[75487]);
    EXPECT_EQ(5, c().versionPair()[0]);
    EXPECT_EQ(2, c().versionPair()[1]);
    // Loading also leaves the default two-point curve, the same one resetToCameraSettings restores
    // below.
    const std::vector<CurvePoint>& points = c().curvePoints();
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ(0x10000, points[1].x);
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(LightBinding, ParameterFailuresAreReported) {
    const struct {
        const char* what;
        const char* script;
        bool open;
        long failAllocation;
        int result;
    } rows[] = {
        {"no session", "", false, 0, kMsgProcessAborted},
        {"Blenny fails", "Blenny = -1\n", true, 0, kMsgProcessAborted},
        {"Blenny is out of memory", "Blenny = -2\n", true, 0, kMsgInsufficientMemory},
        {"Mandarin fails", "Mandarin = -7\n", true, 0, kMsgProcessAborted},
        {"the block cannot be had", "", true, 1, kMsgInsufficientMemory},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row unloads and binds again with its own script, so no row inherits the last one's
        // session or block.
        c().unloadLibrary();
        bind(row.script, "FakeDevLibraryLight", row.open);
        // Constructed after bind, so only alerts from loadLibraryParameters are counted.
        Alerts alerts;
        int result;
        {
            // Rows with 0 hand InjectedFailure 1000000 instead, so only the row giving 1 is meant
            // to see an allocation fail. The inner scope ends the injection before the checks
            // allocate anything.
            testkit::InjectedFailure failure(row.failAllocation ? row.failAllocation : 1000000);
            result = c().loadLibraryParameters();
        }
        EXPECT_EQ(row.result, result);
        // Each failure shows exactly one alert, and its id is the code returned.
        EXPECT_EQ(alerts.shown(), std::vector<int>{row.result});
        // When memory runs short, no parameter block is left behind.
        EXPECT_FALSE(c().hasParameterBlock() && row.result == kMsgInsufficientMemory);
    }
}

TEST_F(LightBinding, ARawFileOpensWithoutItsImageInformation) {
    bind();
    // Parameters are loaded before the open, as the conversion path does.
    ASSERT_EQ(0, c().loadLibraryParameters());
    const std::string path = folder.dir().file("A.QVR");
    std::size_t before = calls(folder.log()).size();
    ASSERT_EQ(0, c().openFile(path.c_str()));
    EXPECT_TRUE(c().isFileOpen());
    // Opening calls just Hanagoi and Kudagombe; no call fetches the image's information.
    EXPECT_EQ(callsSince(folder, before), (std::vector<std::string>{"KVQvrHanagoi", "KVQvrKudagombe"}));
    before = calls(folder.log()).size();
    c().closeFile();
    EXPECT_FALSE(c().isFileOpen());
    // Closing calls only Oyabiccha and clears isFileOpen.
    EXPECT_EQ(callsSince(folder, before), std::vector<std::string>{"KVQvrOyabiccha"});

    const struct {
        const char* script;
        std::int16_t result;
    } failures[] = {
        {"Hanagoi = -7\n", -7},
        {"Kudagombe = -7\n", -1},                      // no file object
        {"Kudagombe = -7\nobjectonfailure = 1\n", -7},  // an object, closed again
    };
    for (const auto& row : failures) {
        SCOPED_TRACE(row.script);
        c().unloadLibrary();
        bind(row.script);
        EXPECT_EQ(row.result, c().openFile(path.c_str()));
        // No row leaves a file marked open.
        EXPECT_FALSE(c().isFileOpen());
    }
}

TEST_F(LightBinding, UnloadingClosesTheOpenFileThroughItsOwnLibraryFirst) {
    bind();
    ASSERT_EQ(0, c().openFile(folder.dir().file("A.QVR").c_str()));
    const std::size_t before = calls(folder.log()).size();
    c().unloadLibrary();
    // Unloading with a file open closes it through Oyabiccha before Ascent, both through the
    // module still loaded.
    EXPECT_EQ(callsSince(folder, before), (std::vector<std::string>{"KVQvrOyabiccha", "KVQvrAscent"}));
    // The module is detached exactly once.
    EXPECT_EQ(1, converter::test::occurrences(folder.log(), "detach"));
}

TEST_F(LightBinding, ThePreviewOptionAndSettingsFileOperationsAnswerZero) {
    // All 51 exports present: whatever would call the library is seen.
    bind("settingsfile = 1\n", "FakeDevLibrary");
    ASSERT_EQ(0, c().loadLibraryParameters());
    const std::string path = folder.dir().file("A.QVR");
    ASSERT_EQ(0, c().openFile(path.c_str()));
    const std::size_t before = calls(folder.log()).size();

    SettingsRecord record;
    const std::string settings = folder.dir().file("A.UCP");
    codec::MemoryCodecStream stream;
    std::uint32_t bytes = 0;
    // The braced list runs its calls left to right as the array is built, so each operation runs
    // once here and only its answer is checked below.
    const struct {
        const char* what;
        long answer;
    } rows[] = {
        {"probeFile", c().probeFile(path.c_str())},
        {"usesReducedSize", c().usesReducedSize(1.0, RectI32{0, 0, 10, 10})},
        {"developPreview", c().developPreview(c().currentParams())},
        {"saveSettingsFile", c().saveSettingsFile(settings.c_str())},
        {"loadSettingsFile", c().loadSettingsFile(settings.c_str(), &c().currentParams(), true)},
        {"settingsRecordSize", static_cast<long>(RawDevelopContext::settingsRecordSize())},
        {"makeSettingsRecord", c().makeSettingsRecord(&record)},
        {"developSizeCount", c().developSizeCount()},
        {"outputSizeCount", c().outputSizeCount()},
        {"colourCount", c().colourCount()},
        {"dynamicRangeStepCount", c().dynamicRangeStepCount()},
        {"readDevelopSizes", c().readDevelopSizes()},
        {"readLightSources", c().readLightSources()},
        {"readCapabilityFlags", c().readCapabilityFlags()},
        {"readDynamicRangeSteps", c().readDynamicRangeSteps()},
        {"loadOptionLists", c().loadOptionLists()},
        {"outputSizeFor", c().outputSizeFor(DevelopRegion{}, &bytes)},
        {"prepareFile", c().prepareFile(stream)},
        {"loadRawData", c().loadRawData()},
        {"chooseDevelopSize", c().chooseDevelopSize()},
        {"previewGeometry", c().previewGeometry()},
    };
    // Every operation the light edition empties answers 0.
    for (const auto& row : rows) EXPECT_EQ(0, row.answer) << row.what;
    EXPECT_EQ(0.0, c().fitScale(640, 480, true));
    // None of them called an export.
    EXPECT_TRUE(callsSince(folder, before).empty());
    // The settings save wrote no file.
    EXPECT_EQ(GetFileAttributesA(settings.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(LightBinding, CameraSettingsAndTheCurrentBlock) {
    // No library is bound in this test, and b refers to the context's own current block, so later
    // changes made through c() show in it.
    DevelopParams& b = c().currentParams();
    b.customSettings = b.toneMode = b.whiteBalanceMode = 1;
    b.sharpnessCustom = b.colourCustom = b.sensitizationCustom = 1;
    b.toneCurveIndex = b.lightSourceIndex = b.sharpnessIndex = b.colourIndex = 3;
    b.sensitizationIndex = b.colourTemperatureIndex = 3;
    // Cleared and then given a non-default point, so the reset must rebuild the curve and not
    // merely keep what was there.
    c().clearCurvePoints();
    c().addCurvePoint(100, 200);
    c().setFineTunePoint(7, 9);
    // The reset zeroes every custom flag, mode and index set above, restores the two-point curve
    // (0,0) to (0x10000,0x10000), and zeroes the fine-tune point.
    c().resetToCameraSettings();
    EXPECT_EQ(0, b.customSettings | b.toneMode | b.whiteBalanceMode);
    EXPECT_EQ(0, b.sharpnessCustom | b.colourCustom | b.sensitizationCustom);
    EXPECT_EQ(0, b.toneCurveIndex | b.lightSourceIndex | b.sharpnessIndex | b.colourIndex | b.sensitizationIndex |
                     b.colourTemperatureIndex);
    ASSERT_EQ(2u, c().curvePointCount());
    EXPECT_EQ(0, c().curvePoint(0).x | c().curvePoint(0).y);
    EXPECT_EQ(0x10000, c().curvePoint(1).x);
    EXPECT_EQ(0x10000, c().curvePoint(1).y);
    EXPECT_EQ(0, c().fineTunePoint().x | c().fineTunePoint().y);

    // A block taken as the current one: its settings, no images, no
    // development left counted.
    DevelopParams other;
    other.toneMode = 2;
    other.outputSizeIndex = 4;
    // The current block is given a display image so that taking another block can be seen to drop
    // it.
    b.displayImage = framework::Ref<framework::Object>(new framework::RefObject);
    // The settings of other are copied into the current block (toneMode 2, outputSizeIndex 4), its
    // image reference is cleared, and the busy count is left at zero.
    c().setCurrentBlock(other);
    EXPECT_EQ(2, b.toneMode);
    EXPECT_EQ(4, b.outputSizeIndex);
    EXPECT_EQ(nullptr, b.displayImage.get());
    EXPECT_EQ(0, c().busyCount());
}

}  // namespace
}  // namespace light::test
