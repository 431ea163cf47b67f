// The drag source's data objects read back through COM, byte for byte
// against the records' layouts, and drags run through OLE with a watchdog.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>

#include <cstring>
#include <string>
#include <vector>

#include "DCFObject.h"
#include "DragSource.h"
#include "Failure.h"
#include "FileFacts.h"
#include "ShellTestTree.h"
#include "Watchdog.h"
#include "WinShortcut.h"

using namespace framework;
using frameworktest::fileAt;

namespace {

// RegisterClipboardFormatA gives the same number for the same name, so the test asks for formats
// under the numbers the drag source registered.
CLIPFORMAT format(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name)); }

// The bytes `data` gives for `cf`, or none when it has no such format.
std::vector<unsigned char> bytesOf(IDataObject* data, CLIPFORMAT cf) {
    FORMATETC asked{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // QueryGetData is asked first, so an absent format gives an empty vector rather than a GetData
    // failure.
    if (data->QueryGetData(&asked) != S_OK || data->GetData(&asked, &medium) != S_OK) return {};
    const auto* at = static_cast<const unsigned char*>(GlobalLock(medium.hGlobal));
    // The whole global block is copied, at the size GlobalSize reports.
    std::vector<unsigned char> bytes(at, at + GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);  // releases the data object, never the block
    return bytes;
}

void put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t v) {
    // Writes little-endian: 0x8040 at offset 4 puts the bytes 40 80 00 00 into positions 4 to 7.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A DROPFILES block with UTF-16 names, from the record's layout.
std::vector<unsigned char> wideDropFiles(const std::vector<std::string>& paths) {
    // This is the 20-byte DROPFILES header. Offset 0 says the names start right after the header,
    // and offset 16 sets the wide flag; the point and the non-client flag stay zero.
    std::vector<unsigned char> bytes(20, 0);
    put32(bytes, 0, 20);
    put32(bytes, 16, 1);
    for (const std::string& p : paths) {
        // Each ASCII character is widened with a zero high byte. A name ends with a two-byte zero,
        // and the list ends with one more. For {"a"}, the bytes after the header are 61 00 00 00
        // 00 00.
        for (char c : p) {
            bytes.push_back(static_cast<unsigned char>(c));
            bytes.push_back(0);
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

class DragSourceTest : public ::testing::Test {
protected:
    // OLE is set up for each test and torn down after it.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
    frameworktest::Tree tree;
};

TEST_F(DragSourceTest, FilesAndGroupsGiveTheFileListAndTheMap) {
    Ref<File> a = fileAt(tree.make("a.txt")), b = fileAt(tree.make("b.txt"));
    List<Ref<Object>> plain;
    plain.append(Ref<Object>(a.get()));
    plain.append(Ref<Object>(b.get()));
    Ref<WinDataObject> data(objectDragData(plain));
    // Plain files give one file list, in their order, and no group-map format.
    EXPECT_EQ(bytesOf(data.get(), CF_HDROP), wideDropFiles({pathOfFile(*a), pathOfFile(*b)}));
    EXPECT_TRUE(bytesOf(data.get(), format("Lumbrix::DCFMap")).empty());

    tree.make("ABCD0001.WAV");
    tree.make("ABCD0001.THM");
    Ref<DCFObject> group(DCFObject::forPicture(*fileAt(tree.make("ABCD0001.JPG"))));
    ASSERT_TRUE(group);
    ASSERT_EQ(group->count(), 3);
    // The expected list starts with the group's main file, then its other files in index order,
    // then the plain file that follows the group.
    std::vector<std::string> expected = {pathOfFile(*group->mainFile())};
    for (int i = 0; i < group->count(); ++i)
        if (i != group->mainIndex()) expected.push_back(pathOfFile(*group->fileAt(i)));
    expected.push_back(pathOfFile(*a));
    List<Ref<Object>> mixed;
    mixed.append(Ref<Object>(group.get()));
    mixed.append(Ref<Object>(new DCFObject));  // an empty group adds nothing
    mixed.append(Ref<Object>(a.get()));
    Ref<WinDataObject> grouped(objectDragData(mixed));
    EXPECT_EQ(bytesOf(grouped.get(), CF_HDROP), wideDropFiles(expected));
    EXPECT_EQ(bytesOf(grouped.get(), format("Lumbrix::DCFMap")), (std::vector<unsigned char>{1, 2, 2, 0}));

    List<Ref<Object>> nothing;
    nothing.append(Ref<Object>(new DCFObject));
    int code = 0;
    try {
        // A list whose only item is an empty group leaves nothing to drag, and objectDragData
        // throws kCancelled.
        Ref<WinDataObject>(objectDragData(nothing));
    } catch (int thrown) {
        code = thrown;
    }
    EXPECT_EQ(code, kCancelled);
}

TEST_F(DragSourceTest, AShortcutGoesAsAVirtualLinkFile) {
    Ref<File> target = fileAt(tree.make("photo.txt"));
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"Photo", "Photo.LNK"}, {"a.lnk", "a.lnk"}, {".lnk", ".lnk.LNK"}};
    for (const auto& c : cases) {
        Ref<WinShortcut> shortcut(new WinShortcut);
        shortcut->setTarget(target.get());
        shortcut->setName(c.name);
        Ref<WinDataObject> data(shortcutDragData(*shortcut));
        HeapBuffer link;
        shortcut->saveToBytes(link);
        const std::vector<unsigned char> contents = bytesOf(data.get(), format("FileContents"));
        // The virtual file's contents are exactly the bytes the shortcut saves.
        EXPECT_EQ(contents, std::vector<unsigned char>(link.data(), link.data() + link.size()));

        // The expected descriptor holds one item, its flags, its size at offset 72 and its ANSI
        // name at 76, where the descriptor record places them; everything else stays zero.
        std::vector<unsigned char> expected(668, 0);
        put32(expected, 0, 1);
        put32(expected, 4, 0x8040);
        put32(expected, 72, static_cast<std::uint32_t>(link.size()));
        std::memcpy(expected.data() + 76, c.file, std::strlen(c.file));
        EXPECT_EQ(bytesOf(data.get(), format("FileGroupDescriptor")), expected) << c.name;
    }
}

TEST_F(DragSourceTest, TheEnumeratorWalksTheFormats) {
    Ref<DCFObject> group(DCFObject::forFile(fileAt(tree.make("ABCD0001.JPG")).get()));
    List<Ref<Object>> objects;
    objects.append(Ref<Object>(group.get()));
    Ref<WinDataObject> data(objectDragData(objects));
    IEnumFORMATETC* walk = nullptr;
    // Only the get direction is enumerated.
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &walk), E_NOTIMPL);
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &walk), S_OK);

    FORMATETC got[3] = {};
    // Starts at 9 so the test sees Next overwrite it.
    ULONG fetched = 9;
    EXPECT_EQ(walk->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    // The file list comes first, for the whole content and in a global block.
    EXPECT_EQ(got[0].cfFormat, CF_HDROP);
    EXPECT_EQ(got[0].lindex, -1);
    EXPECT_EQ(got[0].tymed, static_cast<DWORD>(TYMED_HGLOBAL));

    IEnumFORMATETC* copy = nullptr;
    ASSERT_EQ(walk->Clone(&copy), S_OK);
    // The clone starts where `walk` stood, after the file list. Asking for three formats therefore
    // gives only the group-map format, with S_FALSE.
    EXPECT_EQ(copy->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].cfFormat, format("Lumbrix::DCFMap"));
    copy->Release();

    // `walk` still stands at its second format. One skip reaches the end, and a second skip finds
    // nothing left.
    EXPECT_EQ(walk->Skip(1), S_OK);
    EXPECT_EQ(walk->Skip(1), S_FALSE);
    EXPECT_EQ(walk->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(walk->Reset(), S_OK);
    EXPECT_EQ(walk->Next(2, got, nullptr), S_OK);
    // Releasing `walk` drops its last reference.
    EXPECT_EQ(walk->Release(), 0u);
}

TEST_F(DragSourceTest, TheDropSourceFollowsEscapeAndTheButton) {
    Ref<WinDropSource> source(new WinDropSource(nullptr));
    // Esc cancels the drag whatever the button does. With the button held the drag continues, and
    // with it released the drag drops.
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    // The source draws no cursors of its own.
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST_F(DragSourceTest, EscapeCancelsTheDrag) {
    // Guards against a drag loop that never returns.
    frameworktest::Watchdog watchdog;
    List<Ref<Object>> objects;
    objects.append(Ref<Object>(fileAt(tree.make("a.txt")).get()));
    // The drag loop reads the key before it ever asks the button.
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    int code = 0;
    try {
        dragObjects(nullptr, objects);
    } catch (int thrown) {
        code = thrown;
    } catch (long thrown) {
        // A thrown long carries a failure code, which is printed in hex.
        ADD_FAILURE() << "the drag failed: " << std::hex << thrown;
    }
    // Esc ends the drag as cancelled, reported by throwing kCancelled.
    EXPECT_EQ(code, kCancelled);
}

}  // namespace
