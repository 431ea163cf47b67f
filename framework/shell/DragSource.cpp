/*
 * Builds OLE data objects from the program's files, picture groups or one shortcut, and runs the
 * modal drag that offers them to other programs. Each format is a global memory block wrapped in a
 * GlobalBlockProvider, stored as an entry of a WinDataObject; the data object answers a receiver's
 * requests by finding the matching entry and passing the block on. WinFormatEnumerator walks the
 * same entry list through a reference to the data object, and WinDropSource decides from keys and
 * buttons when the drag drops or is cancelled. dragObjects and dragShortcut first build the data
 * object, then hand it to DoDragDrop, and finally turn the chosen effect into an operation code.
 */
#include "DragSource.h"

#include <shlobj.h>

#include <cstring>
#include <new>

#include "DCFObject.h"
#include "Failure.h"
#include "File.h"
#include "FileFacts.h"
#include "WinLoader.h"
#include "WinShortcut.h"

namespace framework {

namespace {

constexpr char kDragSourceAccess[] = "DragSource::access";

// The records other programs read: FORMATETC holds a pointer, DROPFILES none.
#ifndef _WIN64
static_assert(sizeof(FORMATETC) == 20, "a format record is five 32-bit words");
#endif
static_assert(sizeof(DROPFILES) == 20, "the file list begins after the 20-byte header");
// Zero-filled blocks: the unset DROPFILES fields (point, non-client flag) and the list's closing
// NUL need no writes.
constexpr UINT kBlockFlags = GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT;

// The descriptor block: one FILEGROUPDESCRIPTORA item in room for two.
constexpr std::size_t kDescriptorBlockSize = 668;
constexpr std::size_t kDescriptorFlagsAt = 4;
constexpr std::size_t kDescriptorSizeLowAt = 72;
constexpr std::size_t kDescriptorNameAt = 76;
constexpr DWORD kDescriptorFlags = 0x8040;  // FD_LINKUI | FD_FILESIZE

CLIPFORMAT registeredFormat(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name)); }

void writeU32(unsigned char* at, std::uint32_t value) {
    // Little-endian, byte by byte, so the offset need not be aligned.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A block filled by `fill` (bytes, size); kNoMemory when it cannot be had.
template <class Fill>
HGLOBAL makeBlock(std::size_t size, Fill&& fill) {
    // On any failure the block is freed before throwing, so the caller owns nothing unless a
    // handle comes back.
    HGLOBAL block = GlobalAlloc(kBlockFlags, size);
    if (!block) fail(kNoMemory);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    if (!bytes) {
        GlobalFree(block);
        fail(kNoMemory);
    }
    fill(bytes, size);
    GlobalUnlock(block);
    return block;
}

// The DROPFILES block of `paths`: UTF-16 names on the NT family, else ANSI.
HGLOBAL dropFilesBlock(List<const char*>& paths) {
    const bool wide = WinLoader::platform() == 2;
    // Example, ANSI form with two paths "C:\a": 20 header bytes, 5 bytes each, then 2 more, for 42
    // in all; the UTF-16 form counts 10 bytes per path instead, for 42 as well.
    std::size_t size = 20;
    for (int i = 0; i < paths.count(); ++i) {
        const char* path = paths.at(i);
        // With a length of -1 the count includes the path's NUL, so each name ends with its own
        // terminator.
        size += wide ? static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0)) * 2
                     : std::strlen(path) + 1;
    }
    size += 2;  // the list's own NUL (one spare byte in the ANSI form)
    return makeBlock(size, [&](unsigned char* bytes, std::size_t total) {
        // The name list starts right after the header (pFiles 20), and fWide at offset 16 tells
        // the receiver which character form follows.
        writeU32(bytes, 20);
        writeU32(bytes + 16, wide ? 1 : 0);
        std::size_t at = 20;
        for (int i = 0; i < paths.count(); ++i) {
            const char* path = paths.at(i);
            if (wide) {
                const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, reinterpret_cast<WCHAR*>(bytes + at),
                                                      static_cast<int>((total - at) / 2));
                at += static_cast<std::size_t>(units) * 2;
            } else {
                const std::size_t length = std::strlen(path) + 1;
                std::memcpy(bytes + at, path, length);
                at += length;
            }
        }
    });
}

// The descriptor's file name: the display name with ".LNK" unless it ends so.
void descriptorName(const char* display, char (&name)[MAX_PATH]) {
    lstrcpynA(name, display, MAX_PATH);
    const std::size_t length = std::strlen(name);
    // The test is for the last four characters, in any case; a name of exactly four characters
    // counts as not ending in ".LNK".
    const bool endsInLnk = length > 4 && lstrcmpiA(name + length - 4, ".LNK") == 0;
    // The suffix is added only when it and its NUL still fit; otherwise the name stays as it was
    // cut.
    if (!endsInLnk && length + 4 < MAX_PATH) std::memcpy(name + length, ".LNK", 5);
}

