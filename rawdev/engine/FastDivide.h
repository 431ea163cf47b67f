// Division by a divisor that stays the same for a whole stage, turned into a
// multiplication: the method of Granlund and Montgomery ("Division by
// invariant integers using multiplication", figure 4.1) gives exactly n / d
// for every 32-bit unsigned n and every divisor d >= 1.
#pragma once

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

private:
    std::uint32_t m_;
    unsigned s1_, s2_;
};

}  // namespace rawdev
