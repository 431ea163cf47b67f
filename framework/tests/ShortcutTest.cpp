// Shortcuts: shell links in a scratch folder, their byte form, and numbered
// lists of them in the registry.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>

#include <string>

#include "AllocationCounter.h"
#include "Failure.h"
#include "FileFacts.h"
#include "ShellTestTree.h"
#include "Shortcut.h"
#include "WinShortcut.h"

using namespace framework;
using frameworktest::fileAt;

namespace {

// A key under HKEY_CURRENT_USER used only by the list tests; TearDown deletes it with every subkey
// after each test.
constexpr char kListKey[] = "Software\\QvrFrameworkTests\\Shortcuts";

// A null file, or one without a path, reads as "(null)", so missing targets can be compared as
// plain strings.
std::string pathOf(File* file) { return file && pathOfFile(*file) ? pathOfFile(*file) : std::string("(null)"); }

// The target is asked for afresh on each call, so a target removed after loading shows up as
// "(null)".
std::string targetOf(Shortcut* shortcut) {
    Ref<File> target(shortcut ? shortcut->target() : nullptr);
    return pathOf(target.get());
}

class ShortcutTest : public ::testing::Test {
protected:
    // Shell links are COM objects, so OLE is set up for each test. TearDown removes the registry
    // key before shutting OLE down.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override {
        frameworktest::removeKeyTree(HKEY_CURRENT_USER, kListKey);
        OleUninitialize();
    }
    frameworktest::Tree tree;
};

// A shortcut made from a file takes the file's name, while one read from a link file takes the
// link's name. The byte form is loaded into a separate WinShortcut to show that it alone carries
// the target path.
TEST_F(ShortcutTest, LinkFilesAndBytesKeepTheTarget) {
    Ref<File> target = fileAt(tree.make("photo.txt"));
    Ref<Shortcut> made(Shortcut::toFile(*target));
    EXPECT_STREQ(made->name(), "photo.txt");
    Ref<File> link = fileAt(tree.make("to photo.lnk"));
    made->save(*link);

    Ref<Shortcut> read(Shortcut::fromFile(*link));
    EXPECT_STREQ(read->name(), "to photo.lnk");
    EXPECT_EQ(targetOf(read.get()), pathOf(target.get()));

    HeapBuffer bytes;
    static_cast<WinShortcut*>(read->lookup(WinShortcut::access))->saveToBytes(bytes);
    ASSERT_GT(bytes.size(), 0);
    WinShortcut copy;
    addRef(&copy);  // on the stack: never released to 0
    copy.loadFromBytes(bytes);
    HeapBuffer path;
    copy.targetPath(path);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path.data())), pathOf(target.get()));

    // After the target is removed, both the already loaded shortcut and a fresh read of the link
    // answer no target.
    target->remove();
    EXPECT_EQ(targetOf(read.get()), "(null)");  // the target has gone
    Ref<Shortcut> stale(Shortcut::fromFile(*link));
    EXPECT_EQ(targetOf(stale.get()), "(null)");
}

// resolveShortcut follows only a readable link file. A folder named like a link, a plain file, and
// a .LNK file holding text all resolve to "(null)".
TEST_F(ShortcutTest, OnlyShortcutFilesAreFollowed) {
    Ref<File> target = fileAt(tree.make("target.txt"));
    Ref<Shortcut> shortcut(Shortcut::toFile(*target));
    Ref<File> lower = fileAt(tree.make("a.lnk"));
    shortcut->save(*lower);
    tree.make("x.lnk\\");
    const struct {
        std::string path;
        std::string resolved;
    } cases[] = {
        {pathOf(lower.get()), pathOf(target.get())},
        {tree.root() + "\\x.lnk", "(null)"},       // a folder
        {pathOf(target.get()), "(null)"},          // no shortcut
        {tree.make("broken.LNK", "no link"), "(null)"},  // unreadable
    };
    for (const auto& c : cases) {
        Ref<File> resolved(resolveShortcut(*fileAt(c.path)));
        EXPECT_EQ(pathOf(resolved.get()), c.resolved) << c.path;
    }
    // Starts at 99 so that a fromFile call that does not throw fails the check.
    int code = 99;
    try {
        Shortcut::fromFile(*fileAt(tree.root() + "\\broken.LNK"));
    } catch (int thrown) {
        code = thrown;
    }
    EXPECT_EQ(code, kCleanedUp);
}

