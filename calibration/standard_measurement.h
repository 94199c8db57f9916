#pragma once
// Measuring a calibration standard: what each standard's sweep is set up with, which
// calibration bits the dialog's commands change, and the engine operations that a standard
// sweep needs. The full calibration dialog (calibration/full_cal_dialog.h) runs the sequence.

#include <string>

namespace calibration {

// Standards by the index of MeasureCalStandard; the low-loss capacitor standard is measured
// only from the dialog.
enum StandardIndex : int {
    kStdShort = 0,
    kStdOpen = 1,
    kStdLoad = 2,
    kStdIsolation = 3,
    kStdThru = 4,
    kStdThruMatch = 5,
    kStdLLC = 6,
};
inline constexpr int kStandardCount = 7;

// How the sweep of one standard is set up.
struct StandardStep {
    bool BoxScan = false;            // scan for the calibration box first
    bool ReflectionStandard = false; // short, open, load, LLC: the RF-IV and Brix exceptions
    bool ReflectionSwitch = false;   // SwitchRefl, else SwitchTrans
    int BoxPosition = -1;            // position of the calibration box, -1 none
    const char* Prompt = "";         // asked with OK / Cancel ("" for LLC: built from the name)
    bool AlwaysPrompt = false;       // asked even when not interactive
    bool BrixTrans = false;          // Brix detector flags (reflection standards: by RF-IV)
    bool BrixRefl = false;
    int MaskForward = 0; // RemainingMask for CalDirection 0 and 2
    int MaskReverse = 0;
    int ClearMeasured = 0; // bits cleared in CalMeasured[k] when the sweep starts
    int ClearActive = 0;   // bits cleared in CalActive[k]
    int MeasureKind = 0;   // CalMeasureKind
};

// The step of standard index 0..6; nullptr for any other index.
const StandardStep* StandardStepOf(int index);

// Prompt of the low-loss capacitor standard called name.
std::string LLCPrompt(const std::string& name);

// RemainingMask of a step. rfIvMask: the own instrument in RF-IV mode or the Brix hardware
// with its RF-IV option (reflection standards then sweep S21 and S12).
int StepMask(const StandardStep& step, int calDirection, bool rfIvMask);

// --- Bits the dialog's commands change -----------------------------------------------------

// The indicators that forget standards when clicked.
enum class Indicator { Short, Open, Load, All, Isolation, Thru, Match };

struct BitChange {
    int ClearMeasured = 0;
    int ClearActive = 0;
};

// What clicking an indicator clears.
BitChange ForgetBits(Indicator indicator);

// The check boxes that switch groups of error terms.
enum class GroupSwitch { Reflection, Isolation, Thru, ThruMatch };

// CalActive of a path after its group switch was set to checked; measured is CalMeasured of
// that path.
int SwitchGroup(GroupSwitch group, bool checked, int active, int measured);

// "Invalidate All Thru Calibrations": only the reflection set stays.
inline constexpr int kKeepOnInvalidateThru = 7;

// --- A calibration run with the calibration box --------------------------------------------

// What a step of a box run does: measure a standard, the half-way point after the five
// standards of one direction (reverse with an automatic test set, else the end), the end.
enum class BoxRunAction { Measure, HalfWay, Done };

struct BoxRunStep {
    BoxRunAction Action = BoxRunAction::Done;
    int Standard = -1; // the standard this step measures (StandardIndex), -1 none
};

// Step 0..10 of a box run (BoxStep): 0 and 5 the short, 1 and 6 the open, 2 and 7 the load,
// 3 and 8 the thru, 4 and 9 the thru match; 5 is the half-way point, 10 the end. Steps
// beyond 10 end the run.
BoxRunStep BoxRunStepOf(int step);

inline constexpr const char* kBoxSuccessText = "Zelk successfully calibrated with The BOX!";
inline constexpr const char* kBoxOneWayText =
    "One way calibrated.\rAlter measurement direction and run The BOX again!";

// "The BOX calibration stopped: SHORT not measured!" for standard index 0..5.
std::string BoxStandardNotMeasuredText(int standard);

// --- What a standard sweep needs of the engine ----------------------------------------------

// The engine operations of a standard sweep. The program uses the measurement engine's;
// tests put in their own with SetCalSweepEngine.
class CalSweepEngine {
public:
    virtual ~CalSweepEngine() = default;
    // The device answers; otherwise the reason is on the status bar.
    virtual bool CheckDeviceReady();
    // Further port bits added to the switch value.
    virtual int ExtraPortBits();
    // PortByte and its saved copy.
    virtual void SetPortByte(int portByte);
    // DDS1Mult and DDS2Mult from the first row of the multiplier table.
    virtual void ApplyFirstMultiplierRow();
    // The reflection/transmission switch of the own instrument.
    virtual void SetS11S21Switch();
    virtual void SetBrixDetectors(bool transmission, bool reflection);
    // RemainingMask and InitialMask := mask, DoneMask := 0.
    virtual void SetSweepMasks(int mask);
    virtual void SetSweepDirection(int dir); // SweepDir
    virtual void SetUSBSwitchWord();
    virtual void ShowSweeping();
    // Starts the sweep; it ends in the main window's sweep-done handler.
    virtual void InitSweep();
    // Direction commands of the main window (CalDirection and SweepDir, menus, test set).
    virtual void ForwdClick();
    virtual void BackwdClick();
    virtual void UpdateSweepDirection();
    virtual void RequestSweepStop();
    // The last sweep ended with a fault that keeps its data from being stored (an overload
    // with stop on overload, no sync).
    virtual bool LastSweepFailed();
};

// The engine in use.
CalSweepEngine& calSweepEngine();
// Makes e the engine in use (nullptr: the program's); returns the one set before.
CalSweepEngine* SetCalSweepEngine(CalSweepEngine* e);

} // namespace calibration
