// Every Touchstone layout the program writes, read back by scikit-rf.

#include "core/complex.h"
#include "core/number_format.h"
#include "files/touchstone_writer.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

using core::TComplex;
using namespace files;

using testenv::kPython;

// S_ij at point p of a case: magnitudes between 0.05 and 1.6, phases turning by several
// revolutions over the sweep so the one-port files show a continuous phase far beyond 180.
TComplex Value(int i, int j, int p, int seed) {
    // i and j have different weights, so S21 (1 + 0) and S12 (0 + 2) differ in magnitude although
    // they share the same phase. A transposed matrix is therefore noticed. The seed keeps the
    // files apart from one another.
    const double mag = 0.05 + 1.55 * std::fabs(std::sin(0.37 * (p + 1) + i + 2.0 * j + seed));
    // For S11 the phase falls by 137 degrees per point, which is 3288 degrees after 24 steps.
    const double deg = -137.0 * p * (i + j + 1) + 11.0 * seed;
    const double r = deg * std::numbers::pi / 180;
    return {mag * std::cos(r), mag * std::sin(r)};
}

struct Case {
    // Also the file name. Its ending, such as .s2p, tells scikit-rf the number of ports.
    std::string name;
    int ports;
    int format;
    // Power of 1000 from Hz, 0 to 3; it is also the index into the table of factors further down.
    int unit;
    bool capitals;
    std::string comment;
    bool zeroSpanLines;
    std::vector<double> freq;
};

// Each point is computed from its index instead of by repeated addition, so rounding errors do not
// build up along the sweep.
std::vector<double> Linear(double start, double step, int n) {
    std::vector<double> f;
    for (int k = 0; k < n; ++k)
        f.push_back(start + step * k);
    return f;
}

