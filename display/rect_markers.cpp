#include "display/rect_markers.h"

namespace display {

bool DrawTraceMarkers(int /*n*/) {
    // pending: the marker search and placement on the rectangular diagram; until it exists no
    // marker is placed and the marker results keep what they hold.
    return false;
}

bool DrawTimeMarkers(int /*n*/) {
    // pending: the time markers of the rectangular diagram; none is placed yet.
    return false;
}

void ClearMarkerSearchFlags() {
    // pending: the search flags of the marker groups (kept by the marker search).
}

} // namespace display
