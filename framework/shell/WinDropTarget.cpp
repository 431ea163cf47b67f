/*
 * Turns OLE drag-and-drop calls into calls on the program's drop handler. DragEnter reads the
 * CF_HDROP paths into files_ and a kind (files, folders, mixed or nothing). DragEnter, DragOver
 * and Drop all go through chooseEffect, which enters, re-asks or leaves the handler found through
 * the route and maps its answer bits to a drop effect. Drop decodes the data into items (files,
 * DroppedFiles with display names, picture groups) and hands them to the handler. Drop and
 * DragLeave then reset handler_, answer_, files_ and kind_.
 */
#include "WinDropTarget.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ContainerWindow.h"
#include "DCFObject.h"
#include "Failure.h"
#include "StgMediumHolder.h"
#include "WinFile.h"
#include "WinWindow.h"

namespace framework {

namespace {

constexpr char kDropTargetAccess[] = "DropTarget::access";
constexpr char kDroppedFileName[] = "DroppedFile::name";

// The one program-wide handler finder; setDropHandlerRoute swaps it and currentDropHandler calls
// it.
DropHandlerRoute route = nullptr;

// Registering an already registered name answers the same number, so each call finds the format
// the source registered.
CLIPFORMAT registeredFormat(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name)); }

// Little-endian, byte by byte, so no alignment is needed: bytes 01 00 00 00 read as 1.
std::uint32_t readU32(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The paths of a DROPFILES block, read only inside its `size` bytes; false
// when the block is malformed (an offset outside it, a name or the list not
// ended inside it, a path too long for the file system).
bool readDropPaths(const unsigned char* bytes, std::size_t size, std::vector<std::string>& paths) {
    paths.clear();
    // The DROPFILES header: the offset of the name list at byte 0, the wide flag at byte 16.
    constexpr std::size_t kHeader = 20;
    if (!bytes || size < kHeader) return false;
    const std::uint64_t offset = readU32(bytes);
    const bool wide = readU32(bytes + 16) != 0;
    // The list must start after the header and inside the block: offset 20 with size 20 is
    // refused.
    if (offset < kHeader || offset >= size) return false;
    std::size_t at = static_cast<std::size_t>(offset);
    for (;;) {
        if (wide) {
            std::size_t end = at;
            while (end + 1 < size && (bytes[end] | bytes[end + 1]) != 0) end += 2;
            if (end + 1 >= size) return false;  // not ended inside the block
            if (end == at) return true;          // the empty name ends the list
            const std::size_t units = (end - at) / 2;
            std::vector<WCHAR> name(units);
            std::memcpy(name.data(), bytes + at, units * 2);
            char path[MAX_PATH];
            // Converts to the ANSI code page into at most MAX_PATH - 1 bytes; a name that does not
            // fit or cannot be converted answers 0 and fails the whole block.
            const int length = WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(units), path, MAX_PATH - 1,
                                                   nullptr, nullptr);
            if (length <= 0) return false;
            paths.emplace_back(path, static_cast<std::size_t>(length));
            at = end + 2;
        } else {
            // The NUL is searched only in the bytes left, so a name running off the block is
            // refused.
            const void* nul = std::memchr(bytes + at, 0, size - at);
            if (!nul) return false;
            const std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes) - at;
            if (length == 0) return true;
            if (length >= MAX_PATH) return false;
            paths.emplace_back(reinterpret_cast<const char*>(bytes + at), length);
            at += length + 1;
        }
    }
}

// The file list of `data`'s CF_HDROP: S_OK with the paths, another success
// code when there is none, a failure as it came.
HRESULT dropPaths(IDataObject* data, std::vector<std::string>& paths) {
    // The lock is declared after the holder, so on return the block is unlocked before the medium
    // is freed.
    StgMediumHolder hdrop;
    const HRESULT result = hdrop.get(data, CF_HDROP);
    if (result != S_OK) return result;
    LockedBlock block(hdrop);
    // A malformed block answers S_FALSE, the same as no file list, so callers treat it as nothing
    // dropped.
    return readDropPaths(block.bytes(), block.size(), paths) ? S_OK : S_FALSE;
}

