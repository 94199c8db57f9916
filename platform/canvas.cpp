/*
 * Draws lines, figures, text and images into a QImage, or records the same calls without drawing.
 * Both canvases read the public Pen, Brush and Font at the moment of a call, so these must be set
 * first. On an image, thin lines go through ThinLine and Plot straight into the scan lines, while
 * thick pens, curves and text use a QPainter that lives for one call. The direct writes rely on
 * the 32-bit pixel layout that the constructors establish.
 */
#include "platform/canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace platform {

QRgb ToQRgb(TColor c) {
    return qRgb(RedOf(c), GreenOf(c), BlueOf(c));
}

TColor FromQRgb(QRgb rgb) {
    return RGBColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx): the two bytes C3 A9
// count as one character. Malformed text is not detected.
int CharacterCount(const std::string& text) {
    int n = 0;
    for (unsigned char ch : text)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

void Canvas::LineTo(int x, int y) {
    // The line is drawn before the pen moves. The next LineTo then starts on the pixel this one
    // left out, so joined lines have no gap.
    Line(penPos_.x, penPos_.y, x, y);
    penPos_ = {x, y};
}

// ---- ImageCanvas ------------------------------------------------------------------------------

namespace {

// Dash patterns of width-1 pens: lengths of on and off runs, starting with on.
struct DashPattern {
    const int* runs;
    int count;
};

// SetUpPainter repeats these run lengths for the outlines QPainter draws, so a change here must be
// made there too.
constexpr int kDash[] = {18, 6};
constexpr int kDot[] = {3, 3};
constexpr int kDashDot[] = {9, 6, 3, 6};
constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};

DashPattern PatternOf(PenStyle s) {
    switch (s) {
    case PenStyle::Dash:
        return {kDash, 2};
    case PenStyle::Dot:
        return {kDot, 2};
    case PenStyle::DashDot:
        return {kDashDot, 4};
    case PenStyle::DashDotDot:
        return {kDashDotDot, 6};
    // Solid and Clear have no runs. ThinLine tests for the null pointer before it calls PatternOn,
    // which would otherwise divide by a length of zero.
    default:
        return {nullptr, 0};
    }
}

int PatternLength(const DashPattern& p) {
    int n = 0;
    for (int k = 0; k < p.count; ++k)
        n += p.runs[k];
    return n;
}

// True when position pos (modulo the pattern length) lies in an "on" run.
bool PatternOn(const DashPattern& p, int pos) {
    // For DashDot (length 24), position 40 leaves 16; taking off 9 and 6 leaves 1, which lies in
    // the third run, so the pixel is on.
    int rest = pos % PatternLength(p);
    for (int k = 0; k < p.count; ++k) {
        if (rest < p.runs[k]) return k % 2 == 0;
        rest -= p.runs[k];
    }
    return true;
}

QColor ToQColor(TColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

QFont ToQFont(const TFont& f) {
    QFont font(QString::fromStdString(f.Name));
    // Points become pixels at 96 per inch: size 8 gives 10.67, rounded to 11. The minimum of 1 is
    // there because Qt refuses a pixel size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size * 96.0 / 72.0))));
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Keeps the formats whose pixels can be read and written as QRgb; any other becomes premultiplied
// ARGB. The casts of scan lines in this class depend on it.
QImage::Format UsableFormat(QImage::Format f) {
    switch (f) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
        return f;
    default:
        return QImage::Format_ARGB32_Premultiplied;
    }
}

// Box corners in order, right and bottom edges excluded: the pixels x1..x2-1, y1..y2-1.
void Normalize(int& x1, int& y1, int& x2, int& y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
}

} // namespace

// Negative sizes become 0, which makes a null image; the bounds tests then turn away every pixel.
ImageCanvas::ImageCanvas(int w, int h, QRgb fill)
    : owned_(std::max(0, w), std::max(0, h), QImage::Format_ARGB32_Premultiplied) {
    owned_.fill(fill);
    image_ = &owned_;
}

ImageCanvas::ImageCanvas(QImage& target) : image_(&target) {
    const QImage::Format f = UsableFormat(target.format());
    // The conversion changes the caller's own image, so its format may differ once the canvas has
    // been made.
    if (f != target.format()) target.convertTo(f);
}

ImageCanvas::~ImageCanvas() = default;

int ImageCanvas::Width() const {
    return image_->width();
}

int ImageCanvas::Height() const {
    return image_->height();
}

TColor ImageCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= image_->width() || y >= image_->height()) return 0;
    // constScanLine reads without detaching; scanLine, used for writing, first copies pixel data
    // that is shared with another QImage.
    const auto* line = reinterpret_cast<const QRgb*>(image_->constScanLine(y));
    return FromQRgb(line[x]);
}

