// The main window's sweep control without an instrument: the device check and its texts,
// direction, enforced measurements, the stop path, and the sweep-done handler's held stop and
// its guard against errors.

#include "app/form_main.h"
#include "app/sweep_controls.h"
#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace core;

namespace {

TEST(DeviceErrorText, ByAnalyzer) {
    struct Case {
        const char* what;
        DeviceCheckInputs in;
        const char* text;
    };
    // Builds one input set from positional values in the order kind, interface, plug-in online,
    // detector mask, port driver, Brix USB, own USB. The plug-in name is fixed because the offline
    // text quotes it.
    auto in = [](int kind, int iface, bool online, int brix, bool lpt, bool brixUsb, bool usb) {
        DeviceCheckInputs d;
        d.InstrumentKind = kind;
        d.Interface = iface;
        d.PluginOnline = online;
        d.PluginName = "vna.so";
        d.BrixDetectorMask = brix;
        d.LPTDriverOK = lpt;
        d.BrixUSBOpen = brixUsb;
        d.USBDeviceOpen = usb;
        return d;
    };
    // Kinds from 0 up need either USB or the port driver. Kind -1 is the Brix: interface 0 needs
    // the driver and a nonzero detector mask, interface 1 its own USB connection. The plug-in
    // kinds -2 and -5 go by the online flag. Several failing rows switch on a connection that
    // belongs to another case, to show that it does not help.
    const Case cases[] = {
        {"own, USB open", in(2, 0, false, 0, false, false, true), ""},
        {"own, port driver", in(0, 0, false, 0, true, false, false), ""},
        {"own, nothing", in(3, 0, false, 0, false, false, false),
         "Error: Driver or connection problem!"},
        {"plug-in online", in(-5, 0, true, 0, false, false, false), ""},
        {"plug-in offline", in(-2, 0, false, 0, true, false, true),
         "Error: Device \"vna.so\" is offline!"},
        {"Brix port found", in(-1, 0, false, 3, true, false, false), ""},
        {"Brix port, no driver", in(-1, 0, false, 3, false, true, false),
         "Error: BRIX-VNA not found!"},
        {"Brix port, no detector", in(-1, 0, false, 0, true, false, false),
         "Error: BRIX-VNA not found!"},
        {"Brix USB open", in(-1, 1, false, 1, false, true, false), ""},
        {"Brix USB closed", in(-1, 1, false, 1, true, false, true), "Error: BRIX-VNA not found!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceErrorText(c.in), c.text) << c.what;
}

// A window with no instrument, every sweep state reset.
class SweepControls : public ::testing::Test {
protected:
    // The states reset here are globals shared by all tests, so they are cleared before the window
    // is built. With both the USB device and the port driver off, a sweep start must be refused.
    void SetUp() override {
        instrumentSettings() = InstrumentSettings{};
        mainWindow().DeferredStop = false;
        mainWindow().EnfSweep = 0;
        mainWindow().AverageCount = 0;
        program().RemoteMode = false;
        program().RemoteStatus = 0;
        engine::usb().USBDeviceOpen = false;
        engine::identification().LPTDriverOK = false;
        engine::sweepAnalysis() = engine::SweepAnalysis{};
        engine::sweepControl() = engine::SweepControl{};
        engine::sweepOutputs() = engine::SweepOutputState{};
        calibration::cal() = calibration::CalibrationData{};
        form = std::make_unique<TFormMain>();
        // The engine gets a bare pointer while the fixture keeps ownership, so TearDown has to
        // withdraw it before the window is destroyed.
        engine::SetSweepWindow(form.get());
    }
    void TearDown() override {
        engine::SetSweepWindow(nullptr);
        form.reset();
    }

    std::string Status() const { return form->StatusText(); }

    std::unique_ptr<TFormMain> form;
};

TEST_F(SweepControls, NoDeviceRefusesBothButtonsWithTheText) {
    // A real click would already have toggled the button before its handler runs. The handler is
    // called directly here, so the test sets that state itself and expects the refusal to undo it.
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    EXPECT_EQ(Status(), "Error: Driver or connection problem!");
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());

    form->SpeedButtonCont->setChecked(true);
    form->SpeedButtonContClick();
    EXPECT_EQ(Status(), "Error: Driver or connection problem!");
    EXPECT_FALSE(form->SpeedButtonCont->isChecked());
    // The continuous button must not leave the sweep button pressed when its start is refused.
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
}

TEST_F(SweepControls, DirectionHandlersAndTheLabel) {
    form->BackwdClick();
    // Direction is kept in two places, the calibration and the sweep control, and must agree in
    // both: 2 for backward, 0 for forward.
    EXPECT_EQ(calibration::cal().CalDirection, 2);
    EXPECT_EQ(engine::sweepControl().SweepDir, 2);
    EXPECT_TRUE(form->Backwd->isChecked());
    EXPECT_FALSE(form->Forwd->isChecked());
    EXPECT_EQ(form->LabelDir->text(), "<=");
    // A click on the label turns the direction round, twice back again.
    QTest::mouseClick(form->LabelDir, Qt::LeftButton);
    EXPECT_EQ(calibration::cal().CalDirection, 0);
    EXPECT_EQ(form->LabelDir->text(), "=>");
    EXPECT_TRUE(form->Forwd->isChecked());
    QTest::mouseClick(form->LabelDir, Qt::LeftButton);
    EXPECT_EQ(engine::sweepControl().SweepDir, 2);
    // The menu items act through their objectNames.
    form->findChild<QAction*>("Forwd")->trigger();
    EXPECT_EQ(calibration::cal().CalDirection, 0);
    // Changes the selection behind the handlers' back, so the update call alone has to derive the
    // direction from it: not forward gives 2.
    engine::sweepControl().ForwardSelected = false;
    form->UpdateSweepDirection();
    EXPECT_EQ(calibration::cal().CalDirection, 2);
    engine::sweepControl().ForwardSelected = true;
}

TEST_F(SweepControls, EnforcedMeasurementsAddUpUntilNone) {
    auto item = [&](const char* name) { return form->findChild<QAction*>(name); };
    item("E11")->trigger();
    item("E21")->trigger();
    // Each item owns one bit: E11 and E21 together make 3, and the remaining two add 12 for the
    // total of 15 further down.
    EXPECT_EQ(mainWindow().EnfSweep, 3);
    EXPECT_TRUE(item("E11")->isChecked());
    EXPECT_TRUE(item("E21")->isChecked());
    EXPECT_FALSE(item("Enone")->isChecked());
    // A second click on a ticked item keeps it (items are only added).
    item("E11")->trigger();
    // The value stays 3, where plain addition would give 3 + 1 = 4. The tick needs its own check
    // because triggering a checkable action flips it first, so the handler has to set it again.
    EXPECT_EQ(mainWindow().EnfSweep, 3);
    EXPECT_TRUE(item("E11")->isChecked());
    item("E22")->trigger();
    item("E12")->trigger();
    EXPECT_EQ(mainWindow().EnfSweep, 15);
    item("Enone")->trigger();
    EXPECT_EQ(mainWindow().EnfSweep, 0);
    for (const char* name : {"E11", "E21", "E12", "E22"})
        EXPECT_FALSE(item(name)->isChecked()) << name;
    EXPECT_TRUE(item("Enone")->isChecked());
}

TEST_F(SweepControls, InterruptibleStopEndsTheSweepAtOnce) {
    program().RemoteMode = true;
    // Checked beforehand so that the mouse click releases the button. The handler then sees an
    // unchecked button, which means stop rather than start, and no device error is shown.
    form->SpeedButtonSweep->setChecked(true); // a sweep in progress
    QTest::mouseClick(form->SpeedButtonSweep, Qt::LeftButton);
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    EXPECT_EQ(Status(), "Sweep stopped incomplete!");
    // In remote mode the incomplete sweep is also reported through the status value, which SetUp
    // had set to 0.
    EXPECT_EQ(program().RemoteStatus, 1);
    EXPECT_TRUE(engine::sweepGrid().ReopenInterface);
}

TEST_F(SweepControls, HeldStopEndsTheRunWithoutOutputs) {
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = 3;
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks * 3), core::TComplex{1, 0});
    // Averaging is on purpose enabled: only then does an average count of 0 at the end show that
    // the held stop skipped the outputs.
    engine::sweepOutputs().Average = true;
    mainWindow().DeferredStop = true;
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonCont->setChecked(true);
    // Shown by the test itself, so that an unchanged text after the extra click proves the handler
    // wrote nothing to the status bar.
    form->ShowStatus("Please wait until sweep has terminated!");
    // A second click while the stop is held only releases the button.
    form->SpeedButtonSweepClick();
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    EXPECT_EQ(Status(), "Please wait until sweep has terminated!");

