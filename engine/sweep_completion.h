#pragma once
// The end of a sweep: what the sweep-done handler does next (a held stop, a pending axis edit,
// the next partial sweep of a run or of a calibration, crystal or two-port sequence, the
// outputs of a finished run, the next sweep of a continuous run), the storing of a measured
// calibration standard, averaging and peak hold, and the per-run outputs.
//
// The decisions are pure functions of their inputs so that they can be checked case by case;
// the main window's handler (app/sweep_controls.cpp) carries them out.

#include "calibration/cal_data.h"
#include "core/complex.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace core {
class CommonSettings;
} // namespace core

namespace engine {

// wParam of the sweep-done message.
inline constexpr long kSweepDoneAllCode = 0;          // every sample analysed
inline constexpr long kSweepDoneGridChangedCode = -1; // the grid changed during a USB sweep
inline constexpr long kSweepDoneOverloadCode = -2;    // aborted on an ADC overload

// CalMeasureKind of the runs that are no calibration.
inline constexpr int kMeasureNormal = 0;
inline constexpr int kMeasureCrystal = 64;
inline constexpr int kMeasureTwoPort = 128;

// Averaging, automatic copies and the run's outputs (written by the common settings file and
// the averaging and logging dialogs); the run statistics and the actions held back during an
// uninterruptible sweep.
struct SweepOutputState {
    bool Average = false;
    bool PeakHold = false;
    int AverageSource = 0; // data-space blocks
    int AverageTarget = 4;
    std::array<bool, 5> AutoSave{}; // 1..4
    std::array<int, 5> AutoSaveSource{0, 0, 1, 2, 3};
    std::array<int, 5> AutoSaveTarget{0, 7, 6, 5, 4};
    bool Hilbert = false;
    int HSrc = 0, HDest = 0;

    int DataLogging = 0;     // 0 off, 1..4 one data space, 5 two-port
    int DataLoggingMode = 0; // 0 text, else binary
    std::string DataLoggingPath;

    // Run statistics.
    int64_t RunStartTicks = 0;
    int RunSweepCount = 0;
    double AvgSweepMs = 0;

    // Held back during an uninterruptible sweep and carried out at its end.
    bool AxisDialogPending = false;
    int PendingAxisEdit = -1;   // 1 start, 2 stop, 3 center, -1 none
    double PendingAxisFreq = 0; // hertz
};

SweepOutputState& sweepOutputs();

// Binds averaging, automatic copies, the Hilbert transform and data logging of the common
// settings file to s; data-space numbers are taken only when they name a block.
void RegisterSweepOutputSettings(core::CommonSettings& c, SweepOutputState& s = sweepOutputs());

// ---- averaging ---------------------------------------------------------------------------

// Auto-save copies, averaging into block 45 and peak hold over the data spaces of n points
// per block. averageCount counts the accumulated sweeps. Block numbers outside the data
// spaces are skipped. True when averaging or peak hold ran (the "n = " labels change).
bool AverageSweep(core::TComplexArray& dataSpaces, int n, const SweepOutputState& s,
                  int& averageCount);

// The text of the averaging labels.
std::string AverageCountText(int averageCount);

// ---- calibration standards ---------------------------------------------------------------

// What StoreCalibrationSweep did, for the calibration display that follows it.
enum class CalStoreResult {
    Stored,          // the standard is stored: refresh the calibration status (once per slot)
    NotStored,       // lost sync, or a code outside the table: refresh the calibration label
    OverloadSkipped, // overload with a stop on overload or a held stop: nothing at all
};

struct CalStoreInputs {
    bool NoSyncFound = false;
    bool OverloadFlag = false;
    bool AbortOnOvld = false;
    bool StopOnOvld = false;
    bool DeferredStop = false;
    bool SinglePathDevice = false; // store the standard for the other direction too
};

// Stores the last sweep (raw data, n points per array) as the standard of c.CalMeasureKind
// into slot c.CalDirection and sets its bits. slotsStored gets the number of slots written.
CalStoreResult StoreCalibrationSweep(calibration::CalibrationData& c,
                                     const std::array<core::TComplexArray, 4>& raw, int n,
                                     const CalStoreInputs& in, int* slotsStored = nullptr);

// The bit rule of one standard: measured and active bit sets of one slot after storing code
// (llcIndex: the line standard of code 33). Codes outside the table change nothing (false).
bool ApplyCalStoreBits(int code, int llcIndex, int& measured, int& active);

// ---- the sweep-done decisions ------------------------------------------------------------

enum class SweepDoneAction {
    HeldStop,             // a held stop: idle, no outputs
    PendingAxisEdit,      // apply the marker frequency to the axis edit, idle
    OpenAxisDialog,       // idle, then the axis dialog
    RestartAborted,       // continuous run, grid changed: stop, re-upload, sweep again
    NextCalibrationSweep, // the calibration standard needs another partial sweep
    CalibrationDone,      // tell the calibration window (and the remote client)
    CrystalDone,          // tell the crystal analyzer
    NextTwoPortSweep,     // wait 1 s, next partial sweep of the acquisition
    NextTwoPortStep,      // the acquisition's next step
    NextCrystalSweep,     // wait 50 ms, next partial sweep of the crystal analyzer
    NextDirection,        // the other direction of a normal run
    ContinueRun,          // outputs, then the next sweep of a continuous run
    StopRun,              // outputs, beep, idle: a stop condition of continuous sweeping
    SingleSweepDone,      // outputs, idle
    Failed,               // an error inside the handler: shown, idle
};

// Before the run's masks are touched (steps up to the restart of an aborted continuous sweep).
struct SweepDoneEntry {
    long wParam = kSweepDoneAllCode;
    bool DeferredStop = false;
    int PendingAxisEdit = -1;
    bool AxisDialogPending = false;
    bool ContinuousDown = false;
};

// The early leave of the handler, or false when the run goes on to the masks.
bool EarlySweepDoneAction(const SweepDoneEntry& in, SweepDoneAction& action);

// After the partial sweep has been marked done.
struct SweepDoneRun {
    int CalMeasureKind = kMeasureNormal;
    int RemainingMask = 0; // after marking the partial sweep done
    bool ContinuousDown = false;
    bool StopOnOvld = false; // bit 0 of the overload setting
    bool OverloadFlag = false;
    bool NoSyncFound = false;
    bool RestartOnNosync = false;
    bool StopOnNosync = false;
};

SweepDoneAction RunSweepDoneAction(const SweepDoneRun& in);

// The remote client's step status after a finished run: 2 for a lost sync plus 4 for an
// overload shown.
int SweepDoneRemoteStatus(bool noSyncFound, bool overloadShown);

// The outputs of a finished run are produced for these actions.
bool ProducesOutputs(SweepDoneAction a);

// The calibration runs (codes 1..33).
bool IsCalibrationRun(int calMeasureKind);

// ---- data logging ------------------------------------------------------------------------

// The base name of a log file of the sweep finished at stamp ("LogData_" + date + "_" + time
// with the characters unsafe in file names replaced), and the date-time part D used by the
// raw-sample file names.
std::string LogStampText(int64_t msecsSinceEpochLocal);
std::string LogFileExtension(int dataLogging, int dataLoggingMode);

} // namespace engine
