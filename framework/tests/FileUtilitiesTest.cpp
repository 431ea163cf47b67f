// File facts and paths: long names in their stored case, name checks, times,
// versions, files held by others, folder probes and launching through the
// registered launcher.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "Drive.h"
#include "FileFacts.h"
#include "ScratchDir.h"
#include "WinFile.h"

using namespace framework;

namespace {

// Each call makes a new WinFile for the path, so two calls with one path give two objects that
// must be compared by path, not identity.
Ref<File> fileAt(const std::string& path) { return Ref<File>(WinFile::create(path.c_str())); }

// The text is copied out of the buffer before it goes, so the string outlives both the buffer and
// the temporary file object.
std::string longOf(const std::string& path) {
    toolkit::StringBuffer result;
    longPathName(*fileAt(path), result);
    return result.text();
}

// Framework calls report failure by throwing an int code: this gives that code, or 0 when the call
// returns, so tests can compare it with kFileNotFound or kPathNotFound. Exceptions of other types
// are not caught and fail the test.
int thrownBy(void (*call)(File&), File& file) {
    try {
        call(file);
    } catch (int code) {
        return code;
    }
    return 0;
}

}  // namespace

TEST(FileUtilities, LongPathNamesTakeTheStoredCaseUpToTheFirstMissingComponent) {
    testkit::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(CreateDirectoryA(dir.file("SubDir").c_str(), nullptr));
    dir.write("SubDir\\MixedCase.txt", {1});
    char stored[MAX_PATH];
    // The scratch folder's own path may be written in another case or in short form, so the
    // expected paths are built on its stored long form and only the components below it are under
    // test.
    ASSERT_GT(GetLongPathNameA(dir.path().c_str(), stored, sizeof stored), 0u);
    const std::string base = stored;

    struct Case {
        std::string written, expected;
    } cases[] = {
        {dir.path() + "\\subdir\\mixedcase.txt", base + "\\SubDir\\MixedCase.txt"},
        {dir.path() + "\\SUBDIR", base + "\\SubDir"},
        {dir.path() + "\\subdir\\MIXEDCASE.TXT", base + "\\SubDir\\MixedCase.txt"},
    };
    // Each written path differs from the stored one only in case; for example
    // "subdir\mixedcase.txt" must come back as "SubDir\MixedCase.txt".
    for (const Case& c : cases) EXPECT_EQ(longOf(c.written), c.expected) << c.written;

    // Once a component is missing, it and all before it stay as the file names them.
    Ref<File> missing = fileAt(dir.path() + "\\subdir\\missing.txt");
    // The file's own path is the expected result, because nothing past the missing component can
    // be looked up.
    const std::string named = pathOfFile(*missing);
    toolkit::StringBuffer result;
    longPathName(*missing, result);
    EXPECT_STREQ(result.text(), named.c_str());

    // This folder exists when the file object is made and is deleted before the lookup, so the
    // lookup fails at the first component under the scratch folder.
    ASSERT_TRUE(CreateDirectoryA(dir.file("Gone").c_str(), nullptr));
    dir.write("Gone\\Inside.txt", {1});
    Ref<File> orphan = fileAt(dir.path() + "\\gone\\inside.txt");
    const std::string before = pathOfFile(*orphan);
    DeleteFileA(dir.file("Gone\\Inside.txt").c_str());
    RemoveDirectoryA(dir.file("Gone").c_str());
    longPathName(*orphan, result);
    EXPECT_STREQ(result.text(), before.c_str());
    // The size counts the terminating zero, and it shows that the second call replaced the
    // buffer's earlier text instead of appending to it.
    EXPECT_EQ(result.size(), static_cast<int>(before.size()) + 1);
}

TEST(FileUtilities, NamesAndExtensions) {
    struct {
        const char* name;
        int valid;
    } names[] = {{"photo.jpg", 1}, {"", 0}, {"a?b", 0}, {"a\\b", 0}, {"a/b", 0}, {"c:", 0}, {"*", 0},
                 {"\"q\"", 0}, {"<", 0}, {">", 0}, {"a|b", 0}, {"with blank.txt", 1}, {".hidden", 1}};
    // The name check gives 0 for an empty name, wildcards, separators, a drive colon, quotes,
    // angle brackets and a pipe, and allows blanks and a leading dot.
    for (const auto& c : names) EXPECT_EQ(isValidFileName(c.name), c.valid) << c.name;

    struct {
        const char* name;
        int offset;  // -1: the end of the name
    } extensions[] = {{"a.b.jpg", 3}, {"photo.jpg", 5}, {".profile", -1}, {"noext", -1}, {"trail.", 5}, {"", -1}};
    for (const auto& c : extensions) {
        // The offset is the index of the last dot; a name whose only dot is its first character
        // has no extension. Pointers are compared, so findExtension must point into the given
        // string, e.g. "trail." gives name + 5.
        const char* expected = c.offset < 0 ? c.name + std::strlen(c.name) : c.name + c.offset;
        EXPECT_EQ(findExtension(c.name), expected) << c.name;
    }
}

