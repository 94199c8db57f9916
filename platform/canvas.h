#pragma once
// A drawing surface with the class library's canvas semantics, which the diagram code relies
// on pixel for pixel:
//  - a line from the pen position to (x, y) leaves out its end pixel, and the pen moves there;
//  - Rectangle, FillRect, Ellipse and Arc take a box whose right and bottom edges are outside
//    the figure (a box 0, 0, 10, 10 covers pixels 0..9);
//  - Arc runs counter-clockwise (as seen on the screen) from the radial through (x3, y3) to the
//    radial through (x4, y4); equal radials draw the whole ellipse;
//  - TextOut places the top-left corner of the text cell at (x, y) and fills the cell with the
//    brush colour unless the brush is clear;
//  - colours are the system's $00BBGGRR values.
//
// ImageCanvas draws into a QImage (width-1 lines and pixels exactly, thick pens, figures and
// text through QPainter without antialiasing); RecordingCanvas keeps the calls for tests of
// what the diagram code draws.

#include <QImage>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace platform {

// A colour as $00BBGGRR.
using TColor = uint32_t;

inline constexpr TColor RGBColor(int r, int g, int b) {
    return static_cast<TColor>(r & 0xFF) | (static_cast<TColor>(g & 0xFF) << 8) |
           (static_cast<TColor>(b & 0xFF) << 16);
}
inline constexpr int RedOf(TColor c) {
    return static_cast<int>(c & 0xFF);
}
inline constexpr int GreenOf(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int BlueOf(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

// The opaque QRgb of a colour, and back (the alpha channel is dropped).
QRgb ToQRgb(TColor c);
TColor FromQRgb(QRgb rgb);

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear };
// Copy: the pen colour; Xor: pixel xor pen colour; Not: the inverted pixel.
enum class PenMode { Copy, Xor, Not };
enum class BrushStyle { Solid, Clear };

struct TPen {
    TColor Color = 0x000000;
    int Width = 1;
    PenStyle Style = PenStyle::Solid;
    PenMode Mode = PenMode::Copy;
    bool operator==(const TPen&) const = default;
};

struct TBrush {
    TColor Color = 0xFFFFFF;
    BrushStyle Style = BrushStyle::Solid;
    bool operator==(const TBrush&) const = default;
};

struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8; // points (at 96 pixels per inch)
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    TColor Color = 0x000000;
    bool operator==(const TFont&) const = default;
};

struct TPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TRect&) const = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    TPen Pen;
    TBrush Brush;
    TFont Font;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    TPoint PenPos() const { return penPos_; }
    void MoveTo(int x, int y) { penPos_ = {x, y}; }
    // A line from the pen position to (x, y) without its end pixel; the pen moves to (x, y).
    void LineTo(int x, int y);
    // Lines through the n points in turn (each without its end pixel); the pen position is
    // not changed. Fewer than two points draw nothing.
    virtual void Polyline(const TPoint* points, int n) = 0;
    void Polyline(const std::vector<TPoint>& points) {
        Polyline(points.data(), static_cast<int>(points.size()));
    }

    // The box outlined with the pen and filled with the brush.
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    // The box filled with the brush (nothing when the brush is clear).
    virtual void FillRect(const TRect& r) = 0;
    // The ellipse in the box, outlined with the pen and filled with the brush.
    virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
    // The arc of the ellipse in the box from the start radial (x3, y3) counter-clockwise to
    // the end radial (x4, y4).
    virtual void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) = 0;

    // Text (UTF-8) in the font; the top-left corner of its cell at (x, y).
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    virtual int TextHeight(const std::string& text) = 0;

    // A pixel; reading outside the surface gives 0 (black), writing there does nothing.
    virtual TColor Pixel(int x, int y) const = 0;
    virtual void SetPixel(int x, int y, TColor c) = 0;

    // An image with its top-left corner at (x, y), or stretched into the box r.
    virtual void Draw(int x, int y, const QImage& image) = 0;
    virtual void StretchDraw(const TRect& r, const QImage& image) = 0;

protected:
    // One line segment from the pen position (the pen is moved by LineTo afterwards).
    virtual void Line(int x1, int y1, int x2, int y2) = 0;

private:
    TPoint penPos_;
};

// Draws into a QImage, owned (a fresh image of the given size) or borrowed. Width-1 lines
// are drawn pixel by pixel with the class library's end-pixel rule and dash patterns; other
// figures, thick pens and text through QPainter with antialiasing off.
class ImageCanvas final : public Canvas {
public:
    using Canvas::Polyline;
    // An image of w x h pixels, filled with fill (ARGB; transparent black by default).
    ImageCanvas(int w, int h, QRgb fill = 0);
    // Draws into the caller's image, which must outlive the canvas and must not be painted
    // on by another painter meanwhile. It is converted to ARGB32 (premultiplied kept) if needed.
    explicit ImageCanvas(QImage& target);
    ~ImageCanvas() override;

    int Width() const override;
    int Height() const override;
    void Polyline(const TPoint* points, int n) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(const TRect& r) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;
    TColor Pixel(int x, int y) const override;
    void SetPixel(int x, int y, TColor c) override;
    void Draw(int x, int y, const QImage& image) override;
    void StretchDraw(const TRect& r, const QImage& image) override;

    const QImage& Image() const { return *image_; }
    QImage& Image() { return *image_; }

protected:
    void Line(int x1, int y1, int x2, int y2) override;

private:
    void Plot(int x, int y);
    void ThinLine(int x1, int y1, int x2, int y2, int& patternPos);
    bool ThinPen() const;
    // A painter on the image with the current pen and brush; null pen/brush as the styles say.
    void SetUpPainter(QPainter& p, bool withPen, bool withBrush) const;

    QImage owned_;
    QImage* image_ = nullptr;
};

// Keeps every drawing call, for tests of geometry. Text is measured as 6 pixels per
// character and 13 pixels high; pixels written are kept and read back (0 elsewhere).
class RecordingCanvas final : public Canvas {
public:
    using Canvas::Polyline;
    enum class Op { Line, Polyline, Rectangle, FillRect, Ellipse, Arc, Text, SetPixel, Draw };
    struct Call {
        Op Kind = Op::Line;
        std::vector<TPoint> Points; // Line: 2; Polyline: n; boxes: 2 corners; Arc: 4; others 1
        TPen Pen;
        TBrush Brush;
        TFont Font;
        std::string Text;
        TColor Color = 0; // SetPixel
        QSize ImageSize;  // Draw
        TRect Box;        // FillRect, stretched Draw
    };

    RecordingCanvas(int w, int h) : w_(w), h_(h) {}

    int Width() const override { return w_; }
    int Height() const override { return h_; }
    void Polyline(const TPoint* points, int n) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(const TRect& r) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;
    TColor Pixel(int x, int y) const override;
    void SetPixel(int x, int y, TColor c) override;
    void Draw(int x, int y, const QImage& image) override;
    void StretchDraw(const TRect& r, const QImage& image) override;

    std::vector<Call> Calls;

protected:
    void Line(int x1, int y1, int x2, int y2) override;

private:
    Call Make(Op kind) const;
    int w_;
    int h_;
    std::map<std::pair<int, int>, TColor> pixels_;
};

// The number of UTF-8 characters (not bytes) of a text.
int CharacterCount(const std::string& text);

} // namespace platform
