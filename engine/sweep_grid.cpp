/*
 * Keeps the frequency grid and the arrays sized by it in step, and drives the main window's sweep
 * display. A new point count enters through SetNumberOfPoints, which calls AllocateSweepArrays to
 * resize the buffers, draw the noise and rebuild the frequencies, then interpolates the stored
 * plots onto the new grid. DataSpaces is one flat array of blocks of NPoints elements, so every
 * block but the first moves when the count changes. ShowSweeping and ShowSweepIdle switch the
 * display at the two ends of a run. The window pointer may be null, and display code tests it
 * before use.
 */
#include "engine/sweep_grid.h"

#include "calibration/cal_data.h"
#include "calibration/cal_form_windows.h"
#include "calibration/services.h"
#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/readout_texts.h"
#include "core/rounding.h"
#include "display/trace_model.h"
#include "engine/analyzer_plugin.h"
#include "engine/measurement_data.h"
#include "engine/plugin_management.h"
#include "engine/sweep_upload.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

using LD = long double;

// Block numbers within DataSpaces. Element p of block b is at b * NPoints + p; with 201 points the
// noise block starts at 46 * 201 = 9246.
constexpr int kMemoryFirstBlock = 4;
constexpr int kMemoryBlocks = 4;
constexpr int kPlotFirstBlock = 23;
constexpr int kNoiseBlock = 46;

SweepWindow* Window() {
    return sweepGrid().Window;
}

// Without a window the answer is false, so work that is held back while the form is being created
// goes ahead.
bool FirstFormCreate() {
    return Window() && Window()->FirstFormCreate();
}

template <typename T> void Resize(std::vector<T>& v, int n) {
    v.resize(static_cast<size_t>(std::max(n, 0)));
}

// Uniform in [0, 1).
double NextUniform(std::mt19937_64& g) {
    // The top 53 random bits fit a double's mantissa exactly, so the largest result is 1 - 2^-53
    // and 1 itself cannot occur.
    return static_cast<double>(g() >> 11) * 0x1.0p-53;
}

// The general text of a frequency in a unit, rounded 12 decades below its own.
std::string LabelValue(double hz, int unit) {
    // The unit indexes two tables below, so it is forced into 0 to 3 first.
    const int u = std::clamp(unit, 0, 3);
    const double v =
        static_cast<double>(core::Round(hz)) / core::UnitFactor[static_cast<size_t>(u)];
    return core::FloatToStr(core::RoundAtDecade(-12, v)) + " " +
           std::string(core::FreqUnitNames[static_cast<size_t>(u)]);
}

} // namespace

SweepGridState& sweepGrid() {
    // Built at the first call and kept until the program ends, so every caller shares this one
    // object, including the noise generator's position.
    static SweepGridState state;
    return state;
}

void RegisterSweepGridSettings(core::CommonSettings& c) {
    SweepGridState& g = sweepGrid();
    MeasurementData& m = measurement();
    // The shown range follows the sweep range read.
    c.Bind("FStart=", core::RealSetting(m.FStart, [&] { g.DispFStart = m.FStart; }));
    c.Bind("FStop=", core::RealSetting(m.FStop, [&] { g.DispFStop = m.FStop; }));
    // 1, 2 and 3 are the linear, logarithmic and listed cases of GridFrequencies.
    c.Bind("SweepType=", core::IntSetting(m.SweepType, core::InRange(1, 3)));
    c.Bind("fUnit=", core::IntSetting(g.fUnit, core::InRange(0, 3)));
    c.Bind("cUnit=", core::IntSetting(g.cUnit, core::InRange(0, 3)));
    c.Bind("sUnit=", core::IntSetting(g.sUnit, core::InRange(0, 3)));
    c.Bind("ProgressBarOn=", core::FlagSetting(g.ProgressBarOn));
    c.Bind("ProgressTextOn=", core::FlagSetting(g.ProgressTextOn));
    c.Bind("NoGraphUpdate=", core::FlagSetting(g.NoGraphUpdate));
}

void SetSweepWindow(SweepWindow* window) {
    // The window is not owned here. Whoever installs it must replace it or pass nullptr before it
    // is destroyed.
    sweepGrid().Window = window;
}

void ShowSweepStatus(const std::string& text) {
    if (Window()) Window()->ShowStatus(text);
}

