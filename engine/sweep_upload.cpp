/*
 * Splits a sweep into segment records at the rows of the multiplier table, packs them with the
 * frequency-plan words into an ordered list of transfers and sends that list to the USB
 * instrument. The routines share the sweepUpload() state: BuildUSBSegmentTable fills the table,
 * LoadUSBDevice completes the header and sends what PrepareUpload made, and BuildPointTimeTable
 * derives the due time of the points from the same table and header. The table must therefore
 * exist before an upload, and the upload must have filled in the lead-in before the times are
 * tabulated. The calibration sweep takes the same path with a table of its own, but writes its
 * timing into the shared header.
 */
#include "engine/sweep_upload.h"

#include "calibration/cal_data.h"
#include "core/debug_log.h"
#include "core/fp_error.h"
#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "core/rounding.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/timing_conversions.h"
#include "engine/usb_identification.h"
#include "engine/usb_instrument_reads.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

using LD = long double;

// 2^32, the scale that turns a frequency divided by a clock into a 32-bit tuning word.
constexpr LD kTwo32 = 4294967296.0L;

// Trunc clamped to the signed 64-bit range.
int64_t Trunc64(LD v) {
    // Narrowing to double comes first, so where long double is wider a quotient such as
    // 2.99999999999999999 counts as 3 and not 2. The segment splitters rely on this when a grid
    // point falls on a row start.
    return core::SafeTrunc64(static_cast<double>(v));
}

// The effective clock of the normalised frequencies.
double EffectiveClock(const core::InstrumentSettings& s) {
    // With the pre-multiplier on, HWClockFactor is left out because the factor can change from
    // record to record and travels in PreMultFactor instead.
    return s.PreMultOn ? s.DDS2Clock : s.DDS2Clock * s.HWClockFactor;
}

void FillFromRow(TSegBuf& r, const files::TMultiplierRow& row) {
    r.LOMult = row.LOMult;
    r.RFMult = row.RFMult;
    r.PreMultFactor = row.PreMult;
    r.PreMultIndex = row.PreMultIdx;
}

// Next row start above row j, or infinity past the table's end.
double NextRowStart(const files::TMultipliersAy& rows, size_t j) {
    // Infinity makes the test stop <= next hold, so the last row takes the rest of the range. An
    // empty table gives infinity too, and the range becomes one record with the default
    // multipliers.
    return j + 1 < rows.size() ? rows[j + 1].FreqRatio : std::numeric_limits<double>::infinity();
}

// Moves j to the last row that starts at or below start. The rows must ascend in FreqRatio, and j
// never goes back, so a caller must work upwards. A start below the first row still uses row 0.
void AdvanceRow(const files::TMultipliersAy& rows, size_t& j, double start) {
    while (j + 1 < rows.size() && rows[j + 1].FreqRatio <= start)
        ++j;
}

// Copies the bytes, so the caller may reuse its buffer. The length must not exceed the 18 bytes of
// UploadTransfer::Bytes; the bytes after it stay zero.
UploadTransfer Transfer(int request, const uint8_t* bytes, int length, int value = 0,
                        int index = 0) {
    UploadTransfer t;
    t.Request = request;
    t.Value = value;
    t.Index = index;
    t.Length = length;
    std::copy(bytes, bytes + length, t.Bytes.begin());
    return t;
}

template <size_t N> UploadTransfer Transfer(int request, const std::array<uint8_t, N>& a) {
    return Transfer(request, a.data(), static_cast<int>(N));
}

