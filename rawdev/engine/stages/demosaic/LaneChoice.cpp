// Which forms the demosaic's steps use: the widest the processor and the
// system run (the processor's word, which also asks whether the system keeps
// the wide registers): AVX-512's, else AVX2's, else SSE2's, which every
// processor the product runs on has.
#include <atomic>

#include "DemosaicRows.h"

namespace rawdev {
namespace demosaic {

namespace {

bool runsAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool runsAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq");
}

// The widest set, the last of the runnable ones.
std::atomic<const LaneForms*>& chosen() {
    static std::atomic<const LaneForms*> forms{runnableLaneForms().back()};
    return forms;
}

}  // namespace

std::vector<const LaneForms*> runnableLaneForms() {
    std::vector<const LaneForms*> forms{&sse2::kLaneForms};
    if (runsAvx2()) forms.push_back(&avx2::kLaneForms);
    if (runsAvx512()) forms.push_back(&avx512::kLaneForms);
    return forms;
}

const LaneForms& laneForms() { return *chosen().load(std::memory_order_relaxed); }

const LaneForms* useLaneForms(const LaneForms* forms) { return chosen().exchange(forms); }

}  // namespace demosaic
}  // namespace rawdev
