/*
 * Drives two synthesizers and two serial converters by switching single lines of a parallel port.
 * The shadow byte in brixDriver() mirrors the eight data lines: the primitives change bits in it
 * and Write() puts it out whole, so lines a step does not name keep their level. Converter bits
 * come back through the status port at base + 1 and pass through StatusShadow into the results.
 * BrixMeasureAndTune combines both directions, reading a conversion while it loads the next
 * frequency word. With the program's own port, BrixPortStarted must have succeeded before the
 * other operations are used.
 */
#include "engine/brix_port_driver.h"

#include "core/brix_settings.h"
#include "core/debug_log.h"
#include "engine/parallel_port_dds.h"
#include "engine/timing_conversions.h"
#include "platform/parallel_port.h"
#include "platform/perf_counter.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace engine {

namespace {

// kData2 has two uses: it is the second synthesizer's data line under kWordClock and the
// converters' configuration line under kADCClock.
constexpr uint8_t kData2 = 0x01, kData1 = 0x02, kWordClock = 0x04, kUpdate = 0x08, kReset = 0x10,
                  kADCClock = 0x20, kSelect1 = 0x40, kSelect2 = 0x80;

// ADC_Rate 1..10: the five configuration bits, first sent first.
constexpr int kConfigTable[10][5] = {
    {0, 0, 0, 0, 1}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 1}, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 1},
    {0, 0, 1, 1, 0}, {0, 0, 1, 1, 1}, {0, 1, 0, 0, 0}, {0, 1, 0, 0, 1}, {0, 1, 1, 1, 1}};
constexpr double kConvTimeMs[10] = {1, 1, 2, 3, 5, 10, 19, 37, 74, 146};

void ProgramWrite(uint16_t port, uint8_t value) {
    PortWrite(port, value);
}

uint8_t ProgramRead(uint16_t port) {
    uint8_t v = 0;
    PortRead(port, v);
    return v;
}

const BrixPortIO kProgramPort{ProgramWrite, ProgramRead};
// Never null: SetBrixPortIO(nullptr) restores the program's port. A replacement is kept by pointer
// and must outlive its use.
const BrixPortIO* gPort = &kProgramPort;

uint16_t Base() {
    return static_cast<uint16_t>(core::brixSettings().LPTAddress);
}

void Write() {
    gPort->Write(Base(), brixDriver().BrixShadowByte);
}

} // namespace

void BrixWriteControl(uint8_t value) {
    gPort->Write(static_cast<uint16_t>(Base() + 2), value);
}

namespace {

// Two writes, high then low; the line ends low.
void Pulse(uint8_t bit) {
    BrixSetShadowBits(bit);
    Write();
    BrixClearShadowBits(bit);
    Write();
}

// The data goes out while the clock is low and the second write raises the clock, so the data is
// stable at the rising edge. The clock stays high until the next step lowers it, which saves a
// third write per bit.
void Shift(int d1, int d2) {
    BrixClearShadowBits(kData1 | kData2 | kWordClock);
    BrixSetShadowBits(static_cast<uint8_t>((d1 ? kData1 : 0) | (d2 ? kData2 : 0)));
    Write();
    BrixSetShadowBits(kWordClock);
    Write();
}

// One rising edge serves both clocks: it shifts the same bit into both synthesizers and advances
// the converters, whose output is then kept in StatusShadow for BrixShiftInBits.
void ShiftRead(int d) {
    BrixClearShadowBits(kData1 | kData2 | kWordClock | kADCClock);
    BrixSetShadowBits(d ? kData1 | kData2 : 0);
    Write();
    BrixSetShadowBits(kWordClock | kADCClock);
    Write();
    brixDriver().StatusShadow = BrixReadStatusPort();
}

// Milliseconds as performance-counter ticks, rounded.
int64_t MsTicks(double ms) {
    return MsToTicks(ms, platform::QueryPerformanceFrequency());
}

bool ReadConversion(bool Enable, uint8_t NBits, uint32_t& A, uint32_t& B) {
    A = 0;
    B = 0;
    if (!Enable) return true;
    BrixSetSwitchLines(true, true);
    // A timeout only makes the result false; the bits are clocked out and collected all the same.
    const bool ready = BrixWaitADCsReady(1000) == 0;
    for (int i = 0; i < NBits; ++i) {
        BrixADCDataBit(BrixADCConfigBit(i));
        int a = 0, b = 0;
        BrixReadStatusBits(a, b);
        // The highest bit arrives first: 1, 0, 1 gives 5.
        A = A * 2 + static_cast<uint32_t>(a);
        B = B * 2 + static_cast<uint32_t>(b);
    }
    return ready;
}

} // namespace