// Sends one prepared transfer; True when it went through.
bool Send(const UploadTransfer& t) {
    // Maps a prepared transfer back to its typed request. A segment's Index becomes the
    // logarithmic flag, and the RF-off Value is split into its two bits again. An unknown request
    // number counts as a failure, which ends the upload.
    switch (t.Request) {
    case USBReqSweepHeader: {
        uint8_t h[7];
        std::copy_n(t.Bytes.begin(), 7, h);
        return ReqSweepHeader(h).Ok();
    }
    case USBReqOffsetWord:
        return ReqOffsetWord(t.Bytes.data(), t.Length).Ok();
    case USBReqOffsetStep:
    case USBReqIFWord:
    case USBReqAuxIFWord: {
        uint8_t w[5];
        std::copy_n(t.Bytes.begin(), 5, w);
        if (t.Request == USBReqOffsetStep) return ReqOffsetStep(w).Ok();
        if (t.Request == USBReqIFWord) return ReqIFWord(w).Ok();
        return ReqAuxIFWord(w).Ok();
    }
    case USBReqRatioWord: {
        uint8_t w[6];
        std::copy_n(t.Bytes.begin(), 6, w);
        return ReqRatioWord(w).Ok();
    }
    case USBReqRefWord: {
        uint8_t w[7];
        std::copy_n(t.Bytes.begin(), 7, w);
        return ReqRefWord(w).Ok();
    }
    case USBReqSegment:
        return ReqSegment(t.Value, t.Index != 0, t.Bytes.data(), t.Length).Ok();
    case USBReqRFOff:
        return ReqRFOff(t.Value & 1, (t.Value >> 1) & 1).Ok();
    default:
        return false;
    }
}

// Takes a snapshot of the settings and the shared header, so both must be final before the call.
// The segments are held by pointer and the table must outlive the result. RateCal stays false; the
// calibration sets it afterwards.
UploadInputs InputsFromState(const taSegBuf& segments, uint8_t timingCode) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const SweepUploadState& u = sweepUpload();
    UploadInputs in;
    in.Segments = &segments;
    in.Header = u.Header;
    in.TimingCode = timingCode;
    in.OffsetWord = frequencyPlan().FreqPlan.OffsetWord;
    in.Ratio = frequencyPlan().FreqPlan.Ratio;
    in.IFFrequency = s.IFFrequency;
    in.DDS2Clock = s.DDS2Clock;
    in.HWClockFactor = s.HWClockFactor;
    in.PreMultOn = s.PreMultOn;
    in.ClockCalSupported = identification().ClockCalSupported;
    in.TrafficBlocked = identification().USBTrafficBlocked;
    in.MaxSegmentIndex = instrumentReads().MaxSegmentIndex;
    in.RFOff = s.RF_off;
    return in;
}

// Refusal before anything is sent: the status text, the debug log.
void ReportRefusal(UploadCheck check) {
    SweepUploadState& u = sweepUpload();
    u.UploadStatus = check == UploadCheck::TooManySegments
                         ? kTooManySegmentsText
                         : "Frequency segment refused by the instrument!";
    core::DebugLog(u.UploadStatus);
    ShowSweepStatus(u.UploadStatus);
}

} // namespace

SweepUploadState& sweepUpload() {
    static SweepUploadState state;
    return state;
}

double USBMsPerPoint(int timingCode, int timerMult) {
    // Code 125 with multiplier 3 gives 375 / 187.5 = 2 ms.
    return static_cast<double>(static_cast<LD>(timingCode) * timerMult / 187.5L);
}

uint8_t SegmentGapFor(double msPerPoint) {
    // Adding 0.5 before rounding means the gap lasts at least 10 ms, until the clamp at 255 points
    // takes over. At 4 ms per point: 2.5 + 0.5 = 3 points, or 12 ms.
    const int64_t g = core::Round(static_cast<double>(10.0L / msPerPoint + 0.5L));
    return static_cast<uint8_t>(std::clamp<int64_t>(g, 0, 255));
}

int ExtraPointsFor(double msPerPoint) {
    // The result is 1 or 2: two points up to 1 ms per point, one point from 2 ms. At 1.25 ms, 2 /
    // 1.25 = 1.6 rounds to 2.
    return static_cast<int>(core::Round(std::max(1.0, 2.0 / std::max(msPerPoint, 1.0))));
}

uint8_t LeadInPointsFor(double msPerPoint, bool spectrumAnalyser) {
    // At 4 ms per point the analyser gets 75 + 1 = 76 lead-in points, the normal sweep 2 + 1 = 3.
    if (spectrumAnalyser)
        return static_cast<uint8_t>(std::min<int64_t>(254, Trunc64(300.0L / msPerPoint) + 1));
    // One byte: a time per point of 10/255 ms or less is held at 255 lead-in points.
    return static_cast<uint8_t>(std::min<int64_t>(255, Trunc64(10.0L / msPerPoint) + 1));
}

