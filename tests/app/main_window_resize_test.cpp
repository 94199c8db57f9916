// The main window lays itself out (headless, controls found by their object names): the
// controls sit where the layout puts them at a large and a small size, a layout that changes
// nothing moves nothing, the Smith chart is painted with the layout's diameter, the reverse
// sizes give the diagram exactly, controls made later are placed by name, the generator panel
// shows what the instrument offers, and the callers (sweep window, pending redraw,
// post-processing off, frequency axis) lay the window out.
#include "app/form_main.h"
#include "calibration/services.h"
#include "core/main_window_state.h"
#include "core/rounding.h"
#include "core/screen_utils.h"
#include "display/frequency_axis_dialog.h"
#include "display/grids.h"
#include "display/polar_plot.h"
#include "display/trace_model.h"
#include "display/trace_values.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/usb_identification.h"
#include "platform/paint_box.h"
#include "tests/app/created_main_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace core;

namespace {

using C = LayoutControl;

class MainWindowResize : public CreatedMainWindow {
protected:
    void SetUp() override {
        CreatedMainWindow::SetUp();
        form->resize(1024, 768);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    QWidget* Control(C c) const {
        return form->centralWidget()->findChild<QWidget*>(QString::fromLatin1(
            LayoutControlName(c).data(), static_cast<qsizetype>(LayoutControlName(c).size())));
    }
    QRect Geometry(C c) const { return Control(c)->geometry(); }

    // Every value the layout sets on the controls is the one they have.
    void ExpectLaidOut(const std::vector<C>& controls) {
        const MainLayout l = ComputeMainLayout(form->LayoutInputs());
        for (C c : controls) {
            const QWidget* w = Control(c);
            ASSERT_NE(w, nullptr) << LayoutControlName(c);
            const LayoutTarget& t = l.Target(c);
            const QRect g = w->geometry();
            const auto set = [](int v, int kept) { return v != kLayoutKeep ? v : kept; };
            const auto size = [](int v, int kept) {
                return v != kLayoutKeep ? std::max(0, v) : kept;
            };
            const QRect want(set(t.Left, g.x()), set(t.Top, g.y()), size(t.Width, g.width()),
                             size(t.Height, g.height()));
            EXPECT_EQ(g, want) << LayoutControlName(c);
        }
    }
};

// Counts the moves, resizes and restackings of the client area's controls.
class GeometryEvents : public QObject {
public:
    explicit GeometryEvents(QWidget* client) {
        for (QWidget* w : client->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::ZOrderChange) ++count;
        return false;
    }
};

TEST_F(MainWindowResize, ControlsSitWhereTheLayoutPutsThem) {
    const std::vector<C> placed = {
        C::PaintBox1,        C::PaintBox2,       C::PaintBoxBack,     C::PaintBoxSmithBack,
        C::Labelfl,          C::Labelfr,         C::Labelfc,          C::Labelfs,
        C::SpeedButtonSweep, C::SpeedButtonCont, C::LabelTr,          C::LabelAv,
        C::LabelCal,         C::LabelDel,        C::LabelZoom,        C::LabelDir,
        C::ButtonMem,        C::ComboFrom,       C::ComboTo,          C::ShapeProgress,
        C::LOverload,        C::LNoSync,         C::RefLabel1,        C::ScaleLabel1,
        C::TraceCheckBox1,   C::TraceCheckBox2,  C::TraceSourceLabel2};
    QWidget* client = form->centralWidget();
    for (QSize size : {QSize(1024, 768), QSize(360, 260)}) {
        form->resize(size);
        QApplication::processEvents();
        SCOPED_TRACE(size.width());
        ExpectLaidOut(placed);
        // A picture of the window for the eye: build/artifacts/main_window_layout_<w>.png.
        QDir().mkpath(QStringLiteral(ZELK_BUILD_DIR "/artifacts"));
        form->grab().save(QStringLiteral(ZELK_BUILD_DIR "/artifacts/main_window_layout_%1.png")
                              .arg(size.width()));

        // The anchors: the diagram between the label columns, the buttons and the bottom row
        // on the status bar, the frequency labels under the diagram, the chart a square at
        // its top, centred over it.
        const MainLayout l = ComputeMainLayout(form->LayoutInputs());
        const QRect p1 = Geometry(C::PaintBox1), p2 = Geometry(C::PaintBox2);
        EXPECT_EQ(p1.x(), l.DiagramLeft);
        EXPECT_EQ(p1.x() + p1.width() + l.RefColumnWidth + 2, client->width());
        EXPECT_EQ(p1.y(), mainWindow().MarCapTopDefault);
        EXPECT_EQ(Geometry(C::SpeedButtonSweep).bottom() + 1, client->height());
        EXPECT_EQ(Geometry(C::ComboTo).bottom() + 1, client->height());
        EXPECT_EQ(Geometry(C::Labelfl).y(), p1.bottom() + 3);
        EXPECT_EQ(p2.width(), p2.height());
        EXPECT_EQ(p2.width(), std::max(1, std::min(p1.width(), p1.height())));
        EXPECT_EQ(p2.y(), p1.y());
        EXPECT_EQ(display::polarPaint().SmithDiameter, p2.width() - 1);
        // The warning scales with the diagram; a font keeps at least 1 point.
        EXPECT_EQ(Control(C::LOverload)->font().pointSize(), std::max(1, p1.width() / 16));
        EXPECT_EQ(CoordMax(),
                  std::max(form->frameGeometry().width(), form->frameGeometry().height()) + 100);
        // Labels take the size of their texts.
        const QLabel* fr = form->findChild<QLabel*>(QStringLiteral("Labelfr"));
        EXPECT_EQ(fr->size(), fr->sizeHint());
        EXPECT_EQ(fr->x() + fr->width(), p1.x() + p1.width());
    }
    // The frame measured again: the window less its client area (status bar included).
    const MainWindowState& m = mainWindow();
    EXPECT_EQ(m.NonClientHeight,
              form->frameGeometry().height() - client->height() - form->StatusBar1->height());
}

TEST_F(MainWindowResize, ALayoutThatChangesNothingMovesNothing) {
    form->FormResize();
    GeometryEvents events(form->centralWidget());
    form->FormResize();
    QApplication::processEvents();
    EXPECT_EQ(events.count, 0);
    // A change moves what it concerns.
    display::traces().TraceEnabled[4] = true;
    form->RefLabels[4]->setText(QStringLiteral("<Ref4\r\n a much wider reference label"));
    form->FormResize();
    QApplication::processEvents();
    EXPECT_GT(events.count, 0);
    events.count = 0;
    form->FormResize();
    QApplication::processEvents();
    EXPECT_EQ(events.count, 0);
}

TEST_F(MainWindowResize, TheSmithChartIsPaintedWithTheLayoutsDiameter) {
    display::TraceSettings& tr = display::traces();
    tr.TraceEnabled.fill(false);
    tr.TraceEnabled[1] = true;
    tr.TraceType[1] = display::kSourceS11;
    tr.DisplayType[1] = display::kTypeSmith;
    tr.GraphColor[1] = display::clRed;
    tr.TraceLineWidth = 3;
    engine::MeasurementData& m = engine::measurement();
    const int n = 20;
    m.NPoints = n;
    m.NPointsDisplay = n;
    m.Freq.assign(n, 0);
    for (int p = 0; p < n; ++p)
        m.Freq[static_cast<size_t>(p)] = 1e6 * (p + 1);
    // Every point at the reflection 0.6: on the real axis, 80 % of the way across.
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks * n), {});
    for (int p = 0; p < n; ++p)
        m.DataSpaces[static_cast<size_t>(display::kSourceS11 * n + p)] = TComplex{0.6, 0};
    display::SetTraceBufferLengths(n);
    for (QSize size : {QSize(1024, 768), QSize(600, 420)}) {
        form->resize(size);
        QApplication::processEvents();
        form->RedrawDiagrams();
        const double d = form->PaintBox2->width() - 1;
        EXPECT_EQ(display::polarPaint().SmithDiameter, d);
        const QImage& img = form->PaintBox2->LastImage();
        const int x = static_cast<int>(std::nearbyint(0.8 * d));
        const int y = static_cast<int>(std::nearbyint(0.5 * d));
        EXPECT_EQ(platform::FromQRgb(img.pixel(x, y)), display::clRed) << size.width();
    }
}