BrixDriverState& brixDriver() {
    static BrixDriverState s;
    return s;
}

void SetBrixPortIO(const BrixPortIO* io) {
    gPort = io ? io : &kProgramPort;
}

bool BrixPortStarted() {
    if (gPort != &kProgramPort) return true;
    platform::ParallelPort& port = platform::parallelPort();
    const unsigned base = static_cast<unsigned>(core::brixSettings().LPTAddress);
    // Reopened when the configured address has changed, because Base() takes the address from the
    // settings at each access.
    if (!port.Started() || port.Base() != base) {
        if (!port.Open(base)) {
            core::DebugLog("Brix port: " + port.Error());
            return false;
        }
    }
    port.SetDirectAccess(true);
    return true;
}

// ---- pure derivations -----------------------------------------------------------------

uint32_t BrixFrequencyWord(double F, double clockMHz) {
    // The word is F / clock in units of 2^-32, truncated: 25 MHz at a 100 MHz clock gives
    // 0x40000000. Above the clock only the low 32 bits remain, so 125 MHz gives the same word. The
    // test for 2^64 keeps the integer cast defined, and a clock of 0 ends in the result 0.
    const long double w = 4294967296.0L * F / (static_cast<long double>(clockMHz) * 1e6L);
    if (!std::isfinite(static_cast<double>(w)) || w < 0 || w >= 18446744073709551616.0L) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(w) & 0xFFFFFFFFu);
}

uint8_t BrixPhaseByte(double degrees) {
    // Rounds to steps of 11.25 degrees held in the upper five bits: 90 degrees is step 8, byte 64.
    // 355 degrees rounds to step 32, which would be 256, and throws; the negated test also catches
    // NaN.
    const double n = std::nearbyint(degrees / 360.0 * 32.0) * 8.0;
    if (!(n >= 0 && n <= 255)) throw std::out_of_range("Range check error");
    return static_cast<uint8_t>(n);
}

int BrixADCConfigBitFor(int rate, int index) {
    if (rate < 1 || rate > 10) throw std::out_of_range("Range check error");
    // Zero rather than an error, because the callers clock out more bits than the five of the
    // table.
    if (index < 0 || index > 4) return 0;
    return kConfigTable[rate - 1][index];
}

int BrixADCConfigBit(int index) {
    return BrixADCConfigBitFor(core::brixSettings().ADCRate, index);
}

double BrixConvTimeMs(int rate) {
    if (rate < 1 || rate > 10) throw std::out_of_range("Range check error");
    return kConvTimeMs[rate - 1];
}

// ---- bit primitives -------------------------------------------------------------------

void BrixSetShadowBits(uint8_t mask) {
    // Changes the shadow only; the lines follow at the next write.
    brixDriver().BrixShadowByte |= mask;
}

void BrixClearShadowBits(uint8_t mask) {
    brixDriver().BrixShadowByte &= static_cast<uint8_t>(~mask);
}

void BrixShift00() {
    Shift(0, 0);
}
void BrixShift10() {
    Shift(1, 0);
}
void BrixShift01() {
    Shift(0, 1);
}
void BrixShift11() {
    Shift(1, 1);
}
void BrixShiftRead00() {
    ShiftRead(0);
}
void BrixShiftRead11() {
    ShiftRead(1);
}

void BrixDDSUpdatePulse() {
    // The last Shift left the word clock high, so it is lowered before the update pulse.
    BrixClearShadowBits(kWordClock);
    Write();
    Pulse(kUpdate);
}

void BrixSetSwitchLines(bool SelectA, bool SelectB) {
    BrixClearShadowBits(kSelect1 | kSelect2);
    // The select lines are active low: true puts a 0 on the line.
    BrixSetShadowBits(static_cast<uint8_t>((SelectA ? 0 : kSelect1) | (SelectB ? 0 : kSelect2)));
    Write();
}

void BrixLinesIdle() {
    BrixSetShadowBits(kSelect1 | kSelect2);
    BrixClearShadowBits(kADCClock);
    Write();
}

// Leaves kWordClock as it is, so the synthesizers get no clock edge from converter traffic.
void BrixADCDataBit(int b) {
    BrixClearShadowBits(kData2 | kADCClock);
    BrixSetShadowBits(b ? kData2 : 0);
    Write();
    BrixSetShadowBits(kADCClock);
    Write();
}

