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

struct MeasurementData {
    int NPoints = 0;
    std::vector<double> Freq;                       // hertz, one per point
    std::array<core::TComplexArray, 4> RawData;     // 0 S21, 1 S11, 2 S12, 3 S22 as measured
    std::array<core::TComplexArray, 4> CalibratedS; // the same order, error-corrected
    core::TComplexArray DataSpaces; // kDataSpaceBlocks blocks; block b at b * NPoints
};

MeasurementData& measurement();

} // namespace engine