TEST_F(MainWindowResize, TheReverseSizesGiveTheDiagramExactly) {
    for (QSize want : {QSize(500, 300), QSize(640, 401)}) {
        form->SetClientSize(form->ClientWidthForDiagram(want.width()),
                            form->ClientHeightForDiagram(want.height()));
        QApplication::processEvents();
        EXPECT_EQ(form->PaintBox1->size(), want);
    }
}

TEST_F(MainWindowResize, ControlsMadeLaterArePlacedByTheirNames) {
    display::TraceSettings& tr = display::traces();
    tr.TStart = 0;
    tr.TStop = 1e-9;
    tr.GateStart = 2.5e-10;
    tr.GateStop = 5e-10;
    // The storage pictures and the LCR readout are not there yet.
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("Store")), nullptr);
    ASSERT_EQ(form->findChild<QWidget*>(QStringLiteral("L_LCR")), nullptr);
    mainWindow().SigGenPos = 1;
    form->GroupSigGen->resize(200, 150);
    // Their owners make them: the gate mark and the LCR readout.
    auto* gate = new QFrame(form->centralWidget());
    gate->setObjectName(QStringLiteral("GateL"));
    gate->resize(2, 10);
    auto* lcr = new QLabel(QStringLiteral("C = 1.5 nF"), form->centralWidget());
    lcr->setObjectName(QStringLiteral("L_LCR"));
    form->FormResize();
    const QRect p1 = form->PaintBox1->geometry();
    EXPECT_EQ(gate->x(), p1.x() + static_cast<int>(std::nearbyint(0.25 * p1.width())));
    EXPECT_EQ(gate->y(), p1.y());
    EXPECT_EQ(gate->height(), p1.height());
    EXPECT_EQ(gate->width(), 2);
    // The LCR readout fills the diagram for the screen's density, centred both ways.
    const int divisor = (screen().ScreenPPI - 96) / 10 + 12;
    EXPECT_EQ(lcr->font().pointSize(), std::min(p1.width(), p1.height()) / divisor);
    EXPECT_EQ(lcr->size(), lcr->sizeHint());
    EXPECT_EQ(lcr->x(), p1.x() + p1.width() / 2 - lcr->width() / 2);
    EXPECT_EQ(lcr->y(), p1.y() + p1.height() / 2 - lcr->height() / 2);
    // The generator panel in the diagram's top-right corner.
    // (Its height follows its contents, the frequency group at least.)
    const QWidget* freq = form->findChild<QWidget*>(QStringLiteral("GroupRFFreq"));
    ASSERT_NE(freq, nullptr);
    const QRect panel = form->GroupSigGen->geometry();
    EXPECT_EQ(panel.topLeft(), QPoint(p1.x() + p1.width() - 200 - 1, p1.y()));
    EXPECT_EQ(panel.width(), 200);
    EXPECT_GT(panel.height(), freq->geometry().bottom());
    // The transmit level stands below the status labels.
    const QWidget* av = form->findChild<QWidget*>(QStringLiteral("LabelAv"));
    EXPECT_EQ(form->LPower->y(), form->SpeedButtonSweep->y() - av->height());
}

