#pragma once
// The sweep grid and the per-point measurement arrays of the measurement engine.
//
// The sweep grid (engine/sweep_grid.h) writes the grid and sizes every per-point array;
// the point processing fills the raw ratios and the data spaces during a sweep.

#include <array>
#include <cstdint>
#include <vector>

#include "core/complex.h"

namespace engine {

// The sweep's point count when nothing else has given one at start-up (a plug-in analyzer
// that sweeps no fixed range takes it as it is).
inline constexpr int kDefaultNPoints = 200;

// Number of data-space blocks of NPoints values each.
inline constexpr int kDataSpaceBlocks = 47;

// One point of a plot data space: its own frequency and its value.
struct TMemPoint {
    double Freq = 0.0; // hertz
    core::TComplex Value;
};
using TMemArray = std::vector<TMemPoint>;

// One range of the frequency-list editor: a listed sweep runs linearly from Start to Stop in
// Points points, range after range. UnitScale (1, 1e3, 1e6 or 1e9) is the unit the range was
// entered in; it only serves to show the range again in that unit.
struct TFListRange {
    double Start = 0; // hertz
    double Stop = 0;  // hertz
    int32_t Points = 0;
    double UnitScale = 1;
};
using TAFList = std::vector<TFListRange>;

struct MeasurementData {
    int NPoints = 0;
    std::vector<double> Freq;                       // hertz, one per point
    std::array<core::TComplexArray, 4> RawData;     // 0 S21, 1 S11, 2 S12, 3 S22 as measured
    std::array<core::TComplexArray, 4> CalibratedS; // the same order, error-corrected
    core::TComplexArray DataSpaces; // kDataSpaceBlocks blocks; block b at b * NPoints

    double FStart = 1e6;                 // hertz
    double FStop = 60e6;                 // hertz
    int SweepType = 1;                   // 1 linear, 2 logarithmic, 3 listed
    std::array<TMemArray, 4> PlotSpaces; // Plot1..Plot4, each with its own grid and length

    int NPointsDisplay = 0;       // the point count the diagrams were laid out for
    std::vector<double> FreqList; // a listed sweep's frequencies, as the list editor made them
    TAFList FListRanges;          // the list editor's ranges (also the importer's, cal files')
    // A listed sweep's segments: the index of the last point of every segment but the last
    // (written by the list editor and the calibration-file reader).
    std::vector<int> BorderList;
    double fScale = 1.0; // Brix hardware and plug-ins: grid f maps to f * fScale + fOffset
    double fOffset = 0.0;

    // The last two-port acquisition: [0..N-1] S21 / S12, [N..2N-1] S11 / S22.
    core::TComplexArray S2PBufferFwd, S2PBufferRev;
    bool S2PBufferValid = false;
    bool S3PBufferValid = false; // blocks 14-22 hold a complete three-port acquisition

    int CurrentPoint = 0; // next point to analyse
    int LastPoint = 0;    // NPoints - 1 of the running sweep

    // Set by the sweep-time settings and the frequency meter.
    double MsPerPoint = 1.0;     // time per point of USB sweeps, ms
    int TimerPeriodMs = 1;       // time per point of parallel-port sweeps, ms
    double FMeterBaseFreq = 0.0; // base frequency of the frequency-meter evaluation, hertz

    // The sweep type of each plot data space.
    std::array<int, 4> PlotSweepType{1, 1, 1, 1};
};

MeasurementData& measurement();

// s_ab (a, b from 1 to 3) of the three-port matrix at point, from the data spaces (block
// 10 + 3a + b). False, s unchanged, for indexes outside the matrix or the grid.
bool GetThreePortParam(int point, int a, int b, core::TComplex& s);

} // namespace engine
