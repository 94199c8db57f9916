#include "display/custom_traces.h"

namespace display {

bool CalcCustomTrace(int /*k*/) {
    // pending: the expression evaluation of the custom traces (its per-point variables come
    // from core/parser_values: FillDelayAndPhase, FillAnalyzerWaveValues with the plug-in's
    // DLLSweepData); until it exists their blocks keep what they hold.
    return false;
}

} // namespace display
