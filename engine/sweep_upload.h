#pragma once
// The sweep upload of the USB instrument: the sweep grid becomes a table of frequency
// segments (split where the clock multipliers change), the description is uploaded in the
// order the instrument expects (header, frequency-plan words, segments, RF off), and the
// expected time of every point is tabulated so that the points can be found again in the
// audio stream. Also the start, stop and idle requests and the sample-rate calibration sweep.

#include "engine/frequency_plan.h"
#include "engine/sweep_formats.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

using taSegBuf = std::vector<TSegBuf>;

struct SweepUploadState {
    taSegBuf USBSegments; // the table in use
    SweepHeaderValues
        Header;          // HdrPeriodsPerPoint, HdrSegmentGap, SegmentCount, HdrLeadIn, LogSweep
    int ExtraPoints = 1; // points added after the last point of the sweep
    std::vector<int64_t> PointTimeTable; // ticks from the instrument's start, one per point + 1

    // The sweep time (written by the sweep-time settings through SetUSBSweepTime).
    uint8_t USBTimingCode = 125; // 63, 125 or the firmware's minimum timer multiplier
    uint8_t TimerMult = 1;       // 1..255
    uint8_t LeadInPoints = 0;    // computed by the sweep start

    bool SweepSetupChanged = true; // the next sweep start uploads again
    std::string UploadStatus;      // the text of the last refused upload, "" after a good one
};

SweepUploadState& sweepUpload();

// The status text of a sweep the instrument cannot hold.
inline constexpr const char* kTooManySegmentsText =
    "Too many frequency segments for the instrument!";

// ---- Pure parts -------------------------------------------------------------------------

// Time per point of a timing code and multiplier: code * mult / 187.5 ms.
double USBMsPerPoint(int timingCode, int timerMult);
// Idle points after every segment for a time per point: Round(10 / ms + 0.5).
uint8_t SegmentGapFor(double msPerPoint);
// Extra points after the last point: Round(Max(1, 2 / Max(ms, 1))).
int ExtraPointsFor(double msPerPoint);
// Lead-in points before the first point: Trunc(10 / ms) + 1, in the spectrum-analyser mode
// Min(254, Trunc(300 / ms) + 1); at most 255.
uint8_t LeadInPointsFor(double msPerPoint, bool spectrumAnalyser);
// The audio IF of the USB instrument: Min(18000, sampleRate / 2.6666666666) Hz.
double USBIFFrequency(double sampleRate);
double USBIFFrequency();

// Appends the linear range N points Start..Stop, split at the rows of the multiplier table.
void AddLinearSegments(taSegBuf& table, const files::TMultipliersAy& rows, int n, double start,
                       double stop);
// Replaces the table by the logarithmic range, split at the rows of the table. dds2Clock: the
// lower end of a range that starts at or below 0 is 1 / dds2Clock.
void AddLogSegments(taSegBuf& table, const files::TMultipliersAy& rows, int n, double start,
                    double stop, double dds2Clock);
// Extends the last record by extra points at its own spacing.
void AddExtraPoints(taSegBuf& table, bool logarithmic, int extra);

// Point times in ticks for the records, as the instrument steps them.
std::vector<int64_t> PointTimes(const taSegBuf& table, const SweepHeaderValues& header,
                                double msPerPoint, int64_t perfFrequency);

// One vendor transfer of the upload.
struct UploadTransfer {
    int Request = 0;
    int Value = 0; // segments: the index
    int Index = 0; // segments: 1 logarithmic
    std::array<uint8_t, 18> Bytes{};
    int Length = 0;
};

// Everything the upload's bytes depend on.
struct UploadInputs {
    const taSegBuf* Segments = nullptr;
    SweepHeaderValues Header;
    uint8_t TimingCode = 125;
    double OffsetWord = 0; // FreqPlan.OffsetWord
    double Ratio = 1;      // FreqPlan.Ratio
    double IFFrequency = 18000;
    double DDS2Clock = 12e6;
    double HWClockFactor = 1;
    bool PreMultOn = false;
    bool ClockCalSupported = false;
    bool TrafficBlocked = false; // no frequency-plan words
    int MaxSegmentIndex = 39;
    int RFOff = 0;        // the setting "RF_off=": bit 0 RF, bit 1 LO
    bool RateCal = false; // the words of the sample-rate calibration, no RF-off request
};

enum class UploadCheck { Ok, TooManySegments, SegmentRefused, Empty };

// The transfers of an upload in their order. Nothing is returned unless every record can be
// sent. Raises core::FpError or ERefWordOverflow when a word cannot be formed.
UploadCheck PrepareUpload(const UploadInputs& in, std::vector<UploadTransfer>& out);

// ---- Routines on the shared state -------------------------------------------------------

// Sets the sweep time: timing code, multiplier, MsPerPoint and the segment gap; the next
// sweep start uploads again.
void SetUSBSweepTime(int timingCode, int timerMult);

// The normalised frequency of a sweep frequency: the RF frequency of the plan over the
// effective DDS clock.
double NormalisedFrequency(double f);

// Rebuilds USBSegments, SegmentCount, LogSweep and ExtraPoints from the grid; under USB
// control with the instrument open, uploads the sweep (stop, load, stop).
void BuildUSBSegmentTable();

// Uploads the description. Raises EUSBDeviceNotFound when the instrument is closed. False,
// with nothing sent and the status text shown, when the instrument cannot hold the segments;
// also False when a transfer failed (the instrument is then marked closed).
bool LoadUSBDevice();

// Rebuilds PointTimeTable; False (and nothing done) without segments.
bool BuildPointTimeTable();

// Uploads the fixed one-segment sweep of the sample-rate calibration (5 MHz, Points - 1
// points). The grid's own segment table stays as it was.
void InitUSBRateCalSweep(int points);

// Request 13 / 14 / 2; each returns whether the instrument was open before the transfer.
// The idle segment carries the direction byte of the current direction (CalDirection 0
// forward, else reverse): PortFwdByte or PortRevByte of the polarity in force.
bool StartUSBSweep(int param);
bool StopUSBSweep();
bool TransferUSBIdleSegment();

} // namespace engine
