// Windows files: path rules, name parts, file operations, streams and the
// error map, in scratch folders.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <shlobj.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Failure.h"
#include "PathText.h"
#include "Ref.h"
#include "ScratchDir.h"
#include "WinFile.h"
#include "WinLoader.h"

// The suite's fixture takes the class's name, so the class is named in full.
namespace fw = framework;
using framework::File;
using framework::Ref;
using framework::Stream;
using framework::lookupAs;
using framework::samePathName;
using framework::findLastChar;
using framework::findCharOrEnd;
using framework::kAccessDenied;
using framework::kAlreadyExists;
using framework::kBadName;
using framework::kDiskFull;
using framework::kEndOfFile;
using framework::kFileNotFound;
using framework::kFileSystemError;
using framework::kFolderNotEmpty;
using framework::kInvalidDrive;
using framework::kInvalidHandle;
using framework::kNoMemory;
using framework::kNotReady;
using framework::kNotSameDevice;
using framework::kPathNotFound;
using framework::kReadFault;
using framework::kSeekError;
using framework::kTooManyOpenFiles;
using framework::kWriteFault;
using framework::kWriteProtected;

namespace {

// Returned by thrown() when nothing is thrown. The tables below compare it against expected codes,
// so it must differ from every k* code they use. SeekTable relies on thrown codes being negative.
constexpr int kNoThrow = 1;  // no code of the framework

// The code `action` throws, or kNoThrow.
int thrown(const std::function<void()>& action) {
    // Only int is caught, since that is what the framework throws here. Any other exception leaves
    // the test as an error.
    try {
        action();
    } catch (int code) {
        return code;
    }
    return kNoThrow;
}

std::string longPath(const std::string& path) {
    char buffer[MAX_PATH];
    // GetLongPathNameA returns 0 on failure, or a size at least the buffer's when the buffer is
    // too small. In both cases the path is returned as given.
    const DWORD n = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : path;
}

std::string contents(const std::string& path) {
    std::string out;
    // A file that cannot be opened reads as empty. A test expecting content then fails on the
    // comparison.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

void writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_* in a void helper returns only from the helper. The calling test carries on and
    // fails at its next check.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

class WinFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // The framework stores paths in long form. If the scratch folder is reached through a
        // short form, expected paths built from the raw path would never match, so root is
        // converted first.
        root = longPath(dir.path());
    }

    Ref<fw::WinFile> file(const std::string& path) { return Ref<fw::WinFile>(fw::WinFile::create(path.c_str())); }
    std::string in(const std::string& name) const { return root + "\\" + name; }
    static std::string pathOf(File* f) { return lookupAs<fw::WinFile::Spec>(f, fw::WinFile::spec)->path(); }
    static File::Storage* storageOf(File* f) { return lookupAs<File::Storage>(f, File::storage); }

    testkit::ScratchDir dir;
    std::string root;  // the scratch folder in its long form
};

}  // namespace

