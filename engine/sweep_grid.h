#pragma once
// The sweep grid (point count, start, stop, sweep type, the frequency of every point) and the
// sizing of every per-point array, the re-mapping of the plot data spaces onto the grid, and
// the main window's sweep display state (menus, buttons, progress, frequency labels).
//
// The grid itself and the arrays are engine::measurement(); the window reaches in through
// SweepWindow, which the main window implements and installs with SetSweepWindow. Without a
// window (tests, start-up) the display steps are left out.

#include "engine/frequency_plan.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace core {
class CommonSettings;
} // namespace core

namespace engine {

class InterfaceWindow;

// What the sweep display needs of the main window. Controls are named by their objectName.
class SweepWindow {
public:
    virtual ~SweepWindow() = default;
    // The main window is being created for the first time.
    virtual bool FirstFormCreate() const { return false; }
    virtual void ShowStatus(const std::string& /*text*/) {}
    virtual std::string StatusText() const { return {}; } // the status bar's current text
    virtual void SetControlEnabled(std::string_view /*name*/, bool /*enabled*/) {}
    virtual void SetControlVisible(std::string_view /*name*/, bool /*visible*/) {}
    virtual bool ControlVisible(std::string_view /*name*/) const { return false; }
    virtual int ControlWidth(std::string_view /*name*/) const { return 0; }
    virtual void SetControlWidth(std::string_view /*name*/, int /*width*/) {}
    virtual void SetLabelText(std::string_view /*name*/, const std::string& /*text*/) {}
    // warning: white text on an opaque background; else the text colour, transparent.
    virtual void SetLabelWarning(std::string_view /*name*/, bool /*warning*/) {}
    // SpeedButtonSweep down with the red caption "sweeping", or up with "Single Sweep".
    virtual void SetSweepButton(bool /*sweeping*/) {}
    virtual bool ContinuousDown() const { return false; } // SpeedButtonCont
    virtual void SetContinuousUp() {}
    virtual void SetTimerEnabled(std::string_view /*timer*/, bool /*enabled*/) {}
    // LabelCal's pop-up menu and double-click, and the frequency labels' pop-up menu.
    virtual void SetLabelMenusAttached(bool /*attached*/) {}
    virtual void SetScreenSaver(bool /*on*/) {}
    virtual void ShowLowFrequencyWarning() {} // FLowFWarning, modal
    virtual void LeaveZoomMode() {}           // keeping all scales
    // Back to the unzoomed range, point count and scales.
    // pending: the main window's Unzoom1Click of the diagrams' zoom commands.
    virtual void Unzoom() {}
    virtual void FormResize() {}
    virtual void UpdateCalStatus() {}
    virtual void EnableCalForm() {}
    virtual void RequestRedraw() {}
    // Posts WM_MULTIPORT_STEP to the main window (the three-port acquisition's next pair).
    virtual void PostMultiportStep() {}
    virtual void SetLevelPanel(const LevelPanelTexts& /*texts*/) {}
    // Refreshes the frequency meter's panel (its reading, offset and time line).
    virtual void UpdateFreqMeterPanel() {}
    // -- the sweep controller's needs
    // SpeedButtonSweep is down (the sweep start does nothing otherwise).
    virtual bool SpeedButtonSweepDown() const { return false; }
    // The single-sweep or the continuous-sweep button is down.
    virtual bool SweepButtonDown() const { return false; }
    // The direction handlers: forward (S11, S21) and reverse (S22, S12).
    virtual void ForwdClick() {}
    virtual void BackwdClick() {}
    // Repaints the main window at once (progress during a sweep).
    virtual void UpdateWindow() {}
    // The analyzer can sweep now; a reason it cannot is shown (no window: it cannot).
    virtual bool CheckDeviceReady() { return false; }
    // The direction label, menus and test set follow the current direction.
    virtual void UpdateSweepDirection() {}
    // Stops the running sweep as the stop button does.
    virtual void RequestSweepStop() {}
    // Ticks or clears a menu item of the window by its name.
    virtual void SetActionChecked(std::string_view /*name*/, bool /*checked*/) {}
    // Enables or disables the whole window (a modal dialog of its own is open).
    virtual void SetWindowEnabled(bool /*enabled*/) {}
    // Fills a shape of the window with a colour ($00BBGGRR).
    virtual void SetControlColor(std::string_view /*name*/, uint32_t /*color*/) {}
    // The identification window of the instrument re-open; null: the re-open is left out.
    virtual InterfaceWindow* Interface() { return nullptr; }
    // The hint (tool tip) of a control or menu item.
    virtual void SetControlHint(std::string_view /*name*/, const std::string& /*hint*/) {}
};

struct SweepGridState {
    SweepWindow* Window = nullptr;