    // Posting only queues the message; the sweep-done handler runs inside the processEvents call
    // that follows.
    platform::postMessage(form.get(), WM_SWEEP_DONE, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mainWindow().DeferredStop);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(mainWindow().AverageCount, 0); // nothing averaged
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 0);
    EXPECT_TRUE(engine::sweepGrid().ReopenInterface);
}

TEST_F(SweepControls, ErrorInsideSweepDoneEndsTheRunInTheIdleState) {
    // Nothing left to measure when the sweep reports its end: marking it done fails.
    program().RemoteMode = true;
    // With no bit left there is no partial sweep to mark as done, which raises the error inside
    // the handler.
    engine::sweepControl().RemainingMask = 0;
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonCont->setChecked(true);
    platform::postMessage(form.get(), WM_SWEEP_DONE, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Status(), "Error: zero sweeps done???");
    EXPECT_EQ(program().RemoteStatus, 1);
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    // Both buttons have to be released, as a continuous button left pressed would still ask for
    // further sweeps.
    EXPECT_FALSE(form->SpeedButtonCont->isChecked());
    EXPECT_TRUE(form->SpeedButtonSweep->isEnabled());
    EXPECT_TRUE(engine::sweepGrid().ReopenInterface);
    // The nesting counter must return to 0 on the error path too, otherwise the leftover count
    // would carry over into later sweeps.
    EXPECT_EQ(sweepControls().SweepDoneDepth, 0);
}

