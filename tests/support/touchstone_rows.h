#pragma once
// Reading back the Touchstone files the program writes in the tests.

#include "tests/support/test_env.h"

#include <complex>
#include <sstream>
#include <string>
#include <vector>

namespace testenv {

// The data lines of a Touchstone file (RI, MHz): the frequency and the parameters.
struct TouchstoneRow {
    double mhz = 0;
    std::vector<std::complex<double>> s;
};
inline std::vector<TouchstoneRow> ReadTouchstone(const std::string& path, size_t parameters) {
    std::vector<TouchstoneRow> rows;
    for (const std::string& l : ReadLines(path)) {
        if (l.empty() || l[0] == '!' || l[0] == '#') continue;
        std::istringstream in(l);
        TouchstoneRow r;
        in >> r.mhz;
        for (size_t k = 0; k < parameters; ++k) {
            double re = 0, im = 0;
            in >> re >> im;
            r.s.emplace_back(re, im);
        }
        if (in) rows.push_back(r);
    }
    return rows;
}

} // namespace testenv
