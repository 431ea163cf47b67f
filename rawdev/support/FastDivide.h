// Division by a divisor that stays the same for a whole stage, turned into a
// multiplication: the method of Granlund and Montgomery ("Division by
// invariant integers using multiplication", figure 4.1) gives exactly n / d
// for every 32-bit unsigned n and every divisor d >= 1; the SSE2 forms do the
// same on four lanes at once.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace rawdev {

class UnsignedDivider {
public:
    explicit UnsignedDivider(std::uint32_t d = 1) {
        if (d == 0) d = 1;  // callers refuse a zero divisor before
        unsigned l = 0;
        while (l < 32 && (std::uint64_t(1) << l) < d) ++l;  // l = ceil(log2 d)
        m_ = static_cast<std::uint32_t>((((std::uint64_t(1) << l) - d) << 32) / d + 1);
        s1_ = l < 1 ? l : 1;
        s2_ = l > 1 ? l - 1 : 0;
    }

    std::uint32_t operator()(std::uint32_t n) const {
        const std::uint32_t t = static_cast<std::uint32_t>((std::uint64_t(m_) * n) >> 32);
        return (t + ((n - t) >> s1_)) >> s2_;
    }

    // x / d truncated toward zero, for any 32-bit signed x.
    std::int32_t truncated(std::int32_t x) const {
        return x >= 0 ? static_cast<std::int32_t>((*this)(static_cast<std::uint32_t>(x)))
                      : static_cast<std::int32_t>(0u - (*this)(0u - static_cast<std::uint32_t>(x)));
    }

    // The same on four lanes of 32-bit unsigned numerators.
    __m128i operator()(__m128i n) const {
        const __m128i m = _mm_set1_epi32(static_cast<int>(m_));
        const __m128i even = _mm_srli_epi64(_mm_mul_epu32(n, m), 32);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(n, 32), m);
        const __m128i t = _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
        const __m128i u = _mm_add_epi32(t, _mm_srl_epi32(_mm_sub_epi32(n, t), _mm_cvtsi32_si128(int(s1_))));
        return _mm_srl_epi32(u, _mm_cvtsi32_si128(int(s2_)));
    }

    // truncated on four lanes of 32-bit signed numerators.
    __m128i truncated(__m128i x) const {
        const __m128i sign = _mm_srai_epi32(x, 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
        return _mm_sub_epi32(_mm_xor_si128((*this)(magnitude), sign), sign);
    }

    // The method's numbers, for the forms on wider vectors.
    std::uint32_t multiplier() const { return m_; }
    unsigned firstShift() const { return s1_; }
    unsigned secondShift() const { return s2_; }

private:
    std::uint32_t m_;
    unsigned s1_, s2_;
};

}  // namespace rawdev
