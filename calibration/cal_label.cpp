/*
 * Turns the active bits of both paths and the state of the master calibration into a CalLabelView,
 * without touching a window; ShowCalLabel puts the result on screen. With neither kind of
 * calibration the view keeps its hidden default.
 */
#include "calibration/cal_label.h"

#include "calibration/cal_data.h"

namespace calibration {

CalLabelView ComputeCalLabel(int activeForward, int activeReverse, bool masterCalLoaded,
                             const std::string& masterCalFileName) {
    auto hasCurrent = [](int active) {
        return (active & kCalReflectionSet) == kCalReflectionSet ||
               (active & (kCalIsolationBit | kCalThruBit)) != 0;
    };
    CalLabelView v;
    if (hasCurrent(activeForward) || hasCurrent(activeReverse)) {
        // The hint merges both paths without telling them apart: isolation in forward and thru in
        // reverse give "Isolation  Thru  ".
        const int u = activeForward | activeReverse;
        v.Visible = true;
        v.Caption = "Cal";
        if ((u & kCalReflectionSet) == kCalReflectionSet) v.Hint += "Reflect  ";
        if (u & kCalIsolationBit) v.Hint += "Isolation  ";
        if (u & kCalThruBit) v.Hint += "Thru  ";
    } else if (masterCalLoaded) {
        v.Visible = true;
        v.Caption = "MC";
        v.Hint = "Mastercal file \"" + masterCalFileName + "\" loaded";
        v.MasterOffVisible = true;
    }
    return v;
}

} // namespace calibration
