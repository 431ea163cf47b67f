// An icon handed out by the shell: unlike a plain WinIcon, which borrows a
// shared resource icon, it owns its handle and destroys it when it goes.
#pragma once

#include <windows.h>

#include "WinIcon.h"

namespace framework {

class ShellIcon : public WinIcon {
public:
    explicit ShellIcon(HICON icon) : WinIcon(icon) {}
    ~ShellIcon() override { DestroyIcon(icon()); }
};

}  // namespace framework
