// Folder walks, children and temporary names, in scratch folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Failure.h"
#include "Ref.h"
#include "ScratchDir.h"
#include "WinFile.h"

using namespace framework;

namespace {

// Turns short 8.3 components of the scratch path into their long forms, so paths reported by the
// file layer can be compared with strings built from `root`. GetLongPathNameA returns the length
// without the terminator on success, the needed size when the buffer is too small, and 0 on
// failure. Only a length that fits is taken; any other result leaves the path as given.
std::string longPath(const std::string& path) {
    char buffer[MAX_PATH];
    const DWORD n = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : path;
}

// Reads the full path of a file through the spec interface that lookupAs finds under
// WinFile::spec.
std::string pathOf(File* f) { return lookupAs<WinFile::Spec>(f, WinFile::spec)->path(); }

// Records the names it sees; accepts names that begin with `accept`, throws at `throwAt`.
struct Recorder : File::Visitor {
    // A name is recorded only after the throw check, so the entry named by `throwAt` never appears
    // in `names`. The result is nonzero only when `accept` is non-empty and is a prefix of the
    // name. With `accept` left empty every entry is declined, so forEach and findFirst run over
    // the whole folder.
    int visit(Ref<File>& entry) override {
        const std::string name = entry->name();
        if (name == throwAt) throw 77;
        names.push_back(name);
        return !accept.empty() && name.compare(0, accept.size(), accept) == 0;
    }
    std::vector<std::string> names;
    std::string accept;
    std::string throwAt;
};

class Directory : public testing::Test {
protected:
    // The scratch folder must exist before its path is expanded. `folder` then wraps that long
    // path, and every test reaches the walk through it.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        root = longPath(dir.path());
        folder.assign(WinFile::create(root.c_str()));
    }
    // The tests that use this assume the lookup finds an interface;
    // EmptyAndMissingFoldersHaveNoEntries checks that first.
    File::Directory* directory() { return lookupAs<File::Directory>(folder.get(), File::directory); }
    void touch(const std::string& name) { dir.write(name, {}); }
    std::vector<std::string> walked() {
        Recorder r;
        directory()->forEach(r);
        // Sorted because the tests take no order from the walk. Where order matters, a test first
        // reads it from a walk of its own.
        std::sort(r.names.begin(), r.names.end());
        return r.names;
    }

    testkit::ScratchDir dir;
    std::string root;
    Ref<WinFile> folder;
};

}  // namespace

TEST_F(Directory, EmptyAndMissingFoldersHaveNoEntries) {
    ASSERT_NE(directory(), nullptr);
    EXPECT_TRUE(walked().empty());
    File::Directory* d = directory();
    // The child is named in a folder that does not exist yet. createDirectory makes it, and the
    // Directory interface is looked up while the folder still exists.
    Ref<File> sub(d->child("sub"));
    sub->createDirectory(1);
    File::Directory* subDirectory = lookupAs<File::Directory>(sub.get(), File::directory);
    ASSERT_NE(subDirectory, nullptr);
    // Removing the folder leaves `sub` and its interface alive. The walk below therefore runs over
    // a folder that is gone, and it must find nothing rather than fail.
    sub->remove();
    Recorder r;
    subDirectory->forEach(r);
    EXPECT_TRUE(r.names.empty());
    EXPECT_FALSE(subDirectory->findFirst(r));
}