// The next name of a name block at `at`, within its size; E_UNEXPECTED (as a
// long) for an empty name or one that the block cuts off.
std::string nextName(const LockedBlock& block, bool wide, std::size_t& at) {
    const unsigned char* bytes = block.bytes();
    const std::size_t size = block.size();
    if (!wide) {
        // An `at` at or past the end, as after the last name of a block with fewer names than
        // paths, throws without searching.
        const void* nul = at < size ? std::memchr(bytes + at, 0, size - at) : nullptr;
        if (!nul) throw static_cast<long>(E_UNEXPECTED);
        const std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes) - at;
        if (length == 0) throw static_cast<long>(E_UNEXPECTED);
        std::string name(reinterpret_cast<const char*>(bytes + at), length);
        at += length + 1;
        return name;
    }
    std::size_t end = at;
    while (end + 1 < size && (bytes[end] | bytes[end + 1]) != 0) end += 2;
    if (end + 1 >= size || end == at) throw static_cast<long>(E_UNEXPECTED);
    const std::size_t units = (end - at) / 2;
    std::vector<WCHAR> wideName(units);
    std::memcpy(wideName.data(), bytes + at, units * 2);
    char name[MAX_PATH];
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wideName.data(), static_cast<int>(units), name, MAX_PATH - 1, nullptr, nullptr);
    if (length <= 0) throw static_cast<long>(E_UNEXPECTED);
    at = end + 2;
    return std::string(name, static_cast<std::size_t>(length));
}

// Groups the items by the picture map: 0 a plain file (closing any group), 1
// the main file of a new group, anything else a further file of the open
// group.  The map is read only as far as it goes and as the list goes.
void applyPictureMap(IDataObject* data, RefArray<Object>& items) {
    StgMediumHolder map;
    if (map.get(data, registeredFormat("Lumbrix::DCFMap")) != S_OK) return;  // absent or refused: no groups
    LockedBlock block(map);
    DCFObject* open = nullptr;
    int i = 0;
    // Each map byte describes the item at i; i does not advance when a file joins the open group,
    // because removeAt moves the next item into slot i. Example: map 1, 2, 0 over A, B, C gives a
    // group of A holding B, then C, leaving two items.
    for (std::size_t b = 0; b < block.size() && i < items.count(); ++b) {
        const unsigned char role = block.bytes()[b];
        File* file = lookupAs<File>(items.at(i).get(), File::self);
        if (role == 0) {
            open = nullptr;
            ++i;
        } else if (role == 1) {
            Ref<DCFObject> group(DCFObject::forFile(file));
            // The group takes the item's place, so it keeps the main file's position.
            items.at(i) = Ref<Object>(group.get());
            open = group.get();
            ++i;
        } else if (open) {
            open->add(file);
            items.removeAt(i);
        } else {
            ++i;
        }
    }
}

}  // namespace

const Key DropTarget::access(kDropTargetAccess);
const Key DroppedFile::name(kDroppedFileName);

// Answers no bits: no accept bit and no kFinal, so a handler that does not override this is asked
// again on every move and accepts nothing.
int DropTarget::over(Point, int) { return 0; }
void DropTarget::leave() {}

DropHandlerRoute setDropHandlerRoute(DropHandlerRoute next) {
    const DropHandlerRoute previous = route;
    route = next;
    return previous;
}

DropTarget* currentDropHandler() { return route ? route() : nullptr; }

DroppedFile::DroppedFile(File* file, const char* displayName) : file_(file) {
    const std::size_t length = displayName ? std::strlen(displayName) : 0;
    // A null or empty displayName still gets a one-byte empty string, so the name key never looks
    // up null.
    name_ = throwIfNull(new (std::nothrow) char[length + 1]);
    if (length) std::memcpy(name_, displayName, length);
    name_[length] = 0;
}