std::string SweepStatusText() {
    return Window() ? Window()->StatusText() : std::string();
}

int MaxPointsForDevice(int instrumentKind) {
    if (instrumentKind <= -2) return 1048576;
    if (instrumentKind == -1) return 8192;
    return 65000;
}

int MaxPointsForDevice() {
    return MaxPointsForDevice(core::instrumentSettings().InstrumentKind);
}

void GridFrequencies(std::vector<double>& freq, int sweepType, double fStart, double fStop,
                     const std::vector<double>& list) {
    const size_t n = freq.size();
    if (n == 0) return;
    // A single point has no step; going on would divide by last = 0.
    if (n == 1) {
        freq[0] = fStart;
        return;
    }
    const LD last = static_cast<LD>(n - 1);
    switch (sweepType) {
    case 1: {
        // Each point is computed from fStart rather than from its neighbour, so rounding errors do
        // not add up along the grid. From 1 MHz to 2 MHz in 5 points the step is 250 kHz.
        const LD step = (static_cast<LD>(fStop) - fStart) / last;
        for (size_t i = 0; i < n; ++i)
            freq[i] = static_cast<double>(fStart + static_cast<LD>(i) * step);
        break;
    }
    case 2: {
        // Limits below 1 Hz are raised to 1 so that the logarithm stays defined and not negative.
        // From 1 Hz to 1000 Hz in 4 points the exponents are 0, 1, 2, 3, giving 1, 10, 100 and
        // 1000 Hz.
        const LD a = std::log10(static_cast<LD>(std::max(1.0, fStart)));
        const LD b = std::log10(static_cast<LD>(std::max(1.0, fStop)));
        const LD step = (b - a) / last;
        for (size_t i = 0; i < n; ++i)
            freq[i] = static_cast<double>(std::pow(10.0L, a + static_cast<LD>(i) * step));
        break;
    }
    case 3:
        // A list that is too short leaves freq untouched. UpdateSweepFrequencies repeats this test
        // to know whether values were written, so the two must change together.
        if (n <= list.size()) std::copy_n(list.begin(), n, freq.begin());
        break;
    default:
        break;
    }
}

void FillNoiseBlock() {
    MeasurementData& m = measurement();
    const int n = std::max(m.NPoints, 0);
    // Data spaces that are not yet sized for the current count are left alone, since block 46
    // would lie beyond their end.
    if (m.DataSpaces.size() < static_cast<size_t>(kDataSpaceBlocks) * n) return;
    std::mt19937_64& g = sweepGrid().NoiseGenerator;
    core::TComplex* noise = m.DataSpaces.data() + static_cast<size_t>(kNoiseBlock) * n;
    for (int p = 0; p < n; ++p) {
        const double r1 = NextUniform(g);
        const double r2 = NextUniform(g);
        // Both parts are spread uniformly over -1 to 1, with 1 excluded.
        noise[p] = {(r1 - 0.5) * 2, (r2 - 0.5) * 2};
    }
}

void AllocateSweepArrays() {
    MeasurementData& m = measurement();
    const int n = std::max(m.NPoints, 0);
    // The resize keeps values by flat index, not by block. After a change of count old values
    // would land in other blocks, so SetNumberOfPoints empties the array first. The noise can be
    // drawn only once this size is set.
    Resize(m.DataSpaces, kDataSpaceBlocks * n);
    FillNoiseBlock();
    // Freq and FreqList need their final lengths before UpdateSweepFrequencies, which takes the
    // point count from Freq.size() and not from NPoints.
    Resize(m.Freq, n);
    Resize(m.FreqList, n);
    UpdateSweepFrequencies();
    // These buffers hold two values for each point.
    Resize(m.S2PBufferFwd, 2 * n);
    Resize(m.S2PBufferRev, 2 * n);
    for (int k = 0; k < 4; ++k) {
        Resize(m.CalibratedS[static_cast<size_t>(k)], n);
        Resize(m.RawData[static_cast<size_t>(k)], n);
    }
    calibration::ResizeCalibrationArrays(calibration::cal(), n);
    calibration::portExtension().PortExtFactors.resize(6 * static_cast<size_t>(n));
    calibration::UpdatePortExtFactors();
    display::SetTraceBufferLengths(n);
}