TEST_F(Directory, WalksVisitFilesAndFoldersAndFilter) {
    touch("a.jpg");
    touch("b.txt");
    touch("c.jpg");
    // This is a folder with a jpg extension, so the walk and the filter below are shown to take
    // folders as well as files.
    ASSERT_TRUE(CreateDirectoryA((root + "\\d.jpg").c_str(), nullptr));
    EXPECT_EQ(walked(), (std::vector<std::string>{"a.jpg", "b.txt", "c.jpg", "d.jpg"}));

    struct Jpegs : File::Visitor {
        int visit(Ref<File>& entry) override {
            const char* ext = entry->extension();
            return ext && std::string(ext) == "jpg";
        }
    } jpegs;
    List<Ref<File>> list;
    // The list starts with four references to one clone, so collect is seen to append after
    // existing entries. With three matches the count goes from 4 to 7, and the matches sit at
    // indices 4 to 6.
    list.append(Ref<File>(folder->clone()));
    for (int i = 1; i < 4; ++i) list.append(list.at(0));
    directory()->collect(jpegs, list);
    ASSERT_EQ(list.count(), 7);
    // Pins the capacity the list reaches when it grows from four entries to seven.
    EXPECT_EQ(list.capacity(), 9);
    std::vector<std::string> names;
    for (int i = 4; i < 7; ++i) {
        names.push_back(list.at(i)->name());
        // Each collected entry is named inside the walked folder, one separator after `root`.
        EXPECT_EQ(pathOf(list.at(i).get()), root + "\\" + names.back());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg"}));

    Recorder order;
    directory()->forEach(order);
    Recorder first;
    // The second entry in the walk's own order is accepted. findFirst must therefore visit exactly
    // two entries: the first, which is declined, and the second, which is returned.
    first.accept = order.names[1];
    Ref<File> found = directory()->findFirst(first);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name(), order.names[1]);
    EXPECT_EQ(first.names.size(), 2u) << "the walk stops at the first accepted entry";
    // Only `found` holds the returned entry; the walk keeps no reference of its own.
    EXPECT_EQ(found->referenceCount(), 1);
    // No name starts with "zzz", so every entry is declined and findFirst returns an empty
    // reference.
    first.accept = "zzz";
    EXPECT_FALSE(directory()->findFirst(first));
}

TEST_F(Directory, FailuresPartWayReachTheCaller) {
    touch("a");
    touch("b");
    touch("c");
    Recorder order;
    directory()->forEach(order);
    Recorder r;
    // Reserved before the allocation scope so the recorder's vector does not grow inside it and
    // count against the walk.
    r.names.reserve(8);
    // The throw comes from the second entry, after the first has been recorded, so the exception
    // leaves the walk midway with an entry in hand.
    r.throwAt = order.names[1];
    testkit::AllocationScope scope;
    try {
        directory()->forEach(r);
        FAIL() << "no failure";
    } catch (int code) {
        EXPECT_EQ(code, 77);
    }
    EXPECT_EQ(r.names, std::vector<std::string>{order.names[0]});
    EXPECT_EQ(scope.leaked(), 0) << "the walk let go of its entry";

    struct All : File::Visitor {
        int visit(Ref<File>&) override { return 1; }
    } all;
    List<Ref<File>> list;
    // Four entries fill the list before collect runs, so appending the first match requires the
    // list to grow.
    for (int i = 0; i < 4; ++i) list.append(Ref<File>(folder->clone()));
    {
        testkit::InjectedFailure failure(2);  // the first entry, then the list's growth
        EXPECT_EQ([&] {
            try {
                directory()->collect(all, list);
            } catch (int code) {
                return code;
            }
            return 0;
        }(), kNoMemory);
    }
    // The failed growth leaves the four earlier entries as they were and adds nothing.
    EXPECT_EQ(list.count(), 4);
}

