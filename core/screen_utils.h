#pragma once
// Screen helpers: the screen's pixel density and the marker caption metrics that follow from
// it, keeping windows on the visible desktop, font copies between controls, and the firmware
// warning.

#include <QRect>

class QWidget;

namespace core {

// The marker caption metrics of the diagrams, written by SetMarkerScaling.
struct MarkerMetrics {
    int MarkerSize = 8;      // pixels
    int CaptionWidth = 8;    // the caption image's width, = MarkerSize
    int CaptionFontSize = 8; // MarkerSize up to 12, else max(12, MarkerSize div 2)
    int CaptionPenWidth = 1; // min(PPI div 600 + 1, 3)
    int CaptionTextTop = -1;
};

struct ScreenState {
    int ScreenPPI = 96; // the screen's pixels per inch, sampled once at start-up
    MarkerMetrics Marker;
};

ScreenState& screen();

// The metrics for a pixel density (PPI >= 1).
MarkerMetrics MarkerScalingFor(int ppi);

// The screen's horizontal (logical) pixels per inch; 96 without a screen.
int GetScreenPPI();

// Sets the marker metrics for PPI; PPI < 1 means the screen's density (ScreenPPI).
void SetMarkerScaling(int ppi);

// Start-up: ScreenPPI := GetScreenPPI; then the marker metrics for markerDPI (the
// "MarkerDPI=" setting) when it is above 0, else for ScreenPPI.
void InitScreenScaling(int markerDPI);

// Where a window of the given outer rectangle and frame height (outer height less client
// height) goes on a desktop: top 0 when its title bar lies above the desktop or its top
// below it, left 0 when it lies left or right of the desktop; otherwise unchanged.
QPoint OnScreenPosition(const QRect& frame, int frameHeight, const QRect& desktop);

// Moves a window back onto the virtual desktop of all monitors (every dialog does this when
// it is shown).
void EnsureFormOnScreen(QWidget* form);

// Copies the font of source (family, size, pitch, style) to dest.
void CopyControlFont(QWidget* dest, const QWidget* source);

// Copies the font of source to dest one point larger (one more at 96 PPI), bold.
void CopyFontBigBold(QWidget* dest, const QWidget* source);

inline constexpr const char* kFirmwareWarningText =
    "USB firmware not functional! Reflash with functional firmware!";
inline constexpr const char* kFirmwareWarningCaption = "WARNING";

// The message box of a non-functional instrument firmware.
void ShowFirmwareWarning();

} // namespace core