TEST(TouchstoneSkrf, EveryLayoutReadsBackWithTheSameFrequenciesAndValues) {
    if (!testenv::HaveScikitRf()) GTEST_SKIP() << "scikit-rf is not available to " << kPython;
    const std::string dir = testenv::MakeTempFolder();
    const std::vector<Case> cases = {
        {"ri.s1p", 1, tfRI, 2, false, "", false, Linear(1e6, 2e6, 25)},
        {"ma.s1p", 1, tfMA, 2, false, "a comment", false, Linear(1e6, 2e6, 25)},
        {"db.s1p", 1, tfDB, 1, false, "", false, Linear(1e5, 3e5, 25)},
        {"zero.s1p", 1, tfRI, 2, false, "", true, Linear(10e6, 1e-3, 25)},
        {"remote.s1p", 1, tfRI, 2, true, "", false, Linear(1e6, 2e6, 25)},
        // A low start in GHz: 7 decimals would merge the first points.
        {"lowghz.s1p", 1, tfMA, 3, false, "", false, Linear(100, 40, 25)},
        {"ri.s2p", 2, tfRI, 2, true, "", false, Linear(1e6, 2e6, 25)},
        {"ma.s2p", 2, tfMA, 3, true, "c", false, Linear(1e9, 0.1e9, 25)},
        {"db.s2p", 2, tfDB, 0, true, "", false, Linear(1.3e9, 1e6, 25)},
        {"ri.s3p", 3, tfRI, 2, true, "", false, Linear(1e6, 2e6, 25)},
        {"ma.s3p", 3, tfMA, 1, true, "", false, Linear(5e3, 5e3, 25)},
        {"db.s3p", 3, tfDB, 2, true, "three", false, Linear(1e6, 2e6, 25)},
    };
    std::string list;
    int seed = 0;
    for (const Case& c : cases) {
        // Counted up before its first use, so the cases have seeds 1 to 12. The same seed has to
        // serve the columns written and the expected values below.
        ++seed;
        const int n = static_cast<int>(c.freq.size());
        // Columns in file order: row by row for s3p; S11 S21 S12 S22 for s2p.
        std::vector<std::pair<int, int>> order;
        // The indices count from 0 here, so {1, 0} is S21.
        if (c.ports == 1) order = {{0, 0}};
        if (c.ports == 2) order = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        if (c.ports == 3)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    order.push_back({i, j});
        std::vector<std::vector<TComplex>> cols;
        for (auto [i, j] : order) {
            std::vector<TComplex> col;
            for (int p = 0; p < n; ++p)
                col.push_back(Value(i, j, p, seed));
            cols.push_back(col);
        }
        TouchstoneLayout l;
        l.Ports = c.ports == 1 ? TouchstonePorts::One
                               : (c.ports == 2 ? TouchstonePorts::Two : TouchstonePorts::Three);
        l.Format = c.format;
        l.Unit = c.unit;
        l.UnitInCapitals = c.capitals;
        l.Comment = c.comment;
        if (c.zeroSpanLines) l.ZeroSpan = ZeroSpanInfo{n, 5, 12e6, 9, 10, 1};
        TouchstoneData d{c.freq, {}};
        for (const auto& col : cols)
            d.Columns.push_back(col);
        WriteTouchstoneFile(dir + c.name, l, d);

        // The expected values: frequency, then S_ij row by row.
        std::string expected;
        for (int p = 0; p < n; ++p) {
            // 17 significant digits are enough to bring a double back unchanged, so the expected
            // file adds no error of its own to the comparison.
            expected += core::FormatE(c.freq[static_cast<size_t>(p)], 17);
            // This order differs from the file order for two ports: S12 comes second here and
            // third in the .s2p file. The match therefore depends on scikit-rf putting the file's
            // columns in their right places.
            for (int i = 0; i < c.ports; ++i)
                for (int j = 0; j < c.ports; ++j) {
                    const TComplex v = Value(i, j, p, seed);
                    expected += " " + core::FormatE(v.Re, 17) + " " + core::FormatE(v.Im, 17);
                }
            expected += "\n";
        }
        testenv::WriteFile(dir + c.name + ".expected", expected);
        // Each line gives the script a file name, its port count and the Hz per unit, from which
        // it sets its frequency tolerance.
        list +=
            c.name + " " + std::to_string(c.ports) + " " +
            core::FormatE(std::array<double, 4>{1, 1e3, 1e6, 1e9}[static_cast<size_t>(c.unit)]) +
            "\n";
    }
    testenv::WriteFile(dir + "cases.txt", list);
    // The frequency tolerance is half a step of the seventh decimal in the file's unit, with a
    // little added: about 0.051 Hz for MHz. That alone would let neighbouring points merge, as
    // those of zero.s1p lie only 0.001 Hz apart, so the script also demands that all frequencies
    // are distinct. A wrong shape skips to the next file, since the value loop would index outside
    // the array.
    testenv::WriteFile(dir + "check.py", R"PY(
import sys, os
import numpy
numpy.complex = complex
import skrf
folder = sys.argv[1]
failed = 0
checked = 0
for line in open(os.path.join(folder, "cases.txt")):
    name, ports, factor = line.split()
    ports = int(ports); factor = float(factor)
    net = skrf.Network(os.path.join(folder, name))
    checked += 1
    rows = [list(map(float, l.split())) for l in open(os.path.join(folder, name + ".expected"))]
    f = numpy.array([r[0] for r in rows])
    if net.s.shape != (len(rows), ports, ports):
        print(name, "shape", net.s.shape); failed += 1; continue
    if len(numpy.unique(net.f)) != len(rows):
        print(name, "frequencies not distinct"); failed += 1
    if numpy.max(numpy.abs(net.f - f)) > 0.51e-7 * factor:
        print(name, "frequency", numpy.max(numpy.abs(net.f - f))); failed += 1
    for p, r in enumerate(rows):
        k = 1
        for i in range(ports):
            for j in range(ports):
                want = complex(r[k], r[k + 1]); k += 2
                got = net.s[p, i, j]
                if abs(got - want) > 1e-6:
                    print(name, p, i, j, got, want); failed += 1
print("checked", checked, "failed", failed)
sys.exit(1 if failed or checked != int(sys.argv[2]) else 0)
)PY");
    // The number of cases goes along as the second argument. The script fails if it checked a
    // different number, so a short or empty list cannot pass.
    const std::string cmd = std::string(kPython) + " " + dir + "check.py " + dir + " " +
                            std::to_string(cases.size()) + " > " + dir + "check.log 2>&1";
    const int rc = std::system(cmd.c_str());
    // The log holds the printed mismatches as well as any Python error, because both output
    // streams go to it.
    EXPECT_EQ(rc, 0) << testenv::ReadFile(dir + "check.log");
}

} // namespace