double USBIFFrequency(double sampleRate) {
    // Keeps the IF at three eighths of the sample rate or lower, and so below half of it: 44100 Hz
    // gives about 16537.5 Hz, while 48000 Hz and above give 18000 Hz.
    return std::min(18000.0, sampleRate / 2.6666666666);
}

double USBIFFrequency() {
    return USBIFFrequency(core::instrumentSettings().SampleRate);
}

void AddLinearSegments(taSegBuf& table, const files::TMultipliersAy& rows, int n, double start,
                       double stop) {
    if (n < 1) return;
    // For a single point the step stays 0. Stop then equals start, which lies below the next row,
    // so the division by step is never reached.
    LD step = 0;
    if (n > 1)
        step = (static_cast<LD>(stop) - start) / (n - 1);
    else
        stop = start;
    size_t j = 0;
    while (true) {
        TSegBuf r;
        AdvanceRow(rows, j, start);
        if (j < rows.size()) FillFromRow(r, rows[j]);
        r.Start = start;
        const double next = NextRowStart(rows, j);
        int64_t k = 0;
        // k counts whole steps, so the record holds k + 1 points. A point exactly on the row start
        // stays with the lower row: start 0, step 0.25 and next 0.5 give k = 2.
        if (!(stop <= next)) k = Trunc64((static_cast<LD>(next) - start) / step);
        // The last piece: the range ends below the next row, or (rounding) no point is left
        // beyond it.
        if (stop <= next || k >= n - 1) {
            r.Stop = stop;
            r.Count = n;
            table.push_back(r);
            return;
        }
        r.Stop = static_cast<double>(start + k * step);
        r.Count = static_cast<int32_t>(k + 1);
        table.push_back(r);
        // Here k is below n - 1, so at least one point is left for the next pass and the counts of
        // the records add up to the original n.
        n -= static_cast<int>(k + 1);
        start = static_cast<double>(r.Stop + step);
    }
}

// Same splitting as AddLinearSegments with a constant ratio in place of the step, but the table is
// emptied first instead of appended to.
void AddLogSegments(taSegBuf& table, const files::TMultipliersAy& rows, int n, double start,
                    double stop, double dds2Clock) {
    table.clear();
    if (n < 1) return;
    // A logarithmic range needs both ends above zero, or the ratio and the logarithms below would
    // have no finite value.
    if (start <= 0) start = 1 / dds2Clock;
    if (stop <= 0) stop = 1 / dds2Clock;
    LD ratio = 1;
    if (n > 1)
        ratio = std::pow(static_cast<LD>(stop) / start, 1.0L / (n - 1));
    else
        stop = start;
    size_t j = 0;
    while (true) {
        TSegBuf r;
        AdvanceRow(rows, j, start);
        if (j < rows.size()) FillFromRow(r, rows[j]);
        r.Start = start;
        const double next = NextRowStart(rows, j);
        int64_t k = 0;
        // Reached only when stop > next > start, so the ratio is above 1 and its logarithm is not
        // zero. From 0.001 to 1 with 4 points the ratio is 10; a row at 0.05 gives k =
        // Trunc(1.699) = 1, a record from 0.001 to 0.01, and the next one starts at 0.1.
        if (!(stop <= next)) k = Trunc64(std::log(static_cast<LD>(next) / start) / std::log(ratio));
        if (stop <= next || k >= n - 1) {
            r.Stop = stop;
            r.Count = n;
            table.push_back(r);
            return;
        }
        r.Stop = static_cast<double>(std::pow(ratio, static_cast<LD>(k)) * start);
        r.Count = static_cast<int32_t>(k + 1);
        table.push_back(r);
        n -= static_cast<int>(k + 1);
        start = static_cast<double>(r.Stop * ratio);
    }
}