void UpdateSweepFrequencies() {
    MeasurementData& m = measurement();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const size_t n = m.Freq.size();
    if (n == 0) return;
    GridFrequencies(m.Freq, m.SweepType, m.FStart, m.FStop, m.FreqList);
    // Kinds -1 and below have their frequencies scaled and shifted here and return, so they get no
    // segment table.
    if (s.InstrumentKind <= -1) {
        // Only values written just now are mapped: a listed grid whose list is too short keeps
        // its frequencies, which were mapped when they were written.
        const bool written =
            m.SweepType == 1 || m.SweepType == 2 || (m.SweepType == 3 && n <= m.FreqList.size());
        // Mapping is not repeatable: running it twice over the same values would scale and shift
        // them twice. A one-point grid keeps fStart unmapped.
        if (n > 1 && written)
            for (double& f : m.Freq)
                f = f * m.fScale + m.fOffset;
        return;
    }
    // The segment table is not rebuilt while the form is first being created, but the setup is
    // still marked as changed.
    if (n == 1 || s.ControlMode == 2) {
        if (!FirstFormCreate()) BuildUSBSegmentTable();
        sweepUpload().SweepSetupChanged = true;
    }
}

bool SetNumberOfPoints(int n) {
    MeasurementData& m = measurement();
    if (n == m.NPoints) return true;
    if (n < 1) return false;
    // Both buffers were filled for the old grid and no longer match the new one.
    m.S2PBufferValid = false;
    m.S3PBufferValid = false;
    SweepWindow* w = Window();
    if (w) {
        // Zoom mode is left before the count changes, and Timer2 stays off until the arrays and
        // the calibration fit the new grid.
        w->LeaveZoomMode();
        w->SetTimerEnabled("Timer2", false);
    }
    m.NPoints = n;
    m.NPointsDisplay = n;
    // Emptying the array first makes AllocateSweepArrays fill it with zeros instead of keeping
    // values that belong to the old block positions.
    m.DataSpaces.clear();
    AllocateSweepArrays();
    calibration::CalibrationData& c = calibration::cal();
    // The flags are cleared before UpdateCalSchemes and ApplyMasterCal, so both start from the
    // cleared state.
    c.CalActive[0] = c.CalActive[2] = 0;
    c.CalMeasured[0] = c.CalMeasured[2] = 0;
    calibration::UpdateCalSchemes(c);
    if (w && !w->FirstFormCreate()) w->UpdateCalStatus();
    if (calibration::MasterCalExists()) calibration::ApplyMasterCal();
    if (w) w->SetTimerEnabled("Timer2", true);
    // The plot blocks in DataSpaces were lost in the clearing above. PlotSpaces keeps its own
    // frequencies with the values, so each stored plot can be interpolated again onto the new
    // grid.
    for (int k = 0; k < 4; ++k)
        if (!m.PlotSpaces[static_cast<size_t>(k)].empty()) {
            InterpolateMemory(k);
            if (w) w->RequestRedraw();
        }
    if (w) w->FormResize();
    return true;
}

void ClearMeasuredDataSpaces() {
    MeasurementData& m = measurement();
    const size_t n = static_cast<size_t>(std::max(m.NPoints, 0));
    // memEnd is exclusive. With 201 points, elements 804 to 1607 keep their values.
    const size_t memFirst = kMemoryFirstBlock * n, memEnd = (kMemoryFirstBlock + kMemoryBlocks) * n;
    for (size_t i = 0; i < m.DataSpaces.size(); ++i)
        if (i < memFirst || i >= memEnd) m.DataSpaces[i] = {};
}

