// A smooth two-port device under test for the simulator: S-parameters at two frequencies,
// linear in between (as the simulator interpolates), written as a Touchstone file.
#pragma once

#include "tests/support/test_env.h"

#include <complex>
#include <string>

namespace testenv {

struct DeviceRow {
    double mhz;
    std::complex<double> s11, s21, s12, s22;
};

struct TwoRowDevice {
    DeviceRow a, b;

    // The device at f Hz; which in RawData's order: 0 S21, 1 S11.
    std::complex<double> At(double f, int which) const {
        const double t = (f / 1e6 - a.mhz) / (b.mhz - a.mhz);
        const auto pick = [which](const DeviceRow& r) { return which == 0 ? r.s21 : r.s11; };
        return pick(a) + t * (pick(b) - pick(a));
    }

    // Parameter k at f Hz, k in the file's order: 0 S11, 1 S21, 2 S12, 3 S22.
    std::complex<double> Parameter(double f, int k) const {
        const double t = (f / 1e6 - a.mhz) / (b.mhz - a.mhz);
        const auto pick = [k](const DeviceRow& r) {
            const std::complex<double> s[4] = {r.s11, r.s21, r.s12, r.s22};
            return s[k];
        };
        return pick(a) + t * (pick(b) - pick(a));
    }

    // The device as an .s2p file in a fresh temporary folder; its path.
    std::string WriteFile() const {
        std::string text = "# MHz S RI R 50\r\n";
        for (const DeviceRow* r : {&a, &b}) {
            text += std::to_string(r->mhz);
            for (std::complex<double> v : {r->s11, r->s21, r->s12, r->s22})
                text += " " + std::to_string(v.real()) + " " + std::to_string(v.imag());
            text += "\r\n";
        }
        const std::string path = MakeTempFolder() + "dut.s2p";
        testenv::WriteFile(path, text);
        return path;
    }
};

} // namespace testenv
