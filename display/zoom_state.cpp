/*
 * Keeps the one zoom state of the program, constructed on first use.
 */
#include "display/zoom_state.h"

namespace display {

ZoomState& zoom() {
    static ZoomState s;
    return s;
}

} // namespace display
