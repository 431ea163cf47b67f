// The handle map, binding windows to objects through the shared window
// procedure, and the COM failure checks.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Failure.h"
#include "HwndMap.h"
#include "WinHwnd.h"

using namespace framework;

namespace {

// A handle that names no window, with the hash `hash`: its value is
// 4 * (hash + 509 * m), far above the small indexes of real window handles.
HWND fakeHandle(int hash, int m) {
    const std::uintptr_t base = 520000;
    // value / 4 is hash + kSlots * (base + m). The tests expect hashOf to give back `hash`, and m
    // keeps each handle of one hash distinct.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(4) * (hash + HwndMap::kSlots * (base + m)));
}

// Objects bound to fake handles (attach subclasses nothing there).
struct FakeWindows {
    // unique_ptr keeps each object at a fixed address, so the pointers held by the map stay valid
    // as the vector grows.
    std::vector<std::unique_ptr<WinHwnd>> objects;
    WinHwnd* bind(HWND handle) {
        objects.push_back(std::make_unique<WinHwnd>());
        objects.back()->attach(handle);
        return objects.back().get();
    }
    // Unbinding runs before the unique_ptrs free the objects. The map then keeps no pointer to
    // freed memory, and no fake handle is left for a destroyed object to act on, since
    // DestroyingTheObjectDestroysItsWindow shows a bound object's end destroys its window.
    ~FakeWindows() {
        for (auto& o : objects) o->attach(nullptr);
    }
};

HWND makeEdit(DWORD style = WS_POPUP) {
    return CreateWindowExA(0, "EDIT", "", style, 0, 0, 100, 30, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

// Two handles of one hash share a probe path. After the first is unbound, its slot must not end
// the search, or the second would no longer be found.
TEST(HwndMap, HandlesOfOneHashAreFoundPastADeletedSlot) {
    FakeWindows fakes;
    WinHwnd* first = fakes.bind(fakeHandle(17, 0));
    WinHwnd* second = fakes.bind(fakeHandle(17, 1));
    EXPECT_EQ(HwndMap::hashOf(first->handle()), 17);
    EXPECT_EQ(HwndMap::hashOf(second->handle()), 17);
    EXPECT_EQ(WinHwnd::objectFor(first->handle()), first);
    EXPECT_EQ(WinHwnd::objectFor(second->handle()), second);

    HWND firstHandle = first->handle();
    first->attach(nullptr);
    EXPECT_EQ(WinHwnd::objectFor(firstHandle), nullptr);
    EXPECT_EQ(WinHwnd::objectFor(second->handle()), second);
    EXPECT_EQ(WinHwnd::objectFor(nullptr), nullptr);
    EXPECT_EQ(HwndMap::pageCount(), 1);
}

TEST(HwndMap, AFullPathRefusesNewObjectsAndReusesDeletedSlots) {
    const int hash = 300;
    FakeWindows fakes;
    // kProbes objects of one hash fill every slot their probe path can reach.
    for (int m = 0; m < HwndMap::kProbes; ++m) fakes.bind(fakeHandle(hash, m));
    for (auto& o : fakes.objects) ASSERT_EQ(WinHwnd::objectFor(o->handle()), o.get());

    // An object already present changes nothing, even on a full path.
    EXPECT_NO_THROW(HwndMap::insert(fakes.objects[5].get()));
    // A handle of that hash that is not there: no empty slot ends the search.
    EXPECT_EQ(WinHwnd::objectFor(fakeHandle(hash, 1000)), nullptr);

    // adopt on a full path throws kCleanedUp and leaves the object unbound.
    WinHwnd extra;
    try {
        extra.adopt(fakeHandle(hash, 1000));
        FAIL() << "a full path took another object";
    } catch (int code) {
        EXPECT_EQ(code, kCleanedUp);
    }
    EXPECT_EQ(extra.handle(), nullptr);

    // Freeing one position makes room for exactly one more.
    fakes.objects[100]->attach(nullptr);
    extra.attach(fakeHandle(hash, 1000));
    EXPECT_EQ(WinHwnd::objectFor(fakeHandle(hash, 1000)), &extra);
    for (int m : {0, 99, 101, HwndMap::kProbes - 1})
        EXPECT_EQ(WinHwnd::objectFor(fakeHandle(hash, m)), fakes.objects[m].get()) << m;
    extra.attach(nullptr);
    EXPECT_EQ(HwndMap::pageCount(), 1);
}

// The window is made first so its real handle's hash can be used to fill that path with fake
// handles.
TEST(HwndMap, AdoptingARealWindowOnAFullPathDestroysIt) {
    HWND edit = makeEdit();
    ASSERT_NE(edit, nullptr);
    FakeWindows fakes;
    for (int m = 0; m < HwndMap::kProbes; ++m) fakes.bind(fakeHandle(HwndMap::hashOf(edit), m));

    WinHwnd object;
    try {
        object.adopt(edit);
        FAIL() << "the window was adopted";
    } catch (int code) {
        EXPECT_EQ(code, kCleanedUp);
    }
    // A failed adopt destroys the real window and keeps neither the handle nor a saved procedure.
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(object.handle(), nullptr);
    EXPECT_EQ(object.savedProcedure(), nullptr);
    EXPECT_EQ(WinHwnd::objectFor(edit), nullptr);
}

namespace {

// Records what reaches it; two messages store and throw.
class RecordingHwnd : public WinHwnd {
public:
    static constexpr UINT kStoreThenThrow = WM_APP + 1;
    static constexpr UINT kThrowAtOnce = WM_APP + 2;

    // Every message is recorded and checked to arrive for this object. Anything besides the two
    // test messages goes on to the default processing.
    void handleMessage(MessageFrame& frame) override {
        seen.push_back(frame.message);
        EXPECT_EQ(frame.object, this);
        // The result is stored before the throw. AThrowingHandlerAnswersWhatItStored expects
        // SendMessage to return it.
        if (frame.message == kStoreThenThrow) {
            frame.result = 7;
            throw 5;
        }
        // A thrown std::string, not an int. The test expects the window procedure to answer 0 and
        // the window to keep working.
        if (frame.message == kThrowAtOnce) throw std::string("not an int");
        WinHwnd::handleMessage(frame);
    }
    int count(UINT message) const {
        int n = 0;
        for (UINT m : seen) n += m == message;
        return n;
    }
    std::vector<UINT> seen;
};

}  // namespace

TEST(WinHwnd, AnAdoptedEditReceivesItsMessagesThroughTheMap) {
    RecordingHwnd edit;
    // create subclasses the new control. Its window procedure becomes sharedWindowProc, and the
    // control's own procedure is kept as savedProcedure.
    edit.create("EDIT", WS_POPUP, 0, nullptr, nullptr);
    HWND handle = edit.handle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(WinHwnd::objectFor(handle), &edit);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(handle, GWLP_WNDPROC)), &sharedWindowProc);
    EXPECT_NE(edit.savedProcedure(), nullptr);

    SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed"));
    EXPECT_EQ(edit.count(WM_SETTEXT), 1);
    // The default processing is the control's own.
    EXPECT_STREQ(edit.text(), "typed");
    EXPECT_EQ(SendMessageA(handle, WM_GETTEXTLENGTH, 0, 0), 5);

    // destroyWindow also unbinds, so the stale handle finds no object.
    edit.destroyWindow();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(edit.handle(), nullptr);
    EXPECT_EQ(WinHwnd::objectFor(handle), nullptr);
}

TEST(WinHwnd, AttachingNullPutsBackTheControlsProcedure) {
    HWND handle = makeEdit();
    ASSERT_NE(handle, nullptr);
    const auto original = GetWindowLongPtrA(handle, GWLP_WNDPROC);
    {
        RecordingHwnd edit;
        edit.adopt(handle);
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(edit.savedProcedure()), original);
        // Binding the handle that is already bound must not subclass again. Doing so would save
        // sharedWindowProc as the control's own procedure.
        edit.attach(handle);  // the bound handle again: nothing changes
        EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(handle, GWLP_WNDPROC)), &sharedWindowProc);
        SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("adopted"));
        EXPECT_EQ(edit.count(WM_SETTEXT), 1);
        EXPECT_STREQ(edit.text(), "adopted");
        edit.seen.clear();

        // Unbinding puts back the original procedure, so messages no longer reach the object. The
        // object's destruction then leaves the unbound window alive.
        edit.attach(nullptr);
        EXPECT_EQ(GetWindowLongPtrA(handle, GWLP_WNDPROC), original);
        EXPECT_EQ(edit.savedProcedure(), nullptr);
        EXPECT_EQ(WinHwnd::objectFor(handle), nullptr);
        SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("still works"));
        EXPECT_TRUE(edit.seen.empty());
    }
    // The unbound object's end left the window alone.
    ASSERT_TRUE(IsWindow(handle));
    char text[32] = {};
    GetWindowTextA(handle, text, sizeof text);
    EXPECT_STREQ(text, "still works");
    DestroyWindow(handle);
}