void ImageCanvas::SetPixel(int x, int y, TColor c) {
    if (x < 0 || y < 0 || x >= image_->width() || y >= image_->height()) return;
    // ToQRgb gives an opaque value, which is the same with or without premultiplied alpha, so it
    // can be stored directly in each accepted format.
    reinterpret_cast<QRgb*>(image_->scanLine(y))[x] = ToQRgb(c);
}

void ImageCanvas::Plot(int x, int y) {
    // Clipping happens here, so callers may pass coordinates outside the image.
    if (x < 0 || y < 0 || x >= image_->width() || y >= image_->height()) return;
    QRgb& p = reinterpret_cast<QRgb*>(image_->scanLine(y))[x];
    switch (Pen.Mode) {
    case PenMode::Copy:
        p = ToQRgb(Pen.Color);
        break;
    case PenMode::Xor:
        // Only the colour bits are combined and alpha is set to opaque. Plotting twice restores
        // the colour: 112233 with a white pen becomes EEDDCC, then 112233 again.
        p = 0xFF000000u | ((p ^ ToQRgb(Pen.Color)) & 0x00FFFFFFu);
        break;
    case PenMode::Not:
        p = 0xFF000000u | (~p & 0x00FFFFFFu);
        break;
    }
}

bool ImageCanvas::ThinPen() const {
    // Widths of zero and below count as thin too.
    return Pen.Width <= 1;
}

// Bresenham's line from (x1, y1) towards (x2, y2), the end pixel left out. patternPos counts
// the pixels of a dashed pen, so that a polyline's pattern runs on across its corners; the
// gaps get the brush colour unless the brush is clear.
void ImageCanvas::ThinLine(int x1, int y1, int x2, int y2, int& patternPos) {
    const DashPattern pattern = PatternOf(Pen.Style);
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    // The longer axis sets the number of pixels, and equal end points give none.
    const int steps = std::max(dx, dy);
    // Far-away end points (clamped coordinates) only cost the pixels inside the image.
    const int w = image_->width(), h = image_->height();
    int x = x1, y = y1;
    const bool xMajor = dx >= dy;
    // The error term decides when the shorter axis steps. From (0, 0) to (3, 1) it starts at -1,
    // becomes 1 after the first pixel and causes a step in y after the second, so (0, 0), (1, 0)
    // and (2, 1) are drawn.
    int err = xMajor ? 2 * dy - dx : 2 * dx - dy;
    for (int i = 0; i < steps; ++i) {
        const bool inside = x >= 0 && y >= 0 && x < w && y < h;
        if (inside) {
            if (pattern.runs == nullptr || PatternOn(pattern, patternPos)) {
                // Gaps are filled only in Copy mode. In Xor and Not they stay untouched, so that
                // drawing the same line again undoes it.
                Plot(x, y);
            } else if (Brush.Style == BrushStyle::Solid && Pen.Mode == PenMode::Copy) {
                reinterpret_cast<QRgb*>(image_->scanLine(y))[x] = ToQRgb(Brush.Color);
            }
        }
        // Pixels outside the image count as well, so clipping does not shift the dashes that are
        // visible.
        ++patternPos;
        if (xMajor) {
            if (err > 0) {
                y += sy;
                err -= 2 * dx;
            }
            err += 2 * dy;
            x += sx;
        } else {
            if (err > 0) {
                x += sx;
                err -= 2 * dy;
            }
            err += 2 * dx;
            y += sy;
        }
    }
}