// Walks the grid and the plot side by side in one pass. Index j never moves back, so both must be
// in rising order of frequency. An empty plot or a k outside 0 to 3 changes nothing.
void InterpolateMemory(int k) {
    if (k < 0 || k > 3) return;
    MeasurementData& m = measurement();
    const TMemArray& plot = m.PlotSpaces[static_cast<size_t>(k)];
    if (plot.empty()) return;
    const int n = std::min(m.NPoints, static_cast<int>(m.Freq.size()));
    const size_t base =
        static_cast<size_t>(kPlotFirstBlock + k) * static_cast<size_t>(std::max(m.NPoints, 0));
    // Stops before writing when the data spaces do not reach the end of this plot's block.
    if (n <= 0 || m.DataSpaces.size() < base + static_cast<size_t>(n)) return;
    core::TComplex* block = m.DataSpaces.data() + base;
    // Zeros go in first, so points that the loop skips or does not reach read as 0.
    std::fill(block, block + n, core::TComplex{});
    const size_t lastPlot = plot.size() - 1;
    size_t j = 0;
    int i = 0;
    while (i < n) {
        const double f = m.Freq[static_cast<size_t>(i)];
        // Finds the first plot point at or above the grid frequency; it becomes the right end of
        // the interval.
        while (j < lastPlot && plot[j].Freq < f)
            ++j;
        if (plot[j].Freq < f) return; // the grid goes on beyond the plot
        // Handles all following grid points up to plot[j] with the same pair, so j needs no new
        // search until the grid passes it.
        do {
            if (j > 0) {
                const TMemPoint& a = plot[j - 1];
                const TMemPoint& b = plot[j];
                core::TComplex r = a.Value;
                // Two plot points at the same frequency would divide by zero, so the left value is
                // taken.
                if (b.Freq != a.Freq) {
                    // Between 10 MHz and 20 MHz, a grid point at 12.5 MHz has t = 0.25; parts of 1
                    // and 3 then give 1.5.
                    const double t = (m.Freq[static_cast<size_t>(i)] - a.Freq) / (b.Freq - a.Freq);
                    r = {a.Value.Re + t * (b.Value.Re - a.Value.Re),
                         a.Value.Im + t * (b.Value.Im - a.Value.Im)};
                }
                block[i] = r;
            }
            ++i;
        } while (i < n && !(m.Freq[static_cast<size_t>(i)] > plot[j].Freq));
    }
}

SweepLabelTexts ComputeSweepLabels(const SweepLabelInputs& in) {
    SweepLabelTexts t;
    // Equal limits mean a sweep over time at one frequency, so the axis shows times instead. A
    // listed sweep takes its frequencies from the list and keeps the frequency labels even with
    // equal limits.
    if (in.FStart != in.FStop || in.SweepType == 3) {
        t.Labelfl = in.Prefix + "Start = " + LabelValue(in.DispFStart, in.fUnit);
        t.Labelfr = "Stop = " + LabelValue(in.DispFStop, in.fUnit);
    } else {
        t.Labelfl = "0s";
        // The last point lies NPoints - 1 intervals after the first.
        t.Labelfr = core::TimeAxisText(in.NPoints - 1, in.MsPerPoint);
    }
    // Texts that a sweep type does not set stay empty, so UpdateSweepLabels clears an old span
    // when it writes them.
    switch (in.SweepType) {
    case 1:
        t.Labelfc =
            "Center = " +
            LabelValue(static_cast<double>((static_cast<LD>(in.DispFStart) + in.DispFStop) / 2),
                       in.cUnit);
        t.Labelfs = "Span = " +
                    LabelValue(static_cast<double>(static_cast<LD>(in.DispFStop) - in.DispFStart),
                               in.sUnit);
        break;
    case 2:
        t.Labelfc = "Log Frequency Sweep";
        break;
    case 3:
        t.Labelfc = "Listed Frequency Sweep";
        break;
    default:
        break;
    }
    return t;
}

PluginRangeResult CheckPluginRange(double fStart, double fStop, double minF, double maxF,
                                   int rangeMode) {
    PluginRangeResult r;
    // The 0.001 margin absorbs rounding: an fStop of maxF + 0.0005 raises no warning. The last two
    // terms catch a sweep lying entirely on one side of the range.
    r.RangeWarning = fStart < minF - 0.001 || fStop > maxF + 0.001 || fStop < minF || fStart > maxF;
    r.StartWarning = rangeMode == 1 && (fStart < minF || fStart > maxF);
    r.StopWarning = rangeMode == 1 && (fStop > maxF + 0.001 || fStop < minF - 0.001);
    return r;
}