void BrixClockDataBit(int b) {
    BrixClearShadowBits(kData2 | kADCClock | kWordClock);
    BrixSetShadowBits(b ? kData2 : 0);
    Write();
    // Both lines rise in one write, which ties the frequency change to the first converter clock.
    BrixSetShadowBits(kUpdate | kADCClock);
    Write();
    // Cleared in the shadow only; the line itself falls with the next write.
    BrixClearShadowBits(kUpdate);
}

void BrixADCStrobeLow() {
    BrixClearShadowBits(kADCClock);
    Write();
}

uint8_t BrixReadStatusPort() {
    return gPort->Read(static_cast<uint16_t>(Base() + 1));
}

void BrixReadStatusBits(int& A, int& B) {
    const uint8_t s = BrixReadStatusPort();
    brixDriver().StatusShadow = s;
    A = (s >> 7) & 1;
    // Channel B arrives inverted: status 0x80 reads as A = 1, B = 1, and 0x20 as A = 0, B = 0.
    B = ((s >> 5) & 1) ^ 1;
}

void BrixShiftInBits(uint32_t& A, uint32_t& B) {
    // Takes the bits of the last status read and does not touch the port, so each call needs a
    // fresh read before it.
    const uint8_t s = brixDriver().StatusShadow;
    A = A * 2 + ((s >> 7) & 1u);
    B = B * 2 + (((s >> 5) & 1u) ^ 1u);
}

bool BrixADCsReady(uint8_t mask) {
    // With no detector in the mask nothing is ever ready, and BrixWaitADCsReady runs into its
    // timeout.
    if (mask == 0) return false;
    const uint8_t s = BrixReadStatusPort();
    brixDriver().StatusShadow = s;
    // Ready means a data line at 0: bit 7 clear for A, bit 5 set for the inverted B.
    if ((mask & 1) && (s & 0x80)) return false;
    if ((mask & 2) && !(s & 0x20)) return false;
    return true;
}

// ---- operations -----------------------------------------------------------------------

void BrixWriteDDS(uint8_t Phase1, uint8_t Phase2, double F1, double F2) {
    const double clock = core::brixSettings().Clock;
    const uint32_t w1 = BrixFrequencyWord(F1, clock);
    const uint32_t w2 = BrixFrequencyWord(F2, clock);
    // Both synthesizers are loaded in parallel, lowest bit first: 32 frequency bits, then the 8
    // bits of the phase byte. The new word takes effect with the update pulse.
    for (int k = 0; k < 32; ++k)
        Shift((w1 >> k) & 1, (w2 >> k) & 1);
    for (int k = 0; k < 8; ++k)
        Shift((Phase1 >> k) & 1, (Phase2 >> k) & 1);
    BrixDDSUpdatePulse();
}

void BrixResetDDS() {
    BrixClearShadowBits(kWordClock | kUpdate | kData2 | kData1);
    Pulse(kReset);
    Pulse(kWordClock);
    Pulse(kUpdate);
    BrixClearShadowBits(kData2 | kData1);
    // Forty clocks with both data lines low fill the complete word, 32 + 8 bits, with zeros.
    for (int i = 0; i < 40; ++i)
        Pulse(kWordClock);
    Pulse(kReset);
    Pulse(kUpdate);
    Pulse(kWordClock);
    Pulse(kUpdate);
    BrixClearShadowBits(kData2 | kData1);
    for (int i = 0; i < 40; ++i)
        Pulse(kWordClock);
    Pulse(kUpdate);
}

void BrixStartADCs() {
    BrixSetSwitchLines(true, true);
    // Seven clocks: the five rate bits followed by two zeros.
    for (int i = 0; i < 7; ++i)
        BrixADCDataBit(BrixADCConfigBit(i));
    BrixADCStrobeLow();
    BrixSetSwitchLines(false, false);
}

int BrixWaitADCsReady(int TimeoutMs) {
    const int64_t limit = MsTicks(TimeoutMs);
    const int64_t start = platform::QueryPerformanceCounter();
    const uint8_t mask = brixDriver().BrixDetectorMask;
    for (;;) {
        // Tested before the clock is looked at, so even a timeout of 0 gets one try.
        if (BrixADCsReady(mask)) return 0;
        std::this_thread::yield();
        if (platform::QueryPerformanceCounter() - start > limit) return -1;
    }
}

bool BrixReadADCs(bool Enable, uint8_t NBits, uint32_t& A, uint32_t& B) {
    return ReadConversion(Enable, NBits, A, B);
}

