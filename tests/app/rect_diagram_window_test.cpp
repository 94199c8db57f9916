// The main window's rectangular diagram: RedrawDiagrams computes, the paint box's paint draws
// what was computed, the display timer drives the redraw, a skipped paint keeps the picture.
#include "app/form_main.h"
#include "core/main_window_state.h"
#include "display/grids.h"
#include "display/rect_plot.h"
#include "display/trace_values.h"
#include "display/zoom_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "platform/paint_box.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace display;

// The frequencies run from 1 to 101 MHz in 1 MHz steps. W and H are the diagram's size in pixels;
// ShowsLevel works out its pixel from these same numbers.
constexpr int N = 101;
constexpr int W = 400;
constexpr int H = 300;
constexpr TColor kTraceColor = 0x00FFFF; // yellow

class RectDiagramWindow : public ::testing::Test {
protected:
    // Data and trace settings are complete before the window exists, so its first paint already
    // finds a consistent state. Measurement, traces and displayed range are process-wide and are
    // saved for TearDown.
    void SetUp() override {
        savedTraces = traces();
        savedMeasurement = engine::measurement();
        savedDisp = {engine::sweepGrid().DispFStart, engine::sweepGrid().DispFStop};
        zoom() = ZoomState{};
        rectDiagram().SkipPaint1 = false;
        core::mainWindow().InZoom = false;

        engine::MeasurementData& m = engine::measurement();
        m.NPoints = N;
        m.NPointsDisplay = N;
        m.SweepType = 1;
        m.Freq.resize(N);
        for (int k = 0; k < N; ++k)
            m.Freq[static_cast<size_t>(k)] = 1e6 * (k + 1);
        // One flat array holds block after block of N values. The trace source chosen below reads
        // the first block, entries 0 to 100, which SetLevel fills.
        m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * N, core::TComplex{});
        traceBuffers().TraceValues.assign(N, 0.0);
        engine::sweepGrid().DispFStart = m.Freq.front();
        engine::sweepGrid().DispFStop = m.Freq.back();
        gridSettings().yDivs = 10;

        TraceSettings& t = traces();
        t = InitialTraceSettings();
        t.TraceEnabled.fill(false);
        t.TraceEnabled[1] = true;
        t.TraceType[1] = kSourceS21;
        t.DisplayType[1] = 3; // real part
        t.GraphColor[1] = kTraceColor;
        // One unit per division over 10 divisions makes a unit about 30 of the 300 rows, so the
        // tests' levels 4, 6 and 7 cannot be confused. ShowsLevel passes the same scale to
        // VerticalMap.
        t.YPerDiv[1] = 1;
        t.YRefLevel[1] = 0;
        t.YRefPos[1] = 0;
        t.TraceLineWidth = 1;
        SetLevel(4);

        form = std::make_unique<core::TFormMain>();
        // The window's layout gives the diagram W x H.
        form->SetClientSize(form->ClientWidthForDiagram(W), form->ClientHeightForDiagram(H));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // With any other size the pixel checks would look in the wrong place, so the test stops
        // here.
        ASSERT_EQ(form->PaintBox1->size(), QSize(W, H));
    }
    // The window goes first, because it draws from the global state that is put back after it.
    void TearDown() override {
        form.reset();
        traces() = savedTraces;
        engine::measurement() = savedMeasurement;
        engine::sweepGrid().DispFStart = savedDisp.first;
        engine::sweepGrid().DispFStop = savedDisp.second;
        traceBuffers().TraceValues.clear();
        rectDiagram().Plot.Clear();
    }

    // Only the measured data change here. Computed values and picture stay old until
    // RedrawDiagrams runs, and the tests rely on that gap.
    static void SetLevel(double v) {
        for (int k = 0; k < N; ++k)
            engine::measurement().DataSpaces[static_cast<size_t>(k)] = {v, 0};
    }
    // Whether the paint box showed the trace colour at value v (point 40) in its last paint.
    bool ShowsLevel(double v, int w = W, int h = H) const {
        const QImage& img = form->PaintBox1->LastImage();
        const int x = PointToColumn(40, N, w);
        const int y = ValueToRow(v, VerticalMap(1, 0, 0, 10), h);
        // The bounds check comes first, so an empty picture or a level outside the diagram counts
        // as not shown and no pixel is read out of range.
        return img.valid(x, y) && img.pixel(x, y) == platform::ToQRgb(kTraceColor);
    }

    std::unique_ptr<core::TFormMain> form;
    TraceSettings savedTraces;
    engine::MeasurementData savedMeasurement;
    std::pair<double, double> savedDisp;
};