TEST_F(WinFile, SetPathChecksAndStoresTheLongForm) {
    ASSERT_TRUE(CreateDirectoryA(in("sub").c_str(), nullptr));
    writeText(in("Mixed.TXT"), "x");
    // Sized so that in(name259) is root + "\\" + name, exactly 259 characters. For example, a
    // 20-character root gets a 238-character name: 20 + 1 + 238 = 259. The later case adds one
    // character, reaching 260, which is refused.
    const std::string name259(259 - root.size() - 1, 'n');
    const struct {
        std::string input;
        std::string stored;  // empty: `code` is thrown
        int code;
    } cases[] = {
        {"C:", "", kBadName},
        {"dir\\file", "", kBadName},
        {"C:/dir", "", kBadName},
        {"\\\\server", "", kBadName},
        {"\\\\\\server\\share", "", kBadName},
        {"C:\\a\\\\b", "", kBadName},
        {"", "", kBadName},
        {in("missing\\x.txt"), "", kPathNotFound},
        {in("sub\\"), in("sub"), 0},
        {in("sub\\new.txt"), in("sub\\new.txt"), 0},
        {"C:\\", "C:\\", 0},
        {in("mixed.txt"), in("Mixed.TXT"), 0},
        {in("SUB\\."), in("sub\\."), 0},
        {in("SUB\\.."), in("sub\\.."), 0},
        {in("*.txt"), "", kBadName},
        {in(name259), in(name259), 0},
        {in(name259 + "x"), "", kBadName},
    };
    // An empty `stored` means the input must be refused. The same input is then fed to setPath on
    // an existing object, which must throw the same code and keep "sub".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        fw::WinFile* made = nullptr;
        // create may throw before returning, so `made` stays null and the Ref holds nothing to
        // release.
        const int code = thrown([&] { made = fw::WinFile::create(c.input.c_str()); });
        Ref<fw::WinFile> held(made);
        if (c.stored.empty()) {
            EXPECT_EQ(code, c.code);
            // A failed set leaves the stored path as it was.
            Ref<fw::WinFile> f = file(in("sub"));
            EXPECT_EQ(thrown([&] { lookupAs<fw::WinFile::Spec>(f.get(), fw::WinFile::spec)->setPath(c.input.c_str()); }),
                      c.code);
            EXPECT_EQ(pathOf(f.get()), in("sub"));
        } else {
            // Accepted inputs show the stored rules. A trailing backslash is dropped. The on-disk
            // case is used, so "mixed.txt" becomes "Mixed.TXT". "." and ".." components are kept.
            // A file that does not exist yet is accepted as long as its folder exists.
            ASSERT_EQ(code, kNoThrow);
            EXPECT_EQ(pathOf(made), c.stored);
        }
    }
}

TEST_F(WinFile, ShortFormsAreStoredLong) {
    ASSERT_TRUE(CreateDirectoryA(in("A long folder name").c_str(), nullptr));
    const std::string longName = in("A long folder name\\A long file name.jpeg");
    writeText(longName, "x");
    char shortName[MAX_PATH];
    const DWORD n = GetShortPathNameA(longName.c_str(), shortName, sizeof shortName);
    // GetShortPathNameA gives back the long name unchanged when the volume makes no 8.3 names.
    // Then there is nothing to test.
    if (n == 0 || n >= sizeof shortName || longName == shortName) GTEST_SKIP() << "no short names on this host";
    EXPECT_EQ(pathOf(file(shortName).get()), longName);
}

TEST_F(WinFile, NamePartsAndParents) {
    const struct {
        const char* name;
        const char* extension;  // null: none
    } names[] = {{".profile", nullptr}, {"name.", nullptr}, {"noext", nullptr}, {"a.b.jpg", "jpg"}};
    // The extension is what follows the last dot. A leading dot (".profile"), a trailing dot and
    // no dot all yield null.
    for (const auto& c : names) {
        Ref<fw::WinFile> f = file(in(c.name));
        EXPECT_STREQ(f->name(), c.name);
        EXPECT_STREQ(f->extension(), c.extension) << c.name;
    }

    const struct {
        const char* name;
        const char* extension;
        const char* result;
    } extensions[] = {
        {"a.jpg", ".tif", "a.tif"}, {"a.jpg", "tif", "a.tif"},           {"a.jpg", nullptr, "a"},
        {"a.jpg", "", "a"},         {".profile", "jpg", ".profile.jpg"}, {"noext", "txt", "noext.txt"},
        {"a.b.jpg", "png", "a.b.png"},
    };
    // A leading dot in the new extension is optional, and null or "" removes the extension.
    // ".profile" has none, so "jpg" is appended instead of replacing anything.
    for (const auto& c : extensions) {
        Ref<fw::WinFile> f = file(in(c.name));
        f->setExtension(c.extension);
        EXPECT_EQ(pathOf(f.get()), in(c.result)) << c.name << " + " << (c.extension ? c.extension : "null");
    }

    Ref<fw::WinFile> f = file(in("a.jpg"));
    f->setName("other.png");
    EXPECT_EQ(pathOf(f.get()), in("other.png"));
    // root + "\\" + 259-root.size() characters comes to 260, one past the limit. Both setName and
    // setExtension must refuse it and keep "other.png".
    const std::string tooLong(259 - root.size(), 'n');  // one more than fits after the backslash
    EXPECT_EQ(thrown([&] { f->setName(tooLong.c_str()); }), kBadName);
    EXPECT_EQ(thrown([&] { f->setExtension(tooLong.c_str()); }), kBadName);
    EXPECT_EQ(pathOf(f.get()), in("other.png"));
    // A drive root has no name part to give an extension to.
    EXPECT_EQ(thrown([&] { file("C:\\")->setExtension("txt"); }), kBadName);

    const struct {
        std::string path, parent;
    } parents[] = {{in("file"), root}, {"C:\\file", "C:\\"}, {"C:\\", "C:\\"}};
    for (const auto& c : parents) {
        Ref<File> p(file(c.path)->parent());
        ASSERT_TRUE(p);
        EXPECT_EQ(pathOf(p.get()), c.parent) << c.path;
    }
}