// Run with a Japanese locale: 0x83 0x5C is one character whose trail byte is a backslash.
TEST(FileUtilitiesDoubleByte, TrailBytesAreNoSeparators) {
    // In other code pages these bytes are two separate characters, and the second one is a real
    // backslash.
    if (GetACP() != 932) GTEST_SKIP() << "code page " << GetACP();
    // The trail byte 0x5C is part of the character and is not a separator, but the final plain
    // backslash is one, so the second name fails.
    EXPECT_EQ(isValidFileName("\x83\x5C.txt"), 1);
    EXPECT_EQ(isValidFileName("\x83\x5C\\"), 0);
    const char name[] = "a\x83\x5C";
    EXPECT_EQ(findExtension(name), name + 3);
}

TEST(FileUtilities, TimesRoundTripAndAMissingCreationTimeFallsBack) {
    testkit::ScratchDir dir;
    const std::string path = dir.write("times.bin", {1, 2, 3});
    Ref<File> file = fileAt(path);

    const std::time_t when = 946728000;  // 2000-01-01 12:00 UTC
    // One call sets both times, and both getters must give back exactly the same seconds.
    setFileTimes(*file, when);
    EXPECT_EQ(fileModifiedTime(*file), when);
    EXPECT_EQ(fileCreationTime(*file), when);

    // A creation time at the zero of the clock at UTC+9 reports the modification time.
    auto fileTime = [](std::time_t t) {
        // The seconds are turned into a FILETIME by shifting the epoch and scaling to
        // 100-nanosecond ticks, then split into its low and high 32 bits.
        const unsigned long long ticks = (static_cast<unsigned long long>(t) + 11644473600ull) * 10000000ull;
        return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    };
    // The times are written straight through the API, so the creation time can hold a value that
    // setFileTimes would not write.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const FILETIME created = fileTime(315500400), written = fileTime(when + 60);
    SetFileTime(h, &created, nullptr, &written);
    CloseHandle(h);
    // The special creation time is not reported; the modification time is given instead, here when
    // + 60.
    EXPECT_EQ(fileCreationTime(*file), when + 60);

    Ref<File> missing = fileAt(dir.file("missing.bin"));
    EXPECT_EQ(thrownBy([](File& f) { fileModifiedTime(f); }, *missing), kFileNotFound);
    EXPECT_EQ(thrownBy([](File& f) { fileCreationTime(f); }, *missing), kFileNotFound);
    EXPECT_EQ(thrownBy([](File& f) { isReadOnlyFile(f); }, *missing), kFileNotFound);
    // Setting the times of a missing file throws nothing; a throw would escape and fail the test.
    setFileTimes(*missing, when);  // silent
}

TEST(FileUtilities, VersionsOfProgramsAndPlainFiles) {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string sample = program;
    // The sample program must lie in the same folder as the running test program.
    sample = sample.substr(0, sample.rfind('\\') + 1) + "fwsample.exe";
    // FILEVERSION 1,2,3,260: the low byte of each part.
    EXPECT_EQ(fileVersion(*fileAt(sample)), 0x01020304ul);

    testkit::ScratchDir dir;
    // A file without a version resource gives 0, but a folder throws kFileNotFound.
    EXPECT_EQ(fileVersion(*fileAt(dir.write("plain.txt", {'x'}))), 0ul);
    EXPECT_EQ(thrownBy([](File& f) { fileVersion(f); }, *fileAt(dir.path())), kFileNotFound);
    EXPECT_EQ(isExecutableFile(*fileAt(sample)), 1);
    EXPECT_EQ(isExecutableFile(*fileAt(dir.file("plain.txt"))), 0);
}

