// A framework program for the tests: it logs what the loader asks of its
// application, one line per call, to the file named by FWSAMPLE_LOG.
//
//   fwsample /quit n      the main loop ends with n (a WM_QUIT posted before it)
//   fwsample /window      a resizable container window with the sample's menu
//                         bar, accelerators and icon, whose root paints one
//                         colour and a framed rectangle; closing it (or Exit,
//                         or Ctrl+Q) ends the program
//   fwsample /single [paths...]   the only instance of the program: a later
//                         start hands its paths to the running one and ends;
//                         the first opens its own paths and runs as /window
//   fwsample /wrappers    the same window showing one patch in every kind of
//                         wrapper: margin, sunken border, grey frame, titled
//                         frame, titled panel, and tool and status bars
//   fwsample /scroll      a scroll view drawing a numbered grid, scrolled to
//                         (50, 30), in a native wrapper window filling the
//                         window (with both scroll bars), and the same in the
//                         wrapper item of a modeless dialog beside it
//   FWSAMPLE_READY=path   with /window, /wrappers or /scroll: once painted,
//                         the client area's screen rectangle ("left top width
//                         height") is written there, with /wrappers followed
//                         by one line per wrapper ("kind left top right
//                         bottom", client coordinates), with /scroll by the
//                         dialog item's client area ("dialog left top width
//                         height"); the first line is then the native
//                         wrapper's client area; when the file is removed
//                         again, the window closes
//   FWSAMPLE_ANSWER=n     processArguments answers n (default: the count)
//   FWSAMPLE_REFUSE=name  openFile answers 0 for that document
//   FWSAMPLE_THROW=where:code   processArguments or run throws the int code
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Application.h"
#include "Command.h"
#include "ComponentDependent.h"
#include "CompositeComponent.h"
#include "ContainerWindow.h"
#include "Desktop.h"
#include "Dialog.h"
#include "DialogItem.h"
#include "GC.h"
#include "Layout.h"
#include "SampleReady.h"
#include "ScrollView.h"
#include "Task.h"
#include "WinDialog.h"
#include "WinDialogItem.h"
#include "WinEdgeWidgetWrapper.h"
#include "WinIcon.h"
#include "WinLoader.h"
#include "WinWindow.h"
#include "Wrapper.h"

using namespace framework;

