/*
 * Moves the Brix settings between one shared in-memory object and a text file of keys and values
 * in the program folder. Loading sends each key through a small reader that keeps a running
 * completeness flag, so one missing key does not stop the others from being read; the flag ends up
 * in the instrument settings and is also the load's result. Saving writes the same keys from the
 * shared object. Two values change unit on the way in and out.
 */
#include "core/brix_settings.h"

#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/settings_file.h"
#include "platform/program_folder.h"

#include <string>

namespace core {

namespace {

// Reads the keys of one file and notes whether every one of them was usable.
class BrixReader {
public:
    explicit BrixReader(SettingsReader& f) : f_(f) {}

    bool complete() const { return complete_; }

    void integer(const char* key, int& n) {
        std::string value;
        if (!found(key, value)) return;
        ParseKeyInteger(value, n);
    }

    // A Boolean is set only by the value 1.
    void boolean(const char* key, bool& b) {
        // Parsing starts from the current state as 1 or 0; a parsed 2 or -1 gives false.
        int n = b ? 1 : 0;
        std::string value;
        if (!found(key, value)) return;
        ParseKeyInteger(value, n);
        b = n == 1;
    }

    // A byte outside 0..255 keeps its value and counts as missing.
    void byte(const char* key, uint8_t& b) {
        std::string value;
        if (!found(key, value)) return;
        int n = 0;
        ParseKeyInteger(value, n);
        // Tested before the cast, which would wrap 256 to 0 and accept it.
        if (n < 0 || n > 255) {
            complete_ = false;
            return;
        }
        b = static_cast<uint8_t>(n);
    }

    void real(const char* key, double& x) {
        std::string value;
        if (!found(key, value)) return;
        ParseKeyFloat(value, x);
    }

    void text(const char* key, std::string& s) {
        if (!ReadKeyString(f_, key, s)) complete_ = false;
    }

    // Hexadecimal text; a malformed or negative value keeps the address and counts as missing.
    void hexAddress(const char* key, int& address) {
        std::string value;
        if (!found(key, value)) return;
        int n = 0;
        // The prefix marks the text as hexadecimal, so 378 in the file is parsed as $378, which is
        // 888. The number goes into a local first, so a rejected value never reaches address.
        if (!ParseKeyInteger("$" + value, n) || n < 0) {
            complete_ = false;
            return;
        }
        address = n;
    }

private:
    // Clears the completeness flag for a missing key; nothing sets it back to true for this
    // reader.
    bool found(const char* key, std::string& value) {
        if (ReadKeyString(f_, key, value)) return true;
        complete_ = false;
        return false;
    }

    SettingsReader& f_;
    bool complete_ = true;
};

} // namespace

BrixSettings& brixSettings() {
    // Created with the struct's defaults on the first call; every caller then shares this one
    // object.
    static BrixSettings instance;
    return instance;
}

bool LoadBrixSettings() {
    InstrumentSettings& is = instrumentSettings();
    // Cleared before the file is opened, so the early return below leaves the settings marked
    // incomplete.
    is.IniComplete = false;
    SettingsReader f;
    if (!OpenTextForRead(f, platform::ProgramFolder() + kBrixSettingsFileName)) return false;
    if (is.InstrumentKind == -1) {
        if (InstrumentMenus* menus = mainWindow().Menus) menus->ShowBrixChosen();
    }
    BrixSettings& s = brixSettings();
    BrixReader r(f);
    r.integer("Interface=", s.Interface);
    r.hexAddress("LPTAdress=", s.LPTAddress);
    r.real("Clock=", s.Clock);
    r.integer("ThruDetF=", s.ThruDetF);
    r.integer("ThruDetB=", s.ThruDetB);
    r.boolean("S-Par-Testbox=", s.SParTestbox);
    r.boolean("S-Box-Polarity=", s.SBoxPolarity);
    r.integer("S-Box-Delay=", s.SBoxDelay);
    // Automatic switching needs a test box: cleared first, set only when one is fitted.
    bool autoSwitch = false;
    r.boolean("brix_TestBoxAuto=", autoSwitch);
    // Needs the test-box key to have been read above; with autoSwitch true and no box fitted the
    // result is false.
    s.TestBoxAuto = autoSwitch && s.SParTestbox;
    r.boolean("brix_RFIV=", s.RFIV);
    r.integer("brix_SwitchNum=", s.SwitchNum);
    r.integer("OpMode=", s.OpMode);
    r.integer("Average=", s.Average);
    r.byte("ADC_Rate=", s.ADCRate);
    r.integer("DUT_Settling=", s.DUTSettling);
    r.integer("brix_FFT=", s.FFT);
    r.integer("harmonic=", s.Harmonic);
    r.real("fScale=", s.FScale);
    // The file keeps the offset in MHz and the settling time in microseconds.
    double offsetMHz = s.FOffset / 1e6;
    // The local is preset from the current offset, so a missing key converts back to about the
    // same value; 1.5 in the file becomes 1500000 Hz.
    r.real("fOffset=", offsetMHz);
    s.FOffset = offsetMHz * 1e6;
    r.byte("ExpADCs=", s.ExpADCs);
    double minTimeUs = s.VNAMinTime * 1000;
    r.real("VNA_MinTime=", minTimeUs);
    s.VNAMinTime = minTimeUs / 1000;
    r.text("MasterCalFile=", s.MasterCalFile);
    r.integer("AltSwitch=", s.AltSwitch);
    f.close();
    is.IniComplete = r.complete();
    return is.IniComplete;
}

std::string BrixMasterCalFile() {
    return brixSettings().MasterCalFile;
}

void SaveBrixSettings() {
    const BrixSettings& s = brixSettings();
    SettingsWriter w(platform::ProgramFolder() + kBrixSettingsFileName);
    w.integer("Interface=", s.Interface);
    w.hex("LPTAdress=", static_cast<unsigned>(s.LPTAddress));
    w.scientific("Clock=", s.Clock);
    w.integer("ThruDetF=", s.ThruDetF);
    w.integer("ThruDetB=", s.ThruDetB);
    w.boolean("S-Par-Testbox=", s.SParTestbox);
    w.boolean("S-Box-Polarity=", s.SBoxPolarity);
    w.integer("S-Box-Delay=", s.SBoxDelay);
    w.boolean("brix_TestBoxAuto=", s.TestBoxAuto);
    w.boolean("brix_RFIV=", s.RFIV);
    w.integer("brix_SwitchNum=", s.SwitchNum);
    w.integer("OpMode=", s.OpMode);
    w.integer("Average=", s.Average);
    w.integer("ADC_Rate=", s.ADCRate);
    w.integer("DUT_Settling=", s.DUTSettling);
    w.integer("brix_FFT=", s.FFT);
    w.integer("harmonic=", s.Harmonic);
    w.plainReal("fScale=", s.FScale);
    w.plainReal("fOffset=", s.FOffset / 1e6);
    w.integer("ExpADCs=", s.ExpADCs);
    // Milliseconds go back to microseconds, the inverse of the load, so 0.25 is written as 250.
    w.plainReal("VNA_MinTime=", s.VNAMinTime * 1000);
    w.text("MasterCalFile=", s.MasterCalFile);
    w.integer("AltSwitch=", s.AltSwitch);
    w.commit();
}

} // namespace core
