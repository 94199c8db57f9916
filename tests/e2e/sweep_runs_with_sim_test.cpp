// Whole runs through the main window's sweep buttons against the simulated instrument and a
// private PulseAudio daemon: a single sweep, continuous sweeping and its release, the
// immediate and the held stop (also by the blank key), and the automatic test set's four
// measurements. Runs under tests/support/with-sim (ctest's e2e.sweep_runs_with_sim) and is
// skipped elsewhere.

#include "app/form_main.h"
#include "app/sweep_controls.h"
#include "calibration/cal_data.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/os_info.h"
#include "core/program_state.h"
#include "display/trace_model.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "files/post_process_library.h"
#include "files/services.h"
#include "files/sweep_logging.h"
#include "files/touchstone_reader.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/post_process_probe.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

// The two-port under test at 0.5 and 10 MHz, linear in between (as the simulator
// interpolates). Order of the columns: S11, S21, S12, S22.
struct Row {
    double mhz;
    Cx s[4];
};
const Row kRows[] = {
    {0.5, {{0.3, 0.1}, {0.8, -0.1}, {0.7, 0.05}, {-0.2, 0.1}}},
    {10, {{-0.2, 0.4}, {0.5, 0.5}, {0.4, 0.3}, {0.1, -0.3}}},
};

// RawData index 0 S21, 1 S11, 2 S12, 3 S22.
Cx Dut(double f, int rawIndex) {
    static const int column[4] = {1, 0, 2, 3};
    const int c = column[rawIndex];
    const Row& a = kRows[0];
    const Row& b = kRows[1];
    const double t = (f / 1e6 - a.mhz) / (b.mhz - a.mhz);
    return a.s[c] + t * (b.s[c] - a.s[c]);
}

std::string DutFile() {
    std::string text = "# MHz S RI R 50\r\n";
    for (const Row& r : kRows) {
        text += std::to_string(r.mhz);
        for (Cx v : r.s)
            text += " " + std::to_string(v.real()) + " " + std::to_string(v.imag());
        text += "\r\n";
    }
    const std::string path = testenv::MakeTempFolder() + "dut.s2p";
    testenv::WriteFile(path, text);
    return path;
}

constexpr int kPoints = 40;

class SweepRuns : public simtest::WindowSweepTest {
protected:
    void ResetMore() override {
        core::mainWindow().DeferredStop = false;
        core::mainWindow().FirstFormCreate = true;
        core::osInfo().NoUSBAbort = false;
        core::mainWindow().PostProcessing = 0;
        files::UnloadPostProcessDLL();
        files::WaitForSweepWorkers();
    }

    void RunAutomaticTestSet(const char* settingsWord, bool forwardLow);
    void RunPathPolarity(bool wordHigh);

    // The instrument, the grid 1..5 MHz at timerMult x 125 / 187.5 ms a point, one sound
    // device, traces of the given sources, and the main window idle.
    void Prepare(std::vector<int> sources, int timerMult = 2, int timingCode = 125,
                 const char* settingsWord = "0") {
        ASSERT_NO_FATAL_FAILURE(OpenSimInstrument(DutFile(), settingsWord));
        ASSERT_NO_FATAL_FAILURE(SetGrid(kPoints, timingCode, timerMult));
        ASSERT_NO_FATAL_FAILURE(FindSoundDevice());

        display::TraceSettings& t = display::traces();
        for (int i = 1; i <= 6; ++i)
            t.TraceEnabled[static_cast<size_t>(i)] = false;
        for (size_t i = 0; i < sources.size(); ++i) {
            t.TraceEnabled[i + 1] = true;
            t.TraceType[i + 1] = sources[i];
        }
        CreateMainWindow();
    }

    bool Idle() const {
        return !form->SpeedButtonSweep->isChecked() &&
               engine::sweepControl().SweepState == engine::kSweepIdle &&
               !engine::sweepControl().MainCaptureActive;
    }

    void Press(QToolButton* b) {
        b->setChecked(!b->isChecked());
        if (b == form->SpeedButtonSweep)
            form->SpeedButtonSweepClick();
        else
            form->SpeedButtonContClick();
    }

