/*
 * Loads the settings files in a fixed order at start-up and writes them back in a similar one. The
 * instrument settings come first when loading, because the instrument kind and DDS type found
 * there decide which other files are read and which master calibration applies. Values live in the
 * shared instrumentSettings() object, while settingsSession() carries the first-start flags, the
 * master calibration name and the list of failed writes. Saving goes on after a failed file and
 * reports all failures in one box.
 */
#include "app/all_settings.h"

#include "app/form_main.h"
#include "app/main_window_settings.h"
#include "app/operating_modes.h"
#include "core/brix_settings.h"
#include "core/common_settings.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/os_info.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "engine/codec_binding.h"
#include "files/multiplier_table_files.h"

namespace core {

// A const at namespace scope is normally private to its source file; the extern declaration in the
// header is what makes this one reachable from others.
const char* const kFirstStartCaption = "IMPORTANT NOTICE!";

// The text promises what OK and Cancel do, and LoadAllSettings carries that out in its mrOk
// branch, so the two must be changed together.
std::string FirstStartNotice() {
    return "ZELK software started for the first time.\r"
           "If you want to use your ZELK beyond 300 MHz, you must\r"
           "AGREE to OVERCLOCK the DDS chips.\r"
           "\r"
           "By clicking OK, your ZELK will be switched to use\r"
           "auto clock multipliers which will allow overclocking.\r"
           "\r"
           "!!!!  You do this at your own risk  !!!!\r"
           "\r"
           "If you do not wish to overclock, press Cancel.\r"
           "You can also set ZELK to auto clock multipliers manually later on.\r"
           "\r"
           "This message will appear only once.";
}

std::string UsageHints() {
    return "Hints for using the ZELK software, read carefully!\r"
           "\r"
           "The usage of this software might not seem obvious at first sight\r"
           "as the main window only has very few button controls.\r"
           "Note, that nevertheless all important settings can be accessed very\r"
           "conveniently from the main window. Most features of the main window\r"
           "(e.g. frequency labels...) can be changed by one of the following ways:\r"
           "- by right-clicking it\r"
           "- by double-clicking it\r"
           "- by holding the mouse pointer over it and turning the mouse wheel\r"
           "- some labels and the markers can freely be moved with the mouse\r"
           "\r"
           "Note, that all these functions can also be accessed the Windows way via\r"
           "the main menu on the top.\r"
           "Note, that there are also keyboard shortcuts for convenience.\r"
           "For details please consult the online documentation by pressing \"H\" or\r"
           "by selecting Help-Help from the menu.";
}

// Kind -1 is settled before the mode is looked at. For other kinds the mode alone decides: kind 2
// with mode 1 gives ZKEB_MasterCal. Mode 4 has a fixed name that is not taken from the settings.
std::string MasterCalFileFor(int instrumentKind, int mode) {
    if (instrumentKind == -1) return BrixMasterCalFile();
    const InstrumentSettings& s = instrumentSettings();
    switch (mode) {
    case 0:
        return s.ZELK_MasterCal;
    case 1:
        return s.ZKEB_MasterCal;
    case 2:
        return s.ZKIV_MasterCal;
    case 3:
        return s.SA_MasterCal;
    case 4:
        return "ZK2B_Mastercal.cal";
    default:
        return {};
    }
}

// The order matters: every later step tests or uses values that LoadInstrumentSettings has put
// into s, or that the branches after it have changed.
void LoadAllSettings() {
    InstrumentSettings& s = instrumentSettings();
    SettingsSession& session = settingsSession();

    // The generator's track bars at half their maximum; the settings files may set them again.
    if (auto* form = dynamic_cast<TFormMain*>(mainWindow().Menus)) form->CenterGeneratorTrackBars();

    // A false result is taken as the very first start. The usage hints follow the notice whichever
    // button was pressed, but the multiplier settings change only on OK.
    if (!LoadInstrumentSettings()) {
        session.FirstStart = true;
        const int answer =
            MessageBox(FirstStartNotice(), kFirstStartCaption, mbOKCancel, PromptIcon::Warning);
        if (answer == mrOk) {
            s.DDSAutoMult = true;
            session.FirstStartAutoPreMult = true;
            s.DDS1Mult = 1;
            s.DDS2Mult = 1;
        }
        MessageBox(UsageHints(), "Information", mbOK, PromptIcon::Information);
    } else if (TOSInfo::IsWOW64()) {
        // The parallel-port modes are not offered there.
        s.ControlMode = 2;
        // Kind 0 becomes 2, while -1 and the kinds from 1 up stay as loaded.
        if (s.InstrumentKind == 0) s.InstrumentKind = 2;
    }

    // Negative kinds, such as -1 for the Brix hardware, have no mode captions to update here.
    if (s.InstrumentKind >= 0) UpdateModeCaptions();

    const uint8_t product = osInfo().WindowsProduct;
    // The two tests together mean a Windows later than Vista. The levels sent are the ones just
    // loaded, so this cannot move ahead of LoadInstrumentSettings.
    if (s.InstrumentKind >= 0 && IsVistaOrLater(product) && product != osWinVista) {
        // Without the codec library these do nothing; their results are not looked at.
        engine::SetCodecGain(s.SoundDevice, s.CoreLevel);
        engine::UnmuteCodec(s.SoundDevice);
        if (s.AuxAudioAvailable) {
            engine::SetCodecGain(s.AuxSoundDevice, s.CoreAuxLevel);
            engine::UnmuteCodec(s.AuxSoundDevice);
        }
    }

    // Registration precedes the load here just as it precedes the save in SaveAllSettings.
    RegisterCommonSettings();
    LoadCommonSettings();

    // SaveAllSettings uses the same condition for writing the tables; keep both alike, or tables
    // would be saved that are not read back.
    if (s.InstrumentKind >= 1 && s.DDS1Type == AD9951) files::LoadMultiplierTables();

    // Done before the master calibration name is worked out, because for kind -1 that name comes
    // from BrixMasterCalFile().
    if (s.BrixPresent && s.InstrumentKind == -1) LoadBrixSettings();

    const std::string master = MasterCalFileFor(s.InstrumentKind, s.ZELK_Mode);
    if (!master.empty()) session.MasterCalFileName = master;
}

namespace {

// Runs one writer; a failure is logged and remembered, and the next file is still written.
template <typename Fn> bool SaveOne(const char* what, Fn&& fn) {
    // Only SettingsWriteError is caught; any other exception leaves SaveAllSettings and skips the
    // remaining files.
    try {
        fn();
        return true;
    } catch (const SettingsWriteError& e) {
        // This list, not the return value, is what SaveAllSettings judges the outcome by.
        settingsSession().SaveFailures.push_back(e.what());
        if (debugLog().DebugLevel >= 0) DebugLog(std::string("Saving ") + what + " failed");
        return false;
    }
}

} // namespace

bool SaveAllSettings() {
    InstrumentSettings& s = instrumentSettings();
    SettingsSession& session = settingsSession();
    // The list lives in the session and would otherwise still hold the failures of an earlier
    // save.
    session.SaveFailures.clear();

    RegisterCommonSettings();
    SaveOne("common settings", [] { SaveCommonSettings(); });

    if (s.InstrumentKind == -1) {
        SaveOne("Brix settings", [] { SaveBrixSettings(); });
        // The instrument file keeps the own instrument's last stored settings and records
        // only the switch to the Brix hardware.
        LoadInstrumentSettings();
        // The reload brings back the stored kind, say 2, so -1 must be set again before the file
        // is written. The table save further down tests the kind after this and is skipped.
        s.InstrumentKind = -1;
    }
    SaveOne("instrument settings", [] { SaveInstrumentSettings(); });

    if (s.InstrumentKind >= 1 && s.DDS1Type == AD9951)
        SaveOne("multiplier tables", [] { files::SaveMultiplierTables(); });

    if (session.SaveFailures.empty()) return true;
    std::string text = "Settings could not be saved!";
    for (const std::string& f : session.SaveFailures)
        text += "\r" + f;
    // Each failure gets its own line under the heading, so two failed files still make a single
    // box.
    MessageBox(text, "ERROR", mbOK, PromptIcon::Error);
    return false;
}

} // namespace core
