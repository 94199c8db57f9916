#pragma once
// What the Brix sweep settings make of a sweep: the sweep mode (which timer step runs), the
// time per point, and the phase bytes of the readings of one point. Pure.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// 0 ultrafast, 1 fast, 2 normal, 3 alternative fast.
int BrixSweepModeFor(int settlingMs, int adcRate, int average, int fft);
// Time per point in ms; mode 2 throws std::out_of_range for an ADC_Rate outside 1..10.
double BrixTimePerPointMs(int mode, int settlingMs, int adcRate, int average, int fft);
// "Ultrafast mode. ", "Fast mode. ", "Alt. fast mode. " or empty (mode 2).
std::string BrixModeText(int mode);
// Phases per point: 2^(fft + 1).
int BrixFFTCountFor(int fft);
// The phase byte of every reading: equally spaced phases, or 0 and 90 degrees for fft 0.
std::vector<uint8_t> BrixSweepBytesFor(int fft);

} // namespace engine