    std::vector<ZelkSimTransfer> Requests(int code) {
        std::vector<ZelkSimTransfer> out;
        for (const ZelkSimTransfer& t : Transfers())
            if (t.request == code) out.push_back(t);
        return out;
    }

    // Every point of RawData[rawIndex] holds the device under test within 1e-3.
    void ExpectDevice(int rawIndex) {
        const engine::MeasurementData& m = engine::measurement();
        int wrong = 0, first = -1;
        for (int p = 0; p < kPoints; ++p) {
            const Cx want = Dut(m.Freq[static_cast<size_t>(p)], rawIndex);
            const core::TComplex raw =
                m.RawData[static_cast<size_t>(rawIndex)][static_cast<size_t>(p)];
            if (std::abs(raw.Re - want.real()) > 1e-3 || std::abs(raw.Im - want.imag()) > 1e-3) {
                ++wrong;
                if (first < 0) first = p;
            }
        }
        EXPECT_EQ(wrong, 0) << "RawData[" << rawIndex << "] first wrong point " << first;
    }

    std::string Status() const { return form->StatusText(); }
};

TEST_F(SweepRuns, SingleSweepEndsIdleWithTheDeviceInRawData) {
    Prepare({1});
    ClearLog();
    Press(form->SpeedButtonSweep);
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    EXPECT_EQ(Status(), "Sweep Progress = 100%");
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 1);
    EXPECT_EQ(Requests(engine::USBReqStartSweep).size(), 1u);
    EXPECT_TRUE(form->SpeedButtonCont->isEnabled());
    ExpectDevice(1);
}

// The signal generator's output, then its switching off: the sweep after it programmes the
// instrument anew and reads the device as before.
TEST_F(SweepRuns, ASweepAfterTheSignalGeneratorReadsTheDevice) {
    Prepare({1});
    auto* open = form->findChild<QAction*>(QStringLiteral("SignalGenerator"));
    auto* frequency = form->findChild<QLineEdit*>(QStringLiteral("WSG"));
    auto* output = form->findChild<QPushButton*>(QStringLiteral("SGON"));
    auto* off = form->findChild<QAction*>(QStringLiteral("RG_OFF"));
    ASSERT_TRUE(open && frequency && output && off);
    open->trigger();
    frequency->setText(QStringLiteral("10"));
    form->WSGChange();
    output->click();
    ASSERT_EQ(output->text(), QStringLiteral("ON"));
    EXPECT_FALSE(form->SpeedButtonSweep->isEnabled() && form->Sweep->isEnabled());

    engine::sweepUpload().SweepSetupChanged = false;
    off->trigger();
    EXPECT_TRUE(engine::sweepUpload().SweepSetupChanged);
    EXPECT_EQ(output->text(), QStringLiteral("OFF"));
    Press(form->SpeedButtonSweep);
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    EXPECT_EQ(Status(), "Sweep Progress = 100%");
    ExpectDevice(1);
}

TEST_F(SweepRuns, ContinuousSweepingRunsUntilReleased) {
    Prepare({1, 0}); // S11 and S21: two partial sweeps a run
    ClearLog();
    Press(form->SpeedButtonCont);
    EXPECT_FALSE(form->SpeedButtonSweep->isEnabled());
    ASSERT_TRUE(RunUntil([] { return engine::sweepOutputs().RunSweepCount >= 3; })) << Status();
    EXPECT_TRUE(engine::sweepGrid().KeepCaptureRunning);
    Press(form->SpeedButtonCont); // released: the run in progress finishes
    EXPECT_TRUE(form->SpeedButtonSweep->isEnabled());
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    const int runs = engine::sweepOutputs().RunSweepCount;
    EXPECT_GE(runs, 3);
    EXPECT_EQ(Requests(engine::USBReqStartSweep).size(), static_cast<size_t>(2 * runs));
    EXPECT_FALSE(engine::sweepGrid().KeepCaptureRunning);
    ExpectDevice(1);
    ExpectDevice(0);
    // Nothing more starts.
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(Requests(engine::USBReqStartSweep).size(), static_cast<size_t>(2 * runs));
    EXPECT_FALSE(engine::captureState().MainCaptureRunning.load());
}

