// The colour routines: pure white avoided, the split of system and palette-relative colours,
// and the per-channel blend.

#include "core/colours.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

using namespace core;

// Only the exact value 0xFFFFFF changes: its low byte, the red channel, drops by one to give
// 0xFFFFFE. Values with a non-zero top byte pass through untouched, so 0x01FFFFFF keeps its white
// channels.
TEST(Colours, AvoidPureWhite) {
    const struct {
        TColor in, out;
    } cases[] = {
        {0xFFFFFF, 0xFFFFFE}, {0xFFFFFE, 0xFFFFFE},     {0x000000, 0x000000},
        {0xFEFFFF, 0xFEFFFF}, {0xFF00000F, 0xFF00000F}, {0x01FFFFFF, 0x01FFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvoidPureWhite(c.in), c.out) << std::hex << c.in;
}

// A palette whose roles all differ, so a wrong role shows.
QPalette DistinctPalette() {
    QPalette p;
    int v = 10;
    // Each role takes six consecutive values and v moves on by seven, so no two roles or groups
    // share a channel value: the first role has 10 to 15, the next starts at 17.
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = static_cast<QPalette::ColorRole>(r);
        // NoRole lies inside the enum's numeric range, so the loop meets it and must pass over it.
        if (role == QPalette::NoRole) continue;
        p.setColor(QPalette::Active, role, QColor(v, v + 1, v + 2));
        p.setColor(QPalette::Disabled, role, QColor(v + 3, v + 4, v + 5));
        v += 7;
    }
    return p;
}

TColor Rgb(const QColor& q) {
    return RGBColor(q.red(), q.green(), q.blue());
}

// The top byte selects the rule: 0, 1 and 2 keep the lower three bytes, 0xFF takes the rest as an
// index into the palette's colours, and the other values tried give black. An index without a
// role, such as 0x40, is black too.
TEST(Colours, SplitRGB) {
    const QPalette pal = DistinctPalette();
    const struct {
        const char* what;
        TColor in, rgb;
    } cases[] = {
        {"plain", 0x00123456, 0x123456},
        {"palette-relative 1", 0x01123456, 0x123456},
        {"palette-relative 2", 0x02ABCDEF, 0xABCDEF},
        {"top byte 3", 0x03123456, 0},
        {"top byte 254", 0xFE123456, 0},
        {"button face", 0xFF00000F, Rgb(pal.color(QPalette::Button))},
        {"window", 0xFF000005, Rgb(pal.color(QPalette::Base))},
        {"window text", 0xFF000008, Rgb(pal.color(QPalette::Text))},
        {"highlight", 0xFF00000D, Rgb(pal.color(QPalette::Highlight))},
        {"button text", 0xFF000012, Rgb(pal.color(QPalette::ButtonText))},
        {"grey text", 0xFF000011, Rgb(pal.color(QPalette::Disabled, QPalette::Text))},
        {"no such index", 0xFF000040, 0},
    };
    for (const auto& c : cases) {
        // Non-zero start values give the black rows their point: SplitRGB has to write zeros, not
        // merely leave the outputs alone.
        uint8_t r = 1, g = 2, b = 3;
        SplitRGB(c.in, r, g, b, pal);
        EXPECT_EQ(RGBColor(r, g, b), c.rgb) << c.what;
        EXPECT_EQ(ResolveSystemColor(c.in, pal), c.rgb) << c.what;
    }
    // Without a palette: the application's.
    const QPalette app = QGuiApplication::palette();
    EXPECT_EQ(ResolveSystemColor(0xFF00000F), Rgb(app.color(QPalette::Button)));
    uint8_t r, g, b;
    SplitRGB(0x00563412, r, g, b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
}

TEST(Colours, BlendColors) {
    const TColor face = Rgb(QGuiApplication::palette().color(QPalette::Button));
    const struct {
        TColor c1, c2;
        int percent;
        TColor out;
    } cases[] = {
        {0x123456, 0xABCDEF, 100, 0x123456},  {0x123456, 0xABCDEF, 0, 0xABCDEF},
        {0x0000FF, 0xFFFFFF, 30, 0xB2B2FF},   // 255·0.3 + 255·0.7 per channel
        {0x0000FF, 0xFFFFFF, 10, 0xE5E5FF},   // 229.5 truncated
        {0x000064, 0x000000, 33, 0x000021},   // 100 · 33 / 100 = 33
        {0x0000FF, 0x000000, 7, 0x000011},    // 255 · 7 div 100 = 17
        {0x123456, 0xABCDEF, 150, 0x123456},  // limited to 100
        {0x123456, 0xABCDEF, -20, 0xABCDEF},  // limited to 0
        {0xFF00000F, 0x000000, 100, face},    // a system colour is resolved first
        {0x05FFFFFF, 0xFFFFFF, 50, 0x7F7F7F}, // top byte 5 counts as black
    };
    // Both weighted parts are added before the fraction is cut. In the 30 percent row red is (255
    // · 30 + 255 · 70) / 100 = 255; cutting each part first would give 76 + 178 = 254.
    for (const auto& c : cases)
        EXPECT_EQ(BlendColors(c.c1, c.c2, c.percent), c.out)
            << std::hex << c.c1 << " " << c.c2 << " " << std::dec << c.percent;
}

} // namespace
