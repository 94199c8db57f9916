#include "engine/demodulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/rounding.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sweep_upload.h"

namespace engine {

int SyncThreshold(int bits) {
    return core::SafeRound(std::ldexp(1.0, bits - 1)) / 10;
}

int OverloadLevelOf(int bits) {
    return static_cast<int>(std::trunc(std::ldexp(1.0, bits - 1) * 0.995));
}

int FindSyncInRing(const SampleRingView& ring, int64_t startSample, int framesInBuffer,
                   bool leftChannel) {
    if (!ring.Usable()) return -1;
    const int threshold = SyncThreshold(ring.Bits);
    for (int i = 0; i <= framesInBuffer - 2; ++i) {
        int L = 0, R = 0;
        RingSamplePair(ring, startSample + i, L, R);
        const int ref = leftChannel ? L : R;
        if (std::abs(ref) > threshold) return i;
    }
    return -1;
}

namespace {

// Ring frame of an absolute frame number.
int64_t RingFrame(const SampleRingView& ring, int64_t index) {
    int64_t f = index % ring.Frames;
    return f < 0 ? f + ring.Frames : f;
}

// Reads count frames from ring frame f on, wrapping at the ring's end, and hands each
// decoded pair to visit. One decoder per width keeps the inner loop free of branches on it.
template <int Bits, typename Visit>
bool ForFrames(const SampleRingView& ring, int64_t f, int count, int overloadLevel, Visit&& visit) {
    constexpr int frameBytes = Bits * 2 / 8;
    bool overload = false;
    int j = 0;
    while (j < count) {
        const int64_t run = std::min<int64_t>(count - j, ring.Frames - f);
        const uint8_t* p = ring.Bytes + f * frameBytes;
        for (int64_t n = 0; n < run; ++n, ++j, p += frameBytes) {
            int L, R;
            if constexpr (Bits == 8) {
                L = static_cast<int>(p[0]) - 128;
                R = static_cast<int>(p[1]) - 128;
            } else if constexpr (Bits == 16) {
                L = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
                R = static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8)));
            } else {
                // Sign-extend the 24-bit values through the top of a 32-bit word.
                L = static_cast<int32_t>(static_cast<uint32_t>(
                        p[0] << 8 | p[1] << 16 | static_cast<uint32_t>(p[2]) << 24)) >>
                    8;
                R = static_cast<int32_t>(static_cast<uint32_t>(
                        p[3] << 8 | p[4] << 16 | static_cast<uint32_t>(p[5]) << 24)) >>
                    8;
            }
            if (L > overloadLevel || L < -overloadLevel || R > overloadLevel || R < -overloadLevel)
                overload = true;
            visit(j, L, R);
        }
        f = 0;
    }
    return overload;
}

template <typename Visit>
bool ForWindow(const SampleRingView& ring, int64_t start, int count, int overloadLevel,
               Visit&& visit) {
    const int64_t f = RingFrame(ring, start);
    switch (ring.Bits) {
    case 8:
        return ForFrames<8>(ring, f, count, overloadLevel, visit);
    case 16:
        return ForFrames<16>(ring, f, count, overloadLevel, visit);
    default:
        return ForFrames<24>(ring, f, count, overloadLevel, visit);
    }
}

} // namespace

