/*
 * Decides which S-parameters a run must measure and steers direction and path switching between
 * its partial sweeps. NeededMeasurements copies the shared settings into a MaskInputs and leaves
 * the decision to NeededMeasurementsFor, which sees only its arguments; switch word and next
 * direction are split the same way. RemainingMask links the routines: direction and switches are
 * chosen from it, and MarkMeasurementsDone takes finished bits off it, so each later choice
 * depends on that call having been made.
 */
#include "engine/sweep_masks.h"

#include "calibration/cal_data.h"
#include "core/brix_settings.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/message_wait.h"
#include "display/trace_model.h"
#include "engine/analyzer_plugin.h"
#include "engine/brix_port_driver.h"
#include "engine/parallel_port_dds.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/usb_identification.h"
#include "engine/usb_settings.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace engine {

namespace {

// 0 S21, 1 S11, 2 S12, 3 S22 as a mask bit.
int ParameterBit(int code) {
    switch (code) {
    case 0:
        return kMaskS21;
    case 1:
        return kMaskS11;
    case 2:
        return kMaskS12;
    case 3:
        return kMaskS22;
    default:
        return 0;
    }
}

// One trace may need two readings, as code 8 does. A code that ParameterBit does not know adds no
// bit.
int TraceBits(int code) {
    switch (code) {
    case 8:
        return kMaskS11 | kMaskS21;
    case 10:
        return kMaskS21;
    case 11:
        return kMaskS11;
    default:
        return ParameterBit(code);
    }
}

int CurrentDirectionBits(int calDirection) {
    return calDirection == 0 ? kForwardBits : kReverseBits;
}

} // namespace

// The order of the steps matters: bits are collected first, then cut to what the hardware can do,
// and the frequency meter's source comes last. Example: an own instrument without automatic test
// set, CalDirection 0 and traces of codes 0 and 3 collects S21 and S22, keeps only S21 and sets
// measureKinds to 1.
int NeededMeasurementsFor(const MaskInputs& in, int& measureKinds) {
    const bool own = in.InstrumentKind >= 0;
    if ((own && in.ZELK_Mode == 2) || (in.InstrumentKind == -1 && in.BrixRFIV)) {
        measureKinds = 1;
        return kMaskS21 | kMaskS12;
    }
    if (own && in.ZELK_Mode == 4) {
        measureKinds = 3;
        return kMaskS11 | kMaskS21;
    }
    int mask = in.EnfSweep;
    for (int t = 1; t <= 6; ++t) {
        if (!in.TraceEnabled[static_cast<size_t>(t)]) continue;
        const int type = in.TraceType[static_cast<size_t>(t)];
        mask |= TraceBits(type);
        // These sources are numbered per trace; the parameter that the transform reads has to be
        // measured as well.
        if (type == display::kSourceTimeBase + t || type == display::kSourceGatedBase + t)
            mask |= ParameterBit(in.TimeDomainSource[static_cast<size_t>(t)]);
    }
    // This replaces the collected bits, yet the cuts below still apply: without an automatic test
    // set only the current direction's pair is left.
    if (in.CalOptDisplay == 4 && in.TwoPortCalReady) mask = 15;

    if (in.InstrumentKind < -1) {
        if (!in.PluginTestSetAuto) mask &= CurrentDirectionBits(in.CalDirection);
        int able = 0;
        if (in.PluginTransmission) able |= kTransmissionBits;
        if (in.PluginReflection) able |= kReflectionBits;
        mask &= able;
    } else if (in.InstrumentKind == -1) {
        if (!in.BrixTestBoxAuto) mask &= CurrentDirectionBits(in.CalDirection);
    } else if (!in.OwnTestSetAuto) {
        mask &= CurrentDirectionBits(in.CalDirection);
    }
    // Coming after the cuts, this bit stays even if it belongs to the other direction. A source of
    // 4 or more adds nothing.
    if (in.FreqMeterSource >= 0) {
        static constexpr int kSourceBits[] = {kMaskS21, kMaskS11, kMaskS12, kMaskS22};
        if (in.FreqMeterSource < 4) mask |= kSourceBits[in.FreqMeterSource];
    }
    measureKinds = 0;
    if (mask & kReflectionBits) measureKinds = 2;
    if (mask & kTransmissionBits) measureKinds |= 1;
    return mask;
}

