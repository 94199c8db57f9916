#pragma once
// The main window's calibration label "Cal" / "MC": what it shows for the bits in effect and
// the master calibration.

#include <string>

namespace calibration {

struct CalLabelView {
    bool Visible = false;
    std::string Caption;           // "Cal" for a current calibration, "MC" for a master one
    std::string Hint;              // also the hint of the calibration dialog's own "Cal" label
    bool MasterOffVisible = false; // the menu item "MasterCal off"
};

// The label for the current bits in effect of both paths (CalActive[0] and CalActive[2]) and
// the master calibration. A current calibration (a whole reflection set, an isolation or a
// thru in either path) always wins over a master one.
CalLabelView ComputeCalLabel(int activeForward, int activeReverse, bool masterCalLoaded,
                             const std::string& masterCalFileName);

} // namespace calibration