TEST_F(WinFile, ParentOfAVanishedFolderIsTheFolderAsWritten) {
    ASSERT_TRUE(CreateDirectoryA(in("a").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(in("a\\b").c_str(), nullptr));
    Ref<fw::WinFile> f = file(in("a\\b\\file"));
    ASSERT_TRUE(RemoveDirectoryA(in("a\\b").c_str()));
    ASSERT_TRUE(RemoveDirectoryA(in("a").c_str()));
    // Both folders are gone, so the stored path cannot be matched to the disk. The test expects
    // the parent as it was written when the file object was made.
    Ref<File> p(f->parent());
    ASSERT_TRUE(p);
    EXPECT_EQ(pathOf(p.get()), in("a\\b"));
}

TEST_F(WinFile, CreateCopyMoveAndRemove) {
    Ref<fw::WinFile> a = file(in("a.txt"));
    EXPECT_FALSE(a->exists());
    EXPECT_EQ(lookupAs<File::Storage>(a.get(), File::storage), nullptr);
    // Before creation the file has no Storage facet. After createFile, the facet returned is the
    // one lookup finds, and it points back at this file.
    File::Storage* storage = a->createFile(1);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage, storageOf(a.get()));
    EXPECT_EQ(storage->file(), static_cast<File*>(a.get()));
    EXPECT_EQ(storage->size(), 0);
    EXPECT_EQ(thrown([&] { a->createFile(1); }), kAlreadyExists);

    Ref<fw::WinFile> b = file(in("b.txt"));
    a->copyTo(*b);
    EXPECT_TRUE(b->exists());
    EXPECT_EQ(thrown([&] { a->copyTo(*b); }), kAlreadyExists);

    Ref<fw::WinFile> c = file(in("c.txt"));
    // The destination object describes the moved file. The source object keeps its old path, which
    // now names nothing.
    b->moveTo(*c);
    EXPECT_EQ(pathOf(b.get()), in("b.txt")) << "the moved object keeps its own path";
    EXPECT_FALSE(b->exists());
    EXPECT_TRUE(c->exists());
    EXPECT_EQ(thrown([&] { b->remove(); }), kFileNotFound);
    c->remove();
    EXPECT_FALSE(c->exists());

    Ref<fw::WinFile> folder = file(in("folder"));
    // A folder has a Directory facet and no Storage facet, while a plain file has the reverse. A
    // folder with something in it cannot be removed until it is emptied.
    EXPECT_NE(folder->createDirectory(1), nullptr);
    EXPECT_NE(lookupAs<File::Directory>(folder.get(), File::directory), nullptr);
    EXPECT_EQ(lookupAs<File::Storage>(folder.get(), File::storage), nullptr);
    EXPECT_EQ(lookupAs<File::Directory>(a.get(), File::directory), nullptr);
    Ref<fw::WinFile> inside = file(in("folder\\x"));
    inside->createFile(1);
    EXPECT_EQ(thrown([&] { folder->remove(); }), kFolderNotEmpty);
    inside->remove();
    folder->remove();
    EXPECT_FALSE(folder->exists());

    // A clone is a separate object with the same path. sameAs reports 1 and the self facet points
    // to the clone.
    Ref<File> copy(a->clone());
    EXPECT_EQ(pathOf(copy.get()), pathOf(a.get()));
    EXPECT_EQ(copy->sameAs(*a), 1);
    EXPECT_EQ(copy->lookup(File::self), static_cast<File*>(copy.get()));
}

