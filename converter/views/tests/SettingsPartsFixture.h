// The settings parts' bench: the views' bench (a real model, the worker never
// started, so the calling thread's snapshot is its request) with the fake
// development library prepared on a raw file, a native parent for the
// sliders' windows, a view whose colour is the parts' ground, and the
// pointer's buttons scripted through the test desktop's input state.
//
// The fake offers dynamic-range steps 100, 200 and 400 (capability bit 2
// set), colour temperatures 2550, 5000 and 9850 K, and light sources whose
// limits are twice their base on every channel.
#pragma once

#include <windows.h>

#include <string>

#include "BindingFixture.h"
#include "codec/MemoryCodecStream.h"
#include "ScriptedInput.h"
#include "views/PartVexlorDynamicRange.h"
#include "views/ViewVexlor.h"
#include "ViewsFixture.h"
#include "WinHwnd.h"

namespace converter::views::test {

constexpr char kPartsScript[] =
    "entries = sRGB EX/0/;\n"
    "capabilities = 2\n"
    "dynamicrange = 100 200 400\n"
    "named = 400\n"
    "temperatures = 2550 256 280 256 230; 5000 256 280 256 230; 9850 256 240 256 280\n"
    "lightsources = 256 512 512 512; 256 512 512 512\n"
    "lightsources.default = 0\n";

constexpr std::uint32_t kGround = 0xC0C0C0;

// A view that also answers as the dynamic-range view.
class PanelView : public ViewVexlor {
public:
    void* lookup(const framework::Key& key) override {
        if (key == PartVexlorDynamicRange::viewSelf) return this;
        return ViewVexlor::lookup(key);
    }
};

class PartsBench : public ViewsTest {
public:
    PartsBench() : desktop(frameworktest::installTestDesktop()), view(new PanelView) {
        view->setBackgroundColour(kGround);
        HWND window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP, -300, -300, 300,
                                      200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        parent.adopt(window);
    }
    ~PartsBench() override {
        UiThreadCalls::runPending();
        framework::Desktop::install(nullptr);
    }

    // The fake bound, its lists read, a raw file open and prepared; `extra`
    // script lines override the bench's.
    void prepare(const std::string& extra = "") {
        ASSERT_TRUE(program.placeFake(std::string(kPartsScript) + extra));
        RawDevelopContext& b = program.context();
        ASSERT_EQ(0, b.setLibraryName(converter::test::kFakeName));
        ASSERT_EQ(0, b.selectColourSpace(3));
        ASSERT_EQ(0, b.loadLibraryParameters());
        const std::string raw = program.dir().file("A.QVR");
        ASSERT_EQ(0, b.openFile(raw.c_str()));
        codec::MemoryCodecStream stream;
        ASSERT_EQ(0, b.prepareFile(stream));
        ASSERT_TRUE(b.isFilePrepared());
    }
    RawDevelopContext& binding() { return program.context(); }
    DevelopParams& current() { return program.context().currentParams(); }
    DevelopParams* snapshot() { return worker.readSnapshot(); }
    void buttonDown(bool down) {
        if (down)
            desktop->scripted()->press(VK_LBUTTON);
        else
            desktop->scripted()->releaseKey(VK_LBUTTON);
    }

    frameworktest::TestDesktop* desktop;
    framework::Ref<PanelView> view;
    framework::WinHwnd parent;
};

}  // namespace converter::views::test