namespace {

// Path and direction of each byte for masks 1..15: aux low, aux high, no-aux low, no-aux high.
struct SwitchRow {
    const char* cell[4];
};
// Indexed by the mask; rows 1, 2, 4 and 8 show the single bits: reflection forward, transmission
// forward, reflection reverse, transmission reverse. Rows 3, 7, 11 and 15 hold both forward bits,
// so both bytes stay forward and reverse readings wait for a later partial sweep. The aux columns
// use the R path throughout.
constexpr SwitchRow kSwitchTable[16] = {
    {{"", "", "", ""}},         {{"RF", "RF", "RF", "RF"}}, {{"RF", "RF", "TF", "TF"}},
    {{"RF", "RF", "RF", "TF"}}, {{"RV", "RV", "RV", "RV"}}, {{"RF", "RV", "RF", "RV"}},
    {{"RF", "RV", "TF", "RV"}}, {{"RF", "RF", "RF", "TF"}}, {{"RV", "RV", "TV", "TV"}},
    {{"RF", "RV", "RF", "TV"}}, {{"RF", "RV", "TF", "TV"}}, {{"RF", "RF", "RF", "TF"}},
    {{"RV", "RV", "RV", "TV"}}, {{"RF", "RV", "RF", "RV"}}, {{"RF", "RV", "TF", "RV"}},
    {{"RF", "RF", "RF", "TF"}},
};

// A side whose control value is nonzero is selected by setting it, a side with zero by clearing
// the opposite side's value, so both polarities work with the same letters. With forward 2 and
// reverse 0, F turns 0 into 2 and V turns it back.
int ApplySelection(int b, char sel, const SwitchBits& s) {
    const int refl = s.ReflSwitchBit ? 1 : 0;
    const int trans = s.TransSwitchBit ? 1 : 0;
    switch (sel) {
    case 'R':
        return refl != 0 ? (b | refl) : (b & ~trans);
    case 'T':
        return trans != 0 ? (b | trans) : (b & ~refl);
    case 'F':
        return s.PortFwdByte != 0 ? (b | s.PortFwdByte) : (b & ~s.PortRevByte);
    case 'V':
        return s.PortRevByte != 0 ? (b | s.PortRevByte) : (b & ~s.PortFwdByte);
    default:
        return b;
    }
}

} // namespace

// Example: mask 3 without the auxiliary device, word 0 and the default bits. The low byte takes RF
// and goes to 1, then 3; the high byte takes TF and goes to 0, then 2. The result is 0x0203.
uint16_t SwitchWordFor(int mask, bool aux, uint16_t word, const SwitchBits& bits) {
    if (mask < 1 || mask > 15) return word;
    const SwitchRow& row = kSwitchTable[mask];
    const char* low = row.cell[aux ? 0 : 2];
    const char* high = row.cell[aux ? 1 : 3];
    int lo = word & 0xFF, hi = (word >> 8) & 0xFF;
    lo = ApplySelection(lo, low[0], bits);
    hi = ApplySelection(hi, high[0], bits);
    lo = ApplySelection(lo, low[1], bits);
    hi = ApplySelection(hi, high[1], bits);
    return static_cast<uint16_t>(((hi & 0xFF) << 8) | (lo & 0xFF));
}

// With both readings, a remaining 15 gives the forward pair and the 12 then left gives the reverse
// pair. The widened result may hold a bit that remainingMask does not.
int MeasurementsDoneBy(int remainingMask, bool bothReadings) {
    int b = core::LowestBit(remainingMask);
    if (b != 0 && bothReadings) b = (b & kForwardBits) ? kForwardBits : kReverseBits;
    return b;
}

// One direction is finished before the other begins. With nothing left, the answer leads back to
// the direction in which the run starts: initial mask 15 and a current reverse direction give 1,
// ready for the next run.
int NextDirection(int remainingMask, int initialMask, bool reverse) {
    if (remainingMask != 0) {
        if (reverse && (remainingMask & kReverseBits) == 0) return 1;
        if (!reverse && (remainingMask & kForwardBits) == 0) return -1;
        return 0;
    }
    if (reverse && (initialMask & kForwardBits) != 0) return 1;
    if (!reverse && (initialMask & kForwardBits) == 0) return -1;
    return 0;
}

// ---- routines on the shared state -------------------------------------------------------

