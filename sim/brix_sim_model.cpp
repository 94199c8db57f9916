/*
 * Simulates a two-DDS, two-converter analyzer at register level, turning each byte written to the
 * data register into signal edges. WriteData compares the new byte with the last one and passes
 * the edges on: word clocks shift bits into the DDS, an update makes them active, and a
 * converter's release freezes the active word and phases into a logged conversion. ReadStatus
 * changes nothing; it derives both data lines from the stored state and the caller's time, so
 * times must not run backwards. Converters refer to the conversion and read-out logs by index,
 * which ties ClearLog to their state. The rest builds a configuration from environment variables.
 */
#include "sim/brix_sim_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace sim {

namespace {

// The five configuration bits of ADC_Rate 1..10 (first bit sent in bit 4) and the
// conversion time each gives.
struct RateRow {
    unsigned Bits;
    double Ms;
};
constexpr RateRow kRates[10] = {{0x01, 1},  {0x02, 1},  {0x03, 2},  {0x04, 3},  {0x05, 5},
                                {0x06, 10}, {0x07, 19}, {0x08, 37}, {0x09, 74}, {0x0F, 146}};

constexpr uint8_t kDataDDS2 = 0x01, kDataDDS1 = 0x02, kWordClock = 0x04, kUpdate = 0x08,
                  kReset = 0x10, kADCClock = 0x20;
constexpr uint8_t kSelect[2] = {0x40, 0x80};

bool Rising(uint8_t before, uint8_t after, uint8_t bit) {
    return (before & bit) == 0 && (after & bit) != 0;
}

} // namespace

// Only the low five bits are compared. The pointer may be null; otherwise it gets the table
// position plus one, so 0x0F gives rate 10 and 146 ms, and an unlisted pattern gives rate 0.
double BrixRateTimeMs(unsigned bits, int* rate) {
    for (int i = 0; i < 10; ++i) {
        if (kRates[i].Bits == (bits & 0x1F)) {
            if (rate) *rate = i + 1;
            return kRates[i].Ms;
        }
    }
    if (rate) *rate = 0;
    return -1;
}

// Zero maps to 2^29 = 536870912 and 0.5 to 671088640. The clamp is done in double, before the
// cast, so that values from 2 upwards stop at 2^30 - 1 and those below -2 at 0.
uint32_t BrixConversionCode(double v) {
    const double code = std::nearbyint(v * 268435456.0) + 536870912.0;
    return static_cast<uint32_t>(std::clamp(code, 0.0, 1073741823.0));
}

// On failure path is left untouched, which lets the environment reader keep the value already
// there.
bool ParseBrixPath(const std::string& text, int& path) {
    static const char* names[] = {"s11", "s21", "s12", "s22"};
    for (int i = 0; i < 4; ++i) {
        if (text == names[i]) {
            path = i;
            return true;
        }
    }
    if (text == "none") {
        path = -1;
        return true;
    }
    return false;
}

