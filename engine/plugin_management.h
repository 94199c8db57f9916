#pragma once
// Plug-in analyzers as instruments: the list of the plug-ins in the program folder's
// "dll_devices", the choice of one as the current instrument (instrument kind -2 - index), its
// calibration and settings files (stem.cal, stem.ini in the program folder) and their copies
// in stored instrument states, its dialogs, and its sweeps: start, stop and the conversion of
// the points it delivers into the raw arrays.
//
// The binary interface itself is engine/analyzer_plugin.h. Only files listed from the
// plug-in folder are ever loaded; the library named in the settings only picks one of them.

#include "core/complex.h"
#include "engine/analyzer_plugin.h"

#include <climits>
#include <string>
#include <vector>

namespace engine {

// What the plug-in management needs of the main window's menus and caption.
class PluginWindow {
public:
    virtual ~PluginWindow() = default;
    // One entry per listed plug-in, in listing order, after the instrument menu's first item.
    virtual void AddPluginMenuItems(const std::vector<std::string>& /*names*/) {}
    virtual void SetPluginMenuChecked(int /*index*/, bool /*checked*/) {}
    virtual void SetPluginMenuCaption(int /*index*/, const std::string& /*caption*/) {}
    // Unticks the own-instrument and Brix items of the instrument menu.
    virtual void UncheckInstrumentItems() {}
    virtual void SetPluginCaption(const std::string& /*caption*/) {}
    // The instrument-change autosave of the calibration (before another instrument).
    virtual void AutosaveCalOnInstrumentChange() {}
};

struct PluginDevice {
    PluginInfoBlock Info{};
    std::string Path; // full path of the library file
};

struct PluginManagement {
    PluginWindow* Window = nullptr;
    std::vector<PluginDevice> DLLDevices;
    bool DLLDevicesFound = false;
    std::string SelectedModulePath;
    std::string SelectedDeviceName;
    core::TComplexArray DLLSweepData; // 6 blocks of NPoints values, handed to _Sweep
    int32_t DLLSweepResult = 0;
    bool DLLHasReflection = false;
    bool DLLHasTransmission = false;
    int DLLPointsAnalyzed = INT_MAX; // next point to convert; INT_MAX when idle
    bool DLLSweepFailed = false;     // the last sweep start was refused by the plug-in
};

PluginManagement& pluginManagement();

// Installs (or, with nullptr, removes) the main window's side.
void SetPluginWindow(PluginWindow* window);

// The folder the plug-ins are listed from: program folder + "dll_devices/".
std::string PluginFolder();
// The name under which a plug-in library is stored in the settings: its stem + ".dll".
std::string PluginModuleName(const std::string& path);

// Lists the plug-ins (files of the plug-in folder in name order that load with every entry)
// without initialising them; fills the menu; returns the count.
int ScanDLLDevices(int Arg);
// The instrument kind of a stored module name (the last listed plug-in of that file name);
// unknown: a message and 3 (the own instrument).
int FindDLLDeviceByModule(const std::string& ModuleName);

// Menu choice of listed plug-in index (nothing when it is the current instrument already).
void DLLDeviceMenuClick(int index);
// Selects the plug-in the instrument kind names (start-up, after a state recall).
void SelectDLLDevice();
// Unloads the plug-in in use and unticks its menu item.
void DeselectDLLDevice();
// Adopts the plug-in's fixed point count and range (record range mode 2); leaves zoom mode
// unzoomed first when the point count changes.
void ApplyDLLDeviceRange();
// A plug-in analyzer is in use and fixes points and range (record range mode 2): the user
// may not change the sweep type, edit the frequency labels or keep a zoomed range.
bool DLLDeviceFixedSweep();
// Re-reads the information block: device name, window caption and menu caption.
void SetDLLDeviceCaption(int Arg);
// The Setup menu for a plug-in: its set-up dialog, then caption and range.
void SetUpDLLDevice();
// The plug-in's sweep-settings dialog; it may change the main window's progress-bar colour.
void OpenDLLDeviceSettings(uint32_t& progressBarColor);

// Stem of the selected plug-in's library ("" when none).
std::string DLLDeviceBaseName();
// Loads program folder + stem + ".cal" when it exists.
void DLLDeviceLoadCal();
// _SaveState and the calibration written to program folder + stem + ".cal".
void DLLDeviceAutosave();

// Copies of every listed plug-in's .cal and .ini beside a stored state S
// ("dir/bench.sta" -> "dir/bench.<stem>.bck_dll_cal" / ".bck_dll_ini").
void SaveDLLDeviceState(const std::string& S);
// Restores the copies of state S (the .ini copies only with Reselect), then selects the
// plug-in of the instrument kind. Only copies of exactly this state whose stem is a listed
// plug-in's are restored.
void LoadDLLDeviceState(const std::string& S, bool Reselect);
// Middle of S between Prefix and Suffix ("" unless S begins with Prefix and the first
// occurrence of Suffix after it ends S).
std::string StripPrefixSuffix(const std::string& Prefix, const std::string& Suffix,
                              const std::string& S);

// Starts a plug-in sweep of the measurements in Mask; false when the plug-in cannot sweep.
bool StartDLLDeviceSweep(int Mask);
// Aborts the plug-in sweep; the plug-in's answer.
int StopDLLDeviceSweep();
// Converts the points completed since the last call; true when the sweep's last point is done.
bool AnalyzeDLLDevicePoints();

// The ratios of point p of a raw-wave buffer (6 blocks of n values); false when a block
// number lies outside 0..5 (nothing is written then).
struct RawWaveBlocks {
    int A = 0, B = 1, RefForward = 2, RefReverse = 3;
};
bool RawWaveRatios(const core::TComplex* data, int n, int p, const RawWaveBlocks& blocks,
                   bool forward, core::TComplex& reflection, core::TComplex& transmission);

} // namespace engine