namespace {

std::vector<std::string> announcements;

// Records the event and the last path component. Every path here is under root, so strrchr always
// finds a backslash.
void recordAnnouncement(long event, const char* path) {
    const char* name = event == SHCNE_CREATE   ? "create "
                       : event == SHCNE_DELETE ? "delete "
                       : event == SHCNE_MKDIR  ? "mkdir "
                       : event == SHCNE_RMDIR  ? "rmdir "
                                               : "other ";
    announcements.push_back(name + std::string(std::strrchr(path, '\\') + 1));
}

}  // namespace

TEST_F(WinFile, ChangesAreAnnouncedAfterTheyHappened) {
    const fw::WinFile::Announcer shell = fw::WinFile::setAnnouncer(recordAnnouncement);
    announcements.clear();
    Ref<fw::WinFile> a = file(in("a")), b = file(in("b")), c = file(in("c")), d = file(in("d"));
    a->createFile(1);
    a->copyTo(*b);
    EXPECT_THROW(a->copyTo(*b), int);
    b->moveTo(*c);
    c->remove();
    d->createDirectory(1);
    d->moveTo(*b);
    b->remove();
    a->remove();
    fw::WinFile::setAnnouncer(shell);
    // The refused copy adds nothing, and neither does a's createFile. A move is announced as a
    // creation at the target followed by a deletion at the source. A folder move uses mkdir then
    // rmdir.
    EXPECT_EQ(announcements, (std::vector<std::string>{"create b", "create c", "delete b", "delete c", "mkdir d",
                                                      "mkdir b", "rmdir d", "rmdir b", "delete a"}));
}

namespace {

// The system that the loader's version reader stands for during a test.
OSVERSIONINFOA standInSystem{};
// Installed as the loader's version reader, so the recycle-bin code sees the system described in
// standInSystem instead of the host's.
BOOL standInVersion(OSVERSIONINFOA* info) {
    *info = standInSystem;
    return TRUE;
}

}  // namespace

// The recycle bin came with the shell of Windows 4.0: on an older system (the
// 16-bit host among them) nothing moves and 0 answers; from 4.0 on, on either
// family, the file leaves its place and is announced as deleted.
TEST_F(WinFile, TheRecycleBinTakesFilesFromWindows4On) {
    const struct {
        DWORD platform, major, minor;
        int moved;
    } systems[] = {
        {VER_PLATFORM_WIN32s, 3, 10, 0},         // the 16-bit host
        {VER_PLATFORM_WIN32_NT, 3, 51, 0},       // the NT family before the new shell
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 1},
        {VER_PLATFORM_WIN32_NT, 4, 0, 1},
    };
    // The previous announcer and version reader are kept and put back after the loop. Later tests
    // then see the host's system and shell again.
    const fw::WinFile::Announcer shell = fw::WinFile::setAnnouncer(recordAnnouncement);
    const fw::WinLoader::VersionReader system = fw::WinLoader::setVersionReader(standInVersion);
    for (const auto& s : systems) {
        SCOPED_TRACE(testing::Message() << s.platform << " " << s.major << "." << s.minor);
        standInSystem.dwPlatformId = s.platform;
        standInSystem.dwMajorVersion = s.major;
        standInSystem.dwMinorVersion = s.minor;
        Ref<fw::WinFile> f = file(in("picture.qvr"));
        // The file is made again only if the previous system moved it away. Moved and exists are
        // 0/1 so that 1 - moved gives the expected existence.
        if (!f->exists()) f->createFile(1);
        announcements.clear();
        EXPECT_EQ(f->moveToRecycleBin(), s.moved);
        EXPECT_EQ(f->exists(), 1 - s.moved);
        EXPECT_EQ(announcements, s.moved ? std::vector<std::string>{"delete picture.qvr"} : std::vector<std::string>{});
    }
    fw::WinLoader::setVersionReader(system);
    fw::WinFile::setAnnouncer(shell);
}