// The spacing has to be worked out before Count grows. A linear record 0 to 10 with 11 points and
// 2 extra becomes 0 to 12 with 13. A one-point record whose Stop equals its Start repeats its
// frequency.
void AddExtraPoints(taSegBuf& table, bool logarithmic, int extra) {
    if (table.empty()) return;
    TSegBuf& r = table.back();
    if (logarithmic) {
        LD ratio = 1;
        if (r.Count > 1 && r.Start > 0)
            ratio = std::pow(static_cast<LD>(r.Stop) / r.Start, 1.0L / (r.Count - 1));
        r.Stop = static_cast<double>(r.Stop * std::pow(ratio, static_cast<LD>(extra)));
    } else {
        const LD step = (static_cast<LD>(r.Stop) - r.Start) / std::max(1, r.Count - 1);
        r.Stop = static_cast<double>(r.Stop + extra * step);
    }
    r.Count += extra;
}

// With 2 ms per point, lead-in 3, gap 4 and records of 2 and 1 points, t starts at 6 ms; the
// points fall at 8, 10 and 22 ms, and the closing entry is at 24 ms.
std::vector<int64_t> PointTimes(const taSegBuf& table, const SweepHeaderValues& header,
                                double msPerPoint, int64_t perfFrequency) {
    std::vector<int64_t> times;
    if (table.empty()) return times;
    size_t total = 1;
    for (const TSegBuf& r : table)
        total += static_cast<size_t>(std::max(r.Count, 0));
    times.reserve(total);
    const LD ms = msPerPoint;
    LD t = header.LeadIn * ms;
    for (const TSegBuf& r : table) {
        for (int i = 0; i < r.Count; ++i) {
            // The sum is kept in milliseconds and converted afresh for each point, so the rounding
            // to ticks does not build up along the sweep.
            t += ms;
            // A record with a single point takes two point periods, which also shifts everything
            // after it.
            if (r.Count == 1) t += ms;
            times.push_back(MsToTicks(static_cast<double>(t), perfFrequency));
        }
        t += header.SegmentGap * ms;
    }
    // The closing entry lies one point period after the last point, without the segment gap, and
    // gives that point an end as well.
    const int64_t last = times.empty() ? 0 : times.back();
    times.push_back(last + MsToTicks(msPerPoint, perfFrequency));
    return times;
}

UploadCheck PrepareUpload(const UploadInputs& in, std::vector<UploadTransfer>& out) {
    out.clear();
    const taSegBuf& segs = *in.Segments;
    if (segs.empty()) return UploadCheck::Empty;
    const bool logarithmic = in.Header.LogSweep != 0;
    // The first limit is a highest index, hence size - 1. The second comes from the one-byte
    // SegmentCount, in which 256 would wrap to 0.
    if (static_cast<int>(segs.size()) - 1 > MaxSegmentIndexFor(logarithmic, in.MaxSegmentIndex) ||
        segs.size() > 255)
        return UploadCheck::TooManySegments;
    out.reserve(segs.size() + 9);

    // Works on a copy, so the count sent matches the records here whatever the caller's header
    // says.
    SweepHeaderValues header = in.Header;
    header.SegmentCount = static_cast<uint8_t>(segs.size());
    out.push_back(Transfer(USBReqSweepHeader, SweepHeaderBytes(header, in.TimingCode)));

    // The plan words and the reference word are formed once, from the multipliers of the first
    // record; other multipliers travel with their own records.
    const TSegBuf& first = segs.front();
    const int m = first.LOMult;
    const LD hw = in.HWClockFactor, clock = in.DDS2Clock;
    // The calibration sends its words even when traffic is blocked, since it needs its own offset
    // in place of the plan's.
    if (!in.TrafficBlocked || in.RateCal) {
        if (in.RateCal) {
            const LD o = kTwo32 * static_cast<LD>(kAuxIFFrequency) / (clock * hw);
            const WireWord w = OffsetWordBytes(o, in.ClockCalSupported, 256);
            out.push_back(Transfer(USBReqOffsetWord, w.Bytes.data(), w.Length));
            LD step = 256 * kTwo32 * static_cast<LD>(kAuxIFFrequency) / (clock * hw * m);
            // An LOMult of 0 makes the step infinite, which has no five-byte form, so it raises an
            // error instead of being encoded.
            if (!std::isfinite(step)) core::RaiseFpError(core::FpFault::DivisionByZero);
            out.push_back(Transfer(USBReqOffsetStep, Word40(step)));
        } else {
            LD o = in.OffsetWord;
            // Without the pre-multiplier the effective clock is HWClockFactor times higher, so the
            // plan's word shrinks by that factor. The step below gets the undivided word and the
            // factor separately.
            if (!in.PreMultOn) o /= hw;
            const WireWord w = OffsetWordBytes(o, in.ClockCalSupported, 128);
            out.push_back(Transfer(USBReqOffsetWord, w.Bytes.data(), w.Length));
            out.push_back(Transfer(USBReqOffsetStep, OffsetStepBytes(in.OffsetWord, m, hw)));
        }
        out.push_back(Transfer(USBReqIFWord, IFWordBytes(in.IFFrequency, m, in.Ratio, hw, clock)));
        out.push_back(
            Transfer(USBReqAuxIFWord, IFWordBytes(kAuxIFFrequency, m, in.Ratio, hw, clock)));
        if (in.ClockCalSupported)
            out.push_back(Transfer(USBReqRatioWord, RatioWordBytes(in.Ratio)));
    }
    out.push_back(Transfer(USBReqRefWord, RefWordBytes(first.RFMult, first.LOMult, clock, hw)));

    std::array<uint8_t, 18> bytes{};
    int length = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
        // One refused record empties the whole list, so the caller cannot send a description that
        // lacks segments.
        if (!EncodeSegment(segs[i], static_cast<int>(i), logarithmic, in.PreMultOn,
                           in.MaxSegmentIndex, bytes, length)) {
            out.clear();
            return UploadCheck::SegmentRefused;
        }
        out.push_back(Transfer(USBReqSegment, bytes.data(), length, static_cast<int>(i),
                               logarithmic ? 1 : 0));
    }
    if (!in.RateCal) {
        UploadTransfer off;
        off.Request = USBReqRFOff;
        // Keeps only the two lowest bits of the setting: 3 stays 3, and 6 becomes 2.
        off.Value = (in.RFOff & 1) + 2 * ((in.RFOff >> 1) & 1);
        out.push_back(off);
    }
    return UploadCheck::Ok;
}

