// A progress meter for stage tests that counts its steps and answers cancel at
// a chosen one.
#pragma once

#include <cstdint>

#include "ProgressMeter.h"

namespace stagetest {

class ProgressScript {
public:
    // cancelAt: the 1-based step that answers cancel; 0 never cancels.
    explicit ProgressScript(int cancelAt = 0) {
        calls_ = 0;
        cancelAt_ = cancelAt;
        table_[0] = kSteps;
        for (int i = 1; i <= kSteps; ++i) table_[i] = static_cast<std::uint16_t>(i);
        meter_.setCallback(&ProgressScript::callback);
        meter_.setStepTable(table_);
    }
    rawdev::ProgressMeter* meter() { return &meter_; }
    int calls() const { return calls_; }

private:
    static constexpr int kSteps = 100;
    static std::int16_t __cdecl callback(std::int32_t) {
        ++calls_;
        return calls_ == cancelAt_ ? rawdev::kProgressCancel : 0;
    }
    static inline int calls_ = 0;
    static inline int cancelAt_ = 0;
    std::uint16_t table_[kSteps + 1];
    rawdev::ProgressMeter meter_;
};

}  // namespace stagetest