TEST(WinHwnd, AThrowingHandlerAnswersWhatItStored) {
    RecordingHwnd window;
    window.create("EDIT", WS_POPUP, 0, nullptr, nullptr);
    EXPECT_EQ(SendMessageA(window.handle(), RecordingHwnd::kStoreThenThrow, 0, 0), 7);
    // A non-int exception gives 0, since nothing was stored.
    EXPECT_EQ(SendMessageA(window.handle(), RecordingHwnd::kThrowAtOnce, 0, 0), 0);
    // The window goes on working.
    SendMessageA(window.handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("after"));
    EXPECT_STREQ(window.text(), "after");
}

TEST(WinHwnd, DestroyingTheObjectDestroysItsWindow) {
    HWND handle;
    {
        WinHwnd window;
        window.create("EDIT", WS_POPUP, 0, nullptr, nullptr);
        handle = window.handle();
        ASSERT_TRUE(IsWindow(handle));
    }
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(WinHwnd::objectFor(handle), nullptr);
}

TEST(WinHwnd, AWindowThatCannotBeMadeThrowsAndBindsNothing) {
    WinHwnd window;
    try {
        window.create("NoSuchWindowClass", WS_POPUP, 0, nullptr, nullptr);
        FAIL() << "a window of an unknown class was made";
    } catch (int code) {
        EXPECT_EQ(code, kNoMemory);
    }
    EXPECT_EQ(window.handle(), nullptr);
}