void UpdateSweepLabels() {
    const MeasurementData& m = measurement();
    const core::InstrumentSettings& s = core::instrumentSettings();
    SweepGridState& g = sweepGrid();
    SweepWindow* w = g.Window;
    // The plug-in record is read only when a plug-in is loaded.
    if (s.InstrumentKind < -1 && analyzerPlugin().Loaded) {
        // Clears an earlier text first, so a corrected range does not leave its warning standing.
        if (w) w->ShowStatus("");
        const PluginRangeResult r = CheckPluginRange(
            m.FStart, m.FStop, PluginRecordDouble(plugin_record::FMin),
            PluginRecordDouble(plugin_record::FMax), PluginRecordByte(plugin_record::RangeMode));
        // Stored even without a window, unlike the label colours and status texts.
        g.RangeWarning = r.RangeWarning;
        if (w) {
            w->SetLabelWarning("Labelfl", r.StartWarning);
            if (r.StartWarning) w->ShowStatus("Warning: Start frequency outside instrument range!");
            w->SetLabelWarning("Labelfr", r.StopWarning);
            if (r.StopWarning) w->ShowStatus("Warning: Stop frequency outside instrument range!");
        }
    } else if (w) {
        w->SetLabelWarning("Labelfl", false);
        w->SetLabelWarning("Labelfr", false);
    }
    // The flag limits this warning to one per program run. It is not raised while the form is
    // first being created, so it can still come later.
    if (s.InstrumentKind >= 1 && m.FStart < 20000 && !FirstFormCreate() && !g.LowFWarningShown) {
        if (w) w->ShowLowFrequencyWarning();
        g.LowFWarningShown = true;
    }
    SweepLabelInputs in;
    in.SweepType = m.SweepType;
    in.FStart = m.FStart;
    in.FStop = m.FStop;
    in.DispFStart = g.DispFStart;
    in.DispFStop = g.DispFStop;
    in.fUnit = g.fUnit;
    in.cUnit = g.cUnit;
    in.sUnit = g.sUnit;
    in.NPoints = m.NPoints;
    in.MsPerPoint = m.MsPerPoint;
    if (s.ZELK_Mode == 3) in.Prefix = s.SubMode == 0 ? "Rx " : s.SubMode == 1 ? "Tx " : "";
    const SweepLabelTexts t = ComputeSweepLabels(in);
    if (!w) return;
    w->SetLabelText("Labelfl", t.Labelfl);
    w->SetLabelText("Labelfr", t.Labelfr);
    w->SetLabelText("Labelfc", t.Labelfc);
    w->SetLabelText("Labelfs", t.Labelfs);
}

void SetMenusEnabled(bool enabled) {
    SweepWindow* w = Window();
    if (w) {
        const bool generator = w->ControlVisible("GroupSigGen");
        for (const char* name :
             {"Sweep", "MatchingTool1", "Restoreu1", "CopyDisplayDatatoS2PBuffer1",
              "CalKitSettings1", "FormCalSettings", "Calibrate1", "Options1", "MenuItem1"})
            w->SetControlEnabled(name, enabled);
        // These entries stay disabled while the generator panel is visible, even when the others
        // are enabled again.
        for (const char* name :
             {"PowerLevels", "Frequency1", "Direction1", "CrystalAnalyzer1", "N3PortAnalyzer1",
              "About1", "SParameters1", "Impo1", "Save1", "Retrieve1", "SetLevels2"})
            w->SetControlEnabled(name, enabled && !generator);
        if (generator) {
            w->SetControlEnabled("SpeedButtonSweep", enabled);
            w->SetControlEnabled("SpeedButtonCont", enabled);
        }
        const int kind = core::instrumentSettings().InstrumentKind;
        const int type = measurement().SweepType;
        w->SetControlVisible("OperationMode", kind >= 0);
        // A plug-in that fixes points and range leaves the user no sweep type to choose.
        const bool fixed = DLLDeviceFixedSweep();
        w->SetControlVisible("Frequency1", !fixed);
        // The entry for the current sweep type is hidden, so the menu offers just the other two.
        w->SetControlVisible("linearsweep", !fixed && type != 1);
        w->SetControlVisible("logarithmicsweep", !fixed && type != 2);
        w->SetControlVisible("listedsweep", !fixed && type != 3);
        w->SetControlVisible("openfrequencylisteditor1", !fixed && type == 3);
    }
    UpdateLevelPanel();
}

