#include "engine/parallel_port_dds.h"

#include "core/debug_log.h"
#include "core/fp_error.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/usb_access.h"
#include "engine/usb_identification.h"
#include "engine/usb_settings.h"
#include "platform/parallel_port.h"
#include "platform/perf_counter.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

namespace engine {

namespace {

using LD = long double;
constexpr LD kTwoPow32 = 4294967296.0L;
constexpr int kLPTSpeedWrites = 100000;

// The data register's image and the strobe's upper nibble.
int& PortByte() {
    return sweepAnalysis().PortByte;
}

uint16_t DataPort() {
    return static_cast<uint16_t>(core::instrumentSettings().LPTBaseAddress);
}

void WriteData() {
    PortWrite(DataPort(), static_cast<uint8_t>(PortByte() & 0xFF));
}

std::string UserName() {
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    return "USER";
}

bool ParallelPortControl() {
    return core::instrumentSettings().ControlMode < 2;
}

bool Is40BitChip(int type) {
    return type == core::AD9850 || type == core::AD9851;
}

uint32_t Low32(int64_t w) {
    return static_cast<uint32_t>(static_cast<uint64_t>(w) & 0xFFFFFFFFu);
}

// The driver failed: logged once, the port closed, and the instrument counts as not
// reachable until the driver is started again.
void DriverFailed(const platform::ParallelPort& port) {
    core::DebugLog("Parallel port: " + port.Error());
    platform::parallelPort().Close();
    identification().LPTDriverOK = false;
}

// Restores DDSPreMultN and HWClockFactor on every way out of the USB load.
class PreMultGuard {
public:
    PreMultGuard()
        : s_(core::instrumentSettings()), n_(s_.DDSPreMultN), factor_(s_.HWClockFactor) {}
    ~PreMultGuard() {
        s_.DDSPreMultN = n_;
        s_.HWClockFactor = factor_;
    }
    PreMultGuard(const PreMultGuard&) = delete;
    PreMultGuard& operator=(const PreMultGuard&) = delete;

private:
    core::InstrumentSettings& s_;
    int n_;
    double factor_;
};

// Restores both DDS multipliers on every way out of a load with other multipliers.
class MultiplierGuard {
public:
    MultiplierGuard() : s_(core::instrumentSettings()), m1_(s_.DDS1Mult), m2_(s_.DDS2Mult) {}
    ~MultiplierGuard() {
        s_.DDS1Mult = m1_;
        s_.DDS2Mult = m2_;
    }
    MultiplierGuard(const MultiplierGuard&) = delete;
    MultiplierGuard& operator=(const MultiplierGuard&) = delete;

private:
    core::InstrumentSettings& s_;
    int m1_, m2_;
};

bool LoadParallelPort() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    if (Is40BitChip(s.DDS1Type) && Is40BitChip(s.DDS2Type)) {
        LoadDDSWords40();
        return true;
    }
    if (s.DDS1Type == core::AD9951 && s.DDS2Type == core::AD9951) {
        ReloadAD9951();
        return true;
    }
    return false; // two families cannot share the serial lines
}

bool SendUSB() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const ParallelPortDDSState& d = parallelPortDDS();
    return SetUSBDDS(s.DDS2Mult, s.DDS1Mult, d.TXFreqToSet, d.LOFreqToSet);
}

// The USB load with the automatic pre-multiplier at index n and factor during the call.
bool SendUSBWithPreMult(int n, double factor) {
    core::InstrumentSettings& s = core::instrumentSettings();
    if (!s.PreMultOn) return SendUSB();
    PreMultGuard keep;
    s.DDSPreMultN = n;
    s.HWClockFactor = factor;
    const bool ok = SendUSB();
    SetUSBPreMult();
    return ok;
}

} // namespace

ParallelPortDDSState& parallelPortDDS() {
    static ParallelPortDDSState state;
    return state;
}

// ---- the port driver ----------------------------------------------------------------------

