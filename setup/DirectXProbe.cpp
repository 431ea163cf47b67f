/*
 * Decides the installed DirectX level by running a fixed table of checks in order through a
 * DirectXComponents object. It answers the level code tied to the first check that fails, or kDx81
 * when all of them pass. SystemDirectX carries out each check against Windows and keeps DLL
 * handles, entry points and DirectDraw objects in a private State, so later checks can use what
 * earlier ones made. Its destructor releases those objects and frees the modules. The checks must
 * run in table order: several read fields that only an earlier check fills in, and each answers
 * false rather than failing when such a field is still null.
 */
#include "DirectXProbe.h"

#include <windows.h>
#include <objbase.h>
#include <ddraw.h>
#include <dmusicc.h>

#include <cstdio>
#include <cstring>

namespace kvistool {

// True only for the ten DxLevel codes, so KVGetDXVersion stores 0 for anything else; e.g. 0x400
// lies between kDx3 and kDx5 yet is refused.
bool isDxLevel(std::int32_t code) {
    switch (code) {
    case kDxNone: case kDx1: case kDx2: case kDx3: case kDx5:
    case kDx6: case kDx61: case kDx7: case kDx8: case kDx81:
        return true;
    default:
        return false;
    }
}

namespace {

// One row of the probe: the check to run, the level code answered when that check fails, and the
// trace text written then.
struct ProbeStep {
    DxStep step;
    std::int32_t codeOnFailure;
    const char* text;
};

// Rows must follow DxStep order; e.g. a missing DDS4 answers kDx5 and a missing DirectMusic
// answers kDx6. The array is sized by kDxStepCount, so a row left out would be zero-filled, with a
// null text, rather than refused by the compiler.
constexpr ProbeStep kSteps[kDxStepCount] = {
    {DxStep::LoadDirectDraw, kDxNone, "Couldn't LoadLibrary DDraw"},
    {DxStep::FindDirectDrawCreate, kDxNone, "Couldn't GetProcAddress DirectDrawCreate"},
    {DxStep::CreateDirectDraw, kDxNone, "Couldn't create DDraw"},
    {DxStep::QueryDirectDraw2, kDx1, "Couldn't QI DDraw2"},
    {DxStep::LoadDirectInput, kDx2, "Couldn't LoadLibrary DInput"},
    {DxStep::FindDirectInputCreate, kDx2, "Couldn't GetProcAddress DInputCreate"},
    {DxStep::SetCooperativeLevel, kDxNone, "Couldn't Set coop level"},
    {DxStep::CreatePrimarySurface, kDxNone, "Couldn't CreateSurface"},
    {DxStep::QuerySurface3, kDx3, "Couldn't QI DDS3"},
    {DxStep::QuerySurface4, kDx5, "Couldn't QI DDS4"},
    {DxStep::CreateDirectMusic, kDx6, "Couldn't create CLSID_DirectMusic"},
    {DxStep::FindDirectDrawCreateEx, kDx61, "Couldn't GetProcAddress DirectDrawCreateEx"},
    {DxStep::CreateDirectDraw7, kDx61, "Couldn't DirectDrawCreateEx"},
    {DxStep::LoadDirect3D8, kDx7, "Couldn't LoadLibrary D3D8.DLL"},
    {DxStep::LoadDirectPlayNat, kDx8, "Couldn't LoadLibrary dpnhpast.dll"},
};

}  // namespace

// Stops at the first failing check, so later checks never run and exactly one trace line is
// written; when every check passes nothing is traced.
std::int32_t probeDirectX(DirectXComponents& components) {
    for (const ProbeStep& s : kSteps) {
        if (components.check(s.step)) continue;
        // 64 bytes hold the longest text (42 characters) plus CR LF and the terminator; snprintf
        // truncates a longer text instead of overrunning.
        char line[64];
        std::snprintf(line, sizeof line, "%s\r\n", s.text);
        components.trace(line);
        return s.codeOnFailure;
    }
    return kDx81;
}

// ---- SystemDirectX -------------------------------------------------------

namespace {

// Yields null when the module is null, so a lookup after a failed LoadLibrary simply fails; the
// cast through void* turns FARPROC into the requested function pointer type.
template <class Fn>
Fn procAddress(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Nulls the pointer after releasing it, so a second call, as from QuerySurface4 and then the
// destructor, does nothing.
template <class T>
void release(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Asks `object` for `iid` and lets the answer go at once.
template <class T>
bool offers(T* object, REFIID iid) {
    // A null object, left by an earlier creation that failed, answers false without any call.
    if (!object) return false;
    IUnknown* other = nullptr;
    // A success that still leaves the pointer null counts as absent.
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&other))) || !other) return false;
    other->Release();
    return true;
}

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
using DirectDrawCreateExFn = HRESULT(WINAPI*)(GUID*, void**, REFIID, IUnknown*);

}  // namespace

