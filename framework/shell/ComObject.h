// Framework objects that are also COM objects: one COM interface on the
// object base, whose reference count is the COM count.  QueryInterface knows
// IUnknown and the one interface the class implements.  COM methods never
// let an exception out; they run on the thread that made the object.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>

#include "Object.h"

namespace framework {

namespace com {
constexpr GUID kUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kEnumFormatEtc = {0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kDropSource = {0x00000121, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}  // namespace com

template <class Interface>
class ComObject : public virtual Object, public Interface {
public:
    explicit ComObject(const GUID& iid) : iid_(iid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, com::kUnknown) || IsEqualGUID(iid, iid_)) *out = static_cast<Interface*>(this);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        addRef(this);
        return static_cast<ULONG>(referenceCount());
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const int count = referenceCount();
        releaseObject(this);  // the last reference destroys the object
        return static_cast<ULONG>(count - 1);
    }

    Interface* comInterface() { return this; }

private:
    GUID iid_;
};

}  // namespace framework
