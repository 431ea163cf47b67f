/*
 * Builds and draws the caption bar of the queue list: setUp adds the two columns with texts loaded
 * from strings, layout splits the width 68 : 32 and may repaint at once, and draw paints each
 * caption with a divider before every column after the first and a base line under all. The widths
 * are kept in widths_, parallel to texts_, and columnWidth hands them to the list.
 */
#include "PartVexlorHeader.h"

#include <windows.h>

#include <new>

#include "Colour.h"
#include "GC.h"
#include "Loader.h"
#include "core/model/ModelVexlor.h"

namespace converter::views {

namespace {
constexpr char kSelfText[] = "PartVexlorHeader::self";
constexpr int kSourceCaption = 1354;  // "Source file name"
constexpr int kOutputCaption = 1355;  // "Output file name"
constexpr int kFirstLineBottom = 15;

std::uint32_t buttonFace() {
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    // COLORREF keeps red in the low byte; the result is 0xRRGGBB.
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
}  // namespace

const framework::Key PartVexlorHeader::self(kSelfText);

PartVexlorHeader* PartVexlorHeader::create(ModelVexlor* model) {
    return makeView<PartVexlorHeader>([model](PartVexlorHeader& header) {
        header.setModel(model);
        header.setUp();
    });
}

void PartVexlorHeader::setUp() {
    setBackgroundColour(buttonFace());
    addColumn(kSourceCaption, 0);
    addColumn(kOutputCaption, 0);
}

void PartVexlorHeader::addColumn(int stringId, int width) {
    char text[256] = "";
    if (framework::Loader* loader = framework::Loader::current()) {
        loader->loadString(stringId, text, sizeof text);
        // An empty first answer tries the resource string; without a loader the caption stays
        // empty.
        if (!text[0]) loader->loadResourceString(stringId, text, sizeof text);
    }
    try {
        // Reserving both first means a later failure can leave at most one extra text, which the
        // handler trims back to widths_'s size.
        texts_.reserve(texts_.size() + 1);
        widths_.reserve(widths_.size() + 1);
        texts_.emplace_back(text);
        widths_.push_back(width);
    } catch (const std::bad_alloc&) {
        // Both arrays grow together or not at all.
        texts_.resize(widths_.size());
        throw -1;
    }
}

void PartVexlorHeader::setColumnWidth(int index, int width) {
    if (index >= 0 && index < columnCount()) widths_[static_cast<std::size_t>(index)] = width;
}

int PartVexlorHeader::columnWidth(int index) {
    return index >= 0 && index < columnCount() ? widths_[static_cast<std::size_t>(index)] : -1;
}

void PartVexlorHeader::layout(const framework::Rectangle& rect, int final) {
    const int width = rect.right - rect.left;
    // Example: width 500 gives 340 for the source column and 160 for the output column.
    const int first = static_cast<int>(static_cast<float>(width) * 0.68f);
    setColumnWidth(0, first);
    setColumnWidth(1, width - first);
    // The widths are set before the panel lays out, so the base layout sees the new split.
    toolkit::LayoutPanel::layout(rect, final);
    if (final) {
        invalidateRect(bounds());
        // UpdateWindow paints the invalidated header at once instead of waiting for the next paint
        // message.
        if (ModelVexlor* m = model())
            if (HWND window = m->mainWindow()) UpdateWindow(window);
    }
}

void PartVexlorHeader::draw(framework::GC& gc) {
    framework::GC::SaveScope saved(gc);
    try {
        gc.setBackground(framework::Colour(resolvedColour()));
        gc.eraseRect(gc.clipBounds());
        gc.setForeground(framework::Colour(0x000000));
        int lineBottom = kFirstLineBottom;
        int x = 0;
        for (int i = 0; i < columnCount(); ++i) {
            const std::string& text = texts_[static_cast<std::size_t>(i)];
            int& width = widths_[static_cast<std::size_t>(i)];
            // Measuring only happens while a width or the line height is zero, and the values
            // found are stored for later draws.
            if (width == 0 || lineHeight_ == 0) {
                const framework::Point extent = gc.textExtent(text.c_str(), 0);
                // An unmeasured column becomes its text's width plus 8: 4 pixels of indent on each
                // side.
                if (width == 0) width = extent.x + 8;
                if (lineHeight_ == 0) {
                    lineHeight_ = extent.y;
                    // The first measurement also moves this draw's base line to 3 pixels below the
                    // text; otherwise it stays at 15.
                    lineBottom = extent.y + 3;
                }
            }
            if (i > 0) {
                gc.moveTo(framework::Point(x, 0));
                gc.lineTo(framework::Point(x, lineBottom));
            }
            // Captions start 4 pixels right of their column's left edge, on baseline lineHeight_.
            gc.drawTextAt(framework::Point(x + 4, lineHeight_), text.c_str(), 0);
            x += width;
        }
        // The base line spans the whole header, past the last column.
        gc.moveTo(framework::Point(0, lineBottom));
        gc.lineTo(framework::Point(bounds().width(), lineBottom));
    } catch (...) {
        // A header that cannot be drawn stays incomplete; the window goes on.
    }
}

void* PartVexlorHeader::lookup(const framework::Key& key) {
    if (key == self) return this;
    return toolkit::LayoutPanel::lookup(key);
}

}  // namespace converter::views
