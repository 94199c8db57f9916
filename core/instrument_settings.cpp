/*
 * Loads and saves the instrument's settings as key and value lines, driven by one table that pairs
 * a key with its write and read hooks. Saving walks the table from top to bottom and leaves out
 * rows that have no writer or do not apply. Loading walks the same table, lets the read hooks
 * check and store their text, clears IniComplete when a required value fails, and then computes
 * the rates, buffer sizes and port bytes that depend on several keys. Later hooks use fields
 * filled by earlier ones, so the row order is part of the logic. Some hooks also pass their value
 * to the main window's menus.
 */
#include "core/instrument_settings.h"

#include "core/instrument_routines.h"
#include "core/main_window_state.h"
#include "core/settings_file.h"
#include "platform/program_folder.h"

#include <climits>
#include <cmath>
#include <numbers>

namespace core {

// One instance for the whole program, built on the first call. The load and save overloads that
// take a folder work on it; those that take a file name work on the instance they are given.
InstrumentSettings& instrumentSettings() {
    static InstrumentSettings s;
    return s;
}

namespace {

using IS = InstrumentSettings;

// Missing and Invalid both count against a required key, but they are kept apart because the hooks
// with a fallback value use it only for Missing. An invalid value does not bring the fallback in.
enum class Outcome { Ok, Missing, Invalid };

// Flags of a key descriptor.
enum : unsigned {
    kReq = 1u << 0,      // a missing or invalid value clears IniComplete
    kAux = 1u << 1,      // belongs to the auxiliary group, written only while AuxAudio is set
    kEdition3 = 1u << 2, // searched only for edition 3; the hook runs without a value else
};

// Lives for one load. The flags carry the news from a DDS frequency hook to the unit hook further
// down the table that a frequency was taken in this pass and still needs its unit factor.
struct LoadContext {
    IS& s;
    bool dds1FreqRead = false;
    bool dds2FreqRead = false;
};

// An untouched instance, so the fallback for a missing key is the field's own initial value and
// need not be repeated in the table.
const IS& Defaults() {
    static const IS d;
    return d;
}

// Produces the value text; False writes no line.
using WriteFn = bool (*)(const IS&, std::string&);
// Takes the value (nullptr: key missing, or not searched).
using ReadFn = Outcome (*)(LoadContext&, const std::string*);

// One row of the file. The written and the searched key may differ, as for the buffer length,
// which is written as "NormBufferSize=" and searched as "BufferSize=".
struct KeyDescriptor {
    const char* key;     // as written
    const char* readKey; // as searched; nullptr: the hook runs without a search
    unsigned flags;
    WriteFn write; // nullptr: never written
    ReadFn read;   // nullptr: never read
};

// ---- value forms ------------------------------------------------------------------------

template <auto M> bool WInt(const IS& s, std::string& v) {
    // The field is a template argument, so each instantiation is a plain function that fits
    // WriteFn and can stand in the constant table without any stored state.
    v = SettingInteger(s.*M);
    return true;
}
template <auto M> bool WBool(const IS& s, std::string& v) {
    v = (s.*M) ? "1" : "0";
    return true;
}
template <auto M> bool WText(const IS& s, std::string& v) {
    v = s.*M;
    return true;
}
template <auto M> bool WSci(const IS& s, std::string& v) {
    v = SettingScientific(s.*M);
    return true;
}
template <auto M> bool WReal(const IS& s, std::string& v) {
    v = SettingPlainReal(s.*M);
    return true;
}

// An integer in [Lo, Hi]. A malformed value assigns the integer parse's partial value (when
// that is in range) but counts as invalid; a value out of range keeps the old one.
template <auto M, int Lo = INT_MIN, int Hi = INT_MAX>
Outcome RInt(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    // Starting from the current field means that a parse which leaves n alone writes the old value
    // back. The range test comes before the assignment, so "300" for a field limited to 0..255
    // changes nothing.
    int n = c.s.*M;
    const bool ok = ParseKeyInteger(*v, n);
    if (n < Lo || n > Hi) return Outcome::Invalid;
    c.s.*M = n;
    return ok ? Outcome::Ok : Outcome::Invalid;
}

// Booleans are read as integers; only the value 1 switches them on.
template <auto M> Outcome RBool(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    int n = 0;
    const bool ok = ParseKeyInteger(*v, n);
    // The field is assigned even when the parse fails; the failure shows only in the outcome. A
    // well-formed "2" gives false and counts as Ok.
    c.s.*M = n == 1;
    return ok ? Outcome::Ok : Outcome::Invalid;
}

template <auto M> Outcome RText(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    // Any text is accepted, an empty one too, so a required text key can fail only by being
    // absent.
    c.s.*M = *v;
    return Outcome::Ok;
}

bool AnyReal(double) {
    return true;
}
bool Positive(double x) {
    return x > 0;
}

// The highest nominal sample rate the file may hold, in hertz.
constexpr int kMaxSampleRate = 10000000;

// A sample-rate factor must leave the effective rate a finite, positive number at every nominal
// rate the file may hold: a factor of 1E+305 would make the capture's sample rate infinite.
bool RateFactor(double x) {
    return x > 0 && std::isfinite(x * kMaxSampleRate);
}

template <auto M, auto Valid = AnyReal> Outcome RReal(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    double x = 0;
    // All tests come before the assignment, so a refused real leaves the old value in place,
    // unlike a malformed integer, whose partial value may be kept. Infinity and not-a-number are
    // refused before Valid is asked.
    if (!ParseKeyFloat(*v, x) || !std::isfinite(x) || !Valid(x)) return Outcome::Invalid;
    c.s.*M = x;
    return Outcome::Ok;
}

// A real whose default is set again when the key is missing.
template <auto M, auto Valid = AnyReal>
Outcome RRealOrDefault(LoadContext& c, const std::string* v) {
    const Outcome r = RReal<M, Valid>(c, v);
    // Only a missing key brings the default back; an invalid one keeps the present value. The
    // outcome stays Missing, so a required key still clears IniComplete although the field is now
    // usable.
    if (r == Outcome::Missing) c.s.*M = Defaults().*M;
    return r;
}

// ---- keys handled apart --------------------------------------------------------------------

bool WInstrument(const IS& s, std::string& v) {
    // A plug-in analyzer is stored by its library's file name (no folder).
    if (s.InstrumentKind < -1 && !s.PluginFileName.empty())
        v = s.PluginFileName;
    else
        v = SettingInteger(s.InstrumentKind);
    return true;
}

// While this is null, an instrument value that is not a plain number is Invalid and the present
// kind stays.
PluginKindLookup pluginKindLookup = nullptr;

Outcome RInstrument(LoadContext& c, const std::string* v) {
    IS& s = c.s;
    Outcome r = Outcome::Missing;
    if (v) {
        // A leading minus is stepped over so that "-2" counts as a number. An empty value or a
        // lone "-" has no digits and is therefore treated as a plug-in name.
        size_t i = v->empty() || (*v)[0] != '-' ? 0 : 1;
        bool digitsOnly = i < v->size();
        for (size_t k = i; k < v->size(); ++k)
            if ((*v)[k] < '0' || (*v)[k] > '9') digitsOnly = false;
        int kind = s.InstrumentKind;
        if (digitsOnly) {
            if (ParseKeyInteger(*v, kind)) {
                r = Outcome::Ok;
                // A number cannot select a particular plug-in below -2: "-5" becomes -2. Lower
                // kinds can come from the file only through the name lookup.
                if (kind < -2) kind = -2;
            } else {
                r = Outcome::Invalid;
            }
        } else if (pluginKindLookup) {
            kind = pluginKindLookup(*v);
            r = Outcome::Ok;
        } else {
            r = Outcome::Invalid;
        }
        // With KeepInstrumentKind set, the file's value is still parsed and judged but does not
        // replace the kind. The flag is cleared at the end of this hook, so it protects the kind
        // for one load only.
        if (r == Outcome::Ok && !s.KeepInstrumentKind) s.InstrumentKind = kind;
    }
    // This tests the kind now in force, whether it was read or kept. IniComplete is cleared
    // directly because the outcome may well be Ok, and the load loop does not set it back to true.
    if (s.InstrumentKind == -1 && !s.BrixPresent) {
        s.InstrumentKind = 0;
        s.IniComplete = false;
    }
    if (s.InstrumentKind == -1) {
        if (InstrumentMenus* menus = mainWindow().Menus) {
            menus->ShowBrixChosen();
            menus->HideOverloadLabel();
        }
    }
    s.KeepInstrumentKind = false;
    return r;
}

bool WMode(const IS& s, std::string& v) {
    // The two modes share one number, with ZELK_Mode in the low byte: mode 3 with submode 2 is
    // written as 3 + 512 = 515. The long long factor keeps a large submode from overflowing int.
    v = SettingInteger(s.ZELK_Mode + 256LL * s.SubMode);
    return true;
}

Outcome RMode(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    int n = 0;
    // Negative numbers are refused because the mask and the division below would not split them
    // consistently. For 515 they give 515 & 255 = 3 and 515 / 256 = 2.
    if (!ParseKeyInteger(*v, n) || n < 0) return Outcome::Invalid;
    c.s.ZELK_Mode = n & 0xFF;
    c.s.SubMode = n / 256;
    return Outcome::Ok;
}

// "ZELK_Serial=" is searched a second time behind "ZELK_NO="; the value is not used.
Outcome RNothing(LoadContext&, const std::string*) {
    return Outcome::Ok;
}

Outcome RControlMode(LoadContext& c, const std::string* v) {
    // The limit below is applied whatever the outcome, since a missing or refused key leaves an
    // earlier ControlMode that may not suit the kind. It relies on the instrument row having been
    // read first.
    const Outcome r = RInt<&IS::ControlMode, 0, 99>(c, v);
    // Edition 0 has no USB interface.
    if (c.s.InstrumentKind == 0 && c.s.ControlMode > 1) c.s.ControlMode = 1;
    return r;
}

Outcome RLPTAdress(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    int port = 0;
    // The "$" is the Pascal mark for a hexadecimal number and is added only for the parse; the
    // stored text stays without it. Text and number are assigned together after the checks, so a
    // refused address changes neither.
    if (!ParseKeyInteger("$" + *v, port) || port < 0) return Outcome::Invalid;
    c.s.LPTAdress = *v;
    c.s.LPTBaseAddress = port;
    return Outcome::Ok;
}

// The position in this list is the type code held in the settings, so the order must stay as it
// is. Names are compared exactly, including case.
constexpr const char* kChipNames[3] = {"AD9850", "AD9851", "AD9951"};

template <auto M> bool WChip(const IS& s, std::string& v) {
    const int t = s.*M;
    // A code outside the list has no name to write, so the line is left out. Both chip keys are
    // required, and a file saved this way lacks one of them.
    if (t < 0 || t > 2) return false;
    v = kChipNames[t];
    return true;
}

template <auto M> Outcome RChip(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    for (int t = 0; t < 3; ++t)
        if (*v == kChipNames[t]) {
            c.s.*M = t;
            return Outcome::Ok;
        }
    return Outcome::Invalid;
}

template <auto Freq, auto Unit> bool WDDSFreq(const IS& s, std::string& v) {
    // The field holds the full frequency and the file holds it in units: 10000000 with a unit of
    // 1000000 is written as 10. A unit of 0 would divide by zero, so the frequency is then written
    // unscaled.
    const int unit = s.*Unit;
    v = SettingScientific(unit != 0 ? s.*Freq / unit : s.*Freq);
    return true;
}

template <auto Freq, bool LoadContext::*Flag>
Outcome RDDSFreq(LoadContext& c, const std::string* v) {
    const Outcome r = RReal<Freq>(c, v);
    // Set only for a frequency accepted in this load. The unit row must come later in the table,
    // or it would find the flag still false and leave the frequency unscaled.
    c.*Flag = r == Outcome::Ok;
    return r;
}

// The unit factor multiplies the frequency just read, whenever the factor is taken (also the
// partial value of a malformed one), so that the pair is written back as it was read.
template <auto Freq, auto Unit, bool LoadContext::*Flag>
Outcome RDDSUnit(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    int n = 0;
    const bool ok = ParseKeyInteger(*v, n);
    // A unit below 1 is refused before anything changes, so a frequency just read then stays as
    // the file gave it, without a factor.
    if (n < 1) return Outcome::Invalid;
    c.s.*Unit = n;
    // Without the flag, a file that lacks the frequency line would multiply the value already in
    // the field, which has its factor: 10000000 would become 1E13 with a unit of 1000000.
    if (c.*Flag) c.s.*Freq *= n;
    return ok ? Outcome::Ok : Outcome::Invalid;
}

Outcome RPreMult(LoadContext& c, const std::string* v) {
    IS& s = c.s;
    // Other kinds have no pre-multiplier here, so the clock factor falls back to 1. Returning Ok
    // keeps the absent value from clearing IniComplete although the row is required. DDSPreMultN
    // itself is left alone.
    if (s.InstrumentKind != 3) {
        s.PreMultOn = false;
        s.HWClockFactor = 1;
        return Outcome::Ok;
    }
    if (!v) return Outcome::Missing;
    int n = 0;
    // The upper limit keeps the index into PreMultFactors at 10 or below. A negative number is
    // stored and then reported as Invalid before it could be used as an index.
    if (!ParseKeyInteger(*v, n) || n > 10) return Outcome::Invalid;
    s.DDSPreMultN = n;
    if (n < 0) return Outcome::Invalid; // no pre-multiplier chosen
    s.HWClockFactor = PreMultFactors[static_cast<size_t>(n)];
    s.PreMultOn = n == 10;
    return Outcome::Ok;
}

template <auto M> Outcome RClockOrDDS2(LoadContext& c, const std::string* v) {
    const Outcome r = RReal<M, Positive>(c, v);
    // A missing clock follows DDS2Clock, which must therefore stand earlier in the table. An
    // invalid clock keeps its present value.
    if (r == Outcome::Missing) c.s.*M = c.s.DDS2Clock;
    return r;
}

bool WRateCalibrated(const IS& s, std::string& v) {
    // The field has the opposite sense of the key, so the writer and the reader both turn it
    // round. On reading, any number other than 1 means uncalibrated.
    v = s.SampleRateUncalibrated ? "0" : "1";
    return true;
}

Outcome RRateCalibrated(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    int n = 0;
    const bool ok = ParseKeyInteger(*v, n);
    c.s.SampleRateUncalibrated = n != 1;
    return ok ? Outcome::Ok : Outcome::Invalid;
}

int ModeSampleRate(const IS& s) {
    // The buffer length check and the derived values both take the rate from here, so a length
    // accepted during the load is judged by the same nominal rate that is used afterwards.
    return s.ZELK_Mode == 3 ? s.SA_SampleRate : s.ZELK_SampleRate;
}

// Frames per capture buffer for a buffer length in seconds; -1 when out of range.
long long BufferFramesFor(int rate, double seconds) {
    // The limits are tested while the count is still a double, because converting a value that
    // does not fit is undefined. At least 8 frames are needed since SetBufferFrames rounds down to
    // a multiple of 8, and fewer would leave 0. For 48000 Hz and 0.1 s the result is 4800.
    const double frames = std::nearbyint(static_cast<double>(rate) * seconds);
    if (!std::isfinite(frames) || frames < 8 || frames > INT_MAX) return -1;
    return static_cast<long long>(frames);
}

Outcome RBufferSize(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    double x = 0;
    // Writing the test as !(x > 0) refuses not-a-number too. The length is judged at the rate of
    // the current mode, so the mode and both sample rates must be read before it. At 48000 Hz,
    // 0.0001 s is 4.8, rounded to 5 frames, and is refused.
    if (!ParseKeyFloat(*v, x) || !(x > 0) || BufferFramesFor(ModeSampleRate(c.s), x) < 0)
        return Outcome::Invalid;
    c.s.BufferSize = x;
    return Outcome::Ok;
}

Outcome RLOInjection(LoadContext& c, const std::string* v) {
    if (!v) return Outcome::Missing;
    int n = 0;
    if (!ParseKeyInteger(*v, n) || (n != 1 && n != -1)) return Outcome::Invalid;
    c.s.LOInjection = n;
    return Outcome::Ok;
}

bool WSigGen(const IS& s, std::string& v) {
    // The menu item's handlers keep SignalGenerator with its tick.
    v = s.SignalGenerator ? "1" : "0";
    return true;
}

Outcome RSigGen(LoadContext& c, const std::string* v) {
    const Outcome r = RBool<&IS::SignalGenerator>(c, v);
    if (r == Outcome::Ok)
        if (InstrumentMenus* menus = mainWindow().Menus)
            menus->ShowGeneratorSetting(c.s.SignalGenerator);
    return r;
}

// An AM index whose depth has no value (−100 %, or so near it that the depth overflows) is
// refused like any malformed number: the index and its depth stay as they were.
bool AMIndexWithDepth(double x) {
    const double m = x / 100;
    return m + 1 != 0 && std::isfinite(2 * m / (m + 1));
}

Outcome RModAMi(LoadContext& c, const std::string* v) {
    const Outcome r = RReal<&IS::ModAMi, AMIndexWithDepth>(c, v);
    // The depth has no key of its own, so it has to be computed again whenever the index changes.
    // The validator has already ruled out an index that makes the divisor zero.
    if (r == Outcome::Ok) c.s.AMDepth = AMDepthOf(c.s.ModAMi);
    return r;
}

Outcome RModPRate(LoadContext& c, const std::string* v) {
    const Outcome r = RInt<&IS::ModPRate>(c, v);
    // A missing key is a usable case here: 500 is set and also passed to the menus. Only an
    // invalid value leaves the menu control untouched.
    if (r == Outcome::Missing) c.s.ModPRate = 500;
    if (r != Outcome::Invalid)
        if (InstrumentMenus* menus = mainWindow().Menus) menus->SetGeneratorTrackRate(c.s.ModPRate);
    return r;
}

Outcome RModPDC(LoadContext& c, const std::string* v) {
    const Outcome r = RInt<&IS::ModPDC>(c, v);
    if (r == Outcome::Ok)
        if (InstrumentMenus* menus = mainWindow().Menus) menus->SetGeneratorTrackDC(c.s.ModPDC);
    return r;
}

Outcome RModPDMon(LoadContext& c, const std::string* v) {
    const Outcome r = RBool<&IS::ModPDMon>(c, v);
    if (r == Outcome::Ok)
        if (InstrumentMenus* menus = mainWindow().Menus) menus->SetGeneratorMonitor(c.s.ModPDMon);
    return r;
}

Outcome RFreqMeter(LoadContext& c, const std::string* v) {
    int n = 0;
    if (v) ParseKeyInteger(*v, n);
    // Only editions from 2 on have the frequency meter.
    if (c.s.InstrumentKind < 2)
        c.s.FrequencyMeter = false;
    else if (v)
        c.s.FrequencyMeter = n == 1;
    if (InstrumentMenus* menus = mainWindow().Menus)
        menus->ShowFrequencyMeterSetting(c.s.FrequencyMeter);
    return v ? Outcome::Ok : Outcome::Missing;
}

// The display, unit and source items of the frequency meter, each applied to its box.
template <int IS::*Field> Outcome RFreqItem(LoadContext& c, const std::string* v) {
    const Outcome r = RInt<Field, 0>(c, v);
    // All three items are sent each time, so during the first two rows the menus get a mix of new
    // and earlier values. The call for the last accepted row leaves them in agreement with the
    // fields.
    if (r == Outcome::Ok)
        if (InstrumentMenus* menus = mainWindow().Menus)
            menus->SetFrequencyMeterItems(c.s.FreqDisp, c.s.FreqUnit, c.s.FreqSource);
    return r;
}

Outcome RFreqLogFile(LoadContext& c, const std::string* v) {
    // Unlike the other text keys, a missing line empties the field, so the log file name of an
    // earlier load does not live on.
    c.s.FreqLogFile = v ? *v : std::string();
    return v ? Outcome::Ok : Outcome::Missing;
}

Outcome RFreqDLL(LoadContext& c, const std::string* v) {
    const Outcome r = RText<&IS::FreqDLL>(c, v);
    // FreqDLLLoaded is read in the row just before this one, so the counter library is reloaded
    // only when the same settings say that it was in use.
    if (r == Outcome::Ok && c.s.FreqDLLLoaded)
        if (InstrumentMenus* menus = mainWindow().Menus) menus->ReloadCounterDLL(c.s.FreqDLL);
    return r;
}

// "AuxAudio=" is not searched: reading the group means the auxiliary settings are in use.
Outcome RAuxAudio(LoadContext& c, const std::string*) {
    // The load loop does not test kAux, so this runs whenever a settings file could be opened. The
    // flag is then true, and the next save writes the auxiliary group.
    c.s.AuxAudio = true;
    return Outcome::Ok;
}

Outcome RAuxCodec(LoadContext& c, const std::string* v) {
    const Outcome r = RBool<&IS::AuxCodecAvailable>(c, v);
    // A file without this key takes the availability of the auxiliary device, which the row before
    // has just read.
    if (r == Outcome::Missing) c.s.AuxCodecAvailable = c.s.AuxAudioAvailable;
    return r;
}

// The instrument decides its smallest timer multiplier; the file always gets 30.
bool WMinTimermult(const IS&, std::string& v) {
    v = "30";
    return true;
}

bool WFirmware(const IS& s, std::string& v) {
    // The two numbers are joined by a space, so 1 and 2 give "1 2". The row has no read hook, and
    // a load therefore leaves both fields as they are.
    v = SettingInteger(s.FirmwareMajor) + " " + SettingInteger(s.FirmwareMinor);
    return true;
}

// ---- the file, in writer order ---------------------------------------------------------------

#define KEY(k) k, k

// A new row must stand below the rows whose fields its read hook uses. ZELK= leads because the
// control mode, the pre-multiplier and the frequency meter depend on the kind; mode and sample
// rates precede the buffer length, and DDS2Clock= precedes the internal and external clocks. The
// flags apply to one row each, so the rows of the auxiliary group must carry kAux themselves.
const KeyDescriptor kKeys[] = {
    // instrument and USB identity
    {KEY("ZELK="), kReq, WInstrument, RInstrument},
    {KEY("ZELK_Mode="), kReq, WMode, RMode},
    {"BlockUSB=", "BlockUSB=", 0, nullptr, RInt<&IS::BlockUSB>},
    {KEY("ZELK_Serial="), 0, WText<&IS::ZELK_Serial>, RText<&IS::ZELK_Serial>},
    {KEY("USBDEV_WEB="), 0, WText<&IS::USBDEV_WEB>, RText<&IS::USBDEV_WEB>},
    {KEY("ZELK_ID="), 0, WText<&IS::ZELK_ID>, RText<&IS::ZELK_ID>},
    {KEY("ZELK_NO="), 0, WInt<&IS::ZELK_NO>, RInt<&IS::ZELK_NO, 0, 255>},
    {"ZELK_Serial=", "ZELK_Serial=", 0, nullptr, RNothing},
    {KEY("ShowCalWarning="), 0, WBool<&IS::ShowCalWarning>, RBool<&IS::ShowCalWarning>},
    {KEY("EnableReset="), 0, WBool<&IS::EnableReset>, RBool<&IS::EnableReset>},
    {KEY("HelpByExe="), 0, WInt<&IS::HelpByExe>, RInt<&IS::HelpByExe>},
    {KEY("HelpViewer="), 0, WText<&IS::HelpViewer>, RText<&IS::HelpViewer>},
    {KEY("HelpPDF="), 0, WText<&IS::HelpPDF>, RText<&IS::HelpPDF>},
    // sound devices, mixer and control
    {KEY("MixerOn="), kReq, WBool<&IS::MixerOn>, RBool<&IS::MixerOn>},
    {KEY("SelectIsMute="), kReq, WBool<&IS::SelectIsMute>, RBool<&IS::SelectIsMute>},
    {KEY("CaptureDelay="), kReq, WInt<&IS::CaptureDelay>, RInt<&IS::CaptureDelay, 0>},
    {KEY("NoRef="), kReq, WBool<&IS::NoRef>, RBool<&IS::NoRef>},
    {KEY("ControlMode="), kReq, WInt<&IS::ControlMode>, RControlMode},
    {KEY("RF_off="), kReq, WInt<&IS::RF_off>, RInt<&IS::RF_off, 0, 3>},
    {KEY("ControlS11S21="), kReq, WBool<&IS::ControlS11S21>, RBool<&IS::ControlS11S21>},
    {KEY("LPTAdress="), kReq, WText<&IS::LPTAdress>, RLPTAdress},
    // DDS chips and clocks
    {KEY("DDS1Type="), kReq, WChip<&IS::DDS1Type>, RChip<&IS::DDS1Type>},
    {KEY("DDS1Clock="), kReq, WSci<&IS::DDS1Clock>, RReal<&IS::DDS1Clock, Positive>},
    {KEY("DDS1Mult="), kReq, WInt<&IS::DDS1Mult>, RInt<&IS::DDS1Mult, 1>},
    {KEY("DDS1Freq="), kReq, WDDSFreq<&IS::DDS1Freq, &IS::DDS1FU>,
     RDDSFreq<&IS::DDS1Freq, &LoadContext::dds1FreqRead>},
    {KEY("DDS1Amp="), 0, WInt<&IS::DDS1Amp>, RInt<&IS::DDS1Amp, 0, 16383>},
    {KEY("DDS1FU="), kReq, WInt<&IS::DDS1FU>,
     RDDSUnit<&IS::DDS1Freq, &IS::DDS1FU, &LoadContext::dds1FreqRead>},
    {KEY("DDS1XOut="), kReq, WBool<&IS::DDS1XOut>, RBool<&IS::DDS1XOut>},
    {KEY("DDS2Type="), kReq, WChip<&IS::DDS2Type>, RChip<&IS::DDS2Type>},
    {KEY("DDS2Clock="), kReq, WSci<&IS::DDS2Clock>, RReal<&IS::DDS2Clock, Positive>},
    {KEY("DDS2Mult="), kReq, WInt<&IS::DDS2Mult>, RInt<&IS::DDS2Mult, 1>},
    {KEY("DDS2Freq="), kReq, WDDSFreq<&IS::DDS2Freq, &IS::DDS2FU>,
     RDDSFreq<&IS::DDS2Freq, &LoadContext::dds2FreqRead>},
    {KEY("DDS2Amp="), 0, WInt<&IS::DDS2Amp>, RInt<&IS::DDS2Amp, 0, 16383>},
    {KEY("MaxTX_Power="), 0, WReal<&IS::MaxTX_Power>, RReal<&IS::MaxTX_Power>},
    {KEY("Atten="), 0, WBool<&IS::Atten>, RBool<&IS::Atten>},
    {KEY("ShowLevel="), 0, WBool<&IS::ShowLevel>, RBool<&IS::ShowLevel>},
    {KEY("DDS2FU="), kReq, WInt<&IS::DDS2FU>,
     RDDSUnit<&IS::DDS2Freq, &IS::DDS2FU, &LoadContext::dds2FreqRead>},
    {KEY("DDS2XOut="), kReq, WBool<&IS::DDS2XOut>, RBool<&IS::DDS2XOut>},
    {KEY("DDSAutoMult="), kReq, WBool<&IS::DDSAutoMult>, RBool<&IS::DDSAutoMult>},
    {KEY("DDSPreMultN="), kReq | kEdition3, WInt<&IS::DDSPreMultN>, RPreMult},
    {KEY("DDS_RF_A="), kReq, WReal<&IS::DDS_RF_A>, RRealOrDefault<&IS::DDS_RF_A>},
    {KEY("DDS_RF_B="), kReq, WReal<&IS::DDS_RF_B>, RRealOrDefault<&IS::DDS_RF_B>},
    {KEY("DDS_RF_C="), kReq, WReal<&IS::DDS_RF_C>, RRealOrDefault<&IS::DDS_RF_C>},
    {KEY("DDS_LO_A="), kReq, WReal<&IS::DDS_LO_A>, RRealOrDefault<&IS::DDS_LO_A>},
    {KEY("DDS_LO_B="), kReq, WReal<&IS::DDS_LO_B>, RRealOrDefault<&IS::DDS_LO_B>},
    {KEY("DDS_LO_C="), kReq, WReal<&IS::DDS_LO_C>, RRealOrDefault<&IS::DDS_LO_C>},
    {KEY("ZELK_IntClock="), 0, WReal<&IS::ZELK_IntClock>, RClockOrDDS2<&IS::ZELK_IntClock>},
    {KEY("ZELK_ExtClock="), 0, WReal<&IS::ZELK_ExtClock>, RClockOrDDS2<&IS::ZELK_ExtClock>},
    // audio capture and timing
    {KEY("SoundDevice="), kReq, WText<&IS::SoundDevice>, RText<&IS::SoundDevice>},
    {KEY("ZELK_SampleRate="), kReq, WInt<&IS::ZELK_SampleRate>,
     RInt<&IS::ZELK_SampleRate, 1, kMaxSampleRate>},
    {KEY("SA_SampleRate="), kReq, WInt<&IS::SA_SampleRate>,
     RInt<&IS::SA_SampleRate, 1, kMaxSampleRate>},
    {KEY("FrameRateFactor="), kReq, WSci<&IS::FrameRateFactor>,
     RRealOrDefault<&IS::FrameRateFactor, RateFactor>},
    {KEY("AuxFrameRateFactor="), 0, WSci<&IS::AuxFrameRateFactor>,
     RRealOrDefault<&IS::AuxFrameRateFactor, RateFactor>},
    {KEY("SampleRateCalibrated="), kReq, WRateCalibrated, RRateCalibrated},
    {KEY("Resolution="), kReq, WInt<&IS::Resolution>, RInt<&IS::Resolution, 8, 32>},
    {KEY("RecSource="), kReq, WText<&IS::RecSource>, RText<&IS::RecSource>},
    {KEY("RecDest="), kReq, WText<&IS::RecDest>, RText<&IS::RecDest>},
    {KEY("RecLevelLeft="), kReq, WInt<&IS::RecLevelLeft>, RInt<&IS::RecLevelLeft>},
    {KEY("RecLevelRight="), kReq, WInt<&IS::RecLevelRight>, RInt<&IS::RecLevelRight>},
    {KEY("CoreLevel="), kReq, WInt<&IS::CoreLevel>, RInt<&IS::CoreLevel>},
    {KEY("CoreAuxLevel="), kReq, WInt<&IS::CoreAuxLevel>, RInt<&IS::CoreAuxLevel>},
    {KEY("AudioBuffers="), kReq, WInt<&IS::AudioBuffers>, RInt<&IS::AudioBuffers, 1, 1024>},
    {"NormBufferSize=", "BufferSize=", kReq, WReal<&IS::BufferSize>, RBufferSize},
    {KEY("ZELK_SamplesPerPeriod="), kReq, WInt<&IS::ZELK_SamplesPerPeriod>,
     RInt<&IS::ZELK_SamplesPerPeriod, 1, 65536>},
    {KEY("SA_SamplesPerPeriod="), kReq, WInt<&IS::SA_SamplesPerPeriod>,
     RInt<&IS::SA_SamplesPerPeriod, 1, 65536>},
    {KEY("Presamples="), kReq, WInt<&IS::Presamples>, RInt<&IS::Presamples, 0>},
    {KEY("Postsamples="), kReq, WInt<&IS::Postsamples>, RInt<&IS::Postsamples, 0>},
    {KEY("ZELK_MillisecsPerPoint="), kReq, WInt<&IS::ZELK_MillisecsPerPoint>,
     RInt<&IS::ZELK_MillisecsPerPoint, 0, 400>},
    {KEY("NumericTimeInput="), 0, WBool<&IS::NumericTimeInput>, RBool<&IS::NumericTimeInput>},
    {KEY("FastSweepTime="), 0, WReal<&IS::FastSweepTime>, RReal<&IS::FastSweepTime>},
    {KEY("SlowSweepTime="), 0, WReal<&IS::SlowSweepTime>, RReal<&IS::SlowSweepTime>},
    {KEY("SA_MillisecsPerPoint="), kReq, WInt<&IS::SA_MillisecsPerPoint>,
     RInt<&IS::SA_MillisecsPerPoint, 0, 400>},
    {KEY("AudioDelay="), kReq, WInt<&IS::AudioDelay>, RInt<&IS::AudioDelay>},
    {KEY("DeadZone="), kReq, WInt<&IS::DeadZone>, RInt<&IS::DeadZone, 0>},
    {KEY("LeftChannel="), kReq, WBool<&IS::LeftChannel>, RBool<&IS::LeftChannel>},
    {KEY("PhaseCalInt="), kReq, WInt<&IS::PhaseCalInt>, RInt<&IS::PhaseCalInt>},
    {KEY("DeltaF="), kReq, WSci<&IS::DeltaF>, RReal<&IS::DeltaF>},
    {KEY("Delta="), kReq, WSci<&IS::Delta>, RReal<&IS::Delta>},
    {KEY("LOInjection="), kReq, WInt<&IS::LOInjection>, RLOInjection},
    // sweep policy, test set, calibration, points
    {KEY("RestartOnNosync="), kReq, WInt<&IS::RestartOnNosync>, RInt<&IS::RestartOnNosync, 0>},
    {KEY("StopOnNosync="), kReq, WBool<&IS::StopOnNosync>, RBool<&IS::StopOnNosync>},
    {KEY("StopOnOvld="), kReq, WInt<&IS::StopOnOvld>, RInt<&IS::StopOnOvld, 0>},
    {KEY("TestSetAvailable="), kReq, WBool<&IS::TestSetAvailable>, RBool<&IS::TestSetAvailable>},
    {KEY("ControlTestSet="), kReq, WBool<&IS::ControlTestSet>, RBool<&IS::ControlTestSet>},
    {KEY("TestSetAuto="), kReq, WBool<&IS::TestSetAuto>, RBool<&IS::TestSetAuto>},
    {KEY("TestSetDelay="), kReq, WInt<&IS::TestSetDelay>, RInt<&IS::TestSetDelay, 0>},
    {KEY("ZELK_MasterCal="), kReq, WText<&IS::ZELK_MasterCal>, RText<&IS::ZELK_MasterCal>},
    {KEY("ZKEB_MasterCal="), kReq, WText<&IS::ZKEB_MasterCal>, RText<&IS::ZKEB_MasterCal>},
    {KEY("ZKIV_MasterCal="), kReq, WText<&IS::ZKIV_MasterCal>, RText<&IS::ZKIV_MasterCal>},
    {KEY("SA_MasterCal="), kReq, WText<&IS::SA_MasterCal>, RText<&IS::SA_MasterCal>},
    {KEY("ZELK_NPoints="), kReq, WInt<&IS::ZELK_NPoints>, RInt<&IS::ZELK_NPoints, 1, 1048576>},
    {KEY("SA_NPoints="), kReq, WInt<&IS::SA_NPoints>, RInt<&IS::SA_NPoints, 1, 1048576>},
    {KEY("SA_Offset_dB="), kReq, WReal<&IS::SA_Offset_dB>, RReal<&IS::SA_Offset_dB>},
    {KEY("SA_F_Offset="), kReq, WReal<&IS::SA_F_Offset>, RReal<&IS::SA_F_Offset>},
    {KEY("Debug="), kReq, WBool<&IS::Debug>, RBool<&IS::Debug>},
    // signal generator, modulation and frequency meter
    {KEY("SigGen="), 0, WSigGen, RSigGen},
    {KEY("SigGenFreq="), 0, WReal<&IS::SigGenFreq>, RReal<&IS::SigGenFreq>},
    {KEY("SigGenFreqLO="), 0, WReal<&IS::SigGenFreqLO>, RReal<&IS::SigGenFreqLO>},
    {KEY("SigGenAmp="), 0, WInt<&IS::SigGenAmp>, RInt<&IS::SigGenAmp, 0, 16383>},
    {KEY("ModMode="), 0, WInt<&IS::ModMode>, RInt<&IS::ModMode, 0, 3>},
    {KEY("ModFreq="), 0, WReal<&IS::ModFreq>, RReal<&IS::ModFreq>},
    {KEY("ModAMi="), 0, WReal<&IS::ModAMi>, RModAMi},
    {KEY("ModFM="), 0, WReal<&IS::ModFM>, RReal<&IS::ModFM>},
    {KEY("ModPRate="), 0, WInt<&IS::ModPRate>, RModPRate},
    {KEY("ModPDC="), 0, WInt<&IS::ModPDC>, RModPDC},
    {KEY("ModPDMon="), 0, WBool<&IS::ModPDMon>, RModPDMon},
    {KEY("ModStack="), 0, WInt<&IS::ModStack>, RInt<&IS::ModStack>},
    {KEY("ModDelay="), 0, WInt<&IS::ModDelay>, RInt<&IS::ModDelay>},
    {KEY("FreqMeter="), 0, WBool<&IS::FrequencyMeter>, RFreqMeter},
    {KEY("FreqDisp="), 0, WInt<&IS::FreqDisp>, RFreqItem<&IS::FreqDisp>},
    {KEY("FreqUnit="), 0, WInt<&IS::FreqUnit>, RFreqItem<&IS::FreqUnit>},
    {KEY("FreqSource="), 0, WInt<&IS::FreqSource>, RFreqItem<&IS::FreqSource>},
    {KEY("FreqLog="), 0, WBool<&IS::FreqLog>, RBool<&IS::FreqLog>},
    {KEY("FreqLogFile="), 0, WText<&IS::FreqLogFile>, RFreqLogFile},
    {KEY("FreqDLLLoaded="), 0, WBool<&IS::FreqDLLLoaded>, RBool<&IS::FreqDLLLoaded>},
    {KEY("FreqDLL="), 0, WText<&IS::FreqDLL>, RFreqDLL},
    // auxiliary sound device
    {"AuxAudio=", nullptr, kAux, WBool<&IS::AuxAudio>, RAuxAudio},
    {KEY("AuxLeftChannel="), kAux | kReq, WBool<&IS::AuxLeftChannel>, RBool<&IS::AuxLeftChannel>},
    {KEY("AuxAudioAvailable="), kAux | kReq, WBool<&IS::AuxAudioAvailable>,
     RBool<&IS::AuxAudioAvailable>},
    {KEY("AuxCodecAvailable="), kAux, WBool<&IS::AuxCodecAvailable>, RAuxCodec},
    {KEY("AuxSoundDevice="), kAux | kReq, WText<&IS::AuxSoundDevice>, RText<&IS::AuxSoundDevice>},
    {KEY("AuxResolution="), kAux | kReq, WInt<&IS::AuxResolution>, RInt<&IS::AuxResolution, 8, 32>},
    {KEY("AuxRecSource="), kAux | kReq, WText<&IS::AuxRecSource>, RText<&IS::AuxRecSource>},
    {KEY("AuxRecDest="), kAux | kReq, WText<&IS::AuxRecDest>, RText<&IS::AuxRecDest>},
    {KEY("AuxRecLevelLeft="), kAux | kReq, WInt<&IS::AuxRecLevelLeft>, RInt<&IS::AuxRecLevelLeft>},
    {KEY("AuxRecLevelRight="), kAux | kReq, WInt<&IS::AuxRecLevelRight>,
     RInt<&IS::AuxRecLevelRight>},
    {KEY("AuxSelectIsMute="), kAux | kReq, WBool<&IS::AuxSelectIsMute>,
     RBool<&IS::AuxSelectIsMute>},
    {KEY("EvalAllCodecs="), kAux, WInt<&IS::EvalAllCodecs>, RInt<&IS::EvalAllCodecs, 0, 1>},
    {KEY("AutoCheckAudioOnProgramStart="), kAux, WBool<&IS::AutoCheckAudioOnProgramStart>,
     RBool<&IS::AutoCheckAudioOnProgramStart>},
    // USB options and trailer
    {KEY("USB_EnergyMode="), kReq, WInt<&IS::USB_EnergyMode>, RInt<&IS::USB_EnergyMode, 0, 2>},
    {KEY("USB_MinTimermult="), kReq, WMinTimermult, RInt<&IS::USB_MinTimermult, 0, 255>},
    {KEY("USB_LockDisabled="), 0, WBool<&IS::USB_LockDisabled>, RBool<&IS::USB_LockDisabled>},
    {"Firmware=", nullptr, 0, WFirmware, nullptr},
};

#undef KEY

std::string FileIn(const std::string& folder) {
    // Folder and name are joined as they stand, so a folder passed in must end with its separator.
    // An empty folder means the program's own.
    return (folder.empty() ? platform::ProgramFolder() : folder) + kInstrumentSettingsFileName;
}

void RebuildSinTable(IS& s) {
    // A period of 0 or less still gives a table with one entry, so the table is not empty. It
    // covers one full period: 4 samples give about 0, 1, 0 and -1.
    const int p = s.SamplesPerPeriod > 0 ? s.SamplesPerPeriod : 1;
    s.SinTable.assign(static_cast<size_t>(p), 0.0);
    for (int i = 0; i < p; ++i)
        s.SinTable[static_cast<size_t>(i)] = std::sin(2 * std::numbers::pi * i / p);
}

} // namespace

// Call this before a load that is to resolve a plug-in name; the lookup is consulted only while
// the instrument key is being read.
void SetPluginKindLookup(PluginKindLookup lookup) {
    pluginKindLookup = lookup;
}

void SetTestSetPortBytes(InstrumentSettings& s) {
    // The two directions always get opposite codes. With ControlTestSet on, the codes are 1 and 0
    // and the port bytes 0 for forward and 2 for reverse; with it off, they change places.
    s.TestSetFwdCode = s.ControlTestSet ? 1 : 0;
    s.TestSetRevCode = s.ControlTestSet ? 0 : 1;
    s.PortFwdByte = 2 - 2 * s.TestSetFwdCode;
    s.PortRevByte = 2 - 2 * s.TestSetRevCode;
}

void SetBufferFrames(InstrumentSettings& s) {
    // CurSampleRate must be up to date before this call. When the product is out of range, both
    // counts keep their earlier values.
    const long long frames = BufferFramesFor(s.CurSampleRate, s.BufferSize);
    if (frames <= 0) return;
    s.BufferFrames = static_cast<int>(frames);
    // Cut down to a multiple of 8: 4805 frames give 600 * 8 = 4800 samples. The lower limit on the
    // frames keeps the result at 8 or more.
    s.SamplesPerBuffer = s.BufferFrames / 8 * 8;
}

// Has to run again after a change to the mode or to a field it reads. CurSampleRate comes first
// because the two effective rates and the buffer size are built on it. The sine table is not
// rebuilt here, although its length depends on SamplesPerPeriod.
void DeriveInstrumentValues(InstrumentSettings& s) {
    const bool sa = s.ZELK_Mode == 3;
    s.CurSampleRate = ModeSampleRate(s);
    s.SampleRate = s.CurSampleRate * s.FrameRateFactor;
    s.AuxSampleRate = s.CurSampleRate * s.AuxFrameRateFactor;
    // The cap takes effect from about 48000 Hz upward; at 44100 Hz the result is about 16537.5 Hz.
    s.IFFrequency = std::min(18000.0, s.SampleRate / 2.6666666666);
    SetBufferFrames(s);
    s.SamplesPerPeriod = sa ? s.SA_SamplesPerPeriod : s.ZELK_SamplesPerPeriod;
    s.TimePerPointPosition = sa ? s.SA_MillisecsPerPoint : s.ZELK_MillisecsPerPoint;
    // Decibels to an amplitude ratio: 20 dB gives 10 and -20 dB gives 0.1.
    s.SA_Offset_Lin = std::pow(10.0, s.SA_Offset_dB / 20);
    SetTestSetPortBytes(s);
    // This writes the switch record shared by the whole program, so deriving values for any
    // settings instance, not just the global one, changes the paths in force.
    SetPathControlBits(s.ZELK_Mode, s.ControlS11S21);
}

void SaveInstrumentSettings(const InstrumentSettings& s, const std::string& fileName) {
    SettingsWriter w(fileName);
    std::string value;
    for (const KeyDescriptor& d : kKeys) {
        if (!d.write) continue;
        if ((d.flags & kAux) && !s.AuxAudio) continue;
        // The text buffer is reused from row to row. A writer that returns false may leave the
        // previous row's text in it, so its content counts only after true.
        if (d.write(s, value)) w.text(d.key, value);
    }
    w.commit();
}

void SaveInstrumentSettings(const std::string& folder) {
    SaveInstrumentSettings(instrumentSettings(), FileIn(folder));
}

bool LoadInstrumentSettings(InstrumentSettings& s, const std::string& fileName) {
    // Cleared before the file is opened, so that a file that cannot be opened also leaves the
    // settings marked as incomplete.
    s.IniComplete = false;
    SettingsReader f;
    const bool present = OpenTextForRead(f, fileName);
    if (present) {
        // Menu items that exist only when there is something to choose.
        s.SelectInstrumentVisible = s.PluginAnalyzerCount > 0 || s.BrixPresent;
        s.BrixMenuVisible = s.BrixPresent;
        // Starts as true and can only be cleared in the loop below, either by a failed required
        // row or by the instrument hook itself.
        s.IniComplete = true;
        LoadContext c{s};
        std::string value;
        for (const KeyDescriptor& d : kKeys) {
            if (!d.read) continue;
            // These hooks run without a search and their outcome is ignored, so such a row cannot
            // clear IniComplete through its flag. The kind tested here was settled by the first
            // row.
            if (!d.readKey || ((d.flags & kEdition3) && s.InstrumentKind != 3)) {
                d.read(c, nullptr);
                continue;
            }
            const bool found = ReadKeyString(f, d.readKey, value);
            if (d.read(c, found ? &value : nullptr) != Outcome::Ok && (d.flags & kReq))
                s.IniComplete = false;
        }
        // Runs after the last row because the results combine several keys, and even when
        // IniComplete is false, since refused rows have left a value in their fields.
        DeriveInstrumentValues(s);
        f.close();
    }
    // Done without a file too, so the table fits the present SamplesPerPeriod in either case. With
    // a file it must follow the derivation, which sets that length. The return value tells only
    // whether the file was opened; whether its content was complete is in IniComplete.
    RebuildSinTable(s);
    return present;
}

bool LoadInstrumentSettings(const std::string& folder) {
    return LoadInstrumentSettings(instrumentSettings(), FileIn(folder));
}

std::vector<std::string> InstrumentKeysWritten(const InstrumentSettings& s) {
    std::vector<std::string> keys;
    std::string value;
    for (const KeyDescriptor& d : kKeys) {
        // Applies the same conditions as the save, including a writer that declines its line, so
        // the list matches the keys a save of s would write, in the same order. A change to one
        // loop needs the same change in the other.
        if (!d.write || ((d.flags & kAux) && !s.AuxAudio)) continue;
        if (d.write(s, value)) keys.emplace_back(d.key);
    }
    return keys;
}

std::vector<std::string> InstrumentKeysRead() {
    std::vector<std::string> keys;
    // Lists the keys the table can search for, whatever the instrument kind, so "DDSPreMultN=" is
    // included. "ZELK_Serial=" appears twice because two rows search for it, while "AuxAudio=" and
    // "Firmware=" are left out.
    for (const KeyDescriptor& d : kKeys)
        if (d.read && d.readKey) keys.emplace_back(d.readKey);
    return keys;
}

} // namespace core