// Continuous sweeps with the two-port log and post-processing on: one log per sweep, named
// by the sweep's time stamp, holding what the post-processing library got of the same sweep.
TEST_F(SweepRuns, ContinuousSweepsLogOneFileEachWithTheirSweepsData) {
    Prepare({1, 0});
    const std::string folder = testenv::MakeTempFolder();
    ASSERT_EQ(files::LoadPostProcessDLL(ProbeRecord::Path("full")), 0);
    ProbeRecord probe(ProbeRecord::Path("full"));
    ASSERT_TRUE(probe.Open());
    probe.Reset(0);
    core::mainWindow().PostProcessing = 5;
    engine::SweepOutputState& out = engine::sweepOutputs();
    out.DataLogging = 5;
    out.DataLoggingMode = 0;
    out.DataLoggingPath = folder;
    Press(form->SpeedButtonCont);
    ASSERT_TRUE(RunUntil([] { return engine::sweepOutputs().RunSweepCount >= 3; })) << Status();
    Press(form->SpeedButtonCont);
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    files::WaitForSweepWorkers();
    const int runs = out.RunSweepCount;
    ASSERT_EQ(probe.Calls(), runs);
    int logs = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        logs += e.path().extension() == ".s2p";
    EXPECT_EQ(logs, runs);
    for (int i = 0; i < runs; ++i) {
        const ProbeCall* c = probe.Call(i);
        ASSERT_NE(c, nullptr);
        const files::LogTarget t = files::LogTargetOf(folder, c->timeStamp, 5, 0);
        const files::TouchstoneRead r = files::ReadTouchstoneFile(t.Path, 2, 10000);
        ASSERT_TRUE(r.ok()) << t.Path << ": " << r.Reason;
        ASSERT_EQ(r.PointCount, kPoints);
        // The library's blocks S21, S11, S12, S22 against the file's S21, S11, S12, S22.
        const int cell[4][2] = {{2, 1}, {1, 1}, {1, 2}, {2, 2}};
        for (int b = 0; b < 4; ++b)
            for (int p = 0; p < kPoints; ++p) {
                const core::TComplex v = r.S(p, cell[b][0], cell[b][1]);
                const int k = b * kPoints + p;
                EXPECT_NEAR(v.Re, c->data[2 * k], 1e-7) << i << " " << b << " " << p;
                EXPECT_NEAR(v.Im, c->data[2 * k + 1], 1e-7) << i << " " << b << " " << p;
            }
    }
}

TEST_F(SweepRuns, InterruptibleStopEndsTheSweepAtOnce) {
    Prepare({1}, 30); // 20 ms a point
    ClearLog();
    Press(form->SpeedButtonSweep);
    ASSERT_TRUE(RunUntil([] {
        return engine::sweepControl().SweepState == engine::kSweepInstrumentStarted &&
               engine::measurement().CurrentPoint > 2;
    }));
    Press(form->SpeedButtonSweep);
    EXPECT_EQ(Status(), "Sweep stopped incomplete!");
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Requests(engine::USBReqStopSweep).size(), 1u);
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 0);
    EXPECT_EQ(Status(), "Sweep stopped incomplete!");
}

TEST_F(SweepRuns, GridChangeDuringAContinuousRunRestartsWithANewUpload) {
    Prepare({1}, 30); // 20 ms a point
    ClearLog();
    Press(form->SpeedButtonCont);
    ASSERT_TRUE(RunUntil([] {
        return engine::sweepControl().SweepState == engine::kSweepInstrumentStarted &&
               engine::measurement().CurrentPoint > 2;
    }));
    ASSERT_TRUE(engine::SetNumberOfPoints(kPoints + 10));
    engine::sweepControl().SweepChanged = true; // the grid changed while sweeping
    ASSERT_TRUE(RunUntil([] { return engine::sweepOutputs().RunSweepCount >= 1; })) << Status();
    Press(form->SpeedButtonCont);
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    EXPECT_GE(Requests(engine::USBReqStopSweep).size(), 1u);
    EXPECT_GE(Requests(engine::USBReqSweepHeader).size(), 2u); // uploaded again
    EXPECT_GE(Requests(engine::USBReqStartSweep).size(), 2u);
    EXPECT_EQ(engine::measurement().CurrentPoint, kPoints + 10);
}