// The sweep-done handler at the end of a run's last partial sweep (a forward reflection).
class RunEnd : public SweepControls {
protected:
    // Plays the end of a 4-point sweep and returns after the handler has run. Flags such as
    // averaging, overload or the continuous button must be set before the call; a kind of 0 means
    // a normal run, not a calibration.
    void EndSweep(int calMeasureKind) {
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = 4;
        m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks * 4), {});
        for (auto& a : m.RawData)
            a.assign(4, core::TComplex{});
        // Gives each point its own value, from -1 at the first to -0.7 + 0.03i at the last, so a
        // stored copy can be compared point by point.
        for (int p = 0; p < 4; ++p)
            m.RawData[1][static_cast<size_t>(p)] = core::TComplex{-1.0 + 0.1 * p, 0.01 * p};
        calibration::cal().CalMeasureKind = calMeasureKind;
        // The same single bit in both masks makes this partial sweep the first and the last one,
        // so finishing it finishes the run.
        engine::sweepControl().RemainingMask = engine::sweepControl().InitialMask = 1;
        form->SpeedButtonSweep->setChecked(true);
        form->LOverload->hide(); // as the sweep start leaves them
        form->LNoSync->hide();
        platform::postMessage(form.get(), WM_SWEEP_DONE, 0, 0);
        QCoreApplication::processEvents();
    }
};