namespace {

bool OwnInstrument() {
    return core::instrumentSettings().InstrumentKind >= 0;
}

bool IsPlugin() {
    return core::instrumentSettings().InstrumentKind < -1;
}

bool IsBrix() {
    return core::instrumentSettings().InstrumentKind == -1;
}

// The plug-in analyzer's shared-record byte (154 transmission, 155 reflection, 156 both
// readings per sweep, 157 test set, 158 automatic test set).
bool PluginRecordFlag(int offset) {
    return PluginRecordByte(offset) != 0;
}

int BrixDetectorMask() {
    return brixDriver().BrixDetectorMask;
}

// Sets the direction of the next partial sweep: the window's direction handler (menus, test
// set) when there is one; the direction itself in every case.
void SelectDirection(bool forward) {
    calibration::cal().CalDirection = forward ? 0 : 2;
    sweepControl().SweepDir = forward ? 0 : 2;
    if (SweepWindow* w = sweepGrid().Window) {
        if (forward)
            w->ForwdClick();
        else
            w->BackwdClick();
    }
}

void UpdateSweepWindow() {
    if (SweepWindow* w = sweepGrid().Window) w->UpdateWindow();
}

void SleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Besides returning the mask, this writes MeasureKinds in the sweep controller; the mask itself is
// left for the caller to store.
int NeededMeasurements() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const core::BrixSettings& brix = core::brixSettings();
    const display::TraceSettings& t = display::traces();
    MaskInputs in;
    in.InstrumentKind = s.InstrumentKind;
    in.ZELK_Mode = s.ZELK_Mode;
    in.BrixRFIV = brix.RFIV;
    in.EnfSweep = core::mainWindow().EnfSweep;
    for (int i = 1; i <= 6; ++i) {
        const size_t k = static_cast<size_t>(i);
        in.TraceEnabled[k] = t.TraceEnabled[k];
        in.TraceType[k] = t.TraceType[k];
        // The time-domain transform of a trace reads one of the four S-parameter blocks.
        in.TimeDomainSource[k] = t.FFTSource[k] >= 0 && t.FFTSource[k] <= 3 ? t.FFTSource[k] : -1;
    }
    in.CalOptDisplay = calibration::cal().CalOptDisplay;
    in.TwoPortCalReady = sweepControl().TwoPortCalReady;
    in.CalDirection = calibration::cal().CalDirection;
    in.PluginTestSetAuto = PluginRecordFlag(157) && PluginRecordFlag(158);
    in.PluginTransmission = PluginRecordFlag(154);
    in.PluginReflection = PluginRecordFlag(155);
    in.BrixTestBoxAuto = brix.SParTestbox && brix.TestBoxAuto;
    in.OwnTestSetAuto = s.TestSetAvailable && s.TestSetAuto;
    // The frequency meter's panel (own USB instrument from edition 2) adds its source.
    in.FreqMeterSource =
        s.FrequencyMeter && s.ControlMode == 2 && s.InstrumentKind >= 2 ? s.FreqSource : -1;
    return NeededMeasurementsFor(in, sweepControl().MeasureKinds);
}

// Forward goes first while any forward bit is left. With no bit left, Brix and own instruments
// keep their direction, while the plug-in branch selects reverse. Without an automatic test set
// nothing is switched.
void SelectSweepDirection() {
    const SweepControl& c = sweepControl();
    const bool forwardLeft = (c.RemainingMask & kForwardBits) != 0;
    const bool reverseLeft = (c.RemainingMask & kReverseBits) != 0;
    if (IsPlugin()) {
        if (PluginRecordFlag(157) && PluginRecordFlag(158)) SelectDirection(forwardLeft);
        return;
    }
    if (IsBrix()) {
        const core::BrixSettings& b = core::brixSettings();
        if (!(b.SParTestbox && b.TestBoxAuto)) return;
        if (forwardLeft)
            SelectDirection(true);
        else if (reverseLeft)
            SelectDirection(false);
        UpdateSweepWindow();
        SleepMs(b.SBoxDelay);
        return;
    }
    const core::InstrumentSettings& s = core::instrumentSettings();
    if (!(s.TestSetAvailable && s.TestSetAuto)) return;
    if (forwardLeft)
        SelectDirection(true);
    else if (reverseLeft)
        SelectDirection(false);
    UpdateSweepWindow();
    // Buffers that arrive during the wait are held until it ends.
    {
        SweepStartGuard guard;
        core::WaitMs(s.TestSetDelay);
    }
    // The guard's block must be closed before this call, as buffers are held while it lasts.
    HandleHeldBuffers();
}

