/*
 * Wraps one shell link COM object behind the Shortcut interface. renew releases any link and makes
 * a new one, and setTarget, load, loadFromBytes and setIdList each start with it. check releases
 * the link on any negative result before throwing it, so after a failed call link_ is null and
 * target and targetPath answer nothing. The byte forms go through the link's IPersistStream on an
 * in-memory stream, the file forms through IPersistFile.
 */
#include "WinShortcut.h"

#include <cstring>
#include <new>

#include "Failure.h"
#include "FileFacts.h"
#include "WinFile.h"

namespace framework {

namespace {

constexpr char kWinShortcutAccess[] = "WinShortcut::access";

// The shell's link object and the interfaces asked of it.
constexpr GUID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kPersistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr DWORD kResolveWithoutUi = 1;  // SLR_NO_UI

// Releases a COM interface when the scope ends.
template <class T>
struct ComHold {
    T* p = nullptr;
    ~ComHold() {
        if (p) p->Release();
    }
    void** out() { return reinterpret_cast<void**>(&p); }
};

void widePath(File& file, WCHAR (&wide)[MAX_PATH]) {
    const char* path = pathOfFile(file);
    wide[0] = 0;
    // A path that cannot be converted or is too long fails with kBadName; load calls this before
    // renewing the link.
    if (!path || !MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH)) fail(kBadName);
}

}  // namespace

const Key WinShortcut::access(kWinShortcutAccess);

WinShortcut::~WinShortcut() { dropLink(); }

void WinShortcut::dropLink() {
    if (!link_) return;
    link_->Release();
    link_ = nullptr;
}

void WinShortcut::renew() {
    dropLink();
    void* made = nullptr;
    const HRESULT result = CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, kShellLinkA, &made);
    if (FAILED(result)) throw static_cast<long>(result);
    link_ = static_cast<IShellLinkA*>(made);
}

long WinShortcut::check(long result) {
    // Only a negative value, a failed HRESULT, drops the link; success codes such as S_FALSE are
    // passed back.
    if (result < 0) {
        dropLink();
        throw result;
    }
    return result;
}

IPersistFile* WinShortcut::persistFile() {
    void* persist = nullptr;
    check(link_->QueryInterface(kPersistFile, &persist));
    return static_cast<IPersistFile*>(persist);
}

File* WinShortcut::target() {
    if (!link_) return nullptr;
    // Resolve runs first and may find a moved target again; any failure answers null instead of
    // throwing.
    if (FAILED(link_->Resolve(nullptr, kResolveWithoutUi))) return nullptr;
    char path[MAX_PATH] = {};
    if (FAILED(link_->GetPath(path, MAX_PATH, nullptr, 0)) || !path[0]) return nullptr;
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return nullptr;  // the target has gone
    return WinFile::create(path);
}

long WinShortcut::setTarget(File* file) {
    renew();
    const char* path = file ? pathOfFile(*file) : nullptr;
    return check(link_->SetPath(path ? path : ""));
}

void WinShortcut::targetPath(HeapBuffer& buffer) {
    buffer.free();
    if (!link_) return;
    char path[MAX_PATH] = {};
    if (FAILED(link_->GetPath(path, MAX_PATH, nullptr, 0))) return;
    path[MAX_PATH - 1] = 0;
    const auto length = static_cast<std::int32_t>(std::strlen(path));
    // length + 1 keeps the NUL inside the buffer.
    buffer.allocate(length + 1);
    std::memcpy(buffer.data(), path, static_cast<std::size_t>(length) + 1);
}

void WinShortcut::load(File& file) {
    WCHAR wide[MAX_PATH];
    widePath(file, wide);
    renew();
    ComHold<IPersistFile> persist;
    persist.p = persistFile();
    // The link was renewed first, so a failed Load leaves no link at all.
    check(persist.p->Load(wide, STGM_SIMPLE | STGM_READ));
}

void WinShortcut::save(File& file) {
    if (!link_) return;
    WCHAR wide[MAX_PATH];
    widePath(file, wide);
    ComHold<IPersistFile> persist;
    persist.p = persistFile();
    // TRUE makes the file the link's current file; SaveCompleted then ends the save.
    check(persist.p->Save(wide, TRUE));
    check(persist.p->SaveCompleted(nullptr));
}

HGLOBAL WinShortcut::saveToGlobal(std::uint32_t& size) {
    size = 0;
    if (!link_) renew();  // a shortcut that was never given a target: an empty link
    ComHold<IPersistStream> persist;
    check(link_->QueryInterface(kPersistStream, persist.out()));
    ComHold<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, FALSE, &stream.p))) fail(kNoMemory);
    // The stream does not free its memory: whatever happens, the block is ours.
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    const bool saved = SUCCEEDED(persist.p->Save(stream.p, FALSE)) &&
                       SUCCEEDED(stream.p->Seek(zero, STREAM_SEEK_CUR, &position));
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(stream.p, &block);
    // The block may be larger than the data, so the position, not GlobalSize, gives the size;
    // above 0x7FFFFFFF or beyond the block it is refused.
    if (!saved || !block || position.QuadPart > 0x7FFFFFFFu || position.QuadPart > GlobalSize(block)) {
        if (block) GlobalFree(block);
        fail(kNoMemory);
    }
    size = static_cast<std::uint32_t>(position.QuadPart);
    return block;
}

void WinShortcut::saveToBytes(HeapBuffer& buffer) {
    std::uint32_t size = 0;
    HGLOBAL block = saveToGlobal(size);
    struct Free {
        HGLOBAL h;
        ~Free() { GlobalFree(h); }
    } freeBlock{block};
    const void* bytes = GlobalLock(block);
    if (!bytes) fail(kNoMemory);
    try {
        buffer.allocate(static_cast<std::int32_t>(size));
    } catch (int) {
        GlobalUnlock(block);
        // Allocation failures are ints; the block is unlocked before rethrowing, and freeBlock
        // frees it.
        throw;
    }
    if (size) std::memcpy(buffer.data(), bytes, size);
    GlobalUnlock(block);
}

void WinShortcut::loadFromBytes(const std::uint8_t* bytes, std::uint32_t size) {
    renew();
    if (!bytes || size == 0) return;
    ComHold<IPersistStream> persist;
    check(link_->QueryInterface(kPersistStream, persist.out()));
    ComHold<IStream> stream;
    // TRUE: the stream frees its own memory when it is released at the end of the scope.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream.p))) fail(kNoMemory);
    ULONG written = 0;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER length{};
    length.QuadPart = size;
    // Writes every byte, rewinds, and sets the size so Load reads exactly these bytes; any failing
    // step throws kNoMemory and leaves the renewed, empty link.
    if (FAILED(stream.p->Write(bytes, size, &written)) || written != size ||
        FAILED(stream.p->Seek(zero, STREAM_SEEK_SET, nullptr)) || FAILED(stream.p->SetSize(length)) ||
        FAILED(persist.p->Load(stream.p)))
        fail(kNoMemory);
}

ITEMIDLIST* WinShortcut::idList() {
    if (!link_) return nullptr;
    ITEMIDLIST* list = nullptr;
    check(link_->GetIDList(&list));
    return list;
}

void WinShortcut::setIdList(const ITEMIDLIST* list) {
    renew();
    check(link_->SetIDList(list));
}

void* WinShortcut::lookup(const Key& key) {
    if (key == access) return this;
    return Shortcut::lookup(key);
}

}  // namespace framework