DroppedFile::~DroppedFile() { delete[] name_; }

void* DroppedFile::lookup(const Key& key) {
    if (key == name) return name_;
    return file_ ? file_->lookup(key) : nullptr;
}

WinDropTarget::WinDropTarget() : ComObject<IDropTarget>(com::kDropTarget) {}

void* WinDropTarget::lookup(const Key& key) {
    if (key == Window::attachment) return static_cast<WindowItem*>(this);
    return nullptr;
}

namespace {
HWND nativeWindowOf(Object* window) {
    auto* frame = lookupAs<WinWindow>(window, WinWindow::access);
    return frame ? frame->handle() : nullptr;
}
}  // namespace

void WinDropTarget::windowOpened(Window* window) {
    window_ = window;
    throwIfFailed(RegisterDragDrop(nativeWindowOf(window), this));
}

void WinDropTarget::windowClosed(Window* window) {
    if (HWND handle = nativeWindowOf(window)) RevokeDragDrop(handle);
    window_ = nullptr;
}

DropTarget* WinDropTarget::findHandler() {
    // The route is consulted only while the container's native window exists and is enabled;
    // otherwise no handler.
    Object* container = lookupAs<ContainerWindow>(window_, ContainerWindow::self);
    HWND handle = nativeWindowOf(container);
    if (!handle || !IsWindowEnabled(handle)) return nullptr;
    return currentDropHandler();
}

void WinDropTarget::leaveHandler() {
    if (handler_) {
        try {
            handler_->leave();
        } catch (...) {
            // a handler that fails to leave is gone all the same
        }
    }
    handler_ = nullptr;
    answer_ = DropTarget::kFinal;
}

void WinDropTarget::readKind(IDataObject* data) {
    // Each path moves the kind: directories toward kFolders, files toward kFiles, both or an
    // unreadable path to kMixed. Example: a folder gives kFolders, then a file gives kMixed.
    kind_ = DropTarget::kNothing;
    files_.clear();
    std::vector<std::string> paths;
    if (dropPaths(data, paths) != S_OK) return;
    for (const std::string& path : paths) {
        files_.append(Ref<File>(WinFile::create(path.c_str())));
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            kind_ = DropTarget::kMixed;
        else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            kind_ = kind_ == DropTarget::kFiles || kind_ == DropTarget::kMixed ? DropTarget::kMixed : DropTarget::kFolders;
        else
            kind_ = kind_ == DropTarget::kFolders || kind_ == DropTarget::kMixed ? DropTarget::kMixed : DropTarget::kFiles;
    }
}

void WinDropTarget::chooseEffect(DWORD keyState, POINTL point, DWORD* effect, bool mayEnter) {
    const DWORD offered = *effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE);  // links are never taken
    try {
        // With neither copy nor move offered, or nothing usable dragged, the candidate is null,
        // which makes the current handler leave.
        DropTarget* candidate = offered && kind_ != DropTarget::kNothing ? findHandler() : nullptr;
        // A new candidate is entered only when mayEnter is true; a null one is never entered.
        if (candidate != handler_) {
            leaveHandler();
            if (mayEnter && candidate) {
                answer_ = candidate->enter(kind_, files_);
                handler_ = candidate;
            }
        } else if (handler_ && !(answer_ & DropTarget::kFinal)) {
            answer_ = handler_->over(Point(point.x, point.y), kind_);
        }
    } catch (...) {
        *effect = DROPEFFECT_NONE;
        return;
    }
    DWORD allowed = 0;
    if (answer_ & DropTarget::kAcceptMove) allowed |= DROPEFFECT_MOVE;
    if (answer_ & DropTarget::kAcceptCopy) allowed |= DROPEFFECT_COPY;
    DWORD chosen = allowed & offered;
    // Both allowed and offered: Ctrl picks copy, then Shift picks move, then the handler's
    // preference; without one both bits stay set.
    if (chosen == (DROPEFFECT_COPY | DROPEFFECT_MOVE)) {
        if (keyState & MK_CONTROL)
            chosen = DROPEFFECT_COPY;
        else if (keyState & MK_SHIFT)
            chosen = DROPEFFECT_MOVE;
        else if (answer_ & DropTarget::kPreferCopy)
            chosen = DROPEFFECT_COPY;
        else if (answer_ & DropTarget::kPreferMove)
            chosen = DROPEFFECT_MOVE;
    }
    *effect = chosen;
}

