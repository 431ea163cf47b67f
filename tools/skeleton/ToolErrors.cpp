/*
 * Shows the tool's error messages. A fixed table maps each error code to an icon and, for each
 * kind (preskald and mirelda), a caption format and a text resource. showToolError looks the code
 * up, fills the caption with the product name, and shows text and caption through the platform's
 * message box.
 */
#include "ToolErrors.h"
#include "ToolResources.h"
#include "winui/WinStrings.h"

namespace tools {

namespace {

// One row per code; showToolError picks the caption and text columns by kind.
struct ErrorRow {
    int code;
    const char* preskaldCaption;
    const char* mireldaCaption;
    unsigned preskaldText;
    unsigned mireldaText;
    UINT icon;
};

// Code 2's text is assembled around the file name instead (see below).
constexpr ErrorRow kErrorTable[] = {
    {kErrUnsupportedFile, "%s (E002)", "%s (E002)", kStrUnsupportedFile, kStrUnsupportedFile, MB_ICONEXCLAMATION},
    {kErrNoMemory, "%s (E003)", "%s (E003)", kStrNoMemory, kStrNoMemory, MB_ICONSTOP},
    {kErrWriteProtected, "%s (E011)", "%s (E011)", kStrWriteProtected, kStrWriteProtected, MB_ICONEXCLAMATION},
    {kErrFatal, "%s (E012)", "%s (E012)", kStrAborted, kStrAborted, MB_ICONSTOP},
    {kErrOutputNotWritable, "%s (E020)", "%s (E013)", kStrCompressNotWritable, kStrExtractNotWritable,
     MB_ICONEXCLAMATION},
    {kErrNoOutputName, "%s (E021)", "%s (E014)", kStrCompressNoName, kStrExtractNoName, MB_ICONEXCLAMATION},
    {kErrDiskFull, "%s (E001)", "%s (E015)", kStrCompressDiskFull, kStrExtractDiskFull, MB_ICONEXCLAMATION},
    {kErrCancelled, "%s (E016)", "%s (E016)", kStrCompressCancelled, kStrExtractCancelled, MB_ICONINFORMATION},
    {kErrFileList, "%s (E201)", "%s (E201)", kStrFileListError, kStrFileListError, MB_ICONEXCLAMATION},
    {kErrBusy, "%s (E202)", "%s (E202)", kStrBusy, kStrBusy, MB_ICONEXCLAMATION},
};

}  // namespace

bool showToolError(ToolKind kind, HINSTANCE resources, ToolPlatform& platform, HWND owner, int code,
                   const std::string& fileName) {
    for (const ErrorRow& row : kErrorTable) {
        if (row.code != code) continue;
        // Any kind other than preskald takes the mirelda columns.
        const bool preskald = kind == ToolKind::preskald;
        const std::string product = winui::loadString(resources, kStrProductName);
        // The format's "%s" takes the product name: kErrOutputNotWritable's caption is the name
        // followed by " (E020)" for preskald and " (E013)" for mirelda.
        const std::string caption =
            winui::formatString(preskald ? row.preskaldCaption : row.mireldaCaption, product.c_str());
        std::string text = winui::loadString(resources, preskald ? row.preskaldText : row.mireldaText);
        // The E002 text is the lead text, then the file name, then the message.
        if (code == kErrUnsupportedFile) text = winui::loadString(resources, kStrFileLead) + fileName + text;
        platform.messageBox(owner, text, caption, MB_OK | row.icon);
        return true;
    }
    // A code with no row shows nothing and returns false.
    return false;
}

}  // namespace tools
