#pragma once
// The printed page composed from the captured diagram images, a title, a comment, the marker
// readouts, the signature and the time and date. QtGui only: the dialog and the tests call
// the same composition.

#include "core/common_settings.h"

#include <QColor>
#include <QDateTime>
#include <QImage>

#include <array>
#include <string>

namespace core {

// What the main window gives the page.
struct PrintSource {
    QImage RectImage;  // the rectangular diagram, null when it was not shown
    QImage PolarImage; // the polar diagram, null when it was not shown
    // The texts of the marker readout labels: 0 the frequencies, 1..6 the traces.
    std::array<std::string, 7> ReadoutTexts{};
    std::array<bool, 7> TraceEnabled{};
    std::array<QColor, 7> TraceColors{};
    // "vf = " + the velocity factor, when an enabled trace shows the time-domain response of
    // its own data; empty otherwise. Drawn in VelocityColor.
    std::string VelocityText;
    QColor VelocityColor;
};

inline constexpr const char* kPageSignature = "Talvor ZELK Software";

// The page image: white, the diagram images at their places (LayoutPage), the title at
// (43, 10) in bold and captionColor, the comment at (43, 30), the signature ending at x = 981
// and the time and date at x = 43, both at page height − 22, the marker readouts and the
// velocity factor. fontSize is the page font's size in pixels.
QImage ComposePage(const PrintSource& source, const PrintSettings& settings, int fontSize,
                   const QDateTime& now, const QColor& captionColor);

// The time and date line: the time ("hh:nn:ss") followed by four blanks when shown, then the
// date ("dd.mm.yyyy") when shown.
std::string PageTimeText(const QDateTime& now, bool showTime, bool showDate);

} // namespace core
