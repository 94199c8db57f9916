#pragma once
// Putting a picture on the printer and drawing one picture fitted into another.

#include <string>

class QImage;
class QPainter;
class QPrinter;
class QRect;

namespace core {

// Prints bitmap on printer as large as the printable page allows with its aspect ratio kept
// (PrintBitmapRect), as a print job titled title. False when the job could not be started.
bool PrintBitmap(QPrinter& printer, const QImage& bitmap, const std::string& title);

// Prints bitmap stretched to the W × H rectangle whose top-left corner is (X, Y) on the
// printer page, as one job. False when the job could not be started.
bool PrintBitmapAt(QPrinter& printer, const QImage& bitmap, int W, int H, int X, int Y);

// Draws source into dest scaled to fit with its aspect ratio kept and centred (FittedRect).
void DrawBitmapFitted(const QImage& source, QImage& dest);

// The scaling copy of source into rect of the painter's device.
void StretchBitmapInto(QPainter& canvas, const QRect& rect, const QImage& source);

} // namespace core