void PrepareSwitches() {
    // The re-opening comes first: it takes the polarities of the path and direction controls
    // from the instrument, and the port byte and the switch word must follow them.
    SweepGridState& g = sweepGrid();
    if (g.ReopenInterface) {
        SweepWindow* w = g.Window;
        if (InterfaceWindow* iw = w ? w->Interface() : nullptr) InitInterface(false, false, *iw);
        g.ReopenInterface = false;
    }
    SweepControl& c = sweepControl();
    const core::PathControlState& p = core::pathControl();
    // The port byte can hold one path only, so the first reading still due decides; with none due,
    // the run's first reading does.
    int b = core::LowestBit(c.RemainingMask);
    if (b == 0) b = core::LowestBit(c.InitialMask);
    sweepAnalysis().PortByte =
        ((b & kReflectionBits) != 0 ? p.SwitchRefl : p.SwitchTrans) + p.ExtraPortBits;
    c.PortByteCopy = sweepAnalysis().PortByte;
    if (core::instrumentSettings().ControlMode == 2) SetUSBSwitchWord();
}

void SetUSBSwitchWord() {
    SweepControl& c = sweepControl();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const core::PathControlState& p = core::pathControl();
    const SwitchBits bits{p.ReflSwitchBit, p.TransSwitchBit, s.PortFwdByte, s.PortRevByte};
    c.USBStartParam = SwitchWordFor(c.RemainingMask, s.AuxAudioAvailable, c.USBStartParam, bits);
    SwitchUSBS11S21(c.USBStartParam & 0xFF);
}

// Call it once per finished partial sweep, while its bits are still in RemainingMask; an empty
// mask throws std::runtime_error.
void MarkMeasurementsDone() {
    SweepControl& c = sweepControl();
    if (core::LowestBit(c.RemainingMask) == 0)
        throw std::runtime_error("Error: zero sweeps done???");
    const core::InstrumentSettings& s = core::instrumentSettings();
    bool both = false;
    if (IsPlugin())
        both = PluginRecordFlag(156);
    else if (IsBrix())
        both = BrixDetectorMask() == 3;
    else
        both = s.AuxAudioAvailable;
    // DoneMask may gain a reading that was not due: with only S21 left and both delivered, S11 is
    // marked too.
    const int b = MeasurementsDoneBy(c.RemainingMask, both);
    c.DoneMask |= b;
    c.RemainingMask &= ~b;
}

// Meant for the time after MarkMeasurementsDone, when RemainingMask names the next reading. With
// the auxiliary device the path stays on reflection and no switch call is made.
void SetSwitchForNextMeasurement() {
    if (!OwnInstrument()) return;
    const core::PathControlState& p = core::pathControl();
    SweepControl& c = sweepControl();
    int& portByte = sweepAnalysis().PortByte;
    if (core::instrumentSettings().AuxAudioAvailable) {
        portByte = p.SwitchRefl + p.ExtraPortBits;
        return;
    }
    const int b = core::LowestBit(c.RemainingMask);
    if (b == 0) return;
    if (b & kForwardBits)
        portByte = (b == kMaskS11 ? p.SwitchRefl : p.SwitchTrans) + p.ExtraPortBits;
    else
        portByte = (b == kMaskS22 ? p.SwitchRefl : p.SwitchTrans) + p.ExtraPortBits;
    SetS11S21Switch();
}

// If the direction stays, there is neither a window update nor a wait; after a change the call
// returns only when the switching delay is over.
void SelectNextDirection() {
    const SweepControl& c = sweepControl();
    const int next =
        NextDirection(c.RemainingMask, c.InitialMask, calibration::cal().CalDirection != 0);
    if (next == 0) return;
    SelectDirection(next > 0);
    UpdateSweepWindow();
    WaitTestSetSwitch();
}

void WaitTestSetSwitch() {
    if (IsBrix()) {
        if (core::brixSettings().TestBoxAuto) SleepMs(core::brixSettings().SBoxDelay);
        return;
    }
    if (OwnInstrument() && core::instrumentSettings().TestSetAuto)
        SleepMs(core::instrumentSettings().TestSetDelay);
}

bool AutoTestSet() {
    if (IsPlugin()) return PluginRecordFlag(157) && PluginRecordFlag(158);
    if (IsBrix()) return core::brixSettings().SParTestbox && core::brixSettings().TestBoxAuto;
    const core::InstrumentSettings& s = core::instrumentSettings();
    return s.TestSetAvailable && s.TestSetAuto;
}

bool HasAutoTestSet() {
    return AutoTestSet();
}

// Asks whether a test set exists, not whether it switches by itself, so a manual one is enough for
// false. Brix hardware in RFIV mode counts as single-path even with a test box.
bool IsSinglePathDevice() {
    if (IsBrix()) return !core::brixSettings().SParTestbox || core::brixSettings().RFIV;
    if (IsPlugin()) return !PluginRecordFlag(157);
    return !core::instrumentSettings().TestSetAvailable;
}

} // namespace engine
