// Program entry of mirelda: the tool skeleton with mirelda's resources.
#include "ToolApp.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    tools::ToolPlatform platform;
    tools::ToolApp app(tools::ToolKind::mirelda, platform);
    app.initInstance();
    return 0;
}