// Clamping to at least 1 keeps MsPerPoint above zero, which SegmentGapFor divides by. The gap must
// follow MsPerPoint; the multiplier reaches the header only when LoadUSBDevice runs.
void SetUSBSweepTime(int timingCode, int timerMult) {
    SweepUploadState& u = sweepUpload();
    u.USBTimingCode = static_cast<uint8_t>(std::clamp(timingCode, 1, 255));
    u.TimerMult = static_cast<uint8_t>(std::clamp(timerMult, 1, 255));
    measurement().MsPerPoint = USBMsPerPoint(u.USBTimingCode, u.TimerMult);
    u.Header.SegmentGap = SegmentGapFor(measurement().MsPerPoint);
    u.SweepSetupChanged = true;
}

double NormalisedFrequency(double f) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    return static_cast<double>(static_cast<LD>(PlanRFFrequency(f, LOShift())) / EffectiveClock(s));
}

// Works from the grid in measurement(), in one of two ways: fixed multipliers with one record per
// range, or ranges split at the table rows. SweepType 2 is logarithmic, 3 is a list of ranges, and
// the others are one linear range. The table ends up with ExtraPoints more points than the grid.
void BuildUSBSegmentTable() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const MeasurementData& m = measurement();
    SweepUploadState& u = sweepUpload();
    taSegBuf& table = u.USBSegments;
    const files::TMultipliersAy& rows = frequencyPlan().Multipliers;
    const double c = EffectiveClock(s);
    bool logarithmic = false;
    if (!s.DDSAutoMult) {
        // Without the multiplier table every record runs on the fixed multipliers and the
        // pre-multiplier in force.
        TSegBuf r;
        r.LOMult = s.DDS1Mult;
        r.RFMult = s.DDS2Mult;
        r.PreMultFactor = s.HWClockFactor;
        r.PreMultIndex = s.DDSPreMultN;
        table.clear();
        switch (m.SweepType) {
        case 2:
            logarithmic = true;
            r.Count = m.NPoints;
            r.Start = m.FStart > 0 ? NormalisedFrequency(m.FStart) : 1 / c;
            // One point has no span, so Stop repeats Start. An end at or below zero is replaced by
            // 1 / c, as the logarithm needs a positive value.
            r.Stop = m.NPoints <= 1 ? r.Start : m.FStop > 0 ? NormalisedFrequency(m.FStop) : 1 / c;
            table.push_back(r);
            break;
        case 3:
            for (const TFListRange& range : m.FListRanges) {
                r.Count = range.Points;
                r.Start = NormalisedFrequency(range.Start);
                // A one-point range is that one frequency (its extra points repeat it).
                r.Stop = range.Points > 1 ? NormalisedFrequency(range.Stop) : r.Start;
                table.push_back(r);
            }
            break;
        default:
            r.Count = m.NPoints;
            r.Start = NormalisedFrequency(m.FStart);
            r.Stop = m.NPoints > 1 ? NormalisedFrequency(m.FStop) : r.Start;
            table.push_back(r);
            break;
        }
    } else {
        switch (m.SweepType) {
        case 2:
            logarithmic = true;
            AddLogSegments(table, rows, m.NPoints, NormalisedFrequency(m.FStart),
                           NormalisedFrequency(m.FStop), s.DDS2Clock);
            break;
        case 3:
            table.clear();
            // AddLinearSegments appends, so the table is cleared once before the loop and the
            // ranges follow each other in list order.
            for (const TFListRange& range : m.FListRanges)
                AddLinearSegments(table, rows, range.Points, NormalisedFrequency(range.Start),
                                  NormalisedFrequency(range.Stop));
            break;
        default:
            table.clear();
            AddLinearSegments(table, rows, m.NPoints, NormalisedFrequency(m.FStart),
                              NormalisedFrequency(m.FStop));
            break;
        }
    }
    u.Header.LogSweep = logarithmic ? 1 : 0;
    // Capped so that 256 records do not wrap to 0, which BuildPointTimeTable would take for no
    // sweep. PrepareUpload tests the real size and refuses a table that long.
    u.Header.SegmentCount = static_cast<uint8_t>(std::min<size_t>(table.size(), 255));
    if (table.empty()) return; // an empty list: nothing to sweep, nothing to upload
    u.ExtraPoints = ExtraPointsFor(m.MsPerPoint);
    // Added after the splitting, so the extra points keep the multipliers of the last record even
    // if they run past a row start.
    AddExtraPoints(table, logarithmic, u.ExtraPoints);

    // The sweep is stopped before its description is replaced and again afterwards, so rebuilding
    // the table does not itself start one.
    if (s.ControlMode == 2 && usb().USBDeviceOpen) {
        StopUSBSweep();
        LoadUSBDevice();
        StopUSBSweep();
    }
}

