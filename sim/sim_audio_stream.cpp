/*
 * Turns a device's S-parameters and a sweep's timing into two-channel sample frames. Loading a
 * device fills its table, ConnectDevice reduces that to the two-port the instrument sees, and At
 * reads it at one frequency. MeasuredThrough then applies the error terms, and MeasuredIndex picks
 * the value the measurement channel carries. BuildStreamPlan lays out frame numbers and values,
 * and GenerateFrames renders a range of frames from the plan alone, so chunks need no carried
 * state. AddOutsideSignal must come after BuildStreamPlan, because it reads the point starts and
 * sample rate set there.
 */
#include "sim/sim_audio_stream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>

namespace sim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The angle b is in degrees for "ma" and "db"; a dB value counts as a voltage ratio, so -20
// becomes magnitude 0.1. Every other format is taken as real and imaginary part.
Cx FromPair(const std::string& format, double a, double b) {
    if (format == "ma") return std::polar(a, b * std::numbers::pi / 180);
    if (format == "db") return std::polar(std::pow(10.0, a / 20), b * std::numbers::pi / 180);
    return {a, b};
}

} // namespace

SMatrix DeviceUnderTest::At(double f) const {
    if (Freq.empty()) return Fixed;
    if (f <= Freq.front()) return S.front();
    if (f >= Freq.back()) return S.back();
    // A finite f is strictly inside the table here, so hi is at least 1 and within bounds. With
    // rows at 1 and 3 MHz, f = 1.5 MHz gives hi = 1, lo = 0 and t = 0.25.
    const auto it = std::upper_bound(Freq.begin(), Freq.end(), f);
    const size_t hi = static_cast<size_t>(it - Freq.begin());
    const size_t lo = hi - 1;
    const double t = (f - Freq[lo]) / (Freq[hi] - Freq[lo]);
    SMatrix r;
    // Real and imaginary parts are interpolated, not magnitude and angle: halfway between 1 and -1
    // the result is 0.
    for (size_t i = 0; i < 4; ++i)
        r[i] = S[lo][i] + t * (S[hi][i] - S[lo][i]);
    return r;
}

// Gathers all data numbers in one flat list and cuts it into records afterwards, so a record may
// span several lines. On false dut may hold rows in Freq and Full but none in S, so it must not be
// used.
bool ParseTouchstone(const std::string& text, int ports, DeviceUnderTest& dut, std::string& error) {
    dut = DeviceUnderTest{};
    if (ports < 1 || ports > 3) {
        error = "only 1, 2 or 3 ports";
        return false;
    }
    double unit = 1e9; // GHz unless the option line says otherwise
    std::string format = "ma";
    std::vector<double> numbers;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t bang = line.find('!');
        if (bang != std::string::npos) line.erase(bang);
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (first[0] == '#') {
            // The first option may touch the '#', as in "#hz"; a lone '#' leaves an empty word,
            // which is accepted below. Words that match no branch, such as the 50 after "R", are
            // ignored. Unit and format are applied only after the whole text is read, so the last
            // ones given hold for every record.
            std::string w = first.substr(1);
            do {
                w = Lower(w);
                if (w == "hz")
                    unit = 1;
                else if (w == "khz")
                    unit = 1e3;
                else if (w == "mhz")
                    unit = 1e6;
                else if (w == "ghz")
                    unit = 1e9;
                else if (w == "ri" || w == "ma" || w == "db")
                    format = w;
                else if (w == "s" || w == "r" || w.empty()) {
                } else if (w == "y" || w == "z" || w == "h" || w == "g") {
                    error = "only S-parameter files are supported";
                    return false;
                }
            } while (words >> w);
            continue;
        }
        std::istringstream all(line);
        std::string token;
        while (all >> token) {
            char* end = nullptr;
            const double v = std::strtod(token.c_str(), &end);
            // strtod also takes "nan", "inf" and values beyond the range (as infinity).
            if (end == token.c_str() || *end != '\0' || !std::isfinite(v)) {
                error = "not a number: " + token;
                return false;
            }
            numbers.push_back(v);
        }
    }
    const size_t pairs = static_cast<size_t>(ports * ports);
    // One frequency plus two numbers per parameter: 3, 9 or 19 numbers for 1, 2 or 3 ports.
    const size_t per = 1 + 2 * pairs;
    if (numbers.empty() || numbers.size() % per != 0) {
        error = "incomplete data lines";
        return false;
    }
    dut.Ports = ports;
    for (size_t i = 0; i < numbers.size(); i += per) {
        const double f = numbers[i] * unit;
        // A finite number can still overflow when scaled: 1e300 in GHz becomes infinity.
        if (!std::isfinite(f)) {
            error = "frequency out of range";
            return false;
        }
        // Equal frequencies are refused too, since At divides by the difference of neighbouring
        // rows.
        if (!dut.Freq.empty() && f <= dut.Freq.back()) {
            error = "frequencies not ascending";
            return false;
        }
        std::array<Cx, 9> full{};
        for (size_t k = 0; k < pairs; ++k) {
            const Cx v = FromPair(format, numbers[i + 1 + 2 * k], numbers[i + 2 + 2 * k]);
            // A two-port file lists S11, S21, S12, S22; larger files go row by row.
            size_t row = k / static_cast<size_t>(ports), col = k % static_cast<size_t>(ports);
            // For k = 1 this turns row 0, column 1 into row 1, column 0, so S21 lands in full[3].
            // The stride stays 3 for every port count.
            if (ports == 2) std::swap(row, col);
            full[3 * row + col] = v;
        }
        dut.Freq.push_back(f);
        dut.Full.push_back(full);
    }
    std::string unused;
    // This cannot fail, as ports 1 and 2 are accepted for each port count allowed above, so the
    // message is dropped. It fills S, which At needs as soon as Freq is not empty.
    ConnectDevice(dut, 1, 2, unused);
    return true;
}