void ShowSweeping() {
    SweepGridState& g = sweepGrid();
    SweepWindow* w = g.Window;
    // Reset before the window test, so a sweep without a window also starts at point 0.
    measurement().CurrentPoint = 0;
    if (!w) return;
    if (g.Screensaver == 2) w->SetScreenSaver(false);
    w->SetControlWidth("ShapeProgress", 0);
    w->SetControlVisible("ShapeProgress", g.ProgressBarOn);
    // Timer1 runs during sweeps of kinds below 0; ShowSweepIdle stops it for every kind.
    w->SetTimerEnabled("Timer1", core::instrumentSettings().InstrumentKind < 0);
    SetMenusEnabled(false);
    w->SetSweepButton(true);
    w->SetLabelMenusAttached(false);
    // A pressed continuous button is not disabled by this line.
    if (!w->ContinuousDown()) w->SetControlEnabled("SpeedButtonCont", false);
    w->SetControlEnabled("F_Mults", false);
}

void ShowSweepIdle() {
    SweepGridState& g = sweepGrid();
    SweepWindow* w = g.Window;
    if (w) {
        if (g.Screensaver == 2) w->SetScreenSaver(true);
        w->SetTimerEnabled("Timer1", false);
        // SetMenusEnabled handles the two sweep buttons only with the generator panel visible, so
        // they are enabled separately below.
        SetMenusEnabled(true);
        w->SetSweepButton(false);
        w->SetControlEnabled("SpeedButtonSweep", true);
        w->SetControlEnabled("SpeedButtonCont", true);
        w->SetContinuousUp();
        w->SetTimerEnabled("Timer2", true);
        w->EnableCalForm();
        UpdateSweepProgress();
        w->SetControlVisible("ShapeProgress", w->ContinuousDown() && g.ProgressBarOn);
        w->SetLabelMenusAttached(true);
        w->SetControlEnabled("F_Mults", true);
    }
    // Set without a window too: the next start counts as a new run.
    g.KeepCaptureRunning = false;
    g.ReopenInterface = true;
}

int SweepProgressPercent(int currentPoint, int nPoints) {
    if (nPoints <= 0) return 0;
    // Integer division rounds down: point 50 of 201 gives 24, and 100 appears only once
    // currentPoint reaches nPoints.
    return static_cast<int>(static_cast<int64_t>(currentPoint) * 100 / nPoints);
}

int StepProgressPercent(int currentPoint, int nPoints) {
    // With one point there are no steps to divide by. Otherwise point 50 of 201 gives 5000 / 200 =
    // 25.
    if (nPoints <= 1) return currentPoint > 0 ? 100 : 0;
    return static_cast<int>(static_cast<int64_t>(currentPoint) * 100 / (nPoints - 1));
}

int SweepProgressWidth(int fullWidth, int currentPoint, int nPoints, int lastPoint) {
    if (lastPoint == 0 || nPoints <= 0) return fullWidth;
    // The product needs 64 bits: a width of 4000 at point 1048576 exceeds the 32-bit range. A
    // width of 800 at point 50 of 201 gives 199.
    return static_cast<int>(static_cast<int64_t>(fullWidth) * currentPoint / nPoints);
}

void UpdateSweepProgress() {
    const SweepGridState& g = sweepGrid();
    const MeasurementData& m = measurement();
    SweepWindow* w = g.Window;
    // This return also skips the calibration form's progress at the end.
    if (g.NoGraphUpdate || !w) return;
    if (g.ProgressTextOn)
        w->ShowStatus("Sweep Progress = " +
                      std::to_string(SweepProgressPercent(m.CurrentPoint, m.NPoints)) + "%");
    if (g.ProgressBarOn)
        w->SetControlWidth("ShapeProgress",
                           SweepProgressWidth(w->ControlWidth("PaintBox1"), m.CurrentPoint,
                                              m.NPoints, m.LastPoint));
    // pending: the progress of the specification tester and the crystal analyzer (their
    // windows)
    calibration::UpdateCalFormProgress(m.CurrentPoint, m.NPoints, m.LastPoint);
}

void UpdateLevelPanel() {
    SweepWindow* w = Window();
    if (!w) return;
    // The panel's content depends on whether the generator panel is visible, so call this again
    // after that changes.
    w->SetLevelPanel(ComputeLevelPanel(w->ControlVisible("GroupSigGen")));
}

} // namespace engine