// The closed-instrument test comes before any change to the settings or header, so the exception
// leaves both as they were.
bool LoadUSBDevice() {
    core::InstrumentSettings& s = core::instrumentSettings();
    SweepUploadState& u = sweepUpload();
    core::DebugLog("Loading USB Device");
    if (!usb().USBDeviceOpen) throw EUSBDeviceNotFound(USBNotFoundText(s.ZELK_ID));
    // Must come before InputsFromState, which copies HWClockFactor into the values the words are
    // formed from.
    if (s.PreMultOn && !frequencyPlan().Multipliers.empty())
        s.HWClockFactor = frequencyPlan().Multipliers.front().PreMult;
    // The lead-in and periods per point enter the header here, so LeadInPoints and TimerMult must
    // be set before the upload. PointTimes reads the same LeadIn.
    u.Header.LeadIn = u.LeadInPoints;
    u.Header.PeriodsPerPoint = u.TimerMult;
    BuildMultiplierSegments();

    std::vector<UploadTransfer> transfers;
    // An empty table is not reported as a refusal: the list is empty, nothing is sent, and the
    // result is True while the instrument is open.
    const UploadCheck check =
        PrepareUpload(InputsFromState(u.USBSegments, u.USBTimingCode), transfers);
    if (check == UploadCheck::TooManySegments || check == UploadCheck::SegmentRefused) {
        ReportRefusal(check);
        return false;
    }
    u.UploadStatus.clear();
    // A failed transfer marks the instrument closed; the rest of the description is not sent
    // into it, and the next sweep start reports the missing instrument.
    bool ok = true;
    for (const UploadTransfer& t : transfers)
        if (!Send(t)) {
            ok = false;
            break;
        }
    core::DebugLog("USB Device loaded");
    return ok && usb().USBDeviceOpen;
}