bool ParsePortConnection(const std::string& text, int& a, int& b) {
    std::istringstream in(text);
    char comma = 0;
    int x = 0, y = 0;
    // Blanks around the numbers are skipped, so "2 , 1" passes. The results are written only on
    // success, and whether the ports exist is left to ConnectDevice.
    if (!(in >> x >> comma >> y) || comma != ',') return false;
    std::string rest;
    if (in >> rest) return false;
    a = x;
    b = y;
    return true;
}

bool ConnectDevice(DeviceUnderTest& dut, int a, int b, std::string& error) {
    const int ports = dut.Ports == 0 || dut.Ports == 1 ? 3 : dut.Ports;
    if (a < 1 || b < 1 || a > ports || b > ports || a == b) {
        error = "no ports " + std::to_string(a) + "," + std::to_string(b) + " on the device";
        return false;
    }
    if (dut.Ports == 0) return true;
    // S is rebuilt from the untouched Full, so a device can be reconnected any number of times; a
    // refused connection has returned above and leaves the old S in place.
    dut.S.clear();
    for (const auto& full : dut.Full) {
        if (dut.Ports == 1) {
            dut.S.push_back({full[0], Cx(0), Cx(0), full[0]});
            continue;
        }
        const auto s = [&](int i, int j) { return full[static_cast<size_t>(3 * (i - 1) + j - 1)]; };
        // For a = 2, b = 3 this takes full[4], full[7], full[5] and full[8]. Swapping a and b
        // turns the device round.
        dut.S.push_back({s(a, a), s(b, a), s(a, b), s(b, b)});
    }
    return true;
}