namespace {

// The frames of a window folded onto one period: Sum[2b] and Sum[2b + 1] are the sums of the
// left and the right samples of every frame at position b of its period (the window's first
// frame is at position 0). The sums are exact integers, so the correlations that follow need
// one product per position instead of one per frame.
//
// The window runs through the ring in pieces that stay within one period and one stretch of
// the ring; each piece adds its samples to a contiguous stretch of 32-bit partial sums, a loop
// the compiler vectorises. The partial sums go into the 64-bit sums before they could
// overflow.
struct FoldedWindow {
    std::vector<int64_t> Sum;   // 2 P
    std::vector<int32_t> Parts; // 2 P partial sums
    int Max = 0;                // the largest and smallest sample of either channel
    int Min = 0;
};

// One fold per thread, its buffers kept from window to window.
FoldedWindow& ThreadFold() {
    thread_local FoldedWindow w;
    return w;
}

// Samples of width Bits at sample index t from p.
template <int Bits> [[gnu::always_inline]] inline int SampleAt(const uint8_t* p, int t) {
    if constexpr (Bits == 8) {
        return static_cast<int>(p[t]) - 128;
    } else if constexpr (Bits == 16) {
        const uint8_t* q = p + 2 * t;
        return static_cast<int16_t>(static_cast<uint16_t>(q[0] | q[1] << 8));
    } else {
        // Sign-extend the 24-bit value through the top of a 32-bit word.
        const uint8_t* q = p + 3 * t;
        return static_cast<int32_t>(static_cast<uint32_t>(q[0] << 8 | q[1] << 16 |
                                                          static_cast<uint32_t>(q[2]) << 24)) >>
               8;
    }
}

// Adds `count` samples from p to acc, keeping the extremes.
template <int Bits>
[[gnu::always_inline]] inline void
AddSamplesOf(const uint8_t* p, int count, int32_t* __restrict acc, int& maxSample, int& minSample) {
    int mx = maxSample, mn = minSample;
    for (int t = 0; t < count; ++t) {
        const int v = SampleAt<Bits>(p, t);
        acc[t] += v;
        mx = v > mx ? v : mx;
        mn = v < mn ? v : mn;
    }
    maxSample = mx;
    minSample = mn;
}

// One loop per width, each compiled twice: for the processors with AVX2 and for all others,
// the right one chosen when the program loads. The three-byte samples need byte shuffles
// that the baseline instruction set lacks, so only the wider sets vectorise them.
#define ZELK_ADD_SAMPLES(Bits)                                                                     \
    [[gnu::target_clones("avx2", "default")]] void AddSamples##Bits(                               \
        const uint8_t* p, int count, int32_t* __restrict acc, int& maxSample, int& minSample) {    \
        AddSamplesOf<Bits>(p, count, acc, maxSample, minSample);                                   \
    }
ZELK_ADD_SAMPLES(8)
ZELK_ADD_SAMPLES(16)
ZELK_ADD_SAMPLES(24)
#undef ZELK_ADD_SAMPLES

template <int Bits>
void AddSamples(const uint8_t* p, int count, int32_t* acc, int& maxSample, int& minSample) {
    if constexpr (Bits == 8)
        AddSamples8(p, count, acc, maxSample, minSample);
    else if constexpr (Bits == 16)
        AddSamples16(p, count, acc, maxSample, minSample);
    else
        AddSamples24(p, count, acc, maxSample, minSample);
}

template <int Bits>
void FoldFrames(const SampleRingView& ring, int64_t f, int count, int P, FoldedWindow& w) {
    constexpr int frameBytes = Bits * 2 / 8;
    // Periods whose samples fit a 32-bit partial sum: 2^31 / 2^(Bits - 1), less one.
    constexpr int64_t kPeriodsPerFlush = (int64_t{1} << (32 - Bits)) - 1;
    std::vector<int32_t>& acc = w.Parts;
    acc.assign(static_cast<size_t>(2 * P), 0);
    w.Sum.assign(static_cast<size_t>(2 * P), 0);
    w.Max = 0;
    w.Min = 0;
    auto flush = [&] {
        for (size_t k = 0; k < acc.size(); ++k) {
            w.Sum[k] += acc[k];
            acc[k] = 0;
        }
    };
    int b = 0;           // position in the period of the next frame
    int64_t periods = 0; // periods since the last flush
    int j = 0;
    while (j < count) {
        const int run = static_cast<int>(
            std::min<int64_t>({int64_t{count} - j, ring.Frames - f, int64_t{P} - b}));
        AddSamples<Bits>(ring.Bytes + f * frameBytes, 2 * run, acc.data() + 2 * b, w.Max, w.Min);
        j += run;
        f += run;
        if (f == ring.Frames) f = 0;
        b += run;
        if (b == P) {
            b = 0;
            if (++periods == kPeriodsPerFlush) {
                flush();
                periods = 0;
            }
        }
    }
    flush();
}

} // namespace