    // Display settings the labels and progress use (written by the common settings reader
    // and the axis dialog).
    int fUnit = 2, cUnit = 2, sUnit = 2; // Hz, kHz, MHz, GHz
    double DispFStart = 1e6, DispFStop = 60e6;
    bool ProgressTextOn = false;
    bool ProgressBarOn = true;
    int Screensaver = 2; // 0 on, 1 off, 2 off while sweeping
    bool NoGraphUpdate = false;

    bool RangeWarning = false;     // the grid lies outside a plug-in analyzer's range
    bool LowFWarningShown = false; // the low start-frequency warning was shown in this run
    bool KeepCaptureRunning = false;
    bool ReopenInterface = true; // the program starts idle: the first run is a new run

    std::mt19937_64 NoiseGenerator{0x5A17E5u}; // block 46
};

SweepGridState& sweepGrid();

// Binds the sweep range, units and progress keys of the common settings file ("FStart=" and
// "FStop=" also set the shown range). "Screensaver=" is the main window's: it runs a menu
// handler.
void RegisterSweepGridSettings(core::CommonSettings& c);

// Installs (or, with nullptr, removes) the main window's side.
void SetSweepWindow(SweepWindow* window);
// A status-bar text of the sweep (nothing without a window).
void ShowSweepStatus(const std::string& text);
// The status bar's current text (empty without a window).
std::string SweepStatusText();

// The largest point count of an analyzer: own instrument 65000, Brix hardware (-1) 8192,
// plug-in analyzers (-2 and below) 1048576.
int MaxPointsForDevice(int instrumentKind);
int MaxPointsForDevice();

// Frequencies of a grid of n points (pure). Linear and logarithmic from fStart to fStop
// (logarithmic from 1 Hz at least); listed from list, written only when the list is at least
// as long as freq; n = 1 gives fStart. Another sweep type leaves freq unchanged.
void GridFrequencies(std::vector<double>& freq, int sweepType, double fStart, double fStop,
                     const std::vector<double>& list);

// Sizes every per-point array to NPoints (kept values stay, new ones are zero), draws the
// noise block anew and rebuilds the frequencies.
void AllocateSweepArrays();

// Draws the noise block (46) anew, when the data spaces hold it.
void FillNoiseBlock();

// Rebuilds Freq from the grid settings; for the own instrument under USB control (and for a
// one-point grid) it also rebuilds the instrument's segment table.
void UpdateSweepFrequencies();

// Changes the point count and everything that depends on it; nothing when n is the current
// count. False (nothing changed) for a count below 1.
bool SetNumberOfPoints(int n);

// Zeroes every data-space element but the memories (blocks 4-7).
void ClearMeasuredDataSpaces();

// Re-maps plot data space k (0..3) onto the grid into block 23 + k (linear interpolation;
// points outside the plot's range are 0).
void InterpolateMemory(int k);

// The four frequency label texts.
struct SweepLabelTexts {
    std::string Labelfl, Labelfr, Labelfc, Labelfs;
};
struct SweepLabelInputs {
    int SweepType = 1;
    double FStart = 0, FStop = 0, DispFStart = 0, DispFStop = 0;
    int fUnit = 2, cUnit = 2, sUnit = 2;
    int NPoints = 1;
    double MsPerPoint = 1; // of a zero-span sweep's time axis
    std::string Prefix;    // "Rx ", "Tx " in the spectrum-analyser mode
};
SweepLabelTexts ComputeSweepLabels(const SweepLabelInputs& in);

// A plug-in analyzer's range check: RangeWarning, and which label shows a warning.
struct PluginRangeResult {
    bool RangeWarning = false;
    bool StartWarning = false;
    bool StopWarning = false;
};
PluginRangeResult CheckPluginRange(double fStart, double fStop, double minF, double maxF,
                                   int rangeMode);

// Range check against a plug-in analyzer and the four frequency labels of the main window.
void UpdateSweepLabels();

// Enables or disables the menus that must not be used while a sweep runs.
void SetMenusEnabled(bool enabled);

// Display state of a running and of an idle sweep.
void ShowSweeping();
void ShowSweepIdle();

// Percent of the sweep done: CurrentPoint * 100 div NPoints (0 for an empty grid).
int SweepProgressPercent(int currentPoint, int nPoints);
// The specification tester's percent, counted over NPoints - 1 steps; a one-point grid is
// 0 % before its point and 100 % after it.
int StepProgressPercent(int currentPoint, int nPoints);
// The progress bar's width for a paint box width.
int SweepProgressWidth(int fullWidth, int currentPoint, int nPoints, int lastPoint);

// Progress texts and bars.
void UpdateSweepProgress();

// The level panel of the main window and of the generator panel.
void UpdateLevelPanel();

} // namespace engine
