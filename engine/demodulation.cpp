#include "engine/demodulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

bool DemodulateWindow(const SampleRingView& ring, int64_t start, const DemodParams& p,
                      std::array<core::TComplex, 2>& Res) {
    Res = {};
    const int P = p.SamplesPerPeriod;
    if (!ring.Usable() || P < 1 || p.SinTable == nullptr || p.PeriodsPerPoint < 1) return false;
    const int Q = P / 4;
    const int H = 2 * Q;
    const int N = P * p.PeriodsPerPoint;
    const double* sinTable = p.SinTable;

    // Three correlations per channel against the one-period table; the table indexes run
    // with the frame and wrap at P.
    long double a0 = 0, aQ = 0, aH = 0, b0 = 0, bQ = 0, bH = 0;
    int i0 = 0, iQ = Q % P, iH = H % P;
    const bool overload = ForWindow(ring, start, N, p.OverloadLevel, [&](int, int L, int R) {
        const double s0 = sinTable[i0], sQ = sinTable[iQ], sH = sinTable[iH];
        a0 += static_cast<long double>(L) * s0;
        aQ += static_cast<long double>(L) * sQ;
        aH += static_cast<long double>(L) * sH;
        b0 += static_cast<long double>(R) * s0;
        bQ += static_cast<long double>(R) * sQ;
        bH += static_cast<long double>(R) * sH;
        if (++i0 == P) i0 = 0;
        if (++iQ == P) iQ = 0;
        if (++iH == P) iH = 0;
    });
    a0 /= N;
    aQ /= N;
    aH /= N;
    b0 /= N;
    bQ /= N;
    bH /= N;

    const long double inj = p.LOInjection;
    const long double IL = 2 * aQ, QL = (aH - a0) * -inj;
    const long double IR = 2 * bQ, QR = (bH - b0) * -inj;

    // Refer the window to the common IF phase origin and take off the drift since the first
    // point. The rotation follows the injection side: with the local oscillator above the
    // signal (+1) the IF runs backwards, so the start phase is added back instead of taken
    // off, and the drift changes sign with it.
    int64_t startInPeriod = start % P;
    if (startInPeriod < 0) startInPeriod += P;
    const long double phi =
        2 * std::numbers::pi_v<long double> * startInPeriod / P -
        static_cast<long double>(p.TicksSinceFirstPoint) * static_cast<long double>(p.Delta);
    const long double rho = inj * phi;
    const long double c = std::cos(rho), s = std::sin(rho);
    Res[0] =
        core::Cmplx(static_cast<double>(IL * c - QL * s), static_cast<double>(QL * c + IL * s));
    Res[1] =
        core::Cmplx(static_cast<double>(IR * c - QR * s), static_cast<double>(QR * c + IR * s));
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
