// The main window's layout on the window: the labels of the form that the layout places, the
// measuring of the controls, and FormResize, which applies the computed layout
// (core/main_window_layout.h). The diagrams, labels and panels keep absolute geometry in the
// client area: their pixel rules are no box or grid layout.
//
// FormResize runs at every resize and whenever a display change asks for it, up to 50 times a
// second. It sets only what differs from what a control has, so a call that changes nothing
// moves, resizes and repaints nothing. Controls are found by their object names once and kept;
// a control created later (by the part of the program that owns it) is found at the next call
// after it appeared.

#include "app/form_main.h"
#include "core/colours.h"
#include "core/main_locks.h"
#include "core/main_window_layout.h"
#include "core/main_window_state.h"
#include "core/rounding.h"
#include "core/screen_utils.h"
#include "display/grids.h"
#include "display/polar_plot.h"
#include "display/rect_geometry.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_grid.h"
#include "engine/usb_identification.h"
#include "setup/graph_library.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <unordered_map>

namespace core {

// The window's controls of the layout by their object names, looked up again only after a
// child was added to the client area or to one of its containers.
class LayoutControls : public QObject {
public:
    explicit LayoutControls(TFormMain* form) : QObject(form), form_(form) {}

    // The control, or null when it does not exist (yet).
    QWidget* Get(LayoutControl c) {
        if (dirty_) Refresh();
        return widgets_[static_cast<size_t>(c)];
    }

    bool busy = false; // a layout is being applied

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved) dirty_ = true;
        return QObject::eventFilter(watched, e);
    }

private:
    void Refresh() {
        static const std::unordered_map<QString, LayoutControl> names = [] {
            std::unordered_map<QString, LayoutControl> n;
            for (int i = 0; i < kLayoutControlCount; ++i) {
                const auto c = static_cast<LayoutControl>(i);
                const std::string_view name = LayoutControlName(c);
                n.emplace(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())), c);
            }
            return n;
        }();
        dirty_ = false;
        widgets_.fill(nullptr);
        QWidget* client = form_->centralWidget();
        client->installEventFilter(this);
        for (QWidget* w : client->findChildren<QWidget*>()) {
            // Containers may receive their controls later.
            if (qobject_cast<QGroupBox*>(w) || w->metaObject() == &QWidget::staticMetaObject)
                w->installEventFilter(this);
            const auto it = names.find(w->objectName());
            if (it == names.end()) continue;
            QPointer<QWidget>& slot = widgets_[static_cast<size_t>(it->second)];
            if (!slot) slot = w;
        }
        widgets_[static_cast<size_t>(LayoutControl::StatusBar1)] = form_->StatusBar1;
    }

    TFormMain* form_;
    std::array<QPointer<QWidget>, kLayoutControlCount> widgets_{};
    bool dirty_ = true;
};

namespace {

using C = LayoutControl;

template <class W> W* MakeNamed(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The size a control needs: a label's for its text (labels size themselves to their text),
// else the one it has.
QSize NaturalSize(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) return l->sizeHint();
    return w->size();
}

bool SetCaption(QWidget* w, const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text() == t) return false;
        l->setText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text() == t) return false;
        b->setText(t);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title() == t) return false;
        g->setTitle(t);
    } else {
        return false;
    }
    return true;
}

bool SetFontSize(QWidget* w, int points) {
    points = std::max(1, points); // a font has a size
    if (w->font().pointSize() == points) return false;
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
    return true;
}

void SetBounds(QWidget* w, const LayoutTarget& t) {
    const QRect now = w->geometry();
    const QSize natural = NaturalSize(w);
    QRect r(t.Left != kLayoutKeep ? t.Left : now.x(), t.Top != kLayoutKeep ? t.Top : now.y(),
            std::max(0, t.Width != kLayoutKeep ? t.Width : natural.width()),
            std::max(0, t.Height != kLayoutKeep ? t.Height : natural.height()));
    r.setSize(r.size().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()));
    if (r != now) w->setGeometry(r);
}

// Sends the controls to the back one after the other (the last one ends lowest), unless they
// already are the lowest children of their parent in that order.
void SendToBack(const std::vector<QWidget*>& order) {
    if (order.empty()) return;
    const QObjectList& siblings = order.front()->parentWidget()->children();
    bool done = static_cast<size_t>(siblings.size()) >= order.size();
    for (size_t k = 0; done && k < order.size(); ++k)
        done = siblings[static_cast<qsizetype>(k)] == order[order.size() - 1 - k];
    if (done) return;
    for (QWidget* w : order)
        w->lower();
}

