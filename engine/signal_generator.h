#pragma once
// The signal generator of the own instrument: the TX synthesizer at one fixed frequency, the
// LO synthesizer optionally beside it at that frequency plus the audio IF, and the
// instrument's own amplitude, frequency and pulse modulation.
//
// The plan: the words and texts are pure functions of their inputs; the 50 ms modulation
// update is PlanModulationUpdate, which compares what was last sent (the cache) with the
// current values and returns the steps to send in their order. The main window's panel reads
// its controls, calls these, and sends the steps through the USB settings routines. The
// routines at the end work on the shared instrument settings (clock multipliers, the TX clock
// the FM word is based on, the fixed frequencies).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Factors of the unit box's items "Hz", "kHz", "MHz".
inline constexpr std::array<double, 3> SigGenUnits = {1, 1000, 1000000};

// The modulation modes.
inline constexpr int kModNone = 0, kModAM = 1, kModFM = 2, kModPulse = 3;

// The values the modulation update sends, as last sent (the cache) or as they are now. -1
// marks a value that is not known, so that it counts as changed.
struct ModulationValues {
    int ModMode = -1;
    double ModFreq = -1;
    double AMDepth = -1;
    double ModFM = -1;
    int SigGenAmp = -1;
    double SigGenFreq = -1;
    int CWPeriod1 = -1;
    int CWPeriod2 = -1;
    int HWMonitor = -1; // the "HW Monitor" check box: 0 or 1
    bool operator==(const ModulationValues&) const = default;
};

struct SignalGeneratorState {
    int SigGenLOAmp = 0;                 // the LO leg's level: 0 or full output
    int ModDivisor = 250;                // the instrument's modulation rate is 187500 / ModDivisor
    int CWPeriod1 = 0;                   // pulse period, from the rate track bar
    int CWPeriod2 = 0;                   // pulse on-time, from the duty-cycle track bar
    double SigGenStep = 1e6;             // the mouse wheel's step, Hz
    std::array<double, 10> SavedFreqs{}; // 1..9, Hz; 0 = empty
    ModulationValues Cache;              // what was sent last
    bool StopFailureShown = false;       // the modulation could not be stopped: shown once
};

SignalGeneratorState& signalGenerator();

// ---- words and texts -----------------------------------------------------------------------

// The divisor of the modulation rate: 254 for F = 0, else 1.2e7 / (32768 F) kept within 12
// (FM) or 10 (other modes) and 254, rounded half to even.
int ModDivisorOf(int mode, double f);

// The instrument's modulation sample rate of a divisor: 187500 / divisor per second.
double ModSampleRate(int divisor);

// The modulation frequency word: Round(2^16 x F / ModSampleRate(divisor)). It may exceed the
// 16 bits a request carries (kMaxModFrequencyWord).
int64_t ModFrequencyWord(int divisor, double f);
inline constexpr int64_t kMaxModFrequencyWord = 65535;
inline constexpr const char* kModFrequencyTooHighText = "Error: Modulation frequency too high!";

// The AM degree word: Round(am x (64 x depth / 100) x 65536 x amp / 16383); am is whether AM
// is the chosen mode (0 otherwise).
uint32_t AMDegreeWord(bool am, double amDepth, int sigGenAmp);

// The FM degree word: Round(fm x 2^32 x (deviation kHz x 1000 / clock) / 127). A zero clock
// raises the floating-point division error.
uint32_t FMDegreeWord(bool fm, double modFMkHz, double usbDDSClock);

// The pulse period of the rate track bar at pos of max: the rate 4687.5 x 16383.5^(x - 1)
// Hz, x = pos / max, and the period Round(9375 / rate).
int CWPeriod1Of(int pos, int max);
// "Pulse Rate = %8.2f Hz" of the rate 1.2e7 / (period x 1280).
std::string PulseRateText(int cwPeriod1);
// "Duty Cycle = %7.2f %" of Round(pos x 10000 / max) x 0.01.
std::string DutyCycleText(int pos, int max);

// The LO leg: at the generator frequency plus the audio IF, at full output, when it is on;
// else 0 and 0.
struct LOLeg {
    double Freq = 0;
    int Amp = 0;
};
LOLeg LOLegOf(bool loOn, double sigGenFreq, double audioIF);

// The number the frequency edit shows after a step: (f + step) / unit, or nothing when the
// frequency would become negative.
std::optional<double> SteppedNumber(double f, double step, double unit);

// The caption of save and recall item i: "i" for an empty slot, else "i: " + the frequency in
// MHz + " MHz".
std::string SavedFreqCaption(int i, double f);

// ---- the 50 ms modulation update ------------------------------------------------------------

// What decides whether the update runs at all.
struct ModulationTickInputs {
    bool StartupFinished = false;
    int ModMode = 0;
    bool ModulationAvailable = false;
    bool DeviceOpen = false;
    bool USBControl = false;
    bool OutputOn = false;
};
bool ModulationTickRuns(const ModulationTickInputs& in);

// One step of the update.
enum class ModStep {
    SetCarrierOnly,   // the fixed carrier, loaded as without modulation
    SendModFrequency, // the divisor and the modulation frequency word (146)
    SetAMAmplitude,   // SigGenAmp (147)
    SetDDSLevels,     // SigGenAmp and the LO leg's level (88)
    SendAMDepth,      // the AM degree word (148)
    SendFMDeviation,  // the FM degree word (149)
    CWPeriod1,        // 156
    CWPeriod2,        // 157
};

// The steps that bring the instrument from cache to now, in the order they are sent. A change
// (of any value, the monitor box too) is sent between a stop and a start of the modulation.
struct ModulationUpdate {
    bool Changed = false;
    std::vector<ModStep> Steps;
};
ModulationUpdate PlanModulationUpdate(const ModulationValues& cache, const ModulationValues& now);

// How the modulation is started: the second switch box (-1: not sent), the third period word
// and the mode of the start request (pulsed CW 20, else the divisor).
struct ModulationStart {
    int Switchbox2 = -1;
    int CWPeriod3 = 0;
    int StartMode = 0;
};
// monitor: the "HW Monitor" box is checked; fullDuty: the duty-cycle track bar stands at its
// maximum; divisor: ModDivisorOf the mode and the modulation frequency.
ModulationStart PlanModulationStart(int modMode, bool monitor, bool fullDuty, int divisor);

// ---- routines on the shared state -----------------------------------------------------------

// Every cache entry unknown: the next update sends everything.
void ResetModulationCache();

// AMDepth := AMDepthOf(ModAMi) (instrument settings).
void UpdateAMDepth();

// ModDivisor := ModDivisorOf(mode, f); returns it.
int CalcModDivisor(int mode, double f);

// The TX clock of the fixed output (the FM word's base): with the automatic pre-multiplier the
// factor's index and the factor are in force while USBDDSClock := DDS2Clock x HWClockFactor x
// DDS2Mult is formed and the pre-multiplier is sent, then both are restored.
void UpdateUSBDDSClock(double factor);

// The multipliers of the generator frequency (with SigGenLOFreq the LO), the TX clock formed
// from them; DDS2Freq, HWClockFactor and DDSPreMultN as before.
void PrepareGeneratorClock();

// The generator frequency f applied: SigGenFreq := f, the multipliers chosen for it, and with
// load both synthesizers loaded (TX at f when outputOn, else off; LO at SigGenLOFreq);
// HWClockFactor and DDSPreMultN as before, DDS2Freq := SigGenFreq. The text of the chosen
// multipliers ("M1=..  M2=..  P=..") is returned for the debug status.
std::string ApplyGeneratorFrequency(double f, bool outputOn, bool load);

} // namespace engine
