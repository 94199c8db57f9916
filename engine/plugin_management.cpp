/*
 * Finds analyzer plug-ins in a folder, loads the chosen one and runs sweeps through its functions.
 * The link to the rest of the program is InstrumentKind: entry i of DLLDevices is selected by the
 * value -2 - i, so the list must be scanned before anything is selected. A sweep begins in
 * StartDLLDeviceSweep, which sizes the data buffer and calls the plug-in; repeated calls of
 * AnalyzeDLLDevicePoints then hand the new points to point processing until one returns true.
 * Calibration and settings files are kept per plug-in under the stem of its file name.
 */
#include "engine/plugin_management.h"

#include "calibration/cal_data.h"
#include "calibration/services.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sweep_grid.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace engine {

namespace {

// The sweep buffer is this many blocks of NPoints values laid end to end; point p of block b is at
// b * NPoints + p.
constexpr int kDataBlocks = 6;

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Copies from over to (replacing it) through a temporary file; a missing source is skipped.
void CopyOver(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return;
    // The temporary file lies beside the target, so the rename stays within one file system and
    // the target holds either its old or its whole new content, even when the copy breaks off.
    const std::string temp = to + ".tmp";
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
        core::DebugLog("Plug-in file not copied: " + from + " (" + ec.message() + ")");
        fs::remove(temp, ec);
        return;
    }
    fs::rename(temp, to, ec);
    if (ec) {
        core::DebugLog("Plug-in file not copied: " + to + " (" + ec.message() + ")");
        fs::remove(temp, ec);
    }
}

std::string StemOf(const std::string& path) {
    return core::BaseFileName(path);
}

// Strictly above: DebugAbove(20) is false at level 20 and true from 21.
bool DebugAbove(int level) {
    return core::debugLog().DebugLevel > level;
}

void ShowStatus(const std::string& text) {
    ShowSweepStatus(text);
}

void UntickOthers(int selected) {
    PluginManagement& pm = pluginManagement();
    if (!pm.Window) return;
    pm.Window->UncheckInstrumentItems();
    for (int i = 0; i < static_cast<int>(pm.DLLDevices.size()); ++i)
        pm.Window->SetPluginMenuChecked(i, i == selected);
}

void RefreshRangeAndMenus() {
    UpdateSweepLabels();
    SetMenusEnabled(true);
}

// Loads listed plug-in i for use and remembers it.
void LoadForUse(int i) {
    // The index must be valid; the callers check it. A failed load is only logged while the path,
    // name and PluginFileName are still taken over, so code that follows has to test Loaded before
    // it relies on the plug-in. The old plug-in goes first, as both share the one binding.
    PluginManagement& pm = pluginManagement();
    const PluginDevice& d = pm.DLLDevices[static_cast<size_t>(i)];
    ShowStatus(d.Path + " selected.");
    UnloadAnalyzerDLL(false);
    const int r = LoadAnalyzerDLL(d.Path, false);
    if (r != 0) core::DebugLog("Plug-in analyzer " + d.Path + " not loaded: " + std::to_string(r));
    pm.DLLSweepFailed = false;
    pm.SelectedModulePath = d.Path;
    pm.SelectedDeviceName = PluginInfoName(d.Info);
    core::instrumentSettings().PluginFileName = PluginModuleName(d.Path);
}

} // namespace

PluginManagement& pluginManagement() {
    static PluginManagement state;
    return state;
}

void SetPluginWindow(PluginWindow* window) {
    // Only the pointer is kept, so the window must outlive its use here or be replaced by null,
    // which the callers treat as no window.
    pluginManagement().Window = window;
}

std::string PluginFolder() {
    return platform::ProgramFolder() + "dll_devices/";
}

std::string PluginModuleName(const std::string& path) {
    // The stored name ends in .dll although the scan looks for .so files; FindDLLDeviceByModule
    // converts it with platform::LibraryFileName before comparing.
    return StemOf(path) + ".dll";
}

