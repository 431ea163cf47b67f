/*
 * Holds a LOGFONTA that the font dialog can change and that renders one line of text into an 8-bit
 * coverage image. chooseFont builds a CHOOSEFONTA with a hook and the "TEXT" template and passes a
 * DialogState through lCustData. fontHook stores that state as a dialog property, subclasses the
 * swatch control so swatchProcedure paints the chosen colour, and records the text field and
 * swatch on each OK press. Once ChooseFontA returns with OK, chooseFont commits the text, colour
 * and font. renderText draws glyph outlines for outline fonts and falls back to a DIB section for
 * raster fonts.
 */
#include "WinFont.h"

#include <commdlg.h>

#include <cstring>
#include <memory>
#include <new>

#include "Failure.h"
#include "WinFontIds.h"
#include "WinScreenDesktop.h"

namespace toolkit {

using framework::fail;
using framework::kNoMemory;

namespace {

// To the swatch: wParam its old procedure, lParam the address of the colour.
constexpr UINT kSwatchSetUp = 0x700;
// Window property names: the first two sit on the swatch control, the third on the dialog.
constexpr char kSwatchProcedure[] = "WinFont.swatchProcedure";
constexpr char kSwatchColour[] = "WinFont.swatchColour";
constexpr char kDialogState[] = "WinFont.dialog";

// The custom colours of the colour dialog, one set for the program.
COLORREF customColours[16] = {
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};

// Turns 0xRRGGBB into a COLORREF; for example 0x336699 becomes RGB(0x33, 0x66, 0x99).
COLORREF toColorref(std::uint32_t colour) {
    return RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// The reverse of toColorref, giving back 0xRRGGBB from the COLORREF's red, green and blue parts.
std::uint32_t fromColorref(COLORREF c) {
    return (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// What the dialog's hook works on.  An OK press is kept aside: the dialog
// may still refuse it and stay (a size that is no number, a face that does
// not exist), so the caller's text and colour change only once the dialog
// has ended with OK.
struct DialogState {
    // The caller's text, read only to fill the edit when the dialog opens.
    const StringBuffer* text = nullptr;
    // The caller's colour as 0xRRGGBB; it becomes the initial swatch.
    std::uint32_t colour = 0;
    // Text the Insert button puts at the caret; null inserts nothing.
    const char* insertion = nullptr;
    // The colour shown on the swatch now; swatchProcedure paints from this field through its
    // address.
    COLORREF swatch = 0;
    StringBuffer typed;     // the text field at the last OK press
    COLORREF confirmed = 0;  // the swatch at the last OK press
    bool noMemory = false;   // the last OK press could not keep the text
};

// Paints the swatch in the colour it was given at setup and passes every other message to the
// procedure it replaced.
LRESULT CALLBACK swatchProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSwatchSetUp) {
        // The old procedure and the colour address arrive through kSwatchSetUp, so both are stored
        // as window properties before any paint needs them.
        SetPropA(window, kSwatchProcedure, reinterpret_cast<HANDLE>(wParam));
        SetPropA(window, kSwatchColour, reinterpret_cast<HANDLE>(lParam));
        return 0;
    }
    auto old = reinterpret_cast<WNDPROC>(GetPropA(window, kSwatchProcedure));
    auto* colour = static_cast<COLORREF*>(GetPropA(window, kSwatchColour));
    // Without a colour address (no setup yet) painting falls through to the old procedure.
    if (message == WM_PAINT && colour) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        if (HBRUSH brush = CreateSolidBrush(*colour)) {
            FillRect(dc, &client, brush);
            DeleteObject(brush);
        }
        EndPaint(window, &paint);
        return 0;
    }
    // On the last message the old procedure is put back and the properties are removed, so nothing
    // is left pointing into the DialogState.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(window, kSwatchProcedure);
        RemovePropA(window, kSwatchColour);
    }
    return old ? CallWindowProcA(old, window, message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

UINT_PTR CALLBACK fontHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // lCustData carries the DialogState that chooseFont placed in the request; storing it as a
        // property lets later messages find it.
        auto* state = reinterpret_cast<DialogState*>(reinterpret_cast<CHOOSEFONTA*>(lParam)->lCustData);
        SetPropA(dialog, kDialogState, state);
        state->swatch = toColorref(state->colour);
        if (HWND swatch = GetDlgItem(dialog, IDC_FONT_SWATCH)) {
            // The subclass comes first so that the kSwatchSetUp message sent next is handled by
            // swatchProcedure, which then learns the old procedure and the address of
            // state->swatch.
            const LONG_PTR old = SetWindowLongPtrA(swatch, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&swatchProcedure));
            SendMessageA(swatch, kSwatchSetUp, static_cast<WPARAM>(old), reinterpret_cast<LPARAM>(&state->swatch));
        }
        HWND edit = GetDlgItem(dialog, IDC_FONT_TEXT);
        SetWindowTextA(edit, state->text->chars() ? state->text->chars() : "");
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
        auto* state = static_cast<DialogState*>(GetPropA(dialog, kDialogState));
        if (!state) return FALSE;
        // The OK press is only recorded here; returning FALSE lets the standard dialog check the
        // font and either close or stay open.
        if (LOWORD(wParam) == IDOK) {
            HWND edit = GetDlgItem(dialog, IDC_FONT_TEXT);
            const int length = GetWindowTextLengthA(edit);
            state->noMemory = false;
            try {
                // resize throws an int when it cannot grow the buffer; the flag defers the
                // kNoMemory until chooseFont knows the dialog ended with OK.
                char* chars = state->typed.resize(length + 1);
                GetWindowTextA(edit, chars, length + 1);
            } catch (int) {
                state->noMemory = true;  // thrown once the dialog has ended with OK
            }
            // The swatch is copied at each OK press, so a press the dialog refuses is overwritten
            // by the next one.
            state->confirmed = state->swatch;
            return FALSE;  // the dialog goes on to close, or refuses
        }
        // EM_REPLACESEL with TRUE makes the insertion undoable and replaces any selected text.
        if (LOWORD(wParam) == IDC_FONT_INSERT) {
            SendMessageA(GetDlgItem(dialog, IDC_FONT_TEXT), EM_REPLACESEL, TRUE,
                         reinterpret_cast<LPARAM>(state->insertion ? state->insertion : ""));
            return TRUE;
        }
        return FALSE;
    }
    case WM_LBUTTONDOWN: {
        auto* state = static_cast<DialogState*>(GetPropA(dialog, kDialogState));
        HWND swatch = GetDlgItem(dialog, IDC_FONT_SWATCH);
        if (!state || !swatch) return FALSE;
        // The click arrives in dialog client coordinates; the short casts keep negative values,
        // and the point is turned into screen coordinates to compare with the swatch's window
        // rectangle.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(dialog, &at);
        RECT frame;
        GetWindowRect(swatch, &frame);
        if (!PtInRect(&frame, at)) return FALSE;
        CHOOSECOLORA choice{};
        choice.lStructSize = sizeof choice;
        choice.hwndOwner = dialog;
        choice.rgbResult = state->swatch;
        choice.lpCustColors = customColours;
        // CC_RGBINIT opens the colour dialog on the current swatch colour; the custom colours
        // persist across calls through customColours.
        choice.Flags = CC_FULLOPEN | CC_RGBINIT;
        if (ChooseColorA(&choice)) {
            state->swatch = choice.rgbResult;
            // Repainting the swatch shows the new colour; the caller's colour itself changes only
            // after a final OK.
            InvalidateRect(swatch, nullptr, TRUE);
        }
        return TRUE;
    }
    case WM_DESTROY:
        // Removing the property makes any later WM_COMMAND or click find no state and do nothing.
        RemovePropA(dialog, kDialogState);
        return FALSE;
    default:
        return FALSE;
    }
}

