/*
 * Checks the drawing rules of ImageCanvas by painting on small images and counting or locating the
 * pixels of one colour, then the call log of RecordingCanvas and the repaint cycle of PaintBox.
 * Pen, Brush and Font are state kept on the canvas, so a test sets them before the drawing call
 * that is to use them. PixelsOf turns an image into a set of coordinates and Bounds reduces such a
 * set to a box, which lets shapes be compared without stored pictures. Lines leave out their end
 * pixel, and boxes their right and bottom edges.
 */
#include "platform/canvas.h"
#include "platform/paint_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <set>
#include <utility>

namespace platform {
namespace {

// A TColor keeps red in its lowest byte and blue in its highest, the reverse of QRgb, so the two
// must go through ToQRgb and FromQRgb and cannot be mixed.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kWhite = 0xFFFFFF;
// A QRgb with its alpha byte at 255. Painted pixels can then be told from the background by colour
// alone.
constexpr QRgb kOpaqueBlack = 0xFF000000u;

using PixelSet = std::set<std::pair<int, int>>;

// The pixels of the canvas that have colour c.
PixelSet PixelsOf(const ImageCanvas& canvas, TColor c) {
    PixelSet s;
    const QImage& img = canvas.Image();
    // The alpha test is needed because Pixel returns 0 for an unpainted transparent pixel, the
    // same value as for black.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255 && canvas.Pixel(x, y) == c) s.insert({x, y});
    return s;
}

TEST(CanvasColour, SystemColourValuesAreBlueGreenRed) {
    EXPECT_EQ(RedOf(0x123456), 0x56);
    EXPECT_EQ(GreenOf(0x123456), 0x34);
    EXPECT_EQ(BlueOf(0x123456), 0x12);
    EXPECT_EQ(ToQRgb(kRed), qRgb(255, 0, 0));
    EXPECT_EQ(FromQRgb(qRgb(1, 2, 3)), RGBColor(1, 2, 3));
}

struct LineCase {
    int x1, y1, x2, y2;
};

TEST(ImageCanvasLine, LeavesOutItsEndPixelAndMovesThePen) {
    // No case has equal end points, so the division along the longer axis further down is never by
    // zero.
    const LineCase cases[] = {
        {2, 5, 12, 5},  // horizontal
        {12, 5, 2, 5},  // horizontal, right to left
        {4, 1, 4, 15},  // vertical
        {1, 1, 11, 11}, // diagonal
        {3, 2, 7, 17},  // steep
        {17, 14, 2, 9}, // shallow, backwards
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        ImageCanvas canvas(20, 20, kOpaqueBlack);
        canvas.Pen.Color = kRed;
        canvas.MoveTo(c.x1, c.y1);
        canvas.LineTo(c.x2, c.y2);
        const PixelSet red = PixelsOf(canvas, kRed);
        // One pixel for each step along the longer axis, with the end left out: from (3, 2) to (7,
        // 17) the distances are 4 and 15, so 15 pixels.
        const int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        EXPECT_EQ(static_cast<int>(red.size()), steps);
        EXPECT_TRUE(red.count({c.x1, c.y1}));
        EXPECT_FALSE(red.count({c.x2, c.y2}));
        // The pen stands on the pixel that was left out, so a following LineTo begins with it and
        // a chain of lines has neither gaps nor doubled corners.
        EXPECT_EQ(canvas.PenPos(), (TPoint{c.x2, c.y2}));
        // Every pixel lies within half a pixel of the ideal line (measured along the minor axis).
        for (const auto& [x, y] : red) {
            // t is measured along the longer axis, where pixel and ideal line agree. One of the
            // two differences below is therefore zero apart from rounding, and the sum is the
            // distance along the shorter axis.
            const double t = std::abs(c.x2 - c.x1) >= std::abs(c.y2 - c.y1)
                                 ? double(x - c.x1) / (c.x2 - c.x1)
                                 : double(y - c.y1) / (c.y2 - c.y1);
            const double ix = c.x1 + t * (c.x2 - c.x1), iy = c.y1 + t * (c.y2 - c.y1);
            EXPECT_LE(std::abs(ix - x) + std::abs(iy - y), 0.5 + 1e-9) << x << "," << y;
        }
    }
}

TEST(ImageCanvasLine, PolylineDrawsEveryCornerOnceAndLeavesOutTheLastPoint) {
    ImageCanvas canvas(12, 12, kOpaqueBlack);
    canvas.Pen.Color = kGreen;
    canvas.Pen.Mode = PenMode::Xor; // a corner drawn twice would vanish
    // The last point repeats the first. The final segment leaves it out and the first segment has
    // already drawn it, so four segments of 7 pixels give the 28 of the outline.
    const std::vector<TPoint> square = {{1, 1}, {8, 1}, {8, 8}, {1, 8}, {1, 1}};
    canvas.Polyline(square);
    const PixelSet green = PixelsOf(canvas, kGreen);
    EXPECT_EQ(green.size(), 28u); // the whole outline of 8 x 8 pixels
    for (int k = 1; k <= 8; ++k) {
        EXPECT_TRUE(green.count({k, 1}) && green.count({k, 8}) && green.count({1, k}) &&
                    green.count({8, k}));
    }
    // An open polyline leaves out its last point; the pen position stays.
    ImageCanvas open(12, 12, kOpaqueBlack);
    open.Pen.Color = kGreen;
    open.MoveTo(5, 5);
    open.Polyline(std::vector<TPoint>{{0, 0}, {4, 0}, {4, 3}});
    // 4 pixels of the horizontal segment and 3 of the vertical one; the corner (4, 0) belongs to
    // the second.
    EXPECT_EQ(PixelsOf(open, kGreen).size(), 7u);
    EXPECT_EQ(open.Pixel(4, 3), 0u);
    EXPECT_EQ(open.PenPos(), (TPoint{5, 5}));
}

TEST(ImageCanvasLine, FarEndPointsOutsideTheImageDrawOnlyTheInsidePart) {
    ImageCanvas canvas(50, 50, kOpaqueBlack);
    canvas.Pen.Color = kRed;
    // Both ends lie far outside, yet each of the 50 columns of the row must be painted, so
    // clipping may not shift or shorten the visible part.
    canvas.MoveTo(-100, 25);
    canvas.LineTo(10000, 25);
    EXPECT_EQ(PixelsOf(canvas, kRed).size(), 50u);
}

TEST(ImageCanvasLine, DashedPensRepeatTheirPatternAndFillGapsWithAnOpaqueBrush) {
    struct Case {
        // Lengths in pixels that alternate between pen and gap and start again at the end of the
        // list.
        PenStyle style;
        std::vector<int> runs; // on, off, ...
    };
    const Case cases[] = {{PenStyle::Dot, {3, 3}},
                          {PenStyle::Dash, {18, 6}},
                          {PenStyle::DashDot, {9, 6, 3, 6}},
                          {PenStyle::DashDotDot, {9, 3, 3, 3, 3, 3}}};
    for (const Case& c : cases) {
        for (BrushStyle brush : {BrushStyle::Solid, BrushStyle::Clear}) {
            ImageCanvas canvas(80, 3, kOpaqueBlack);
            canvas.Pen.Color = kRed;
            canvas.Pen.Style = c.style;
            canvas.Brush.Color = kBlue;
            canvas.Brush.Style = brush;
            canvas.MoveTo(0, 1);
            canvas.LineTo(79, 1);
            // x walks along the line while k goes through the runs; an even k is a pen run, an odd
            // one a gap. A gap shows the brush colour if the brush is solid and otherwise the
            // untouched black.
            int x = 0;
            for (size_t k = 0; x < 79; k = (k + 1) % c.runs.size()) {
                // The second bound cuts a run at the end of the line: 79 pixels of the dotted
                // pattern are 13 periods of 6 and one more pixel.
                for (int i = 0; i < c.runs[k] && x < 79; ++i, ++x) {
                    const TColor expected =
                        k % 2 == 0 ? kRed : (brush == BrushStyle::Solid ? kBlue : 0);
                    ASSERT_EQ(canvas.Pixel(x, 1), expected) << "x=" << x;
                }
            }
        }
    }
    // Thick pens are solid whatever the style.
    ImageCanvas thick(40, 9, kOpaqueBlack);
    thick.Pen.Color = kRed;
    thick.Pen.Width = 3;
    thick.Pen.Style = PenStyle::Dot;
    thick.MoveTo(2, 4);
    thick.LineTo(37, 4);
    // The outermost columns are left unchecked, so the test does not fix how the ends of a thick
    // line look. A gap of the dotted style would show up within these columns.
    for (int x = 3; x < 36; ++x)
        EXPECT_EQ(thick.Pixel(x, 4), kRed) << x;
    EXPECT_EQ(thick.Pixel(20, 3), kRed);
    EXPECT_EQ(thick.Pixel(20, 5), kRed);
    EXPECT_EQ(thick.Pixel(20, 7), 0u);
}

TEST(ImageCanvasLine, XorTwiceRestoresAndAClearPenDrawsNothing) {
    ImageCanvas canvas(20, 20, qRgb(0x10, 0x20, 0x30));
    // A deep copy, so that later painting cannot change the picture used for comparison.
    const QImage before = canvas.Image().copy();
    canvas.Pen.Mode = PenMode::Xor;
    canvas.Pen.Color = kWhite;
    for (int k = 0; k < 2; ++k) {
        canvas.MoveTo(0, 0);
        canvas.LineTo(19, 13);
        if (k == 0) {
            // Xor with white inverts each channel: 0x10, 0x20 and 0x30 become 0xEF, 0xDF and 0xCF.
            // The second pass over the same pixels inverts them back.
            EXPECT_EQ(canvas.Pixel(0, 0), RGBColor(0xEF, 0xDF, 0xCF));
        }
    }
    EXPECT_EQ(canvas.Image(), before);
    canvas.Pen.Mode = PenMode::Copy;
    canvas.Pen.Style = PenStyle::Clear;
    canvas.MoveTo(0, 0);
    canvas.LineTo(19, 19);
    EXPECT_EQ(canvas.Image(), before);
    // A clear pen paints nothing but still moves, so code that mixes visible and invisible lines
    // keeps its position.
    EXPECT_EQ(canvas.PenPos(), (TPoint{19, 19}));
}

TEST(ImageCanvasFigures, RectanglesExcludeTheirRightAndBottomEdges) {
    ImageCanvas canvas(20, 20, kOpaqueBlack);
    canvas.Pen.Color = kRed;
    canvas.Brush.Color = kBlue;
    // Put in order, the corners span x from 2 to 12 and y from 3 to 11. Without the right and
    // bottom edges that is 10 x 8 pixels, with 8 x 6 left inside the frame.
    canvas.Rectangle(12, 11, 2, 3); // corners in any order
    for (int x = 2; x <= 11; ++x) {
        EXPECT_EQ(canvas.Pixel(x, 3), kRed);
        EXPECT_EQ(canvas.Pixel(x, 10), kRed);
        EXPECT_EQ(canvas.Pixel(x, 11), 0u);
    }
    for (int y = 3; y <= 10; ++y) {
        EXPECT_EQ(canvas.Pixel(2, y), kRed);
        EXPECT_EQ(canvas.Pixel(11, y), kRed);
        EXPECT_EQ(canvas.Pixel(12, y), 0u);
    }
    EXPECT_EQ(PixelsOf(canvas, kBlue).size(), 8u * 6u);

    ImageCanvas fill(20, 20, kOpaqueBlack);
    fill.Brush.Color = kGreen;
    // Only the brush is used, with no frame. The part left of the image is cut off, which leaves x
    // from 0 to 5 and y from 4 to 8, that is 30 pixels.
    fill.FillRect({-5, 4, 6, 9});
    EXPECT_EQ(PixelsOf(fill, kGreen).size(), 6u * 5u);
    EXPECT_EQ(fill.Pixel(5, 8), kGreen);
    EXPECT_EQ(fill.Pixel(6, 8), 0u);
    EXPECT_EQ(fill.Pixel(5, 9), 0u);
    fill.Brush.Style = BrushStyle::Clear;
    fill.FillRect({0, 0, 20, 20});
    // Still the 30 pixels of the first call: a clear brush fills nothing.
    EXPECT_EQ(PixelsOf(fill, kGreen).size(), 30u);

    // A clear brush leaves the inside as it was.
    ImageCanvas frame(10, 10, kOpaqueBlack);
    frame.Pen.Color = kRed;
    frame.Brush.Style = BrushStyle::Clear;
    frame.Rectangle(0, 0, 10, 10);
    EXPECT_EQ(PixelsOf(frame, kRed).size(), 36u);
}

// Bounding box of the pixels of colour c.
QRect Bounds(const ImageCanvas& canvas, TColor c) {
    // Starts as a null rectangle, which united ignores, so the first pixel sets the box. If the
    // colour does not occur, the result stays null.
    QRect r;
    for (const auto& [x, y] : PixelsOf(canvas, c))
        r = r.united(QRect(x, y, 1, 1));
    return r;
}

TEST(ImageCanvasFigures, EllipsesFitTheirBoxWithoutItsRightAndBottomEdges) {
    // A QRect made from two points includes both of them, so right() and bottom() name the last
    // pixel inside. Hence the + 1 when the box is handed to Ellipse.
    const QRect boxes[] = {QRect(QPoint(3, 4), QPoint(40, 30)),
                           QRect(QPoint(10, 10), QPoint(30, 30)),
                           QRect(QPoint(0, 0), QPoint(7, 5))};
    for (const QRect& b : boxes) {
        ImageCanvas canvas(50, 50, kOpaqueBlack);
        canvas.Pen.Color = kRed;
        canvas.Brush.Color = kBlue;
        // The class library's box: right and bottom one past the last pixel.
        canvas.Ellipse(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
        EXPECT_EQ(Bounds(canvas, kRed), b);
        if (b.width() > 4) {
            EXPECT_EQ(canvas.Pixel(b.center().x(), b.center().y()), kBlue);
        }
        EXPECT_EQ(canvas.Pixel(b.left(), b.top()), 0u); // the corner is outside
    }
}

TEST(ImageCanvasFigures, ArcsRunCounterClockwiseFromStartToEndRadial) {
    // Circle in the box 0..40 (centre 20, 20); radials to the right (3 o'clock) and up.
    struct Case {
        // Start and end only give directions from the centre and need not lie on the circle: (30,
        // 20) is halfway out. On the screen, where y grows downwards, counter-clockwise leads from
        // the right over the top to the left.
        TPoint start, end;
        std::vector<TPoint> on, off;
    };
    const Case cases[] = {
        {{40, 20}, {20, 0}, {{34, 6}}, {{6, 6}, {6, 34}, {34, 34}}},    // upper right quarter
        {{20, 0}, {40, 20}, {{6, 6}, {6, 34}, {34, 34}}, {{34, 6}}},    // the other three
        {{0, 20}, {40, 20}, {{6, 34}, {34, 34}}, {{6, 6}, {34, 6}}},    // lower half
        {{30, 20}, {30, 20}, {{6, 6}, {6, 34}, {34, 34}, {34, 6}}, {}}, // equal radials: all
    };
    for (const Case& c : cases) {
        ImageCanvas canvas(41, 41, kOpaqueBlack);
        canvas.Pen.Color = kRed;
        // The edges are 41 because right and bottom are left out; the circle itself covers pixels
        // 0 to 40.
        canvas.Arc(0, 0, 41, 41, c.start.x, c.start.y, c.end.x, c.end.y);
        const PixelSet red = PixelsOf(canvas, kRed);
        // Near the 45-degree points of a circle of radius 20 (20 - 14.1 = 5.9).
        auto near = [&](TPoint p) {
            // Accepts a hit in the 3 x 3 pixels around p, since rounding may put the curve one
            // pixel beside the calculated point.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (red.count({p.x + dx, p.y + dy})) return true;
            return false;
        };
        for (TPoint p : c.on)
            EXPECT_TRUE(near(p)) << c.start.x << "," << c.start.y << ": " << p.x << "," << p.y;
        for (TPoint p : c.off)
            EXPECT_FALSE(near(p)) << c.start.x << "," << c.start.y << ": " << p.x << "," << p.y;
        EXPECT_LE(Bounds(canvas, kRed).right(), 40);
        EXPECT_LE(Bounds(canvas, kRed).bottom(), 40);
    }
}

TEST(ImageCanvasText, TextCellIsFilledByAnOpaqueBrushAndTheGlyphsUseTheFontColour) {
    ImageCanvas canvas(200, 60, kOpaqueBlack);
    canvas.Font.Color = kRed;
    canvas.Font.Size = 10;
    canvas.Brush.Color = kBlue;
    const std::string text = "Marker 1";
    // Measured after the font size is set, because the size of the text depends on the font in use
    // at the time of the call.
    const int w = canvas.TextWidth(text), h = canvas.TextHeight(text);
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 8);
    EXPECT_GT(canvas.TextWidth("MMMM"), canvas.TextWidth("M"));
    canvas.TextOut(10, 20, text);
    const QRect cell(10, 20, w, h);
    EXPECT_FALSE(PixelsOf(canvas, kRed).empty());
    for (const auto& [x, y] : PixelsOf(canvas, kRed))
        EXPECT_TRUE(cell.contains(x, y)) << x << "," << y;
    // Glyphs and background together must cover the cell up to its borders and not go beyond it,
    // so the measured size and the painted size are the same.
    EXPECT_EQ(Bounds(canvas, kRed).united(Bounds(canvas, kBlue)), cell);

    ImageCanvas clear(200, 60, kOpaqueBlack);
    clear.Font.Color = kRed;
    clear.Brush.Style = BrushStyle::Clear;
    clear.TextOut(10, 20, text);
    EXPECT_TRUE(PixelsOf(clear, kBlue).empty());
    EXPECT_FALSE(PixelsOf(clear, kRed).empty());
    EXPECT_EQ(clear.Pixel(10, 20), 0u);
}

TEST(ImageCanvasPixels, ReadAndWriteInsideAndIgnoreOutside) {
    // Without a fill colour the image starts transparent, which the last check relies on.
    ImageCanvas canvas(4, 3);
    EXPECT_EQ(canvas.Width(), 4);
    EXPECT_EQ(canvas.Height(), 3);
    canvas.SetPixel(3, 2, kGreen);
    // Column 4 is the first one outside. Writes there are dropped and reads give 0; the count of
    // one green pixel below also shows that nothing spilled into a neighbouring row.
    canvas.SetPixel(4, 2, kGreen);
    canvas.SetPixel(-1, 0, kGreen);
    EXPECT_EQ(canvas.Pixel(3, 2), kGreen);
    EXPECT_EQ(canvas.Pixel(4, 2), 0u);
    EXPECT_EQ(canvas.Pixel(0, -1), 0u);
    EXPECT_EQ(PixelsOf(canvas, kGreen).size(), 1u);
    // Unpainted pixels stay transparent.
    EXPECT_EQ(qAlpha(canvas.Image().pixel(0, 0)), 0);
}

TEST(ImageCanvasPixels, ImagesAreDrawnAtTheirPlaceOrStretched) {
    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(qRgb(0, 255, 0));
    ImageCanvas canvas(10, 10, kOpaqueBlack);
    canvas.Draw(5, 7, small);
    EXPECT_EQ(Bounds(canvas, kGreen), QRect(5, 7, 3, 2));
    ImageCanvas stretched(10, 10, kOpaqueBlack);
    // StretchDraw takes edges with right and bottom left out, so 1 to 7 and 1 to 5 make 6 x 4
    // pixels, while the QRect it is compared with takes a width and a height.
    stretched.StretchDraw({1, 1, 7, 5}, small);
    EXPECT_EQ(Bounds(stretched, kGreen), QRect(1, 1, 6, 4));
}

TEST(ImageCanvasPixels, DrawsIntoABorrowedImage) {
    QImage img(8, 8, QImage::Format_RGB888);
    img.fill(Qt::black);
    {
        // The inner block ends the life of the canvas before the image is read, so its painting is
        // finished by then.
        ImageCanvas canvas(img);
        canvas.Pen.Color = kRed;
        canvas.MoveTo(0, 0);
        // The end pixel at x = 8 is outside and left out anyway, so the line fills the whole row
        // up to x = 7.
        canvas.LineTo(8, 0);
    }
    EXPECT_EQ(img.pixel(7, 0), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(0, 1), qRgb(0, 0, 0));
}

TEST(RecordingCanvas, KeepsTheCallsWithTheirPenBrushAndFont) {
    RecordingCanvas canvas(100, 50);
    canvas.Pen.Color = kRed;
    canvas.Pen.Width = 2;
    canvas.MoveTo(1, 2);
    canvas.LineTo(30, 40);
    canvas.Brush.Style = BrushStyle::Clear;
    canvas.Arc(0, 0, 10, 10, 10, 5, 5, 0);
    canvas.Font.Color = kBlue;
    canvas.TextOut(4, 5, "µs");
    // MoveTo leaves no entry of its own; its position appears as the first point of the line that
    // follows. Each entry keeps the settings valid at its call, so later changes do not alter it.
    ASSERT_EQ(canvas.Calls.size(), 3u);
    EXPECT_EQ(canvas.Calls[0].Kind, RecordingCanvas::Op::Line);
    EXPECT_EQ(canvas.Calls[0].Points, (std::vector<TPoint>{{1, 2}, {30, 40}}));
    EXPECT_EQ(canvas.Calls[0].Pen.Width, 2);
    // The eight coordinates of the arc are kept as four points.
    EXPECT_EQ(canvas.Calls[1].Points.size(), 4u);
    EXPECT_EQ(canvas.Calls[1].Brush.Style, BrushStyle::Clear);
    EXPECT_EQ(canvas.Calls[2].Text, "µs");
    EXPECT_EQ(canvas.Calls[2].Font.Color, kBlue);
    EXPECT_EQ(canvas.TextWidth("µs"), 12);
    // Neither the arc nor the text has moved the pen from the end of the line.
    EXPECT_EQ(canvas.PenPos(), (TPoint{30, 40}));
}

TEST(PaintBox, PaintsThroughItsHandlerAndCanKeepTheLastImage) {
    QWidget window;
    window.resize(30, 20);
    // Declared after its parent window and so destroyed before it. In the opposite order the
    // window would delete a child that lives on the stack.
    PaintBox box(&window);
    box.resize(30, 20);
    TColor colour = kRed;
    bool keep = false;
    int paints = 0;
    // Captures by reference, so changing colour or keep in the test takes effect at the next
    // repaint.
    box.OnPaint = [&](Canvas& c) {
        ++paints;
        EXPECT_EQ(c.Width(), 30);
        EXPECT_EQ(c.Height(), 20);
        EXPECT_EQ(c.Pixel(2, 2), 0u); // every paint starts empty
        c.SetPixel(2, 2, colour);
        if (keep) static_cast<PaintBox&>(box).KeepLastImage();
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box.Repaint();
    // At least one and not exactly one, since showing the window may already have caused a paint.
    EXPECT_GE(paints, 1);
    EXPECT_EQ(box.LastImage().pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(box.LastImage().pixel(3, 3)), 0);

    colour = kGreen;
    keep = true;
    box.Repaint();
    // The handler did paint green, but KeepLastImage discards that result and the red image of the
    // paint before stays.
    EXPECT_EQ(box.LastImage().pixel(2, 2), qRgb(255, 0, 0));
    keep = false;
    box.Repaint();
    EXPECT_EQ(box.LastImage().pixel(2, 2), qRgb(0, 255, 0));
    // The widget shows the image: a grab of it holds the pixel.
    EXPECT_EQ(box.grab().toImage().pixel(2, 2) & 0xFFFFFFu, 0x00FF00u);
}

} // namespace
} // namespace platform