int ScanDLLDevices(int Arg) {
    PluginManagement& pm = pluginManagement();
    // The list is rebuilt from nothing, so an InstrumentKind from an earlier scan means the same
    // plug-in only if the same files load in the same order.
    pm.DLLDevices.clear();
    std::vector<std::string> files;
    core::AddFilesToList(PluginFolder() + "*.so", core::faFilesOnly, files);
    for (const std::string& path : files) {
        // A library that does not load gets no entry, so an index counts the usable plug-ins and
        // not the files found.
        if (LoadAnalyzerDLL(path, true) == 0) {
            PluginDevice d;
            // The information is copied while the library is still loaded; it is unloaded at the
            // end of this pass, before the entry is used.
            d.Info = CopyPluginInfo(analyzerPlugin().InterfaceInfo(Arg));
            d.Path = path;
            pm.DLLDevices.push_back(d);
        }
        UnloadAnalyzerDLL(true);
    }
    const int count = static_cast<int>(pm.DLLDevices.size());
    pm.DLLDevicesFound = count > 0;
    core::SetPluginKindLookup(&FindDLLDeviceByModule);
    core::instrumentSettings().PluginAnalyzerCount = count;
    if (pm.Window) {
        std::vector<std::string> names;
        for (const PluginDevice& d : pm.DLLDevices)
            names.push_back(PluginInfoName(d.Info));
        pm.Window->AddPluginMenuItems(names);
    }
    return count;
}

int FindDLLDeviceByModule(const std::string& ModuleName) {
    const PluginManagement& pm = pluginManagement();
    // Folder and letter case are ignored in the comparison.
    const std::string wanted = Lower(platform::LibraryFileName(core::FileNameOnly(ModuleName)));
    // The search runs from the end, so of two entries with equal names the later one wins. Entry 0
    // gives -2 and entry 3 gives -5; without a match the user is told and kind 3 is returned.
    for (int i = static_cast<int>(pm.DLLDevices.size()) - 1; i >= 0; --i)
        if (Lower(core::FileNameOnly(pm.DLLDevices[static_cast<size_t>(i)].Path)) == wanted)
            return -2 - i;
    core::ShowMessage("Module \"" + ModuleName + "\" does not exist. Switching to ZELK mode");
    return 3;
}

void DLLDeviceMenuClick(int index) {
    PluginManagement& pm = pluginManagement();
    core::InstrumentSettings& s = core::instrumentSettings();
    if (index < 0 || index >= static_cast<int>(pm.DLLDevices.size())) return;
    // Choosing the plug-in already in use changes nothing and does not load it again.
    if (s.InstrumentKind == -2 - index) return;
    // This has to come before LoadForUse, which replaces both the binding and SelectedModulePath;
    // DLLDeviceAutosave takes its file name from that path and would write under the new plug-in's
    // name.
    if (pm.Window) pm.Window->AutosaveCalOnInstrumentChange();
    LoadForUse(index);
    UntickOthers(index);
    s.InstrumentKind = -2 - index;
    // The calibration file name comes from SelectedModulePath, which LoadForUse has just set.
    DLLDeviceLoadCal();
    if (PluginRecordByte(plugin_record::RangeMode) == 2) ApplyDLLDeviceRange();
    RefreshRangeAndMenus();
}

void SelectDLLDevice() {
    PluginManagement& pm = pluginManagement();
    core::InstrumentSettings& s = core::instrumentSettings();
    if (s.InstrumentKind >= -1) return;
    const int n = static_cast<int>(pm.DLLDevices.size());
    if (n < 1) return;
    int i = -s.InstrumentKind - 2;
    // A stored kind can point past a list that has become shorter: with two plug-ins, kind -5
    // gives i = 3, which becomes 1, and the kind is corrected to -3. With an empty list the kind
    // was left alone above.
    if (i > n - 1) {
        i = n - 1;
        s.InstrumentKind = -2 - i;
    }
    LoadForUse(i);
    if (PluginRecordByte(plugin_record::RangeMode) == 2) ApplyDLLDeviceRange();
    SetDLLDeviceCaption(1);
    UntickOthers(i);
}

void DeselectDLLDevice() {
    PluginManagement& pm = pluginManagement();
    // InstrumentKind is not touched, so LoadDLLDeviceState can deselect here and have
    // SelectDLLDevice bring back the same plug-in.
    UnloadAnalyzerDLL(false);
    pm.DLLPointsAnalyzed = INT_MAX;
    if (pm.Window)
        for (int i = 0; i < static_cast<int>(pm.DLLDevices.size()); ++i)
            pm.Window->SetPluginMenuChecked(i, false);
}

bool DLLDeviceFixedSweep() {
    return core::instrumentSettings().InstrumentKind < -1 &&
           PluginRecordByte(plugin_record::RangeMode) == 2;
}