TEST(WinHwnd, TextOfTwoWindowsSharesOneBuffer) {
    WinHwnd a, b;
    a.create("EDIT", WS_POPUP, 0, nullptr, nullptr);
    b.create("EDIT", WS_POPUP, 0, nullptr, nullptr);
    a.setText("first");
    b.setText(std::string(300, 'x').c_str());
    const char* first = a.text();
    EXPECT_STREQ(first, "first");
    const char* second = b.text();
    // text() returns one buffer shared by all windows. Reading b's text overwrites a's, and 300
    // characters are cut to 255.
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(first), std::string(255, 'x'));
}

TEST(WinHwnd, GeometryOfAChildIsInItsParentsClientCoordinates) {
    WinHwnd parent, child;
    parent.create("STATIC", WS_POPUP | WS_CAPTION | WS_THICKFRAME, 0, nullptr, nullptr);
    child.create("EDIT", WS_CHILD, 0, &parent, nullptr);
    ASSERT_EQ(GetParent(child.handle()), parent.handle());

    // setClientExtent changes the size of the client area but keeps the frame's origin at (50,
    // 60).
    parent.setFrameRect(framework::Rectangle(50, 60, 350, 260));
    EXPECT_EQ(parent.frameRect(), framework::Rectangle(50, 60, 350, 260));
    parent.setClientExtent(Point(200, 120));
    EXPECT_EQ(parent.clientExtent(), Point(200, 120));
    EXPECT_EQ(parent.frameRect().origin(), Point(50, 60));

    // A child's frame is given in its parent's client coordinates. An edit with no border has a
    // client area the size of its frame, 100 by 50, and its client origin lies 10, 20 past the
    // parent's.
    child.setFrameRect(framework::Rectangle(10, 20, 110, 70));
    EXPECT_EQ(child.frameRect(), framework::Rectangle(10, 20, 110, 70));
    EXPECT_EQ(child.clientExtent(), Point(100, 50));
    EXPECT_EQ(child.clientOrigin(), parent.clientOrigin() + Point(10, 20));

    EXPECT_FALSE(parent.isVisible());
    parent.show();
    child.show();
    EXPECT_TRUE(child.isVisible());
    // Hiding the parent makes the child report invisible, although the child was never hidden
    // itself.
    parent.hide();
    EXPECT_FALSE(parent.isVisible());
    EXPECT_FALSE(child.isVisible());
}

