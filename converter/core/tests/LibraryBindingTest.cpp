// Binding, opening and loading a development library: the scripted fake
// and RD0ADF36 in scratch program folders, the output profile from the
// profile library stand-ins, and the reported failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Alert.h"
#include "BindingFixture.h"

namespace converter::test {
namespace {

// The temporary folder of the process, moved into a scratch folder while
// the object lives.
class TempFolder {
public:
    // GetTempPath reads TMP first, so anything the library code writes to the temporary folder
    // lands in the scratch folder while this object exists.
    TempFolder() {
        GetEnvironmentVariableA("TMP", previous_, sizeof previous_);
        SetEnvironmentVariableA("TMP", dir_.path().c_str());
    }
    // If TMP was unset or empty, passing nullptr deletes the variable again.
    ~TempFolder() { SetEnvironmentVariableA("TMP", previous_[0] ? previous_ : nullptr); }
    // Where opening the library writes the output profile.
    std::string profile() const { return dir_.file("_QUORIVAN_DVT.ICC"); }
    bool hasProfile() const { return GetFileAttributesA(profile().c_str()) != INVALID_FILE_ATTRIBUTES; }

private:
    testkit::ScratchDir dir_;
    char previous_[MAX_PATH] = {};
};

TEST(LibraryBinding, BindingTwiceLoadsOnce) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.placeFake());
    RawDevelopContext& c = folder.context();
    // Binding state is read through static members, so it belongs to the process, not to one
    // context.
    EXPECT_EQ(0, c.setLibraryName(kFakeName));
    EXPECT_TRUE(RawDevelopContext::isLibraryLoaded());
    for (unsigned i = 0; i < kEntryPointCount; ++i) EXPECT_TRUE(RawDevelopContext::isBound(i)) << entryPointName(i);
    EXPECT_EQ(0, c.bindLibrary());
    // The fake logs each call it receives; one "attach" shows that the second bind did not load
    // the library again.
    EXPECT_EQ(1, occurrences(folder.log(), "attach"));
    c.unloadLibrary();
    EXPECT_FALSE(RawDevelopContext::isLibraryLoaded());
    EXPECT_FALSE(RawDevelopContext::isBound(kDescent));
    EXPECT_EQ(1, occurrences(folder.log(), "detach"));
}

TEST(LibraryBinding, MissingLibraryGivesItsWindowsError) {
    ProgramFolder folder;
    RawDevelopContext& c = folder.context();
    // No library was placed: the Windows error is returned and kept, and every call that needs the
    // library gives -1, or version 0.
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, c.setLibraryName(kFakeName));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, c.lastBindError());
    EXPECT_FALSE(RawDevelopContext::isLibraryLoaded());
    EXPECT_EQ(-1, c.selectColourSpace(3));
    EXPECT_EQ(-1, c.countParameterEntries(nullptr));
    EXPECT_EQ(0u, c.interfaceVersion());
}

TEST(LibraryBinding, MissingRequiredExportErrsButStaysLoaded) {
    ProgramFolder folder;
    // The fake is built without its Descent export: binding reports ERROR_PROC_NOT_FOUND but keeps
    // the library and the exports it did find.
    ASSERT_TRUE(folder.placeFake("", "FakeDevLibraryNoDescent"));
    RawDevelopContext& c = folder.context();
    EXPECT_EQ(ERROR_PROC_NOT_FOUND, c.setLibraryName(kFakeName));
    EXPECT_TRUE(RawDevelopContext::isLibraryLoaded());
    EXPECT_FALSE(RawDevelopContext::isBound(kDescent));
    EXPECT_TRUE(RawDevelopContext::isBound(kAscent));
    EXPECT_EQ(-1, c.selectColourSpace(3));
    EXPECT_FALSE(RawDevelopContext::libraryOpen());
    EXPECT_EQ(4u, c.interfaceVersion());  // what is bound still answers
    // Loaded already: binding again does nothing.
    EXPECT_EQ(0, c.bindLibrary());
}