TEST(FileUtilities, FilesHeldAlonePropertiesAndProbes) {
    testkit::ScratchDir dir;
    const std::string path = dir.write("held.txt", {1});
    Ref<File> file = fileAt(path);
    EXPECT_EQ(isFileInUse(*file), 0);
    // Share mode 0 holds the file alone, which is what isFileInUse detects; closing the handle
    // releases it.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(isFileInUse(*file), 1);
    CloseHandle(h);
    EXPECT_EQ(isFileInUse(*file), 0);

    EXPECT_EQ(isReadOnlyFile(*file), 0);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(isReadOnlyFile(*file), 1);
    // The attribute is cleared again so the scratch folder can delete the file.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    // The extension is checked without regard to case, and the file's content plays no part.
    dir.write("link.LnK", {0});
    EXPECT_EQ(isShortcutFile(*fileAt(dir.file("link.LnK"))), 1);
    EXPECT_EQ(isShortcutFile(*file), 0);
    CreateDirectoryA(dir.file("folder.lnk").c_str(), nullptr);
    EXPECT_EQ(isShortcutFile(*fileAt(dir.file("folder.lnk"))), 0) << "a folder is no shortcut";

    // Probing a plain file throws kPathNotFound. Probing a folder writes a .tmp file and deletes
    // it again, which the search below checks.
    EXPECT_EQ(thrownBy([](File& f) { probeDirectory(f); }, *file), kPathNotFound);
    Ref<File> folder = fileAt(dir.file("folder.lnk"));
    probeDirectory(*folder);
    WIN32_FIND_DATAA found;
    HANDLE walk = FindFirstFileA((dir.file("folder.lnk") + "\\*.tmp").c_str(), &found);
    EXPECT_EQ(walk, INVALID_HANDLE_VALUE) << "the probe is deleted";
    if (walk != INVALID_HANDLE_VALUE) FindClose(walk);
    RemoveDirectoryA(dir.file("folder.lnk").c_str());

    char root[4] = "C:\\";
    // The root is made from the drive letter of the scratch folder.
    root[0] = dir.path()[0];
    EXPECT_EQ(isVolumeRoot(*fileAt(root)), 1);
    EXPECT_EQ(isVolumeRoot(*fileAt(dir.path())), 0);
}

TEST(FileUtilities, VolumesReportFreeSpace) {
    testkit::ScratchDir dir;
    Ref<File> folder = fileAt(dir.path());
    // Two separate Volume objects for one folder: sameVolume must compare the volumes, not the
    // objects.
    Ref<Volume> a(Volume::volumeOf(folder.get()));
    Ref<Volume> b(Volume::volumeOf(folder.get()));
    ASSERT_TRUE(a && b);
    unsigned long perCluster = 0;
    EXPECT_GT(diskFreeSpace(*a, &perCluster), 0ul);
    EXPECT_GT(perCluster, 0ul);
    EXPECT_TRUE(sameVolume(*a, *b));
}

namespace {

// Each launch is appended as "name(argument)", with "-" for no argument.
std::string launched;

int recordLaunch(File& file, File* argument) {
    launched += std::string(file.name()) + "(" + (argument ? argument->name() : "-") + ")";
    // A launch fails only for the argument named "bad.txt".
    return argument && std::string(argument->name()) == "bad.txt" ? 0 : 1;
}

}  // namespace

TEST(FileUtilities, OpeningWithEachArgumentStopsAtTheFirstFailure) {
    testkit::ScratchDir dir;
    Ref<File> program = fileAt(dir.write("tool.exe", {0}));
    // The launcher in place before is kept and put back below, so later tests launch through it
    // again.
    const FileLauncher previous = setFileLauncher(recordLaunch);

    List<Ref<File>> none;
    launched.clear();
    // With an empty list the program is launched once, without an argument.
    EXPECT_EQ(openWithEach(*program, none), 1);
    EXPECT_EQ(launched, "tool.exe(-)");

    List<Ref<File>> arguments;
    for (const char* name : {"a.txt", "bad.txt", "c.txt"}) arguments.append(fileAt(dir.file(name)));
    launched.clear();
    // The launches stop after the failing "bad.txt", so "c.txt" is never launched and the result
    // is 0.
    EXPECT_EQ(openWithEach(*program, arguments), 0);
    EXPECT_EQ(launched, "tool.exe(a.txt)tool.exe(bad.txt)");

    setFileLauncher(previous);
    EXPECT_EQ(thrownBy([](File& f) { openWithShell(f); }, *fileAt(dir.file("missing.exe"))), kFileNotFound);
}
