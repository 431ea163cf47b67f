/*
 * Builds the About box: its handlers close it on a left-button release and, for mirelda only, on
 * the picture's command, and at initialisation it fills the version and legal lines from the
 * running program's version resource.
 */
#include "ToolAboutDialog.h"
#include "ToolResources.h"
#include "winui/WinApp.h"
#include "winui/WinStrings.h"

#include <vector>

namespace tools {

ToolAboutDialog::ToolAboutDialog(ToolKind kind, HINSTANCE resources, HWND owner)
    : WinDialog(resources, kAboutDialog, owner) {
    // Returning true marks the release as handled.
    onMessage(WM_LBUTTONUP, [this](WPARAM, LPARAM, LRESULT&) {
        endDialog(IDOK);
        return true;
    });
    if (kind == ToolKind::mirelda) onCommand(kAboutPicture, [this] { endDialog(IDOK); });
}

void ToolAboutDialog::readVersion(const std::string& programPath, std::string& versionLine, std::string& legalLine) {
    versionLine.clear();
    legalLine.clear();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(programPath.c_str(), &ignored);
    if (size == 0) return;
    std::vector<char> block(size, 0);
    if (!GetFileVersionInfoA(programPath.c_str(), 0, size, block.data())) return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The fixed part is used only if the returned length covers the whole structure; otherwise the
    // version line stays empty.
    if (VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
        length >= sizeof *fixed) {
        versionLine = winui::formatString("Version: %d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS),
                                          LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                                          LOWORD(fixed->dwFileVersionLS));
    }
    // The notice of the first language the resource lists.
    struct Translation { WORD language, codePage; };
    Translation* translations = nullptr;
    // Without at least one translation entry there is no key to look up, so the legal line stays
    // empty.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) || !translations || length < sizeof(Translation))
        return;
    // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\LegalCopyright.
    const std::string key = winui::formatString("\\StringFileInfo\\%04x%04x\\LegalCopyright",
                                                translations[0].language, translations[0].codePage);
    char* notice = nullptr;
    // strnlen bounds the copy by the returned length, so a value without its terminating zero is
    // not read past.
    if (VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&notice), &length) && notice && length > 0)
        legalLine.assign(notice, strnlen(notice, length));
}

bool ToolAboutDialog::onInitDialog() {
    std::string versionLine, legalLine;
    readVersion(winui::WinApp::modulePath(), versionLine, legalLine);
    setItemText(kAboutVersion, versionLine);
    setItemText(kAboutLegal, legalLine);
    return true;
}

}  // namespace tools
