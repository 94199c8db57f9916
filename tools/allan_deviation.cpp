#include "tools/allan_deviation.h"

namespace tools {

bool CalculateAllanDeviation(int /*Source*/) {
    // pending: the Allan deviation (phase record, deviation per averaging time, its file);
    // until it exists nothing is computed.
    return false;
}

} // namespace tools
