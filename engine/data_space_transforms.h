#pragma once
// Whole-trace transforms of the shared data spaces: the Hilbert (Kramers–Kronig) transform of
// a measured block into a plot data space, and the index-linear resampling of the measured
// blocks when a zoomed range becomes the new sweep range. The arithmetic is in
// core/numeric_data.h; these routines apply it to engine::measurement().

namespace engine {

// The Kramers–Kronig counterpart of data-space block Source (N points on the grid Freq) into
// plot data space Target (0..3): N − 1 elements, element i at frequency Freq[i]; then the
// plot space is interpolated onto the grid (block 23 + Target) and a redraw is requested.
// False leaves the plot space as it was: Source or Target out of range, fewer than two
// points, two equal neighbouring frequencies or a result that is not finite.
bool HilbertTransformTrace(int Source, int Target);

// HilbertTransformTrace(HSrc, HDest) when the Hilbert option is on (sweepOutputs()); the
// sweep-done handler and the display timer's redraw call it.
void RefreshHilbertTrace();

// Stretches the Count points starting at point First of the blocks 0..3 (S21, S11, S12, S22)
// over their NPoints points, linearly in the point index. First < 0, Count < 1 or
// First + Count > NPoints change nothing (false).
bool ReinterpolateDataSpaces(int First, int Count);

} // namespace engine
