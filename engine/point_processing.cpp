/*
 * Turns the sample frames received during a sweep into calibrated complex values, one per
 * frequency point. The analysis loops advance a point counter for as long as a point's sample
 * window has fully arrived, demodulate that window, and hand the result to a processing function
 * that stores the raw value, corrects it and writes the displayed block. With a second audio
 * device each loop only parks its raw readings, and points are processed once both devices have
 * delivered them. Counters, sweep direction and calibration direction are shared state, so
 * ResetPointAnalysis has to run before the loops work on a new sweep.
 */
#include "engine/point_processing.h"

#include <algorithm>
#include <exception>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "calibration/port_extension.h"
#include "core/brix_settings.h"
#include "core/debug_log.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/program_state.h"
#include "core/rounding.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_timer.h"
#include "engine/sample_rings.h"
#include "engine/sweep_control.h"
#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"

namespace engine {

using core::TComplex;

// The function-local static is built on first use, and callers share that one object by reference.
SweepAnalysis& sweepAnalysis() {
    static SweepAnalysis state;
    return state;
}

// LastPoint is an inclusive index: 201 points give 200, and 0 points give -1, so the loops, which
// run while the counter is <= LastPoint, do nothing.
void ResetPointAnalysis(int nPoints) {
    SweepAnalysis& a = sweepAnalysis();
    MeasurementData& m = measurement();
    m.CurrentPoint = 0;
    m.LastPoint = nPoints - 1;
    a.AuxCurrentPoint = 0;
    a.AuxMergedPoint = 0;
    a.OverloadFlag = false;
}

namespace {

using core::cx::Div;
using core::cx::Mul;
using core::cx::Sub;

// The view is filled first because FrameBytes depends on the sample width. It is then emptied if
// the buffer holds fewer bytes than the ring's frame count needs, so a reader never gets a frame
// count larger than its memory. The size_t cast keeps the product from overflowing int.
SampleRingView ViewOf(const TCapBuffer& ring, int bits) {
    SampleRingView v{ring.data(), bits, RingFrames()};
    if (v.Frames <= 0 || ring.size() < static_cast<size_t>(v.Frames) * v.FrameBytes()) v = {};
    return v;
}

} // namespace

SampleRingView MainRingView() {
    return ViewOf(sampleRings().MainSampleRing, core::instrumentSettings().Resolution);
}

SampleRingView AuxRingView() {
    return ViewOf(sampleRings().AuxSampleRing, core::instrumentSettings().AuxResolution);
}

namespace {

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
bool Sized(const core::TComplexArray& a, int i) {
    return i >= 0 && static_cast<size_t>(i) < a.size();
}

// A missing element reads as zero, so callers for whom zero would be a wrong answer must test with
// Sized first.
TComplex At(const core::TComplexArray& a, int i) {
    return Sized(a, i) ? a[static_cast<size_t>(i)] : TComplex{};
}

void Put(core::TComplexArray& a, int i, const TComplex& v) {
    if (Sized(a, i)) a[static_cast<size_t>(i)] = v;
}

// DataSpaces holds blocks of NPoints values one after another: with 201 points, block 1 point 5
// lands at 1 * 201 + 5 = 206. The range check on i matters because index 201 of block 0 would
// otherwise overwrite the first value of block 1.
void PutBlock(int block, int i, const TComplex& v) {
    MeasurementData& m = measurement();
    if (i < 0 || i >= m.NPoints) return;
    const size_t at = static_cast<size_t>(block) * static_cast<size_t>(m.NPoints) + i;
    if (at < m.DataSpaces.size()) m.DataSpaces[at] = v;
}

constexpr TComplex kOne{1.0, 0.0};
constexpr TComplex kZero{0.0, 0.0};

// Negative kinds are the other analyzers; plug-ins are numbered from -2 downwards.
bool OwnInstrument() {
    return core::instrumentSettings().InstrumentKind >= 0;
}

// Requires every bit of the set, so a partly measured set of standards does not count.
bool HasReflectionSet(int bits) {
    return (bits & calibration::kCalReflectionSet) == calibration::kCalReflectionSet;
}

bool ReflTermsSized(const calibration::CalibrationData& c, int k, int i) {
    return Sized(c.ReflTermA[k], i) && Sized(c.ReflTermB[k], i) && Sized(c.ReflTermC[k], i);
}

// The one-port correction of M with the terms of slot k (CalDirection set around the call).
TComplex CorrectWithSlot(const TComplex& M, int i, int k) {
    calibration::CalibrationData& c = calibration::cal();
    // Without terms for this point the value goes back uncorrected.
    if (!ReflTermsSized(c, k, i)) return M;
    const int saved = c.CalDirection;
    c.CalDirection = k;
    TComplex G;
    calibration::CorrectReflectionValue(M, i, G);
    c.CalDirection = saved;
    return G;
}

// The standards a transmission scheme reads at point i are all there.
bool SchemeDataSized(const calibration::CalibrationData& c, int s, int k, int i) {
    // Slots k and k + 1 form a pair, and each scheme reads at most one isolation and one thru from
    // it. Scheme 5 with k = 2, for example, needs isolation 2 and thru 3. A scheme outside 1 to 8
    // needs no standards here.
    switch (s) {
    case 1:
        return Sized(c.CalIsolation[k + 1], i);
    case 2:
        return Sized(c.CalThru[k + 1], i);
    case 3:
        return Sized(c.CalIsolation[k + 1], i) && Sized(c.CalThru[k + 1], i);
    case 4:
        return Sized(c.CalIsolation[k], i);
    case 5:
        return Sized(c.CalIsolation[k], i) && Sized(c.CalThru[k + 1], i);
    case 6:
        return Sized(c.CalThru[k], i);
    case 7:
        return Sized(c.CalIsolation[k + 1], i) && Sized(c.CalThru[k], i);
    case 8:
        return Sized(c.CalIsolation[k], i) && Sized(c.CalThru[k], i);
    default:
        return true;
    }
}

// Response correction by the scheme of the current calibration path: C is the normalised
// value, the result true when it is still to be multiplied by the thru model.
bool ResponseCorrect(const TComplex& V, int p, TComplex& C) {
    const calibration::CalibrationData& c = calibration::cal();
    const int k = c.CalDirection;
    // Dividing by 2 maps directions 0 and 1 to the first scheme and 2 to the second. The limit of
    // 2 also keeps the k + 1 lookups within slot 3.
    const int s = k >= 0 && k <= 2 ? c.CalScheme[static_cast<size_t>(k / 2)] : 0;
    // With a bad direction or missing standards the value passes through unchanged, and false
    // keeps the caller from applying the thru model.
    if (k < 0 || k > 2 || !SchemeDataSized(c, s, k, p)) {
        C = V;
        return false;
    }
    // All four standards are passed whatever the scheme; those it does not use may be absent and
    // then arrive as zero.
    return calibration::NormalizeByScheme(s, V, At(c.CalIsolation[k], p),
                                          At(c.CalIsolation[k + 1], p), At(c.CalThru[k], p),
                                          At(c.CalThru[k + 1], p), C);
}

// Enhanced response with the terms of slot `slot`: the first matching variant replaces M.
bool EnhancedResponse(int slot, int p, const TComplex& C, TComplex& M) {
    const calibration::CalibrationData& c = calibration::cal();
    const int bits = c.CalActive[static_cast<size_t>(slot)];
    const bool matchMeasured = (bits & calibration::kCalThruMatchBit) != 0;
    const int opt = c.CalOptDisplay;
    // The two variants exclude each other. Display option 1 takes the ideal match even if a thru
    // match was measured. From option 2 on, a measured match selects the second variant, and
    // without one the ideal match is the fallback. Option 0 selects neither.
    const bool idealMatch = HasReflectionSet(bits) && (opt == 1 || (opt >= 2 && !matchMeasured));
    const bool withMatch = opt >= 2 && matchMeasured;
    if (!idealMatch && !withMatch) return false;
    if (!ReflTermsSized(c, slot, p)) return false;
    if (withMatch && !Sized(c.CalThruMatch[slot], p)) return false;

    const MeasurementData& m = measurement();
    // The reflection reading of the same sweep direction must already be in RawData, because the
    // mismatch is worked out from it.
    const TComplex gamma = CorrectWithSlot(At(m.RawData[sweepControl().SweepDir + 1], p), p, slot);
    TComplex es, thru;
    calibration::SourceMatchTerm(p, slot, es);
    // With gamma = 0.5 and es = 0.1 the factor is 1 - 0.05 = 0.95.
    const TComplex mismatch = Sub(kOne, Mul(gamma, es));
    if (idealMatch) {
        calibration::CorrectForThruStandard(es, kZero, p, thru);
        M = Mul(Mul(C, mismatch), thru);
    } else {
        TComplex el;
        calibration::CorrectThruMatchPoint(p, slot, el);
        calibration::CorrectForThruStandard(es, el, p, thru);
        // The full form is C * (1 - gamma * es) / (1 - es * el) * thru. The ideal variant takes el
        // as zero, which makes the divisor 1, so it leaves the division out.
        M = Mul(Div(Mul(C, mismatch), Sub(kOne, Mul(es, el))), thru);
    }
    return true;
}

// The quotient of the raw readings in slots 2 and 0 is treated as a reflection: it is kept as raw
// slot 1 and corrected with the loaded calibration, else with the master calibration's terms in
// slot 1, else not at all. CalDirection stays 0 until the block is written and then gets its
// former value back.
void ProcessRFIV(int p) {
    MeasurementData& m = measurement();
    calibration::CalibrationData& c = calibration::cal();
    TComplex M = Div(At(m.RawData[2], p), At(m.RawData[0], p));
    Put(m.RawData[1], p, M);
    const int saved = c.CalDirection;
    c.CalDirection = 0;
    if (HasReflectionSet(c.CalActive[0]))
        M = CorrectWithSlot(M, p, 0);
    else if (c.MasterCalLoaded && HasReflectionSet(c.MasterCalActive[0]))
        M = CorrectWithSlot(M, p, 1);
    Put(m.CalibratedS[1], p, M);
    PutBlock(1, p, calibration::PortExtRotate(M, p, calibration::kPortExtRefl1));
    c.CalDirection = saved;
}

// Tells whether this transmission reading completes the data for a full correction. One device
// needs mask 7 (1 + 2 + 4) done with 8 or more remaining. Two devices deliver a pair per sweep, so
// 3 done with 4 or more remaining is enough. Mask 15 means that all four exist already. Kinds
// below -1 get false.
bool FullTwoPortForTransmission() {
    const calibration::CalibrationData& c = calibration::cal();
    if (!sweepControl().TwoPortCalReady || c.CalOptDisplay < 3) return false;
    const int kind = core::instrumentSettings().InstrumentKind;
    if (kind >= 0) {
        return (sweepControl().DoneMask == 7 && sweepControl().RemainingMask >= 8) ||
               (sweepControl().DoneMask == 3 && sweepControl().RemainingMask >= 4 &&
                core::instrumentSettings().AuxAudioAvailable) ||
               sweepControl().DoneMask == 15;
    }
    return kind == -1 && sweepControl().DoneMask >= 3 && sweepControl().RemainingMask >= 4;
}

// Without a second device only a complete mask of 15 passes; with one, the second pair of a sweep
// that began with more than mask 3 does too.
bool FullTwoPortForReflection() {
    const calibration::CalibrationData& c = calibration::cal();
    if (!sweepControl().TwoPortCalReady || c.CalOptDisplay < 3) return false;
    return sweepControl().DoneMask == 15 ||
           (sweepControl().DoneMask == 3 && sweepControl().InitialMask > 3 &&
            core::instrumentSettings().AuxAudioAvailable);
}

// While an analysis pass runs, the full two-port correction of its points waits, and then
// runs over each run of consecutive points at once: a point's correction reads nothing but
// that point's values and the calibration, which the pass does not change. A point whose
// values the pass is about to change again is corrected first, and so is every waiting point
// before a point is processed otherwise, so everything happens in the order of the points.
struct DeferredCorrection {
    // The waiting run is First to First + Count - 1; First has no meaning while Count is 0.
    bool Active = false;
    int First = 0;
    int Count = 0;
};

DeferredCorrection& deferred() {
    static DeferredCorrection d;
    return d;
}

void CorrectWaitingPoints() {
    DeferredCorrection& d = deferred();
    if (d.Count == 0) return;
    const int first = d.First, count = d.Count;
    // Cleared before the work starts, so a run whose correction throws is not left waiting to be
    // tried again.
    d.Count = 0;
    // The whole run is corrected before the port extension is applied point by point.
    calibration::CorrectPointsTwoPort(first, count);
    for (int p = first; p < first + count; ++p)
        calibration::ApplyPortExtensionToPoint(p);
}

// The full correction and the port extension of point p, now or with its run.
void CorrectFully(int p) {
    DeferredCorrection& d = deferred();
    if (!d.Active) {
        calibration::CorrectPointTwoPort(p);
        calibration::ApplyPortExtensionToPoint(p);
        return;
    }
    constexpr int kLongestRun = 1024;
    // Only the next consecutive point joins a run. With points 10 to 14 waiting, point 15 extends
    // it, while point 17 has 10 to 14 corrected first and starts a new run. The length cap limits
    // how many points can wait at once.
    if (d.Count > 0 && (p != d.First + d.Count || d.Count == kLongestRun)) CorrectWaitingPoints();
    if (d.Count == 0) d.First = p;
    ++d.Count;
}

// Before point p is processed: waiting points go first unless p joins them as a full one.
void BeforeProcessing(int p, bool full) {
    const DeferredCorrection& d = deferred();
    if (d.Count == 0) return;
    // With 10 to 14 waiting, a full point 15 leaves them alone. A full point 12 flushes them,
    // because its stored raw value is about to be replaced, and a point that is not full flushes
    // them whatever its number.
    const bool waiting = p >= d.First && p < d.First + d.Count;
    if (waiting || !full) CorrectWaitingPoints();
}

// One analysis pass: corrections wait within it and are done when it ends (the outermost
// pass, when the loops call each other).
class AnalysisPass {
public:
    // outer_ has to read Active before the body sets it. A nested pass finds it already true and
    // leaves the flush to the outer one.
    AnalysisPass() : outer_(!deferred().Active), exceptions_(std::uncaught_exceptions()) {
        deferred().Active = true;
    }
    // Destructors are noexcept by default, so without noexcept(false) an exception from the final
    // correction would end the program.
    ~AnalysisPass() noexcept(false) {
        if (!outer_) return;
        deferred().Active = false;
        // Comparing with the count taken at construction, not with zero, gives the right answer
        // even for a pass created while another exception is already unwinding.
        if (std::uncaught_exceptions() > exceptions_) {
            // Leaving by an exception: the waiting points are still corrected, and a fault of
            // their own does not replace the one on its way.
            try {
                CorrectWaitingPoints();
            } catch (...) {
                deferred().Count = 0;
            }
            return;
        }
        CorrectWaitingPoints();
    }
    AnalysisPass(const AnalysisPass&) = delete;
    AnalysisPass& operator=(const AnalysisPass&) = delete;

private:
    bool outer_;
    int exceptions_;
};

void MergeDevices() {
    SweepAnalysis& a = sweepAnalysis();
    const MeasurementData& m = measurement();
    // A point is ready only when both devices have passed it. With the main counter at 12, the aux
    // counter at 9 and 7 merged, points 7 and 8 are processed now.
    const int upTo = std::min(m.CurrentPoint, a.AuxCurrentPoint);
    while (a.AuxMergedPoint < upTo) {
        const int p = a.AuxMergedPoint;
        ProcessReflectionPoint(p, At(m.RawData[sweepControl().SweepDir + 1], p));
        ProcessTransmissionPoint(p, At(m.RawData[sweepControl().SweepDir], p));
        a.AuxMergedPoint += 1;
    }
    if (core::debugLog().DebugLevel >= 15)
        core::DebugLog(core::Format("============ Total=%d   Ana=%d   Aux=%d",
                                    {a.AuxMergedPoint, m.CurrentPoint, a.AuxCurrentPoint}));
}

// Frames in one point's window: 48 samples per period over 10 periods give 480.
int WindowFrames() {
    return core::instrumentSettings().SamplesPerPeriod * sweepAnalysis().PeriodsPerPoint;
}

bool ParallelPortControl() {
    return core::instrumentSettings().ControlMode < 2;
}

// Window start of point p with the given delay; false when the point has no time stamp.
bool WindowStartOf(int p, int64_t delay, int64_t& start) {
    const auto& times = sweepUpload().PointTimeTable;
    if (p < 0 || static_cast<size_t>(p) >= times.size()) return false;
    // The time stamp in ticks becomes a sample position, to which the common offset and the
    // device's own delay are added: 1000 + 20 + 300 gives 1320. When the function returns false,
    // start is left as it was.
    start = static_cast<int64_t>(TicksToSamples(times[static_cast<size_t>(p)])) +
            sweepAnalysis().PointOffset + delay;
    return true;
}

// Window start of point p of the main (aux) device, true only when its whole window of n
// frames has been received.
bool MainWindowComplete(int p, int n, int64_t& start) {
    // The comparison is strict: a window starting at 1000 with 480 frames needs at least 1481
    // received.
    return WindowStartOf(p, sweepAnalysis().AudioDelay, start) &&
           start + n < sampleRings().SamplesReceived;
}

// The aux device has its own delay and its own frame count, so the two devices can be at different
// points at the same moment.
bool AuxWindowComplete(int p, int n, int64_t& start) {
    return WindowStartOf(p, sweepAnalysis().AuxAudioDelay, start) &&
           start + n < sampleRings().AuxSamplesReceived;
}

} // namespace

// Returns 0 for a point without a time stamp, which a caller cannot tell from a real start at 0.
int64_t PointWindowStart(int p) {
    int64_t start = 0;
    WindowStartOf(p, sweepAnalysis().AudioDelay, start);
    return start;
}

int64_t AuxPointWindowStart(int p) {
    int64_t start = 0;
    WindowStartOf(p, sweepAnalysis().AuxAudioDelay, start);
    return start;
}

bool IsTransmissionPoint() {
    const core::PathControlState& sw = core::pathControl();
    // Both switch masks are kept before comparing, so the reflection bits must be clear as well.
    // With masks 0x10 and 0x20, a port byte of 0x20 passes and 0x30 does not.
    return (sweepAnalysis().PortByte & (sw.SwitchRefl | sw.SwitchTrans)) == sw.SwitchTrans;
}

void AnalyzeMainAudio() {
    AnalysisPass pass;
    MeasurementData& m = measurement();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const int n = WindowFrames();
    while (m.CurrentPoint <= m.LastPoint) {
        // Under parallel-port control, point p is not analysed until at least p + 1 points have
        // been stepped.
        if (ParallelPortControl() && m.CurrentPoint + 1 > PointsSteppedNow()) return;
        int64_t start = 0;
        // The loop stops at the first incomplete window, and the counter makes the next call
        // resume at that same point.
        if (!MainWindowComplete(m.CurrentPoint, n, start)) break;
        std::array<TComplex, 2> res;
        DemodulatePoint(static_cast<int>(start), res);
        const TComplex ratio = ChannelRatio(res, s.LeftChannel, s.NoRef);
        // With a second device the main one carries the reflection, which is only stored here;
        // MergeDevices processes it once the transmission reading of the same point exists.
        if (s.AuxAudioAvailable)
            Put(m.RawData[sweepControl().SweepDir + 1], m.CurrentPoint, ratio);
        else if (IsTransmissionPoint())
            ProcessTransmissionPoint(m.CurrentPoint, ratio);
        else
            ProcessReflectionPoint(m.CurrentPoint, ratio);
        m.CurrentPoint += 1;
    }
    if (!s.AuxAudioAvailable) return;
    MergeDevices();
}

void AnalyzeAuxAudio() {
    AnalysisPass pass;
    SweepAnalysis& a = sweepAnalysis();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const int n = WindowFrames();
    while (a.AuxCurrentPoint <= measurement().LastPoint) {
        int64_t start = 0;
        if (!AuxWindowComplete(a.AuxCurrentPoint, n, start)) break;
        std::array<TComplex, 2> res;
        DemodulateAuxPoint(static_cast<int>(start), res);
        // The aux reading is stored as the transmission of the current sweep direction, next to
        // the main device's reflection in the following slot.
        Put(measurement().RawData[sweepControl().SweepDir], a.AuxCurrentPoint,
            ChannelRatio(res, s.AuxLeftChannel, s.NoRef));
        a.AuxCurrentPoint += 1;
    }
    // Both loops end with the merge, so whichever device delivers a point last gets it processed.
    MergeDevices();
}

// Works like AnalyzeMainAudio but measures levels instead of ratios. No analysis pass is opened,
// as levels do not go through the deferred two-port correction.
void AnalyzeLevels() {
    MeasurementData& m = measurement();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const int n = WindowFrames();
    while (m.CurrentPoint <= m.LastPoint) {
        if (ParallelPortControl() && m.CurrentPoint + 1 > PointsSteppedNow()) return;
        int64_t start = 0;
        if (!MainWindowComplete(m.CurrentPoint, n, start)) break;
        std::array<TComplex, 2> res;
        MeasureLevel(static_cast<int>(start), res);
        const TComplex level = MeasurementLevel(res, s.LeftChannel);
        // With a second device, transmission levels come from AnalyzeAuxLevels, so a transmission
        // point is skipped here but still counted.
        if (!IsTransmissionPoint())
            ProcessReflectionLevel(m.CurrentPoint, level);
        else if (!s.AuxAudioAvailable)
            ProcessTransmissionLevel(m.CurrentPoint, level);
        m.CurrentPoint += 1;
    }
}

// Levels are processed as they arrive and not merged, because neither device's level needs the
// other's.
void AnalyzeAuxLevels() {
    SweepAnalysis& a = sweepAnalysis();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const int n = WindowFrames();
    while (a.AuxCurrentPoint <= measurement().LastPoint) {
        int64_t start = 0;
        if (!AuxWindowComplete(a.AuxCurrentPoint, n, start)) break;
        std::array<TComplex, 2> res;
        MeasureAuxLevel(static_cast<int>(start), res);
        ProcessTransmissionLevel(a.AuxCurrentPoint, MeasurementLevel(res, s.AuxLeftChannel));
        a.AuxCurrentPoint += 1;
    }
}

void ProcessTransmissionPoint(int Point, const TComplex& Value) {
    calibration::CalibrationData& c = calibration::cal();
    MeasurementData& m = measurement();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const int p = Point;
    const bool twoBridges = OwnInstrument() && s.ZELK_Mode == 4;
    const bool rfiv = (OwnInstrument() && s.ZELK_Mode == 2) ||
                      (s.InstrumentKind == -1 && core::brixSettings().RFIV);
    // This must come before any raw value is stored: a waiting point still needs its old readings
    // for its own correction.
    BeforeProcessing(p, !twoBridges && !rfiv && FullTwoPortForTransmission());

    // Two bridges: the second bridge's reading is the reflection of port 2.
    if (twoBridges) {
        // Direction 2 makes ProcessReflectionPoint store the reading in raw slot 3 and use
        // calibration slots 2 and 3. Both directions are then set to 0, not to their previous
        // values.
        c.CalDirection = 2;
        sweepControl().SweepDir = 2;
        ProcessReflectionPoint(p, Value);
        c.CalDirection = 0;
        sweepControl().SweepDir = 0;
        return;
    }

    // Stored before the branches below, since the RFIV and full two-port paths take the reading
    // from RawData and not from Value.
    Put(m.RawData[sweepControl().SweepDir], p, Value);

    if (rfiv) {
        ProcessRFIV(p);
        return;
    }

    if (FullTwoPortForTransmission()) {
        CorrectFully(p);
        return;
    }

    // The thru standard only matters to a response-corrected point: it is not evaluated for
    // the others.
    TComplex C;
    TComplex M;
    if (ResponseCorrect(Value, p, C)) {
        TComplex T;
        // Both matches are passed as zero, because plain response correction does not account for
        // mismatch.
        calibration::CorrectForThruStandard(kZero, kZero, p, T);
        M = Mul(C, T);
    } else {
        M = C;
    }

    // The enhanced response replaces M only if one of the slots can supply it: first the slot of
    // the current direction, then the next one. If both decline, the response-corrected value
    // stands.
    if ((sweepControl().MeasureKinds & 2) != 0) {
        const int k = c.CalDirection;
        if (!EnhancedResponse(k, p, C, M)) EnhancedResponse(k + 1, p, C, M);
    }

    // CalibratedS keeps the value without port extension, while the block gets the rotated one.
    Put(m.CalibratedS[sweepControl().SweepDir], p, M);
    PutBlock(sweepControl().SweepDir, p,
             calibration::PortExtRotate(M, p, calibration::kPortExtTrans));
}

void ProcessReflectionPoint(int Point, const TComplex& Value) {
    calibration::CalibrationData& c = calibration::cal();
    MeasurementData& m = measurement();
    const int p = Point;
    BeforeProcessing(p, FullTwoPortForReflection());

    // The reflection slot is the one after the transmission slot: 1 for direction 0 and 3 for
    // direction 2.
    Put(m.RawData[sweepControl().SweepDir + 1], p, Value);

    if (FullTwoPortForReflection()) {
        CorrectFully(p);
        return;
    }

    const int k = c.CalDirection;
    TComplex M = Value;
    // The calibration of the current direction goes first, then the master calibration. For the
    // master, k / 2 picks the flags and k + 1 the terms, so direction 2 tests flags 1 and uses
    // slot 3. With neither, the raw value is shown.
    if (HasReflectionSet(c.CalActive[static_cast<size_t>(k)]))
        M = CorrectWithSlot(Value, p, k);
    else if (c.MasterCalLoaded && HasReflectionSet(c.MasterCalActive[static_cast<size_t>(k / 2)]))
        M = CorrectWithSlot(Value, p, k + 1);

    // The direction also decides which port's extension is applied to the result.
    if (sweepControl().SweepDir == 0) {
        Put(m.CalibratedS[1], p, M);
        PutBlock(1, p, calibration::PortExtRotate(M, p, calibration::kPortExtRefl1));
    } else {
        Put(m.CalibratedS[3], p, M);
        PutBlock(sweepControl().SweepDir + 1, p,
                 calibration::PortExtRotate(M, p, calibration::kPortExtRefl2));
    }
}

void ProcessTransmissionLevel(int Point, const TComplex& Value) {
    // Levels never join a waiting run, so any waiting points are corrected first.
    BeforeProcessing(Point, false);
    MeasurementData& m = measurement();
    Put(m.RawData[sweepControl().SweepDir], Point, Value);
    TComplex C;
    // The return value is ignored on purpose of the level display: C is set in either case, and no
    // thru model is multiplied in.
    ResponseCorrect(Value, Point, C);
    PutBlock(sweepControl().SweepDir, Point, C);
}

void ProcessReflectionLevel(int Point, const TComplex& Value) {
    BeforeProcessing(Point, false);
    calibration::CalibrationData& c = calibration::cal();
    MeasurementData& m = measurement();
    const int p = Point;
    Put(m.RawData[sweepControl().SweepDir + 1], p, Value);

    const int k = c.CalDirection;
    // Open, short and load must all reach this point; otherwise the level is written as measured.
    auto standardsSized = [&](int slot) {
        return Sized(c.CalOpen[slot], p) && Sized(c.CalShort[slot], p) && Sized(c.CalLoad[slot], p);
    };
    TComplex M = Value;
    int slot = -1;
    if (HasReflectionSet(c.CalActive[static_cast<size_t>(k)]))
        slot = k;
    else if (c.MasterCalLoaded && HasReflectionSet(c.CalActive[static_cast<size_t>(k + 1)]))
        slot = k + 1;
    if (slot >= 0 && standardsSized(slot)) {
        // NormalizeByOpenShortLoad takes no slot argument, so the slot is passed through
        // CalDirection and the old value is put back afterwards.
        const int saved = c.CalDirection;
        c.CalDirection = slot;
        // Only the real part of a level is normalised, and the result gets a zero imaginary part.
        M = core::Cmplx(calibration::NormalizeByOpenShortLoad(p, Value.Re), 0.0);
        c.CalDirection = saved;
    }
    // Levels get no port extension and are not written to CalibratedS.
    PutBlock(sweepControl().SweepDir + 1, p, M);
}

} // namespace engine