TEST_F(RectDiagramWindow, TheDisplayTimerRedrawsWhatWasComputed) {
    core::mainWindow().RedrawRequest = true;
    // The timer's handler is called directly, so the test does not depend on real time. The
    // handler also has to take the request back, or each tick would redraw.
    form->Timer2Timer();
    EXPECT_FALSE(core::mainWindow().RedrawRequest);
    EXPECT_TRUE(form->PaintBox1->isVisible());
    EXPECT_TRUE(ShowsLevel(4));
    // The trace's picture is transparent elsewhere: the grid below shows through.
    EXPECT_EQ(qAlpha(form->PaintBox1->LastImage().pixel(5, 5)), 0);

    // New data alone change nothing on the screen: a paint (an exposure) draws the state of
    // the last redraw.
    SetLevel(7);
    form->PaintBox1->Repaint();
    EXPECT_TRUE(ShowsLevel(4));
    EXPECT_FALSE(ShowsLevel(7));
    form->RedrawDiagrams();
    // No event loop runs in between, so the redraw has to have painted by the time it returns.
    EXPECT_TRUE(ShowsLevel(7));
    EXPECT_FALSE(ShowsLevel(4));

    QDir().mkpath(QStringLiteral(ZELK_BUILD_DIR "/artifacts"));
    form->grab().save(QStringLiteral(ZELK_BUILD_DIR "/artifacts/rect_diagram_window.png"));
}

TEST_F(RectDiagramWindow, ASkippedPaintKeepsThePictureOnce) {
    form->RedrawDiagrams();
    ASSERT_TRUE(ShowsLevel(4));
    // The flag holds back one paint, not the computing: the redraw already takes in level 6, and
    // the next plain repaint shows it.
    rectDiagram().SkipPaint1 = true;
    SetLevel(6);
    form->RedrawDiagrams();
    EXPECT_TRUE(ShowsLevel(4)); // the old picture, not a blank box
    EXPECT_FALSE(ShowsLevel(6));
    EXPECT_FALSE(rectDiagram().SkipPaint1);
    form->PaintBox1->Repaint();
    EXPECT_TRUE(ShowsLevel(6));
}

TEST_F(RectDiagramWindow, AResizeLaysTheSameValuesOutAgain) {
    form->RedrawDiagrams();
    SetLevel(9); // not redrawn: the resize must not recompute
    form->PaintBox1->resize(W / 2, H / 2);
    form->PaintBox1->Repaint();
    // At 200 x 150 the level has another row and column, so the expected pixel is worked out from
    // the new size.
    EXPECT_TRUE(ShowsLevel(4, W / 2, H / 2));
    EXPECT_EQ(rectDiagramSize().W, W / 2);
    EXPECT_EQ(rectDiagramSize().H, H / 2);
}

TEST_F(RectDiagramWindow, DiagramsAndControlsFollowThePresentTraces) {
    // The actions are added after the window was built, so the redraw has to look them up by
    // object name. The window owns them.
    auto* addFreq = new QAction(form.get());
    addFreq->setObjectName(QStringLiteral("AddFrequencyMarker"));
    auto* addTime = new QAction(form.get());
    addTime->setObjectName(QStringLiteral("AddTimeMarker2"));
    auto* labelT0 = form->findChild<QLabel*>(QStringLiteral("LabelT0"));
    ASSERT_NE(labelT0, nullptr);

    form->RedrawDiagrams();
    EXPECT_TRUE(form->PaintBox1->isVisible());
    EXPECT_FALSE(form->PaintBox2->isVisible());
    EXPECT_TRUE(addFreq->isVisible());
    EXPECT_FALSE(addTime->isVisible());
    EXPECT_FALSE(labelT0->isVisible());
    EXPECT_TRUE(core::mainWindow().DisplaySettings);

    // Trace 2 brings in the Smith diagram, while trace 1 changes to a time-domain source and
    // brings the time marker and the T0 label.
    traces().TraceEnabled[2] = true;
    traces().DisplayType[2] = kTypeSmith;
    traces().TraceType[1] = TimeDomainSourceOf(1);
    form->RedrawDiagrams();
    EXPECT_TRUE(form->PaintBox2->isVisible());
    EXPECT_TRUE(addTime->isVisible());
    EXPECT_TRUE(labelT0->isVisible());
    // A TColor keeps red in its lowest byte: 0x00FFFF is red 255, green 255, blue 0.
    EXPECT_EQ(labelT0->palette().color(QPalette::WindowText), QColor(255, 255, 0));

    traces().TraceEnabled.fill(false);
    form->RedrawDiagrams();
    EXPECT_FALSE(form->PaintBox1->isVisible());
    EXPECT_FALSE(form->PaintBox2->isVisible());
    EXPECT_FALSE(addFreq->isVisible());
    EXPECT_FALSE(addTime->isVisible());
    EXPECT_FALSE(core::mainWindow().DisplaySettings);
}

} // namespace
