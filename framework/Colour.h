// A colour value: red in bits 16-23, green in 8-15, blue in 0-7 (0x00RRGGBB),
// the byte order opposite to a Windows COLORREF.  A plain value.
#pragma once

#include <cstdint>

namespace framework {

class Colour {
public:
    constexpr Colour() = default;
    constexpr explicit Colour(std::uint32_t rgb) : value(rgb) {}

    static const Colour black;      // 0x000000
    static const Colour darkGrey;   // 0x404040
    static const Colour grey;       // 0x808080
    static const Colour lightGrey;  // 0xC0C0C0
    static const Colour white;      // 0xFFFFFF

    void assign(Colour other) { value = other.value; }

    constexpr int red() const { return static_cast<int>((value >> 16) & 0xFF); }
    constexpr int green() const { return static_cast<int>((value >> 8) & 0xFF); }
    constexpr int blue() const { return static_cast<int>(value & 0xFF); }

    // The Rec. 601 luma rounded to the nearest integer, 0-255.
    constexpr int luminance() const { return (red() * 299 + green() * 587 + blue() * 114 + 500) / 1000; }

    friend constexpr bool operator==(Colour a, Colour b) { return a.value == b.value; }
    friend constexpr bool operator!=(Colour a, Colour b) { return a.value != b.value; }

    std::uint32_t value = 0;
};

}  // namespace framework
