// Which forms the demosaic's steps use: AVX2's where the processor and the
// system run them (the processor's word, which also asks whether the system
// keeps the wide registers), else SSE2's, which every processor the product
// runs on has.
#include <atomic>

#include "DemosaicRows.h"

namespace rawdev {
namespace demosaic {

namespace {

bool runsAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

std::atomic<const LaneForms*>& chosen() {
    static std::atomic<const LaneForms*> forms{runsAvx2() ? &avx2::kLaneForms : &sse2::kLaneForms};
    return forms;
}

}  // namespace

const LaneForms& laneForms() { return *chosen().load(std::memory_order_relaxed); }

std::vector<const LaneForms*> runnableLaneForms() {
    std::vector<const LaneForms*> forms{&sse2::kLaneForms};
    if (runsAvx2()) forms.push_back(&avx2::kLaneForms);
    return forms;
}

const LaneForms* useLaneForms(const LaneForms* forms) { return chosen().exchange(forms); }

}  // namespace demosaic
}  // namespace rawdev
