/*
 * Scales an image onto a printer page or into another image. The fitting functions take their
 * rectangle from the print layout code, and both paths end in StretchBitmapInto, which does the
 * drawing.
 */
#include "core/print_bitmap.h"

#include "core/print_layout.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRect>

namespace core {

bool PrintBitmap(QPrinter& printer, const QImage& bitmap, const std::string& title) {
    // Only the size is used, because a painter on a QPrinter has its origin at the printable
    // area's corner unless full-page mode is set.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const PixelRect r =
        PrintBitmapRect(bitmap.width(), bitmap.height(), page.width(), page.height());
    printer.setDocName(QString::fromStdString(title));
    return PrintBitmapAt(printer, bitmap, r.Width, r.Height, r.Left, r.Top);
}

bool PrintBitmapAt(QPrinter& printer, const QImage& bitmap, int W, int H, int X, int Y) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    StretchBitmapInto(painter, QRect(X, Y, W, H), bitmap);
    return painter.end();
}

void DrawBitmapFitted(const QImage& source, QImage& dest) {
    const PixelRect r = FittedRect(source.width(), source.height(), dest.width(), dest.height());
    if (r.Width <= 0 || r.Height <= 0) return;
    QPainter painter(&dest);
    StretchBitmapInto(painter, QRect(r.Left, r.Top, r.Width, r.Height), source);
}

void StretchBitmapInto(QPainter& canvas, const QRect& rect, const QImage& source) {
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Replaces the destination pixels instead of blending with them.
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
    canvas.drawImage(rect, source);
}

} // namespace core