// Releases the GDI objects of one rendering, whatever happens.
struct RenderingContext {
    // The destructor restores the previous font before deleting the created one, then deletes the
    // DC, undoing the order in which renderText made them.
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ previousFont = nullptr;
    ~RenderingContext() {
        if (dc && previousFont) SelectObject(dc, previousFont);
        if (font) DeleteObject(font);
        if (dc) DeleteDC(dc);
    }
};

// The characters of an ANSI text: a lead byte of the system's code page and
// its trail byte are one; a lead byte at the end ends the text.
template <class Each>
void forEachCharacter(const char* text, Each each) {
    // For example, a lead byte followed by a trail byte gives one call with the value (lead << 8)
    // | trail; a lead byte followed by the terminating zero ends the walk without a call.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        if (IsDBCSLeadByte(*p)) {
            if (!p[1]) return;
            each(UINT(p[0]) << 8 | p[1]);
            p += 2;
        } else {
            each(UINT(*p));
            ++p;
        }
    }
}

}  // namespace

// The new font starts from the stock GUI font, falling back to the system font; if neither exists
// font_ stays all zeros.
WinFont* WinFont::create() {
    auto* font = framework::throwIfNull(new (std::nothrow) WinFont);
    HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
    if (!stock) stock = GetStockObject(SYSTEM_FONT);
    if (stock) GetObjectA(stock, sizeof font->font_, &font->font_);
    return font;
}

