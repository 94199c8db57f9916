// The main window shows its grids behind the diagrams and the Smith traces over them: the
// background paints and the chart paint of the created window, rendered offscreen. Pictures
// of the window go to build/artifacts/.
#include "app/form_main.h"
#include "core/colours.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "display/background_paint.h"
#include "display/polar_plot.h"
#include "display/trace_model.h"
#include "engine/libusb_binding.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/usb_discovery.h"
#include "files/services.h"
#include "platform/paint_box.h"
#include "tests/app/created_main_window.h"
#include "tests/support/test_env.h"
#include "tools/switch_library.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

using namespace core;

namespace {

constexpr int kRectW = 501, kRectH = 301; // PaintBox1
constexpr int kSide = 301;                // PaintBox2, square

// Reflection of a series RC load (25 ohms, 100 pF) against 50 ohms at f hertz.
TComplex RCLoad(double f) {
    const std::complex<double> z(25.0, -1 / (2 * std::numbers::pi * f * 100e-12));
    const std::complex<double> g = (z - 50.0) / (z + 50.0);
    return {g.real(), g.imag()};
}

class DiagramBackgrounds : public CreatedMainWindow {
protected:
    void SetUp() override {
        CreatedMainWindow::SetUp();
        LayOut();
        for (platform::PaintBox* b :
             {form->PaintBoxBack, form->PaintBoxSmithBack, form->PaintBox1, form->PaintBox2})
            b->show();
    }

    // The window sized for a rectangular diagram of kRectW x kRectH with the labels of the
    // traces as they are now; its layout puts the chart, a square as high as the diagram, at
    // the diagram's top, centred over it, and each background box behind its diagram.
    void LayOut() {
        form->SetClientSize(form->ClientWidthForDiagram(kRectW),
                            form->ClientHeightForDiagram(kRectH));
        form->FormResize();
        ASSERT_EQ(form->PaintBox1->size(), QSize(kRectW, kRectH));
        ASSERT_EQ(form->PaintBox2->size(), QSize(kSide, kSide));
    }

    // The window as it shows now; saved as build/artifacts/<name>.png.
    QImage Shot(const std::string& name) {
        LayOut();
        form->show();
        form->RedrawDiagrams(); // as the display timer does after a change
        QApplication::processEvents();
        const QImage img = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString dir = QStringLiteral(ZELK_BUILD_DIR "/artifacts");
        QDir().mkpath(dir);
        img.save(dir + "/" + QString::fromStdString(name) + ".png");
        return img;
    }
    // Pixel (x, y) of box b in the window picture, as $00BBGGRR.
    display::TColor At(const QImage& img, const QWidget* b, int x, int y) {
        const QPoint p = b->mapTo(form.get(), QPoint(x, y));
        return platform::FromQRgb(img.pixel(p));
    }
    // One of the pixels within one pixel of (x, y) has colour c.
    bool Near(const QImage& img, const QWidget* b, int x, int y, display::TColor c) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (At(img, b, x + dx, y + dy) == c) return true;
        return false;
    }
};

TEST_F(DiagramBackgrounds, RectangularGridOnItsDivisions) {
    display::TraceSettings& tr = display::traces();
    tr.TraceEnabled[2] = false; // the Smith trace of the defaults
    mainWindow().GridColor = 0x000000;
    mainWindow().ScreenBackColor = 0xFFFFFF;
    const QImage img = Shot("main_window_rectangular");
    const QWidget* b = form->PaintBox1;
    const display::TColor grid = 0x000000;
    // Vertical lines at Round(W · i / 10), horizontal ones at (i · H) div 10, and the frame.
    for (int i = 1; i <= 9; ++i) {
        const int x = static_cast<int>(std::nearbyint(kRectW * i / 10.0));
        const int y = i * kRectH / 10;
        EXPECT_EQ(At(img, b, x, 15), grid) << "x line " << i;
        EXPECT_EQ(At(img, b, 7, y), grid) << "y line " << i;
        EXPECT_NE(At(img, b, x + 3, y + 3), grid) << "between lines " << i;
    }
    EXPECT_EQ(At(img, b, 0, 100), grid);
    EXPECT_EQ(At(img, b, kRectW - 1, 100), grid);
    EXPECT_EQ(At(img, b, 100, kRectH - 1), grid);
    // No Smith chart: nothing on the chart's real axis but the rectangular grid.
    EXPECT_NE(At(img, form->PaintBox2, 3, kSide / 2 - 3), grid);
}