namespace {

std::string EnvText(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

// The whole text must parse as a number: "5x" gives the fallback, just as an unset or empty
// variable does.
double EnvNumber(const char* name, double fallback) {
    const std::string v = EnvText(name, "");
    if (v.empty()) return fallback;
    char* end = nullptr;
    const double x = std::strtod(v.c_str(), &end);
    return end != nullptr && *end == '\0' ? x : fallback;
}

} // namespace

// The paths and the test box flags are written only for usable settings, so c should arrive with
// its defaults in place. With "none" TestBox is not cleared, merely left as it was.
std::vector<std::string> BrixModelConfigFromEnvironment(BrixModelConfig& c) {
    std::vector<std::string> complaints;
    c.ClockHz = EnvNumber("ZELK_SIM_BRIX_CLOCK", 156.25e6);
    c.Amplitude = EnvNumber("ZELK_SIM_BRIX_LEVEL", 0.5);
    if (!ParseBrixPath(EnvText("ZELK_SIM_BRIX_DET1", "s11"), c.Path1))
        complaints.push_back("ZELK_SIM_BRIX_DET1 is not s11, s21, s12, s22 or none");
    if (!ParseBrixPath(EnvText("ZELK_SIM_BRIX_DET2", "s21"), c.Path2))
        complaints.push_back("ZELK_SIM_BRIX_DET2 is not s11, s21, s12, s22 or none");
    c.NeverReady = static_cast<int>(EnvNumber("ZELK_SIM_BRIX_NEVER_READY", 0)) & 3;
    c.NeverReadyFrom = static_cast<int>(EnvNumber("ZELK_SIM_BRIX_NEVER_READY_FROM", 0));
    c.TimeScale = EnvNumber("ZELK_SIM_BRIX_TIME_SCALE", 1);
    const std::string box = EnvText("ZELK_SIM_BRIX_TESTBOX", "none");
    if (box == "normal" || box == "inverted") {
        c.TestBox = true;
        c.TestBoxInverted = box == "inverted";
    } else if (box != "none") {
        complaints.push_back("ZELK_SIM_BRIX_TESTBOX is not none, normal or inverted");
    }
    std::string error;
    if (!LoadConnectedDevice(c.Device, error)) {
        // Stored before the fallback load, because that call is handed the same error string.
        complaints.push_back(error);
        LoadDeviceUnderTest("thru", c.Device, error);
    }
    return complaints;
}

BrixModel::BrixModel() {
    std::string error;
    LoadDeviceUnderTest("thru", config_.Device, error);
    Reset();
}

BrixModel::BrixModel(BrixModelConfig config) {
    Configure(std::move(config));
}

void BrixModel::Configure(BrixModelConfig config) {
    config_ = std::move(config);
    Reset();
}

void BrixModel::Reset() {
    dds_[0] = dds_[1] = BrixDDS{};
    adc_[0] = adc_[1] = ADC{};
    // Both selects start high (inactive). A first write that keeps them high therefore starts no
    // conversion, and one that lowers a select counts as a select edge.
    data_ = 0xC0;
    control_ = 0;
    // Matches a control register of 0 (1 - 0), so a box of normal polarity starts forward and an
    // inverted one starts reversed.
    switchLine_ = 1;
    resets_ = 0;
    serialEntries_ = 0;
    ClearLog();
}

void BrixModel::ClearLog() {
    dataWrites_ = 0;
    conversions_.clear();
    readouts_.clear();
    updates_.clear();
    // The indices point into the vectors just emptied and must go with them. A running conversion
    // keeps its end time, but its result is lost: after the first clock edge the line then reads
    // 1.
    for (ADC& a : adc_) {
        a.Conversion = -1;
        a.Readout = -1;
    }
}

const std::vector<int>& BrixModel::ConfigBits(int detector) const {
    return adc_[detector == 2 ? 1 : 0].Config;
}

double BrixModel::Frequency() const {
    return static_cast<double>(dds_[0].Word) * config_.ClockHz / 4294967296.0;
}

void BrixModel::WriteControl(uint8_t value) {
    control_ = value;
    switchLine_ = 1 - (value & 1); // the port inverts pin 1
}

bool BrixModel::Reverse() const {
    if (!config_.TestBox) return false;
    return switchLine_ == (config_.TestBoxInverted ? 1 : 0);
}

double BrixModel::ConversionValue(int detector, uint32_t word, uint8_t c1, uint8_t c2) const {
    int path = detector == 2 ? config_.Path2 : config_.Path1;
    if (path < 0 || path > 3) return 0;
    // Reverse through the test box the other port is driven; each detector stays at its port:
    // S11 becomes S12, S21 becomes S22 (and the other way round).
    if (Reverse()) path ^= 2;
    // The word is a fraction of the clock in units of 2^-32: 0x40000000 at 156.25 MHz is 39.0625
    // MHz.
    const double f = static_cast<double>(word) * config_.ClockHz / 4294967296.0;
    const Cx s = config_.Device.At(f)[static_cast<size_t>(path)];
    // Dropping the low three bits leaves a phase step of 0..31. Control bytes 0x40 and 0 give 8 *
    // 11.25 = 90 degrees, so a path with arg S = 0 yields a value of about 0.
    const double phi = ((c1 >> 3) - (c2 >> 3)) * 11.25 * std::numbers::pi / 180.0;
    return config_.Amplitude * std::abs(s) * std::cos(std::arg(s) - phi);
}

// The private helpers count detectors from 0, whereas ConfigBits, ConversionValue and the logs use
// 1 and 2.
bool BrixModel::Present(int d) const {
    return (d == 0 ? config_.Path1 : config_.Path2) >= 0;
}

// Converting stays set after the end time; only the comparison with EndNs tells that a conversion
// is over. A hung one stays busy until Reset.
bool BrixModel::Busy(int d, int64_t ns) const {
    const ADC& a = adc_[d];
    return a.Converting && (a.Hung || ns < a.EndNs);
}

bool BrixModel::Line(int d, int64_t ns) const {
    const ADC& a = adc_[d];
    if (!Present(d) || !a.Selected) return true;
    if (Busy(d, ns)) return true;
    if (a.Clocks == 0) return false; // end of conversion
    if (a.Clocks > 31 || a.Conversion < 0) return true;
    const uint32_t code = conversions_[static_cast<size_t>(a.Conversion)].Code;
    // The first edge brings out bit 30 and the 31st bit 0. Bit 31 needs no edge: it is zero in
    // every code and coincides with the end-of-conversion 0 shown before clocking.
    return ((code >> (31 - a.Clocks)) & 1) != 0;
}

void BrixModel::Select(int d, int64_t ns) {
    ADC& a = adc_[d];
    a.Selected = true;
    a.Clocks = 0;
    a.Config.clear();
    (void)ns;
    if (!Present(d)) return;
    BrixReadout r;
    r.Detector = d + 1;
    readouts_.push_back(r);
    a.Readout = static_cast<int>(readouts_.size()) - 1;
}

void BrixModel::Release(int d, int64_t ns) {
    ADC& a = adc_[d];
    a.Selected = false;
    if (!Present(d)) return;
    // A release during a running conversion also leaves the rate alone and logs nothing.
    if (Busy(d, ns)) return; // one runs
    // Bits 0, 1, 1, 1, 1 in order of arrival make 0x0F. With fewer than five bits, or an unknown
    // pattern, the previous rate stays, so RateBits always names a row of the table.
    if (a.Config.size() >= 5) {
        unsigned bits = 0;
        for (size_t i = 0; i < 5; ++i)
            bits = (bits << 1) | static_cast<unsigned>(a.Config[i]);
        if (BrixRateTimeMs(bits) > 0) a.RateBits = static_cast<int>(bits);
    }
    BrixConversion c;
    c.Detector = d + 1;
    c.StartNs = ns;
    c.Word = dds_[0].Word;
    c.Frequency = Frequency();
    c.Phase1 = dds_[0].Control;
    c.Phase2 = dds_[1].Control;
    c.PhiDegrees = ((c.Phase1 >> 3) - (c.Phase2 >> 3)) * 11.25;
    const double ms = BrixRateTimeMs(static_cast<unsigned>(a.RateBits), &c.Rate);
    c.Value = ConversionValue(d + 1, c.Word, c.Phase1, c.Phase2);
    c.Code = BrixConversionCode(c.Value);
    c.WordBitsAtStart = dds_[0].BitsSinceUpdate;
    // Started is compared before it is incremented, so NeverReadyFrom = 0 already catches the
    // detector's first conversion. ClearLog does not restart this count.
    c.Hangs = ((config_.NeverReady >> d) & 1) && a.Started >= config_.NeverReadyFrom;
    a.Started += 1;
    a.Hung = c.Hangs;
    conversions_.push_back(c);
    a.Conversion = static_cast<int>(conversions_.size()) - 1;
    a.Converting = true;
    // Milliseconds become nanoseconds. With a TimeScale of 0 the end equals the start, and Busy is
    // false even at that same instant.
    a.EndNs = ns + static_cast<int64_t>(std::llround(ms * config_.TimeScale * 1e6));
}

void BrixModel::Clock(int d, uint8_t value, int64_t ns) {
    ADC& a = adc_[d];
    if (!a.Selected || !Present(d)) return;
    if (Busy(d, ns)) return; // a busy converter ignores it
    a.Config.push_back(value & kDataDDS2);
    a.Clocks += 1;
    if (a.Readout >= 0) {
        BrixReadout& r = readouts_[static_cast<size_t>(a.Readout)];
        r.Bits = a.Clocks;
        // The read-out is tied to its conversion at the first accepted edge; a select without
        // clocking stays in the log with conversion -1 and 0 bits.
        if (a.Clocks == 1) r.Conversion = a.Conversion;
    }
}

void BrixModel::WordClock() {
    const int bits[2] = {(data_ & kDataDDS1) ? 1 : 0, (data_ & kDataDDS2) ? 1 : 0};
    for (int i = 0; i < 2; ++i) {
        BrixDDS& c = dds_[i];
        if (!c.SerialMode) {
            c.EntryClocked = true;
            continue;
        }
        // Each bit enters at position 39 and moves down, so after 40 edges the first one sits in
        // bit 0. With more edges the oldest bits drop out.
        c.Shift = (c.Shift >> 1) | (static_cast<uint64_t>(bits[i]) << 39);
        c.BitsSinceUpdate += 1;
    }
}

void BrixModel::Update(int64_t ns) {
    bool logged = false;
    BrixUpdate u;
    u.Ns = ns;
    // Taken before the loop, which sets the counter back to zero.
    u.Bits = dds_[0].BitsSinceUpdate;
    for (BrixDDS& c : dds_) {
        // The update that completes serial-mode entry loads no word and is not logged. An update
        // without a preceding word clock leaves the DDS waiting.
        if (!c.SerialMode) {
            if (c.EntryClocked) {
                c.SerialMode = true;
                c.EntryClocked = false;
                c.Shift = 0;
                c.BitsSinceUpdate = 0;
                if (&c == &dds_[0]) serialEntries_ += 1;
            }
            continue;
        }
        // Shift is not cleared here, so a following load of fewer than 40 edges still contains
        // bits of the previous one.
        c.Word = static_cast<uint32_t>(c.Shift & 0xFFFFFFFFu);
        c.Control = static_cast<uint8_t>((c.Shift >> 32) & 0xFF);
        c.BitsSinceUpdate = 0;
        logged = true;
    }
    if (!logged) return;
    u.Word1 = dds_[0].Word;
    u.Word2 = dds_[1].Word;
    u.Control1 = dds_[0].Control;
    u.Control2 = dds_[1].Control;
    updates_.push_back(u);
}

void BrixModel::WriteData(uint8_t value, int64_t ns) {
    const uint8_t before = data_;
    // Must precede the edge handling, since WordClock takes its serial bits from data_.
    data_ = value;
    dataWrites_ += 1;
    if (Rising(before, value, kReset)) {
        for (BrixDDS& c : dds_)
            c = BrixDDS{};
        resets_ += 1;
    }
    // The order matters when one byte carries several edges: a release together with an update
    // samples the old word, and a select together with a converter clock already counts that
    // clock.
    for (int d = 0; d < 2; ++d) {
        if ((before & kSelect[d]) && !(value & kSelect[d])) Select(d, ns);
        if (!(before & kSelect[d]) && (value & kSelect[d])) Release(d, ns);
    }
    if (Rising(before, value, kWordClock)) WordClock();
    if (Rising(before, value, kUpdate)) Update(ns);
    if (Rising(before, value, kADCClock)) {
        for (int d = 0; d < 2; ++d)
            Clock(d, value, ns);
    }
}

// Two idle lines read 0x80, and two selected converters with finished conversions read 0x20 before
// clocking. The other status bits stay 0.
uint8_t BrixModel::ReadStatus(int64_t ns) const {
    uint8_t s = 0;
    if (Line(0, ns)) s |= 0x80;
    if (!Line(1, ns)) s |= 0x20;
    return s;
}

} // namespace sim
