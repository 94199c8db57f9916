#include "platform/paint_box.h"

#include <QPainter>

#include <utility>

namespace platform {

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
}

void PaintBox::paintEvent(QPaintEvent*) {
    const QSize size = this->size();
    if (next_.size() != size) next_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    next_.fill(Qt::transparent);
    keepLast_ = false;
    if (OnPaint) {
        ImageCanvas canvas(next_);
        OnPaint(canvas);
    }
    // A kept image of another size (the box was resized meanwhile) is not kept.
    if (!keepLast_ || shown_.size() != size) std::swap(shown_, next_);
    keepLast_ = false;
    QPainter p(this);
    p.drawImage(0, 0, shown_);
}

} // namespace platform