// Works on copies (state, chosen) and touches text, colour and font_ only after ChooseFontA
// returns with OK.
int WinFont::chooseFont(StringBuffer& text, std::uint32_t& colour, const char* insertion) {
    DialogState state;
    state.text = &text;
    state.colour = colour;
    state.insertion = insertion;
    framework::ModalScope scope;
    // The dialog is owned by the window begin gives; end runs before any failure is thrown,
    // closing the scope on every path.
    HWND owner = scope.begin();
    LOGFONTA chosen = font_;
    CHOOSEFONTA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpLogFont = &chosen;
    // CF_FORCEFONTEXIST makes the dialog refuse a face that does not exist, and CF_EFFECTS shows
    // the effects controls such as underline.
    request.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_EFFECTS |
                    CF_FORCEFONTEXIST;
    request.rgbColors = toColorref(colour);
    request.lCustData = reinterpret_cast<LPARAM>(&state);
    request.lpfnHook = &fontHook;
    request.lpTemplateName = "TEXT";
    request.hInstance = GetModuleHandleA(nullptr);
    request.nFontType = SCREEN_FONTTYPE | SIMULATED_FONTTYPE;  // 0xA000
    const BOOL confirmed = ChooseFontA(&request);
    scope.end();
    if (!confirmed) return 0;
    // The text could not be kept at the last OK press, so nothing is committed and kNoMemory is
    // thrown.
    if (state.noMemory) fail(kNoMemory);
    text.assignBuffer(state.typed);
    colour = fromColorref(state.confirmed);
    font_ = chosen;
    return 1;
}

