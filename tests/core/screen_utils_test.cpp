/*
 * Checks the marker sizes derived from the pixel density, the placing of windows on the desktop,
 * the font copies and the firmware warning. Marker sizes and the screen density live in one global
 * state, reached through screen(), which functions under test both read and write. Tests that
 * change it therefore use a fixture that saves and restores it. The warning is answered by a
 * scripted prompt, so no box waits for a user.
 */
#include "core/debug_log.h"
#include "core/prompt.h"
#include "core/screen_utils.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace core;

// Keeps the screen state of a test from reaching the next one.
class ScreenTest : public testing::Test {
protected:
    void SetUp() override { saved = screen(); }
    void TearDown() override { screen() = saved; }
    ScreenState saved;
};

// The density is the input, the other three fields are the expected metrics.
struct ScalingCase {
    int ppi, markerSize, fontSize, penWidth;
};

class MarkerScalingTable : public ScreenTest, public testing::WithParamInterface<ScalingCase> {};

// The caption is as wide as the marker, and its text starts at -1 at each density in the table.
TEST_P(MarkerScalingTable, MetricsFollowThePixelDensity) {
    const ScalingCase c = GetParam();
    SetMarkerScaling(c.ppi);
    const MarkerMetrics& m = screen().Marker;
    EXPECT_EQ(m.MarkerSize, c.markerSize);
    EXPECT_EQ(m.CaptionFontSize, c.fontSize);
    EXPECT_EQ(m.CaptionPenWidth, c.penWidth);
    EXPECT_EQ(m.CaptionWidth, c.markerSize);
    EXPECT_EQ(m.CaptionTextTop, -1);
}

// The pairs 599 and 600 pin the edge where the pen becomes 2 wide. At 5000 marker and font have
// grown on, but the pen stays at 3.
INSTANTIATE_TEST_SUITE_P(Cases, MarkerScalingTable,
                         testing::Values(ScalingCase{96, 8, 8, 1}, ScalingCase{600, 18, 12, 2},
                                         ScalingCase{1200, 28, 14, 3}, ScalingCase{120, 10, 10, 1},
                                         ScalingCase{240, 12, 12, 1}, ScalingCase{360, 14, 12, 1},
                                         ScalingCase{599, 16, 12, 1},
                                         ScalingCase{5000, 90, 45, 3}));

TEST_F(ScreenTest, BelowOneMeansTheScreensDensity) {
    // Set before the call, because the fallback reads it: 600 must give the same marker size of 18
    // as an explicit 600.
    screen().ScreenPPI = 600;
    SetMarkerScaling(0);
    EXPECT_EQ(screen().Marker.MarkerSize, 18);
    SetMarkerScaling(-5);
    EXPECT_EQ(screen().Marker.MarkerSize, 18);
}

TEST_F(ScreenTest, InitScreenScalingPrefersTheSetting) {
    // The setting decides the marker size only; ScreenPPI still receives the measured density.
    InitScreenScaling(1200);
    EXPECT_EQ(screen().ScreenPPI, GetScreenPPI());
    EXPECT_EQ(screen().Marker.MarkerSize, 28);
    InitScreenScaling(0);
    EXPECT_GT(screen().ScreenPPI, 0);
    // The measured density depends on the machine, so the expected size is computed from it
    // instead of being written down.
    EXPECT_EQ(screen().Marker.MarkerSize, MarkerScalingFor(screen().ScreenPPI).MarkerSize);
}

// Each axis is corrected on its own, and a coordinate that is off goes to 0 while the other one
// stays. The argument 30 is the title bar height: at y = -40 the bar ends at -10 and the window is
// moved, at y = -28 it ends at 2 and the window stays.
TEST(OnScreenPosition, MovesOnlyWindowsOffTheDesktop) {
    const QRect desktop(0, 0, 1920, 1080);
    struct Case {
        QRect frame;
        QPoint expected;
    } cases[] = {
        {QRect(100, 100, 400, 300), QPoint(100, 100)},   // inside
        {QRect(100, -40, 400, 300), QPoint(100, 0)},     // title bar above the desktop
        {QRect(100, -28, 400, 300), QPoint(100, -28)},   // title bar still reachable
        {QRect(100, 1079, 400, 300), QPoint(100, 0)},    // top below the desktop
        {QRect(100, 1078, 400, 300), QPoint(100, 1078)}, // top just on it
        {QRect(-400, 100, 400, 300), QPoint(0, 100)},    // left of the desktop
        {QRect(-399, 100, 400, 300), QPoint(0, 100)},    // one pixel is not enough
        {QRect(-398, 100, 400, 300), QPoint(-398, 100)}, // two pixels still on it
        {QRect(1919, 100, 400, 300), QPoint(0, 100)},    // right of the desktop
        {QRect(3000, 3000, 400, 300), QPoint(0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnScreenPosition(c.frame, 30, desktop), c.expected)
            << c.frame.x() << "," << c.frame.y();
    // A desktop of two monitors, the second left of the first.
    const QRect wide(-1920, 0, 3840, 1080);
    // Negative coordinates are valid here, so the test must be against the desktop's edges and not
    // against zero.
    EXPECT_EQ(OnScreenPosition(QRect(-1000, 50, 400, 300), 30, wide), QPoint(-1000, 50));
}

TEST(EnsureFormOnScreen, BringsAWindowBack) {
    QWidget form;
    form.setObjectName("FormTest");
    // Both coordinates are far outside, so the expected position does not depend on the size of
    // the screen.
    form.setGeometry(20000, 30000, 300, 200);
    EnsureFormOnScreen(&form);
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(0, 0));
    form.move(10, 20);
    EnsureFormOnScreen(&form);
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(10, 20));
    EnsureFormOnScreen(nullptr); // no window, nothing happens
}

TEST_F(ScreenTest, FontCopies) {
    QLabel source, dest;
    QFont f("DejaVu Sans");
    f.setPointSize(10);
    f.setItalic(true);
    f.setFixedPitch(true);
    source.setFont(f);

    CopyControlFont(&dest, &source);
    EXPECT_EQ(dest.font(), source.font());

    // The enlarged size depends on the density: the 10 point source becomes 11 points at 120 and
    // 12 points at 96. Bold is set and italic dropped, while family and fixed pitch are kept.
    screen().ScreenPPI = 120;
    CopyFontBigBold(&dest, &source);
    EXPECT_EQ(dest.font().pointSize(), 11);
    EXPECT_TRUE(dest.font().bold());
    EXPECT_FALSE(dest.font().italic());
    EXPECT_EQ(dest.font().family(), source.font().family());
    EXPECT_TRUE(dest.font().fixedPitch());

    screen().ScreenPPI = 96;
    CopyFontBigBold(&dest, &source);
    EXPECT_EQ(dest.font().pointSize(), 12);
    EXPECT_EQ(source.font().pointSize(), 10); // the source keeps its font
}

TEST(ShowFirmwareWarning, AsksOneWarningBoxAndReturns) {
    ScriptedPrompt scripted;
    // Must be in place before the call, so that the message is recorded in scripted.
    ScopedPrompt scope(scripted);
    ShowFirmwareWarning();
    // Stops the test here if nothing was recorded, since the next line takes the first element.
    ASSERT_EQ(scripted.records().size(), 1u);
    const auto& m = scripted.records()[0].message;
    EXPECT_EQ(m.text, kFirmwareWarningText);
    EXPECT_EQ(m.caption, "WARNING");
    EXPECT_EQ(m.buttons, static_cast<unsigned>(mbOK));
}

} // namespace