bool PortDriverStarted() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    if (!ParallelPortControl()) return false;
    platform::ParallelPort& port = platform::parallelPort();
    ParallelPortDDSState& d = parallelPortDDS();
    const long base = s.LPTBaseAddress;
    if (d.PortTriedBase != base) {
        d.PortTriedBase = base;
        if (!port.Open(static_cast<unsigned>(base))) {
            core::DebugLog("Parallel port driver not started: " + port.Error());
            if (IsPermissionError(port.ErrorNumber()))
                core::DebugLog(ParallelPortPermissionText(port.DeviceName(), UserName()));
        }
    }
    return port.Started();
}

void ResetPortDriver() {
    platform::parallelPort().Close();
    parallelPortDDS().PortTriedBase = -1;
}

void SetPortAccess(bool on) {
    platform::parallelPort().SetDirectAccess(on);
}

void PortWrite(uint16_t Port, uint8_t Value) {
    platform::ParallelPort& port = platform::parallelPort();
    if (!port.Started()) return; // no driver: the write is lost, as without I/O permission
    const int times = parallelPortDDS().SlowLPT ? 2 : 1;
    for (int i = 0; i < times; ++i) {
        if (!port.WriteAddress(Port, Value)) {
            DriverFailed(port);
            return;
        }
    }
}

bool PortRead(uint16_t Port, uint8_t& Value) {
    platform::ParallelPort& port = platform::parallelPort();
    if (!port.Started()) return false;
    if (port.ReadAddress(Port, Value)) return true;
    DriverFailed(port);
    return false;
}

double MeasureLPTSpeed(int Port) {
    SetPortAccess(true);
    const int64_t t0 = platform::QueryPerformanceCounter();
    for (int i = 0; i < kLPTSpeedWrites; ++i)
        PortWrite(static_cast<uint16_t>(Port), static_cast<uint8_t>(i & 0xFF));
    const int64_t t1 = platform::QueryPerformanceCounter();
    return static_cast<double>(t1 - t0) * 10.0 /
           static_cast<double>(platform::QueryPerformanceFrequency());
}

std::string LPTSpeedText(double microseconds) {
    return core::Format("LPT Transfer speed  =  %7.2f microseconds per byte", {microseconds});
}

// ---- primitives ---------------------------------------------------------------------------

void ClockBit(int d1, int d2) {
    int& b = PortByte();
    b = (b & 0xF0) + (d1 & 1) + 8 * (d2 & 1);
    WriteData();
    b |= 2;
    WriteData();
}

void UpdateStrobe() {
    int& b = PortByte();
    b = sweepControl().PortByteCopy & 0xF0;
    WriteData();
    b |= 4;
    WriteData();
    b &= 0xF0;
    WriteData();
    parallelPortDDS().DDSUpdateTicks = platform::QueryPerformanceCounter();
}

void ResetPulse() {
    int& b = PortByte();
    b |= 32;
    WriteData();
    b &= 0x9F;
    WriteData();
}

void SendBits(int n, uint32_t V1, uint32_t V2) {
    for (int k = n - 1; k >= 0; --k)
        ClockBit(static_cast<int>((V1 >> k) & 1), static_cast<int>((V2 >> k) & 1));
}

void SendInstruction(int a) {
    SendBits(3, 0, 0);
    SendBits(5, static_cast<uint32_t>(a), static_cast<uint32_t>(a));
}

// ---- tuning words and chip sequences ----------------------------------------------------

int64_t DDSTuningWord(double f, int mult, double clock, double hwClockFactor) {
    const LD divisor = static_cast<LD>(mult) * clock * hwClockFactor;
    if (divisor == 0) core::RaiseFpError(core::FpFault::DivisionByZero);
    return core::SafeTrunc64(static_cast<double>(kTwoPow32 * f / divisor));
}

int64_t DDS1Word() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    return DDSTuningWord(parallelPortDDS().LOFreqToSet, s.DDS1Mult, s.DDS1Clock, s.HWClockFactor);
}

int64_t DDS2Word() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    return DDSTuningWord(parallelPortDDS().TXFreqToSet, s.DDS2Mult, s.DDS2Clock, s.HWClockFactor);
}

int DDSControlByte(int type, int mult) {
    return type == core::AD9851 && mult == 6 ? 1 : 0;
}