// The generator panel shows what the instrument offers: the power-levels menu item with
// levels, the modulation group with modulation and its captions for the kinds offered.
TEST_F(MainWindowResize, GeneratorPanelFollowsTheInstrumentsCapabilities) {
    struct Case {
        bool levels, modulation, pulse;
        const char* modTitle; // nullptr: the group is hidden
    };
    const engine::IdentificationState saved = engine::identification();
    for (const Case& c :
         {Case{false, false, false, nullptr}, Case{true, false, false, nullptr},
          Case{true, true, false, "Sine Wave Modulation"}, Case{false, true, true, "Modulation"}}) {
        engine::IdentificationState& id = engine::identification();
        id.PowerLevelsAvailable = c.levels;
        id.ModulationAvailable = c.modulation;
        id.ModMode3Available = c.pulse;
        form->FormResize();
        SCOPED_TRACE(c.modTitle ? c.modTitle : "hidden");
        EXPECT_EQ(form->PowerLevels->isVisible(), c.levels);
        EXPECT_EQ(form->GroupMod->isHidden(), c.modTitle == nullptr);
        if (c.modTitle) {
            EXPECT_EQ(form->GroupMod->title().toStdString(), c.modTitle);
        }
    }
    engine::identification() = saved;
}

TEST_F(MainWindowResize, TheFormsLabelsAreThereForThePartsThatFillThem) {
    struct Case {
        const char* name;
        const char* caption; // nullptr: filled by its owner
        bool shown;
    };
    for (const Case& c :
         {Case{"Labelfr", nullptr, true}, Case{"Labelfc", nullptr, true},
          Case{"Labelfs", nullptr, true}, Case{"LabelCal", "Cal", false},
          Case{"LabelZoom", "Zoom", false}, Case{"L12term", "12 term correction", false},
          Case{"LabelAv", "", false}, Case{"LabelT0", "", false}}) {
        const auto labels = form->findChildren<QLabel*>(QString::fromLatin1(c.name));
        ASSERT_EQ(labels.size(), 1) << c.name;
        if (c.caption) {
            EXPECT_EQ(labels[0]->text().toStdString(), c.caption);
        }
        EXPECT_EQ(labels[0]->isVisible(), c.shown) << c.name;
    }
    // The sweep's axis texts reach the stop, centre and span labels.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Labelfr"))->text().toStdString(),
              "Stop = 60 MHz");
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("ButtonMem"))->height(),
              form->ComboFrom->height());
    // The full two-port correction shows its label while it runs.
    QWidget* twelve = form->findChild<QWidget*>(QStringLiteral("L12term"));
    calibration::SetTwelveTermLabelVisible(true);
    EXPECT_TRUE(twelve->isVisible());
    calibration::SetTwelveTermLabelVisible(false);
    EXPECT_FALSE(twelve->isVisible());
}

