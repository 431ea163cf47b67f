// The drop target through its COM methods, fed by data objects made by the
// drag source or written by hand (foreign and crafted sources), with a
// recording handler behind the program's route.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>

#include <cstring>
#include <string>
#include <vector>

#include "ContainerWindow.h"
#include "DCFObject.h"
#include "Desktop.h"
#include "DragSource.h"
#include "DropTarget.h"
#include "Event.h"
#include "FileFacts.h"
#include "ShellTestTree.h"
#include "Watchdog.h"
#include "WinDropTarget.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

using namespace framework;
using frameworktest::fileAt;

namespace {

// Stands behind the program's drop route and logs each call, so a test reads the whole exchange
// from one string. The default answer accepts copy and move and prefers copy.
struct RecordingHandler : DropTarget {
    int answer = kAcceptCopy | kAcceptMove | kPreferCopy;
    int overs = 0;
    std::string log;
    // Logs the kind and the number of files, then gives the current answer.
    int enter(int kind, RefArray<File>& files) override {
        log += "enter " + std::to_string(kind) + " " + std::to_string(files.count()) + ";";
        return answer;
    }
    // Calls are only counted, never logged, so the log stays the same however often the pointer
    // moves.
    int over(Point, int) override {
        ++overs;
        return answer;
    }
    void leave() override { log += "leave;"; }
    void drop(int operation, RefArray<Object>& items) override {
        log += "drop " + std::to_string(operation) + ":";
        for (int i = 0; i < items.count(); ++i) {
            Object* item = items.at(i).get();
            // Each item is tried as a group first, then as a file with a shown name, then as a
            // plain file. A group logs its file names in index order inside parentheses; a named
            // file logs as file=name.
            if (auto* group = lookupAs<DCFObject>(item, DCFObject::self)) {
                log += " group(";
                for (int k = 0; k < group->count(); ++k) log += std::string(k ? "," : "") + group->fileAt(k)->name();
                log += ")";
            } else if (auto* name = lookupAs<const char>(item, DroppedFile::name)) {
                log += std::string(" ") + lookupAs<File>(item, File::self)->name() + "=" + name;
            } else {
                log += std::string(" ") + lookupAs<File>(item, File::self)->name();
            }
        }
        log += ";";
    }
};

// The route is a plain function and cannot carry state, so it reaches the recorder through this
// pointer. SetUp sets the pointer and TearDown clears it.
RecordingHandler* handler = nullptr;
DropTarget* recordingRoute() { return handler; }

HGLOBAL blockOf(const std::vector<unsigned char>& bytes) {
    // Builds a moveable, zeroed global block holding a copy of the bytes, the medium these data
    // objects hand out for their formats.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// A DROPFILES block with ANSI names, written from the record's layout.
std::vector<unsigned char> ansiDropFiles(const std::vector<std::string>& paths) {
    // Only offset 0 is set, to 20, so the names start right after the header. The wide flag at
    // offset 16 stays zero, which marks the names as ANSI. Each path ends with one zero byte, and
    // the list ends with another.
    std::vector<unsigned char> bytes(20, 0);
    bytes[0] = 20;
    for (const std::string& p : paths) {
        bytes.insert(bytes.end(), p.begin(), p.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return bytes;
}

std::vector<unsigned char> wideNames(const std::vector<std::wstring>& names) {
    std::vector<unsigned char> bytes;
    for (const std::wstring& n : names) {
        for (wchar_t c : n) {
            // Writes UTF-16 little-endian, low byte first, with no header. Each name ends with two
            // zero bytes, and the list ends with two more.
            bytes.push_back(static_cast<unsigned char>(c & 0xFF));
            bytes.push_back(static_cast<unsigned char>(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

CLIPFORMAT format(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name)); }

// A source that refuses every format but the file list with DV_E_FORMATETC.
class RefusingSource final : public ComObject<IDataObject> {
public:
    // Holds the inner object through a Ref so it lives as long as this source.
    explicit RefusingSource(WinDataObject* inner) : ComObject<IDataObject>(com::kDataObject), inner_(inner) {}
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
        // Only the file list passes through. Every other format is refused with DV_E_FORMATETC, so
        // optional formats look absent to the target.
        return f->cfFormat == CF_HDROP ? inner_->GetData(f, m) : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
        return f->cfFormat == CF_HDROP ? inner_->QueryGetData(f) : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    Ref<WinDataObject> inner_;
};

class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // OLE comes first, because the drop target is driven through its COM methods.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        new WinLoader(GetModuleHandleA(nullptr));  // the current loader holds it
        // The desktop is made and installed before the window, which is created on it.
        desktop = WinScreenDesktop::create();
        Desktop::install(desktop);
        window = ContainerWindow::create(nullptr, desktop);
        // The native handle is kept separately so TearDown can check whether the window still
        // exists.
        handle = lookupAs<WinWindow>(window.get(), WinWindow::access)->handle();
        target = new WinDropTarget;
        window->addItem(target.get());
        // The target is added to the window and told the window opened, so it serves that window.
        target->windowOpened(window.get());
        handler = &recorder;
        // The previous route is kept so TearDown can restore it.
        previousRoute = setDropHandlerRoute(recordingRoute);
    }
    void TearDown() override {
        // Teardown runs in reverse order: the route and the handler go first, so nothing reaches
        // the recorder while the rest is taken down, and OLE goes last.
        setDropHandlerRoute(previousRoute);
        handler = nullptr;
        if (target) target->windowClosed(window.get());
        target.release();
        if (IsWindow(handle)) DestroyWindow(handle);
        window.release();
        // The desktop pushed itself as a hook, and its hooks are removed before it is uninstalled.
        Event::Dispatcher::current()->removeHooksOf(desktop);
        Desktop::install(nullptr);
        // Messages left behind by the destroyed window are pumped before OLE is torn down.
        frameworktest::drainQueue();
        OleUninitialize();
    }

    // A data object of `paths` as the drag source writes it.
    Ref<WinDataObject> sourceOf(const std::vector<std::string>& paths) {
        List<Ref<Object>> objects;
        for (const std::string& p : paths) objects.append(Ref<Object>(fileAt(p).get()));
        // Built the way the drag source builds it, so the target reads exactly what that source
        // writes.
        return Ref<WinDataObject>(objectDragData(objects));
    }
    DWORD enter(IDataObject* data, DWORD offered, DWORD keys = 0) {
        // The effect goes in as the set the source offers and comes back as the one the target
        // chose.
        DWORD effect = offered;
        EXPECT_EQ(target->DragEnter(data, keys, POINTL{10, 10}, &effect), S_OK);
        return effect;
    }
    HRESULT drop(IDataObject* data, DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE) {
        enter(data, offered);
        DWORD effect = offered;
        // Enters first, as OLE would before a drop, then drops with the same offered set and no
        // keys held.
        return target->Drop(data, 0, POINTL{10, 10}, &effect);
    }

    frameworktest::Tree tree;
    WinScreenDesktop* desktop = nullptr;
    Ref<ContainerWindow> window;
    HWND handle = nullptr;
    Ref<WinDropTarget> target;
    RecordingHandler recorder;
    DropHandlerRoute previousRoute = nullptr;
};

TEST_F(DropTargetTest, TheKindTellsFilesFromFolders) {
    const std::string file = tree.make("a.QVR");
    const std::string folder = tree.make("sub\\");
    const struct {
        std::vector<std::string> paths;
        int kind;
    } cases[] = {
        {{file}, DropTarget::kFiles},
        {{folder}, DropTarget::kFolders},
        {{folder, file}, DropTarget::kMixed},
        {{file, folder}, DropTarget::kMixed},
    };
    // Each case ends with DragLeave so the next enter starts fresh.
    for (const auto& c : cases) {
        enter(sourceOf(c.paths).get(), DROPEFFECT_COPY);
        // A file alone gives kFiles, a folder alone gives kFolders, and both together in either
        // order give kMixed.
        EXPECT_EQ(target->kind(), c.kind);
        // Folders are counted among the files, so the count equals the number of paths in every
        // case.
        EXPECT_EQ(target->files().count(), static_cast<int>(c.paths.size()));
        target->DragLeave();
    }
}

TEST_F(DropTargetTest, TheEffectFollowsTheAnswerAndTheKeys) {
    Ref<WinDataObject> data = sourceOf({tree.make("a.QVR")});
    const DWORD both = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    const struct {
        int answer;
        DWORD offered;
        DWORD keys;
        DWORD effect;
    } cases[] = {
        {0x203, both, 0, DROPEFFECT_COPY},
        {0x203, both, MK_SHIFT, DROPEFFECT_MOVE},
        {0x203, both, MK_CONTROL, DROPEFFECT_COPY},
        {0x203, both, MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY},
        {0x103, both, 0, DROPEFFECT_MOVE},
        {0x003, both, 0, both},
        {0x002, DROPEFFECT_MOVE, 0, DROPEFFECT_NONE},
        {0x003, DROPEFFECT_LINK, 0, DROPEFFECT_NONE},  // links are never taken
        {0x8000, both, 0, DROPEFFECT_NONE},
    };
    // The effect follows the answer, the keys and the offered set. For example, the answer 0x203
    // with both effects offered gives copy with no keys or with Control, but move with Shift
    // alone. With only move offered, 0x002 gives none, and a link-only offer gives none as well.
    for (const auto& c : cases) {
        recorder.answer = c.answer;
        EXPECT_EQ(enter(data.get(), c.offered, c.keys), c.effect) << std::hex << c.answer << " " << c.keys;
        target->DragLeave();
    }
}

TEST_F(DropTargetTest, AFinalAnswerIsNotAskedAgain) {
    Ref<WinDataObject> data = sourceOf({tree.make("a.QVR")});
    // The same accept answer is tried twice, once plain and once marked final.
    for (int answer : {int{DropTarget::kAcceptCopy}, DropTarget::kAcceptCopy | DropTarget::kFinal}) {
        recorder.answer = answer;
        recorder.overs = 0;
        enter(data.get(), DROPEFFECT_COPY);
        for (int i = 0; i < 2; ++i) {
            DWORD effect = DROPEFFECT_COPY;
            // Each move keeps the copy effect, in both rounds.
            target->DragOver(0, POINTL{20, 20 + i}, &effect);
            EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
        }
        // A final answer holds for the rest of the drag, so over is never called. Otherwise over
        // is called once per move.
        EXPECT_EQ(recorder.overs, answer & DropTarget::kFinal ? 0 : 2);
        target->DragLeave();
    }
    // over is not logged, so both rounds log the same thing: an enter with kind 1 and one file,
    // then the leave.
    EXPECT_EQ(recorder.log, "enter 1 1;leave;enter 1 1;leave;");
}

TEST_F(DropTargetTest, ADisabledWindowTakesNothing) {
    EnableWindow(handle, FALSE);
    // The disabled window gives no effect.
    EXPECT_EQ(enter(sourceOf({tree.make("a.QVR")}).get(), DROPEFFECT_COPY), static_cast<DWORD>(DROPEFFECT_NONE));
    // The handler is not even asked to enter.
    EXPECT_EQ(recorder.log, "");
}

TEST_F(DropTargetTest, DroppedFilesCarryTheirNamesAndGroups) {
    const std::string a = tree.make("ABCD0001.JPG"), b = tree.make("ABCD0001.WAV"), c = tree.make("ABCD0001.THM"),
                      d = tree.make("other.txt");
    {
        // Wide names only.
        Ref<WinDataObject> data(new WinDataObject);
        // The file list from ansiDropFiles comes with a wide name map, and the names pair with the
        // files in order.
        addGlobalFormat(CF_HDROP, DVASPECT_CONTENT, blockOf(ansiDropFiles({a, d})), *data);
        addGlobalFormat(format("FileNameMapW"), DVASPECT_CONTENT, blockOf(wideNames({L"Photo", L"Notes"})), *data);
        EXPECT_EQ(drop(data.get()), S_OK);
        // Each file arrives with its shown name, and the log gives 2 as the operation.
        EXPECT_EQ(recorder.log, "enter 1 2;drop 2: ABCD0001.JPG=Photo other.txt=Notes;");
    }
    const struct {
        std::vector<unsigned char> map;
        std::string dropped;
    } groupings[] = {
        {{1, 2, 2, 0}, " group(ABCD0001.JPG,ABCD0001.WAV,ABCD0001.THM) other.txt"},
        {{1, 2}, " group(ABCD0001.JPG,ABCD0001.WAV) ABCD0001.THM other.txt"},  // shorter than the list
        {{2, 1, 0, 2}, " ABCD0001.JPG group(ABCD0001.WAV) ABCD0001.THM other.txt"},
    };
    // Four files go under each map. The log shows how that map groups them, and files left out of
    // a group drop as plain files.
    for (const auto& g : groupings) {
        recorder.log.clear();
        Ref<WinDataObject> data(new WinDataObject);
        addGlobalFormat(CF_HDROP, DVASPECT_CONTENT, blockOf(ansiDropFiles({a, b, c, d})), *data);
        addGlobalFormat(format("Lumbrix::DCFMap"), DVASPECT_CONTENT, blockOf(g.map), *data);
        EXPECT_EQ(drop(data.get()), S_OK);
        EXPECT_EQ(recorder.log, "enter 1 4;drop 2:" + g.dropped + ";");
    }
}

TEST_F(DropTargetTest, CraftedSourcesAreReadWithinTheirBlocks) {
    const std::string a = tree.make("a.QVR"), b = tree.make("b.QVR");
    const std::vector<unsigned char> unended = {'N', 'a', 'm', 'e'};
    const std::vector<unsigned char> oneName = {'O', 'n', 'e', 0};
    for (const auto& names : {unended, oneName}) {
        recorder.log.clear();
        Ref<WinDataObject> data(new WinDataObject);
        addGlobalFormat(CF_HDROP, DVASPECT_CONTENT, blockOf(ansiDropFiles({a, b})), *data);
        addGlobalFormat(format("FileNameMap"), DVASPECT_CONTENT, blockOf(names), *data);
        // Neither block gives a properly ended name for each of the two files. The drop answers
        // E_UNEXPECTED, and the handler was entered but never asked to drop.
        EXPECT_EQ(drop(data.get()), E_UNEXPECTED);
        EXPECT_EQ(recorder.log, "enter 1 2;");  // no drop from a broken name block
    }
    {
        // A file list whose offset points outside its block: no files.
        recorder.log.clear();
        std::vector<unsigned char> broken = ansiDropFiles({a});
        // Offset 0 now points 200 bytes in, past the end of the block, so no name is read.
        broken[0] = 200;
        Ref<WinDataObject> data(new WinDataObject);
        addGlobalFormat(CF_HDROP, DVASPECT_CONTENT, blockOf(broken), *data);
        EXPECT_EQ(enter(data.get(), DROPEFFECT_COPY), static_cast<DWORD>(DROPEFFECT_NONE));
        // With no files, the kind is kNothing and the effect is none.
        EXPECT_EQ(target->kind(), DropTarget::kNothing);
        target->DragLeave();
    }
    {
        // Optional formats refused outright count as absent.
        recorder.log.clear();
        Ref<RefusingSource> refusing(new RefusingSource(sourceOf({a, b}).get()));
        // The refused map formats are treated as absent, so the files drop as plain files.
        EXPECT_EQ(drop(refusing.get()), S_OK);
        EXPECT_EQ(recorder.log, "enter 1 2;drop 2: a.QVR b.QVR;");
    }
}

TEST(DroppedFile, AnswersItsNameAndTheFilesKeys) {
    frameworktest::Tree tree;
    Ref<File> file = fileAt(tree.make("x.QVR"));
    Ref<DroppedFile> dropped(new DroppedFile(file.get(), "Shown"));
    // The name key gives the shown name and File::self gives the wrapped file. File::storage
    // answers too, so the file's own keys pass through the wrapper.
    EXPECT_STREQ(lookupAs<const char>(dropped.get(), DroppedFile::name), "Shown");
    EXPECT_EQ(lookupAs<File>(dropped.get(), File::self), file.get());
    EXPECT_NE(lookupAs<void>(dropped.get(), File::storage), nullptr);
}

}  // namespace

namespace {

// A whole drag inside OLE: the drop source finds no button held and drops at
// once where the pointer is, over the shown window.  The pointer and the
// windows belong to the desktop, which the other test programs share, so the
// test runs in a desktop of its own (drag_under_xvfb.sh names it).
TEST_F(DropTargetTest, ADragDroppedOverTheWindowDeliversTheFiles) {
    // Called with no buffer, GetEnvironmentVariableA returns 0 when the variable is absent.
    if (!GetEnvironmentVariableA("QVR_OWN_DESKTOP", nullptr, 0))
        GTEST_SKIP() << "needs a desktop of its own: see framework_drag_under_xvfb";
    frameworktest::Watchdog watchdog;
    // Shown topmost at a fixed place, so the centre of its rectangle lies over the window.
    SetWindowPos(handle, HWND_TOPMOST, 100, 100, 300, 200, SWP_SHOWWINDOW);
    RECT r;
    GetWindowRect(handle, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    POINT at;
    GetCursorPos(&at);
    // Checks that the pointer really landed on the window before the drag starts.
    ASSERT_EQ(WindowFromPoint(at), handle) << "the pointer is not over the window";
    // A final accept, so the target is not asked again while OLE tracks the pointer.
    recorder.answer = DropTarget::kAcceptCopy | DropTarget::kFinal;
    List<Ref<Object>> objects;
    objects.append(Ref<Object>(fileAt(tree.make("a.QVR")).get()));
    objects.append(Ref<Object>(fileAt(tree.make("b.QVR")).get()));
    int operation = -1;
    try {
        // No button is held, so the drop source drops at once over the window.
        operation = dragObjects(nullptr, objects);
    } catch (int code) {
        ADD_FAILURE() << "thrown " << code;
    } catch (long code) {
        ADD_FAILURE() << "thrown " << std::hex << code;
    }
    // The drag returns the operation the target chose, 2, the same number the log shows for the
    // drop.
    EXPECT_EQ(operation, 2);
    // The handler is entered once and then drops both files, with no leave in between.
    EXPECT_EQ(recorder.log, "enter 1 2;drop 2: a.QVR b.QVR;");
}

}  // namespace
