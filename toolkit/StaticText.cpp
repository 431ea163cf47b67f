/*
 * Creates and lays out the static text and the edit field. Each create makes the native control
 * through prepare and swallows a failure there. Lookups chain from EditControl to StaticText to
 * TextControlItem, so an edit field also answers as a static text.
 */
#include "StaticText.h"

#include <cstdlib>
#include <new>

namespace toolkit {

namespace {
constexpr char kStaticTextSelf[] = "StaticText::self";
constexpr char kEditControlSelf[] = "EditControl::self";

// Lines wrap nowhere: every position is a word boundary, and none starts a
// word.
int CALLBACK noWordBreak(LPSTR, int, int, int) { return 0; }
}  // namespace

const framework::Key StaticText::self(kStaticTextSelf);
const framework::Key EditControl::self(kEditControlSelf);

StaticText* StaticText::create(int id, const framework::Rectangle* rect, framework::Object* window,
                               framework::WinHwnd* parent) {
    auto* text = new (std::nothrow) StaticText;
    if (!text) return nullptr;
    try {
        // The child id is always positive; the signed id is kept as the label id, and only a
        // positive one loads a caption.
        text->prepare(std::abs(id), rect, window, parent, "STATIC", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP);
        text->setLabelId(id);
        if (id > 0) text->setCaption(id);
    } catch (...) {
    }
    return text;
}

void* StaticText::lookup(const framework::Key& key) {
    if (key == self) return this;
    return TextControlItem::lookup(key);
}

void StaticText::layout(const framework::Rectangle& rect, int final) {
    // Nothing happens unless the low byte of final is set.
    if (!(final & 0xFF)) return;
    if (handle())
        SendMessageA(handle(), WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    place(rect, final);
}

EditControl* EditControl::create(int id, DWORD editStyle, const framework::Rectangle* rect,
                                 framework::Object* window, framework::WinHwnd* parent) {
    auto* edit = new (std::nothrow) EditControl;
    if (!edit) return nullptr;
    try {
        edit->prepare(id, rect, window, parent, "EDIT", WS_CHILD | WS_VISIBLE | WS_DISABLED | editStyle);
        // Installs noWordBreak as the edit field's word-break procedure; this is skipped when
        // prepare threw.
        SendMessageA(edit->handle(), EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&noWordBreak));
    } catch (...) {
    }
    return edit;
}

void* EditControl::lookup(const framework::Key& key) {
    if (key == self) return this;
    return StaticText::lookup(key);
}

}  // namespace toolkit