TEST(LibraryBinding, ParameterEntriesOnlyThroughTheOptionalPair) {
    {
        ProgramFolder folder;
        // The script gives the fake two parameter entries separated by ';'.
        ASSERT_TRUE(folder.placeFake("entries = first set;second set\n"));
        RawDevelopContext& c = folder.context();
        ASSERT_EQ(0, c.setLibraryName(kFakeName));
        EXPECT_TRUE(c.hasEntryCount());
        EXPECT_TRUE(c.hasEntryList());
        std::int32_t n = 0;
        EXPECT_EQ(0, c.countParameterEntries(&n));
        ASSERT_EQ(2, n);
        // The list is read into 256-byte slots, one per entry, each a terminated string.
        std::vector<char> texts(256 * n);
        EXPECT_EQ(0, c.readParameterEntries(texts.data()));
        EXPECT_STREQ("first set", texts.data());
        EXPECT_STREQ("second set", texts.data() + 256);
    }
    ProgramFolder folder;
    ASSERT_TRUE(folder.placeFake("", "FakeDevLibraryNoEntries"));
    RawDevelopContext& c = folder.context();
    EXPECT_EQ(0, c.setLibraryName(kFakeName));
    EXPECT_FALSE(c.hasEntryCount());
    EXPECT_FALSE(c.hasEntryList());
    std::int32_t n = 0;
    // Without the optional pair both calls fail with -1 and never touch the pointer.
    EXPECT_EQ(-1, c.countParameterEntries(&n));
    EXPECT_EQ(-1, c.readParameterEntries(nullptr));
}

TEST(LibraryBinding, OpeningAndClosingTheLibrary) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.placeFake());
    RawDevelopContext& c = folder.context();
    ASSERT_EQ(0, c.setLibraryName(kFakeName));
    // Not open: closing asks nothing of the library.
    EXPECT_EQ(0, c.closeLibrary());
    EXPECT_EQ(0, occurrences(folder.log(), "KVQvrAscent"));
    // Indexes 4 and -1 are outside the table: refused without calling the library, and colourSpace
    // stays 0.
    EXPECT_EQ(-1, c.selectColourSpace(4));
    EXPECT_EQ(-1, c.selectColourSpace(-1));
    EXPECT_EQ(0, occurrences(folder.log(), "KVQvrDescent"));
    EXPECT_EQ(0, c.colourSpace());

    // Index 1 opens the library with colourSpaceText(1), as the log line below shows.
    EXPECT_EQ(0, c.selectColourSpace(1));
    EXPECT_TRUE(c.isLibraryOpen());
    EXPECT_EQ(1, c.colourSpace());
    EXPECT_EQ(1, occurrences(folder.log(), "KVQvrDescent(\"QUORIVAN Adobe RGB (1998)/0/\") = 0"));
    // Open: a second opening is refused without calling the library.
    EXPECT_EQ(-1, c.initLibrary("sRGB EX/0/"));
    EXPECT_EQ(1, occurrences(folder.log(), "KVQvrDescent"));
    EXPECT_EQ(0, c.closeLibrary());
    EXPECT_FALSE(c.isLibraryOpen());
    EXPECT_EQ(1, occurrences(folder.log(), "KVQvrAscent() = 0"));

    // Index 0 opens for information only: no text.
    EXPECT_EQ(0, c.selectColourSpace(0));
    EXPECT_EQ(1, occurrences(folder.log(), "KVQvrDescent(null) = 0"));
    // Unloading an open library closes it first.
    c.unloadLibrary();
    EXPECT_EQ(2, occurrences(folder.log(), "KVQvrAscent() = 0"));
    EXPECT_FALSE(c.isLibraryOpen());
}

TEST(LibraryBinding, ColourSpaceTexts) {
    // Indexes 0 and 4 have empty text; for 0 that means opening without text.
    EXPECT_STREQ("", RawDevelopContext::colourSpaceText(0));
    EXPECT_STREQ("QUORIVAN Adobe RGB (1998)/0/", RawDevelopContext::colourSpaceText(1));
    EXPECT_STREQ("QUORIVAN Pellora RGB 1.8/0/", RawDevelopContext::colourSpaceText(2));
    EXPECT_STREQ("sRGB EX/0/", RawDevelopContext::colourSpaceText(3));
    EXPECT_STREQ("", RawDevelopContext::colourSpaceText(4));
}