HRESULT WinDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    if (!data || !effect) return E_INVALIDARG;
    data->AddRef();
    HRESULT result = S_OK;
    try {
        // A new drag forgets any earlier handler without calling its leave.
        handler_ = nullptr;
        answer_ = DropTarget::kFinal;
        readKind(data);
        chooseEffect(keyState, point, effect, true);
    } catch (...) {
        *effect = DROPEFFECT_NONE;
        result = E_FAIL;
    }
    data->Release();
    return result;
}

HRESULT WinDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    chooseEffect(keyState, point, effect, true);
    return S_OK;
}

HRESULT WinDropTarget::DragLeave() {
    leaveHandler();
    files_.clear();
    kind_ = DropTarget::kNothing;
    return S_OK;
}

bool WinDropTarget::decode(IDataObject* data, RefArray<Object>& items) {
    std::vector<std::string> paths;
    const HRESULT listed = dropPaths(data, paths);
    // A failing data object is thrown as its HRESULT; a success without a list is just false.
    if (FAILED(listed)) throw static_cast<long>(listed);
    if (listed != S_OK) return false;

    // Display names, when the source offers them; a refused block is no block.
    StgMediumHolder names;
    bool wide = false;
    // The narrow map is tried first and the wide one only when that fails; with neither, the block
    // is empty.
    if (names.get(data, registeredFormat("FileNameMap")) != S_OK) {
        wide = names.get(data, registeredFormat("FileNameMapW")) == S_OK;
    }
    LockedBlock nameBlock(names);
    std::size_t at = 0;
    for (const std::string& path : paths) {
        Ref<File> file(WinFile::create(path.c_str()));
        if (nameBlock.bytes()) {
            // One name per path, in order; a block with too few names throws E_UNEXPECTED out of
            // decode.
            const std::string name = nextName(nameBlock, wide, at);
            items.append(Ref<Object>(throwIfNull(new (std::nothrow) DroppedFile(file.get(), name.c_str()))));
        } else {
            items.append(Ref<Object>(file.get()));
        }
    }
    applyPictureMap(data, items);
    return true;
}

HRESULT WinDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    if (!data || !effect) return E_INVALIDARG;
    data->AddRef();
    HRESULT result = E_UNEXPECTED;
    // With mayEnter false the drop can keep or leave the current handler but never enter a new
    // one.
    chooseEffect(keyState, point, effect, false);
    try {
        if (*effect != DROPEFFECT_NONE && handler_) {
            if (window_ && window_->peer()) window_->peer()->bringToFront();
            RefArray<Object> items;
            if (decode(data, items))
                handler_->drop(*effect & DROPEFFECT_COPY ? DropTarget::kCopy : DropTarget::kMove, items);
            // S_OK even when decode finds no file list; without a handler or an effect
            // E_UNEXPECTED stays.
            result = S_OK;
        }
    } catch (...) {
        result = E_UNEXPECTED;
    }
    data->Release();
    // The drag is over: the next one starts with DragEnter.
    handler_ = nullptr;
    answer_ = DropTarget::kFinal;
    files_.clear();
    kind_ = DropTarget::kNothing;
    return result;
}

void attachDropTarget(Window& window) {
    Ref<WinDropTarget> target(throwIfNull(new (std::nothrow) WinDropTarget));
    window.addItem(target.get());
}

}  // namespace framework