void ImageCanvas::SetUpPainter(QPainter& p, bool withPen, bool withBrush) const {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    if (withPen && Pen.Style != PenStyle::Clear) {
        QPen pen(ToQColor(Pen.Color));
        pen.setWidth(std::max(1, Pen.Width));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        // Only thin pens are dashed; thicker ones are drawn solid. Qt measures dash runs in pen
        // widths, so at width 1 they are pixels.
        if (Pen.Width <= 1) {
            switch (Pen.Style) {
            case PenStyle::Dash:
                pen.setDashPattern({18, 6});
                break;
            case PenStyle::Dot:
                pen.setDashPattern({3, 3});
                break;
            case PenStyle::DashDot:
                pen.setDashPattern({9, 6, 3, 6});
                break;
            case PenStyle::DashDotDot:
                pen.setDashPattern({9, 3, 3, 3, 3, 3});
                break;
            default:
                break;
            }
        }
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    if (withBrush && Brush.Style == BrushStyle::Solid)
        p.setBrush(ToQColor(Brush.Color));
    else
        p.setBrush(Qt::NoBrush);
    // The mode applies to all that the painter draws, so a solid brush is combined with the image
    // in the same way as the outline.
    if (Pen.Mode == PenMode::Xor)
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    else if (Pen.Mode == PenMode::Not)
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
}

void ImageCanvas::Line(int x1, int y1, int x2, int y2) {
    if (Pen.Style == PenStyle::Clear) return;
    if (ThinPen()) {
        // The pattern starts afresh with each line, and so with each LineTo; Polyline instead
        // carries one position through all its segments.
        int pos = 0;
        ThinLine(x1, y1, x2, y2, pos);
        return;
    }
    // The local painter ends with the function, which releases the image before the next direct
    // write or painter.
    QPainter p(image_);
    SetUpPainter(p, true, false);
    p.drawLine(x1, y1, x2, y2);
}

void ImageCanvas::Polyline(const TPoint* points, int n) {
    if (n < 2 || Pen.Style == PenStyle::Clear) return;
    if (ThinPen()) {
        int pos = 0;
        for (int k = 1; k < n; ++k)
            ThinLine(points[k - 1].x, points[k - 1].y, points[k].x, points[k].y, pos);
        return;
    }
    std::vector<QPoint> q(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        q[static_cast<size_t>(k)] = QPoint(points[k].x, points[k].y);
    QPainter p(image_);
    SetUpPainter(p, true, false);
    p.drawPolyline(q.data(), n);
}

void ImageCanvas::FillRect(const TRect& r) {
    if (Brush.Style == BrushStyle::Clear) return;
    int x1 = r.Left, y1 = r.Top, x2 = r.Right, y2 = r.Bottom;
    // Corners may come in either order. Clipping comes after the swap, because it needs to know
    // which edge is the lower one.
    Normalize(x1, y1, x2, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, image_->width());
    y2 = std::min(y2, image_->height());
    const QRgb c = ToQRgb(Brush.Color);
    for (int y = y1; y < y2; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_->scanLine(y));
        // A box wholly beside the image leaves x1 above x2 after clipping; the maximum turns that
        // into an empty range. The fill overwrites pixels whatever the pen mode.
        std::fill(line + x1, line + std::max(x1, x2), c);
    }
}

void ImageCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Normalize(x1, y1, x2, y2);
    if (x2 <= x1 || y2 <= y1) return;
    const bool noPen = Pen.Style == PenStyle::Clear;
    if (ThinPen() || noPen) {
        if (noPen) {
            // Without a pen the filled area is one pixel smaller to the right and bottom.
            FillRect({x1, y1, x2 - 1, y2 - 1});
            return;
        }
        // The fill comes before the outline and covers only the inside: 1 to 8 for a box 0, 0, 10,
        // 10. In a box one pixel wide the inset edges cross, FillRect swaps them, and the outline
        // then covers those pixels.
        if (Pen.Mode == PenMode::Copy) FillRect({x1 + 1, y1 + 1, x2 - 1, y2 - 1});
        // The four sides would run over such a box there and back, and in Xor mode the second pass
        // would erase the first.
        if (x2 - x1 == 1 || y2 - y1 == 1) {
            // A box one pixel wide or high is a plain line of its pixels.
            for (int y = y1; y < y2; ++y)
                for (int x = x1; x < x2; ++x)
                    Plot(x, y);
            return;
        }
        int pos = 0;
        // Each side leaves out the corner where the next one starts, so no pixel is plotted twice,
        // which Xor and Not need. A box 0, 0, 10, 10 gets 36 pixels.
        ThinLine(x1, y1, x2 - 1, y1, pos);
        ThinLine(x2 - 1, y1, x2 - 1, y2 - 1, pos);
        ThinLine(x2 - 1, y2 - 1, x1, y2 - 1, pos);
        ThinLine(x1, y2 - 1, x1, y1, pos);
        return;
    }
    QPainter p(image_);
    SetUpPainter(p, true, true);
    const double half = 0.5;
    // The outline runs through pixel centres: a box from 0 to 10 becomes a rectangle from 0.5 to
    // 9.5.
    p.drawRect(QRectF(x1 + half, y1 + half, x2 - x1 - 1, y2 - y1 - 1));
}

void ImageCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Normalize(x1, y1, x2, y2);
    if (x2 <= x1 || y2 <= y1) return;
    QPainter p(image_);
    SetUpPainter(p, true, true);
    // The clip keeps a thick pen, which reaches to both sides of the curve, inside the box.
    p.setClipRect(QRect(x1, y1, x2 - x1, y2 - y1));
    p.drawEllipse(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1));
}

void ImageCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Normalize(x1, y1, x2, y2);
    if (x2 <= x1 || y2 <= y1 || Pen.Style == PenStyle::Clear) return;
    const double cx = (x1 + x2 - 1) / 2.0, cy = (y1 + y2 - 1) / 2.0;
    // The minimum of 0.5 avoids a division by zero in a box one pixel wide or high.
    const double rx = std::max((x2 - x1 - 1) / 2.0, 0.5), ry = std::max((y2 - y1 - 1) / 2.0, 0.5);
    // The radials as angles counter-clockwise from 3 o'clock (y upwards), then as the
    // ellipse's parameter angles, which QPainter takes.
    auto parameterAngle = [&](int x, int y) {
        const double a = std::atan2(-(y - cy), x - cx);
        // With rx 20 and ry 10, a radial at 45 degrees becomes the parameter angle 63.4, because
        // the ellipse is a stretched circle.
        return std::atan2(std::sin(a) / ry, std::cos(a) / rx) * 180.0 / std::numbers::pi;
    };
    const double start = parameterAngle(x3, y3);
    double span = parameterAngle(x4, y4) - start;
    // The span must be positive to run counter-clockwise: from 90 to 0 degrees gives -90, then
    // 270. Equal radials give 0, then the full 360.
    while (span <= 0)
        span += 360.0;
    QPainter p(image_);
    SetUpPainter(p, true, false);
    p.setClipRect(QRect(x1, y1, x2 - x1, y2 - y1));
    // QPainter counts angles in sixteenths of a degree, so 90 degrees is passed as 1440.
    p.drawArc(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1),
              static_cast<int>(std::lround(start * 16)), static_cast<int>(std::lround(span * 16)));
}

void ImageCanvas::TextOut(int x, int y, const std::string& text) {
    if (text.empty()) return;
    const QString s = QString::fromStdString(text);
    const QFont font = ToQFont(Font);
    const QFontMetrics fm(font, image_);
    // The cell is filled before the painter opens, since FillRect writes to the image directly.
    // Its size comes from the same metrics as TextWidth and TextHeight.
    if (Brush.Style == BrushStyle::Solid)
        FillRect({x, y, x + fm.horizontalAdvance(s), y + fm.height()});
    QPainter p(image_);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    p.setPen(ToQColor(Font.Color));
    // drawText takes the baseline, so the ascent moves the cell's top to y.
    p.drawText(x, y + fm.ascent(), s);
}

