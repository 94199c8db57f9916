#include "core/numeric_data.h"

namespace core {

bool SmoothTrace(TFloatArray& Data, int DoSmooth) {
    // pending: the moving-average smoothing of the numeric data routines; until it exists
    // the values stay as computed.
    (void)Data;
    (void)DoSmooth;
    return false;
}

} // namespace core
