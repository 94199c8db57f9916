// The binary measurement files read into the program (the importer's dispatch).

#include "core/file_utils.h"
#include "core/main_window_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/binary_files.h"
#include "files/data_import.h"
#include "files/imported_grid.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace files {

namespace {

class StreamSource : public BinarySource {
public:
    explicit StreamSource(std::istream& in) : in_(in) {}
    size_t Read(char* into, size_t count) override {
        in_.read(into, static_cast<std::streamsize>(count));
        return static_cast<size_t>(in_.gcount());
    }

private:
    std::istream& in_;
};

core::TComplex Widen(const SingleComplex& c) {
    return {static_cast<double>(c.Re), static_cast<double>(c.Im)};
}

} // namespace

bool ReadBinaryDataFile(int target, const std::string& fileName, std::string& error) {
    if (target < 0 || target >= engine::kDataSpaceBlocks) {
        error = "no data-space target";
        return false;
    }
    std::ifstream in(core::SlashPath(fileName), std::ios::binary);
    if (!in) {
        error = "file open error";
        return false;
    }
    // Only the bytes the header promises are read: whatever follows the data stays on disk.
    StreamSource source(in);
    const BinaryRead r = ReadBinaryFrom(source, engine::MaxPointsForDevice());
    if (in.bad()) {
        error = "read error";
        return false;
    }
    if (!r.Ok) {
        error = r.Error;
        return false;
    }
    const BinaryFile& f = r.File;
    // The file's sweep type (a change clears all but the plot data spaces).
    ApplyListTypeLine(true, f.SweepType, ImportSweepCommands());
    const std::string logged = LoggedTemperatureText(f.Temperature, f.TimeStamp);
    if (!logged.empty()) engine::ShowSweepStatus(engine::SweepStatusText() + logged);
    // The grid: a list file gives the list rows (hertz).
    GridTracker g;
    for (double freq : f.FreqList)
        TrackGridPoint(g, freq);
    ApplySweepTypeDecision(DecideSweepType(g, true, f.SweepType, 0, f.Stop), ImportSweepCommands());
    const int unit = engine::sweepGrid().fUnit;
    const double factor = std::pow(10.0, 3 * unit);
    TakeOverImportGrid(f.N, unit, f.Start / factor, f.Stop / factor, true);
    // The values, for the point count in force.
    engine::MeasurementData& m = engine::measurement();
    const int N = m.NPoints;
    const auto sz = static_cast<size_t>(N);
    const auto fileN = static_cast<size_t>(f.N);
    const size_t n = std::min(sz, fileN);
    if (!f.TwoPort()) {
        core::TComplexArray v(sz);
        for (size_t i = 0; i < n; ++i)
            v[i] = Widen(f.Data[i]);
        SetImportBlock(target, N, v.data());
    } else {
        m.S2PBufferValid = false;
        m.S2PBufferFwd.assign(2 * sz, core::TComplex{});
        m.S2PBufferRev.assign(2 * sz, core::TComplex{});
        // Blocks of the file: S21, S11, S12, S22, each fileN values.
        for (size_t b = 0; b < 4; ++b) {
            core::TComplexArray& buffer = b < 2 ? m.S2PBufferFwd : m.S2PBufferRev;
            const size_t into = (b % 2) * sz;
            for (size_t i = 0; i < n; ++i)
                buffer[into + i] = Widen(f.Data[b * fileN + i]);
        }
        SetImportBlock(0, 2 * N, m.S2PBufferFwd.data());
        SetImportBlock(2, 2 * N, m.S2PBufferRev.data());
        m.S2PBufferValid = true;
    }
    core::mainWindow().RedrawRequest = true;
    return true;
}

} // namespace files
