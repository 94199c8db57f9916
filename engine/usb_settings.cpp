/*
 * Turns instrument settings into single USB requests and reads some of them back, all through the
 * request layer's shared state. A setter takes its values from its arguments or the instrument
 * settings, shapes them into request fields and sends them. A reader copies its answer out of the
 * shared buffer at once, because the next request may overwrite it. A failed send clears
 * USBDeviceOpen, so later steps and later calls see a closed instrument. The modulation setters
 * share one helper that returns a status byte, and the stop wait repeats one of them while window
 * messages run.
 */
#include "engine/usb_settings.h"

#include "core/debug_log.h"
#include "core/fp_error.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/message_wait.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"
#include "engine/usb_instrument_reads.h"
#include "engine/usb_requests.h"
#include "platform/perf_counter.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

namespace {

using LD = long double;

constexpr LD kTwoPow32 = 4294967296.0L;
constexpr int kModulationStopped = 115;
constexpr int kMaxModulationStopRequests = 500; // the loop ends after one more

void Trace(std::string_view line) {
    if (core::debugLog().DebugLevel >= 1) core::DebugLog(line);
}

// Only waits made through this helper reach the hook; the modulation stop loop calls core::WaitMs
// itself.
void Wait(int ms) {
    if (auto* hook = usbSettings().WaitHook)
        hook(ms);
    else
        core::WaitMs(ms);
}

// Byte 0 of an answer that brought at least one byte, else empty.
std::optional<uint8_t> AnswerByte(const UsbCall& call) {
    // A transfer can go through and still bring no byte. Without the length test, byte 0 of some
    // earlier transfer would pass as the answer.
    if (!call.Ok() || call.Result < 1) return std::nullopt;
    return usb().USBBuffer[0];
}

// One modulation request: byte 0 of the buffer cleared, the debug line, the request (sent only
// to an open instrument), the status byte of its answer (0 without one).
template <typename Send> int ModulationRequest(std::string_view line, Send send) {
    usb().USBBuffer[0] = 0;
    Trace(line);
    // The caller cannot tell a status of 0 sent by the instrument from no answer at all.
    return AnswerByte(send()).value_or(0);
}

// |Round(x)| kept to its low 32 bits; x beyond the 64-bit range (or not a number) is the
// invalid-operation error.
uint32_t TuningWord(LD x) {
    // The limit lies just below 2^63. The test must come before the cast, since converting an
    // out-of-range or non-finite value to an integer is undefined.
    if (!std::isfinite(x) || std::fabs(x) >= 9.2233720368547758e18L)
        core::RaiseFpError(core::FpFault::InvalidOperation);
    const LD r = std::nearbyint(x); // half to even
    const uint64_t magnitude = static_cast<uint64_t>(r < 0 ? -r : r);
    // Dropping the high bits removes whole clock periods: a frequency of 1.25 times the clock
    // gives 5368709120, which becomes 1073741824, the word for 0.25 times the clock.
    return static_cast<uint32_t>(magnitude & 0xFFFFFFFFu);
}

// 2^32 x f / (mult x c), with the division faults of the floating-point policy.
LD WordValue(double f, int mult, LD c) {
    // With f = 10 MHz, mult = 4 and c = 100 MHz the result is 2^32 / 40 = 107374182.4, which
    // TuningWord rounds to 107374182.
    const LD divisor = static_cast<LD>(mult) * c;
    if (divisor == 0) core::RaiseFpError(core::FpFault::DivisionByZero);
    return kTwoPow32 * static_cast<LD>(f) / divisor;
}

// Gives each failed read the same result, so a caller sees 0 both for no error and for an unknown
// one; only the debug line tells them apart.
double NoOffset(std::string_view why) {
    Trace(std::string("ZeroSpanDDSOffset: ") + std::string(why) + ", no offset");
    return 0;
}

} // namespace

UsbSettingsState& usbSettings() {
    static UsbSettingsState state;
    return state;
}

UsbSettingsWaitHook SetUsbSettingsWaitHook(UsbSettingsWaitHook hook) {
    UsbSettingsWaitHook previous = usbSettings().WaitHook;
    usbSettings().WaitHook = hook;
    return previous;
}

void SetUSBPreMult() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    if (s.DDSPreMultN < 0) return;
    Trace("Setting USB PreMult");
    // Passing false makes a closed instrument raise here, whereas SwitchUSBPower passes true and
    // is quietly skipped. The on/off request follows only if the index went through.
    if (!ReqSetPreMult(s.DDSPreMultN, false, s.ZELK_ID).Ok()) return;
    if (!ReqPreMultOn(s.PreMultOn, s.ZELK_ID).Ok()) return;
    Trace("USB PreMult set to n=" + std::to_string(s.DDSPreMultN) + " => " +
          core::FloatToStr(s.HWClockFactor));
}

