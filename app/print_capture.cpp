// The main window's side of the print dialog: the diagrams taken in the print state (black
// grids on white, no controls, 1024 × 768, one diagram at a time) rendered into images, the
// marker readouts and the velocity factor; afterwards the window is left as it was.
#include "app/form_main.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/print_dialog.h"
#include "core/print_layout.h"
#include "display/rect_plot.h"
#include "display/trace_model.h"
#include "platform/paint_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QToolButton>

#include <vector>

namespace core {

namespace {

QColor ToQColor(TColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Visibilities remembered and put back.
class VisibilityKeeper {
public:
    void keep(QWidget* w) {
        if (w) kept_.push_back({w, w->isVisibleTo(w->parentWidget())});
    }
    void restore() const {
        for (const auto& [w, visible] : kept_)
            w->setVisible(visible);
    }

private:
    std::vector<std::pair<QWidget*, bool>> kept_;
};

class MainPrintCapture final : public PrintWindow {
public:
    explicit MainPrintCapture(TFormMain& form) : f_(form) {}
    PrintSource CaptureDiagramImages() override;

private:
    QImage Render();
    TFormMain& f_;
};

QImage MainPrintCapture::Render() {
    QImage image(kDiagramWidth, kDiagramHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (QWidget* client = f_.centralWidget()) {
        QPainter p(&image);
        client->render(&p, QPoint(), QRegion(0, 0, kDiagramWidth, kDiagramHeight));
    }
    return image;
}

PrintSource MainPrintCapture::CaptureDiagramImages() {
    MainWindowState& m = mainWindow();
    display::DiagramPresence& dp = display::diagramPresence();
    const display::TraceSettings& tr = display::traces();
    PrintSource s;
    // The readouts as the window shows them, the velocity factor of a trace showing the
    // time-domain response of its own data.
    for (int n = 0; n <= 6; ++n) {
        if (QLabel* l = f_.MarkerReadoutLabels[size_t(n)])
            s.ReadoutTexts[size_t(n)] = l->text().toStdString();
        if (n == 0) continue;
        s.TraceEnabled[size_t(n)] = tr.TraceEnabled[n];
        s.TraceColors[size_t(n)] = ToQColor(tr.GraphColor[n]);
        if (tr.TraceEnabled[n] && tr.TraceType[n] == 32 + n) {
            s.VelocityText = "vf = " + FloatToStr(tr.ShorteningFactor);
            s.VelocityColor = ToQColor(tr.GraphColor[n]);
        }
    }

    // 1. Remember the switches, colours and positions.
    const int marCapTop = m.MarCapTop, marCapLeft = m.MarCapLeft;
    const TColor gridColor = m.GridColor, smithGridColor = m.SmithGridColor;
    const TColor screenBackColor = m.ScreenBackColor;
    const bool rectShown = m.DisplaySettings;
    const bool smithShown = dp.SmithShown, polarShown = dp.PolarShown;
    const bool polar = smithShown || polarShown;
    const QSize clientSize = f_.centralWidget() ? f_.centralWidget()->size() : QSize();
    const QRect geometry = f_.geometry();
    const QPalette palette = f_.palette();
    m.MarCapTop = m.MarCapTopDefault;

    // 2. Remember what is visible, hide the controls.
    VisibilityKeeper keeper;
    for (int n = 1; n <= 6; ++n)
        for (QWidget* w : {static_cast<QWidget*>(f_.TraceCheckBoxes[size_t(n)]),
                           static_cast<QWidget*>(f_.TraceSourceLabels[size_t(n)]),
                           static_cast<QWidget*>(f_.TraceDisplayLabels[size_t(n)]),
                           static_cast<QWidget*>(f_.RefLabels[size_t(n)]),
                           static_cast<QWidget*>(f_.ScaleLabels[size_t(n)])})
            keeper.keep(w);
    for (QLabel* l : f_.MarkerReadoutLabels)
        keeper.keep(l);
    for (QWidget* w :
         {static_cast<QWidget*>(f_.ComboFrom), static_cast<QWidget*>(f_.ComboTo),
          static_cast<QWidget*>(f_.SpeedButtonSweep), static_cast<QWidget*>(f_.SpeedButtonCont),
          static_cast<QWidget*>(f_.StatusBar1), static_cast<QWidget*>(f_.PaintBox1),
          static_cast<QWidget*>(f_.PaintBox2)})
        keeper.keep(w);
    for (QWidget* w :
         {static_cast<QWidget*>(f_.ComboFrom), static_cast<QWidget*>(f_.ComboTo),
          static_cast<QWidget*>(f_.SpeedButtonSweep), static_cast<QWidget*>(f_.SpeedButtonCont),
          static_cast<QWidget*>(f_.StatusBar1)})
        if (w) w->hide();
    for (int n = 1; n <= 6; ++n) {
        QCheckBox* box = f_.TraceCheckBoxes[size_t(n)];
        const bool ticked = box && box->isChecked();
        if (box) box->hide();
        if (QLabel* l = f_.TraceSourceLabels[size_t(n)]) l->setVisible(ticked);
        if (QLabel* l = f_.TraceDisplayLabels[size_t(n)]) l->setVisible(ticked);
    }
    for (QLabel* l : f_.MarkerReadoutLabels)
        if (l) l->hide();

    // 3. Black grids on white, a client area of 1024 × 768.
    m.GridColor = 0;
    m.SmithGridColor = 0;
    m.ScreenBackColor = 0xFFFFFF;
    QPalette white = palette;
    white.setColor(QPalette::Window, Qt::white);
    f_.setPalette(white);
    if (QWidget* client = f_.centralWidget()) {
        f_.resize(f_.width() + kDiagramWidth - client->width(),
                  f_.height() + kDiagramHeight - client->height());
        client->resize(kDiagramWidth, kDiagramHeight);
    }

    // pending: UpdateMarkerCaptions of the marker captions: the 6 × 12 caption boxes are
    // remembered here, those of the polar display types hidden for the rectangular image and
    // the others for the polar one, and put back afterwards.

    // 4. The rectangular diagram alone.
    if (rectShown) {
        dp.SmithShown = dp.PolarShown = false;
        if (f_.PaintBox2) f_.PaintBox2->hide();
        if (f_.PaintBox1) f_.PaintBox1->show();
        s.RectImage = Render();
    }
    // 5. The polar diagram alone, without the scale labels.
    if (polar) {
        dp.SmithShown = smithShown;
        dp.PolarShown = polarShown;
        m.DisplaySettings = false;
        if (f_.PaintBox1) f_.PaintBox1->hide();
        if (f_.PaintBox2) f_.PaintBox2->show();
        for (int n = 1; n <= 6; ++n) {
            if (QLabel* l = f_.RefLabels[size_t(n)]) l->hide();
            if (QLabel* l = f_.ScaleLabels[size_t(n)]) l->hide();
        }
        s.PolarImage = Render();
    }

    // 6. Everything back as it was.
    m.DisplaySettings = rectShown;
    dp.SmithShown = smithShown;
    dp.PolarShown = polarShown;
    m.GridColor = gridColor;
    m.SmithGridColor = smithGridColor;
    m.ScreenBackColor = screenBackColor;
    m.MarCapTop = marCapTop;
    m.MarCapLeft = marCapLeft;
    f_.setPalette(palette);
    keeper.restore();
    f_.setGeometry(geometry);
    if (QWidget* client = f_.centralWidget(); client && client->size() != clientSize)
        client->resize(clientSize);
    f_.FormResize();
    return s;
}

} // namespace

void TFormMain::Print1Click() {
    MainPrintCapture capture(*this);
    PrintWindow* previous = printWindow();
    SetPrintWindow(&capture);
    ShowPrintDialog();
    SetPrintWindow(previous);
}

} // namespace core