TEST_F(DiagramBackgrounds, NoGridColourLeavesTheDiagramEmpty) {
    display::traces().TraceEnabled[2] = false;
    mainWindow().GridColor = display::clBtnFace;
    const QImage img = Shot("main_window_no_grid");
    for (int i = 1; i <= 9; ++i) {
        const int x = static_cast<int>(std::nearbyint(kRectW * i / 10.0));
        EXPECT_EQ(At(img, form->PaintBox1, x, 15), At(img, form->PaintBox1, x + 2, 15)) << i;
    }
}

TEST_F(DiagramBackgrounds, SmithChartGridAndAnRCLoadAtItsReflection) {
    display::TraceSettings& tr = display::traces();
    tr.TraceEnabled[1] = false;
    tr.TraceEnabled[2] = true;
    tr.DisplayType[2] = display::kTypeSmith;
    tr.TraceType[2] = display::kSourceS11;
    tr.GraphColor[2] = display::clRed;
    mainWindow().SmithGridColor = 0x008000;
    display::gridSettings().CGrid = true;
    display::gridSettings().SmithVSWRCircles = {3};

    // A measured sweep of the load, 1..60 MHz, 50 points, in the data spaces.
    engine::MeasurementData& m = engine::measurement();
    const int n = 50;
    m.NPoints = n;
    m.NPointsDisplay = n;
    m.Freq.resize(n);
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks * n), {});
    for (int p = 0; p < n; ++p) {
        m.Freq[static_cast<size_t>(p)] = 1e6 + p * (59e6 / (n - 1));
        m.DataSpaces[static_cast<size_t>(display::kSourceS11 * n + p)] =
            RCLoad(m.Freq[static_cast<size_t>(p)]);
    }
    display::SetTraceBufferLengths(n);

    const QImage img = Shot("main_window_smith");
    const QWidget* chart = form->PaintBox2;
    const int c = kSide / 2;
    const display::TColor grid = 0x008000;
    // The real axis, the outer circle at its left end and top, the r = 1 circle through the
    // centre, and the VSWR 3 circle (radius W/4) in its own colour.
    EXPECT_EQ(At(img, chart, 40, c), grid);
    EXPECT_TRUE(Near(img, chart, c, 0, grid));
    EXPECT_TRUE(Near(img, chart, 226, 75, grid));
    EXPECT_TRUE(Near(img, chart, c, c - kSide / 4, display::gridSettings().SmithRGridColor));
    EXPECT_NE(At(img, chart, 110, 130), grid); // inside, between the lines

    // The trace passes through the pixel of every point's reflection.
    const double d = kSide - 1;
    for (int p : {5, 17, 30, 44}) {
        const TComplex g = RCLoad(m.Freq[static_cast<size_t>(p)]);
        const int x = static_cast<int>(std::nearbyint((1 + g.Re) * 0.5 * d));
        const int y = static_cast<int>(std::nearbyint((1 - g.Im) * 0.5 * d));
        EXPECT_EQ(At(img, chart, x, y), display::clRed) << "point " << p;
    }
    EXPECT_EQ(display::polarPaint().SmithDiameter, d);
}

