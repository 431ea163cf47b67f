// The About box (template 300): the program's file version and legal
// notice from its version resource.  It closes on the usual close, on a
// left-button release anywhere on it, and in mirelda on a click on the
// picture.  Runs modally on the main dialog's thread.
#pragma once

#include "ToolKind.h"
#include "winui/WinDialog.h"

#include <string>

namespace tools {

class ToolAboutDialog : public winui::WinDialog {
public:
    ToolAboutDialog(ToolKind kind, HINSTANCE resources, HWND owner);

    // "Version: a.b.c.d" and the legal notice of `programPath`'s version
    // resource; empty texts when it has none.
    static void readVersion(const std::string& programPath, std::string& versionLine, std::string& legalLine);

protected:
    bool onInitDialog() override;
};

}  // namespace tools
