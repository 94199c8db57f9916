// The frequency meter against the simulated instrument and a private PulseAudio daemon: an
// outside signal 1.234 Hz above 10 MHz (ZELK_SIM_FREQ_OFFSET) is read through zero-span
// sweeps, with the TX synthesizer's own quantization error taken out, logged once per sweep
// and handed to the counter library. Runs under tests/support/with-sim (ctest's
// e2e.frequency_meter_with_sim) and is skipped elsewhere.

#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "display/trace_model.h"
#include "engine/frequency_meter.h"
#include "engine/measurement_data.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_settings.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"
#include "tools/counter_library.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kDelta = 1.234; // Hz, the outside signal above the nominal frequency
constexpr double kF = 10e6;

class FrequencyMeterWithSim : public simtest::WindowSweepTest {
protected:
    void ResetMore() override {
        tools::UnloadCounterDLL();
        unsetenv("ZELK_SIM_FREQ_OFFSET");
        unsetenv("ZELK_FAKE_COUNTER_TEXT");
        engine::frequencyMeter() = engine::FrequencyMeterState{};
    }

    // An edition-2 instrument at the simulator's 12 MHz clock, the meter open on S21 and a
    // zero-span grid of 51 points of 10 ms at 10 MHz.
    void Prepare() {
        setenv("ZELK_SIM_FREQ_OFFSET", "1.234", 1);
        setenv("ZELK_SIM_PRODUCT", "TALVOR-ZELK", 1);
        ASSERT_NO_FATAL_FAILURE(OpenSimInstrument("thru"));
        core::InstrumentSettings& s = core::instrumentSettings();
        s.InstrumentKind = 2;
        s.DDS1Clock = s.DDS2Clock = 12e6;              // the simulator's DDS clock
        ASSERT_NO_FATAL_FAILURE(SetGrid(51, 125, 15)); // 10 ms a point
        ASSERT_NO_FATAL_FAILURE(FindSoundDevice());
        ShowOnlyTrace(0);
        CreateMainWindow();
        form->FrequencyMeter->trigger();
        ASSERT_TRUE(form->FrequencyMeter->isChecked());
        engine::MeasurementData& m = engine::measurement();
        m.FStart = m.FStop = kF;
        engine::UpdateSweepFrequencies();
        engine::sweepUpload().SweepSetupChanged = true;
        engine::sweepGrid().ProgressTextOn = false; // the status bar is the counter's
    }

    void Sweep() {
        form->SpeedButtonSweep->setChecked(true);
        form->SpeedButtonSweepClick();
        ASSERT_TRUE(RunUntil([&] {
            return !form->SpeedButtonSweep->isChecked() &&
                   engine::sweepControl().SweepState == engine::kSweepIdle &&
                   !engine::sweepControl().MainCaptureActive;
        })) << form->StatusText();
    }

    // The TX synthesizer's own error at 10 MHz, from the word and multiplier the simulated
    // instrument uses now.
    static double TxError() {
        const std::optional<uint32_t> word = engine::GetUSBDDSTuningWord();
        const std::optional<uint8_t> mult = engine::GetUSBClockMultiplier();
        EXPECT_TRUE(word && mult);
        if (!word || !mult) return 0;
        return static_cast<double>(static_cast<long double>(*word) * *mult * 12e6 / 4294967296.0L) -
               kF;
    }
};

TEST_F(FrequencyMeterWithSim, ReadsTheOffsetWithoutTheTxQuantizationError) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ASSERT_NO_FATAL_FAILURE(Sweep());
    const double e = TxError();
    const double reading = engine::frequencyMeter().FMeterReading;
    EXPECT_NEAR(engine::measurement().FMeterBaseFreq, e, 1e-9);
    EXPECT_NEAR(reading, kDelta, 1e-3);
    // The phase alone runs at the offset against the TX actually produced: the error is
    // there, and taking it out brings the reading closer than it.
    EXPECT_NEAR(reading - e, kDelta - e, 1e-3);
    EXPECT_LT(std::abs(reading - kDelta), std::abs(e) / 2);
    const QString shown = form->LabelCount->text(); // "dF   =" in "mHz"
    EXPECT_NEAR(shown.toDouble(), 1234, 1) << shown.toStdString();
    EXPECT_EQ(form->LTXOffset->text().toStdString(),
              "TX Offset = " + core::FloatToStr(core::TruncToDigits(3, e * 1000)) + " mHz");
}

TEST_F(FrequencyMeterWithSim, AutologAppendsOneLinePerSweepEndedByTheCounterText) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::string file = testenv::MakeTempFolder() + "/meter.dat";
    core::instrumentSettings().FreqLogFile = file;
    form->autolog->setChecked(true);
    const std::string library = std::string(ZELK_BUILD_DIR) + "/fakes/full/counter.dll";
    form->ReloadCounterDLL(library);
    ASSERT_TRUE(tools::counterLibrary().FreqDLLLoaded);
    setenv("ZELK_FAKE_COUNTER_TEXT", "gate 1 s", 1);

    for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(Sweep());
    EXPECT_EQ(form->StatusBar1->currentMessage(), QStringLiteral("gate 1 s"));
    const std::vector<std::string> lines = testenv::ReadLines(file);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        double seconds = -1, hz = 0;
        char rest[32] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %31[^\r]", &seconds, &hz, rest), 3) << line;
        // Each single sweep is a run of its own: its seconds count from its start.
        EXPECT_GE(seconds, 0);
        EXPECT_LT(seconds, 30);
        EXPECT_NEAR(hz, kDelta, 1e-3);
        EXPECT_EQ(std::string(rest), "gate 1 s");
        EXPECT_EQ(line.find("  "), std::string::npos); // one blank before the counter's text
    }
}

} // namespace
