/*
 * Derives marker sizes from the screen density, brings stray windows back into view and copies
 * fonts between widgets. InitScreenScaling stores the density in the shared ScreenState, which
 * SetMarkerScaling and CopyFontBigBold read later. OnScreenPosition is pure geometry;
 * EnsureFormOnScreen feeds it the live window and moves the form only when the position changes.
 */
#include "core/screen_utils.h"

#include "core/prompt.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace core {

ScreenState& screen() {
    static ScreenState state;
    return state;
}

MarkerMetrics MarkerScalingFor(int ppi) {
    MarkerMetrics m;
    // Integer division makes the size grow by 2 pixels per full 120 ppi: 96 gives 8, 120 gives 10
    // and 360 gives 14.
    m.MarkerSize = (ppi / 120) * 2 + 8;
    m.CaptionWidth = m.MarkerSize;
    m.CaptionFontSize = m.MarkerSize > 12 ? std::max(12, m.MarkerSize / 2) : m.MarkerSize;
    m.CaptionPenWidth = std::min(ppi / 600 + 1, 3);
    m.CaptionTextTop = -1;
    return m;
}

int GetScreenPPI() {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return 96;
    const int ppi = static_cast<int>(s->logicalDotsPerInchX() + 0.5);
    return ppi > 0 ? ppi : 96;
}

void SetMarkerScaling(int ppi) {
    if (ppi < 1) ppi = screen().ScreenPPI;
    screen().Marker = MarkerScalingFor(ppi);
}

void InitScreenScaling(int markerDPI) {
    screen().ScreenPPI = GetScreenPPI();
    SetMarkerScaling(markerDPI > 0 ? markerDPI : screen().ScreenPPI);
}

QPoint OnScreenPosition(const QRect& frame, int frameHeight, const QRect& desktop) {
    const int l = desktop.left(), t = desktop.top(), w = desktop.width(), h = desktop.height();
    QPoint p = frame.topLeft();
    // The first test looks at the bottom edge of the title bar and wants more than one pixel
    // visible. With a desktop top of 0 and a frame height of 30, a window at -29 moves to 0 and
    // one at -28 stays.
    if (frame.top() + frameHeight <= t + 1 || frame.top() >= t + h - 1) p.setY(0);
    if (frame.left() + frame.width() <= l + 1 || frame.left() >= l + w - 1) p.setX(0);
    return p;
}

void EnsureFormOnScreen(QWidget* form) {
    if (!form) return;
    const QScreen* s = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect frame = form->frameGeometry();
    const QPoint p = OnScreenPosition(frame, frame.height() - form->height(), s->virtualGeometry());
    if (p != frame.topLeft()) form->move(p);
}

void CopyControlFont(QWidget* dest, const QWidget* source) {
    if (!dest || !source) return;
    dest->setFont(source->font());
}

void CopyFontBigBold(QWidget* dest, const QWidget* source) {
    if (!dest || !source) return;
    QFont f = source->font();
    const int step = screen().ScreenPPI == 96 ? 2 : 1;
    // A QFont is sized in points or in pixels and reports -1 for the other, so the step goes to
    // whichever is in use.
    if (f.pointSize() > 0)
        f.setPointSize(f.pointSize() + step);
    else if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize() + step);
    f.setBold(true);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    dest->setFont(f);
}

void ShowFirmwareWarning() {
    MessageBox(kFirmwareWarningText, kFirmwareWarningCaption, mbOK, PromptIcon::Warning);
}

} // namespace core
