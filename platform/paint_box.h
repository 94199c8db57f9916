#pragma once
// A paint box: a widget without a background of its own whose owner paints it through a
// canvas in its OnPaint handler. Each paint starts from a transparent image of the widget's
// size, so what lies below (a background box, the window) shows through where nothing is
// drawn. A handler may keep the last image instead (KeepLastImage), for a paint that is
// skipped on purpose: a widget is also painted on exposure, and a paint that drew nothing
// would leave it blank.

#include "platform/canvas.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace platform {

class PaintBox : public QWidget {
    Q_OBJECT
public:
    explicit PaintBox(QWidget* parent = nullptr);

    // Paints the box; not set: the box stays transparent.
    std::function<void(Canvas&)> OnPaint;

    // From inside OnPaint: this paint shows the previous image again and what the handler
    // drew is dropped.
    void KeepLastImage() { keepLast_ = true; }

    // The image the box showed at its last paint (transparent where nothing was drawn).
    const QImage& LastImage() const { return shown_; }

    // Paints the box at once (not queued), as the class library's Repaint.
    void Repaint() { repaint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage shown_;
    QImage next_;
    bool keepLast_ = false;
};

} // namespace platform
