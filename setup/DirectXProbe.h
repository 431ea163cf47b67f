// Finds out which DirectX level is installed by trying its components one
// after the other; the first that is missing decides the level.
#pragma once

#include <cstdint>

namespace kvistool {

// DirectX level codes the probe answers.
enum DxLevel : std::int32_t {
    kDxNone = 0,
    kDx1 = 0x100,
    kDx2 = 0x200,
    kDx3 = 0x300,
    kDx5 = 0x500,
    kDx6 = 0x600,
    kDx61 = 0x601,
    kDx7 = 0x700,
    kDx8 = 0x800,
    kDx81 = 0x801,
};

bool isDxLevel(std::int32_t code);

// The checks of the probe in the order it makes them; each needs the ones
// before it to have passed.
enum class DxStep {
    LoadDirectDraw,          // "DDRAW.DLL"
    FindDirectDrawCreate,
    CreateDirectDraw,
    QueryDirectDraw2,
    LoadDirectInput,         // "DINPUT.DLL"
    FindDirectInputCreate,   // "DirectInputCreateA"
    SetCooperativeLevel,     // normal level, no window
    CreatePrimarySurface,
    QuerySurface3,
    QuerySurface4,
    CreateDirectMusic,       // in-process COM object
    FindDirectDrawCreateEx,
    CreateDirectDraw7,
    LoadDirect3D8,           // "D3D8.DLL"
    LoadDirectPlayNat,       // "dpnhpast.dll"
};
constexpr int kDxStepCount = 15;

// What the probe asks of the machine: one answer per step, and a place for
// its trace lines.  SystemDirectX asks Windows; tests stand in for it.
class DirectXComponents {
public:
    virtual ~DirectXComponents() = default;
    // Carries out `step`; true when it succeeded.
    virtual bool check(DxStep step) = 0;
    // One line of the probe's trace (already ends in CR LF).
    virtual void trace(const char* line) = 0;
};

// Runs the steps in order and answers the level code; the failing step's text
// goes to the trace followed by CR LF.
std::int32_t probeDirectX(DirectXComponents& components);

// The real components.  Modules and objects a step makes are kept while later
// steps need them and all released when the object goes.
class SystemDirectX final : public DirectXComponents {
public:
    SystemDirectX();
    ~SystemDirectX() override;
    SystemDirectX(const SystemDirectX&) = delete;
    SystemDirectX& operator=(const SystemDirectX&) = delete;

    bool check(DxStep step) override;
    void trace(const char* line) override;

private:
    struct State;
    State* state_;
};

}  // namespace kvistool