TEST_F(Directory, OverLongEntriesArePassedOver) {
    // Make the scratch path long enough that one entry cannot be named in 259 characters.
    std::string deep = root;
    // Each step adds a separator and 20 characters; the loop stops at the first length of 200 or
    // more.
    while (deep.size() < 200) {
        deep += "\\" + std::string(20, 'd');
        ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    }
    const std::string longName(259 - deep.size(), 'x');  // deep + "\\" + name: 260
    const std::wstring wide = L"\\\\?\\" + std::wstring(deep.begin(), deep.end()) + L"\\" +
                              std::wstring(longName.begin(), longName.end());
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    for (const char* name : {"a", "b"}) {
        const std::string p = deep + "\\" + name;
        // Two ordinary entries sit beside the long one, so the walk is seen to pass over only the
        // entry it cannot name.
        CloseHandle(CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    Ref<WinFile> deepFolder(WinFile::create(deep.c_str()));
    Recorder r;
    lookupAs<File::Directory>(deepFolder.get(), File::directory)->forEach(r);
    std::sort(r.names.begin(), r.names.end());
    EXPECT_EQ(r.names, (std::vector<std::string>{"a", "b"}));
    DeleteFileW(wide.c_str());
    DeleteFileA((deep + "\\a").c_str());
    DeleteFileA((deep + "\\b").c_str());
    // Folders are removed deepest first, cutting the last component after each removal until the
    // path is back at `root`.
    while (deep.size() > root.size()) {
        RemoveDirectoryA(deep.c_str());
        deep.erase(deep.rfind('\\'));
    }
}

TEST_F(Directory, ChildrenAndTheRootFolder) {
    Ref<WinFile> drive(WinFile::create("C:\\"));
    File::Directory* c = lookupAs<File::Directory>(drive.get(), File::directory);
    ASSERT_NE(c, nullptr);
    Ref<File> x(c->child("x"));
    // Under a drive root the child is joined without a doubled separator.
    EXPECT_EQ(pathOf(x.get()), "C:\\x");
    Ref<File> y(directory()->child("y"));
    EXPECT_EQ(pathOf(y.get()), root + "\\y");
    // The Directory interface answers the file it belongs to, which is the wrapping folder itself.
    EXPECT_EQ(directory()->file(), static_cast<File*>(folder.get()));
    // Joined as `root` + "\\" + name, this would give a 260-character path; child throws an int
    // rather than make it.
    const std::string tooLong(259 - root.size(), 'n');
    EXPECT_THROW(directory()->child(tooLong.c_str()), int);

    Recorder r;
    // The result is not checked; the test only checks that walking the drive root visits entries.
    c->findFirst(r);
    ASSERT_FALSE(r.names.empty()) << "C:\\ is walked as C:\\*";
}

namespace {
long long fixedClock() { return 0x5F3759DF; }
}  // namespace

TEST_F(Directory, TemporaryNamesCountUpWhenTaken) {
    // Every temporary name is built from the clock, so a fixed clock makes the names predictable.
    // The previous clock is kept and restored at the end for the tests that follow.
    const File::Clock previous = File::setTemporaryClock(fixedClock);
    std::vector<std::string> names;
    std::vector<Ref<File>> made;
    for (int i = 0; i < 3; ++i) {
        // Each file made is kept, so the next call finds its name taken and moves to the next
        // suffix: ".tmp" first, then ".001" and ".002".
        made.emplace_back(File::createTemporary(*directory()));
        names.push_back(made.back()->name());
        EXPECT_TRUE(made.back()->exists());
        EXPECT_EQ(made.back()->isAccessible(1), 1);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"5F3759DF.tmp", "5F3759DF.001", "5F3759DF.002"}));
    // The folder continues the same count, because the three files still exist when it is named.
    Ref<File> folderMade(File::createTemporaryDirectory(*directory()));
    EXPECT_STREQ(folderMade->name(), "5F3759DF.003");
    EXPECT_NE(lookupAs<File::Directory>(folderMade.get(), File::directory), nullptr);
    folderMade->remove();
    for (auto& f : made) f->remove();

    // A folder that has gone: nothing can be named in it.
    Ref<File> sub(directory()->child("sub"));
    sub->createDirectory(1);
    File::Directory* gone = lookupAs<File::Directory>(sub.get(), File::directory);
    // `gone` stays usable after the folder is removed, because `sub` still holds the file.
    sub->remove();
    try {
        File::createTemporary(*gone);
        ADD_FAILURE() << "no failure";
    } catch (int code) {
        // A folder that no longer exists makes createTemporary throw kCleanedUp.
        EXPECT_EQ(code, kCleanedUp);
    }
    File::setTemporaryClock(previous);
}