int operationOf(DWORD effect) {
    // When several bits are set, copy wins over move and move over link.
    if (effect & DROPEFFECT_COPY) return 2;
    if (effect & DROPEFFECT_MOVE) return 1;
    if (effect & DROPEFFECT_LINK) return 4;
    return 0;
}

int runDrag(void* owner, WinDataObject& data, DWORD offered) {
    Ref<WinDropSource> source(throwIfNull(new (std::nothrow) WinDropSource(owner)));
    DWORD effect = DROPEFFECT_NONE;
    // Runs modally until WinDropSource reports a drop or a cancel; `source` is released when the
    // scope ends.
    const HRESULT result = DoDragDrop(&data, source.get(), offered, &effect);
    // A failure HRESULT is thrown as a long; a cancel becomes kCancelled; only a drop gets as far
    // as the effect.
    if (FAILED(result)) throw static_cast<long>(result);
    if (result == DRAGDROP_S_CANCEL) fail(kCancelled);
    return operationOf(effect);
}

bool sameFormat(const FORMATETC& entry, const FORMATETC& asked) {
    // The medium types are compared as bit sets, because a receiver may ask for several at once
    // and any one shared type matches.
    return entry.cfFormat == asked.cfFormat && entry.dwAspect == asked.dwAspect && (entry.tymed & asked.tymed) != 0;
}

}  // namespace

const Key DragSource::access(kDragSourceAccess);

GlobalBlockProvider::~GlobalBlockProvider() {
    // The block lives exactly as long as the provider, and so as long as the data object's entry
    // holding it.
    if (block_) GlobalFree(block_);
}

HRESULT GlobalBlockProvider::getData(STGMEDIUM* medium) {
    medium->tymed = TYMED_HGLOBAL;
    // Every call hands out this same block; the release object makes the receiver's release drop a
    // reference rather than free it.
    medium->hGlobal = block_;
    medium->pUnkForRelease = owner_;
    owner_->AddRef();
    return S_OK;
}

HRESULT GlobalBlockProvider::getDataHere(STGMEDIUM*) { return E_NOTIMPL; }

WinDataObject::Entry* WinDataObject::find(const FORMATETC* format) {
    if (!format) return nullptr;
    for (int i = 0; i < entries_.count(); ++i) {
        Entry& entry = entries_.at(i);
        // The first entry that matches wins; a null format never matches, so GetData then answers
        // E_INVALIDARG and QueryGetData S_FALSE.
        if (sameFormat(entry.format, *format) && entry.provider->queryGetData()) return &entry;
    }
    return nullptr;
}

HRESULT WinDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    Entry* entry = find(format);
    if (!entry || !medium) return E_INVALIDARG;
    return entry->provider->getData(medium);
}

HRESULT WinDataObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
    Entry* entry = find(format);
    if (!entry || !medium) return E_INVALIDARG;
    return entry->provider->getDataHere(medium);
}

HRESULT WinDataObject::QueryGetData(FORMATETC* format) { return find(format) ? S_OK : S_FALSE; }

HRESULT WinDataObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
    if (!in || !out) return E_INVALIDARG;
    *out = *in;
    // The canonical form is the asked one without a target device.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT WinDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT WinDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Only the formats offered for reading are listed; SetData is not supported.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // The enumerator keeps a reference to this object and starts at the first entry.
    auto* enumerator = new (std::nothrow) WinFormatEnumerator(this, 0);
    if (!enumerator) return E_OUTOFMEMORY;
    enumerator->AddRef();
    *out = enumerator;
    return S_OK;
}

HRESULT WinDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD* connection) {
    if (connection) *connection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT WinDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT WinDataObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT WinFormatEnumerator::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
    List<WinDataObject::Entry>& entries = data_->entries();
    ULONG copied = 0;
    while (copied < count && position_ < static_cast<ULONG>(entries.count())) {
        // A null array is an error only when there is something to copy, so Next(0, null, ...)
        // answers S_OK.
        if (!formats) return E_INVALIDARG;
        formats[copied++] = entries.at(static_cast<int>(position_++)).format;
    }
    if (fetched) *fetched = copied;
    // Example: with two entries and position 1, Next(3) copies one format, reports 1 fetched and
    // answers S_FALSE.
    return copied < count ? S_FALSE : S_OK;
}

