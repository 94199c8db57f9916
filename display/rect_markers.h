#pragma once
// Markers on the rectangular diagram: the search and placement of every active marker on a
// trace, their values, readout texts and caption positions.

namespace display {

// The markers of trace n (1..6), which does not show its own time-domain response; false
// when they were not placed.
bool DrawTraceMarkers(int n);
// The time markers of trace n showing its own time-domain response; false when they were
// not placed.
bool DrawTimeMarkers(int n);
// Clears the once-per-paint search flags of the marker groups.
void ClearMarkerSearchFlags();

} // namespace display
