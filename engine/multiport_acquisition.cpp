/*
 * Runs the guided two-port and three-port acquisitions as steps that each end by starting a sweep,
 * storing a result or giving up. Between steps the state lives in DoneMask, the MultiportState and
 * the main window's enabled state, not on the stack. A menu command clears DoneMask and takes the
 * first step; the finished sweeps then lead to the reverse run or to storing. In a three-port
 * acquisition, storing posts a message whose handler copies the pair's four blocks away before the
 * next pair overwrites them.
 */
#include "engine/multiport_acquisition.h"

#include <algorithm>
#include <cstddef>
#include <exception>

#include "calibration/cal_data.h"
#include "calibration/error_correction.h"
#include "calibration/port_extension.h"
#include "calibration/proposed_delays_dialog.h"
#include "calibration/standard_measurement.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_masks.h"
#include "files/services.h"
#include "files/touchstone_export.h"

namespace engine {

namespace {

// Null when no main window is attached; the helpers below then do nothing, and the sweep button
// counts as up.
SweepWindow* Window() {
    return sweepGrid().Window;
}

void SetMainWindowEnabled(bool enabled) {
    if (SweepWindow* w = Window()) w->SetWindowEnabled(enabled);
}

void Status(const std::string& text) {
    if (SweepWindow* w = Window()) w->ShowStatus(text);
}

bool SweepButtonDown() {
    SweepWindow* w = Window();
    return w && w->SpeedButtonSweepDown();
}

// The delays of the instrument's two ports as they were before the three-port acquisition.
void RestorePortDelays() {
    calibration::PortExtension& p = calibration::portExtension();
    p.PortExtDelay1 = p.ThreePortDelays[0];
    p.PortExtDelay2 = p.ThreePortDelays[1];
}

int Ask(const std::string& text) {
    return core::MessageBox(text, kMultiportCaption, core::mbOKCancel);
}

// The reflection switch and the port byte of a run's first sweep.
void SetReflectionPort(calibration::CalSweepEngine& eng, bool own) {
    eng.SetPortByte(core::pathControl().SwitchRefl + eng.ExtraPortBits());
    if (own) eng.SetS11S21Switch();
}

// The button goes down before the run begins; while it is down, toMemory1Click and N3Port2Click
// return without doing anything.
void StartRun(calibration::CalSweepEngine& eng) {
    if (SweepWindow* w = Window()) w->SetSweepButton(true);
    eng.ShowSweeping();
    eng.InitSweep();
}

// The file of "to File": save dialog in S2PDir, the overwrite question, the file. False when
// the user kept an existing file from being overwritten.
bool SaveToFile() {
    std::string name;
    // Only a refused overwrite gives false. A cancelled dialog and a failed write (after its error
    // message) both give true, so StoreStep goes on to report the acquisition itself, which is
    // still in memory.
    switch (files::AskTouchstoneFileName(core::paths().S2PDir, "s2p", name)) {
    case files::FileChoice::DialogCancelled:
        return true;
    case files::FileChoice::OverwriteRefused:
        return false;
    case files::FileChoice::Chosen:
        break;
    }
    try {
        files::WriteS2PFile(name, 1);
    } catch (const std::exception& e) {
        core::MessageBox(e.what(), "", core::mbOK, core::PromptIcon::Error);
    }
    return true;
}

void FirstStep(calibration::CalSweepEngine& eng, bool automatic, bool own) {
    core::InstrumentSettings& s = core::instrumentSettings();
    SweepControl& c = sweepControl();
    MultiportState& mp = multiport();
    if (own && s.DDSAutoMult) {
        eng.ApplyFirstMultiplierRow();
        eng.SetS11S21Switch();
    }
    c.TwoPortCalReady = calibration::SelectCalTermSources();
    c.ForwardSelected = calibration::cal().CalDirection == 0;
    // 15 measures all four S-parameters in one run, so DoneMask goes from 0 straight to 15 and
    // ReverseStep is skipped; 3 measures the forward pair only.
    eng.SetSweepMasks(automatic ? 15 : 3);
    SetReflectionPort(eng, own);
    c.USBStartParam = 0x0102;
    eng.ForwdClick();
    if (Ask(TerminalPrompt(mp.MultiportPortA, mp.MultiportPortB, automatic)) != core::mrOk) {
        // MultiportStep replaced the two delays with those of the current pair. A two-port
        // acquisition never touched them, so there they stay as they are. No message is posted on
        // this path, so the remaining pairs are not started.
        if (mp.PortCount > 2) RestorePortDelays();
        SetMainWindowEnabled(true);
        RestoreDisplayCalOption();
        eng.UpdateSweepDirection();
        ShowSweepIdle();
        return;
    }
    if (s.ControlMode == 2) eng.SetUSBSwitchWord();
    // The old results are invalidated only after the user confirmed; cancelling the prompt leaves
    // the previous acquisition usable.
    MeasurementData& m = measurement();
    m.S2PBufferValid = false;
    m.S3PBufferValid = false;
    const std::size_t n = static_cast<std::size_t>(std::max(m.NPoints, 0));
    m.S2PBufferFwd.assign(2 * n, core::TComplex{});
    m.S2PBufferRev.assign(2 * n, core::TComplex{});
    StartRun(eng);
}

void ReverseStep(calibration::CalSweepEngine& eng, bool own) {
    MultiportState& mp = multiport();
    SetReflectionPort(eng, own);
    sweepControl().USBStartParam = 0x0102;
    eng.BackwdClick();
    if (Ask(TerminalPrompt(mp.MultiportPortB, mp.MultiportPortA, false)) != core::mrOk) {
        if (mp.PortCount > 2) RestorePortDelays();
        SetMainWindowEnabled(true);
        eng.ShowSweeping();
        RestoreDisplayCalOption();
        eng.UpdateSweepDirection();
        ShowSweepIdle();
        return;
    }
    // Only the reverse measurements are left to do. DoneMask is not cleared here, since the
    // forward bits together with the reverse ones lead to StoreStep.
    sweepControl().RemainingMask = kReverseBits;
    // The switch word follows the reverse run's first measurement (the forward run's word
    // would sweep the other path under the first reflection's name).
    if (core::instrumentSettings().ControlMode == 2) eng.SetUSBSwitchWord();
    StartRun(eng);
}

void StoreStep(calibration::CalSweepEngine& eng) {
    MeasurementData& m = measurement();
    MultiportState& mp = multiport();
    const std::size_t n = static_cast<std::size_t>(std::max(m.NPoints, 0));
    // Blocks 0 and 1 (S21, S11) go to the forward buffer, 2 and 3 (S12, S22) to the reverse one:
    // with 200 points, values 0 to 399 and 400 to 799. The copy is taken before the error
    // correction and port extension below.
    if (m.DataSpaces.size() >= 4 * n) {
        const auto ds = m.DataSpaces.begin();
        m.S2PBufferFwd.assign(ds, ds + static_cast<std::ptrdiff_t>(2 * n));
        m.S2PBufferRev.assign(ds + static_cast<std::ptrdiff_t>(2 * n),
                              ds + static_cast<std::ptrdiff_t>(4 * n));
    }
    const calibration::CalibrationData& c = calibration::cal();
    // The clamp keeps the index within 0 to 3 whatever CalDirection holds.
    const int active = c.CalActive[static_cast<std::size_t>(std::clamp(c.CalDirection, 0, 3))];
    if (c.CalOptSPar == 3 && (active == 63 || active == 55)) calibration::CorrectAllPointsTwoPort();
    RestoreDisplayCalOption();
    calibration::ApplyPortExtensions();
    if (mp.TwoPortToFile && !SaveToFile()) {
        eng.UpdateSweepDirection();
        SetMainWindowEnabled(true);
        // The refused overwrite loses nothing: the buffers are still marked valid, and the status
        // text tells the user to save by hand.
        Status(kAcquiredSaveManuallyText);
        m.S2PBufferValid = true;
        return;
    }
    SetMainWindowEnabled(true);
    Status(kAcquiredText);
    m.S2PBufferValid = true;
    eng.UpdateSweepDirection();
    // Posted rather than called, so this step returns completely before MultiportStep enters
    // AcquireTwoPort again.
    if (mp.PortCount > 2)
        if (SweepWindow* w = Window()) w->PostMultiportStep();
    if (SweepWindow* w = Window()) w->RequestRedraw();
}

} // namespace

MultiportState& multiport() {
    static MultiportState state;
    return state;
}

std::string TerminalPrompt(int from, int to, bool automatic) {
    return "Terminal " + std::to_string(from) + (automatic ? " <=> Terminal " : " => Terminal ") +
           std::to_string(to);
}

// s_23 gives 14 + 3 + 2 = 19, the same block GetThreePortParam reads as 10 + 3 * 2 + 3.
int ThreePortBlock(int i, int j) {
    return 14 + 3 * (i - 1) + (j - 1);
}

void RestoreDisplayCalOption() {
    files::SParCalOptionMemory& memory = files::sParCalOption();
    // Makes a repeated call harmless: the remembered value is put back once, and a later change of
    // the display option is not overwritten.
    if (!memory.Remembered) return;
    calibration::cal().CalOptDisplay = memory.CalOptDisplay;
    memory.Remembered = false;
}

// Without an automatic test set an acquisition takes three calls, with DoneMask 0, 3 and 15; with
// one it takes two, with 0 and 15.
void AcquireTwoPort() {
    calibration::CalSweepEngine& eng = calibration::calSweepEngine();
    // The connection is checked before anything changes.
    if (!eng.CheckDeviceReady()) {
        core::MessageBox("Error: Driver or connection problem!", "Error", core::mbOK,
                         core::PromptIcon::Error);
        RestoreDisplayCalOption();
        if (multiport().PortCount > 2) RestorePortDelays();
        return;
    }
    ShowSweepIdle();
    eng.SetBrixDetectors(true, true);
    files::ApplySParCalOption();
    const bool automatic = AutoTestSet();
    const bool own = core::instrumentSettings().InstrumentKind >= 0;
    calibration::cal().CalMeasureKind = kMeasureTwoPort;
    // The window stays disabled while a run started below is sweeping. Each path that starts no
    // run has to enable it again: the cancelled prompts, StoreStep and the default case.
    SetMainWindowEnabled(false);
    switch (sweepControl().DoneMask) {
    case 0:
        FirstStep(eng, automatic, own);
        break;
    case kForwardBits:
        ReverseStep(eng, own);
        break;
    case kForwardBits | kReverseBits:
        StoreStep(eng);
        break;
    default:
        // A run that ended with other measurements than the acquisition's: it ends here.
        SetMainWindowEnabled(true);
        RestoreDisplayCalOption();
        eng.UpdateSweepDirection();
        ShowSweepIdle();
        break;
    }
}

namespace {

// The two-port acquisition of device ports 1 and 2 from its first step.
void StartTwoPortAcquisition(bool toFile) {
    MultiportState& mp = multiport();
    mp.MultiportPortA = 1;
    mp.MultiportPortB = 2;
    // A mask left from an earlier sweep would otherwise send AcquireTwoPort to a later step.
    sweepControl().DoneMask = 0;
    mp.TwoPortToFile = toFile;
    mp.PortCount = 2;
    AcquireTwoPort();
}

} // namespace

void toMemory1Click() {
    if (!SweepButtonDown()) StartTwoPortAcquisition(false);
}

void toFile1Click() {
    StartTwoPortAcquisition(true);
}

void N3Port2Click() {
    if (SweepButtonDown()) return;
    MultiportState& mp = multiport();
    mp.PortCount = 3;
    mp.ThreePortFirstStep = true;
    const calibration::PortExtension& p = calibration::portExtension();
    // With port extensions the delays of the three device ports are asked for first.
    if (p.PortExtOn) calibration::ShowProposedDelays();
    const auto& d = p.ThreePortDelays;
    // Listed in reverse, since steps are taken from the back: pair (1,2) is measured first and
    // (2,3) last. Each record carries the delays of its own two ports, read after the dialog
    // above.
    mp.MultiportSteps = {{2, 3, d[1], d[2]}, {1, 3, d[0], d[2]}, {1, 2, d[0], d[1]}};
    mp.TwoPortToFile = false;
    if (SweepWindow* w = Window()) w->PostMultiportStep();
}

// A three-port acquisition takes four calls: the first only starts a pair, the next two store one
// and start another, and the last stores and restores the delays.
void MultiportStep() {
    MultiportState& mp = multiport();
    MeasurementData& m = measurement();
    // Storing must come first: the port numbers still name the pair just measured, and its values
    // sit in blocks 0 to 3, which the next run reuses.
    if (!mp.ThreePortFirstStep) {
        const std::size_t n = static_cast<std::size_t>(std::max(m.NPoints, 0));
        const int a = mp.MultiportPortA, b = mp.MultiportPortB;
        const auto copy = [&](int from, int i, int j) {
            const std::size_t to = static_cast<std::size_t>(ThreePortBlock(i, j)) * n;
            const std::size_t src = static_cast<std::size_t>(from) * n;
            // Sources are blocks 0 to 3 and targets 14 to 22, so checking the target's end covers
            // the source too.
            if (to + n > m.DataSpaces.size()) return;
            std::copy_n(m.DataSpaces.begin() + static_cast<std::ptrdiff_t>(src), n,
                        m.DataSpaces.begin() + static_cast<std::ptrdiff_t>(to));
        };
        // For pair (1,3), S11 goes to block 14, S12 to 16, S21 to 20 and S22 to 22. A diagonal
        // term such as s_11 is measured in two pairs, and the later one replaces the earlier.
        if (a >= 1 && a <= 3 && b >= 1 && b <= 3) {
            copy(1, a, a);
            copy(2, a, b);
            copy(0, b, a);
            copy(3, b, b);
            m.S3PBufferValid = true;
        }
    }
    calibration::PortExtension& p = calibration::portExtension();
    if (!mp.MultiportSteps.empty()) {
        const MultiportStepRecord step = mp.MultiportSteps.back();
        mp.MultiportSteps.pop_back();
        mp.MultiportPortA = step.PortA;
        mp.MultiportPortB = step.PortB;
        p.PortExtDelay1 = step.DelayA;
        p.PortExtDelay2 = step.DelayB;
        // Each pair is a full two-port acquisition from its first step; clearing the first-step
        // flag makes the next call store this pair.
        sweepControl().DoneMask = 0;
        mp.ThreePortFirstStep = false;
        AcquireTwoPort();
        return;
    }
    RestorePortDelays();
}

} // namespace engine