void ApplyDLLDeviceRange() {
    if (!analyzerPlugin().Loaded) return;
    MeasurementData& m = measurement();
    const int points = PluginRecordInt(plugin_record::FixedPoints);
    // A count outside what a plug-in may measure is not adopted.
    const bool pointsValid = points >= 1 && points <= MaxPointsForDevice(-2);
    // Refusing the count drops the plug-in's frequencies too, so count and range are adopted
    // together or not at all.
    if (!pointsValid) {
        core::DebugLog("Plug-in analyzer's point count not adopted: " + std::to_string(points));
        return;
    }
    if (points != m.NPoints) {
        // The zoomed range is not the plug-in's: the zoom is left as it came, not kept.
        if (sweepGrid().Window) sweepGrid().Window->Unzoom();
        SetNumberOfPoints(points);
    }
    m.FStart = PluginRecordDouble(plugin_record::FMin);
    m.FStop = PluginRecordDouble(plugin_record::FMax);
    m.SweepType = 1;
    // The shown range follows, as the frequency-axis settings would set it.
    sweepGrid().DispFStart = m.FStart;
    sweepGrid().DispFStop = m.FStop;
    // Called last, once the count, range and sweep type are all in place.
    UpdateSweepFrequencies();
}

void SetDLLDeviceCaption(int Arg) {
    PluginManagement& pm = pluginManagement();
    AnalyzerPluginBinding& b = analyzerPlugin();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const int i = -s.InstrumentKind - 2;
    if (!b.InterfaceInfo || i < 0 || i >= static_cast<int>(pm.DLLDevices.size())) return;
    PluginDevice& d = pm.DLLDevices[static_cast<size_t>(i)];
    // The plug-in is asked again because its name may depend on Arg or on its setup; the fresh
    // copy replaces the list entry, so caption and menu show the same name.
    d.Info = CopyPluginInfo(b.InterfaceInfo(Arg));
    pm.SelectedDeviceName = PluginInfoName(d.Info);
    if (pm.Window) {
        pm.Window->SetPluginCaption("TALVOR  -  Vector Network Analyzer Software - " +
                                    pm.SelectedDeviceName + " Mode");
        pm.Window->SetPluginMenuCaption(i, pm.SelectedDeviceName);
    }
}

void SetUpDLLDevice() {
    AnalyzerPluginBinding& b = analyzerPlugin();
    if (!b.Loaded || !b.SetUp) return;
    // Setup may alter what the plug-in reports, so the caption and a fixed range are read only
    // afterwards.
    b.SetUp();
    SetDLLDeviceCaption(0);
    if (PluginRecordByte(plugin_record::RangeMode) == 2) ApplyDLLDeviceRange();
    UpdateSweepLabels();
}

void OpenDLLDeviceSettings(uint32_t& progressBarColor) {
    AnalyzerPluginBinding& b = analyzerPlugin();
    if (!b.Loaded || !b.Settings || !b.OpenSettings) return;
    MeasurementData& m = measurement();
    SweepGridState& g = sweepGrid();
    uint8_t* p = b.Settings();
    if (p) {
        const int32_t colour = static_cast<int32_t>(progressBarColor);
        // The block is packed: point count in bytes 0 to 3, the two progress switches in 4 and 5,
        // colour in 6 to 9, sweep type in 10 to 13. It must hold at least 14 bytes, and memcpy is
        // used because offsets 6 and 10 are not aligned for a 32-bit integer.
        std::memcpy(p + 0, &m.NPoints, 4);
        p[4] = g.ProgressBarOn ? 1 : 0;
        p[5] = g.ProgressTextOn ? 1 : 0;
        std::memcpy(p + 6, &colour, 4);
        std::memcpy(p + 10, &m.SweepType, 4);
        // The values are read back only on result 1. The sweep type is passed in but not taken
        // back, and a point count is adopted only if it differs and lies within the limit.
        if (b.OpenSettings() == 1) {
            g.ProgressBarOn = p[4] != 0;
            g.ProgressTextOn = p[5] != 0;
            int32_t c = 0;
            std::memcpy(&c, p + 6, 4);
            progressBarColor = static_cast<uint32_t>(c);
            int32_t points = 0;
            std::memcpy(&points, p, 4);
            if (points != m.NPoints && points >= 1 && points <= MaxPointsForDevice(-2))
                SetNumberOfPoints(points);
        }
    } else if (b.OpenSettings() == 1) {
        // A plug-in that offers no block can still have changed its own range, so a fixed range is
        // read again from its record.
        if (PluginRecordByte(plugin_record::RangeMode) == 2) ApplyDLLDeviceRange();
        SetMenusEnabled(true);
    }
}

std::string DLLDeviceBaseName() {
    return StemOf(pluginManagement().SelectedModulePath);
}

void DLLDeviceLoadCal() {
    const std::string stem = DLLDeviceBaseName();
    // The stem is empty while no plug-in has been selected. Without a calibration file the current
    // calibration stays as it is.
    if (stem.empty()) return;
    const std::string file = platform::ProgramFolder() + stem + ".cal";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return;
    calibration::ReadCalFileKeepTiming(file);
    calibration::UpdateCalLabel();
}

