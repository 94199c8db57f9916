/*
 * Computes the modulation words, display texts and update plans of the generator from plain
 * arguments, and applies frequency and clock choices to the shared instrument settings. A
 * modulation frequency first yields a divisor, the divisor fixes the sample rate, and the
 * frequency word is scaled to that rate, so the word must be formed with the divisor that is in
 * force. Planning an update returns steps and sends nothing itself. The clock routines change
 * shared settings temporarily and rely on a scope guard to restore them, also when a call throws.
 */
#include "engine/signal_generator.h"

#include "core/fp_error.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "engine/frequency_plan.h"
#include "engine/parallel_port_dds.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"

#include <algorithm>
#include <cmath>

namespace engine {

SignalGeneratorState& signalGenerator() {
    static SignalGeneratorState state;
    return state;
}

// ---- words and texts -----------------------------------------------------------------------

int ModDivisorOf(int mode, double f) {
    if (f == 0) return 254;
    // Between the limits the divisor keeps the frequency word near 128: 3 Hz gives 122.07, so 122,
    // and the word is Round(127.9) = 128. At 1000 Hz the quotient 0.37 is raised to 10, or 12 for
    // FM, and from there the word grows with the frequency.
    double d = core::CheckedDiv(1.2e7, 32768 * f);
    d = std::min(d, 254.0);
    d = std::max(d, mode == kModFM ? 12.0 : 10.0);
    return static_cast<int>(core::Round(d));
}

double ModSampleRate(int divisor) {
    return core::CheckedDiv(187500, divisor);
}

int64_t ModFrequencyWord(int divisor, double f) {
    return core::Round(core::CheckedDiv(65536 * f, ModSampleRate(divisor)));
}

uint32_t AMDegreeWord(bool am, double amDepth, int sigGenAmp) {
    if (!am) return 0;
    // Full amplitude 16383 cancels out: depth 50 gives 32 x 65536 = 2097152, and half the
    // amplitude gives about half the word. The word therefore has to be sent again after an
    // amplitude change, as PlanModulationUpdate does.
    const long double w = (64.0L * amDepth / 100) * 65536 * sigGenAmp / 16383;
    return static_cast<uint32_t>(core::Round(static_cast<double>(w)));
}

uint32_t FMDegreeWord(bool fm, double modFMkHz, double usbDDSClock) {
    // The division precedes the mode test, so a zero clock raises the error even with FM off.
    const double ratio = core::CheckedDiv(modFMkHz * 1000, usbDDSClock);
    if (!fm) return 0;
    return static_cast<uint32_t>(core::Round(4294967296.0 * ratio / 127));
}

int CWPeriod1Of(int pos, int max) {
    // The bar is logarithmic: position 0 gives period 32767, the middle about 256 and the maximum
    // 2.
    const double x = core::CheckedDiv(pos, max);
    const double f =
        std::pow(10.0, std::log10(4687.5) - std::log10(16383.5) + x * std::log10(16383.5));
    return static_cast<int>(core::Round(9375 / f));
}

std::string PulseRateText(int cwPeriod1) {
    const double rate = core::CheckedDiv(1.2e7, static_cast<double>(cwPeriod1) * 1280);
    return core::Format("Pulse Rate = %8.2f Hz", {rate});
}

std::string DutyCycleText(int pos, int max) {
    const double percent =
        static_cast<double>(core::Round(core::CheckedDiv(pos * 10000.0, max))) * 0.01;
    return core::Format("Duty Cycle = %7.2f", {percent}) + " %";
}

LOLeg LOLegOf(bool loOn, double sigGenFreq, double audioIF) {
    if (!loOn) return {};
    return {sigGenFreq + audioIF, kFullAmplitude};
}

std::optional<double> SteppedNumber(double f, double step, double unit) {
    if (f + step < 0) return std::nullopt;
    return (f + step) / unit;
}

std::string SavedFreqCaption(int i, double f) {
    const std::string n = std::to_string(i);
    if (f == 0) return n;
    return n + ": " + core::FloatToStr(f / 1e6) + " MHz";
}

// ---- the 50 ms modulation update ------------------------------------------------------------

bool ModulationTickRuns(const ModulationTickInputs& in) {
    return in.StartupFinished && in.ModMode != kModNone && in.ModulationAvailable &&
           in.DeviceOpen && in.USBControl && in.OutputOn;
}

ModulationUpdate PlanModulationUpdate(const ModulationValues& cache, const ModulationValues& now) {
    ModulationUpdate u;
    // A change of HWMonitor alone sets Changed but adds no step, so an empty Steps does not mean
    // there is nothing to do.
    u.Changed = !(cache == now);
    if (!u.Changed) return u;
    std::vector<ModStep>& s = u.Steps;
    using M = ModStep;
    if (cache.SigGenFreq != now.SigGenFreq) s.push_back(M::SetCarrierOnly);
    if (cache.ModFreq != now.ModFreq) s.push_back(M::SendModFrequency);
    if (cache.SigGenAmp != now.SigGenAmp)
        s.insert(s.end(), {M::SetAMAmplitude, M::SetDDSLevels, M::SendAMDepth});
    if (cache.AMDepth != now.AMDepth) s.push_back(M::SendAMDepth);
    if (cache.ModFM != now.ModFM) s.push_back(M::SendFMDeviation);
    if (cache.CWPeriod1 != now.CWPeriod1) s.push_back(M::CWPeriod1);
    if (cache.CWPeriod2 != now.CWPeriod2) s.push_back(M::CWPeriod2);
    // A mode change resends the carrier, the modulation words and the levels even if their values
    // are unchanged. Steps can therefore occur twice, for example SetDDSLevels when amplitude and
    // mode change together.
    if (cache.ModMode != now.ModMode)
        s.insert(s.end(), {M::SetCarrierOnly, M::SendModFrequency, M::SendAMDepth,
                           M::SendFMDeviation, M::SetDDSLevels});
    return u;
}

ModulationStart PlanModulationStart(int modMode, bool monitor, bool fullDuty, int divisor) {
    ModulationStart st;
    if (!monitor)
        st.Switchbox2 = 0;
    else if (modMode == kModPulse && fullDuty)
        st.Switchbox2 = 4;
    if (modMode == kModPulse) {
        st.CWPeriod3 = (monitor ? 4 : 0) + 1;
        st.StartMode = 20;
    } else {
        st.CWPeriod3 = 0;
        st.StartMode = divisor;
    }
    return st;
}

// ---- routines on the shared state -----------------------------------------------------------

void ResetModulationCache() {
    signalGenerator().Cache = ModulationValues{};
}

void UpdateAMDepth() {
    core::InstrumentSettings& s = core::instrumentSettings();
    s.AMDepth = core::AMDepthOf(s.ModAMi);
}

int CalcModDivisor(int mode, double f) {
    signalGenerator().ModDivisor = ModDivisorOf(mode, f);
    return signalGenerator().ModDivisor;
}

namespace {

// Puts the pre-multiplier, its index and the TX frequency back as they were, on every path.
class ClockRestore {
public:
    ClockRestore()
        : s_(core::instrumentSettings()), factor_(s_.HWClockFactor), index_(s_.DDSPreMultN),
          dds2Freq_(s_.DDS2Freq) {}
    ~ClockRestore() {
        // Runs when the guarded scope ends, so the sending calls inside it still see the temporary
        // values. DDS1Freq and the multipliers are not saved here and keep what the routine set.
        s_.HWClockFactor = factor_;
        s_.DDSPreMultN = index_;
        s_.DDS2Freq = keepTX_ ? s_.DDS2Freq : dds2Freq_;
    }
    ClockRestore(const ClockRestore&) = delete;
    ClockRestore& operator=(const ClockRestore&) = delete;
    double Factor() const { return factor_; }
    // DDS2Freq is set by the caller, not restored.
    void KeepTXFrequency() { keepTX_ = true; }

private:
    core::InstrumentSettings& s_;
    double factor_;
    int index_;
    double dds2Freq_;
    bool keepTX_ = false;
};

} // namespace

void UpdateUSBDDSClock(double factor) {
    core::InstrumentSettings& s = core::instrumentSettings();
    ClockRestore restore;
    restore.KeepTXFrequency();
    if (s.PreMultOn) {
        s.DDSPreMultN = core::PreMultIndex(factor);
        s.HWClockFactor = factor;
    }
    usbSettings().USBDDSClock = s.DDS2Clock * s.HWClockFactor * s.DDS2Mult;
    // The pre-multiplier request needs an open instrument; a closed one is reported when the
    // next sweep or identification looks for it.
    if (s.PreMultOn && usb().USBDeviceOpen) SetUSBPreMult();
}

void PrepareGeneratorClock() {
    core::InstrumentSettings& s = core::instrumentSettings();
    ClockRestore restore;
    s.DDS2Freq = s.SigGenFreq;
    s.DDS1Freq = s.SigGenFreqLO;
    SelectDDSMultipliers(s.SigGenFreq);
    // With the automatic pre-multiplier off, the factor found on entry stays in force, whatever
    // the selection left in HWClockFactor.
    if (!s.PreMultOn) s.HWClockFactor = restore.Factor();
    UpdateUSBDDSClock(restore.Factor());
}

std::string ApplyGeneratorFrequency(double f, bool outputOn, bool load) {
    core::InstrumentSettings& s = core::instrumentSettings();
    ClockRestore restore;
    restore.KeepTXFrequency();
    s.SigGenFreq = f;
    s.DDS2Freq = outputOn ? f : 0;
    s.DDS1Freq = s.SigGenFreqLO;
    SelectDDSMultipliers(s.SigGenFreq);
    if (!s.PreMultOn) s.HWClockFactor = restore.Factor();
    // Built before the guards run, so P shows the factor in force for this frequency and not the
    // restored one.
    const std::string text = "M1=" + std::to_string(s.DDS1Mult) +
                             "  M2=" + std::to_string(s.DDS2Mult) +
                             "  P=" + core::FloatToStr(s.HWClockFactor);
    // Destroyed before restore, once the load is over: DDS2Freq is 0 during the load when the
    // output is off, and ends as SigGenFreq even if the load throws.
    struct TXBack {
        core::InstrumentSettings& s;
        ~TXBack() { s.DDS2Freq = s.SigGenFreq; }
    } txBack{s};
    if (load) SetDDSFrequenciesWithPreMult(s.HWClockFactor);
    return text;
}

} // namespace engine
