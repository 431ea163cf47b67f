/*
 * Fills the holder from a data object in two steps, QueryGetData then GetData, and keeps the
 * medium only when it is global memory; release frees it and resets the holder, so a second
 * release does nothing.
 */
#include "StgMediumHolder.h"

namespace framework {

HRESULT StgMediumHolder::get(IDataObject* data, CLIPFORMAT format) {
    release();
    FORMATETC request{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    HRESULT result = data->QueryGetData(&request);
    if (result != S_OK) return result;
    STGMEDIUM medium{};
    result = data->GetData(&request, &medium);
    if (result != S_OK) {
        // A success code other than S_OK may still have filled the medium, so it is freed.
        if (SUCCEEDED(result)) ReleaseStgMedium(&medium);
        return result;
    }
    medium_ = medium;
    held_ = true;
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        // Not what was asked for: as if the format were missing.
        release();
        return DV_E_TYMED;
    }
    return S_OK;
}

void StgMediumHolder::release() {
    if (!held_) return;
    held_ = false;
    ReleaseStgMedium(&medium_);
    medium_ = STGMEDIUM{};
}

}  // namespace framework
