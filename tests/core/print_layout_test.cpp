/*
 * Checks the integer geometry of the printed page, from the composed bitmap to its place on paper
 * and in the preview. The functions take plain numbers and the tests share no state, so each table
 * row stands alone and no printer is needed. LayoutPage() sizes the page and places the diagrams,
 * and ReadoutBlockPosition() places the text block on it. LayoutPreview(), PrintBitmapRect() and
 * FittedRect() then scale a sheet or bitmap into a given area, keeping its proportions. Expected
 * values are exact pixels, so a changed rounding rule shows up as a difference of one.
 */
#include "core/print_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace core;

TEST(PrintLayout, ReadoutBlockPositions) {
    struct Case {
        const char* what;
        // The alignments are thousandths of the free space beyond the margins of 43 and 35. For 8
        // / 24: x = (1024 - 200 - 43) × 0.008 + 43 = 49.2, giving 49, and y = (815 - 60 - 35) ×
        // 0.024 + 35 = 52.3, giving 52.
        int pageW, pageH, W, H, hAlign, vAlign;
        PixelPoint at;
    } cases[] = {
        // (1024 - 300 - 43) / 2 + 43 = 383.5 rounds to the even 384.
        {"centred, half to even", 1024, 1595, 300, 100, 500, 0, {384, 35}},
        {"left edge", 1024, 1595, 300, 100, 0, 0, {43, 35}},
        {"right edge", 1024, 1595, 300, 100, 1000, 1000, {1024 - 300, 1595 - 100}},
        {"defaults 8 / 24", 1024, 815, 200, 60, 8, 24, {49, 52}},
        // (1024 - 302 - 43) / 2 + 43 = 382.5 rounds to the even 382.
        {"other half", 1024, 815, 302, 60, 500, 0, {382, 35}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadoutBlockPosition(c.pageW, c.pageH, c.W, c.H, c.hAlign, c.vAlign), c.at)
            << c.what;
}

TEST(PrintLayout, PageSizesAndDiagramPlaces) {
    struct Case {
        const char* what;
        bool landscape, rect, polar;
        // A lone portrait diagram sits midway between the two places of a pair, (45 + 813) / 2 =
        // 429. In landscape both diagrams have the same place, as the page has room for one
        // diagram's height.
        int height, rectY, polarY;
    } cases[] = {
        {"portrait, both", false, true, true, 12 + 1571, 45, 813},
        {"portrait, rectangular only", false, true, false, 12 + 1571, 429, 429},
        {"portrait, polar only", false, false, true, 12 + 1571, 429, 429},
        {"landscape, both", true, true, true, 12 + 803, 45, 45},
        {"landscape, one", true, false, true, 12 + 803, 45, 45},
    };
    for (const Case& c : cases) {
        const PageLayout p = LayoutPage(c.landscape, 12, c.rect, c.polar);
        EXPECT_EQ(p.Width, 1024) << c.what;
        EXPECT_EQ(p.Height, c.height) << c.what;
        EXPECT_EQ(p.RectX, 0) << c.what;
        EXPECT_EQ(p.PolarX, 0) << c.what;
        // The place of a diagram that is switched off is not compared, so its number in the table
        // has no effect.
        if (c.rect) {
            EXPECT_EQ(p.RectY, c.rectY) << c.what;
        }
        if (c.polar) {
            EXPECT_EQ(p.PolarY, c.polarY) << c.what;
        }
    }
}

TEST(PrintLayout, PreviewOfTheSheet) {
    // Sheet size, offset of the printable area, then its size: 4960 - 2 × 100 = 4760.
    const PrinterMetrics a4{4960, 7016, 100, 100, 4760, 6816};
    struct Case {
        const char* what;
        PrinterMetrics m;
        int cw, ch;
        // The sheet keeps 40 pixels free in the group and sits 5 below the middle. For A4 portrait
        // the height is 345 - 40 = 305, the width 305 × 4960 / 7016 = 216 rounded, the left (440 -
        // 216) / 2 = 112 and the top 20 + 5 = 25. A group 40 wide leaves nothing, and a printer
        // without metrics has no proportions, so both give empty rectangles.
        PixelRect sheet, image;
    } cases[] = {
        // The group is wider than the sheet: the height fills it.
        {"A4 portrait, 600 dpi", a4, 440, 345, {112, 25, 216, 305}, {116, 29, 207, 296}},
        // A landscape sheet in the same group is relatively wider: the width fills it.
        // scale = 400 / 7016; height Round(282.78) = 283, top (345 - 283) div 2 + 5 = 36.
        {"A4 landscape",
         {7016, 4960, 100, 100, 6816, 4760},
         440,
         345,
         {20, 36, 400, 283},
         {26, 42, 389, 271}},
        {"too small a group", a4, 40, 345, {}, {}},
        {"no printer", {}, 440, 345, {}, {}},
    };
    for (const Case& c : cases) {
        const PreviewLayout p = LayoutPreview(c.m, c.cw, c.ch);
        EXPECT_EQ(p.Sheet, c.sheet) << c.what;
        EXPECT_EQ(p.Image, c.image) << c.what;
    }
}

TEST(PrintLayout, PrintedAndFittedRectangles) {
    struct Case {
        const char* what;
        int bw, bh, pw, ph;
        PixelRect printed;
    } cases[] = {
        // 1024 / 1595 in single precision times 6816 = 4375.9 → 4376, x = 384 div 2.
        {"portrait page on A4", 1024, 1595, 4760, 6816, {192, 0, 4376, 6816}},
        // Landscape page 1024 × 815 is wider than A4: the width fills it.
        {"landscape page on A4", 1024, 815, 4760, 6816, {0, (6816 - 3788) / 2, 4760, 3788}},
        {"empty bitmap", 0, 10, 4760, 6816, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintBitmapRect(c.bw, c.bh, c.pw, c.ph), c.printed) << c.what;

    // 207 × 296 is the image area of the A4 portrait preview above. The height fills it, the width
    // is 296 × 1024 / 1595 = 190, and the odd remainder of 17 is halved downwards to 8.
    EXPECT_EQ(FittedRect(1024, 1595, 207, 296), (PixelRect{8, 0, 190, 296}));
    EXPECT_EQ(FittedRect(1024, 815, 207, 296), (PixelRect{0, 65, 207, 165}));
    EXPECT_EQ(FittedRect(100, 100, 0, 296), PixelRect{});
}

} // namespace
