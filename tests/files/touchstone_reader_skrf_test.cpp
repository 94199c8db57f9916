// Touchstone files written by scikit-rf, read by the program's reader: the frequencies and
// values equal what scikit-rf itself reads from them.

#include "files/touchstone_reader.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testenv::kPython;

// The tolerance is absolute for wanted values up to 1 and relative above it: a wanted 2.5e9 Hz
// allows 2.5e-3 Hz, a wanted 0.3 allows 1e-12. A NaN in got makes the comparison false, so it
// counts as a mismatch.
bool Close(double got, double want) {
    return std::fabs(got - want) <= 1e-12 * std::max(1.0, std::fabs(want));
}

TEST(TouchstoneReaderSkrf, FilesOfScikitRfReadAsScikitRfReadsThem) {
    if (!testenv::HaveScikitRf()) GTEST_SKIP() << "scikit-rf is not available to " << kPython;
    const std::string dir = testenv::MakeTempFolder();
    // The alias numpy.complex has to be set before skrf is imported, for scikit-rf releases that
    // still use the name NumPy dropped. The expected rows come from reading each file back, not
    // from the array s, so the rounding done while writing is in both sides of the comparison. The
    // 1e-9 entry puts a value near -180 dB into the dB files.
    testenv::WriteFile(dir + "write.py", R"PY(
import sys, os
import numpy
numpy.complex = complex
import skrf
folder = sys.argv[1]
rng = numpy.random.default_rng(11)
cases = open(os.path.join(folder, "cases.txt"), "w")
for ports in (1, 2, 3):
    for form in ("ri", "ma", "db"):
        for unit in ("hz", "khz", "mhz", "ghz"):
            name = "%s_%s_%d" % (form, unit, ports)
            f = skrf.Frequency(1.25, 2500.125, 9, unit)
            s = (rng.uniform(-1.5, 1.5, (9, ports, ports))
                 + 1j * rng.uniform(-1.5, 1.5, (9, ports, ports)))
            if form == "db":
                s[0, 0, 0] = 1e-9 + 0j
            net = skrf.Network(frequency=f, s=s, name=name)
            net.write_touchstone(os.path.join(folder, name), form=form)
            fname = name + ".s%dp" % ports
            back = skrf.Network(os.path.join(folder, fname))
            with open(os.path.join(folder, fname + ".expected"), "w") as out:
                for p in range(len(back.f)):
                    row = [repr(float(back.f[p]))]
                    for i in range(ports):
                        for j in range(ports):
                            v = back.s[p, i, j]
                            row += [repr(float(v.real)), repr(float(v.imag))]
                    out.write(" ".join(row) + "\n")
            cases.write("%s %d\n" % (fname, ports))
)PY");
    const std::string cmd =
        std::string(kPython) + " " + dir + "write.py " + dir + " > " + dir + "write.log 2>&1";
    // The script must have ended before its files are read, and a failed run stops here with its
    // log in the message.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << testenv::ReadFile(dir + "write.log");

    int checked = 0;
    std::istringstream cases(testenv::ReadFile(dir + "cases.txt"));
    std::string name;
    int ports = 0;
    while (cases >> name >> ports) {
        ++checked;
        const files::TouchstoneRead r = files::ReadTouchstoneFile(dir + name, ports, 65000);
        ASSERT_TRUE(r.ok()) << name << ": line " << r.FailLine << " " << r.Reason;
        const auto rows = testenv::ReadTouchstoneRows(dir + name + ".expected");
        ASSERT_EQ(r.PointCount, static_cast<int>(rows.size())) << name;
        for (size_t p = 0; p < rows.size(); ++p) {
            const std::vector<double>& row = rows[p];
            // One frequency and two numbers per S-parameter: 3 ports give 1 + 2 * 9 = 19.
            ASSERT_EQ(row.size(), static_cast<size_t>(1 + 2 * ports * ports)) << name;
            EXPECT_TRUE(Close(r.FreqHz[p], row[0])) << name << " " << r.FreqHz[p] << " " << row[0];
            for (int i = 1; i <= ports; ++i)
                for (int j = 1; j <= ports; ++j) {
                    const core::TComplex v = r.S(static_cast<int>(p), i, j);
                    // Ports count from 1 and the row starts with the frequency: for 3 ports, S23
                    // has its real part at 1 + 2 * (1 * 3 + 2) = 11.
                    const size_t k = static_cast<size_t>(1 + 2 * ((i - 1) * ports + (j - 1)));
                    EXPECT_TRUE(Close(v.Re, row[k]) && Close(v.Im, row[k + 1]))
                        << name << " point " << p << " S" << i << j << ": " << v.Re << " " << v.Im
                        << " against " << row[k] << " " << row[k + 1];
                }
        }
    }
    // Three port counts, three formats and four units make 36 files. Without this count, an empty
    // cases.txt would skip the loop and pass.
    EXPECT_EQ(checked, 36);
}

} // namespace
