#pragma once
// The calibration dialog among the program's windows: the calibration label of the main
// window and the dialog's own "Cal" label, the windows that take no input while the dialog is
// open, and the dialog's progress line during a standard's sweep.

#include "calibration/cal_label.h"

class QWidget;

namespace calibration {

// Shows the label view on the main window's LabelCal (caption, hint, visibility) and its menu
// item "MasterCal off", and gives the dialog's "Cal" label the same hint.
void ShowCalLabel(const CalLabelView& view);

// Disables every visible window of the application but except and remembers which it
// disabled, besides those a previous call disabled. A window that is disabled already (by
// itself or with its parent window) is not touched and stays disabled afterwards.
void DisableOtherForms(QWidget* except);
// Enables again every window that DisableOtherForms disabled (windows closed and deleted
// meanwhile are skipped) and empties the list.
void RestoreDisabledForms();

// The dialog's progress line during a sweep, when the dialog is shown and the progress bar
// is on: its panel's share currentPoint / nPoints, the whole panel when lastPoint is 0.
void UpdateCalFormProgress(int currentPoint, int nPoints, int lastPoint);

} // namespace calibration