class ShortcutList : public ShortcutTest {
protected:
    Ref<Shortcut> shortcutTo(const std::string& name, const char* display) {
        Ref<Shortcut> s(Shortcut::toFile(*fileAt(tree.make(name))));
        s->setName(display);
        return s;
    }
    // The first three stored entries as "name=target", "-" for a null one.
    std::string stored(int stopAtGap) {
        RefArray<Shortcut> list;
        // stopAtGap 0 loads a null for each missing entry; 1 ends the list at the first gap. The 3
        // caps how many entries are read.
        loadShortcutList(HKEY_CURRENT_USER, kListKey, "Item%d", 3, list, stopAtGap);
        std::string text;
        for (int i = 0; i < list.count(); ++i) {
            Shortcut* s = list.at(i).get();
            text += s ? std::string(s->name()) + "=" + Ref<File>(s->target())->name() + " " : std::string("- ");
        }
        return text;
    }
    // True when the numbered subkey, such as Item2, exists under the list key.
    bool entryExists(int n) {
        HKEY key;
        const std::string name = std::string(kListKey) + "\\Item" + std::to_string(n);
        if (RegOpenKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
};

TEST_F(ShortcutList, GapsLoadAsNullsOrEndTheList) {
    RefArray<Shortcut> list;
    list.append(shortcutTo("one.txt", "One"));
    list.append(Ref<Shortcut>());
    list.append(shortcutTo("three.txt", nullptr));
    EXPECT_EQ(saveShortcutList(HKEY_CURRENT_USER, kListKey, "Item%d", 9, list), ERROR_SUCCESS);
    // The nameless third shortcut comes back with an empty name, hence "=three.txt".
    EXPECT_EQ(stored(0), "One=one.txt - =three.txt ");  // no name stored: none loaded
    EXPECT_EQ(stored(1), "One=one.txt ");

    RefArray<Shortcut> shorter;
    shorter.append(shortcutTo("four.txt", "Four"));
    // Saving a one-entry list removes the higher numbered subkeys left from the longer list, so
    // Item2 and Item3 are gone.
    EXPECT_EQ(saveShortcutList(HKEY_CURRENT_USER, kListKey, "Item%d", 9, shorter), ERROR_SUCCESS);
    EXPECT_EQ(stored(1), "Four=four.txt ");
    EXPECT_FALSE(entryExists(2));
    EXPECT_FALSE(entryExists(3));
}

TEST_F(ShortcutList, AFailedSaveLeavesTheStoredListAlone) {
    RefArray<Shortcut> old;
    old.append(shortcutTo("old1.txt", "Old1"));
    old.append(shortcutTo("old2.txt", "Old2"));
    ASSERT_EQ(saveShortcutList(HKEY_CURRENT_USER, kListKey, "Item%d", 9, old), ERROR_SUCCESS);
    const std::string before = stored(0);

    RefArray<Shortcut> next;
    for (const char* name : {"new1.txt", "new2.txt", "new3.txt"}) next.append(shortcutTo(name, name));
    // Injects an allocation failure at the n-th allocation, raising n until a save completes with
    // none. Each failing save must throw kNoMemory and leave the stored list as it was. n is
    // capped at 200, and the last, unfailed run is the save checked after the loop.
    for (long n = 1;; ++n) {
        testkit::InjectedFailure failure(n);
        int code = 0;
        try {
            saveShortcutList(HKEY_CURRENT_USER, kListKey, "Item%d", 9, next);
        } catch (int thrown) {
            code = thrown;
        }
        if (!failure.happened()) break;
        EXPECT_EQ(code, kNoMemory) << "failure at allocation " << n;
        EXPECT_EQ(stored(0), before) << "failure at allocation " << n;
        ASSERT_LT(n, 200);
    }
    EXPECT_EQ(stored(0), "new1.txt=new1.txt new2.txt=new2.txt new3.txt=new3.txt ");
}

}  // namespace
