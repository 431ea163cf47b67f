// Camera-card rules: the name patterns, and folder and picture numbers on a
// card tree whose folder is made the root of a drive of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "DCFObject.h"
#include "DcfRules.h"
#include "Failure.h"
#include "ShellTestTree.h"
#include "VolumeCalls.h"

using namespace framework;
using frameworktest::fileAt;

namespace {

TEST(DcfRules, PatternsGiveTheNumbersTheNamesCarry) {
    const struct {
        const char* name;
        const char* pattern;
        int number;
    } cases[] = {
        {"ABCD0001.JPG", "????####.?$$", 1},
        {"ABCD0001.J", "????####.?$$", 1},
        {"ABCD0001.JPEG", "????####.?$$", 0},  // a byte left over
        {"AB-D0001.JPG", "????####.?$$", 0},   // '-' is no '?'
        {"abcd0001.jpg", "????####.?$$", 1},
        {"AB_D9999.QVR", "????####.?$$", 9999},
        {"ABCD0042", "????####.?$$", 0},  // no extension
        {"ABCD00x2.JPG", "????####.?$$", 0},
        {"100ABCDE", "###?????", 100},
        {"100ABCD", "###?????", 0},
        {"dcim", "DCIM", 0},  // matches, but carries no number
        {"IM42ABCD", "IM##????", 42},
        {"im42abcd", "IM##????", 42},
        {"IM42ABCD", "im##????", 0},  // lower-case pattern letters match only themselves
    };
    for (const auto& c : cases) EXPECT_EQ(matchDcfPattern(c.name, c.pattern), c.number) << c.name << " " << c.pattern;
    EXPECT_EQ(dcfFileNumber("ABCD0042.JPG"), 42);
    EXPECT_EQ(dcfFileNumber("\x82\xA0" "CD0042.JPG"), 0);  // a double-byte lead is no '?'
}

// The card: the root of the drive that holds the temporary folder, which
// the volume seam shows as a removable drive.  Only in the tests' private
// Wine prefix (QVR_ARCH set), where that root belongs to the tests; the
// folders made at the root are removed again.
class DcfCard : public ::testing::Test, public VolumeCalls {
protected:
    void SetUp() override {
        if (!GetEnvironmentVariableA("QVR_ARCH", nullptr, 0)) GTEST_SKIP() << "outside the tests' own Wine prefix";
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 3u);
        root_ = std::string(temp, 3);
        for (const char* top : kTops) frameworktest::removeTree(root_ + top);
        previous_ = VolumeCalls::install(this);
    }
    void TearDown() override {
        if (root_.empty()) return;
        VolumeCalls::install(previous_);
        for (const char* top : kTops) frameworktest::removeTree(root_ + top);
    }

    UINT driveType(const char* root) override {
        return root_ == root ? static_cast<UINT>(DRIVE_REMOVABLE) : VolumeCalls::driveType(root);
    }

    // Makes the folders of `relative` (ending in '\\' for a folder) below the
    // card's root and, for a file, the file; answers its file object.
    Ref<File> at(const std::string& relative) { return fileAt(frameworktest::makeBelow(root_.substr(0, 2), relative)); }

    static constexpr const char* kTops[] = {"DCIM", "IM42ABCD", "qvrcardsub"};
    std::string root_;
    VolumeCalls* previous_ = nullptr;
};

TEST_F(DcfCard, FolderNumbersAreUniqueInTheRootsDcimFolder) {
    Ref<File> alone = at("DCIM\\100ABCDE\\");
    EXPECT_EQ(dcfDirectoryNumber(*alone), 100);
    Ref<File> twin = at("DCIM\\100XYZAB\\");
    EXPECT_EQ(dcfDirectoryNumber(*alone), 0);
    EXPECT_EQ(dcfDirectoryNumber(*twin), 0);
    // A DCIM folder below the root is no card's.
    EXPECT_EQ(dcfDirectoryNumber(*at("qvrcardsub\\DCIM\\101ABCDE\\")), 0);
    EXPECT_EQ(highestDcfDirectoryNumber(*at("DCIM\\")), 100);
    EXPECT_EQ(highestDcfDirectoryNumber(*at("qvrcardsub\\EMPTY\\DCIM\\")), 99);
}

TEST_F(DcfCard, PictureNumbersJoinFolderAndFile) {
    EXPECT_EQ(dcfNumber(*at("DCIM\\101ABCDE\\ABCD0042.JPG")), 1010042);
    EXPECT_EQ(dcfNumber(*at("DCIM\\099ABCDE\\ABCD0042.JPG")), 0);  // folders below 100 are refused
    EXPECT_EQ(legacyCardNumber(*at("IM42ABCD\\ABCD0007.JPG")), 420007);
    EXPECT_EQ(legacyCardNumber(*at("DCIM\\IM42ABCD\\ABCD0007.JPG")), 0);  // not at the root
}

TEST_F(DcfCard, PictureGroupsHaveOneMainFile) {
    Ref<File> jpeg = at("DCIM\\102ABCDE\\ABCD0001.JPG");
    Ref<File> sound = at("DCIM\\102ABCDE\\ABCD0001.WAV");
    at("DCIM\\102ABCDE\\ABCD0002.JPG");
    EXPECT_EQ(dcfFileNumberOfFile(*jpeg), 1);
    EXPECT_EQ(countDcfFilesOfFile(*jpeg), 2);
    Ref<DCFObject> group(DCFObject::forPicture(*sound));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->count(), 2);
    EXPECT_EQ(std::string(group->mainFile()->name()), "ABCD0001.JPG");
    EXPECT_EQ(group->fileNumber(), 1);

    Ref<File> raw = at("DCIM\\102ABCDE\\ABCD0001.QVR");
    EXPECT_EQ(dcfFileNumberOfFile(*jpeg), 0);  // two main files claim the number
    EXPECT_FALSE(Ref<DCFObject>(DCFObject::forPicture(*jpeg)));
    EXPECT_FALSE(Ref<DCFObject>(DCFObject::forPicture(*at("DCIM\\102ABCDE\\notes.txt"))));
}

TEST_F(DcfCard, WalksOfWhatIsNoFolderFail) {
    Ref<File> file = at("DCIM\\103ABCDE\\ABCD0001.JPG");
    int code = 0;
    try {
        highestDcfDirectoryNumber(*file);
    } catch (int thrown) {
        code = thrown;
    }
    EXPECT_EQ(code, kPathNotFound);
}

}  // namespace