void DLLDeviceAutosave() {
    AnalyzerPluginBinding& b = analyzerPlugin();
    if (!b.Loaded) return;
    if (b.SaveState) b.SaveState();
    calibration::WriteCalFile(platform::ProgramFolder() + DLLDeviceBaseName() + ".cal",
                              "Autosave Mode Change");
}

void SaveDLLDeviceState(const std::string& S) {
    // Brings the loaded plug-in's files up to date before they are copied; the loop then covers
    // each listed plug-in, not just the selected one.
    DLLDeviceAutosave();
    const std::string prefix = core::ReplaceExt(core::SlashPath(S), "");
    const std::string folder = platform::ProgramFolder();
    for (const PluginDevice& d : pluginManagement().DLLDevices) {
        const std::string stem = StemOf(d.Path);
        CopyOver(folder + stem + ".cal", prefix + stem + ".bck_dll_cal");
        CopyOver(folder + stem + ".ini", prefix + stem + ".bck_dll_ini");
    }
}

std::string StripPrefixSuffix(const std::string& Prefix, const std::string& Suffix,
                              const std::string& S) {
    if (S.compare(0, Prefix.size(), Prefix) != 0 || S.size() < Prefix.size()) return {};
    const std::string rest = S.substr(Prefix.size());
    // The first occurrence of the suffix must also be the end of the text. With prefix "a." and
    // suffix ".x", "a.foo.x" gives "foo" but "a.foo.x.x" gives an empty string, which is also the
    // answer for an empty middle part.
    const size_t at = rest.find(Suffix);
    if (at == std::string::npos || at + Suffix.size() != rest.size()) return {};
    return rest.substr(0, at);
}

void LoadDLLDeviceState(const std::string& S, bool Reselect) {
    // Unloading comes first so that the settings files are replaced while no plug-in is loaded;
    // SelectDLLDevice at the end loads it again.
    if (Reselect && analyzerPlugin().Loaded) DeselectDLLDevice();
    const std::string path = core::SlashPath(S);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = core::BaseFileName(path);
    const std::string folder = platform::ProgramFolder();
    std::vector<std::string> listed;
    for (const PluginDevice& d : pluginManagement().DLLDevices)
        listed.push_back(StemOf(d.Path));
    auto restore = [&](const char* suffix, const char* ext) {
        std::vector<std::string> files;
        core::ListFiles(dir, base + "*" + suffix, files);
        for (const std::string& f : files) {
            // Only this state's copies (exactly base + "."), only of listed plug-ins.
            const std::string stem = StripPrefixSuffix(base + ".", suffix, f);
            if (stem.empty() || std::find(listed.begin(), listed.end(), stem) == listed.end())
                continue;
            CopyOver(dir + f, folder + stem + ext);
        }
    };
    restore(".bck_dll_cal", ".cal");
    // Settings files are restored only with Reselect, where the plug-in has been unloaded above.
    if (Reselect) restore(".bck_dll_ini", ".ini");
    SelectDLLDevice();
}

bool StartDLLDeviceSweep(int Mask) {
    PluginManagement& pm = pluginManagement();
    AnalyzerPluginBinding& b = analyzerPlugin();
    MeasurementData& m = measurement();
    // The buffer is cleared and sized for the current NPoints. The plug-in receives a bare pointer
    // into it, so it must not be resized while the sweep is still delivering points.
    pm.DLLSweepData.assign(static_cast<size_t>(kDataBlocks) * static_cast<size_t>(m.NPoints),
                           core::TComplex{});
    pm.DLLPointsAnalyzed = 0;
    pm.DLLSweepResult = 0;
    // If the plug-in or the frequency list is not ready, the result stays 0, which counts as a
    // failed sweep below.
    if (b.Loaded && b.Sweep && m.NPoints > 0 && m.Freq.size() >= static_cast<size_t>(m.NPoints)) {
        std::vector<int32_t> borders(m.BorderList.begin(), m.BorderList.end());
        pm.DLLSweepResult = b.Sweep(Mask, m.NPoints, m.Freq.data(), pm.DLLSweepData.data(),
                                    m.SweepType, borders.empty() ? nullptr : borders.data(),
                                    static_cast<int32_t>(borders.size()));
    }
    // Bits 0 and 2 of the result stand for reflection, bits 1 and 3 for transmission: a result of
    // 3 gives both, 4 gives reflection alone.
    pm.DLLHasReflection = (pm.DLLSweepResult & 5) != 0;
    pm.DLLHasTransmission = (pm.DLLSweepResult & 10) != 0;
    pm.DLLSweepFailed = pm.DLLSweepResult == 0;
    return pm.DLLSweepResult != 0;
}

