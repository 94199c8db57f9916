#include "display/polar_markers.h"

namespace display {

// pending: the marker placement on the Smith and polar diagrams; until it exists no marker
// of these display types is placed and each call reports false.
bool PlaceSmithMarkers(int /*t*/) {
    return false;
}

// pending: see PlaceSmithMarkers.
bool PlacePolarMarkers(int /*t*/, bool /*fromPlot*/, int /*displayType*/) {
    return false;
}

// pending: see PlaceSmithMarkers.
bool PlaceRadarMarkers(int /*t*/, bool /*fromPlot*/, int /*displayType*/) {
    return false;
}

// pending: the RADAR marker search keeps its opening-angle flags with the placement.
void ClearOpeningSearchFlags() {}

} // namespace display
