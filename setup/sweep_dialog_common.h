#pragma once
// What the sweep settings windows share: the timing inputs of the current settings and the
// putting in effect of a timing, the progress-bar colour swatch that opens a colour dialog when
// pressed, and the reading of a whole count typed into a points edit.

#include "setup/sweep_timing.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QColor;
class QDialog;
class QFrame;
class QGroupBox;
class QStatusBar;
class QWidget;

namespace setup {

// The timing inputs of the instrument settings in effect.
TimingInputs CurrentTimingInputs();
// Puts a computed timing in effect: the parallel-port timer period, or the USB timing code,
// multiplier, ms per point and segment gap.
void ApplyTiming(const TrackTiming& t, bool usb);

QColor ToQColor(uint32_t bgr);
// Paints the swatch in a colour of $00BBGGRR.
void PaintFrame(QFrame* f, uint32_t bgr);
// Makes a press of the mouse on the swatch call onPress.
void OnSwatchPress(QFrame* swatch, std::function<void()> onPress);
// The colour dialog; False when cancelled or when the program runs unattended.
bool ChooseColorDialog(QWidget* parent, uint32_t& bgr);
// A whole number in decimal digits (blanks around it allowed); False for anything else.
bool ReadCount(const std::string& text, long long& n);

// The group "Sweep Progress Display": the two options and the colour swatch.
struct ProgressControls {
    QGroupBox* Group = nullptr;
    QCheckBox* CheckPBar = nullptr;  // "Progress Bar On"
    QCheckBox* CheckPText = nullptr; // "Progress Text On"
    QFrame* ShapeC = nullptr;        // "Progress Bar Color"
};
// Makes the group at (x, y) with the width w; the options set the sweep's progress settings,
// a press on the swatch runs onSwatch.
ProgressControls MakeProgressGroup(QWidget* parent, int x, int y, int w,
                                   std::function<void()> onSwatch);
// Shows the progress settings in the group without running its handlers.
void ShowProgressSettings(const ProgressControls& c);
// Paints the swatch and the main window's progress bar in the progress colour.
void PaintProgressColor(const ProgressControls& c);
// The swatch's press: a colour chosen becomes the progress colour and switches the bar on.
void PickProgressColor(const ProgressControls& c,
                       const std::function<bool(uint32_t& color)>& choose);

// A status-bar text; an empty text clears it.
void ShowStatusText(QStatusBar* bar, const std::string& text);

// What closing a sweep settings window does: keeps its place under the tag, enables the main
// window, asks for a redraw, rebuilds the USB segment table (not during start-up), asks for a
// new sweep upload, refreshes the frequency-meter panel when asked, and the frequency labels.
void CloseSweepDialog(QWidget* form, const char* positionTag, bool refreshMeterPanel = false);

} // namespace setup
