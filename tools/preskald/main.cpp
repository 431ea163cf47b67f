// Program entry of preskald: the tool skeleton with preskald's resources.
#include "ToolApp.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    tools::ToolPlatform platform;
    tools::ToolApp app(tools::ToolKind::preskald, platform, nullptr);
    app.initInstance();
    return 0;
}
