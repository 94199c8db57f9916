/*
 * Carries the settings of a loaded calibration file into the running program's windows and shared
 * engine state. Point count and axis go into the fields of the owning window with signals blocked,
 * after which the change handlers are called by hand on finished input. Where that window is
 * absent, the value is written straight to the engine instead. Building the rows of a listed sweep
 * touches no shared state.
 */
#include "calibration/cal_file_apply.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

#include "calibration/port_extension_dialog.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/readout_texts.h"
#include "display/frequency_axis_dialog.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "files/data_import.h"
#include "setup/brix_sweep_dialog.h"
#include "setup/dialogs.h"
#include "setup/sa_sweep_dialog.h"
#include "setup/sweep_settings_dialog.h"

namespace calibration {

namespace {

// n into a sweep window's points field, then its change handler, once.
template <class Form> void PutPoints(Form* form, int n) {
    // A null form changes nothing here; SetCalFilePointCount then sees the count still differs and
    // sets it directly.
    if (!form) return;
    {
        const QSignalBlocker block(form->EditNPts);
        form->SetPointsText(n);
    }
    form->EditNPtsChange();
}

} // namespace

void SetCalFilePointCount(int n) {
    const core::InstrumentSettings& is = core::instrumentSettings();
    if (is.InstrumentKind == -1)
        PutPoints(setup::FBXSweep(), n);
    else if (is.InstrumentKind >= 0 && is.ZELK_Mode == 3)
        PutPoints(setup::dialogs().FormSA, n);
    else if (is.InstrumentKind >= 0)
        PutPoints(setup::dialogs().FormSettings, n);
    // A plug-in's count, and any count whose window does not exist yet, is set directly.
    if (engine::measurement().NPoints != n) engine::SetNumberOfPoints(n);
}

void SetCalFileAxis(int unit, double fStart, double fStop) {
    // A unit outside 0 to 3 is pulled to the nearer end, since it indexes UnitFactor and the unit
    // list.
    unit = std::clamp(unit, 0, 3);
    engine::sweepGrid().fUnit = unit;
    const double factor = core::UnitFactor[static_cast<size_t>(unit)];
    display::TFormAx* ax = display::FormAx();
    if (!ax) {
        engine::MeasurementData& m = engine::measurement();
        m.FStart = fStart;
        m.FStop = fStop;
        engine::UpdateSweepFrequencies();
        return;
    }
    {
        const QSignalBlocker blockUnit(ax->ComboFU);
        const QSignalBlocker blockStart(ax->EditL);
        const QSignalBlocker blockStop(ax->EditR);
        ax->ComboFU->setCurrentIndex(unit);
        // The arguments are in Hz: with unit 2 (MHz), a start of 1500000 is divided to 1.5 for the
        // field.
        ax->EditL->setText(QString::fromStdString(core::FloatToStr(fStart / factor)));
        ax->EditR->setText(QString::fromStdString(core::FloatToStr(fStop / factor)));
    }
    // Both fields hold their new texts before either handler reads its partner.
    ax->EditLExit();
    ax->EditRExit();
}

void SetCalFilePortExtensions(bool on) {
    SwitchPortExtensions(on);
}

void SetCalFileSweepType(int type) {
    if (type < 1 || type > 3) return;
    core::MainWindowState& w = core::mainWindow();
    // The earlier value is put back afterwards, not plain false, so a call made during start-up
    // leaves the flag raised.
    const bool starting = w.FirstFormCreate;
    w.FirstFormCreate = true;
    files::SweepTypeCommands& commands = files::ImportSweepCommands();
    if (type == 1) commands.linearsweepClick();
    if (type == 2) commands.logarithmicsweepClick();
    if (type == 3) commands.listedsweepClick();
    w.FirstFormCreate = starting;
    // Without the main window and the axis dialog the type is taken as it is.
    engine::MeasurementData& m = engine::measurement();
    if (m.SweepType != type) {
        m.SweepType = type;
        engine::UpdateSweepFrequencies();
    }
}

engine::TAFList CalFileListRows(const std::vector<double>& freq, const std::vector<int>& borders,
                                const std::vector<double>& rowValues) {
    engine::TAFList rows;
    const int n = static_cast<int>(freq.size());
    if (n == 0) return rows;
    int first = 0;
    // One pass more than there are borders closes the last row. Five points with borders 1 and 3
    // give points 0 to 1, 2 to 3 and 4 to 4, so Points is 2, 2 and 1.
    for (size_t i = 0; i <= borders.size(); ++i) {
        const int last = i < borders.size() ? std::clamp(borders[i], first, n - 1) : n - 1;
        engine::TFListRange row;
        row.Start = freq[static_cast<size_t>(first)];
        row.Stop = freq[static_cast<size_t>(last)];
        row.Points = last - first + 1;
        row.UnitScale = 1000000;
        rows.push_back(row);
        // The cap keeps first a valid index and stops the clamp's lower bound from passing n - 1.
        first = std::min(last + 1, n - 1);
    }
    if (rowValues.size() == rows.size())
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].UnitScale = rowValues[i];
    return rows;
}

void RebuildCalFileSegments() {
    const core::InstrumentSettings& is = core::instrumentSettings();
    // For the own instrument on USB the upload mark is set even during start-up, when the table
    // build is skipped.
    if (is.InstrumentKind < 0 || is.ControlMode != 2) return;
    if (!core::mainWindow().FirstFormCreate) engine::BuildUSBSegmentTable();
    engine::sweepUpload().SweepSetupChanged = true;
}

} // namespace calibration
