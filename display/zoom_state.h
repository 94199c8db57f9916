#pragma once
// The zoom state of the rectangular diagram beyond what the sweep grid keeps (the shown
// edges DispFStart/DispFStop and the shown point count NPointsDisplay): the first shown
// point, the zoom history and the overlay switch. The zoom commands write it; the geometry,
// plotting and marker code read it.

#include <vector>

namespace display {

// The state before one recorded zoom.
struct TZoomRecord {
    int Trace = 1; // 1..6
    double DispFStart = 0;
    double DispFStop = 0;
    int FirstPoint = 0;
    int PointCount = 0;
    double TStart = 0;
    double TStop = 0;
    double Bottom = 0; // value at the bottom edge of the trace before the zoom
    double Top = 0;    // value at the top edge
};

struct ZoomState {
    int ZoomFirstPoint = 0;               // full-sweep index of the first shown point
    std::vector<TZoomRecord> ZoomHistory; // oldest first
    bool OverlayUnzoomed = false;         // menu item "&Overlay Unzoomed" checked
    int ZoomMode = 2;                     // 0 X only, 1 Y only, 2 X and Y
};

ZoomState& zoom();

} // namespace display
