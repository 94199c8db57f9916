/*
 * Computes pixel positions for the composed page, the on-screen preview and the printed bitmap.
 * The functions keep no state and work only on the numbers passed in, rounding through RoundPixel.
 * The fitting functions return a default rectangle when a size is not positive.
 */
#include "core/print_layout.h"

#include "core/rounding.h"

#include <algorithm>

namespace core {

namespace {
// Rounded half to even; values out of the pixel range are cut to it.
int RoundPixel(double x) {
    return static_cast<int>(SafeRound(x));
}
} // namespace

// Font size 9 gives a height of 812 in landscape and 1580 in portrait. Portrait puts two diagrams
// at 45 and 813; otherwise both get the midpoint, (45 + 813) / 2 = 429.
PageLayout LayoutPage(bool landscape, int fontSize, bool rectShown, bool polarShown) {
    PageLayout p;
    if (landscape) {
        p.Height = fontSize + 803;
        p.RectY = p.PolarY = 45;
        return p;
    }
    p.Height = fontSize + 1571;
    if (rectShown && polarShown) {
        p.RectY = 45;
        p.PolarY = 813;
    } else {
        p.RectY = p.PolarY = 429;
    }
    return p;
}

// The alignments are thousandths of the free space. With page height 812, H 97 and vAlign 500, Y
// is 680 * 0.5 + 35 = 375.
PixelPoint ReadoutBlockPosition(int pageWidth, int pageHeight, int W, int H, int hAlign,
                                int vAlign) {
    PixelPoint p;
    p.X = RoundPixel(double(pageWidth - W - kPageTextLeft) * hAlign / 1000.0 + kPageTextLeft);
    p.Y = RoundPixel(double(pageHeight - H - 35) * vAlign / 1000.0 + 35);
    return p;
}

PreviewLayout LayoutPreview(const PrinterMetrics& m, int clientWidth, int clientHeight) {
    PreviewLayout r;
    const int cw = clientWidth, ch = clientHeight;
    if (m.PageWidth <= 0 || m.PageHeight <= 0 || cw <= 40 || ch <= 45) return r;
    const double pageRatio = double(m.PageWidth) / m.PageHeight;
    double scale = 0;
    // The width is the limit here. A 2000 × 3000 page in a 340 × 645 client area has scale 0.15,
    // giving a 300 × 450 sheet at left 20, top 102.
    if (double(cw - 40) / (ch - 45) < pageRatio) {
        scale = double(cw - 40) / m.PageWidth;
        r.Sheet.Width = cw - 40;
        r.Sheet.Height = RoundPixel(m.PageHeight * scale);
        r.Sheet.Left = 20;
        r.Sheet.Top = (ch - r.Sheet.Height) / 2 + 5;
    } else {
        scale = double(ch - 40) / m.PageHeight;
        r.Sheet.Height = ch - 40;
        r.Sheet.Width = RoundPixel(m.PageWidth * scale);
        r.Sheet.Top = 25;
        r.Sheet.Left = (cw - r.Sheet.Width) / 2;
    }
    // The printable area uses the sheet's scale and is offset from its corner.
    r.Image.Left = r.Sheet.Left + RoundPixel(m.OffsetX * scale);
    r.Image.Top = r.Sheet.Top + RoundPixel(m.OffsetY * scale);
    r.Image.Width = RoundPixel(m.PrintableWidth * scale);
    r.Image.Height = RoundPixel(m.PrintableHeight * scale);
    return r;
}

PixelRect PrintBitmapRect(int bitmapWidth, int bitmapHeight, int pageWidth, int pageHeight) {
    PixelRect r;
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || pageWidth <= 0 || pageHeight <= 0) return r;
    const float a = float(bitmapWidth) / float(bitmapHeight);
    // A bitmap narrower than the page fills its height, otherwise its width: 1000 × 500 on 2000 ×
    // 3000 becomes 2000 × 1000 with Top 1000.
    if (double(a) < double(pageWidth) / pageHeight) {
        r.Height = pageHeight;
        r.Width = RoundPixel(double(pageHeight) * double(a));
        r.Left = (pageWidth - r.Width) / 2;
    } else {
        r.Width = pageWidth;
        r.Height = RoundPixel(double(pageWidth) / double(a));
        r.Top = (pageHeight - r.Height) / 2;
    }
    return r;
}

PixelRect FittedRect(int sourceWidth, int sourceHeight, int destWidth, int destHeight) {
    PixelRect r;
    if (sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0) return r;
    const double scale =
        std::min(double(destWidth) / sourceWidth, double(destHeight) / sourceHeight);
    // Clamped so that rounding cannot exceed the destination.
    r.Width = std::clamp(RoundPixel(sourceWidth * scale), 0, destWidth);
    r.Height = std::clamp(RoundPixel(sourceHeight * scale), 0, destHeight);
    r.Left = (destWidth - r.Width) / 2;
    r.Top = (destHeight - r.Height) / 2;
    return r;
}

} // namespace core