// On False the previous PointTimeTable is left in place, so the caller must test the result before
// using it.
bool BuildPointTimeTable() {
    SweepUploadState& u = sweepUpload();
    if (u.USBSegments.empty() || u.Header.SegmentCount == 0) return false;
    u.PointTimeTable = PointTimes(u.USBSegments, u.Header, measurement().MsPerPoint,
                                  core::program().PerfFrequency);
    return true;
}

// Builds one record at a fixed frequency in a local table and uploads it without starting the
// sweep. With 15 periods and timing code 125 a point lasts 125 x 15 / 187.5 = 10 ms.
void InitUSBRateCalSweep(int points) {
    core::InstrumentSettings& s = core::instrumentSettings();
    SweepUploadState& u = sweepUpload();
    StopUSBSweep();
    // The pre-multiplier of the calibration, and the saved one back on every way out.
    struct Restore {
        core::InstrumentSettings& s;
        bool active;
        int n;
        double factor;
        // Runs on the early returns and on an exception from PrepareUpload too. It does nothing
        // when the pre-multiplier was off, since the settings were then not changed.
        ~Restore() {
            if (!active) return;
            s.DDSPreMultN = n;
            s.HWClockFactor = factor;
        }
    } restore{s, s.PreMultOn, s.DDSPreMultN, s.HWClockFactor};
    if (s.PreMultOn) {
        s.DDSPreMultN = 0;
        s.HWClockFactor = core::PreMultFactors[0];
        SetUSBPreMult();
    }
    const double c = EffectiveClock(s);
    core::DebugLog("Initializing USB rate cal sweep");
    // Set before the open test, so that the next normal sweep uploads its own description over the
    // calibration's.
    u.SweepSetupChanged = true;
    if (!usb().USBDeviceOpen) return;
    // Written to the shared header because InputsFromState copies it from there, so these lines
    // must stay ahead of that call.
    u.Header.PeriodsPerPoint = 15;
    u.Header.SegmentGap = 0;
    u.Header.LeadIn = 0;
    TSegBuf r;
    r.Count = points - 1;
    r.LOMult = 1;
    r.RFMult = 1;
    r.Start = r.Stop = static_cast<double>(static_cast<LD>(kReferenceFrequency) / c);
    if (s.PreMultOn) {
        r.PreMultFactor = s.HWClockFactor;
        r.PreMultIndex = s.DDSPreMultN;
    }
    // A named local and not a temporary, because UploadInputs keeps only a pointer to it.
    const taSegBuf table{r};
    UploadInputs in = InputsFromState(table, 125);
    in.Header.SegmentCount = 1;
    in.Header.LogSweep = 0;
    in.RateCal = true;
    std::vector<UploadTransfer> transfers;
    if (PrepareUpload(in, transfers) != UploadCheck::Ok) {
        ReportRefusal(UploadCheck::SegmentRefused);
        return;
    }
    for (const UploadTransfer& t : transfers)
        if (!Send(t)) break;
}

bool StartUSBSweep(int param) {
    // Read before the request, because a failed transfer marks the instrument closed. The result
    // tells whether there was an instrument to send to, not whether the request succeeded; the
    // stop and idle requests do the same.
    const bool wasOpen = usb().USBDeviceOpen;
    ReqStartSweep(param & 0xFFFF);
    return wasOpen;
}

bool StopUSBSweep() {
    const bool wasOpen = usb().USBDeviceOpen;
    ReqStopSweep();
    return wasOpen;
}

bool TransferUSBIdleSegment() {
    const bool wasOpen = usb().USBDeviceOpen;
    const core::InstrumentSettings& s = core::instrumentSettings();
    ReqIdleSegment(calibration::cal().CalDirection == 0 ? s.PortFwdByte : s.PortRevByte);
    return wasOpen;
}

} // namespace engine
