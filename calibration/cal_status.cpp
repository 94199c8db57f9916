/*
 * Turns the calibration's bit sets into the colours, ticks, hints and error text of the
 * calibration window. UpdateCalStatus drives it: it may solve the one-port terms first, then
 * CurrentCalStatusInput copies the shared state into a plain struct, and ComputeCalStatus derives
 * the view from that struct alone. The view goes to the main window's items and to the dialog, and
 * its line standard index is written back to the shared calibration. The solving has to come
 * before the copy, so that the view shows the state after it.
 */
#include "calibration/cal_status.h"

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_terms.h"
#include "calibration/full_cal_dialog.h"
#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "display/trace_model.h"
#include "engine/plugin_management.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"

#include <cstddef>

namespace calibration {

int CalStateCode(int forward, int reverse, int bits) {
    // All of bits must be present, not just some: with bits 7, forward 7 and reverse 3 the code is
    // 1, because 3 lacks the load bit 4. Two complete sets give 3.
    return ((forward & bits) == bits ? 1 : 0) + ((reverse & bits) == bits ? 2 : 0);
}

int ValidLLCIndex(int index, const std::vector<CalLLCInput>& standards) {
    const int count = static_cast<int>(standards.size());
    // An index that is dropped to -1 here is replaced by the search below. With standards off, on,
    // on, index 0 becomes 1, while index 2 stays. A value below -1 passes through unchanged.
    if (index >= 0 && (index >= count || !standards[static_cast<size_t>(index)].On)) index = -1;
    if (index == -1) {
        for (int j = 0; j < count; ++j) {
            if (standards[static_cast<size_t>(j)].On) return j;
        }
    }
    return index;
}

CalStatusView ComputeCalStatus(const CalStatusInput& in) {
    CalStatusView v;
    auto color = [&](int code) { return display::CalStateColor(code, display::clRed, in.RfIv); };

    for (size_t g = 0; g < kCalIndicatorBits.size(); ++g) {
        const int bits = kCalIndicatorBits[g];
        v.MasterLabelColor[g] =
            color(CalStateCode(in.MasterCalActive[0], in.MasterCalActive[1], bits));
        // CalMeasured keeps the forward and reverse sets at 0 and 2, whereas MasterCalActive has
        // one entry per direction, hence 0 and 1 above.
        v.IndicatorColor[g] = color(CalStateCode(in.CalMeasured[0], in.CalMeasured[2], bits));
    }

    // Any direction other than 2 counts as forward, so k stays inside both arrays.
    const int k = in.CalDirection == 2 ? 2 : 0;
    const int measured = in.CalMeasured[static_cast<size_t>(k)];
    const int active = in.CalActive[static_cast<size_t>(k)];
    // The loop's enable state for the last switch is replaced below. Measured 55 with active 7
    // leaves the thru match disabled, since 7 lacks the thru bit of 23 = 7 + 16.
    for (size_t s = 0; s < kCalSwitchBits.size(); ++s) {
        const int bits = kCalSwitchBits[s];
        v.SwitchEnabled[s] = (measured & bits) == bits;
        v.SwitchChecked[s] = (active & bits) == bits;
    }
    // The thru match corrects only on top of the thru and the whole reflection set.
    v.SwitchEnabled[3] = (measured & 32) == 32 && (active & 23) == 23;

    v.ReflectOffVisible = v.SwitchChecked[0];
    v.IsolationOffVisible = v.SwitchChecked[1];
    v.ThruOffVisible = v.SwitchChecked[2];
    v.AllOffVisible = v.ReflectOffVisible || v.ThruOffVisible || v.IsolationOffVisible;

    // Needed before the slot loop, which marks the slot equal to this index; with -1 no slot is
    // selected.
    v.CalLLCIndex = ValidLLCIndex(in.CalLLCIndex, in.LLCStandards);
    for (size_t j = 0; j < v.LLC.size(); ++j) {
        CalLLCSlotView& slot = v.LLC[j];
        const bool exists = j < in.LLCStandards.size();
        slot.Visible = exists && in.LLCStandards[j].On && in.CalStandardModel == 2;
        if (exists) slot.Hint = in.LLCStandards[j].Name;
        slot.Selected = static_cast<int>(j) == v.CalLLCIndex;
        // Line standard j owns bit 16 + j of the measured sets, so slot 3 tests 0x80000.
        slot.Color = color(CalStateCode(in.CalMeasured[0], in.CalMeasured[2], 0x10000 << j));
    }

    int e = 0;
    static constexpr std::array<const char*, 4> ownTexts = {
        "", "Error: Overload!", "Error: No Sync!", "Overload and no sync!"};
    static constexpr std::array<const char*, 4> pluginTexts = {"", "Error: Sweep failed!",
                                                               "Error: Out of range!", "Error!"};
    if (in.InstrumentKind >= -1) {
        // The two flags form a number from 0 to 3 that picks the text: no sync alone gives 2, both
        // together 3. Kinds below -1 take the plugin's flags in the same way.
        e = (in.OverloadFlag ? 1 : 0) + (in.NoSyncFound ? 2 : 0);
        v.ErrorText = ownTexts[static_cast<size_t>(e)];
    } else {
        e = (in.PluginSweepFailed ? 1 : 0) + (in.PluginOutOfRange ? 2 : 0);
        v.ErrorText = pluginTexts[static_cast<size_t>(e)];
    }
    v.ErrorVisible = e != 0;
    return v;
}

CalStatusInput CurrentCalStatusInput() {
    const CalibrationData& c = cal();
    const CalKit& k = kit();
    const core::InstrumentSettings& is = core::instrumentSettings();
    CalStatusInput in;
    in.CalMeasured = c.CalMeasured;
    in.CalActive = c.CalActive;
    in.MasterCalActive = c.MasterCalActive;
    in.CalDirection = c.CalDirection;
    in.CalStandardModel = k.CalStandardModel;
    in.CalLLCIndex = c.CalLLCIndex;
    for (const T_LLC_Pars& p : k.LLCStandards) {
        // Standards beyond the limit are cut off, so ValidLLCIndex treats an index pointing at one
        // of them like an index that names no standard.
        if (in.LLCStandards.size() == kMaxLLCStandards) break;
        in.LLCStandards.push_back({p.Name, p.on});
    }
    in.RfIv = (is.InstrumentKind >= 0 && is.ZELK_Mode == 2) ||
              (is.InstrumentKind == -1 && core::brixSettings().RFIV);
    in.InstrumentKind = is.InstrumentKind;
    in.OverloadFlag = engine::sweepAnalysis().OverloadFlag;
    in.NoSyncFound = engine::sweepControl().NoSyncFound;
    in.PluginSweepFailed = engine::pluginManagement().DLLSweepFailed;
    in.PluginOutOfRange = engine::sweepGrid().RangeWarning;
    return in;
}

void UpdateCalStatus(bool Recalc) {
    TFormCalFull* dialog = FormCalFull();
    // Cleared only after ShowCalStatus, so the flag covers the solving as well as the filling of
    // the dialog.
    if (dialog) dialog->Updating = true;

    CalibrationData& c = cal();
    const int k = c.CalDirection == 2 ? 2 : 0;
    if (Recalc && (c.CalMeasured[static_cast<size_t>(k)] & 7) == 7) CalcReflectionTerms();

    const CalStatusView view = ComputeCalStatus(CurrentCalStatusInput());
    // Stored so that later readers of CalLLCIndex use the same line standard that the window shows
    // as selected.
    c.CalLLCIndex = view.CalLLCIndex;
    // The main window's switch-off items follow the ticks (once the calibration label's menu
    // has made them).
    if (engine::SweepWindow* w = engine::sweepGrid().Window) {
        w->SetControlVisible("Reflectoff1", view.ReflectOffVisible);
        w->SetControlVisible("hruoff1", view.ThruOffVisible);
        w->SetControlVisible("Isolationoff1", view.IsolationOffVisible);
        w->SetControlVisible("alloff1", view.AllOffVisible);
    }
    if (dialog) {
        dialog->ShowCalStatus(view);
        dialog->Updating = false;
    }
    EnableCalForm();
}

} // namespace calibration