void LoadDDSWords40() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const uint32_t w1 = Low32(DDS1Word());
    const uint32_t w2 = Low32(DDS2Word());
    for (int k = 0; k < 32; ++k)
        ClockBit(static_cast<int>((w1 >> k) & 1), static_cast<int>((w2 >> k) & 1));
    const int c1 = DDSControlByte(s.DDS1Type, s.DDS1Mult);
    const int c2 = DDSControlByte(s.DDS2Type, s.DDS2Mult);
    for (int k = 0; k < 8; ++k)
        ClockBit((c1 >> k) & 1, (c2 >> k) & 1);
    UpdateStrobe();
}

void InitDDS40() {
    core::InstrumentSettings& s = core::instrumentSettings();
    {
        MultiplierGuard keep;
        s.DDS1Mult = 1;
        s.DDS2Mult = 1;
        LoadDDSWords40();
        LoadDDSWords40();
    }
    LoadDDSWords40();
    LoadDDSWords40();
}

void ClearCFR1() {
    SendInstruction(0);
    SendBits(32, 0, 0);
}

void WriteCFR2() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    SendInstruction(1);
    SendBits(12, 0, 0);
    SendBits(2, 0, 0);
    SendBits(1, s.DDS1XOut ? 1 : 0, s.DDS2XOut ? 1 : 0);
    SendBits(1, 0, 0);
    SendBits(5, static_cast<uint32_t>(s.DDS1Mult), static_cast<uint32_t>(s.DDS2Mult));
    SendBits(1, 1, 1);
    SendBits(2, 0, 0);
}

void WriteFTW() {
    const uint32_t w1 = Low32(DDS1Word());
    const uint32_t w2 = Low32(DDS2Word());
    SendInstruction(4);
    SendBits(32, w1, w2);
}

void InitAD9951() {
    ResetPulse();
    ClearCFR1();
    WriteCFR2();
    WriteFTW();
    UpdateStrobe();
}

void ReloadAD9951() {
    ResetPulse();
    WriteFTW();
    UpdateStrobe();
}

// ---- entry points -------------------------------------------------------------------------

void SetFrequenciesToLoad() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    ParallelPortDDSState& d = parallelPortDDS();
    d.TXFreqToSet = (s.RF_off & 1) != 0 ? 0.0 : s.DDS2Freq;
    d.LOFreqToSet = (s.RF_off & 2) != 0 ? 0.0 : s.DDS1Freq;
}

bool SetDDSFrequencies() {
    SetFrequenciesToLoad();
    if (ParallelPortControl()) return LoadParallelPort();
    return SendUSBWithPreMult(0, core::PreMultFactors[0]);
}

bool SetDDSFrequenciesDirect() {
    SetFrequenciesToLoad();
    if (ParallelPortControl()) return LoadParallelPort();
    return SendUSB();
}

bool SetDDSFrequenciesWithPreMult(double Factor) {
    SetFrequenciesToLoad();
    if (ParallelPortControl()) return LoadParallelPort();
    return SendUSBWithPreMult(core::PreMultIndex(Factor), Factor);
}

void ClearPortSweepBit() {
    PortByte() &= ~0x80;
    sweepControl().PortByteCopy &= ~0x80;
    WriteData();
}

int TestSetControlByte(int fwdCode, int revCode, bool forward) {
    return ((~(fwdCode | revCode)) & kTestSetPortMask) | (forward ? fwdCode : revCode);
}

int USBSwitchValue(int portByte) {
    return (portByte & 16) != 0 ? 1 : 0;
}

void SetS11S21Switch() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    if (s.ControlMode == 2) {
        SwitchUSBS11S21(USBSwitchValue(PortByte()));
        return;
    }
    if (!ParallelPortControl()) return;
    SetFrequenciesToLoad();
    SetPortAccess(true);
    if (Is40BitChip(s.DDS1Type) && Is40BitChip(s.DDS2Type))
        InitDDS40();
    else if (s.DDS1Type == core::AD9951 && s.DDS2Type == core::AD9951)
        InitAD9951();
}

} // namespace engine
