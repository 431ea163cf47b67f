// The DirectX probe's order of checks and the level code and trace text of
// each outcome, on stand-in components; and the real components' answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DirectXProbe.h"

namespace {

using kvistool::DxStep;

// Components where every step passes except `failing` (none when -1).
class FakeDirectX : public kvistool::DirectXComponents {
public:
    // failing is compared with each step's int value, so -1 matches no step and every check
    // passes.
    explicit FakeDirectX(int failing) : failing_(failing) {}
    bool check(DxStep step) override {
        // Every call is recorded, so the tests can see the probe's order and where it stopped.
        steps.push_back(static_cast<int>(step));
        return static_cast<int>(step) != failing_;
    }
    void trace(const char* line) override { lines.emplace_back(line); }

    std::vector<int> steps;
    std::vector<std::string> lines;

private:
    int failing_;
};

// One case per step, holding the code and text kSteps has for it; e.g. failing QuerySurface4 (step
// 9) must answer 0x500 after running steps 0 to 9.
TEST(DirectXProbe, FirstFailingStepDecidesTheCodeAndTrace) {
    const struct {
        DxStep failing;
        std::int32_t code;
        const char* text;
    } cases[] = {
        {DxStep::LoadDirectDraw, 0, "Couldn't LoadLibrary DDraw"},
        {DxStep::FindDirectDrawCreate, 0, "Couldn't GetProcAddress DirectDrawCreate"},
        {DxStep::CreateDirectDraw, 0, "Couldn't create DDraw"},
        {DxStep::QueryDirectDraw2, 0x100, "Couldn't QI DDraw2"},
        {DxStep::LoadDirectInput, 0x200, "Couldn't LoadLibrary DInput"},
        {DxStep::FindDirectInputCreate, 0x200, "Couldn't GetProcAddress DInputCreate"},
        {DxStep::SetCooperativeLevel, 0, "Couldn't Set coop level"},
        {DxStep::CreatePrimarySurface, 0, "Couldn't CreateSurface"},
        {DxStep::QuerySurface3, 0x300, "Couldn't QI DDS3"},
        {DxStep::QuerySurface4, 0x500, "Couldn't QI DDS4"},
        {DxStep::CreateDirectMusic, 0x600, "Couldn't create CLSID_DirectMusic"},
        {DxStep::FindDirectDrawCreateEx, 0x601, "Couldn't GetProcAddress DirectDrawCreateEx"},
        {DxStep::CreateDirectDraw7, 0x601, "Couldn't DirectDrawCreateEx"},
        {DxStep::LoadDirect3D8, 0x700, "Couldn't LoadLibrary D3D8.DLL"},
        {DxStep::LoadDirectPlayNat, 0x800, "Couldn't LoadLibrary dpnhpast.dll"},
    };
    // Adding a DxStep without a matching case here stops the build.
    static_assert(sizeof cases / sizeof cases[0] == kvistool::kDxStepCount, "every step has a case");
    for (const auto& c : cases) {
        const int failing = static_cast<int>(c.failing);
        SCOPED_TRACE(c.text);
        FakeDirectX fake(failing);
        EXPECT_EQ(c.code, kvistool::probeDirectX(fake));
        // Every step up to the failing one, in order, and none after it.
        std::vector<int> expectedSteps;
        // Steps 0 through failing; e.g. failing step 3 expects {0, 1, 2, 3}.
        for (int s = 0; s <= failing; ++s) expectedSteps.push_back(s);
        EXPECT_EQ(expectedSteps, fake.steps);
        // Exactly one trace line: the table text followed by CR LF.
        EXPECT_EQ(std::vector<std::string>{std::string(c.text) + "\r\n"}, fake.lines);
    }
}

// With failing set to -1, all kDxStepCount checks run and none traces.
TEST(DirectXProbe, AllStepsPassingGivesDirectX81WithoutTrace) {
    FakeDirectX fake(-1);
    EXPECT_EQ(0x801, kvistool::probeDirectX(fake));
    EXPECT_EQ(static_cast<std::size_t>(kvistool::kDxStepCount), fake.steps.size());
    EXPECT_TRUE(fake.lines.empty());
}

// Every code the probe may answer, kDxNone through kDx81.
const std::int32_t kLevels[] = {0, 0x100, 0x200, 0x300, 0x500, 0x600, 0x601, 0x700, 0x800, 0x801};

// The real components run every step they reach without failing the process,
// and the trace agrees with the answer.
TEST(DirectXProbe, SystemComponentsAnswerALevel) {
    // Passes checks through to the real components and copies each trace line, so the test can
    // count the lines.
    struct Recording : kvistool::DirectXComponents {
        kvistool::SystemDirectX system;
        std::vector<std::string> lines;
        bool check(DxStep step) override { return system.check(step); }
        void trace(const char* line) override {
            lines.emplace_back(line);
            system.trace(line);
        }
    } recording;
    const std::int32_t code = kvistool::probeDirectX(recording);
    // The answer depends on the machine, so only its membership in kLevels is checked.
    EXPECT_NE(std::end(kLevels), std::find(std::begin(kLevels), std::end(kLevels), code)) << code;
    // kDx81 comes with no trace line; any other code comes with exactly one.
    EXPECT_EQ(code == 0x801 ? 0u : 1u, recording.lines.size());
    std::printf("DirectX level on this system: 0x%x %s\n", static_cast<unsigned>(code),
                recording.lines.empty() ? "" : recording.lines[0].c_str());
}

}  // namespace
