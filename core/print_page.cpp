/*
 * Composes the printed page as one image. ComposePage gets size and places from LayoutPage, then
 * paints onto a white page in a fixed order: diagrams, title, comment, signature, time line,
 * marker readouts and velocity text. The order matters, because what is painted later covers what
 * is below it, such as the white boxes behind opaque readouts. DrawReadouts measures the readouts
 * before it draws them, since their place depends on their total width.
 */
#include "core/print_page.h"

#include "core/print_layout.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace core {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Sizes below 1 become 1, since Qt accepts only pixel sizes above zero.
QFont PageFont(int pixelSize, bool bold) {
    QFont f;
    f.setPixelSize(std::max(1, pixelSize));
    f.setBold(bold);
    return f;
}

// Shared by measuring and drawing, so that the measured boxes match the drawn text.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The marker readouts: label 0 in black, then each enabled trace's text in its colour, each
// box starting at the previous one's right edge.
void DrawReadouts(QPainter& p, const PrintSource& s, const PrintSettings& settings, int pageW,
                  int pageH) {
    p.setFont(PageFont(settings.PMSize > 0 ? settings.PMSize : 8, false));
    const QFontMetrics fm(p.font());
    const QRect box(0, 0, 1000, 1000);
    std::array<int, 7> widths{};
    int W = 0;
    bool any = false;
    for (int n = 0; n <= 6; ++n) {
        // The drawing loop below repeats this condition, and both must agree or the widths no
        // longer match the boxes. Label 0 takes part even when disabled or empty.
        const bool drawn =
            n == 0 || (s.TraceEnabled[size_t(n)] && !s.ReadoutTexts[size_t(n)].empty());
        if (!drawn) continue;
        widths[size_t(n)] = fm.boundingRect(box, kTextFlags, Q(s.ReadoutTexts[size_t(n)])).width();
        W += widths[size_t(n)];
        any = any || !s.ReadoutTexts[size_t(n)].empty();
    }
    if (!any) return;
    // Only label 0 sets the block's height; the traces' texts do not enter it.
    const int H = fm.boundingRect(box, kTextFlags, Q(s.ReadoutTexts[0])).height();
    const PixelPoint at =
        ReadoutBlockPosition(pageW, pageH, W, H, settings.PHAlign, settings.PVAlign);
    int x = at.X;
    for (int n = 0; n <= 6; ++n) {
        const bool drawn =
            n == 0 || (s.TraceEnabled[size_t(n)] && !s.ReadoutTexts[size_t(n)].empty());
        if (!drawn) continue;
        const QString text = Q(s.ReadoutTexts[size_t(n)]);
        // The extra 1000 keeps the text from wrapping earlier than when it was measured. The next
        // box advances by the measured width alone: from x = 43, widths 120 and 80 put the
        // following boxes at 163 and 243.
        const QRect r(x, at.Y, widths[size_t(n)] + 1000, 1000);
        if (settings.PMTrans != 1) p.fillRect(fm.boundingRect(r, kTextFlags, text), Qt::white);
        p.setPen(n == 0 ? QColor(Qt::black) : s.TraceColors[size_t(n)]);
        p.drawText(r, kTextFlags, text);
        x += widths[size_t(n)];
    }
}

} // namespace

// With only the time shown the four blanks stay at the end; with neither part shown the text is
// empty.
std::string PageTimeText(const QDateTime& now, bool showTime, bool showDate) {
    std::string text;
    if (showTime) text = now.time().toString(QStringLiteral("hh:mm:ss")).toStdString() + "    ";
    if (showDate) text += now.date().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
    return text;
}

QImage ComposePage(const PrintSource& source, const PrintSettings& settings, int fontSize,
                   const QDateTime& now, const QColor& captionColor) {
    const bool rect = !source.RectImage.isNull(), polar = !source.PolarImage.isNull();
    const PageLayout layout = LayoutPage(settings.PLSPT == 1, fontSize, rect, polar);
    QImage page(layout.Width, layout.Height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill must come before any painting.
    page.fill(Qt::white);
    QPainter p(&page);
    if (rect) p.drawImage(layout.RectX, layout.RectY, source.RectImage);
    if (polar) p.drawImage(layout.PolarX, layout.PolarY, source.PolarImage);
    // Far larger than the page, so the text rectangles themselves do not cut anything off.
    const int big = 10000;
    p.setFont(PageFont(fontSize, true));
    p.setPen(captionColor);
    p.drawText(QRect(kPageTextLeft, 10, big, big), Qt::AlignLeft | Qt::AlignTop,
               Q(settings.PTitle));
    p.setFont(PageFont(fontSize, false));
    p.setPen(Qt::black);
    p.drawText(QRect(kPageTextLeft, 30, big, big), Qt::AlignLeft | Qt::AlignTop,
               Q(settings.PComment));
    const int bottom = layout.Height - 22;
    p.drawText(QRect(0, bottom, kPageTextRight, big), Qt::AlignRight | Qt::AlignTop,
               QString::fromLatin1(kPageSignature));
    p.drawText(QRect(kPageTextLeft, bottom, big, big), Qt::AlignLeft | Qt::AlignTop,
               Q(PageTimeText(now, settings.PSTime, settings.PSDate)));
    DrawReadouts(p, source, settings, layout.Width, layout.Height);
    // Sits 33 pixels above the signature line and ends at the same right edge.
    if (!source.VelocityText.empty()) {
        p.setFont(PageFont(fontSize, false));
        p.setPen(source.VelocityColor);
        p.drawText(QRect(0, layout.Height - 55, kPageTextRight, big), Qt::AlignRight | Qt::AlignTop,
                   Q(source.VelocityText));
    }
    return page;
}

} // namespace core