// Replaces `image` with a new picture whose height is the measured line height; a null text
// renders as an empty one.
void WinFont::renderText(const char* text, framework::Ref<ByteImage>& image) {
    if (!text) text = "";
    RenderingContext context;
    context.font = CreateFontIndirectA(&font_);
    if (!context.font) fail(kNoMemory);
    context.dc = CreateCompatibleDC(nullptr);
    if (!context.dc) fail(kNoMemory);
    context.previousFont = SelectObject(context.dc, context.font);
    const HDC dc = context.dc;

    RECT measured{0, 0, 0, 0};
    const UINT layout = DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING;
    // DT_CALCRECT only measures; its height is used on both paths, and its width only on the
    // raster path.
    DrawTextA(dc, text, -1, &measured, layout | DT_CALCRECT);
    const int height = measured.bottom - measured.top;

    // GetOutlineTextMetricsA answers 0 for a font without outline metrics, which leaves metrics
    // null and sends rendering to the raster path below.
    const UINT metricsSize = GetOutlineTextMetricsA(dc, 0, nullptr);
    std::unique_ptr<std::uint8_t[]> metricsBlock(metricsSize ? new (std::nothrow) std::uint8_t[metricsSize] : nullptr);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(metricsBlock.get());
    if (metricsSize && !metrics) fail(kNoMemory);
    if (metrics && GetOutlineTextMetricsA(dc, metricsSize, metrics)) {
        // The width of the ABC widths, and the last character's overhang.
        std::int64_t width = 0;
        int lastC = 0;
        forEachCharacter(text, [&](UINT c) {
            ABC abc{};
            GetCharABCWidthsA(dc, c, c, &abc);
            // The sum is 64-bit because ABC parts can be negative and the total is checked against
            // the int range before use.
            width += std::int64_t(abc.abcA) + abc.abcB + abc.abcC;
            lastC = abc.abcC;
        });
        // A negative C of the last character means it hangs past its advance; with C = -2 the
        // width grows by 2.
        if (lastC < 0) width -= lastC;
        if (width < 0) width = 0;
        // A width beyond the int range cannot make a picture and is reported as kNoMemory.
        if (width > 0x7FFFFFFF) fail(kNoMemory);
        framework::Ref<ByteImage> picture(ByteImage::create(framework::Point(int(width), height)));
        const int ascent = metrics->otmTextMetrics.tmAscent;
        // MAT2 holds FIXED values as {fraction, whole}, so {0, 1} is 1.0 and the matrix leaves the
        // glyphs untransformed.
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        int penX = 0;
        std::unique_ptr<std::uint8_t[]> glyph;
        DWORD glyphCapacity = 0;
        forEachCharacter(text, [&](UINT c) {
            GLYPHMETRICS gm{};
            // The first call passes no buffer and asks only for the bitmap's byte size and the
            // glyph metrics.
            const DWORD size = GetGlyphOutlineA(dc, c, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
            if (size != GDI_ERROR && size > 0 && gm.gmBlackBoxY > 0) {
                // One buffer is reused across characters and grows only when a glyph needs more
                // bytes than any before.
                if (size > glyphCapacity) {
                    glyph.reset(new (std::nothrow) std::uint8_t[size]);
                    if (!glyph) fail(kNoMemory);
                    glyphCapacity = size;
                }
                if (GetGlyphOutlineA(dc, c, GGO_GRAY8_BITMAP, &gm, size, glyph.get(), &identity) != GDI_ERROR) {
                    // Each glyph row is padded to a multiple of 4 bytes; a black box 5 pixels wide
                    // has a stride of 8.
                    std::uint32_t stride = (gm.gmBlackBoxX + 3) & ~3u;
                    std::uint32_t boxWidth = gm.gmBlackBoxX;
                    // When the returned size holds fewer than stride bytes per row, rows are read
                    // at size / rows bytes each so reading stays inside the buffer.
                    if (size / gm.gmBlackBoxY < stride) stride = boxWidth = size / gm.gmBlackBoxY;
                    const int left = penX + gm.gmptGlyphOrigin.x;
                    // The glyph origin is measured up from the baseline, so the bitmap's top row
                    // lands at ascent minus origin y in the picture.
                    const int top = ascent - gm.gmptGlyphOrigin.y;
                    for (std::uint32_t gy = 0; gy < gm.gmBlackBoxY; ++gy) {
                        const int y = top + int(gy);
                        if (y < 0 || y >= picture->height()) continue;
                        const std::uint8_t* from = glyph.get() + std::size_t(gy) * stride;
                        std::uint8_t* row = picture->row(y);
                        for (std::uint32_t gx = 0; gx < boxWidth; ++gx) {
                            const int x = left + int(gx);
                            if (x < 0 || x >= picture->width()) continue;
                            // GGO_GRAY8_BITMAP levels run from 0 to 64; scaling by 255 and
                            // shifting by 6 maps 64 to 255 and 32 to 127.
                            const int v = (from[gx] * 255) >> 6;
                            // The larger value wins, so glyphs that overlap do not erase each
                            // other's pixels.
                            if (v > row[x]) row[x] = std::uint8_t(v > 255 ? 255 : v);
                        }
                    }
                }
            }
            // The pen advances for any character GDI answered, including blanks that have no
            // bitmap.
            if (size != GDI_ERROR) penX += gm.gmCellIncX;
        });
        if (font_.lfUnderline) {
            // The underline position is measured from the baseline, upward positive; each row of
            // the underline thickness is filled across the whole picture width.
            const int first = ascent - metrics->otmsUnderscorePosition;
            for (int y = first; y < first + int(metrics->otmsUnderscoreSize); ++y)
                if (y >= 0 && y < picture->height()) std::memset(picture->row(y), 255, std::size_t(picture->width()));
        }
        image = picture;
        return;
    }

    // A raster font: white on black in an 8-bit grey DIB section.
    const int width = measured.right - measured.left;
    framework::Ref<ByteImage> picture(ByteImage::create(framework::Point(width, height)));
    if (width > 0 && height > 0) {
        struct GreyInfo {
            BITMAPINFOHEADER header;
            RGBQUAD palette[256];
        };
        std::unique_ptr<GreyInfo> info(new (std::nothrow) GreyInfo{});
        if (!info) fail(kNoMemory);
        info->header.biSize = sizeof info->header;
        info->header.biWidth = width;
        // A negative height makes the DIB top-down, so memory row y is picture row y.
        info->header.biHeight = -height;  // top-down
        info->header.biPlanes = 1;
        info->header.biBitCount = 8;
        info->header.biCompression = BI_RGB;
        info->header.biClrUsed = 256;
        // A grey ramp palette makes each pixel's index equal its brightness, so white text on
        // black is already coverage.
        for (int i = 0; i < 256; ++i)
            info->palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        void* bits = nullptr;
        HBITMAP section =
            CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(info.get()), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!section || !bits) {
            if (section) DeleteObject(section);
            fail(kNoMemory);
        }
        // DIB rows are padded to 4 bytes; a width of 10 gives a stride of 12, and only the first
        // 10 bytes of each row are copied.
        const std::size_t stride = (std::size_t(width) + 3) & ~std::size_t{3};
        std::memset(bits, 0, stride * std::size_t(height));
        HGDIOBJ previous = SelectObject(dc, section);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, OPAQUE);
        RECT area{0, 0, width, height};
        DrawTextA(dc, text, -1, &area, layout);
        // GDI may batch the drawing, so it is flushed before the bits are read directly.
        GdiFlush();
        for (int y = 0; y < height; ++y)
            std::memcpy(picture->row(y), static_cast<std::uint8_t*>(bits) + stride * std::size_t(y), std::size_t(width));
        // The section is selected out before deletion; the context destructor still restores the
        // font and deletes the DC.
        SelectObject(dc, previous);
        DeleteObject(section);
    }
    image = picture;
}

}  // namespace toolkit
