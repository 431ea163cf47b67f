#include "WinLoader.h"

#include <ole2.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Application.h"
#include "Failure.h"
#include "Ref.h"
#include "WinFile.h"

namespace framework {

namespace {
constexpr char kWinLoaderAccess[] = "WinLoader::access";
constexpr int kLongestString = 256;
constexpr int kPaletteEntries = 256;
}  // namespace

const Key WinLoader::access(kWinLoaderAccess);

WinLoader::WinLoader(HINSTANCE instance) : instance_(instance) {}

WinLoader::~WinLoader() {
    if (instanceMapping_) CloseHandle(instanceMapping_);
    if (palette_) DeleteObject(palette_);
    uninitOle();
}

WinLoader* WinLoader::current() { return lookupAs<WinLoader>(Loader::current(), access); }

void* WinLoader::lookup(const Key& key) { return key == access ? this : nullptr; }

char* WinLoader::loadResourceString(int id, char* buffer, int size) {
    if (size <= 0) return buffer;
    if (size > kLongestString) size = kLongestString;
    char text[kLongestString + 1] = {};
    const int n = LoadStringA(instance_, static_cast<UINT>(id), text, kLongestString + 1);
    const int kept = n < size - 1 ? (n > 0 ? n : 0) : size - 1;
    std::memcpy(buffer, text, static_cast<std::size_t>(kept));
    buffer[kept] = '\0';
    return buffer;
}

const char* WinLoader::mapResourceName(const char* name) { return name; }

int WinLoader::mapStringId(int id) { return id + 1000; }

void WinLoader::setProgramFile() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(instance_, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) WinFile::throwLastError();
    Ref<WinFile> file(WinFile::create(path));
    if (Application* app = Application::current()) app->setProgramFile(file.get());
}

void WinLoader::openArguments(int count, char** paths) {
    Application* app = Application::current();
    if (!app) return;
    Ref<File> file;
    try {
        for (int i = 0; i < count; ++i) {
            file.assign(WinFile::create(paths[i]));
            if (!app->openFile(file.get())) break;
        }
    } catch (...) {
        // a document that cannot be opened ends the walk quietly
    }
}

void WinLoader::initOle() {
    if (oleInitialised_) return;
    throwIfFailed(OleInitialize(nullptr));
    oleInitialised_ = 1;
}

void WinLoader::uninitOle() {
    if (!oleInitialised_) return;
    OleUninitialize();
    oleInitialised_ = 0;
}

void WinLoader::loadPalette() {
    if (palette_) return;
    HRSRC found = FindResourceA(instance_, "DEFAULT", "PALETTE");
    if (!found || SizeofResource(instance_, found) < 3 * kPaletteEntries) return;
    HGLOBAL loaded = LoadResource(instance_, found);
    const auto* rgb = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
    if (!rgb) return;
    std::vector<BYTE> block(sizeof(LOGPALETTE) + (kPaletteEntries - 1) * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = kPaletteEntries;
    for (int i = 0; i < kPaletteEntries; ++i)
        logical->palPalEntry[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
    palette_ = CreatePalette(logical);
}

HGLOBAL WinLoader::findResource(const char* name, const char* type) {
    HRSRC found = FindResourceA(instance_, mapResourceName(name), type);
    return found ? LoadResource(instance_, found) : nullptr;
}

HBITMAP WinLoader::loadBitmap(const char* name) {
    HGLOBAL loaded = findResource(name, MAKEINTRESOURCEA(2));  // RT_BITMAP
    const auto* info = static_cast<const BITMAPINFO*>(loaded ? LockResource(loaded) : nullptr);
    if (!info) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    DWORD colours = header.biClrUsed;
    if (colours == 0) colours = header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
    const BYTE* bits = reinterpret_cast<const BYTE*>(info) + header.biSize + colours * sizeof(RGBQUAD);
    HDC screen = GetDC(nullptr);
    HPALETTE previous = nullptr;
    if (palette_) {
        previous = SelectPalette(screen, palette_, FALSE);
        RealizePalette(screen);
    }
    HBITMAP bitmap = CreateDIBitmap(screen, &header, CBM_INIT, bits, info, DIB_RGB_COLORS);
    if (previous) SelectPalette(screen, previous, FALSE);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

HCURSOR WinLoader::loadCursor(const char* name) {
    const char* mapped = mapResourceName(name);
    if (HCURSOR own = static_cast<HCURSOR>(LoadImageA(instance_, mapped, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED)))
        return own;
    return static_cast<HCURSOR>(LoadImageA(nullptr, mapped, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HICON WinLoader::loadIcon(const char* name) {
    const char* mapped = mapResourceName(name);
    if (HICON own = static_cast<HICON>(LoadImageA(instance_, mapped, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED)))
        return own;
    return static_cast<HICON>(LoadImageA(nullptr, mapped, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HMENU WinLoader::loadMenu(const char* name) {
    const char* mapped = mapResourceName(name);
    if (HMENU menu = LoadMenuA(instance_, mapped)) return menu;
    return LoadMenuA(nullptr, mapped);
}

HACCEL WinLoader::loadAccelerators(const char* name) {
    const char* mapped = mapResourceName(name);
    if (HACCEL table = LoadAcceleratorsA(instance_, mapped)) return table;
    return LoadAcceleratorsA(nullptr, mapped);
}

int WinLoader::windowsVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return 0;
    return static_cast<int>(info.dwMajorVersion * 256 + info.dwMinorVersion);
}

int WinLoader::platform() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return 0;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return 2;
    return info.dwMajorVersion > 3 ? 1 : 0;
}

int WinLoader::run() {
    Application* app = Application::current();
    if (!app) return -1;
    try {
        loadPalette();
        setProgramFile();
        const int n = app->processArguments(__argc, __argv);
        if (n < __argc) openArguments(__argc - n, __argv + 1);
    } catch (int code) {
        return code == kCancelled ? 0 : -1;  // 1: a start handed over to the running instance
    } catch (...) {
        return -1;
    }
    int result = -1;
    try {
        result = app->run();
    } catch (...) {
        result = -1;
    }
    try {
        app->terminateOnce();
    } catch (...) {
        if (result == 0) result = -1;
    }
    return result;
}

}  // namespace framework