TEST_F(RunEnd, CalibrationStandardIsStoredAndTheRunEndsIdle) {
    program().RemoteMode = true;
    EndSweep(calibration::kMeasureShort);
    const calibration::CalibrationData& c = calibration::cal();
    // The raw readings go unchanged into the standard's slot, and the measured mask then holds the
    // bit of the short and nothing else.
    EXPECT_EQ(c.CalShort[0], engine::measurement().RawData[1]);
    EXPECT_EQ(c.CalMeasured[0], calibration::kCalShortBit);
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    EXPECT_EQ(program().RemoteStatus, 0);               // synced, no overload
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 0); // a calibration run has no outputs
}

TEST_F(RunEnd, ContinuousRunStopsOnOverloadWhenAskedTo) {
    instrumentSettings().StopOnOvld = 1;
    // Set before EndSweep, which hides the overload label but leaves this flag alone.
    engine::sweepAnalysis().OverloadFlag = true;
    form->SpeedButtonCont->setChecked(true);
    EndSweep(0);
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 1); // the run's outputs came first
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    // Released by the overload stop; the continuous button was pressed when the sweep ended.
    EXPECT_FALSE(form->SpeedButtonCont->isChecked());
    EXPECT_TRUE(calibration::cal().CalShort[0].empty()); // nothing stored for a normal run
}

TEST_F(RunEnd, SingleSweepIsAveragedAndEndsWithFullProgress) {
    engine::sweepOutputs().Average = true;
    engine::sweepGrid().ProgressTextOn = true;
    EndSweep(0);
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 1);
    // One finished run counts as one average, in contrast to the held stop above, where the count
    // stays 0.
    EXPECT_EQ(mainWindow().AverageCount, 1);
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    EXPECT_EQ(Status(), "Sweep Progress = 100%");
}

TEST_F(SweepControls, DataLoggingIntoAMissingFolderWritesNothingAndWarns) {
    engine::sweepOutputs().DataLogging = 1;
    engine::sweepOutputs().DataLoggingPath = "/no/such/folder/anywhere";
    // Called directly, without a sweep-done message, so the warning in the status bar is not
    // followed by the handler's own texts.
    SaveSweepOutputs(*form);
    EXPECT_EQ(Status(), "Warning: Data logging directory does not exist, no data logged!");
    // The run is counted even though nothing could be logged.
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 1);
}

// The Hilbert step of the sweep-done handler: the trace follows every run, and a grid it
// cannot transform leaves the plot space and lets the run end as usual.
TEST_F(RunEnd, HilbertTraceFollowsTheRunAndARefusedGridDoesNotStopIt) {
    engine::MeasurementData& m = engine::measurement();
    engine::SweepOutputState& out = engine::sweepOutputs();
    out.Hilbert = true;
    out.HSrc = 1;
    out.HDest = 2;
    // Four evenly spaced frequencies to match the 4 points that EndSweep sets up. The transform
    // turns them into a trace of 3 points.
    m.Freq = {1e6, 2e6, 3e6, 4e6};
    m.PlotSpaces[2].clear();
    EndSweep(0);
    EXPECT_EQ(m.PlotSpaces[2].size(), 3u);
    // The repeated 2 MHz makes the grid one the transform refuses. The destination is cleared
    // again first, so finding it empty shows that nothing was written.
    m.Freq = {1e6, 2e6, 2e6, 4e6};
    m.PlotSpaces[2].clear();
    EndSweep(0);
    EXPECT_TRUE(m.PlotSpaces[2].empty());
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    // The count is not reset between the two calls, so 2 means that the refused transform did not
    // cost the second run its outputs.
    EXPECT_EQ(out.RunSweepCount, 2); // both runs delivered their outputs
    // SetUp does not reset the measurement data, so the uneven grid would otherwise remain for
    // later tests.
    m.Freq.clear();
}

} // namespace
