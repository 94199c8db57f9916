/*
 * Keeps a master calibration on its own frequency grid and maps it onto the current measurement
 * grid. StoreMasterCalibration copies the current calibration, slots 0 and 2 of each array, into
 * the master arrays; ApplyMasterCal interpolates these into slots 1 and 3 and recomputes the error
 * terms there. An empty MasterCalFreq means that there is no master, and the other functions rely
 * on that. The last two functions propose a grid for measuring a master and word the notice about
 * it.
 */
#include "calibration/master_cal.h"

#include "calibration/error_terms.h"
#include "calibration/services.h"
#include "core/numeric_data.h"
#include "core/prompt.h"
#include "core/readout_texts.h"
#include "core/settings_session.h"
#include "engine/measurement_data.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>

namespace calibration {

namespace {

// Equal neighbours count as ascending, and so does an empty or one-point list.
bool Ascending(std::span<const double> v) {
    return std::is_sorted(v.begin(), v.end());
}

// The arrays of a master path and the matching calibration slot, in one order.
struct MasterPair {
    // Master has one array for each d of 0 and 1. Slot has four: 2·d is the current calibration
    // and 2·d + 1 the one mapped from the master.
    std::array<core::TComplexArray, 2> CalibrationData::*Master;
    CalArrays CalibrationData::*Slot;
};
constexpr std::array<MasterPair, 6> kMasterPairs = {{
    {&CalibrationData::MasterOpen, &CalibrationData::CalOpen},
    {&CalibrationData::MasterShort, &CalibrationData::CalShort},
    {&CalibrationData::MasterLoad, &CalibrationData::CalLoad},
    {&CalibrationData::MasterIsolation, &CalibrationData::CalIsolation},
    {&CalibrationData::MasterThru, &CalibrationData::CalThru},
    {&CalibrationData::MasterThruMatch, &CalibrationData::CalThruMatch},
}};

} // namespace

// For each grid point, the upper index k of the master interval to interpolate in, kept within 1
// .. m - 1 so that k - 1 and k both exist. With a master of 10, 20, 30, the points 5, 15 and 20
// give 1, and 25 and 40 give 2. With fewer than two master points there is no interval, and the
// ones returned must not be used as indexes.
std::vector<int> MasterCalIntervals(std::span<const double> masterFreq,
                                    std::span<const double> grid) {
    const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(masterFreq.size());
    std::vector<int> out(grid.size(), 1);
    if (m < 2) return out;
    const auto upper = [m](std::ptrdiff_t k) {
        return static_cast<int>(std::max<std::ptrdiff_t>(std::min(k, m - 1), 1));
    };
    if (Ascending(masterFreq)) {
        const bool gridAscends = Ascending(grid);
        auto from = masterFreq.begin();
        for (std::size_t p = 0; p < grid.size(); ++p) {
            const auto it = std::lower_bound(from, masterFreq.end(), grid[p]);
            // In an ascending grid no later point can lie before this hit, so the next search
            // starts from it.
            if (gridAscends) from = it;
            out[p] = upper(it - masterFreq.begin());
        }
        return out;
    }
    // Binary search needs sorted frequencies; for others a scan finds the first one not below the
    // grid point.
    for (std::size_t p = 0; p < grid.size(); ++p) {
        std::ptrdiff_t k = 0;
        while (k < m && masterFreq[static_cast<std::size_t>(k)] < grid[p])
            ++k;
        out[p] = upper(k);
    }
    return out;
}

void MapMasterArray(std::span<const double> masterFreq, std::span<const core::TComplex> values,
                    std::span<const double> grid, std::span<const int> intervals,
                    std::span<core::TComplex> out) {
    for (std::size_t p = 0; p < grid.size(); ++p) {
        const std::size_t k = static_cast<std::size_t>(intervals[p]);
        const double f = grid[p], f0 = masterFreq[k - 1], f1 = masterFreq[k];
        // The end points themselves are taken as they are: a grid equal to the master's
        // reproduces its values bit for bit.
        if (f == f1 && f1 != f0)
            out[p] = values[k];
        else
            core::InterpolateComplex(values[k - 1], values[k], out[p], f0, f1, f);
    }
}

// The mask keeps the low 16 bits, which leaves out the LLC standards' bits from 16 up. Each master
// array is padded with zeros or cut to the number of frequencies, so that index k means the same
// point in all of them.
void StoreMasterCalibration() {
    CalibrationData& c = cal();
    const engine::MeasurementData& m = engine::measurement();
    for (std::size_t d = 0; d < 2; ++d) {
        c.MasterCalActive[d] = c.CalActive[2 * d] & 0xFFFF;
        c.MasterCalMeasured[d] = c.CalMeasured[2 * d] & 0xFFFF;
    }
    c.MasterCalFreq = m.Freq;
    const std::size_t n = m.Freq.size();
    for (const MasterPair& pair : kMasterPairs)
        for (std::size_t d = 0; d < 2; ++d) {
            core::TComplexArray& master = (c.*pair.Master)[d];
            const core::TComplexArray& current = (c.*pair.Slot)[2 * d];
            master.assign(n, core::TComplex{});
            std::copy_n(current.begin(), std::min(n, current.size()), master.begin());
        }
}

// A relative name is appended to the program folder as it is, with no separator added.
std::string MasterCalPath(const std::string& name) {
    if (std::filesystem::path(name).is_absolute()) return name;
    return platform::ProgramFolder() + name;
}

// Without a name or a file the frequencies are cleared, which switches the master off. The error
// code overload keeps an unreadable path from throwing.
void LoadMasterCalibration() {
    const std::string name = core::settingsSession().MasterCalFileName;
    const std::string path = MasterCalPath(name);
    std::error_code ignored;
    if (name.empty() || !std::filesystem::is_regular_file(path, ignored)) {
        cal().MasterCalFreq.clear();
        return;
    }
    if (ReadCalFileKeepTiming(path)) StoreMasterCalibration();
}

bool MasterCalExists() {
    return !cal().MasterCalFreq.empty();
}

void ApplyMasterCal() {
    CalibrationData& c = cal();
    const engine::MeasurementData& m = engine::measurement();
    if (c.MasterCalFreq.empty()) return;
    if (c.MasterCalFreq.size() == 1) {
        core::MessageBox("Master cal with only 1 frequency point is meaningless!\r"
                         "Master cal activation aborted!",
                         "Error", core::mbOK, core::PromptIcon::Error);
        // Cleared so that the next call returns at once instead of showing the message again.
        c.MasterCalFreq.clear();
        return;
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(kMaxLLCStandards); ++j) {
        c.CalLLC[1][j].resize(c.CalLLC[0][j].size());
        c.CalLLC[3][j].resize(c.CalLLC[2][j].size());
    }
    // A negative NPoints counts as zero, and the grid never reaches past the frequencies that
    // exist.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(m.NPoints, 0)), m.Freq.size());
    const std::span<const double> grid(m.Freq.data(), n);
    const std::span<const double> master(c.MasterCalFreq);
    const std::vector<int> intervals = MasterCalIntervals(master, grid);
    const core::TComplexArray zeros(master.size());
    for (const MasterPair& pair : kMasterPairs)
        for (std::size_t d = 0; d < 2; ++d) {
            const core::TComplexArray& values = (c.*pair.Master)[d];
            core::TComplexArray& slot = (c.*pair.Slot)[2 * d + 1];
            if (slot.size() < n) slot.resize(n);
            // A master array shorter than its grid (none is, as stored) counts as zeros.
            MapMasterArray(master, values.size() >= master.size() ? values : zeros, grid, intervals,
                           std::span(slot.data(), n));
        }
    c.CalMeasured[1] = c.MasterCalMeasured[0];
    c.CalMeasured[3] = c.MasterCalMeasured[1];
    c.CalActive[1] = c.MasterCalActive[0];
    c.CalActive[3] = c.MasterCalActive[1];
    // CalcReflectionTerms takes no argument and works on CalDirection, so this is set to each
    // master slot in turn and then put back.
    const int direction = c.CalDirection;
    for (int k : {1, 3}) {
        c.CalDirection = k;
        CalcReflectionTerms();
    }
    c.CalDirection = direction;
    c.MasterCalLoaded = true;
    UpdateCalSchemes(c);
}

// Splits the range into segments at the table's frequencies, tableRatios[k]·dds1Clock. With a
// clock of 100e6, ratios 0.5 and 1, and 1 to 80 MHz in 79 points, the spacing is 1 MHz: the first
// segment ends 1 Hz below 50 MHz with 48 points, the second runs from 50 to 80 MHz with 30. A stop
// of 200 kHz or less gives no segments.
std::vector<MasterGridSegment> ProposeMasterCalGrid(double fStart, double fStop, int nPoints,
                                                    std::span<const double> tableRatios,
                                                    double dds1Clock) {
    std::vector<MasterGridSegment> out;
    if (!(fStop > 200000)) return out;
    const int n = std::clamp(nPoints, 1, 8000);
    const double spacing = (fStop - fStart) / n;
    // Counts are formed in double and kept within int.
    const auto count = [](double v, int least) {
        // Written as a negation so that a NaN also yields the least count. The cap of 1e9 keeps
        // the conversion within int.
        if (!(v > least)) return least;
        return static_cast<int>(std::trunc(std::min(v, 1e9)));
    };
    double f = std::max(fStart, 30000.0);
    if (f < 200000) {
        out.push_back({f, 196000, count((196000 - f) / 4000, 3)});
        f = 200000;
    }
    std::size_t k = 0;
    while (f < fStop) {
        const double start = f;
        // Skips table frequencies at or below f, with 1 Hz of tolerance, but stays on the last row
        // so that k remains a valid index.
        while (k + 1 < tableRatios.size() && f + 1 >= tableRatios[k] * dds1Clock)
            ++k;
        double stop = fStop;
        if (k < tableRatios.size() && f + 1 < tableRatios[k] * dds1Clock) {
            f = tableRatios[k] * dds1Clock;
            stop = std::min(f - 1, fStop);
        } else {
            // Past the table's last row: the segment closes the range.
            f = fStop;
        }
        out.push_back({start, stop, spacing > 0 ? count((stop - start) / spacing, 3) : 3});
    }
    return out;
}

// The spacing divides by at least 1, so a point count of zero cannot divide by zero.
std::string MasterCalGridNotice(double fStart, double fStop, int nPoints) {
    const auto eng = [](double hz) { return core::EngText(core::SplitEngPrefix(hz), 4); };
    return "A master cal frequency grid will be proposed with the following settings:\r"
           "Your selected start frequency:     " +
           eng(fStart) + "Hz\rYour selected stop frequency:      " + eng(fStop) +
           "Hz\rApproximate number of grid points: " + std::to_string(nPoints) +
           "\r=> approximate grid spacing:       " + eng((fStop - fStart) / std::max(nPoints, 1)) +
           "Hz";
}

} // namespace calibration