// Only the low byte is traced and sent: 256 goes out as 0 and -1 as 255.
void SwitchUSBS11S21(int B) {
    Trace("Switching USB S11/S21 to " + std::to_string(B & 0xFF));
    ReqS11S21Switch(B & 0xFF);
}

void SetUSBSwitchbox(int B) {
    Trace("Switching USB switchbox to " + std::to_string(B & 0xFF));
    ReqSwitchbox(B & 0xFF);
}

void SetUSBSwitchbox2(int B) {
    Trace("Switching USB switchbox to " + std::to_string(B & 0xFF));
    ReqSwitchbox2(B & 0xFF);
}

void SwitchUSBPower(int State) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    // A reference, not a copy, so the open test further down sees a change made by the
    // pre-multiplier request.
    const UsbState& u = usb();
    // Masked before the comparisons, so 256 counts as off. Values other than 0 and 1 send the
    // power request alone, without touching the pre-multiplier.
    State &= 0xFF;
    // The pre-multiplier is powered down before the RF section goes off.
    if (State == 0 && u.USBDeviceOpen && ReqSetPreMult(255, true, s.ZELK_ID).Failed) return;
    Trace("Switching USB power");
    if (!u.USBDeviceOpen) return;
    if (ReqPower(State).Failed) return;
    if (State == 1 && s.DDSPreMultN >= 0 && ReqSetPreMult(s.DDSPreMultN, true, s.ZELK_ID).Failed)
        return;
    // Reached only when no request above has failed.
    Wait(100);
}

void SendUSBRFOff() {
    const int off = core::instrumentSettings().RF_off;
    ReqRFOff(off & 1, (off >> 1) & 1);
}

void USBHardReset() {
    Trace("Starting USB Hardreset");
    // The result is not looked at, so the closing debug line also follows a failed transfer; it is
    // missing only when the call raises.
    ReqHardReset(core::instrumentSettings().ZELK_ID);
    Trace("USB Hardreset done");
}

void SetUSBDDSLevels() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    SetUSBDDSLevelsTo(s.DDS2Amp, s.DDS1Amp);
}

bool WriteUSBClockFrequency(double Clock) {
    return ReqWriteClock(Clock).Ok();
}

bool WriteUSBSettingsWord(uint32_t W) {
    return ReqWriteSettings(W).Ok();
}

bool SetUSBDDS(int TXMult, int LOMult, double TXFreq, double LOFreq) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const LD c = static_cast<LD>(s.DDS2Clock) * s.HWClockFactor;
    // Stored before anything is sent, so the value changes even when the instrument is closed and
    // the routine returns false.
    usbSettings().USBDDSClock = static_cast<double>(TXMult * c);
    StopUSBSweep();
    Trace("Setting DDS");
    // Tested after the sweep stop, because a failure there can close the instrument.
    if (!usb().USBDeviceOpen) return false;
    // Both words are formed before either is sent. A division or range error therefore leaves the
    // instrument's output words as they were, though the sweep is already stopped.
    const uint32_t loWord = TuningWord(WordValue(LOFreq, LOMult, c));
    const uint32_t txWord = TuningWord(WordValue(TXFreq, TXMult, c));
    if (!ReqCWWords(loWord, txWord).Ok()) return false;
    return ReqSetCW(TXMult, LOMult).Ok();
}

std::optional<uint32_t> GetUSBDDSTuningWord() {
    const UsbCall call = ReqReadTuningWord();
    // All four bytes must have arrived, otherwise the upper part of the word would be left over
    // from an earlier transfer.
    if (!call.Ok() || call.Result < 4) return std::nullopt;
    return USBBufferLong(0);
}

std::optional<uint8_t> GetUSBClockMultiplier() {
    return AnswerByte(ReqReadClockMult());
}

std::optional<uint8_t> GetUSBPreMultIndex() {
    return AnswerByte(ReqReadPreMult());
}

