#pragma once
// Marker placement on the Smith and polar diagrams: each active marker slot gets the trace's
// point at the marker position, its readout text and its caption image at the point.

namespace display {

// Display type 1 (Smith).
bool PlaceSmithMarkers(int t);
// Display types 22 and 23; fromPlot: the trace's source is a plot data space.
bool PlacePolarMarkers(int t, bool fromPlot, int displayType);
// Display types 24 and 25.
bool PlaceRadarMarkers(int t, bool fromPlot, int displayType);
// Clears the once-per-paint search flags of the opening-angle edges of the RADAR markers.
void ClearOpeningSearchFlags();

} // namespace display