namespace {

using sampleready::setting;

void log(const std::string& line) {
    const std::string path = setting("FWSAMPLE_LOG");
    if (path.empty()) return;
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void throwIfAsked(const char* where) {
    const std::string spec = setting("FWSAMPLE_THROW");
    const std::size_t colon = spec.find(':');
    if (colon != std::string::npos && spec.compare(0, colon, where) == 0) throw std::atoi(spec.c_str() + colon + 1);
}

// The colours a screenshot check looks for.
constexpr std::uint32_t kRootColour = 0x2E6FB0;
constexpr std::uint32_t kFrameColour = 0xF2C230;
constexpr int kFrameInset = 40;
constexpr int kFrameLine = 4;

HWND sampleWindow = nullptr;
bool readyWritten = false;
std::string readyExtra;  // further lines of the ready file

// Paints the whole client area in one colour with a framed rectangle inside.
class SampleRoot : public ComponentDependent {
public:
    void draw(GC& gc) override {
        const framework::Rectangle area = bounds();
        gc.setForeground(Colour(kRootColour));
        gc.fillRect(area);
        gc.setForeground(Colour(kFrameColour));
        gc.setLineSize(Point(kFrameLine, kFrameLine));
        gc.frameRect(framework::Rectangle(area.left + kFrameInset, area.top + kFrameInset, area.right - kFrameInset,
                                          area.bottom - kFrameInset));
        if (!readyWritten) writeReady();
    }
    bool drawBackground(GC&) override { return true; }  // draw covers it all

private:
public:
    static void writeReady() {
        if (sampleWindow && sampleready::writeFile(sampleready::clientArea(sampleWindow) + "\n" + readyExtra))
            readyWritten = true;
    }
};

// One colour over the whole component: what the wrappers hold.  A patch
// painted as background is drawn only when its composite asks its children
// for their backgrounds.
class Patch : public VisualComponent {
public:
    explicit Patch(std::uint32_t colour, bool asBackground = false) : colour_(colour), asBackground_(asBackground) {}
    void draw(GC& gc) override {
        if (!asBackground_) fill(gc);
    }
    bool drawBackground(GC& gc) override {
        if (asBackground_) fill(gc);
        return asBackground_;
    }

private:
    void fill(GC& gc) {
        gc.setForeground(Colour(colour_));
        gc.fillRect(bounds());
    }
    std::uint32_t colour_;
    bool asBackground_;
};

// Cell `index` of a 3 x 2 grid with 16-pixel gaps; notes each rectangle it
// gives, under the wrapper's kind, for the ready file.
class GridCell : public Layout {
public:
    GridCell(int index, const char* kind) : index_(index), kind_(kind) {}
    void childRect(framework::Rectangle& out, const framework::Rectangle& area) override {
        constexpr int kGap = 16;
        const int width = (area.width() - 4 * kGap) / 3;
        const int height = (area.height() - 3 * kGap) / 2;
        const int left = area.left + kGap + (index_ % 3) * (width + kGap);
        const int top = area.top + kGap + (index_ / 3) * (height + kGap);
        out = framework::Rectangle(left, top, left + width, top + height);
        rect_ = out;
    }
    std::string line() const {
        return kind_ + " " + std::to_string(rect_.left) + " " + std::to_string(rect_.top) + " " +
               std::to_string(rect_.right) + " " + std::to_string(rect_.bottom) + "\n";
    }

private:
    int index_;
    std::string kind_;
    framework::Rectangle rect_;
};

// The board of wrappers, on a plain background.  The wrappers sit in the
// board's own coordinates, and the board is made before the window gets its
// size: the size reaches them as an intermediate layout.
class WrapperBoard : public CompositeComponent {
public:
    WrapperBoard() {
        add(createMarginWrapper(new Patch(kRootColour, true), 12, 12), 0, "margin");
        add(createSunkenBorderWrapper(new Patch(kRootColour)), 1, "sunken");
        add(createGreyFrameWrapper(new Patch(kRootColour)), 2, "grey");
        Ref<TitledFrameWrapper> frame(createTitledFrame(new Patch(kRootColour), 0, 8, 8));
        frame->caption().setText("Titled frame");
        frame->setBackgroundColor(Colour(kBoardColour));
        add(frame.get(), 3, "titled");
        Ref<TitledPanelWrapper> panel(createTitledPanel(new Patch(kRootColour), 0, 8, 8));
        panel->caption().setText("Titled panel");
        add(panel.get(), 4, "panel");
        add(createBarFrameWrapper(new Patch(kRootColour), 1, 1), 5, "bars");
    }
    void draw(GC& gc) override {
        CompositeComponent::draw(gc);
        if (readyWritten) return;
        readyExtra.clear();
        for (int i = 0; i < cells_.count(); ++i) readyExtra += cells_.at(i)->line();
        SampleRoot::writeReady();
    }
    bool drawBackground(GC& gc) override {
        gc.setForeground(Colour(kBoardColour));
        gc.fillRect(bounds());
        CompositeComponent::drawBackground(gc);
        return true;
    }

private:
    static constexpr std::uint32_t kBoardColour = 0xDCE4EC;
    void add(ComponentInterface* wrapper, int index, const char* kind) {
        Ref<ComponentInterface> held(wrapper);
        Ref<GridCell> cell(new GridCell(index, kind));
        addChild(held.get(), cell.get());
        cells_.append(cell);
    }
    RefArray<GridCell> cells_;
};

// A grid of numbered 40-pixel cells over 1000 by 1000 content pixels, the
// cells in two colours by the parity of column + row, shown from the view's
// origin.  Once both grids have painted, the ready file is written.
class GridView : public ScrollView {
public:
    static constexpr int kCell = 40;
    static constexpr std::uint32_t kEven = 0xD8E8F8;
    static constexpr std::uint32_t kOdd = 0x3060A0;
    static inline int painted = 0;
    static inline HWND frameArea = nullptr;   // the native wrapper's window
    static inline HWND dialogArea = nullptr;  // the dialog item's control

    GridView() {
        setRange(Point(1000, 1000));
        setStep(Point(kCell, kCell));
        setOrigin(Point(50, 30), 0);
    }
    void draw(GC& gc) override {
        const framework::Rectangle area = bounds();
        const Point o = origin();
        for (int row = (area.top + o.y) / kCell; row * kCell - o.y < area.bottom; ++row) {
            for (int column = (area.left + o.x) / kCell; column * kCell - o.x < area.right; ++column) {
                const Point corner(column * kCell - o.x, row * kCell - o.y);
                gc.setForeground(Colour((column + row) % 2 ? kOdd : kEven));
                gc.fillRect(framework::Rectangle(corner.x, corner.y, corner.x + kCell, corner.y + kCell));
                gc.setForeground(Colour(0));
                const std::string number = std::to_string(row * 25 + column);
                gc.drawTextAt(corner + Point(4, 14), number.c_str(), static_cast<int>(number.size()));
            }
        }
        if (++painted >= 2 && !readyWritten) writeReady();
    }
    bool drawBackground(GC&) override { return true; }  // draw covers it all

private:
    static void writeReady() {
        if (!frameArea || !dialogArea) return;
        if (sampleready::writeFile(sampleready::clientArea(frameArea) + "\ndialog " +
                                   sampleready::clientArea(dialogArea) + "\n"))
            readyWritten = true;
    }
};

// Exit (102) and the accelerator's command (100) close the window.
class SampleMenu : public Command {
public:
    int perform(int id, Object*) override {
        log("command " + std::to_string(id));
        PostMessageA(sampleWindow, WM_CLOSE, 0, 0);
        return 1;
    }
    int canPerform(int id, Object*) override { return id == 100 || id == 102; }
    int accepts(int id) override { return canPerform(id, nullptr); }
};

// Closes the window once the ready file written after the first paint is gone.
void CALLBACK watchReadyFile(HWND, UINT, UINT_PTR, DWORD) {
    if (!readyWritten || !sampleready::fileGone()) return;
    readyWritten = false;
    PostMessageA(sampleWindow, WM_CLOSE, 0, 0);
}

int runWindow(bool wrappers) {
    Ref<ContainerWindow> window(ContainerWindow::create(nullptr, Desktop::current()));
    auto* frame = lookupAs<WinWindow>(window.get(), WinWindow::access);
    sampleWindow = frame->handle();
    Ref<ComponentInterface> root(wrappers ? static_cast<ComponentInterface*>(new WrapperBoard)
                                          : static_cast<ComponentInterface*>(new SampleRoot));
    window->setRoot(root.get());
    frame->setClientExtent(wrappers ? Point(720, 420) : Point(480, 320));
    Ref<Object> menu(new SampleMenu);
    window->setMenu(menu.get());
    window->setMenuBarByName("SAMPLEBAR");
    frame->setAccelerators("SAMPLEKEYS");
    Ref<WinIcon> icon(WinIcon::load("SAMPLEICON"));
    frame->setIcon(icon.get());
    frame->setText("fwsample");
    window->open(1);
    log("window open");
    if (!setting("FWSAMPLE_READY").empty()) SetTimer(nullptr, 0, 100, watchReadyFile);
    return Task::Scheduler::current()->run();
}

// The grid in a native wrapper filling a frame window at the screen's corner,
// and in the wrapper item of a modeless dialog to its right.
int runScroll() {
    Ref<ContainerWindow> window(ContainerWindow::create(nullptr, Desktop::current()));
    auto* frame = lookupAs<WinWindow>(window.get(), WinWindow::access);
    sampleWindow = frame->handle();
    frame->setText("fwsample scroll");
    frame->setFrameRect(framework::Rectangle(0, 0, 420, 340), 0);
    Ref<GridView> framed(new GridView);
    Ref<WinEdgeWidgetWrapper> wrapper(createNativeWrapper(framed.get()));
    wrapper->setScrollBars(1, 1);
    window->setRoot(wrapper.get());
    GridView::frameArea = wrapper->handle();

    Ref<Dialog> dialog(openDialogByName("SCROLLSAMPLE"));
    dialog->open();
    const framework::Rectangle placed = dialog->frameRect();
    dialog->setFrameRect(framework::Rectangle(460, 40, 460 + placed.width(), 40 + placed.height()));
    DialogItem* item = dialog->item(106);
    Ref<GridView> hosted(new GridView);
    lookupAs<WrapperItem>(item, DialogItem::wrapper)->setComponent(hosted.get());
    GridView::dialogArea = lookupAs<WinDialogItem>(item, WinDialogItem::access)->control();

    window->open(1);
    log("window open");
    if (!setting("FWSAMPLE_READY").empty()) SetTimer(nullptr, 0, 100, watchReadyFile);
    const int code = Task::Scheduler::current()->run();
    dialog->close();
    return code;
}

class SampleApplication : public Application {
public:
    int processArguments(int count, char** arguments) override {
        log("processArguments " + std::to_string(count));
        throwIfAsked("processArguments");
        if (count >= 3 && std::strcmp(arguments[1], "/quit") == 0) {
            quitCode_ = std::atoi(arguments[2]);
            return count;
        }
        if (count >= 2 && std::strcmp(arguments[1], "/scroll") == 0) {
            scroll_ = true;
            return count;
        }
        if (count >= 2 && (std::strcmp(arguments[1], "/window") == 0 || std::strcmp(arguments[1], "/wrappers") == 0)) {
            window_ = true;
            wrappers_ = std::strcmp(arguments[1], "/wrappers") == 0;
            return count;
        }
        if (count >= 2 && std::strcmp(arguments[1], "/single") == 0) {
            // The running instance is handed the paths alone, not the mode.
            std::vector<char*> handed{arguments[0]};
            handed.insert(handed.end(), arguments + 2, arguments + count);
            WinLoader::current()->enforceSingleInstance(static_cast<int>(handed.size()), handed.data());
            WinLoader::current()->openArguments(count - 2, arguments + 2);
            window_ = true;
            return count;
        }
        const std::string answer = setting("FWSAMPLE_ANSWER");
        return answer.empty() ? count : std::atoi(answer.c_str());
    }
    int openFile(File* file) override {
        const std::string name = file->name() ? file->name() : "";
        log("openFile " + name);
        return name == setting("FWSAMPLE_REFUSE") ? 0 : 1;
    }
    int run() override {
        log("run");
        throwIfAsked("run");
        if (window_ || scroll_) {
            const int code = scroll_ ? runScroll() : runWindow(wrappers_);
            log("window closed " + std::to_string(code));
            return code;
        }
        if (quitCode_ < 0) return 0;
        PostQuitMessage(quitCode_);
        return Task::Scheduler::current()->run();
    }
    void terminate() override {
        log("terminate");
        Application::terminate();
    }

private:
    int quitCode_ = -1;
    bool window_ = false;
    bool wrappers_ = false;
    bool scroll_ = false;
};

SampleApplication application;

}  // namespace
