#pragma once
// The sweep grid and the per-point measurement arrays of the measurement engine.
//
// This holds only what the calibration arithmetic reads and writes so far: the point count,
// the frequency of every point, the raw ratios, the corrected S-parameters and the data
// spaces. The sweep-grid code extends it (start, stop, sweep type, frequency list, two-port
// buffers) and owns its sizing; until then callers size the arrays themselves.

#include <array>
#include <vector>

#include "core/complex.h"

namespace engine {

// Number of data-space blocks of NPoints values each.
inline constexpr int kDataSpaceBlocks = 47;

// One point of a plot data space: its own frequency and its value.
struct TMemPoint {
    double Freq = 0.0; // hertz
    core::TComplex Value;
};
using TMemArray = std::vector<TMemPoint>;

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

    // Set by the sweep-time settings and the frequency meter.
    double MsPerPoint = 1.0;     // time per point of USB sweeps, ms
    double FMeterBaseFreq = 0.0; // base frequency of the frequency-meter evaluation, hertz

    // The sweep type of each plot data space.
    std::array<int, 4> PlotSweepType{1, 1, 1, 1};

    // The two-port buffer of the last two-port acquisition, 2 * NPoints values each:
    // forward [i] S21, [NPoints + i] S11; reverse [i] S12, [NPoints + i] S22.
    core::TComplexArray S2PBufferFwd;
    core::TComplexArray S2PBufferRev;
    bool S2PBufferValid = false; // the two-port buffer holds a complete acquisition
    bool S3PBufferValid = false; // data-space blocks 14..22 hold a complete acquisition
};

MeasurementData& measurement();

} // namespace engine
