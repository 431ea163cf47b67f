// Shows both tools' dialogs and About boxes for screenshots.sh, which runs
// this program inside a Wine desktop on Xvfb: for each picture it shows the
// window, writes <name>.ready into the output folder and waits until the
// script has written <name>.png.
//
//   tools_screenshots.exe <output folder> <language tag>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProgramRun.h"

#include "ScratchDir.h"
#include "ToolTestSupport.h"

namespace {

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Asks for a picture: <name>.ready appears whole, holding `note` (lines for
// the script's checks).
bool takePicture(const std::string& folder, const std::string& name, const std::string& note = std::string()) {
    const std::string ready = folder + "\\" + name + ".ready";
    const std::string partial = ready + ".part";
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(note.data(), 1, note.size(), f) == note.size();
    if (std::fclose(f) != 0 || !written || !MoveFileA(partial.c_str(), ready.c_str())) return false;
    const bool taken = tooltest::waitFor([&] { return exists(folder + "\\" + name + ".png"); }, 60000);
    if (!taken) std::fprintf(stderr, "no picture %s\n", name.c_str());
    return taken;
}

constexpr int kCancelButton = 1003;

// How many columns the caption's ink spans when drawn whole, in one colour,
// in `font` (the way a disabled caption is drawn, before its embossing).
int inkWidth(HFONT font, const char* caption) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previousFont = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, caption, lstrlenA(caption), &size);
    const int width = size.cx + 32, height = size.cy + 8;
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, nullptr);
    HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 16, 4, caption, lstrlenA(caption));
    int first = width, last = -1;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (GetPixel(dc, x, y) == RGB(0, 0, 0)) {
                first = x < first ? x : first;
                last = x;
                break;
            }
    SelectObject(dc, previousBitmap);
    SelectObject(dc, previousFont);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return last < first ? 0 : last - first + 1;
}

// "<what> left top right bottom ink": the control's screen rectangle and the
// width its caption's ink spans in the dialog's font (the English template's
// 9-point Courier New; the program's own font handle means nothing here).
std::string captionNote(HWND dialog, int id, const char* what) {
    HWND control = GetDlgItem(dialog, id);
    RECT r{};
    char caption[128] = "";
    if (!control || !GetWindowRect(control, &r) || GetWindowTextA(control, caption, sizeof caption) <= 0) return "";
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Courier New");
    const int ink = font ? inkWidth(font, caption) : 0;
    if (font) DeleteObject(font);
    char line[160];
    std::snprintf(line, sizeof line, "%s %ld %ld %ld %ld %d\n", what, r.left, r.top, r.right, r.bottom, ink);
    return line;
}

bool showTool(const char* program, const char* instanceName, const char* aboutCaption, const std::string& folder,
              const std::string& tag) {
    testkit::ScratchDir dir;
    const std::string a = dir.write("A0001.QVR", tooltest::rawHeader());
    const std::string b = dir.write(std::string(120, 'B') + ".QVR", tooltest::rawHeader());
    testkit::ProgramRun tool;
    if (!tool.start(tooltest::programPath(program), {a, b})) return false;
    const HWND dialog = tool.waitForPropertyWindow(instanceName, 20000);
    // The dialog is found by its property before it is shown (and placed):
    // its rectangle is noted once it is on the screen.
    bool ok = dialog != nullptr && tooltest::waitFor([&] { return IsWindowVisible(dialog) != FALSE; });
    const std::string name = std::string(program).substr(0, std::string(program).find('.')) + "_" + tag;
    // The disabled Cancel caption is checked in English only: a host without
    // a Japanese face draws placeholder boxes.
    ok = ok && takePicture(folder, name, tag == "en" ? captionNote(dialog, kCancelButton, "cancel") : std::string());
    if (ok) {
        PostMessageA(dialog, WM_SYSCOMMAND, 16, 0);
        HWND about = nullptr;
        ok = tooltest::waitFor([&] { return (about = tooltest::dialogOf(tool.processId(), aboutCaption, dialog)) != nullptr; });
        ok = ok && takePicture(folder, name + "_about");
        if (about) PostMessageA(about, WM_LBUTTONUP, 0, 0);
    }
    if (dialog) PostMessageA(dialog, WM_CLOSE, 0, 0);
    if (!tool.waitForExit(20000)) ok = false;  // ended on the way out
    if (!ok) std::fprintf(stderr, "%s failed\n", name.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string folder = argv[1], tag = argv[2];
    bool ok = showTool("preskald.exe", "{F413EC23-0C6C-47ed-B437-21635CF03616}", "PRESKALD", folder, tag);
    ok = showTool("mirelda.exe", "{86E9D85C-B575-4dcf-96FB-0E278F78DFC2}", "", folder, tag) && ok;
    return ok ? 0 : 1;
}