// The client area and the status bar take the window's size now: a hidden window places its
// central widget for a new size only when it is shown. The window's layout gets the area below
// the menu bar, as it does when the window is resized.
void SyncClientArea(QMainWindow* window) {
    QLayout* l = window->layout();
    if (!l) return;
    l->activate();
    if (window->isVisible()) return;
    QWidget* bar = window->menuWidget();
    int barHeight = 0;
    if (bar && !bar->isHidden()) {
        barHeight = bar->heightForWidth(window->width());
        if (barHeight < 0) barHeight = bar->sizeHint().height();
        barHeight = std::max(barHeight, bar->minimumHeight());
    }
    const QRect area = window->contentsRect().adjusted(0, barHeight, 0, 0);
    if (l->geometry() == area) return;
    l->setGeometry(area);
    if (bar) bar->setGeometry(area.left(), area.top() - barHeight, area.width(), barHeight);
}

bool IsButtonFace(display::TColor c) {
    return c == display::clBtnFace ||
           ResolveSystemColor(c) == ResolveSystemColor(display::clBtnFace);
}

} // namespace

void TFormMain::CreateLayoutControls() {
    layoutControls_ = new LayoutControls(this);
    QWidget* p = centralWidget();
    // Labels of the form that other parts of the program fill, show and hide; a part that made
    // one of them already keeps its own.
    auto label = [&](const char* name, const char* caption, bool shown) -> QLabel* {
        if (p->findChild<QWidget*>(QString::fromLatin1(name))) return nullptr;
        auto* l = MakeNamed<QLabel>(p, name);
        l->setText(QString::fromUtf8(caption));
        l->setVisible(shown);
        l->move(2, 0); // the status labels stand at the client's left edge
        return l;
    };
    for (const char* name : {"Labelfr", "Labelfc", "Labelfs"})
        label(name, "", true);
    for (const char* name : {"LabelT0", "LabelT1", "LabelS11", "LabelReZ0", "LabelImZ0", "LPExts",
                             "LGL", "LGR", "LabelTr"})
        label(name, "", false);
    label("LabelDel", "Dly", false); // stands while the port extensions are on
    if (QLabel* l = label("L12term", "12 term correction", false)) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, QColor(0, 255, 0)); // lime
        l->setPalette(pal);
        l->setAutoFillBackground(true);
    }
    if (QLabel* l = label("LabelAv", "", false)) l->setCursor(Qt::PointingHandCursor);
    if (QLabel* l = label("LabelCal", "Cal", false)) {
        l->setCursor(Qt::PointingHandCursor);
        l->setAttribute(Qt::WA_TranslucentBackground, true);
    }
    if (QLabel* l = label("LabelZoom", "Zoom", false))
        l->setToolTip(QStringLiteral("right-click to unzoom"));
    // The memory copy button between the two data-space lists.
    if (!p->findChild<QWidget*>(QStringLiteral("ButtonMem"))) {
        auto* b = MakeNamed<QPushButton>(p, "ButtonMem");
        b->setText(QStringLiteral("=>"));
        const QRect from = ComboFrom->geometry();
        b->setGeometry(from.right() + 4, from.y(), ComboTo->x() - from.right() - 7, from.height());
    }
}

void TFormMain::MeasureNonClientSize() {
    MainWindowState& m = mainWindow();
    SyncClientArea(this);
    const QRect frame = frameGeometry();
    const int clientHeight =
        centralWidget()->height() + (StatusBar1->isHidden() ? 0 : StatusBar1->height());
    m.NonClientHeight = frame.height() - clientHeight;
    m.NonClientWidth = frame.width() - centralWidget()->width() - 8;
}

MainLayoutInputs TFormMain::LayoutInputs() {
    const MainWindowState& m = mainWindow();
    const display::TraceSettings& tr = display::traces();
    const engine::MeasurementData& md = engine::measurement();
    const engine::IdentificationState& id = engine::identification();
    MainLayoutInputs in;

    SyncClientArea(this);
    QWidget* client = centralWidget();
    const int statusH = StatusBar1->height();
    in.ClientWidth = client->width();
    in.ClientHeight = client->height() + (StatusBar1->isHidden() ? 0 : statusH);
    const QRect frame = frameGeometry();
    in.WindowWidth = frame.width();
    in.WindowHeight = frame.height();
    in.ScreenPPI = core::screen().ScreenPPI;
    in.MarCapLeft = m.MarCapLeft;
    in.MarCapTopDefault = m.MarCapTopDefault;
    in.NPoints = md.NPoints;
    in.yDivs = display::YDivisions();
    for (int t = 1; t <= display::kTraceCount; ++t) {
        in.TraceEnabled[t] = tr.TraceEnabled[t];
        in.YRefPos[t] = tr.YRefPos[t];
    }
    in.YRefLine = m.YRefLine;
    in.YRefLine_ = m.YRefLine_;
    in.TStart = tr.TStart;
    in.TStop = tr.TStop;
    in.GateStart = tr.GateStart;
    in.GateStop = tr.GateStop;
    in.GridLineWidth = display::gridSettings().GridLineWidth;
    in.SingleSweepRunning = SpeedButtonSweep->isChecked();
    in.CurrentPoint = md.CurrentPoint;
    in.LastPoint = md.LastPoint;
    in.PostProcessingOn = m.PostProcessing > 0;
    in.PostThreadsActive = PostThreadsActive();
    in.DataLoggingOn = engine::sweepOutputs().DataLogging > 0;
    in.SigGenPos = m.SigGenPos;
    in.FMeterPos = m.FMeterPos;
    in.PowerLevelsAvailable = id.PowerLevelsAvailable;
    in.ModulationAvailable = id.ModulationAvailable;
    in.ModMode3Available = id.ModMode3Available;
    in.StorageScreen = m.StorageScreen;
    in.ScreenBackIsButtonFace = IsButtonFace(m.ScreenBackColor);
    in.svg_pos = m.svg_pos;
    const setup::GraphLibrary& g = setup::graphLibrary();
    in.BackgroundPictureShown =
        g.GraphDLLLoaded && !ImageCust->isHidden() && g.GraphLoaded && g.GraphLoaded();

    for (int i = 0; i < kLayoutControlCount; ++i) {
        const auto c = static_cast<LayoutControl>(i);
        const QWidget* w = layoutControls_->Get(c);
        if (!w) continue;
        const QSize size = NaturalSize(w);
        in.Box(c) = {true, w->x(), w->y(), size.width(), size.height()};
    }
    in.Box(C::StatusBar1).Height = statusH;
    for (int t = 1; t <= display::kTraceCount; ++t) {
        if (const QWidget* w = layoutControls_->Get(RefLabelOf(t)))
            in.RefLabelFontHeight[t] = -QFontInfo(w->font()).pixelSize();
    }
    return in;
}

