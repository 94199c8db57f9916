/*
 * Converts and looks up small values for the sweep timing, the generator, the sample rates and the
 * Smith chart, and keeps one shared record of the path switches. The time-to-slider search works
 * by calling the slider-to-time conversion, so a change to that curve carries over to its inverse.
 * SetPathControlBits is the writer of the switch record, which is reached through pathControl and
 * lives as long as the program.
 */
#include "core/instrument_routines.h"

#include "core/fp_error.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "core/settings_file.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace core {

PathControlState& pathControl() {
    static PathControlState state;
    return state;
}

bool IsSupportedVendorID(uint16_t vid) {
    return std::find(kSupportedVendorIDs.begin(), kSupportedVendorIDs.end(), vid) !=
           kSupportedVendorIDs.end();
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

double AMDepthOf(double modAMi) {
    const double m = modAMi / 100;
    return 100 * CheckedDiv(2 * m, m + 1);
}

double SliderToTimePerPoint(int pos, int controlMode, int usbMinTimerMult) {
    // Four straight pieces meet at 4, 10 and 40 ms, so short times get the finer steps: position
    // 150 gives 4 + 6 * 50 / 100 = 7 ms.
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
        // With t from 0 to 100 ms, n runs from -1 to 150. For t = 10 it is 14, and 125 * 14 *
        // 0.00533 gives 9.33 ms.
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
    // The first hit is taken from the low end. For a mode above 2 all times are 0, so a positive t
    // ends at 400.
    for (int p = 0; p <= 400; ++p)
        if (SliderToTimePerPoint(p, controlMode, usbMinTimerMult) >= t) return p;
    return 400;
}

void SetPathControlBits(int zelkMode, bool controlS11S21) {
    PathControlState& s = pathControl();
    // Mode 1 with true and another mode with false both give reflection 0 and transmission 16; the
    // other two pairs give the reverse.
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

void ClearComplexRange(TComplexArray& arr, int first, int count) {
    // The ends are computed in 64 bits, so first + count cannot overflow; a negative count leaves
    // the loop empty.
    const long long size = static_cast<long long>(arr.size());
    const long long from = std::max<long long>(first, 0);
    const long long to = std::min<long long>(static_cast<long long>(first) + count, size);
    for (long long i = from; i < to; ++i)
        arr[static_cast<size_t>(i)] = ZeroComplex;
}

SmithGridLabels BuildSmithGridLabels(const std::vector<double>& resistanceCircles,
                                     const std::vector<double>& reactanceArcs) {
    SmithGridLabels l;
    for (double r : resistanceCircles) {
        // A circle at 0.2 is labelled with 10 ohm and 4 mS.
        l.ReNorm.push_back(FloatToStr(TruncToDigits(2, r)));
        l.ReOhm.push_back(FloatToStr(TruncToDigits(2, 50 * r)) + "\u03A9");
        l.ReMS.push_back(FloatToStr(TruncToDigits(2, r * 1000 / 50)) + "mS");
    }
    for (double x : reactanceArcs) {
        l.ImNorm.push_back(FloatToStr(TruncToDigits(2, x)));
        l.ImOhm.push_back("i" + FloatToStr(TruncToDigits(2, 50 * x)) + "\u03A9");
        l.ImMS.push_back("i" + FloatToStr(TruncToDigits(2, x * 1000 / 50)) + "mS");
    }
    return l;
}

} // namespace core
