// The rule colours on the output view's white ground.
#include <cmath>

#include <gtest/gtest.h>

#include "model/colour_rule.h"

namespace {

/// Relative luminance of an sRGB colour (WCAG 2).
double Luminance(const PaletteColour& c)
{
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

} // namespace

TEST(RulePalette, EveryColourReadsOnWhite)
{
    // 3 to 1 at least: the least contrast text can have and still be read.
    for (const PaletteColour& c : RulePalette) {
        const double contrast = 1.05 / (Luminance(c) + 0.05);
        EXPECT_GE(contrast, 3.0) << c.name;
    }
    // The names and their order are what the stored rules refer to.
    const char* const names[] = {"Red", "Orange", "Yellow", "Green", "Blue", "Violet", "Grey",
                                 "Black"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(RulePalette[i].name, names[i]);
    // The default rules (every word 0 but the "Rest" range) use red, which reads too.
    EXPECT_EQ(RuleColourIndex(0xFF00), 0);
}