int ImageCanvas::TextWidth(const std::string& text) {
    return QFontMetrics(ToQFont(Font), image_).horizontalAdvance(QString::fromStdString(text));
}

int ImageCanvas::TextHeight(const std::string&) {
    return QFontMetrics(ToQFont(Font), image_).height();
}

void ImageCanvas::Draw(int x, int y, const QImage& image) {
    if (image.isNull()) return;
    QPainter p(image_);
    // The painter's default mode blends, so transparent parts of the source leave the canvas as it
    // was.
    p.drawImage(x, y, image);
}

void ImageCanvas::StretchDraw(const TRect& r, const QImage& image) {
    if (image.isNull()) return;
    QPainter p(image_);
    p.drawImage(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), image);
}

// ---- RecordingCanvas --------------------------------------------------------------------------

RecordingCanvas::Call RecordingCanvas::Make(Op kind) const {
    // The styles are copied into the call, so later changes to the canvas do not alter what was
    // recorded.
    Call c;
    c.Kind = kind;
    c.Pen = Pen;
    c.Brush = Brush;
    c.Font = Font;
    return c;
}

void RecordingCanvas::Line(int x1, int y1, int x2, int y2) {
    Call c = Make(Op::Line);
    // Both end points are kept as given, even for a clear pen; the end-pixel rule is not applied
    // here.
    c.Points = {{x1, y1}, {x2, y2}};
    Calls.push_back(std::move(c));
}

void RecordingCanvas::Polyline(const TPoint* points, int n) {
    Call c = Make(Op::Polyline);
    // A count of zero or less is still recorded, with no points.
    if (n > 0) c.Points.assign(points, points + n);
    Calls.push_back(std::move(c));
}

void RecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Call c = Make(Op::Rectangle);
    c.Points = {{x1, y1}, {x2, y2}};
    Calls.push_back(std::move(c));
}

void RecordingCanvas::FillRect(const TRect& r) {
    Call c = Make(Op::FillRect);
    c.Box = r;
    Calls.push_back(std::move(c));
}

void RecordingCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Call c = Make(Op::Ellipse);
    c.Points = {{x1, y1}, {x2, y2}};
    Calls.push_back(std::move(c));
}

void RecordingCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Call c = Make(Op::Arc);
    c.Points = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    Calls.push_back(std::move(c));
}

void RecordingCanvas::TextOut(int x, int y, const std::string& text) {
    Call c = Make(Op::Text);
    c.Points = {{x, y}};
    c.Text = text;
    Calls.push_back(std::move(c));
}

int RecordingCanvas::TextWidth(const std::string& text) {
    return 6 * CharacterCount(text);
}

int RecordingCanvas::TextHeight(const std::string&) {
    return 13;
}

TColor RecordingCanvas::Pixel(int x, int y) const {
    // Only SetPixel fills this map; recorded lines and figures do not show up in it.
    const auto it = pixels_.find({x, y});
    return it == pixels_.end() ? 0 : it->second;
}

void RecordingCanvas::SetPixel(int x, int y, TColor color) {
    Call c = Make(Op::SetPixel);
    c.Points = {{x, y}};
    c.Color = color;
    Calls.push_back(std::move(c));
    // A write outside the surface is recorded as a call but stores no pixel.
    if (x >= 0 && y >= 0 && x < w_ && y < h_) pixels_[{x, y}] = color;
}

void RecordingCanvas::Draw(int x, int y, const QImage& image) {
    Call c = Make(Op::Draw);
    c.Points = {{x, y}};
    c.ImageSize = image.size();
    c.Box = {x, y, x + image.width(), y + image.height()};
    Calls.push_back(std::move(c));
}

void RecordingCanvas::StretchDraw(const TRect& r, const QImage& image) {
    // This shares its kind with Draw; a scaled image shows as a Box whose size differs from
    // ImageSize.
    Call c = Make(Op::Draw);
    c.Points = {{r.Left, r.Top}};
    c.ImageSize = image.size();
    c.Box = r;
    Calls.push_back(std::move(c));
}

} // namespace platform
