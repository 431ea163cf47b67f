/*
 * Checks Colour's luminance, named greys, assign and channel accessors.
 */
#include <gtest/gtest.h>

#include "Colour.h"

using framework::Colour;

TEST(Colour, LuminanceIsRoundedRec601Luma) {
    const struct {
        std::uint32_t rgb;
        int luminance;
    } cases[] = {
        {0xFFFFFF, 255}, {0x000000, 0}, {0xFF0000, 76}, {0x00FF00, 150},
        {0x0000FF, 29},  {0x808080, 128}, {0x404040, 64},
    };
    // Weights 0.299, 0.587 and 0.114 times 255 give 76.2, 149.7 and 29.1, rounded to 76, 150 and
    // 29.
    for (const auto& c : cases) EXPECT_EQ(Colour(c.rgb).luminance(), c.luminance) << std::hex << c.rgb;
}

TEST(Colour, NamedGreysAndAssign) {
    EXPECT_EQ(Colour::black.value, 0x000000u);
    EXPECT_EQ(Colour::darkGrey.value, 0x404040u);
    EXPECT_EQ(Colour::grey.value, 0x808080u);
    EXPECT_EQ(Colour::lightGrey.value, 0xC0C0C0u);
    EXPECT_EQ(Colour::white.value, 0xFFFFFFu);
    Colour c;
    c.assign(Colour(0x123456));
    EXPECT_EQ(c.red(), 0x12);
    EXPECT_EQ(c.green(), 0x34);
    EXPECT_EQ(c.blue(), 0x56);
}
