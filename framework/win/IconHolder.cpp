/*
 * Builds an IconHolder for an icon resource. It asks WinIcon::load first, then tries a shared
 * LoadImageA of the plain name from the loader's instance or the program's module. The icon goes
 * to a new holder, and any failure or exception gives null.
 */
#include "IconHolder.h"

#include <windows.h>

#include <new>

#include "WinLoader.h"

namespace framework {

Object* createIconHolder(const char* name) {
    try {
        // WinIcon::load looks under the mapped name.
        Fresh<WinIcon> icon(WinIcon::load(name));
        if (!icon) {
            WinLoader* loader = WinLoader::current();
            HINSTANCE instance = loader ? loader->instance() : GetModuleHandleA(nullptr);
            if (HICON plain = static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED)))
                icon.reset(new (std::nothrow) WinIcon(plain));
        }
        if (!icon) return nullptr;
        auto* holder = new (std::nothrow) IconHolder(icon.get());
        if (!holder) return nullptr;
        // The icon is released only after the holder exists, so when the holder allocation fails
        // the icon stays with the Fresh wrapper.
        icon.release();  // the holder holds it now
        return holder;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace framework