TEST(WinHwnd, ValidateAndInvalidateMarkTheUpdateRegion) {
    WinHwnd window;
    window.create("STATIC", WS_POPUP, 0, nullptr, nullptr);
    window.setFrameRect(framework::Rectangle(0, 0, 100, 100));
    window.show();
    window.validate(nullptr);
    RECT r;
    EXPECT_FALSE(GetUpdateRect(window.handle(), &r, FALSE));
    const framework::Rectangle area(10, 10, 30, 40);
    // The update region then holds exactly the area. Validating the same area empties it again.
    window.invalidate(&area);
    ASSERT_TRUE(GetUpdateRect(window.handle(), &r, FALSE));
    EXPECT_EQ(framework::Rectangle(r.left, r.top, r.right, r.bottom), area);
    window.validate(&area);
    EXPECT_FALSE(GetUpdateRect(window.handle(), &r, FALSE));
    window.invalidate(nullptr);
    window.update();  // paints through the control: nothing left to paint
    EXPECT_FALSE(GetUpdateRect(window.handle(), &r, FALSE));
}

TEST(WinHwnd, ReflectedNotificationsGoToTheParentsDefaultProcessing) {
    RecordingHwnd parent;
    parent.create("EDIT", WS_POPUP, 0, nullptr, nullptr);
    parent.setText("parent");
    WinHwnd child;
    // The frame is aimed at the parent. handleReflected runs the parent's default processing, so
    // the edit's own answer comes back: 6, the length of "parent".
    MessageFrame frame{&parent, 0, WM_GETTEXTLENGTH, 0, 0};
    child.handleReflected(frame);
    EXPECT_EQ(frame.result, 6);
    MSG msg{};
    EXPECT_EQ(child.preTranslate(&msg), 0);
}

TEST(ComResults, ThrowIfFailedAndIsHresultFailure) {
    struct Case {
        long code;
        bool thrown;
        int hresultFailure;
    };
    // 0 and positive values are returned unchanged. Every negative value is thrown as a long.
    // Values down to -65536 count as framework codes, and -65537 and below count as HRESULT
    // failures.
    const Case cases[] = {
        {static_cast<long>(0x80004005UL), true, 1},  // a COM failure
        {-6001, true, 0},                            // the framework's own code
        {-1, true, 0},
        {-65536, true, 0},
        {-65537, true, 1},
        {0, false, 0},
        {1, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHresultFailure(c.code), c.hresultFailure) << c.code;
        if (!c.thrown) {
            EXPECT_EQ(throwIfFailed(c.code), c.code);
            continue;
        }
        try {
            throwIfFailed(c.code);
            ADD_FAILURE() << c.code << " was not thrown";
        } catch (int) {
            ADD_FAILURE() << c.code << " was thrown as an int";
        } catch (long thrown) {
            EXPECT_EQ(thrown, c.code);
        }
    }
}