double ZeroSpanDDSOffset() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const MeasurementData& m = measurement();
    if (s.InstrumentKind < 2 || s.ControlMode < 2 || core::mainWindow().FirstFormCreate ||
        !usb().USBDeviceOpen || m.FStart != m.FStop || m.FStart == 0)
        return 0;
    const std::optional<uint8_t> mult = GetUSBClockMultiplier();
    if (!mult) return NoOffset("no clock multiplier read");
    // The clock is built from what the instrument reports, not from the multipliers last sent, so
    // the offset reflects its real state.
    LD c = static_cast<LD>(*mult) * s.DDS2Clock;
    if (s.InstrumentKind == 3) {
        const std::optional<uint8_t> index = GetUSBPreMultIndex();
        if (!index) return NoOffset("no pre-multiplier index read");
        // The index comes from the instrument, so it is checked before it selects a table entry.
        if (*index >= core::PreMultFactors.size()) throw std::out_of_range("Range check error");
        c *= core::PreMultFactors[*index];
    }
    const std::optional<uint32_t> word = GetUSBDDSTuningWord();
    if (!word) return NoOffset("no tuning word read");
    // A multiplier of 0 has no clock to reduce into.
    if (!(c > 0) || !std::isfinite(c)) return NoOffset("no DDS clock");
    // Example with c = 400 MHz and FStart = 500 MHz: q is 1.25, so wanted is 100 MHz. A word of
    // 1073741824 gives actual = 100 MHz and an offset of 0; a word one higher gives about 0.093
    // Hz.
    const LD actual = static_cast<LD>(*word) / kTwoPow32 * c;
    const LD q = static_cast<LD>(m.FStart) / c;
    const LD wanted = (q - std::trunc(q)) * c;
    return static_cast<double>(actual - wanted);
}

bool WriteUSBPowerSetting(bool PowerOn) {
    Trace("Writing USB power settings");
    ReqWriteEEPROM(0, PowerOn ? 255 : 0);
    // The open flag stands in for the request's result, since a failed send clears it.
    return usb().USBDeviceOpen;
}

bool ReadUSBPowerSetting(bool& PowerOn) {
    Trace("Reading USB power settings");
    const std::optional<uint8_t> b = AnswerByte(ReqReadEEPROM(0));
    if (!b) return false;
    // Any byte other than 255 reads as off, not just 0.
    PowerOn = *b == 255;
    return true;
}

// The status byte is dropped, so a caller gets no sign of whether the start was accepted.
void StartUSBModulation(int Mode) {
    ModulationRequest("Starting Modulation", [&] { return ReqModStart(Mode); });
}

int StopUSBModulation(int Mode) {
    return ModulationRequest("Stopping Modulation", [&] { return ReqModStop(Mode); });
}

int SetUSBModulationFrequency(int W) {
    return ModulationRequest("Setting Modulation Frequency", [&] { return ReqModFreq(W); });
}

int SetUSBAMAmplitude(int W) {
    return ModulationRequest("Setting AM Modulation Amplitude", [&] { return ReqAMAmplitude(W); });
}

int SetUSBAMDegree(uint32_t W) {
    return ModulationRequest("Setting AM Modulation degree", [&] { return ReqAMDegree(W); });
}

int SetUSBFMDegree(uint32_t W) {
    return ModulationRequest("Setting FM Modulation degree", [&] { return ReqFMDegree(W); });
}

void SetUSBStackLimit(int W) {
    ModulationRequest("Setting Stack Limit", [&] { return ReqStackLimit(W); });
}

void SetUSBModulationDelay(int W) {
    ModulationRequest("Setting Modulation Delay", [&] { return ReqModDelay(W); });
}

int SetUSBCWPeriod1(int W) {
    return ModulationRequest("Setting CW Modulation Period", [&] { return ReqCWPeriod(1, W); });
}

int SetUSBCWPeriod2(int W) {
    return ModulationRequest("Setting CW Modulation Period", [&] { return ReqCWPeriod(2, W); });
}

int SetUSBCWPeriod3(int W) {
    return ModulationRequest("Setting CW Modulation Period", [&] { return ReqCWPeriod(3, W); });
}

int WaitUSBModulationStopped(int Mode) {
    UsbSettingsState& st = usbSettings();
    // A message handled inside the loop below may ask again; the running loop answers it.
    if (st.WaitingForModulationStop) {
        Trace("Waiting for the modulation stop already");
        return 0;
    }
    // Clears the flag on every way out, including an exception from a message handler. A flag left
    // set would make all later waits return 0 at once.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(st.WaitingForModulationStop);
    const int64_t start = platform::QueryPerformanceCounter();
    int n = 0;
    int status = 0;
    do {
        ++n;
        // Messages run here can call back into this code, which is why the flag is set before the
        // loop starts.
        core::WaitMs(0); // pending messages
        status = StopUSBModulation(Mode);
    } while (status != kModulationStopped && n <= kMaxModulationStopRequests);
    if (core::debugLog().DebugLevel > 10) {
        const double ms = TicksToMs(platform::QueryPerformanceCounter() - start,
                                    platform::QueryPerformanceFrequency());
        ShowSweepStatus(std::to_string(core::Round(ms)) + "ms  n=" + std::to_string(n));
    }
    return n > kMaxModulationStopRequests ? -1 : n;
}

} // namespace engine