TEST_F(MainWindowResize, CallersLayTheWindowOutAgain) {
    MainWindowState& m = mainWindow();
    // The sweep window's layout call.
    m.MarCapTopDefault = 40;
    engine::sweepGrid().Window->FormResize();
    EXPECT_EQ(form->PaintBox1->y(), 40);
    // Post-processing switched off.
    m.MarCapTopDefault = 44;
    m.PostProcessing = 2;
    form->off4Click();
    EXPECT_EQ(m.PostProcessing, 0);
    EXPECT_EQ(form->PaintBox1->y(), 44);
    // A redraw lays out only when a dialog marked the layout as pending.
    m.MarCapTopDefault = 48;
    form->RedrawDiagrams();
    EXPECT_EQ(form->PaintBox1->y(), 44);
    m.LayoutPending = true;
    form->RedrawDiagrams();
    EXPECT_EQ(form->PaintBox1->y(), 48);
    EXPECT_FALSE(m.LayoutPending);
    // New axis texts: the centre and span labels centred under the diagram again.
    engine::measurement().FStart = 1e6;
    engine::measurement().FStop = 1.2345678e9;
    engine::sweepGrid().DispFStart = 1e6;
    engine::sweepGrid().DispFStop = 1.2345678e9;
    display::ApplyFrequencyAxis();
    const QRect p1 = form->PaintBox1->geometry();
    for (const char* name : {"Labelfc", "Labelfs"}) {
        const QLabel* l = form->findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_FALSE(l->text().isEmpty()) << name;
        EXPECT_EQ(l->width(), l->sizeHint().width()) << name;
        EXPECT_EQ(l->x(), p1.x() + p1.width() / 2 - l->width() / 2) << name;
    }
}

} // namespace