bool BrixReadADCsAlt(bool Enable, uint8_t NBits, uint32_t& A, uint32_t& B) {
    const bool ready = ReadConversion(Enable, NBits, A, B);
    // Without a read the lines must stay as they are; after one, they are released here, unlike in
    // BrixReadADCs.
    if (!Enable) return true;
    BrixADCStrobeLow();
    BrixSetSwitchLines(false, false);
    return ready;
}

// With an empty detector mask it returns true at once and loads no word either. On a timeout the
// word is still loaded, but Det1 and Det2 keep their old values.
bool BrixMeasureAndTune(uint8_t Phase1, uint8_t Phase2, bool WaitSettle, double F, int32_t& Det1,
                        int32_t& Det2) {
    BrixDriverState& d = brixDriver();
    // 1.
    if (d.BrixDetectorMask == 0) return true;
    // 2.
    uint32_t A = 0, B = 0;
    BrixSetSwitchLines(true, true);
    const bool ready = BrixWaitADCsReady(1000) == 0;
    // 3. The first converter clock is the update edge of the word loaded before.
    BrixClockDataBit(BrixADCConfigBit(0));
    // Taken right after the update edge; the settling time counts from here.
    d.DDSUpdateTicks = platform::QueryPerformanceCounter();
    d.StatusShadow = BrixReadStatusPort();
    BrixShiftInBits(A, B);
    // 4.
    for (int i = 1; i <= 5; ++i) {
        BrixADCDataBit(BrixADCConfigBit(i));
        d.StatusShadow = BrixReadStatusPort();
        BrixShiftInBits(A, B);
    }
    // 5. Frequency-word bits that share their clock edge with a converter bit.
    const uint32_t W = BrixFrequencyWord(F, core::brixSettings().Clock);
    // Six converter bits are already in. With 24 bits, 18 remain and share their edges with word
    // bits 0 to 17; the other 14 word bits follow without reading.
    const int shared = d.BrixADCBits < 7 ? 0 : d.BrixADCBits - 6;
    int k = 0;
    for (; k < shared && k < 32; ++k) {
        if ((W >> k) & 1)
            BrixShiftRead11();
        else
            BrixShiftRead00();
        BrixShiftInBits(A, B);
    }
    // 6., 7. The rest of the word and the control bytes; the detectors are released in the
    // shadow once the settling time has passed since the update edge.
    const int64_t settle = MsTicks(core::brixSettings().VNAMinTime);
    bool released = false;
    // Called before each Shift, whose first write then carries the release to the port without an
    // extra write.
    auto check = [&] {
        if (!WaitSettle || released) return;
        if (platform::QueryPerformanceCounter() - d.DDSUpdateTicks > settle) {
            BrixSetShadowBits(kSelect1 | kSelect2);
            BrixClearShadowBits(kADCClock);
            released = true;
        }
    };
    for (; k < 32; ++k) {
        check();
        Shift((W >> k) & 1, (W >> k) & 1);
    }
    // The word stays pending after these bits: no update pulse follows, and the first converter
    // clock of the next call puts it into effect.
    for (int b = 0; b < 8; ++b) {
        check();
        Shift((Phase1 >> b) & 1, (Phase2 >> b) & 1);
    }
    // 8.
    if (ready) {
        d.Det1 = static_cast<int32_t>(A);
        d.Det2 = static_cast<int32_t>(B);
        Det1 = d.Det1;
        Det2 = d.Det2;
    }
    // 9.
    if (WaitSettle && !released) {
        // Reached when shifting took less than the settling time. No Shift follows to carry the
        // release, so BrixLinesIdle writes it.
        while (platform::QueryPerformanceCounter() - d.DDSUpdateTicks <= settle) {
        }
        BrixLinesIdle();
    }
    return ready;
}

int BrixDetectHardware() {
    BrixSetSwitchLines(false, false);
    const uint8_t s0 = BrixReadStatusPort();
    BrixSetSwitchLines(true, true);
    // Gives the selected converters half a second to pull their data lines to the ready level.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint8_t s1 = BrixReadStatusPort();
    BrixSetSwitchLines(false, false);
    return BrixDetectMaskOf(s0, s1);
}

int BrixDetectMaskOf(uint8_t s0, uint8_t s1) {
    int mask = 0;
    // A detector counts as present only if its line follows the selection: s0 = 0x80 and s1 = 0x20
    // give 3, while a line that stays put gives 0.
    if ((s0 & 0x80) && !(s1 & 0x80)) mask |= 1;
    if (!(s0 & 0x20) && (s1 & 0x20)) mask |= 2;
    return mask;
}

} // namespace engine