HRESULT WinFormatEnumerator::Skip(ULONG count) {
    const auto total = static_cast<ULONG>(data_->entries().count());
    // Example: with 3 entries at position 1, Skip(5) stops at the end (3) and answers S_FALSE;
    // Skip(2) also reaches 3 but answers S_OK.
    if (total - position_ < count) {
        position_ = total;
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

HRESULT WinFormatEnumerator::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT WinFormatEnumerator::Clone(IEnumFORMATETC** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // The copy continues from this enumerator's current position over the same data object.
    auto* copy = new (std::nothrow) WinFormatEnumerator(data_.get(), position_);
    if (!copy) return E_OUTOFMEMORY;
    copy->AddRef();
    *out = copy;
    return S_OK;
}

HRESULT WinDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    if (escapePressed) return DRAGDROP_S_CANCEL;
    // Escape cancels; releasing the left button drops; otherwise the drag goes on.
    return keyState & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
}

HRESULT WinDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

void addGlobalFormat(CLIPFORMAT format, DWORD aspect, HGLOBAL block, WinDataObject& data) {
    auto* provider = new (std::nothrow) GlobalBlockProvider(block, &data);
    if (!provider) {
        GlobalFree(block);
        fail(kNoMemory);
    }
    // The entry takes over the provider's reference; from here on the block is freed with the
    // provider.
    WinDataObject::Entry entry{{format, nullptr, aspect, -1, TYMED_HGLOBAL}, Ref<GlobalBlockProvider>(provider)};
    data.entries().append(entry);  // a failure leaves the provider to the entry, which frees the block
}

WinDataObject* objectDragData(List<Ref<Object>>& objects) {
    Fresh<WinDataObject> data(throwIfNull(new (std::nothrow) WinDataObject));
    List<const char*> paths;
    List<unsigned char> roles;
    bool grouped = false;
    // A file without a path is left out of both lists, so `roles` keeps one byte per name of the
    // CF_HDROP list, in the same order.
    auto add = [&](File* file, unsigned char role) {
        const char* path = file ? pathOfFile(*file) : nullptr;
        if (!path) return;
        paths.append(path);
        roles.append(role);
    };
    for (int i = 0; i < objects.count(); ++i) {
        Object* object = objects.at(i).get();
        if (auto* group = lookupAs<DCFObject>(object, DCFObject::self)) {
            grouped = true;
            add(group->mainFile(), 1);
            for (int k = 0; k < group->count(); ++k)
                if (k != group->mainIndex()) add(group->fileAt(k), 2);
        } else if (auto* file = lookupAs<File>(object, File::self)) {
            add(file, 0);
        }
    }
    if (paths.count() == 0) fail(kCancelled);
    addGlobalFormat(CF_HDROP, DVASPECT_CONTENT, dropFilesBlock(paths), *data);
    if (grouped) {
        // The map is added only when a group was seen; a plain file selection offers CF_HDROP
        // alone.
        HGLOBAL map = makeBlock(static_cast<std::size_t>(roles.count()), [&](unsigned char* bytes, std::size_t) {
            for (int i = 0; i < roles.count(); ++i) bytes[i] = roles.at(i);
        });
        addGlobalFormat(registeredFormat("Lumbrix::DCFMap"), DVASPECT_CONTENT, map, *data);
    }
    // The data object leaves the Fresh holder only once every format has been added, so any
    // failure before this frees it.
    return data.release();
}

WinDataObject* shortcutDragData(WinShortcut& shortcut) {
    Fresh<WinDataObject> data(throwIfNull(new (std::nothrow) WinDataObject));
    std::uint32_t linkSize = 0;
    // Until the FileContents entry takes over `link`, a failure has to free it here.
    HGLOBAL link = shortcut.saveToGlobal(linkSize);
    try {
        char name[MAX_PATH];
        descriptorName(shortcut.name(), name);
        HGLOBAL descriptor = makeBlock(kDescriptorBlockSize, [&](unsigned char* bytes, std::size_t) {
            // One item (cItems 1), with its flags, the low half of its size and the name at their
            // offsets in the descriptor.
            writeU32(bytes, 1);
            writeU32(bytes + kDescriptorFlagsAt, kDescriptorFlags);
            writeU32(bytes + kDescriptorSizeLowAt, linkSize);
            std::memcpy(bytes + kDescriptorNameAt, name, std::strlen(name) + 1);
        });
        addGlobalFormat(registeredFormat("FileGroupDescriptor"), DVASPECT_CONTENT, descriptor, *data);
    } catch (int) {
        GlobalFree(link);
        fail(kCleanedUp);
    }
    // Added after the descriptor; a failure inside addGlobalFormat frees `link` there.
    addGlobalFormat(registeredFormat("FileContents"), DVASPECT_CONTENT, link, *data);
    return data.release();
}

int dragObjects(void* owner, List<Ref<Object>>& objects) {
    // The Ref keeps the data object alive through the drag; a receiver may keep its own references
    // after the drag is over.
    Ref<WinDataObject> data(objectDragData(objects));
    return runDrag(owner, *data, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}

int dragShortcut(void* owner, WinShortcut& shortcut) {
    Ref<WinDataObject> data(shortcutDragData(shortcut));
    // Copy is not offered for a shortcut; the user may only move it or make a link.
    return runDrag(owner, *data, DROPEFFECT_MOVE | DROPEFFECT_LINK);
}

}  // namespace framework