bool LoadDeviceUnderTest(const std::string& source, DeviceUnderTest& dut, std::string& error) {
    dut = DeviceUnderTest{};
    // The lowered copy serves only the word and suffix tests; the file is opened under its
    // original spelling, as file names may be case-sensitive.
    const std::string word = Lower(source);
    if (word == "open") {
        dut.Fixed = {Cx(1), Cx(0), Cx(0), Cx(1)};
        return true;
    }
    if (word == "short") {
        dut.Fixed = {Cx(-1), Cx(0), Cx(0), Cx(-1)};
        return true;
    }
    if (word == "load") {
        dut.Fixed = {Cx(0), Cx(0), Cx(0), Cx(0)};
        return true;
    }
    if (word == "thru" || word.empty()) {
        dut.Fixed = {Cx(0), Cx(1), Cx(1), Cx(0)};
        return true;
    }
    std::ifstream file(source, std::ios::binary);
    if (!file) {
        error = "cannot read " + source;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    const int ports = EndsWith(word, ".s1p")   ? 1
                      : EndsWith(word, ".s2p") ? 2
                      : EndsWith(word, ".s3p") ? 3
                                               : 0;
    if (ports == 0) {
        error = "not an s1p, s2p or s3p file: " + source;
        return false;
    }
    return ParseTouchstone(text.str(), ports, dut, error);
}

bool LoadConnectedDevice(DeviceUnderTest& dut, std::string& error) {
    const char* source = std::getenv("ZELK_SIM_DUT");
    if (!LoadDeviceUnderTest(source ? source : "thru", dut, error)) return false;
    const char* ports = std::getenv("ZELK_SIM_PORTS");
    int a = 1, b = 2;
    if (ports && *ports && !ParsePortConnection(ports, a, b)) {
        error = std::string("ZELK_SIM_PORTS is no pair of ports: ") + ports;
        return false;
    }
    // Connecting must follow loading, which resets dut and connects ports 1 and 2.
    return ConnectDevice(dut, a, b, error);
}

ErrorTerms ErrorBoxAt(bool typical, double f) {
    ErrorTerms e;
    if (!typical) return e;
    // Each term a fixed magnitude behind a short line of its own: smooth in frequency and
    // different in every term, as in a real bridge and test set.
    auto term = [f](double mag, double delayNs, double phase0) {
        // The delay turns the phase back in proportion to frequency: 0.5 ns at 1 MHz is 0.0005 of
        // a turn, or 0.18 degrees.
        return std::polar(mag, phase0 - kTwoPi * f * delayNs * 1e-9);
    };
    e.Ed = term(0.04, 0.5, 0.3);
    e.Es = term(0.06, 0.8, -1.1);
    e.Er = term(0.9, 1.2, 0.2);
    e.El = term(0.05, 0.6, 2.0);
    e.Et = term(0.85, 1.5, -0.4);
    e.Ex = term(5e-7, 0.1, 1.0);
    e.EdR = term(0.035, 0.45, -0.7);
    e.EsR = term(0.055, 0.9, 0.9);
    e.ErR = term(0.88, 1.1, -0.3);
    e.ElR = term(0.045, 0.7, -2.2);
    e.EtR = term(0.86, 1.4, 0.5);
    e.ExR = term(4e-7, 0.2, -1.3);
    return e;
}

// The denominators hold the repeated reflections between device and test set; in reverse the
// source match sits at port 2 and the load match at port 1. With default terms both are 1 and S
// comes back unchanged. With only Es = 0.1 and S11 = 0.5, Df is 0.95 and m[0] about 0.526.
SMatrix MeasuredThrough(const ErrorTerms& e, const SMatrix& S) {
    const Cx S11 = S[0], S21 = S[1], S12 = S[2], S22 = S[3];
    const Cx dS = S11 * S22 - S21 * S12;
    const Cx Df = 1.0 - e.Es * S11 - e.El * S22 + e.Es * e.El * dS;
    const Cx Dr = 1.0 - e.ElR * S11 - e.EsR * S22 + e.ElR * e.EsR * dS;
    SMatrix m;
    m[0] = e.Ed + e.Er * (S11 - e.El * dS) / Df;
    m[1] = e.Ex + e.Et * S21 / Df;
    m[2] = e.ExR + e.EtR * S12 / Dr;
    m[3] = e.EdR + e.ErR * (S22 - e.ElR * dS) / Dr;
    return m;
}

SwitchState SwitchFromByte(int b, bool forwardLow, bool reflectionHigh) {
    // With both flags false, byte 2 gives reflection forward and byte 1 transmission reverse.
    return SwitchState{((b & 1) != 0) == reflectionHigh, ((b & 2) != 0) != forwardLow};
}

SwitchState SwitchFromWord(int b, uint32_t settingsWord) {
    return SwitchFromByte(b, (settingsWord & 4) != 0, (settingsWord & 8) != 0);
}

int MeasuredIndex(const SwitchState& s) {
    if (s.Forward) return s.Reflection ? 0 : 1;
    return s.Reflection ? 3 : 2;
}

double MsPerPointOf(const DecodedHeader& h) {
    return h.TimingCode * h.PeriodsPerPoint / 187.5;
}

StreamPlan BuildStreamPlan(const AudioConfig& config, const std::vector<double>& leaveMs,
                           const std::vector<Cx>& values) {
    // Times are rounded from their totals, so rounding errors do not add up. PointStart counts
    // from the sync and EndFrame from the stream's start: at 48000 Hz, 50 ms quiet, a last point
    // at 100 ms and a 200 ms tail give 2400 + 4800 + 9600 = 16800.
    StreamPlan plan;
    plan.Config = config;
    plan.SyncFrame = std::llround(config.QuietMs / 1000 * config.SampleRate);
    for (double t : leaveMs)
        plan.PointStart.push_back(std::llround(t / 1000 * config.SampleRate));
    plan.Value = values;
    // Points without a value get 0 and surplus values are dropped.
    plan.Value.resize(plan.PointStart.size(), Cx(0));
    const int64_t last = plan.PointStart.empty() ? 0 : plan.PointStart.back();
    plan.EndFrame = plan.SyncFrame + last + std::llround(config.TailMs / 1000 * config.SampleRate);
    return plan;
}

void AddOutsideSignal(StreamPlan& plan, const std::vector<double>& offsetHz, double startPhase) {
    const size_t n = plan.PointStart.size();
    plan.OffsetHz = offsetHz;
    // A short list is extended with its last offset, an empty one with 0.
    plan.OffsetHz.resize(n, offsetHz.empty() ? 0.0 : offsetHz.back());
    plan.PhaseAt.assign(n, 0.0);
    // Point 0 plays from the sync on, point k from PointStart[k].
    double phase = std::fmod(startPhase, kTwoPi);
    int64_t begin = 0;
    for (size_t k = 0; k < n; ++k) {
        // Each point's starting phase is the previous one advanced by the previous offset over
        // that point's length, so the tone has no jump at a boundary. At 48000 Hz, 25 Hz over 480
        // frames adds a quarter turn.
        const int64_t start = k == 0 ? 0 : plan.PointStart[k];
        if (k > 0)
            phase =
                std::fmod(phase + kTwoPi * plan.OffsetHz[k - 1] *
                                      static_cast<double>(start - begin) / plan.Config.SampleRate,
                          kTwoPi);
        plan.PhaseAt[k] = phase;
        begin = start;
    }
}

void StoreSample(uint8_t* p, double x, int bits) {
    const int bytes = bits / 8;
    const double full = std::ldexp(1.0, bits - 1);
    // Clamping comes before the cast, because converting an out-of-range double to an integer is
    // undefined. For 16 bits the range is -32768 to 32767.
    const double q = std::clamp(std::nearbyint(x), -full, full - 1);
    const int32_t v = static_cast<int32_t>(q);
    if (bytes == 1) {
        p[0] = static_cast<uint8_t>(v + 128);
        return;
    }
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

void GenerateFrames(const StreamPlan& plan, int64_t first, int count, uint8_t* out) {
    const AudioConfig& c = plan.Config;
    // At least 1, since P is the divisor of the table angles and of t % P.
    const int P = std::max(1, c.SamplesPerPeriod);
    const int bytes = c.Bits / 8;
    // One period of the IF, so that no frame needs a sine of its own.
    std::vector<double> cosT(static_cast<size_t>(P)), sinT(static_cast<size_t>(P));
    for (int i = 0; i < P; ++i) {
        cosT[static_cast<size_t>(i)] = std::cos(kTwoPi * i / P);
        sinT[static_cast<size_t>(i)] = std::sin(kTwoPi * i / P);
    }
    // With the default level of 0.5 at 16 bits, Clip raises the peak from 16384 to 49152, which
    // StoreSample then flattens at full scale.
    const double amplitude = c.Amplitude * std::ldexp(1.0, c.Bits - 1) * (c.Clip ? 3.0 : 1.0);
    auto store = [&](uint8_t* p, double x) { StoreSample(p, x, c.Bits); };

    size_t point = 0;
    for (int n = 0; n < count; ++n) {
        const int64_t k = first + n;
        uint8_t* frame = out + static_cast<size_t>(n) * 2 * bytes;
        double ref = 0, meas = 0;
        if (!c.NoSync && k >= plan.SyncFrame && k < plan.EndFrame) {
            const int64_t t = k - plan.SyncFrame;
            // Point k of the sweep plays from its start on; before the first start the
            // instrument already sits at the first point.
            if (point > 0 && plan.PointStart[point - 1] > t) point = 0;
            while (point < plan.PointStart.size() && plan.PointStart[point] <= t)
                ++point;
            // point counts the starts already reached, so the one playing is one less. With starts
            // 480 and 960, point 0 plays for t from 0 to 959 and point 1 from 960 on.
            const size_t shown = point == 0 ? 0 : point - 1;
            Cx v = plan.Value.empty() ? Cx(0) : plan.Value[std::min(shown, plan.Value.size() - 1)];
            if (shown < plan.OffsetHz.size()) {
                // This must use the same start for point 0 as AddOutsideSignal does, or the phase
                // would jump where point 1 begins.
                const int64_t start = shown == 0 ? 0 : plan.PointStart[shown];
                v = std::polar(1.0, plan.PhaseAt[shown] + kTwoPi * plan.OffsetHz[shown] *
                                                              static_cast<double>(t - start) /
                                                              c.SampleRate);
            }
            // With the local oscillator above the signal the IF carries the conjugate phase.
            if (c.LOInjection > 0) v = std::conj(v);
            // Counting from the sync makes the reference begin at its cosine peak, whatever the
            // length of the quiet part.
            const size_t i = static_cast<size_t>(t % P);
            ref = amplitude * cosT[i];
            // This is the real part of v times the rotating IF phasor: v = 1 repeats the
            // reference, and v = i runs a quarter period ahead of it.
            meas = amplitude * (v.real() * cosT[i] - v.imag() * sinT[i]);
        }
        // Silent frames are stored as well, so the whole buffer is written and 8-bit silence
        // becomes 128, not 0.
        store(frame, c.ReferenceLeft ? ref : meas);
        store(frame + bytes, c.ReferenceLeft ? meas : ref);
    }
}

} // namespace sim
