#include "core/instrument_routines.h"

#include <cmath>

namespace core {

PathControlState& pathControl() {
    static PathControlState state;
    return state;
}

bool IsSupportedVendorID(uint16_t vid) {
    return vid == 0x20A0 || vid == 0x16C0;
}

int LowestBit(int mask) {
    for (int bit = 1; bit <= 8; bit <<= 1)
        if (mask & bit) return bit;
    return 0;
}

double Scale48kTo40k(double x) {
    return x / 48000 * 40000;
}

int SampleRateIndex(int rate) {
    int found = -1;
    for (size_t i = 0; i < SampleRates.size(); ++i)
        if (SampleRates[i] == rate) found = static_cast<int>(i);
    return found;
}

int PreMultIndex(double m) {
    int found = -1;
    for (int i = 0; i <= 8; ++i)
        if (PreMultFactors[static_cast<size_t>(i)] == m) found = i;
    return found;
}

double SliderToTimePerPoint(int pos, int controlMode, int usbMinTimerMult) {
    const int p = pos < 0 ? 0 : pos > 400 ? 400 : pos;
    double t;
    if (p <= 100)
        t = p / 25.0;
    else if (p <= 200)
        t = 4 + 6.0 * (p - 100) / 100;
    else if (p <= 300)
        t = 10 + 30.0 * (p - 200) / 100;
    else
        t = 40 + 60.0 * (p - 300) / 100;
    if (controlMode == 2) {
        const long n = std::lrint(1.51 * t - 1); // half to even
        long code = 125, mult = n;
        if (n <= -1) {
            code = usbMinTimerMult;
            mult = 1;
        } else if (n == 0) {
            code = 63;
            mult = 1;
        }
        return static_cast<double>(code * mult) * 0.005333333333333333;
    }
    if (controlMode < 2) return static_cast<double>(std::lrint(0.99 * t + 1));
    return 0;
}

int TimePerPointToSlider(double t, int controlMode, int usbMinTimerMult) {
    for (int p = 0; p <= 400; ++p)
        if (SliderToTimePerPoint(p, controlMode, usbMinTimerMult) >= t) return p;
    return 400;
}

void SetPathControlBits(int zelkMode, bool controlS11S21) {
    PathControlState& s = pathControl();
    if ((zelkMode == 1) == controlS11S21) {
        s.SwitchRefl = 0;
        s.SwitchTrans = 16;
        s.TransSwitchBit = true;
        s.ReflSwitchBit = false;
    } else {
        s.SwitchRefl = 16;
        s.SwitchTrans = 0;
        s.TransSwitchBit = false;
        s.ReflSwitchBit = true;
    }
}

bool IsCustomTraceType(int code) {
    return code >= 27 && code <= 32;
}

int CalSchemeOf(int path, std::span<const int> calActive, std::span<const int> masterCalActive) {
    if (path < 0 || static_cast<size_t>(path) >= calActive.size() ||
        static_cast<size_t>(path / 2) >= masterCalActive.size())
        return 0;
    const int index = ((calActive[static_cast<size_t>(path)] & 24) >> 1) |
                      ((masterCalActive[static_cast<size_t>(path / 2)] & 24) >> 3);
    return CalSchemeTable[static_cast<size_t>(index)];
}

bool SelectCalTermSources(std::span<const int> calActive, std::span<const int> masterCalActive) {
    std::array<int, 6>& source = pathControl().CalTermSource;
    if (calActive.size() < 3 || masterCalActive.size() < 2) return false;
    // Groups: bits 0 to 2 together, bit 4, bit 5.
    const int groupMask[3] = {7, 16, 32};
    for (int dir = 0; dir < 2; ++dir) {
        const int current = calActive[static_cast<size_t>(2 * dir)];
        const int master = masterCalActive[static_cast<size_t>(dir)];
        for (int g = 0; g < 3; ++g) {
            int& s = source[static_cast<size_t>(3 * dir + g)];
            s = 2 * dir;
            if ((current & groupMask[g]) != groupMask[g]) {
                s = 2 * dir + 1;
                if ((master & groupMask[g]) != groupMask[g]) return false;
            }
        }
    }
    return true;
}

} // namespace core
