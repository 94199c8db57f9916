#pragma once
// Geometry of the printed page: where the diagram images and the marker readouts go on the
// page image, how the printer's sheet is previewed in the print dialog, and the rectangle a
// picture takes on the printer page. Plain integers in, plain integers out; rounding is half
// to even and div truncates toward zero throughout.

namespace core {

inline constexpr int kPageWidth = 1024;    // width of the page image
inline constexpr int kDiagramWidth = 1024; // size of each captured diagram image
inline constexpr int kDiagramHeight = 768;
inline constexpr int kPageTextLeft = 43;   // left edge of title, comment, time and date
inline constexpr int kPageTextRight = 981; // right edge of the signature and "vf = "

struct PixelRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The page image's size and the top-left corners of the diagram images on it.
struct PageLayout {
    int Width = kPageWidth;
    int Height = 0;
    int RectX = 0, RectY = 0;   // the rectangular diagram's image
    int PolarX = 0, PolarY = 0; // the polar diagram's image
};

// Landscape: 1024 × (fontSize + 803), every image at (0, 45). Portrait: 1024 ×
// (fontSize + 1571); with both diagrams the rectangular one at (0, 45) above the polar one at
// (0, 813), with one diagram that one at (0, 429).
PageLayout LayoutPage(bool landscape, int fontSize, bool rectShown, bool polarShown);

// Top-left corner of the marker readout block of W × H on a page: x = Round((pageWidth − W −
// 43) · hAlign / 1000 + 43), y = Round((pageHeight − H − 35) · vAlign / 1000 + 35).
struct PixelPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const PixelPoint&) const = default;
};
PixelPoint ReadoutBlockPosition(int pageWidth, int pageHeight, int W, int H, int hAlign,
                                int vAlign);

// What the preview needs of the printer, in device pixels.
struct PrinterMetrics {
    int PageWidth = 0, PageHeight = 0;           // the physical sheet
    int OffsetX = 0, OffsetY = 0;                // physical offsets of the printable area
    int PrintableWidth = 0, PrintableHeight = 0; // the printable area
};

struct PreviewLayout {
    PixelRect Sheet; // the sheet's shape in the preview group
    PixelRect Image; // the printable area's image on it
};

// The sheet scaled into a preview group of clientWidth × clientHeight (20 pixels margin at
// the sides, 25 at the top), the printable area placed on it. Degenerate sizes give empty
// rectangles.
PreviewLayout LayoutPreview(const PrinterMetrics& m, int clientWidth, int clientHeight);

// The rectangle a bitmapWidth × bitmapHeight picture takes on a printable page of pageWidth ×
// pageHeight: as large as fits with its aspect ratio (taken in single precision) kept,
// centred across and at the top, or centred down and at the left.
PixelRect PrintBitmapRect(int bitmapWidth, int bitmapHeight, int pageWidth, int pageHeight);

// The rectangle a source picture takes when drawn fitted into a destination: scaled to fit
// with its aspect ratio kept, centred.
PixelRect FittedRect(int sourceWidth, int sourceHeight, int destWidth, int destHeight);

} // namespace core
