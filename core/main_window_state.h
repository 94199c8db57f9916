#pragma once
// The main window's own state: the flags that separate its first creation from later runs,
// the display defaults it sets before the settings are read, the per-trace display memory, the
// main parser and the common settings values that the window's creation reads.

#include "core/parser_values.h"
#include "core/trace_basics.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace core {

inline constexpr int kDisplayMemoryTypes = 34; // display types 0..33

// The remembered scale of one display type of one trace.
struct TDisplayMem {
    double YpDiv = 0.0;     // units per division
    int Ymult = 0;          // unit-prefix exponent
    double YrefLevel = 0.0; // reference level
    double YRefPos = 0.0;   // reference position in divisions
    bool valid = false;
};

// Trace 1..6 (element 0 unused) by display type.
using DisplayMemoryTable =
    std::array<std::array<TDisplayMem, kDisplayMemoryTypes>, kTraceCount + 1>;

// The record every trace gets for a display type (unlisted types: zeros, not valid).
TDisplayMem DefaultDisplayMem(int type);

// What the settings readers change on the main window's menus. The main window installs
// itself (MainWindowState::Menus) when it is created; without it the readers change nothing.
class InstrumentMenus {
public:
    virtual ~InstrumentMenus() = default;
    // The Brix hardware is the analyzer in use: the own instrument's item unticked, the Brix
    // item ticked, the operating-mode menu hidden.
    virtual void ShowBrixChosen() = 0;
    // Hides the overload indicator.
    virtual void HideOverloadLabel() = 0;
    // The signal generator's settings as the instrument file's reader finds them: the menu
    // item ticked for on, and for on with an own instrument the panel shown; the positions of
    // the rate and duty-cycle track bars (the rate sets the duty cycle's maximum) and the
    // monitor box. Each runs the control's change handler.
    virtual void ShowGeneratorSetting(bool /*on*/) {}
    virtual void SetGeneratorTrackRate(int /*position*/) {}
    virtual void SetGeneratorTrackDC(int /*position*/) {}
    virtual void SetGeneratorMonitor(bool /*checked*/) {}
    // The frequency meter's settings: the panel shown with the menu item's tick, the items of
    // its display, unit and source boxes, and the counter library loaded again by its name.
    virtual void ShowFrequencyMeterSetting(bool /*on*/) {}
    virtual void SetFrequencyMeterItems(int /*display*/, int /*unit*/, int /*source*/) {}
    virtual void ReloadCounterDLL(const std::string& /*FileName*/) {}
};

struct MainWindowState {
    // -- creation
    bool FirstFormCreate = true;        // cleared after start-up
    bool RuntimeControlsPending = true; // cleared at the end of the first creation
    bool SuppressControlEvents = false; // change handlers of controls set by code do not act
    bool LabelDblClicked = false;
    int NonClientHeight = 0;
    int NonClientWidth = 0;
    int MarCapTopDefault = 0;
    int MarCapTop = 0;
    int MarCapLeft = 54; // left of the marker captions
    std::string LibUSBStatus;
    int FormCreateRuns = 0; // completed runs of FormCreate

    // -- display defaults (set before the settings are read)
    bool InZoom = false;
    bool FullRedraw = true;
    bool WheelToggle = false;
    bool DisplaySettings = true;
    bool RefLineThere = false;
    double YRefLine = 8.0;        // the two reference lines, divisions from the diagram's bottom
    double YRefLine_ = 5.0;       // ("YRefLine=", "YRefLine_=")
    bool TransScr = false;        // transparent diagram background: the effective colour is 65793
    bool ExtendBackColor = false; // the window round the diagrams takes the background colour
    TColor GridColor = 0xFFFFFF;
    TColor SmithGridColor = 0xFFFFFF;
    TColor ScreenBackColor = 0;
    TColor BackColor = 0;
    std::vector<double> ReSmithLines, ImSmithLines;
    std::vector<std::string> ReSmithLineLabels, ImSmithLineLabels;
    DisplayMemoryTable DisplayMemory{};
    PerTrace<std::string> TraceUnits;

    // -- main parser
    std::unique_ptr<MainParserData> MainParser; // created once, recompiled on every run
    std::vector<TComplex> ParserValues;         // kParserVariableCount entries once created

    // -- common settings values read by the creation (written by the common settings file)
    std::array<std::string, 6> CustomExpr{"1", "1", "1", "1", "1", "1"};
    std::array<std::string, 6> SubExpr{"1", "1", "1", "1", "1", "1"};
    std::array<std::string, kParserAliasCount> ParserAlias;
    int CheckBoxes = 3;          // bit t-1: the check box of trace t is shown
    int EnfSweep = 0;            // enforced-sweep mask (bits 1 S11, 2 S21, 4 S22, 8 S12)
    bool MemAuto = true;         // bit 0 of "MemAuto="
    bool MemAutoRetrieve = true; // bit 1
    int PostProcessing = 0;
    std::string PostDLL;
    bool svg_autoload = false;
    std::string svg_filename;
    std::string svg_dllname;
    std::string GraphFilter; // the text the background-picture library returned
    int svg_pos = 0;         // 0: the background picture lies behind the grid backgrounds
    // Corner of the rectangular diagram of the generator and frequency-meter panels: 0 top
    // left, 1 top right, 2 bottom left, 3 bottom right, else where they are ("SigGenPos=",
    // "FMeterPos=").
    int SigGenPos = 0;
    int FMeterPos = 0;
    int LParserTextSize = 0;  // 1: big text of the realtime-expression label
    bool NoAutoState = false; // no automatic "PreSetup" state before the set-up opens

    // -- display timer, messages, activation
    bool RedrawRequest = true;
    bool LayoutPending = false; // a dialog asks the next redraw to lay the window out again
    bool BrixRedrawRequest = false;
    bool RestoreStorageScreenPending = true;
    bool StorageScreen = false; // the storage screen is available and on ("StorageScreen=")
    int YAxisDialogTrace = 1;
    std::string ModeTitleSuffix;
    // The operating mode of the own instrument, kept while the Brix hardware is in use.
    int SavedOperatingMode = 0;
    InstrumentMenus* Menus = nullptr; // the main window's menus, once it exists
    std::string DropFileName;         // a dropped one-port file waiting for its target data space
    double WheelIncrement = 1.0;      // dB per mouse-wheel step of a level or scale value
    bool DataSpacesBusy = false;      // the memory button is copying: trace values wait
    int AverageCount = 0;
    // The capture devices chosen among the system's capture devices.
    int SoundDeviceIndex = 0;
    int AuxSoundDeviceIndex = 0;
    // A stop request held back during an uninterruptible USB sweep; the sweep-done handler
    // carries it out.
    bool DeferredStop = false;
};

MainWindowState& mainWindow();

// Fills DisplayMemory of all six traces with the default records.
void SetDisplayMemoryDefaults();

} // namespace core
