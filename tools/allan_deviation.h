#pragma once
// The Allan deviation of a frequency-meter record: the overlapping Allan deviation of the
// fractional frequency of one data-space block (a zero-span sweep of one carrier), for every
// averaging time the record allows, saved as a two-column text file.

namespace tools {

// The whole command for data-space block Source (0 .. 7, the frequency meter's source item):
// the deviation is computed and offered to the save dialog. False when nothing was computed.
bool CalculateAllanDeviation(int Source);

} // namespace tools