TEST(LibraryBinding, OpeningWritesTheProfileOfItsText) {
    struct Row {
        const char* text;
        const char* profile;
        const char* script;
    } rows[] = {
        {"sRGB EX/0/", "srgb.icc", ""},
        {"QUORIVAN Adobe RGB (1998)/0/", "adobergb.icc", ""},
        {"QUORIVAN Pellora RGB 1.8/0/", "pellora18.icc", ""},
        {"QUORIVAN 1/0/", "srgb.icc", ""},
        {"QUORIVAN X/0/", "srgb.icc", ""},
        {"QUORIVAN Adobe RGB (1998)/0/", "adobergb.icc", "Descent = -10\n"},  // whatever the library says
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " " + row.script);
        TempFolder temp;
        ProgramFolder folder;
        ASSERT_TRUE(folder.placeFake(row.script));
        ASSERT_TRUE(folder.place("standins\\KVDVTICC.DLL", "KVDVTICC.DLL"));
        RawDevelopContext& c = folder.context();
        ASSERT_EQ(0, c.setLibraryName(kFakeName));
        c.initLibrary(row.text);
        const std::string written = readWhole(temp.profile());
        const std::string expected = readWhole(std::string("testdata\\icc\\") + row.profile);
        ASSERT_FALSE(expected.empty());
        // Equality goes through EXPECT_TRUE so that a mismatch prints the two sizes, not the whole
        // binary contents.
        EXPECT_TRUE(written == expected) << written.size() << " bytes written, " << expected.size() << " expected";
    }
}

TEST(LibraryBinding, NoProfileWithoutResourceLibraryOrWithATooLargeLength) {
    for (const char* stand_in : {"", "KVDVTICCOversized.DLL"}) {
        SCOPED_TRACE(stand_in);
        TempFolder temp;
        ProgramFolder folder;
        ASSERT_TRUE(folder.placeFake());
        if (*stand_in) {
            ASSERT_TRUE(folder.place(std::string("standins\\") + stand_in, "KVDVTICC.DLL"));
        }
        RawDevelopContext& c = folder.context();
        ASSERT_EQ(0, c.setLibraryName(kFakeName));
        // Opening still succeeds; only the profile is left out.
        EXPECT_EQ(0, c.selectColourSpace(3));
        EXPECT_TRUE(c.isLibraryOpen());
        EXPECT_FALSE(temp.hasProfile());
    }
}

TEST(LibraryBinding, LoadingTheParametersOfTheFake) {
    Alerts alerts;
    ProgramFolder folder;
    // The script gives the fake's block size, four figures and a version pair.
    ASSERT_TRUE(folder.placeFake("blocksize = 61\nfigures = 2 3 9000 4096\nversion = 7 1\n"));
    RawDevelopContext& c = folder.context();
    ASSERT_EQ(0, c.setLibraryName(kFakeName));
    // Not open yet: reported.
    EXPECT_EQ(kMsgProcessAborted, c.loadLibraryParameters());
    ASSERT_EQ(0, c.selectColourSpace(3));
    EXPECT_EQ(0, c.loadLibraryParameters());
    // Reported as 64, not the 61 the script gives.
    EXPECT_EQ(64u, c.parameterBlockSize());
    EXPECT_EQ(9000, c.libraryFigures()[2]);
    EXPECT_EQ(4096, c.libraryFigures()[3]);
    EXPECT_EQ(7, c.versionPair()[0]);
    // Once the parameters are loaded, the version comes from the first figure of the pair.
    EXPECT_EQ(7u, c.interfaceVersion());
    EXPECT_EQ(std::vector<int>{kMsgProcessAborted}, alerts.shown());
}

TEST(LibraryBinding, LibraryFailuresWhileLoadingParametersAreReported) {
    struct Row {
        const char* script;
        int result;
    } rows[] = {{"Blenny = -2\n", kMsgInsufficientMemory},
                {"Mandarin = -7\n", kMsgProcessAborted},
                {"Nejirinbou = -1\n", kMsgProcessAborted},
                {"Napoleon = -1\n", 0}};  // its result is ignored
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        Alerts alerts;
        ProgramFolder folder;
        ASSERT_TRUE(folder.placeFake(row.script));
        RawDevelopContext& c = folder.context();
        ASSERT_EQ(0, c.setLibraryName(kFakeName));
        ASSERT_EQ(0, c.selectColourSpace(3));
        EXPECT_EQ(row.result, c.loadLibraryParameters());
        EXPECT_EQ(row.result ? std::vector<int>{row.result} : std::vector<int>{}, alerts.shown());
    }
}

TEST(LibraryBinding, ReportedErrorsShowTheirMessage) {
    struct Row {
        int code, result;
    } rows[] = {{0, 0}, {-11, 0}, {-2, 1513}, {-1, 1521}, {-7, 1521}, {-10, 1521}, {5, 1521}};
    RawDevelopContext c;
    for (const Row& row : rows) {
        Alerts alerts;
        EXPECT_EQ(row.result, c.reportLibraryError(row.code)) << row.code;
        EXPECT_EQ(row.result ? std::vector<int>{row.result} : std::vector<int>{}, alerts.shown()) << row.code;
    }
}