int StopDLLDeviceSweep() {
    pluginManagement().DLLPointsAnalyzed = INT_MAX;
    AnalyzerPluginBinding& b = analyzerPlugin();
    if (!b.Loaded || !b.StopSweep) return 0;
    return b.StopSweep();
}

bool RawWaveRatios(const core::TComplex* data, int n, int p, const RawWaveBlocks& blocks,
                   bool forward, core::TComplex& reflection, core::TComplex& transmission) {
    // The block numbers come from the plug-in's record, so each must be 0 to 5 before it becomes
    // an index. On false neither output is written.
    for (int block : {blocks.A, blocks.B, blocks.RefForward, blocks.RefReverse})
        if (block < 0 || block >= kDataBlocks) return false;
    auto at = [&](int block) { return data[static_cast<size_t>(block) * n + p]; };
    // The direction swaps the roles of A and B: forward, reflection is B and transmission A, both
    // over RefForward; in reverse, reflection is A and transmission B, both over RefReverse.
    if (forward) {
        core::CDiv(at(blocks.B), at(blocks.RefForward), reflection);
        core::CDiv(at(blocks.A), at(blocks.RefForward), transmission);
    } else {
        core::CDiv(at(blocks.A), at(blocks.RefReverse), reflection);
        core::CDiv(at(blocks.B), at(blocks.RefReverse), transmission);
    }
    return true;
}

bool AnalyzeDLLDevicePoints() {
    PluginManagement& pm = pluginManagement();
    AnalyzerPluginBinding& b = analyzerPlugin();
    MeasurementData& m = measurement();
    if (!b.Loaded || !b.SweepProgress) return false;
    const int n = b.SweepProgress();
    const int mode = PluginRecordByte(plugin_record::DirectionMode);
    const int N = m.NPoints;
    // The progress value is the index of the newest finished point, held to the grid so that a
    // larger value reads nothing past the last point.
    const int last = std::min(n, N - 1);
    const bool dataReady = pm.DLLSweepData.size() >= static_cast<size_t>(kDataBlocks) * N;
    RawWaveBlocks blocks;
    bool blocksValid = true;
    if (mode == 2) {
        blocks.A = PluginRecordInt(plugin_record::WaveA);
        blocks.B = PluginRecordInt(plugin_record::WaveB);
        blocks.RefForward = PluginRecordInt(plugin_record::RefForward);
        blocks.RefReverse = PluginRecordInt(plugin_record::RefReverse);
        core::TComplex r, t;
        blocksValid = RawWaveRatios(pm.DLLSweepData.data(), N, 0, blocks, true, r, t) || N == 0;
        // The message appears only when points are waiting, not on each poll.
        if (!blocksValid && pm.DLLPointsAnalyzed <= last)
            ShowSweepStatus("Error: DLL device reports invalid data blocks!");
    }
    const bool forward = calibration::cal().CalDirection == 0;
    const core::TComplex* data = pm.DLLSweepData.data();
    if (dataReady && pm.DLLPointsAnalyzed >= 0) {
        for (int p = pm.DLLPointsAnalyzed; p <= last; ++p) {
            if (DebugAbove(20))
                core::DebugLog("Analyzing DLL Device Data Point " + std::to_string(p));
            // Below mode 2 the plug-in delivers finished values, reflection in block 0 and
            // transmission in block 1; mode 2 delivers raw waves whose ratios are formed first.
            if (mode < 2) {
                if (pm.DLLHasReflection) ProcessReflectionPoint(p, data[p]);
                if (pm.DLLHasTransmission) ProcessTransmissionPoint(p, data[N + p]);
            } else if (mode == 2 && blocksValid) {
                core::TComplex reflection, transmission;
                RawWaveRatios(data, N, p, blocks, forward, reflection, transmission);
                if (pm.DLLHasReflection) ProcessReflectionPoint(p, reflection);
                if (pm.DLLHasTransmission) ProcessTransmissionPoint(p, transmission);
            } else {
                continue;
            }
            core::mainWindow().RedrawRequest = true;
        }
    }
    // The next call resumes after the newest point: with 101 points and a progress of 40 it starts
    // at 41. The sweep is complete once the progress reaches 100.
    if (n < N - 1) {
        pm.DLLPointsAnalyzed = n + 1;
        m.CurrentPoint = n + 1;
        return false;
    }
    pm.DLLPointsAnalyzed = INT_MAX;
    if (DebugAbove(20)) core::DebugLog("Analyzing DLL Device Data finished");
    return true;
}

} // namespace engine