// A folder goes whole, announced as a removed folder; a path the shell
// cannot delete is refused as access denied, and nothing is announced.
TEST_F(WinFile, AFolderGoesToTheRecycleBinWholeAndAMissingPathIsRefused) {
    Ref<fw::WinFile> folder = file(in("100ABCDE"));
    folder->createDirectory(1);
    file(in("100ABCDE\\ABCD0001.QVR"))->createFile(1);
    Ref<fw::WinFile> missing = file(in("missing.qvr"));
    const fw::WinFile::Announcer shell = fw::WinFile::setAnnouncer(recordAnnouncement);
    announcements.clear();
    EXPECT_EQ(folder->moveToRecycleBin(), 1);
    EXPECT_FALSE(folder->exists());
    // A missing path throws kAccessDenied rather than kFileNotFound. The expected list shows that
    // the throw adds nothing to the announcements.
    EXPECT_EQ(thrown([&] { missing->moveToRecycleBin(); }), kAccessDenied);
    fw::WinFile::setAnnouncer(shell);
    EXPECT_EQ(announcements, std::vector<std::string>{"rmdir 100ABCDE"});
}

TEST_F(WinFile, WritableAndAccessible) {
    Ref<fw::WinFile> f = file(in("ro.txt"));
    EXPECT_EQ(thrown([&] { f->isAccessible(0); }), kFileNotFound);
    // createFile(0) makes the file read-only: it can be reached, but not for writing.
    // setWritable(1) clears FILE_ATTRIBUTE_READONLY on disk. Setting 0 twice must not toggle the
    // attribute back.
    f->createFile(0);
    EXPECT_EQ(f->isAccessible(0), 1);
    EXPECT_EQ(f->isAccessible(1), 0);
    f->setWritable(1);
    EXPECT_EQ(f->isAccessible(1), 1);
    EXPECT_EQ(GetFileAttributesA(in("ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    f->setWritable(0);
    f->setWritable(0);
    EXPECT_EQ(f->isAccessible(1), 0);
    // The file is left writable before the scratch folder is cleaned up.
    f->setWritable(1);
}

TEST_F(WinFile, FailedFactoriesThrowTheCauseAndLeaveNothing) {
    // Counts allocations in this scope. Each failed factory, including the one hit by an injected
    // allocation failure, must free everything it made.
    testkit::AllocationScope scope;
    EXPECT_EQ(thrown([] { fw::WinFile::create("C:"); }), kBadName);
    EXPECT_EQ(thrown([&] { fw::WinFile::create(in("missing\\x").c_str()); }), kPathNotFound);
    {
        testkit::InjectedFailure failure(1);
        EXPECT_EQ(thrown([&] { fw::WinFile::create(in("x").c_str()); }), kNoMemory);
    }
    EXPECT_EQ(scope.leaked(), 0);

    Ref<fw::WinFile> f = file(in("gone.txt"));
    f->createFile(1);
    File::Storage* storage = storageOf(f.get());
    f->remove();
    // The Storage facet outlives the file on disk. Opening either way then throws the cause, and
    // the reference count shows that no half-made stream kept a hold on the file.
    EXPECT_EQ(thrown([&] { storage->openRead(); }), kFileNotFound);
    EXPECT_EQ(thrown([&] { storage->openWrite(); }), kFileNotFound);
    EXPECT_EQ(f->referenceCount(), 1) << "the failed streams are gone";

    Ref<File> temp(fw::WinFile::tempDirectory());
    EXPECT_NE(lookupAs<File::Directory>(temp.get(), File::directory), nullptr);
}

TEST_F(WinFile, StreamsReadWriteAndRewrite) {
    writeText(in("data.bin"), "0123456789abcdef");
    Ref<fw::WinFile> f = file(in("data.bin"));
    File::Storage* storage = storageOf(f.get());
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->size(), 16);
    {
        Ref<Stream> s(storage->openRead());
        char buffer[32] = {};
        EXPECT_EQ(s->read(10, buffer), 10);
        // The second read asks for 10 bytes but only 6 remain, so it returns 6. The zeroed buffer
        // ends the 16 characters for EXPECT_STREQ.
        EXPECT_EQ(s->read(10, buffer + 10), 6);
        EXPECT_STREQ(buffer, "0123456789abcdef");
        EXPECT_EQ(lookupAs<File::Storage>(s.get(), File::storage), storage);
        EXPECT_EQ(thrown([&] { s->write(1, "x"); }), kAccessDenied);
    }
    {
        Ref<Stream> s(storage->openReadWrite());
        // Read-write writes over the start in place. openWrite, below, truncates the file.
        s->writeExactly(3, "XYZ", kWriteFault);
        EXPECT_EQ(lookupAs<fw::WinFile::Stream::Flusher>(s.get(), fw::WinFile::Stream::flush)->flush(), 1);
    }
    EXPECT_EQ(contents(in("data.bin")), "XYZ3456789abcdef") << "read-write keeps the rest";
    {
        Ref<Stream> s(storage->openWrite());
        s->writeExactly(5, "short", kWriteFault);
    }
    EXPECT_EQ(contents(in("data.bin")), "short") << "a rewrite leaves no old tail";

    Ref<fw::WinFile> copy = file(in("copy.bin"));
    copy->createFile(1);
    {
        Ref<Stream> from(storage->openRead());
        Ref<Stream> to(storageOf(copy.get())->openWrite());
        // Streams are closed at the end of the block, before contents() reads the file.
        to->copyFrom(*from);
    }
    EXPECT_EQ(contents(in("copy.bin")), "short");
}

TEST_F(WinFile, SeekTable) {
    writeText(in("seek.bin"), std::string(100, 's'));
    Ref<fw::WinFile> f = file(in("seek.bin"));
    Ref<Stream> s(storageOf(f.get())->openRead());
    auto* seek = lookupAs<Stream::Seekable>(s.get(), Stream::seekable);
    ASSERT_NE(seek, nullptr);
    const struct {
        const char* step;
        // run returns 32 bits, widened to 64 bits so that a negative thrown code fits in the same
        // column.
        std::function<std::uint32_t()> run;
        std::int64_t result;  // a negative: the code thrown
    } steps[] = {
        {"position", [&] { return seek->position(); }, 0},
        {"seekTo 10", [&] { return seek->seekTo(10); }, 10},
        {"seekBy 5", [&] { return seek->seekBy(5); }, 15},
        {"seekBy -20", [&] { return seek->seekBy(-20); }, kSeekError},
        {"position after a refused seek", [&] { return seek->position(); }, 15},
        {"seekFromEnd -10", [&] { return seek->seekFromEnd(-10); }, 90},
        {"seekToEnd", [&] { return seek->seekToEnd(); }, 100},
        {"seekTo past the end", [&] { return seek->seekTo(200); }, 200},
        {"seekFromEnd 0", [&] { return seek->seekFromEnd(0); }, 100},
    };
    for (const auto& step : steps) {
        std::int64_t result = 0;
        const int code = thrown([&] { result = step.run(); });
        // The table holds either a result or a negative code, so the comparison picks whichever
        // thrown() says happened.
        EXPECT_EQ(code == kNoThrow ? result : code, step.result) << step.step;
    }
}

TEST_F(WinFile, ErrorMapFromLastError) {
    const struct {
        DWORD error;
        int code;
    } cases[] = {
        {2, kFileNotFound},   {3, kPathNotFound},     {16, kPathNotFound},   {21, kNotReady},
        {26, kNotReady},      {5, kAccessDenied},     {32, kAccessDenied},   {33, kAccessDenied},
        {6, kInvalidHandle},  {15, kInvalidDrive},    {17, kNotSameDevice},  {19, kWriteProtected},
        {29, kWriteFault},    {30, kReadFault},       {38, kEndOfFile},      {25, kSeekError},
        {131, kSeekError},    {132, kSeekError},      {39, kDiskFull},       {112, kDiskFull},
        {80, kAlreadyExists}, {183, kAlreadyExists},  {4, kTooManyOpenFiles}, {144, kFolderNotEmpty},
        {145, kFolderNotEmpty}, {67, kBadName},       {161, kBadName},       {206, kBadName},
        {267, kBadName},      {8, kNoMemory},         {14, kNoMemory},       {87, kFileSystemError},
        {0, kFileSystemError},
    };
    // Several system error numbers share one framework code. Both 87 and 0 land on
    // kFileSystemError.
    for (const auto& c : cases) {
        SetLastError(c.error);
        EXPECT_EQ(thrown([] { fw::WinFile::throwLastError(); }), c.code) << c.error;
    }
}

TEST_F(WinFile, SamePathNameIgnoresTheCaseOfSingleBytes) {
    const struct {
        const char *a, *b;
        int same;
    } cases[] = {
        {"c:\\Photos", "C:\\PHOTOS", 1}, {"C:\\a", "C:\\a", 1}, {"C:\\a", "C:\\ab", 0}, {"C:\\a", "C:\\b", 0}, {"", "", 1},
    };
    // Letters match regardless of case, but lengths must match: "C:\\a" is not "C:\\ab". Two empty
    // strings are the same.
    for (const auto& c : cases) EXPECT_EQ(samePathName(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(file("C:\\")->sameAs(*file("c:\\")), 1);
}

TEST_F(WinFile, SizeOfAFileOfFourGigabytesOrMoreIsMinusOne) {
    const std::string path = in("sparse.bin");
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    // The result is ignored. A file system without sparse files may still grow the file, and the
    // skip below covers a refusal.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER size;
    // 0x100000010 is 4 GiB plus 16 bytes, just past what 32 bits can hold.
    size.QuadPart = 0x100000010LL;
    const bool grown = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    if (!grown) GTEST_SKIP() << "this file system refuses a file of 4 GB";
    Ref<fw::WinFile> f = file(path);
    EXPECT_EQ(storageOf(f.get())->size(), -1);
}

// Paths of a double-byte code page: run with a Japanese locale.
TEST(WinFileDoubleByte, ScansStepOverTrailBytes) {
    if (GetACP() != 932) GTEST_SKIP() << "code page " << GetACP();
    // 0x83 0x5C is one character whose trail byte is a backslash.
    const char path[] = "C:\\dir\\\x83\x5C.txt";
    // The backslash at index 6 is the last real one. The 0x5C at index 8 is a trail byte and must
    // not count, and the scan from index 7 likewise runs to the terminator at index 13.
    EXPECT_EQ(findLastChar(path, '\\'), path + 6);
    EXPECT_EQ(findCharOrEnd(path + 7, '\\'), path + sizeof path - 1);
    EXPECT_EQ(samePathName("C:\\\x82\x61", "C:\\\x82\x61"), 1);
    EXPECT_EQ(samePathName("C:\\\x82\x61", "C:\\\x82\x41"), 0) << "the second byte is no letter";
    // The single-byte x/X still match regardless of case after a double-byte character.
    EXPECT_EQ(samePathName("c:\\\x82\x61x", "C:\\\x82\x61X"), 1);
}