bool DemodulateWindow(const SampleRingView& ring, int64_t start, const DemodParams& p,
                      std::array<core::TComplex, 2>& Res) {
    Res = {};
    const int P = p.SamplesPerPeriod;
    if (!ring.Usable() || P < 1 || p.SinTable == nullptr || p.PeriodsPerPoint < 1) return false;
    const int Q = P / 4;
    const int H = 2 * Q;
    const int N = P * p.PeriodsPerPoint;
    const double* sinTable = p.SinTable;

    FoldedWindow& w = ThreadFold();
    const int64_t f = RingFrame(ring, start);
    switch (ring.Bits) {
    case 8:
        FoldFrames<8>(ring, f, N, P, w);
        break;
    case 16:
        FoldFrames<16>(ring, f, N, P, w);
        break;
    default:
        FoldFrames<24>(ring, f, N, P, w);
        break;
    }
    const bool overload = w.Max > p.OverloadLevel || w.Min < -p.OverloadLevel;

    // Three correlations per channel against the one-period table: the frame at position k
    // meets sin(k), sin(k + Q) and sin(k + H), the table indexes wrapping at P. Both channels
    // run in the two lanes of one vector, even and odd positions apart.
    using Pair = double __attribute__((vector_size(16)));
    Pair x0[2] = {}, xQ[2] = {}, xH[2] = {};
    int kQ = Q % P, kH = H % P;
    for (int k = 0; k < P; ++k) {
        const Pair v = {static_cast<double>(w.Sum[static_cast<size_t>(2 * k)]),
                        static_cast<double>(w.Sum[static_cast<size_t>(2 * k + 1)])};
        const int lane = k & 1;
        x0[lane] += v * sinTable[k];
        xQ[lane] += v * sinTable[kQ];
        xH[lane] += v * sinTable[kH];
        if (++kQ == P) kQ = 0;
        if (++kH == P) kH = 0;
    }
    const Pair c0 = (x0[0] + x0[1]) / N, cQ = (xQ[0] + xQ[1]) / N, cH = (xH[0] + xH[1]) / N;
    const double a0 = c0[0], aQ = cQ[0], aH = cH[0];
    const double b0 = c0[1], bQ = cQ[1], bH = cH[1];

    const double inj = p.LOInjection;
    const double IL = 2 * aQ, QL = (aH - a0) * -inj;
    const double IR = 2 * bQ, QR = (bH - b0) * -inj;

    // Refer the window to the common IF phase origin and take off the drift since the first
    // point. The rotation follows the injection side: with the local oscillator above the
    // signal (+1) the IF runs backwards, so the start phase is added back instead of taken
    // off, and the drift changes sign with it.
    int64_t startInPeriod = start % P;
    if (startInPeriod < 0) startInPeriod += P;
    const double phi = 2 * std::numbers::pi * static_cast<double>(startInPeriod) / P -
                       static_cast<double>(p.TicksSinceFirstPoint) * p.Delta;
    const double rho = inj * phi;
    const double c = std::cos(rho), s = std::sin(rho);
    Res[0] = core::Cmplx(IL * c - QL * s, QL * c + IL * s);
    Res[1] = core::Cmplx(IR * c - QR * s, QR * c + IR * s);
    return overload;
}

bool MeasureWindowLevel(const SampleRingView& ring, int64_t start, int windowFrames,
                        int overloadLevel, std::array<core::TComplex, 2>& Res) {
    Res = {};
    if (!ring.Usable() || windowFrames < 1) return false;
    long double sl = 0, sr = 0;
    const bool overload =
        ForWindow(ring, start, windowFrames, overloadLevel, [&](int, int L, int R) {
            sl += static_cast<long double>(L) * L;
            sr += static_cast<long double>(R) * R;
        });
    Res[0] = core::Cmplx(static_cast<double>(std::sqrt(sl / windowFrames)), 0.0);
    Res[1] = core::Cmplx(static_cast<double>(std::sqrt(sr / windowFrames)), 0.0);
    return overload;
}