// The held stop: by the short time base, and by the option that forbids aborting.
class HeldStop : public SweepRuns, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldStop, TheRunEndsWithTheSweepInProgressAndNoOutputs) {
    const bool byOption = GetParam();
    Prepare({1}, byOption ? 30 : 60, byOption ? 125 : 63);
    core::osInfo().NoUSBAbort = byOption;
    ClearLog();
    Press(form->SpeedButtonCont);
    ASSERT_TRUE(RunUntil([] { return engine::sweepOutputs().RunSweepCount == 1; })) << Status();
    ASSERT_TRUE(RunUntil([] {
        return engine::sweepControl().SweepState == engine::kSweepInstrumentStarted &&
               engine::measurement().CurrentPoint > 2;
    }));
    EXPECT_FALSE(form->PopupListType->isEnabled()); // no grid changes meanwhile
    // The stop the remote control gives: the sweep button released.
    Press(form->SpeedButtonSweep);
    EXPECT_EQ(Status(), "Please wait until sweep has terminated!");
    EXPECT_TRUE(core::mainWindow().DeferredStop);
    EXPECT_EQ(Requests(engine::USBReqStopSweep).size(), 0u);
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    EXPECT_FALSE(core::mainWindow().DeferredStop);
    EXPECT_TRUE(form->PopupListType->isEnabled());
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 1); // the held sweep has no outputs
    EXPECT_EQ(Status(), "");
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(Requests(engine::USBReqStartSweep).size(), 2u);
    EXPECT_FALSE(form->SpeedButtonCont->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Uninterruptible, HeldStop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "NoUSBAbort" : "TimingCode63";
                         });

// The blank key during a sweep that cannot be interrupted: the first press releases the
// sweep button and holds the stop, a second press does nothing while the sweep runs on, and
// the sweep's end carries the stop out. Afterwards the blank starts a sweep again.
TEST_F(SweepRuns, BlankKeyHoldsTheStopOfAnUninterruptibleSweep) {
    Prepare({1}, 60, 63); // timing code 63: the instrument cannot abort the sweep
    ASSERT_TRUE(engine::UninterruptibleSweep());
    ClearLog();
    QTest::keyClick(form.get(), Qt::Key_Space);
    EXPECT_TRUE(form->SpeedButtonSweep->isChecked());
    ASSERT_TRUE(RunUntil([] {
        return engine::sweepControl().SweepState == engine::kSweepInstrumentStarted &&
               engine::measurement().CurrentPoint > 2;
    })) << Status();
    EXPECT_FALSE(form->PopupListType->isEnabled());

    QTest::keyClick(form.get(), Qt::Key_Space);
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    EXPECT_TRUE(core::mainWindow().DeferredStop);
    EXPECT_EQ(Status(), "Please wait until the sweep has terminated!");

    QTest::keyClick(form.get(), Qt::Key_Space);
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    EXPECT_TRUE(core::mainWindow().DeferredStop);
    EXPECT_EQ(Status(), "Please wait until the sweep has terminated!");
    EXPECT_EQ(engine::sweepControl().SweepState, engine::kSweepInstrumentStarted);

    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    EXPECT_FALSE(core::mainWindow().DeferredStop);
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(form->PopupListType->isEnabled());
    EXPECT_TRUE(form->SpeedButtonSweep->isEnabled());
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 0); // the held sweep has no outputs
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(Requests(engine::USBReqStopSweep).size(), 0u);  // never aborted
    EXPECT_EQ(Requests(engine::USBReqStartSweep).size(), 1u); // nor started again
    EXPECT_TRUE(Idle());

    // The stop is done: the blank starts the next sweep, which runs to its end.
    QTest::keyClick(form.get(), Qt::Key_Space);
    EXPECT_TRUE(form->SpeedButtonSweep->isChecked());
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    EXPECT_EQ(Status(), "Sweep Progress = 100%");
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 1);
    EXPECT_EQ(Requests(engine::USBReqStartSweep).size(), 2u);
    ExpectDevice(1);
}

