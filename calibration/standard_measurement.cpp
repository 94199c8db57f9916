/*
 * Holds the rules for measuring calibration standards and the link from those rules to the
 * measurement engine. A table gives each standard's sweep setup, and small functions without side
 * effects work out masks, bit changes and the steps of a box run for the caller to apply.
 * CalSweepEngine carries out the engine side by writing the shared sweep state or calling the main
 * window. Its methods are reached through calSweepEngine(), which returns a replacement when one
 * is set and the program's own engine otherwise.
 */
#include "calibration/standard_measurement.h"

#include "calibration/cal_data.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "engine/brix_sweep.h"
#include "engine/frequency_plan.h"
#include "engine/parallel_port_dds.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"

#include <array>

namespace calibration {

namespace {

constexpr int kRefl = kCalReflectionSet;

// clang-format off
const std::array<StandardStep, kStandardCount> kSteps = {{
    // box   refl  switch pos prompt                              always trans  refl   fwd rev measured            active                   kind
    {true,  true,  true,  0,  "Connect SHORT to NWA output!",     false, false, false, 1,  4,  0,                  kRefl,                  kMeasureShort},
    {true,  true,  true,  1,  "Connect OPEN to NWA output!",      false, false, false, 1,  4,  0,                  kRefl,                  kMeasureOpen},
    {true,  true,  true,  2,  "Connect LOAD to NWA output!",      false, false, false, 1,  4,  0,                  kRefl,                  kMeasureLoad},
    {false, false, false, -1, "Disconnect all NWA ports!",        false, true,  false, 2,  8,  kCalIsolationBit,   kCalIsolationBit,       kMeasureIsolation},
    {true,  false, false, 3,  "Connect NWA input with output!",   false, true,  false, 2,  8,  0,                  kCalThruBit,            kMeasureThru},
    {true,  false, true,  3,  "Connect NWA input with output!",   false, false, true,  1,  4,  0,                  kRefl,                  kMeasureThruMatch},
    {false, true,  true,  -1, "",                                 true,  false, false, 1,  4,  0,                  kRefl,                  kMeasureLLC},
}};
// clang-format on

class ProgramCalSweepEngine : public CalSweepEngine {};

// Not owned: whoever sets an engine keeps it alive until another one, or nullptr, is set.
CalSweepEngine* g_engine = nullptr;

} // namespace

// The index is the row number in kSteps, so the rows must stay in the order of StandardIndex. The
// pointer refers to constant static data and stays valid.
const StandardStep* StandardStepOf(int index) {
    if (index < 0 || index >= kStandardCount) return nullptr;
    return &kSteps[static_cast<size_t>(index)];
}

std::string LLCPrompt(const std::string& name) {
    return "Connect LLC standard " + name + " to NWA output!";
}

int StepMask(const StandardStep& step, int calDirection, bool rfIvMask) {
    // 10 is 2 + 8, the forward and reverse masks of the thru row together, so calDirection has no
    // influence here. The thru match is not marked as a reflection standard and keeps its 1 or 4.
    if (step.ReflectionStandard && rfIvMask) return 10;
    return calDirection == 0 ? step.MaskForward : step.MaskReverse;
}

// Gives masks to clear, and changes nothing itself. Forgetting the short, open, load or thru also
// takes the thru match out of use but keeps its measured bit: Short clears one measured bit and
// two active ones. Isolation stands apart and leaves the thru match active.
BitChange ForgetBits(Indicator indicator) {
    switch (indicator) {
    case Indicator::Short:
        return {kCalShortBit, kCalShortBit | kCalThruMatchBit};
    case Indicator::Open:
        return {kCalOpenBit, kCalOpenBit | kCalThruMatchBit};
    case Indicator::Load:
        return {kCalLoadBit, kCalLoadBit | kCalThruMatchBit};
    case Indicator::All:
        return {kCalReflectionSet, kCalReflectionSet | kCalThruMatchBit};
    case Indicator::Isolation:
        return {kCalIsolationBit, kCalIsolationBit};
    case Indicator::Thru:
        return {kCalThruBit, kCalThruBit | kCalThruMatchBit};
    case Indicator::Match:
        return {kCalThruMatchBit, kCalThruMatchBit};
    }
    return {};
}

// Returns the new active bits and leaves the measured ones to the caller. The thru match rests on
// the thru: switching the match on brings the thru with it, and switching the thru off drops both.
// Switching just the match off keeps the thru.
int SwitchGroup(GroupSwitch group, bool checked, int active, int measured) {
    switch (group) {
    case GroupSwitch::Reflection:
        // Switching the reflection set on does not bring back a thru match that was dropped when
        // it was switched off.
        if (checked) return active | kCalReflectionSet;
        active &= ~kCalReflectionSet;
        if (measured & kCalThruMatchBit) active &= ~kCalThruMatchBit;
        return active;
    case GroupSwitch::Isolation:
        return checked ? active | kCalIsolationBit : active & ~kCalIsolationBit;
    case GroupSwitch::Thru:
        return checked ? active | kCalThruBit : active & ~(kCalThruBit | kCalThruMatchBit);
    case GroupSwitch::ThruMatch:
        return checked ? active | kCalThruBit | kCalThruMatchBit : active & ~kCalThruMatchBit;
    }
    return active;
}

// Both halves of a run go through the same five standards, so step 7 gives 7 % 5 = 2, the load.
// The isolation has no place in the run.
BoxRunStep BoxRunStepOf(int step) {
    static constexpr std::array<int, 5> standards = {kStdShort, kStdOpen, kStdLoad, kStdThru,
                                                     kStdThruMatch};
    // Step 10 and anything outside the range give the default, Done with standard -1. The test
    // also keeps a negative remainder from being used as an index.
    if (step < 0 || step >= 10) return {};
    const int standard = standards[static_cast<size_t>(step % 5)];
    // The half-way step still names the short, so the caller knows which standard comes first in
    // the second half.
    if (step == 5) return {BoxRunAction::HalfWay, standard};
    return {BoxRunAction::Measure, standard};
}

std::string BoxStandardNotMeasuredText(int standard) {
    // Ordered by StandardIndex, not by box step: step 3 of a run measures standard 4, which reads
    // "THRU" here. Index 6 and others outside the list read "STANDARD".
    static constexpr std::array<const char*, 6> names = {"SHORT",     "OPEN", "LOAD",
                                                         "CROSSTALK", "THRU", "THRU MATCH"};
    const char* name = standard >= 0 && standard < static_cast<int>(names.size())
                           ? names[static_cast<size_t>(standard)]
                           : "STANDARD";
    return std::string("The BOX calibration stopped: ") + name + " not measured!";
}

// ---- the program's engine ------------------------------------------------------------------

bool CalSweepEngine::CheckDeviceReady() {
    engine::SweepWindow* w = engine::sweepGrid().Window;
    return w && w->CheckDeviceReady();
}

int CalSweepEngine::ExtraPortBits() {
    return core::pathControl().ExtraPortBits;
}

// Both copies are written together so that they cannot differ when the sweep starts.
void CalSweepEngine::SetPortByte(int portByte) {
    engine::sweepAnalysis().PortByte = portByte;
    engine::sweepControl().PortByteCopy = portByte;
}

void CalSweepEngine::ApplyFirstMultiplierRow() {
    const files::TMultipliersAy& table = engine::frequencyPlan().Multipliers;
    // Without a table the multipliers in the settings stay as they are.
    if (table.empty()) return;
    core::InstrumentSettings& s = core::instrumentSettings();
    s.DDS1Mult = table.front().LOMult;
    s.DDS2Mult = table.front().RFMult;
}

void CalSweepEngine::SetS11S21Switch() {
    engine::SetS11S21Switch();
}

void CalSweepEngine::SetBrixDetectors(bool transmission, bool reflection) {
    engine::brixSweep().BrixMeasureTransmission = transmission;
    engine::brixSweep().BrixMeasureReflection = reflection;
}

// Sets the three masks as one, so a new sweep starts with everything remaining and nothing counted
// as done from the sweep before.
void CalSweepEngine::SetSweepMasks(int mask) {
    engine::SweepControl& a = engine::sweepControl();
    a.RemainingMask = mask;
    a.InitialMask = mask;
    a.DoneMask = 0;
}

void CalSweepEngine::SetSweepDirection(int dir) {
    engine::sweepControl().SweepDir = dir;
}

void CalSweepEngine::SetUSBSwitchWord() {
    engine::SetUSBSwitchWord();
}

void CalSweepEngine::ShowSweeping() {
    engine::ShowSweeping();
}

void CalSweepEngine::InitSweep() {
    engine::InitSweep();
}

void CalSweepEngine::ForwdClick() {
    // The direction itself, then the main window's menus, label and test set.
    cal().CalDirection = 0;
    // The state is set before the window is told, and also when there is no window, so the
    // direction holds either way.
    engine::sweepControl().SweepDir = 0;
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->ForwdClick();
}

void CalSweepEngine::BackwdClick() {
    // Reverse is 2, not 1; StepMask takes any value other than 0 as reverse.
    cal().CalDirection = 2;
    engine::sweepControl().SweepDir = 2;
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->BackwdClick();
}

void CalSweepEngine::UpdateSweepDirection() {
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->UpdateSweepDirection();
}

void CalSweepEngine::RequestSweepStop() {
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->RequestSweepStop();
}

// An overload alone does not fail a sweep. With StopOnOvld at 1, 2 or 3 it does; at 4 it does so
// only while DeferredStop is set. A lost sync fails it whatever the overload settings are.
bool CalSweepEngine::LastSweepFailed() {
    // As the storing of the standard decides: a lost sync, or an overload with a stop or
    // abort on overload (bits 0 and 1 of the setting) or a held stop.
    const bool overload =
        engine::sweepAnalysis().OverloadFlag &&
        ((core::instrumentSettings().StopOnOvld & 3) != 0 || core::mainWindow().DeferredStop);
    return engine::sweepControl().NoSyncFound || overload;
}

CalSweepEngine& calSweepEngine() {
    static ProgramCalSweepEngine program;
    return g_engine ? *g_engine : program;
}

// The returned pointer can be passed back later to restore the earlier engine; a null one restores
// the program's.
CalSweepEngine* SetCalSweepEngine(CalSweepEngine* e) {
    CalSweepEngine* before = g_engine;
    g_engine = e;
    return before;
}

} // namespace calibration
