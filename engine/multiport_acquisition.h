#pragma once
// The guided S-parameter acquisition: all four S-parameters of a two-port, and the nine of a
// three-port as three two-port acquisitions of the pairs (1,2), (1,3) and (2,3).
//
// The acquisition is a small state machine on the sweep control's DoneMask. Each call of
// AcquireTwoPort takes one step: with DoneMask 0 it asks for the connection and starts the
// forward run (with an automatic test set the run of all four measurements), with 3 it asks
// for the turned connection and starts the reverse run, with 15 it stores the result. The
// sweep-done handler calls it again when a run's measurements are done (CalMeasureKind 128).
// The three-port acquisition goes from pair to pair through the main window's message
// WM_MULTIPORT_STEP, whose handler is MultiportStep.
//
// Questions and the save dialog go through core's prompt; the sweeps through the calibration
// subsystem's CalSweepEngine (so tests put in their own); the main window through
// engine::SweepWindow.

#include <string>
#include <vector>

#include "platform/window_message.h"

namespace engine {

// Posted to the main window for the three-port acquisition's next pair.
inline constexpr unsigned WM_MULTIPORT_STEP = platform::WM_USER + 2;

// One pair of a three-port acquisition: the device ports on the instrument's port 1 and 2,
// and their port-extension delays (s).
struct MultiportStepRecord {
    int PortA = 1;
    int PortB = 2;
    double DelayA = 0;
    double DelayB = 0;
};

struct MultiportState {
    int MultiportPortA = 1; // device port on the instrument's port 1
    int MultiportPortB = 2; // device port on the instrument's port 2
    int PortCount = 2;      // 2 two-port, 3 three-port acquisition
    bool TwoPortToFile = false;
    std::vector<MultiportStepRecord> MultiportSteps; // taken from the back
    bool ThreePortFirstStep = false;                 // no pair measured yet
};

MultiportState& multiport();

inline constexpr const char* kMultiportCaption = "Multiport S-Parameter Measurement";
inline constexpr const char* kAcquiredText = "S-parameters acquired successfully";
inline constexpr const char* kAcquiredSaveManuallyText =
    "S-parameters acquired successfully, save manually!";

// The connection prompt of a step: "Terminal a <=> Terminal b" with an automatic test set,
// "Terminal a => Terminal b" without.
std::string TerminalPrompt(int from, int to, bool automatic);

// Data-space block of the three-port's s_ij (i, j from 1 to 3): 14 for s_11 .. 22 for s_33.
int ThreePortBlock(int i, int j);

// One step of the state machine (see above).
void AcquireTwoPort();

// The menu commands: "to Memory" (only while no sweep runs), "to File", and the three-port
// acquisition (only while no sweep runs).
void toMemory1Click();
void toFile1Click();
void N3Port2Click();

// Handler of WM_MULTIPORT_STEP: stores the pair just measured into blocks 14-22 and starts
// the next pair, or ends the three-port acquisition.
void MultiportStep();

// CalOptDisplay := the value ApplySParCalOption remembered for the acquisition.
void RestoreDisplayCalOption();

} // namespace engine