// A blank that arrives while the sweep is still starting (handled during the start's wait for
// the capture): the stop is held like any other, and the start's end carries it out, so that the
// blank and the sweep button work again.
TEST_F(SweepRuns, BlankKeyDuringTheStartOfAnUninterruptibleSweep) {
    Prepare({1}, 60, 63);
    ClearLog();
    QCoreApplication::postEvent(
        form.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    QTest::keyClick(form.get(), Qt::Key_Space);
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    RunUntil([] { return false; }, 300);
    EXPECT_FALSE(core::mainWindow().DeferredStop);
    EXPECT_NE(Status(), "Please wait until the sweep has terminated!");
    EXPECT_TRUE(Idle());
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 0);
    QTest::keyClick(form.get(), Qt::Key_Space);
    EXPECT_TRUE(form->SpeedButtonSweep->isChecked());
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    EXPECT_EQ(Status(), "Sweep Progress = 100%");
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 1);
}

// A run of an automatic test set (settings word: present, bit 0; switching by itself, bit 1;
// bit 2 the polarity of its direction control, set for "forward = low"): the forward sweeps
// come first, each direction measures its own S-parameters, and the run ends forward.
void SweepRuns::RunAutomaticTestSet(const char* settingsWord, bool forwardLow) {
    Prepare({0, 1, 2, 3}, 2, 125, settingsWord); // S21, S11, S12, S22
    core::InstrumentSettings& s = core::instrumentSettings();
    s.TestSetAvailable = true;
    s.TestSetAuto = true;
    s.TestSetDelay = 10;
    ClearLog();
    Press(form->SpeedButtonSweep);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 60000)) << Status();
    EXPECT_EQ(Status(), "Sweep Progress = 100%");
    const auto starts = Requests(engine::USBReqStartSweep);
    ASSERT_EQ(starts.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(((starts[k].value & 2) != 0) != forwardLow, k < 2) << k;
    for (int k = 0; k < 4; ++k)
        ExpectDevice(k);
    EXPECT_EQ(calibration::cal().CalDirection, 0);
}

TEST_F(SweepRuns, AutomaticTestSetSweepsForwardThenReverse) {
    RunAutomaticTestSet("3", false);
}

// The instrument's word says "forward = low" while the program's own settings (the fresh ones,
// as "ControlTestSet=0" leaves them) say "forward = high": the opening of the interface at the
// start of the run takes the word's polarity, and the direction bytes sent must follow it, or
// forward and reverse swap.
TEST_F(SweepRuns, TheInstrumentsForwardLowPolarityReachesTheDirectionBytes) {
    RunAutomaticTestSet(std::to_string((20 << 16) | 15).c_str(), true);
    EXPECT_TRUE(core::instrumentSettings().ControlTestSet);
}

// The instrument's word and ZELK.ini disagree on the path control's polarity (bit 3, set for
// "S11 = high"): the opening of the interface at the start of the run takes the word's, and
// the path bits of the switch word and the port byte that sorts the points must follow it, or
// S11 and S21 come out exchanged.
void SweepRuns::RunPathPolarity(bool wordHigh) {
    Prepare({1, 0}, 2, 125, wordHigh ? "8" : "0"); // S11, S21
    core::InstrumentSettings& s = core::instrumentSettings();
    s.ControlS11S21 = !wordHigh;
    core::SetPathControlBits(s.ZELK_Mode, s.ControlS11S21); // as the reader leaves them
    ClearLog();
    Press(form->SpeedButtonSweep);
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << Status();
    EXPECT_EQ(Status(), "Sweep Progress = 100%");
    EXPECT_EQ(s.ControlS11S21, wordHigh);
    const auto starts = Requests(engine::USBReqStartSweep);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ((starts[0].value & 1) != 0, wordHigh); // reflection first
    EXPECT_EQ((starts[1].value & 1) != 0, !wordHigh);
    ExpectDevice(1);
    ExpectDevice(0);
}

TEST_F(SweepRuns, TheInstrumentsS11HighPathPolarityWinsOverTheSettings) {
    RunPathPolarity(true);
}

TEST_F(SweepRuns, TheInstrumentsS11LowPathPolarityWinsOverTheSettings) {
    RunPathPolarity(false);
}

} // namespace
