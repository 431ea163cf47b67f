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

// The calls of the steps, to the chosen set.
void filterRow32(const DemosaicPlan& p, const DemosaicPlan::Filter& f, const std::uint16_t* const* b,
                 std::int16_t* Tl, std::int16_t* Th, std::uint16_t* out) {
    laneForms().filterRow32(p, f, b, Tl, Th, out);
}
std::uint32_t baseLanes(const DemosaicPlan& p, std::uint32_t r, std::uint32_t columns, std::uint16_t* out) {
    return laneForms().baseLanes(p, r, columns, out);
}
std::uint32_t smoothMode1Lanes(const std::uint16_t* const rows[7], std::uint32_t w, std::int32_t edge,
                               std::int32_t flat, std::uint16_t* out) {
    return laneForms().smoothMode1Lanes(rows, w, edge, flat, out);
}
std::uint32_t smoothMode2Lanes(const std::uint16_t* const rows[3], std::uint32_t w, std::int32_t edge,
                               std::int32_t flat, std::uint16_t* out) {
    return laneForms().smoothMode2Lanes(rows, w, edge, flat, out);
}
std::uint32_t fillEstimateLanes(const std::uint16_t* const* m, std::uint32_t r, std::uint32_t c, std::uint32_t end,
                                bool otherChroma, std::uint16_t* first, std::uint16_t* second) {
    return laneForms().fillEstimateLanes(m, r, c, end, otherChroma, first, second);
}
std::uint32_t fillGreenLanes(const std::uint16_t* const* m, std::uint32_t r, bool siteRow, std::uint32_t last,
                             std::uint16_t* G) {
    return laneForms().fillGreenLanes(m, r, siteRow, last, G);
}
std::uint32_t fillPlaneLanes(const std::uint16_t* const from[2], const std::uint32_t at[2], std::uint32_t end,
                             std::uint16_t* P) {
    return laneForms().fillPlaneLanes(from, at, end, P);
}
std::uint32_t blankLanes(std::uint32_t r, std::uint32_t w, const std::uint16_t* above, const std::uint16_t* row,
                         const std::uint16_t* below, std::uint16_t* out) {
    return laneForms().blankLanes(r, w, above, row, below, out);
}
std::uint32_t lumaChromaLanes(std::uint32_t w, const std::uint16_t* R, const std::uint16_t* G, const std::uint16_t* B,
                              std::uint16_t* Y, std::uint16_t* Cr, std::uint16_t* Cb) {
    return laneForms().lumaChromaLanes(w, R, G, B, Y, Cr, Cb);
}
std::uint32_t chromaAcrossLanes(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* P, std::uint16_t* W) {
    return laneForms().chromaAcrossLanes(cw, w, P, W);
}
std::uint32_t chromaDownLanes(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* const* rowsAt,
                              std::uint16_t* out) {
    return laneForms().chromaDownLanes(cw, w, rowsAt, out);
}
std::uint32_t blendRowLanes(const DemosaicPlan& p, const std::uint16_t* y, const std::uint16_t* cr,
                            const std::uint16_t* cb, const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* l,
                            std::uint16_t* detail) {
    return laneForms().blendRowLanes(p, y, cr, cb, a, b, l, detail);
}
std::uint32_t restoreDownLanes(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* const y[11],
                               std::uint16_t* U) {
    return laneForms().restoreDownLanes(cw, w, y, U);
}
std::uint32_t restoreAcrossLanes(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* U,
                                 const std::uint16_t* l, std::uint16_t* out) {
    return laneForms().restoreAcrossLanes(cw, w, U, l, out);
}

}  // namespace demosaic
}  // namespace rawdev