TEST_F(DiagramBackgrounds, PolarGridWithLabelledRectangularGrid) {
    display::TraceSettings& tr = display::traces();
    tr.DisplayType[2] = display::kTypeRadarDB;
    mainWindow().GridColor = 0x808080;
    display::GridSettings& g = display::gridSettings();
    g.FGridMarkings = true;
    g.FREQADAPTEDGRID = true;
    g.YGridMarkingL = 1;
    g.YTopMarking = 1;
    for (int i = 0; i <= 10; ++i)
        g.GridMarkTexts1.push_back(std::to_string(-10 * i) + "dB");
    g.PolarPhiMarkings = 2;
    g.RefCircleThere = true;
    const QImage img = Shot("main_window_polar_and_labels");
    // The outermost polar ring touches the chart's left edge; spoke 2 runs straight up from
    // the centre.
    const QWidget* chart = form->PaintBox2;
    const int c = kSide / 2;
    EXPECT_TRUE(Near(img, chart, 0, c, g.PolarGridColor));
    EXPECT_EQ(At(img, chart, c, c / 2 + 3), g.PolarGridColor);
    // The third ring (k = 2: Round(2 · R / 5) = 60 from the edge).
    EXPECT_TRUE(Near(img, chart, 60, c + 2, g.PolarGridColor));
    // The y labels were shown for trace 1 (enabled, rectangular).
    EXPECT_TRUE(g.YMarkingLShown);
    EXPECT_FALSE(g.YMarkingRShown);
}

TEST_F(DiagramBackgrounds, SystemBackgroundColourIsResolvedForTheGrids) {
    mainWindow().ScreenBackColor = display::clBtnFace;
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    const display::TColor rgb = platform::RGBColor(face.red(), face.green(), face.blue());
    EXPECT_EQ(core::ResolveSystemColor(display::clBtnFace), rgb);
    EXPECT_EQ(display::CurrentGridInputs(10, 10).ScreenBackColor, rgb);
    EXPECT_EQ(core::ResolveSystemColor(0x123456), 0x123456u);
}

TEST_F(DiagramBackgrounds, SmithLabelFontFallsBackToANarrowFamily) {
    QFont f(QString::fromLatin1(display::kSmithLabelFont));
    f.setPixelSize(11);
    const QString family = QFontInfo(f).family();
    EXPECT_TRUE(family == "DejaVu Sans Condensed" || family == "Liberation Sans Narrow")
        << family.toStdString();
}

TEST_F(DiagramBackgrounds, SkippedChartPaintKeepsTheChart) {
    display::traces().TraceEnabled[1] = false;
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = 2;
    m.NPointsDisplay = 2;
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks * 2), {});
    m.DataSpaces[static_cast<size_t>(display::kSourceS11 * 2)] = {-0.8, 0};
    m.DataSpaces[static_cast<size_t>(display::kSourceS11 * 2 + 1)] = {0.8, 0};
    display::SetTraceBufferLengths(2);
    display::traces().GraphColor[2] = display::clRed;
    Shot("main_window_chart_before_skip");
    form->LOverload->hide();
    form->LNoSync->hide();
    engine::sweepAnalysis().OverloadFlag = true;
    engine::sweepControl().NoSyncFound = true;

    display::polarPaint().SkipPaint2 = true;
    m.DataSpaces[static_cast<size_t>(display::kSourceS11 * 2)] = {0, 0.8}; // not drawn yet
    form->PaintBox2->Repaint();
    EXPECT_FALSE(display::polarPaint().SkipPaint2);
    // The labels are not updated by the skipped paint.
    EXPECT_FALSE(form->LOverload->isVisibleTo(form.get()));
    EXPECT_FALSE(form->LNoSync->isVisibleTo(form.get()));
    const QImage& kept = form->PaintBox2->LastImage();
    const int mid = (kSide - 1) / 2;
    EXPECT_EQ(platform::FromQRgb(kept.pixel(mid, mid)), display::clRed); // old horizontal trace

    form->PaintBox2->Repaint();
    EXPECT_TRUE(form->LOverload->isVisibleTo(form.get()));
    EXPECT_TRUE(form->LNoSync->isVisibleTo(form.get()));
    engine::sweepAnalysis().OverloadFlag = false;
    engine::sweepControl().NoSyncFound = false;
}

} // namespace
