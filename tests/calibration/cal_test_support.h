#pragma once
// Helpers of the calibration tests: a clean shared state, complex comparison, and a
// 12-term error box that turns a device into what the analyzer measures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "core/complex.h"
#include "engine/measurement_data.h"

namespace caltest {

using core::Cmplx;
using core::TComplex;

inline TComplex operator+(TComplex a, TComplex b) {
    return {a.Re + b.Re, a.Im + b.Im};
}
inline TComplex operator-(TComplex a, TComplex b) {
    return {a.Re - b.Re, a.Im - b.Im};
}
inline TComplex operator*(TComplex a, TComplex b) {
    return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}
inline TComplex operator/(TComplex a, TComplex b) {
    const double d = b.Re * b.Re + b.Im * b.Im;
    return {(a.Re * b.Re + a.Im * b.Im) / d, (a.Im * b.Re - a.Re * b.Im) / d};
}
inline double Abs(TComplex a) {
    return std::hypot(a.Re, a.Im);
}
inline TComplex Polar(double mag, double phase) {
    return {mag * std::cos(phase), mag * std::sin(phase)};
}

// |a − b| <= tol·max(1, |b|)
inline ::testing::AssertionResult Near(TComplex a, TComplex b, double tol) {
    const double err = Abs(a - b);
    if (err <= tol * std::max(1.0, Abs(b))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << a.Re << (a.Im < 0 ? "" : "+") << a.Im << "j, expected " << b.Re
           << (b.Im < 0 ? "" : "+") << b.Im << "j, error " << err;
}

// Resets the shared calibration, kit and measurement arrays and sizes them to n points.
inline void ResetSharedState(int n) {
    calibration::cal() = calibration::CalibrationData{};
    calibration::kit() = calibration::CalKit{};
    engine::MeasurementData& m = engine::measurement();
    m = engine::MeasurementData{};
    m.NPoints = n;
    m.Freq.assign(n, 1e9);
    for (auto& a : m.RawData)
        a.assign(n, TComplex{});
    for (auto& a : m.CalibratedS)
        a.assign(n, TComplex{});
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * n, TComplex{});
    calibration::ResizeCalibrationArrays(calibration::cal(), n);
}

// The twelve error terms (isolation zero) of one point.
struct ErrorBox {
    TComplex Edf, Esf, Erf, Etf, Elf; // forward: directivity, source match, reflection
                                      // tracking, transmission tracking, load match
    TComplex Edr, Esr, Err, Etr, Elr;

    // What the analyzer measures for a device; order S21, S11, S12, S22.
    void Measure(TComplex s21, TComplex s11, TComplex s12, TComplex s22, TComplex out[4]) const {
        const TComplex one{1, 0};
        const TComplex det = s11 * s22 - s12 * s21;
        const TComplex d1 = one - Esf * s11 - Elf * s22 + Esf * Elf * det;
        const TComplex d2 = one - Elr * s11 - Esr * s22 + Esr * Elr * det;
        out[0] = Etf * s21 / d1;
        out[1] = Edf + Erf * (s11 - Elf * det) / d1;
        out[2] = Etr * s12 / d2;
        out[3] = Edr + Err * (s22 - Elr * det) / d2;
    }
    TComplex Port1(TComplex g) const { return Edf + Erf * g / (TComplex{1, 0} - Esf * g); }
    TComplex Port2(TComplex g) const { return Edr + Err * g / (TComplex{1, 0} - Esr * g); }
};

// A deterministic spread of error boxes and devices.
inline ErrorBox SampleErrorBox(int i) {
    const double a = 0.37 * i;
    return ErrorBox{Polar(0.05 + 0.01 * (i % 7), a),
                    Polar(0.2, 1.3 * a + 0.4),
                    Polar(0.8 + 0.02 * (i % 5), -0.9 * a),
                    Polar(0.7, 0.5 * a + 1.0),
                    Polar(0.15, 2.1 * a),
                    Polar(0.07, -a + 2.0),
                    Polar(0.25, 0.3 * a),
                    Polar(0.9, 1.7 * a - 0.5),
                    Polar(0.65, -0.4 * a),
                    Polar(0.12, 0.8 * a + 2.5)};
}

} // namespace caltest
