#include "display/custom_traces.h"

namespace display {

bool CalcCustomTrace(int /*k*/) {
    // pending: the expression evaluation of the custom traces; until it exists their blocks
    // keep what they hold.
    return false;
}

} // namespace display
