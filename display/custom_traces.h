#pragma once
// Custom expression traces: the six expressions over the measured data whose values fill the
// data-space blocks 27..32.

namespace display {

// Evaluates custom trace k (1..6) into its data-space block; false when it was not evaluated.
bool CalcCustomTrace(int k);

} // namespace display