core::TComplex ChannelRatio(const std::array<core::TComplex, 2>& Res, bool leftChannel,
                            bool noRef) {
    const core::TComplex one = core::Cmplx(1, 0);
    core::TComplex ratio;
    if (leftChannel)
        core::CDiv(Res[1], noRef ? one : Res[0], ratio);
    else
        core::CDiv(Res[0], noRef ? one : Res[1], ratio);
    return ratio;
}

core::TComplex MeasurementLevel(const std::array<core::TComplex, 2>& Res, bool leftChannel) {
    return leftChannel ? Res[1] : Res[0];
}

// --- The running sweep ---

namespace {

void NoteOverload(bool overload, std::string_view text) {
    if (!overload) return;
    SweepAnalysis& a = sweepAnalysis();
    if (!a.OverloadFlag) core::StatisticsLog(text);
    a.OverloadFlag = true;
}

DemodParams ParamsFor(int point, int overloadLevel) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const SweepAnalysis& a = sweepAnalysis();
    DemodParams p;
    p.SamplesPerPeriod = s.SamplesPerPeriod;
    p.PeriodsPerPoint = a.PeriodsPerPoint;
    p.SinTable = static_cast<int>(s.SinTable.size()) >= s.SamplesPerPeriod && s.SamplesPerPeriod > 0
                     ? s.SinTable.data()
                     : nullptr;
    p.LOInjection = s.LOInjection;
    p.Delta = s.Delta;
    const auto& times = sweepUpload().PointTimeTable;
    if (point >= 0 && static_cast<size_t>(point) < times.size())
        p.TicksSinceFirstPoint = times[static_cast<size_t>(point)] - times[0];
    p.OverloadLevel = overloadLevel;
    return p;
}

} // namespace

int FindSync(int StartSample) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    return FindSyncInRing(MainRingView(), StartSample, s.SamplesPerBuffer, s.LeftChannel);
}

int FindAuxSync(int StartSample) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    return FindSyncInRing(AuxRingView(), StartSample, s.SamplesPerBuffer, s.AuxLeftChannel);
}

void DemodulatePoint(int StartSample, std::array<core::TComplex, 2>& Res) {
    const SweepAnalysis& a = sweepAnalysis();
    NoteOverload(DemodulateWindow(MainRingView(), StartSample,
                                  ParamsFor(measurement().CurrentPoint, a.OverloadLevel), Res),
                 "Overload");
}

void DemodulateAuxPoint(int StartSample, std::array<core::TComplex, 2>& Res) {
    const SweepAnalysis& a = sweepAnalysis();
    NoteOverload(DemodulateWindow(AuxRingView(), StartSample,
                                  ParamsFor(a.AuxCurrentPoint, a.AuxOverloadLevel), Res),
                 "AuxOverload");
}

void MeasureLevel(int StartSample, std::array<core::TComplex, 2>& Res) {
    const SweepAnalysis& a = sweepAnalysis();
    const int n = core::instrumentSettings().SamplesPerPeriod * a.PeriodsPerPoint;
    NoteOverload(MeasureWindowLevel(MainRingView(), StartSample, n, a.OverloadLevel, Res),
                 "Overload");
}

void MeasureAuxLevel(int StartSample, std::array<core::TComplex, 2>& Res) {
    const SweepAnalysis& a = sweepAnalysis();
    const int n = core::instrumentSettings().SamplesPerPeriod * a.PeriodsPerPoint;
    NoteOverload(MeasureWindowLevel(AuxRingView(), StartSample, n, a.AuxOverloadLevel, Res),
                 "AuxOverload");
}

} // namespace engine
