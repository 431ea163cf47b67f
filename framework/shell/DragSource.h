// Offering the program's own objects to other programs by OLE drag and drop:
// files and picture groups (as CF_HDROP with the private grouping
// "Lumbrix::DCFMap"), or one shortcut as a virtual ".LNK" file
// ("FileGroupDescriptor" with "FileContents").  The data object's formats are
// global memory blocks owned by the object until everybody has released it.
//
// User-interface thread: the drag runs modally inside DoDragDrop.  Operation
// codes answered: 2 copy, 1 move, 4 link, 0 none.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>

#include <cstdint>

#include "ComObject.h"
#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"

namespace framework {

class WinDataObject;
class WinShortcut;

// Defined with the other keys of the area; nothing answers it.
struct DragSource {
    static const Key access;
};

// The provider of one format: a global block, freed when the provider goes.
class GlobalBlockProvider : public virtual Object {
public:
    GlobalBlockProvider(HGLOBAL block, WinDataObject* owner) : block_(block), owner_(owner) {}
    ~GlobalBlockProvider() override;

    // The block, with the data object as the medium's release object (one
    // added reference), so a receiver's ReleaseStgMedium never frees it.
    HRESULT getData(STGMEDIUM* medium);
    HRESULT getDataHere(STGMEDIUM* medium);
    int queryGetData() { return 1; }

    HGLOBAL block() const { return block_; }

private:
    HGLOBAL block_;
    WinDataObject* owner_;
};

class WinDataObject final : public ComObject<IDataObject> {
public:
    struct Entry {
        FORMATETC format;
        Ref<GlobalBlockProvider> provider;
        bool operator==(const Entry& other) const { return provider == other.provider; }
    };

    WinDataObject() : ComObject<IDataObject>(com::kDataObject) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** out) override;

    List<Entry>& entries() { return entries_; }

private:
    // The entry of the same format and aspect sharing a medium type whose
    // provider has the data; null when there is none.
    Entry* find(const FORMATETC* format);

    List<Entry> entries_;
};

class WinFormatEnumerator final : public ComObject<IEnumFORMATETC> {
public:
    WinFormatEnumerator(WinDataObject* data, ULONG position)
        : ComObject<IEnumFORMATETC>(com::kEnumFormatEtc), data_(data), position_(position) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override;

private:
    Ref<WinDataObject> data_;
    ULONG position_;
};

class WinDropSource final : public ComObject<IDropSource> {
public:
    explicit WinDropSource(void* owner) : ComObject<IDropSource>(com::kDropSource), owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

    void* owner() const { return owner_; }

private:
    void* owner_;  // the caller's value, kept for it
};

// Adds `block` under `format`: {format, no device, aspect, index -1, global
// memory}.  The data object owns the block from here on; when the provider
// cannot be made the block is freed and kNoMemory thrown.
void addGlobalFormat(CLIPFORMAT format, DWORD aspect, HGLOBAL block, WinDataObject& data);

// A fresh data object of the files among `objects`: a DCFObject gives its
// main file (map byte 1) and then its others (2), a File itself (0); other
// objects are passed over.  Throws kCancelled when there is no file,
// kNoMemory.
WinDataObject* objectDragData(List<Ref<Object>>& objects);
// A fresh data object offering `shortcut` as a ".LNK" file.  Throws
// kCleanedUp when the descriptor cannot be added, kNoMemory.
WinDataObject* shortcutDragData(WinShortcut& shortcut);

// Drags `objects` (copy, move or link offered) and answers the operation
// the target chose.  kCancelled when nothing can be dragged or the user
// cancels; a failed drag's HRESULT as a long.
int dragObjects(void* owner, List<Ref<Object>>& objects);
// Drags `shortcut` (move or link offered).
int dragShortcut(void* owner, WinShortcut& shortcut);

}  // namespace framework
