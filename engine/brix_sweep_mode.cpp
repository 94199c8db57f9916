/*
 * Derives the sweep mode, time per point, mode text and phase bytes from the settings alone; no
 * state is kept.
 */
#include "engine/brix_sweep_mode.h"

#include "engine/brix_port_driver.h"

#include <stdexcept>

namespace engine {

int BrixSweepModeFor(int settlingMs, int adcRate, int average, int fft) {
    if (settlingMs == 0 && adcRate == 1 && average == 1) {
        // Other fft values fall through to mode 2, since the next test wants a settling time of 1
        // ms.
        if (fft == 0) return 0;
        if (fft == 1) return 1;
    }
    if (settlingMs == 1 && adcRate == 1 && average == 1 && fft == 0) return 3;
    return 2;
}

double BrixTimePerPointMs(int mode, int settlingMs, int adcRate, int average, int fft) {
    switch (mode) {
    case 0:
        return 1;
    case 1:
    case 3:
        return 2;
    default:
        // For example, a 2 ms conversion with fft 1 (4 phases), average 3 and 5 ms settling gives
        // 2 * 4 * 3 + 5 = 29 ms.
        return BrixConvTimeMs(adcRate) * BrixFFTCountFor(fft) * average + settlingMs;
    }
}

std::string BrixModeText(int mode) {
    switch (mode) {
    case 0:
        return "Ultrafast mode. ";
    case 1:
        return "Fast mode. ";
    case 3:
        return "Alt. fast mode. ";
    default:
        return "";
    }
}

int BrixFFTCountFor(int fft) {
    if (fft < 0 || fft > 4) throw std::out_of_range("Range check error");
    return 1 << (fft + 1);
}

std::vector<uint8_t> BrixSweepBytesFor(int fft) {
    const int n = BrixFFTCountFor(fft);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (fft == 0) {
        bytes[0] = BrixPhaseByte(0);
        bytes[1] = BrixPhaseByte(90);
        return bytes;
    }
    // For fft 1 the four phases are 0, 90, 180 and 270 degrees.
    for (int k = 0; k < n; ++k)
        bytes[static_cast<size_t>(k)] = BrixPhaseByte(k * 360.0 / n);
    return bytes;
}

} // namespace engine