TEST(LibraryBinding, TheMessagesAreInTheStringTable) {
    char text[256];
    // Both messages live in the test program's own string table, with a leading field and the
    // title set between '%' marks ahead of the body.
    ASSERT_GT(LoadStringA(GetModuleHandleA(nullptr), 1513, text, sizeof text), 0);
    EXPECT_STREQ("0%DARVENTO EX%Insufficient memory.\nThis program will be terminated.", text);
    ASSERT_GT(LoadStringA(GetModuleHandleA(nullptr), 1521, text, sizeof text), 0);
    EXPECT_STREQ("0%DARVENTO EX%Process aborted because error occurred.\nThis program will be terminated.", text);
}

struct ShownBox {
    std::string title, text;
    UINT style = 0;
};
ShownBox g_box;

// Stands in for the message box call: it records the title, text and style, and answers as if OK
// were pressed.
int recordBox(HWND, const char* text, const char* title, UINT style) {
    g_box = {title, text, style};
    return IDOK;
}

TEST(LibraryBinding, TheDefaultAlertShowsTheMessageWithItsIconAndTitle) {
    const framework::MessageBoxCall previous = framework::setMessageBoxCall(recordBox);
    // With no alert function set, showAlertById falls back to its default, which splits the title
    // from the table text and shows a hand icon.
    const AlertByIdFn previousAlert = setAlertById(nullptr);
    for (int message : {kMsgInsufficientMemory, kMsgProcessAborted}) {
        g_box = {};
        showAlertById(message);
        EXPECT_EQ("DARVENTO EX", g_box.title) << message;
        EXPECT_EQ(UINT(MB_OK | MB_ICONHAND), g_box.style) << message;
        EXPECT_EQ(message == kMsgInsufficientMemory ? "Insufficient memory.\nThis program will be terminated."
                                                    : "Process aborted because error occurred.\nThis program will be terminated.",
                  g_box.text);
    }
    g_box = {};
    showAlertById(1599);  // no such message: nothing is shown
    EXPECT_EQ(0u, g_box.style);
    // Both hooks are put back so later tests use the usual alert and message box.
    setAlertById(previousAlert);
    framework::setMessageBoxCall(previous);
}

TEST(LibraryBinding, RealLibraryOpensAndLoadsItsParameters) {
    Alerts alerts;
    ProgramFolder folder;
    // Needs the real development library copied into the scratch program folder.
    ASSERT_TRUE(folder.placeRealLibrary());
    RawDevelopContext& c = folder.context();
    ASSERT_EQ(0, c.setLibraryName("RD0ADF36.DLL"));
    ASSERT_EQ(0, c.selectColourSpace(3));
    EXPECT_EQ(0, c.loadLibraryParameters());
    EXPECT_TRUE(c.hasParameterBlock());
    EXPECT_EQ(4u, c.interfaceVersion());
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(0, c.closeLibrary());
}

std::vector<int> g_progress;
// Records each percent and returns 0xFFFF from 50 on, which asks the library to stop.
std::int16_t stopAtHalf(std::int32_t percent) {
    g_progress.push_back(percent);
    return percent >= 50 ? static_cast<std::int16_t>(0xFFFF) : 0;
}

TEST(LibraryBinding, ConversionInOneCallReportsProgressAndStops) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.placeFake("progress = 10 50 90\n"));
    RawDevelopContext& c = folder.context();
    EXPECT_EQ(-1, c.convertInOneCall(nullptr, stopAtHalf));  // nothing bound
    ASSERT_EQ(0, c.setLibraryName(kFakeName));
    g_progress.clear();
    // Stopping gives -11, so the progress at 90 is never reported.
    EXPECT_EQ(-11, c.convertInOneCall(nullptr, stopAtHalf));
    EXPECT_EQ((std::vector<int>{10, 50}), g_progress);
    EXPECT_EQ(1, occurrences(folder.log(), "KVQvrMantaray(set,null) = -11"));
}

TEST(LibraryBinding, TheBindingIsTheToolkitsSeamWhileItLives) {
    {
        RawDevelopContext c;
        // While the context lives it is both the class instance and the toolkit's raw file
        // binding; destroying it clears both.
        EXPECT_EQ(&c, RawDevelopContext::instance());
        EXPECT_EQ(static_cast<toolkit::RawFileBinding*>(&c), toolkit::rawFileBinding());
    }
    EXPECT_EQ(nullptr, RawDevelopContext::instance());
    EXPECT_EQ(nullptr, toolkit::rawFileBinding());
}

}  // namespace
}  // namespace converter::test