// Defined only in this file, so the header can declare SystemDirectX without any DirectX types.
struct SystemDirectX::State {
    // Modules stay loaded until the destructor; DirectDrawCreateEx is later looked up in this same
    // ddraw handle.
    HMODULE ddraw = nullptr;
    HMODULE dinput = nullptr;
    HMODULE d3d8 = nullptr;
    HMODULE dpnhpast = nullptr;
    DirectDrawCreateFn directDrawCreate = nullptr;
    DirectDrawCreateExFn directDrawCreateEx = nullptr;
    // Made by CreateDirectDraw and CreatePrimarySurface, and released once QuerySurface4 has run.
    IDirectDraw* directDraw = nullptr;
    IDirectDrawSurface* primary = nullptr;

    // The surface goes first, then the DirectDraw object that made it.
    void releaseDirectDraw() {
        release(primary);
        release(directDraw);
    }

    // Creates the object only to learn whether it can be made, and releases it at once. If
    // CoInitialize fails, CoCreateInstance is still tried. S_FALSE, meaning COM was already
    // initialized on this thread, counts as success and is balanced as well.
    bool createDirectMusic() {
        const HRESULT init = CoInitialize(nullptr);
        IUnknown* music = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_DirectMusic, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                            reinterpret_cast<void**>(&music));
        release(music);
        // Balanced with every successful CoInitialize, whatever the outcome.
        if (SUCCEEDED(init)) CoUninitialize();
        return SUCCEEDED(hr);
    }

    // Needs the entry point stored by FindDirectDrawCreateEx; the IDirectDraw7 it makes is
    // released at once because only success matters.
    bool createDirectDraw7() {
        if (!directDrawCreateEx) return false;
        IUnknown* dd7 = nullptr;
        const HRESULT hr = directDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd7), IID_IDirectDraw7, nullptr);
        release(dd7);
        return SUCCEEDED(hr);
    }
};

SystemDirectX::SystemDirectX() : state_(new State) {}

// Releases the DirectDraw objects before freeing any module, then frees the modules in reverse
// load order, skipping those never loaded.
SystemDirectX::~SystemDirectX() {
    state_->releaseDirectDraw();
    const HMODULE modules[] = {state_->dpnhpast, state_->d3d8, state_->dinput, state_->ddraw};
    for (HMODULE m : modules)
        if (m) FreeLibrary(m);
    delete state_;
}

// Runs one step and stores what it makes in State for later steps; a value outside the switch
// answers false.
bool SystemDirectX::check(DxStep step) {
    State& s = *state_;
    switch (step) {
    case DxStep::LoadDirectDraw:
        s.ddraw = LoadLibraryA("DDRAW.DLL");
        return s.ddraw != nullptr;
    case DxStep::FindDirectDrawCreate:
        s.directDrawCreate = procAddress<DirectDrawCreateFn>(s.ddraw, "DirectDrawCreate");
        return s.directDrawCreate != nullptr;
    case DxStep::CreateDirectDraw:
        // Both a successful HRESULT and a non-null object are required.
        return s.directDrawCreate && SUCCEEDED(s.directDrawCreate(nullptr, &s.directDraw, nullptr)) && s.directDraw;
    case DxStep::QueryDirectDraw2:
        return offers(s.directDraw, IID_IDirectDraw2);
    case DxStep::LoadDirectInput:
        s.dinput = LoadLibraryA("DINPUT.DLL");
        return s.dinput != nullptr;
    case DxStep::FindDirectInputCreate:
        // Only the entry point's presence is checked; it is neither stored nor called.
        return procAddress<FARPROC>(s.dinput, "DirectInputCreateA") != nullptr;
    case DxStep::SetCooperativeLevel:
        return s.directDraw && SUCCEEDED(s.directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL));
    case DxStep::CreatePrimarySurface: {
        if (!s.directDraw) return false;
        // DirectDraw needs the structure zeroed and its dwSize set; DDSD_CAPS marks only the caps
        // field as valid, which asks for the primary surface.
        DDSURFACEDESC desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        return SUCCEEDED(s.directDraw->CreateSurface(&desc, &s.primary, nullptr)) && s.primary;
    }
    case DxStep::QuerySurface3:
        return offers(s.primary, IID_IDirectDrawSurface3);
    case DxStep::QuerySurface4: {
        const bool ok = offers(s.primary, IID_IDirectDrawSurface4);
        // The first DirectDraw object and its surface are not needed past here.
        s.releaseDirectDraw();
        return ok;
    }
    case DxStep::CreateDirectMusic:
        return s.createDirectMusic();
    case DxStep::FindDirectDrawCreateEx:
        // Looked up in the DDRAW.DLL that is already loaded, not loaded again.
        s.directDrawCreateEx = procAddress<DirectDrawCreateExFn>(s.ddraw, "DirectDrawCreateEx");
        return s.directDrawCreateEx != nullptr;
    case DxStep::CreateDirectDraw7:
        return s.createDirectDraw7();
    case DxStep::LoadDirect3D8:
        s.d3d8 = LoadLibraryA("D3D8.DLL");
        return s.d3d8 != nullptr;
    case DxStep::LoadDirectPlayNat:
        s.dpnhpast = LoadLibraryA("dpnhpast.dll");
        return s.dpnhpast != nullptr;
    }
    return false;
}

// Sends the line to the debugger's output.
void SystemDirectX::trace(const char* line) { OutputDebugStringA(line); }

}  // namespace kvistool
