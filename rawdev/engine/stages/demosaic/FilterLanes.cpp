// The filter sets' rows with 32-bit sums, a vector of columns at a time.
#include <cstring>

#include "DemosaicLanes.h"

RAWDEV_LANES_TARGET_BEGIN
namespace rawdev {
namespace demosaic {
namespace RAWDEV_LANES_NS {

namespace {

// The taps of a set that carry a weight, the pairs (distance 6 - i on either
// side, i < 6) first and the centre last: a tap of weight 0 adds nothing to a
// sum, so both passes leave it out.
struct Taps {
    unsigned pairs = 0;   // pairs with a weight
    bool centre = false;  // whether the centre has one
    unsigned at[6];       // i of each pair
    std::int16_t weight[7];
    explicit Taps(const std::int16_t* k) {
        for (unsigned i = 0; i < 6; ++i)
            if (k[i] != 0) {
                at[pairs] = i;
                weight[pairs++] = k[i];
            }
        centre = k[6] != 0;
        weight[pairs] = k[6];
    }
};

// The passes' quotients x / d truncated toward zero, on four lanes: a shift
// where d is a power of two, and without the sign's handling where no weight
// is negative (every numerator is then at least 0).
class Quotient {
public:
    Quotient(const DemosaicFilterSet& set, const UnsignedDivider& divide) : divide_(divide) {
        const std::uint32_t d = set.divisor;
        if ((d & (d - 1)) == 0) {
            int s = 0;
            while ((1u << s) != d) ++s;
            shift_ = true;
            count_ = simd::countOf(s);
            below_ = simd::set1_epi32(int(d - 1));
        }
        for (unsigned i = 0; i < 7; ++i) nonNegative_ = nonNegative_ && set.coeff[i] >= 0;
    }
    simd::V operator()(simd::V x) const {
        if (shift_) {
            // A negative x rounds toward zero: d - 1 added first.
            if (!nonNegative_) x = simd::add_epi32(x, simd::andBits(simd::srai_epi32(x, 31), below_));
            return simd::sra_epi32(x, count_);
        }
        return nonNegative_ ? quotient(divide_, x) : truncatedQuotient(divide_, x);
    }

private:
    const UnsignedDivider& divide_;
    bool shift_ = false, nonNegative_ = true;
    __m128i count_ = simd::countOf(0);
    simd::V below_ = simd::zero();
};

struct RowArgs {
    std::uint32_t w;
    std::int32_t half;              // d / 2
    const Quotient* divide;
    const std::uint16_t* const* b;  // base rows t-6 .. t+6
    simd::V start;                  // d / 2 and what the offset samples leave out
    std::int16_t *Tl, *Th;
    std::uint16_t* out;
};


// The vertical pass's lanes for P weighted pairs and a weighted centre (C)
// from column 0; answers where they stopped.
template <unsigned P, bool C>
std::uint32_t downLanes(const Taps& taps, const RowArgs& a) {
    const Quotient& div = *a.divide;
    const std::uint16_t* near[P + 1];
    const std::uint16_t* far[P + 1];
    simd::V weight[P + 1];
    for (unsigned j = 0; j < P; ++j) {
        near[j] = a.b[taps.at[j]];
        far[j] = a.b[12 - taps.at[j]];
        weight[j] = simd::weights(taps.weight[j], taps.weight[j]);
    }
    weight[P] = simd::weights(taps.weight[P], 0);
    const std::uint16_t* centre = a.b[6];
    const simd::V low = simd::set1_epi32(0x3FFF);
    std::uint32_t x = 0;
    for (; x + kWidth <= a.w; x += kWidth) {
        simd::Sums s = simd::constant(0);
#pragma GCC unroll 6
        for (unsigned j = 0; j < P; ++j) simd::add(s, simd::load(near[j] + x), simd::load(far[j] + x), weight[j]);
        if (C) simd::add(s, simd::load(centre + x), simd::zero(), weight[P]);
        const simd::V lo = div(simd::add_epi32(simd::slli_epi32(s.lo, 1), a.start));
        const simd::V hi = div(simd::add_epi32(simd::slli_epi32(s.hi, 1), a.start));
        simd::store(a.Tl + x, simd::packs_epi32(simd::andBits(lo, low), simd::andBits(hi, low)));
        simd::store(a.Th + x, simd::packs_epi32(simd::srai_epi32(lo, 14), simd::srai_epi32(hi, 14)));
    }
    return x;
}

// The horizontal pass's lanes from column 6: each weight's pair of halves
// summed in 16 bits first (low halves below 2^14, high ones of magnitude at
// most 2^10), then two weights to a product.
template <unsigned P, bool C>
std::uint32_t acrossLanes(const Taps& taps, const RowArgs& a) {
    constexpr unsigned N = P + (C ? 1 : 0), products = (N + 1) / 2;
    const Quotient& div = *a.divide;
    simd::V weight[products + 1];
    for (unsigned q = 0; q < products; ++q)
        weight[q] = simd::weights(taps.weight[2 * q], 2 * q + 1 < N ? taps.weight[2 * q + 1] : 0);
    int distance[P + 1];
    for (unsigned j = 0; j < P; ++j) distance[j] = 6 - int(taps.at[j]);
    auto sums = [&](const std::int16_t* T, std::int32_t start) {
        simd::V v[N + 1];
#pragma GCC unroll 6
        for (unsigned j = 0; j < P; ++j)
            v[j] = simd::add_epi16(simd::loadRaw(T - distance[j]), simd::loadRaw(T + distance[j]));
        if (C) v[P] = simd::loadRaw(T);
        v[N] = simd::zero();
        simd::Sums s = simd::constant(start);
#pragma GCC unroll 4
        for (unsigned q = 0; q < products; ++q) simd::add(s, v[2 * q], v[2 * q + 1], weight[q]);
        return s;
    };
    std::uint32_t x = 6;
    for (; x + 6 + kWidth <= a.w; x += kWidth) {
        const simd::Sums high = sums(a.Th + x, 0), low = sums(a.Tl + x, a.half);
        const simd::V lo = div(simd::add_epi32(simd::slli_epi32(high.lo, 14), low.lo));
        const simd::V hi = div(simd::add_epi32(simd::slli_epi32(high.hi, 14), low.hi));
        simd::store(a.out + x, simd::clipTo16(lo, hi));
    }
    return x;
}

// Both passes' lanes for a set's count of weighted pairs and centre.
struct PassLanes {
    std::uint32_t (*down)(const Taps&, const RowArgs&);
    std::uint32_t (*across)(const Taps&, const RowArgs&);
};

template <unsigned P>
PassLanes passLanes(bool centre) {
    return centre ? PassLanes{downLanes<P, true>, acrossLanes<P, true>}
                  : PassLanes{downLanes<P, false>, acrossLanes<P, false>};
}

PassLanes passLanesFor(const Taps& t) {
    switch (t.pairs) {
        case 0: return passLanes<0>(t.centre);
        case 1: return passLanes<1>(t.centre);
        case 2: return passLanes<2>(t.centre);
        case 3: return passLanes<3>(t.centre);
        case 4: return passLanes<4>(t.centre);
        case 5: return passLanes<5>(t.centre);
        default: return passLanes<6>(t.centre);
    }
}

}  // namespace

void filterRow32(const DemosaicPlan& p, const DemosaicPlan::Filter& f, const std::uint16_t* const* b,
                 std::int16_t* Tl, std::int16_t* Th, std::uint16_t* out) {
    const std::uint32_t w = p.w;
    const std::int32_t d = f.set->divisor, half = d >> 1;
    const std::int16_t* k = f.set->coeff;
    const UnsignedDivider& div = f.divide;
    const Taps taps(k);
    const PassLanes lanes = passLanesFor(taps);
    // d/2 + 2 x (the sum over the offset samples + 32768 x the weights' sum), modulo 2^32.
    std::uint32_t weightSum = std::uint32_t(std::int32_t(k[6]));
    for (unsigned i = 0; i < 6; ++i) weightSum += 2 * std::uint32_t(std::int32_t(k[i]));
    const Quotient quotient(*f.set, div);
    const RowArgs a = {
        w,  half, &quotient, b, simd::set1_epi32(static_cast<int>(std::uint32_t(half) + weightSum * 65536u)),
        Tl, Th,   out};
    if (b) {
        std::uint32_t x = lanes.down(taps, a);
        for (; x < w; ++x) {
            const std::int32_t acc =
                k[6] * std::int32_t(b[6][x]) + k[0] * (std::int32_t(b[0][x]) + b[12][x]) +
                k[1] * (std::int32_t(b[1][x]) + b[11][x]) + k[2] * (std::int32_t(b[2][x]) + b[10][x]) +
                k[3] * (std::int32_t(b[3][x]) + b[9][x]) + k[4] * (std::int32_t(b[4][x]) + b[8][x]) +
                k[5] * (std::int32_t(b[5][x]) + b[7][x]);
            const std::int32_t v = div.truncated(half + 2 * acc);
            Tl[x] = static_cast<std::int16_t>(v & 0x3FFF);
            Th[x] = static_cast<std::int16_t>(v >> 14);
        }
    } else {
        std::memset(Tl, 0, std::size_t(w) * 2);
        std::memset(Th, 0, std::size_t(w) * 2);
    }
    for (std::uint32_t x = 0; x < w && x < 6; ++x) out[x] = 0;
    std::uint32_t x = lanes.across(taps, a);
    auto T = [&](std::uint32_t i) { return std::int32_t(Th[i]) * 16384 + Tl[i]; };
    for (; x + 6 < w; ++x) {
        const std::int32_t acc = half + k[6] * T(x) + k[0] * (T(x - 6) + T(x + 6)) + k[1] * (T(x - 5) + T(x + 5)) +
                                 k[2] * (T(x - 4) + T(x + 4)) + k[3] * (T(x - 3) + T(x + 3)) +
                                 k[4] * (T(x - 2) + T(x + 2)) + k[5] * (T(x - 1) + T(x + 1));
        out[x] = static_cast<std::uint16_t>(clipI(div.truncated(acc)));
    }
    for (std::uint32_t x = w > 6 ? w - 6 : 6; x < w; ++x) out[x] = 0;
}

}  // namespace RAWDEV_LANES_NS
}  // namespace demosaic
}  // namespace rawdev
RAWDEV_LANES_TARGET_END