void TFormMain::FormResize() {
    if (!layoutControls_ || layoutControls_->busy) return;
    LayoutControls& controls = *layoutControls_;
    // What the layout sets may call it again (a resize of a box); that call does nothing.
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(controls.busy);
    MainWindowState& m = mainWindow();
    MeasureNonClientSize();
    MainLayout layout = ComputeMainLayout(LayoutInputs());

    // Font sizes and captions first: they change the sizes the positions depend on.
    bool restyled = false;
    for (int i = 0; i < kLayoutControlCount; ++i) {
        const LayoutTarget& t = layout.Targets[static_cast<size_t>(i)];
        if (t.FontSize == kLayoutKeep && !t.SetCaption) continue;
        QWidget* w = controls.Get(static_cast<LayoutControl>(i));
        if (!w) continue;
        if (t.FontSize != kLayoutKeep) restyled |= SetFontSize(w, t.FontSize);
        if (t.SetCaption) restyled |= SetCaption(w, t.Caption);
    }
    if (restyled) layout = ComputeMainLayout(LayoutInputs());

    m.MarCapLeft = layout.MarCapLeft;
    SetCoordMax(layout.CoordMax);
    for (int i = 0; i < kLayoutControlCount; ++i) {
        const auto c = static_cast<LayoutControl>(i);
        const LayoutTarget& t = layout.Targets[static_cast<size_t>(i)];
        if (c == C::StatusBar1 || (!t.SetsBounds() && t.Visible < 0)) continue;
        QWidget* w = controls.Get(c);
        if (!w) continue;
        if (t.SetsBounds()) SetBounds(w, t);
        if (t.Visible >= 0 && w->isHidden() == (t.Visible == 1)) w->setVisible(t.Visible == 1);
    }
    // 7.
    if (layout.ClearStorage && controls.Get(C::Store)) {
        // pending: ClearStorageClick of the storage screen clears both pictures to white.
    }
    // 8.
    if (controls.Get(C::ImageBack) && !IsButtonFace(m.ScreenBackColor)) {
        // pending: the background image's bitmap takes its control's size and is filled with
        // ScreenBackColor, with the diagrams' background.
    }
    // 9.
    std::vector<QWidget*> back;
    for (C c : layout.BackOrder)
        if (QWidget* w = controls.Get(c)) back.push_back(w);
    SendToBack(back);
    display::polarPaint().SmithDiameter = layout.SmithWidthPx;
    // 14.
    engine::UpdateLevelPanel();
    // 22.
    if (PowerLevels->isVisible() != layout.PowerLevelsItemVisible)
        PowerLevels->setVisible(layout.PowerLevelsItemVisible);
    // 23.
    if (layout.RebuildBackground) {
        // pending: BuildBackground of the diagrams paints the background picture again.
    }
}

int TFormMain::ClientWidthForDiagram(int diagramWidth) {
    return core::ClientWidthForDiagram(LayoutInputs(), diagramWidth);
}

int TFormMain::ClientHeightForDiagram(int diagramHeight) {
    return core::ClientHeightForDiagram(LayoutInputs(), diagramHeight);
}

void TFormMain::SetClientSize(int width, int height) {
    const MainLayoutInputs in = LayoutInputs();
    resize(this->width() + width - in.ClientWidth, this->height() + height - in.ClientHeight);
}

void TFormMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FormResize();
}

} // namespace core
