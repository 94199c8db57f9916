#pragma once
// The main window's sweep control: the single and continuous sweep buttons, the stop paths,
// the device check, the measurement direction, the sweep type, the enforced measurements and
// the sweep-done handler that chains the partial sweeps of a run (TFormMain methods in
// sweep_controls.cpp). Below: the parts of it that depend on inputs only.

#include "engine/brix_startup.h"

#include <string>

namespace core {

class TFormMain;

// The sweep-done handler (message WM_SWEEP_DONE; wParam 0 complete, -1 stopped because the
// grid changed, -2 aborted on overload). An error inside it is shown in the status bar and
// ends the run in the idle display; a remote client gets status 1.
void SweepDone(TFormMain& form, long wParam);

// A sweep or its capture is running.
bool SweepRunning();

// The outputs of a finished run: statistics, post-processing, data logging, user tools.
void SaveSweepOutputs(TFormMain& form);

// The main window as the Brix start-up sees it: its status bar and direction handlers.
class BrixStartAdapter : public engine::BrixStartWindow {
public:
    explicit BrixStartAdapter(TFormMain& form) : form_(form) {}
    void ShowStatus(const std::string& text) override;
    void SelectForward() override;
    void SelectBackward() override;

private:
    TFormMain& form_;
};

// The Brix start-up for the interface of the Brix settings (parallel port or USB).
void StartBrixHardware(TFormMain& form);

// What the device check looks at.
struct DeviceCheckInputs {
    int InstrumentKind = 0; // -999..-2 plug-in analyzer, -1 Brix hardware, 0.. own instrument
    int Interface = 0;      // Brix hardware: 0 parallel port, 1 USB
    bool PluginOnline = false;
    std::string PluginName;
    int BrixDetectorMask = 0;
    bool LPTDriverOK = false;
    bool BrixUSBOpen = false;
    bool USBDeviceOpen = false;
};

// The reason the analyzer cannot sweep, or empty when it can.
std::string DeviceErrorText(const DeviceCheckInputs& in);

// The enforced-measurement mask after one of the "Enforce Sweep" items: 0 for "none", else
// the item's bit added.
int EnforcedSweepMask(int current, int itemBit);

// State of the sweep control, on the main thread.
struct SweepControlState {
    int SweepDoneDepth = 0; // the sweep-done handler is running (it may wait for messages)
};

SweepControlState& sweepControls();

} // namespace core
