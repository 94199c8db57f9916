/*
 * Applies whole-trace arithmetic to the shared measurement data, either deriving a plot trace from
 * one block or resampling the first four blocks in place. Both paths get their data through Block,
 * whose empty span signals missing storage and stops the work before anything is written.
 */
#include "engine/data_space_transforms.h"

#include "core/main_window_state.h"
#include "core/numeric_data.h"
#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_grid.h"

#include <cstddef>
#include <span>

namespace engine {

namespace {

// Block b of the data spaces, or an empty span when the data spaces are not that large.
std::span<core::TComplex> Block(MeasurementData& m, int b) {
    const size_t n = static_cast<size_t>(m.NPoints > 0 ? m.NPoints : 0);
    // The whole block must fit: with 201 points, block 3 needs at least 804 elements.
    if (b < 0 || b >= kDataSpaceBlocks || m.DataSpaces.size() < (static_cast<size_t>(b) + 1) * n)
        return {};
    return std::span<core::TComplex>(m.DataSpaces).subspan(static_cast<size_t>(b) * n, n);
}

} // namespace

bool HilbertTransformTrace(int Source, int Target) {
    if (Target < 0 || Target > 3) return false;
    MeasurementData& m = measurement();
    const std::span<const core::TComplex> data = Block(m, Source);
    if (data.empty() || m.Freq.size() < data.size()) return false;
    const std::span<const double> freq(m.Freq.data(), data.size());
    // The result is built in a temporary, so a failed transform leaves the plot space intact.
    core::TComplexArray out;
    if (!core::HilbertTransform(freq, data, out)) return false;
    TMemArray& plot = m.PlotSpaces[static_cast<size_t>(Target)];
    plot.resize(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        plot[i] = {freq[i], out[i]};
    InterpolateMemory(Target);
    core::mainWindow().RedrawRequest = true;
    return true;
}

void RefreshHilbertTrace() {
    const SweepOutputState& s = sweepOutputs();
    if (s.Hilbert) HilbertTransformTrace(s.HSrc, s.HDest);
}

bool ReinterpolateDataSpaces(int First, int Count) {
    MeasurementData& m = measurement();
    // Block 3 lies highest of the four, so if it fits, blocks 0 to 2 do too.
    if (Block(m, 3).empty() || m.NPoints < 1) return false;
    // The call stands before "&& done", so a failure in one block does not skip the rest.
    bool done = true;
    for (int b = 0; b <= 3; ++b)
        done = core::ResampleBlock(Block(m, b), First, Count) && done;
    return done;
}

} // namespace engine
