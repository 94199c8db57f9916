// The signal generator panel of the main window, driven headless through its controls'
// object names against the in-process instrument simulator: what reaches the instrument is
// read from the simulator's transfer log and its generator state.
#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "engine/frequency_plan.h"
#include "engine/signal_generator.h"
#include "engine/sweep_upload.h"
#include "engine/usb_identification.h"
#include "engine/usb_settings.h"
#include "tests/engine/sim_fixture.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace core;

namespace {

class SignalGeneratorPanel : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        testenv::UseFreshProgramFolder();
        previousPrompt = SetPrompt(&answers);
        sweeptest::WorkedExample(); // a grid 1..2 MHz, fixed multipliers
        mainWindow() = MainWindowState{};
        mainWindow().FirstFormCreate = false;
        engine::signalGenerator() = engine::SignalGeneratorState{};
        InstrumentSettings& s = instrumentSettings();
        s.ControlMode = 2;
        s.InstrumentKind = 2;
        s.DDS1Mult = s.DDS2Mult = 20; // 240 MHz on both synthesizers
        s.DDS1Amp = 1000;
        s.DDS2Amp = 2000;
        engine::frequencyPlan().AudioIF = 1200;
        engine::identification().ModulationAvailable = true;
        engine::identification().ModMode3Available = true;
        engine::identification().PowerLevelsAvailable = true;
        form = std::make_unique<TFormMain>();
        engine::SetSweepWindow(form.get());
        form->resize(900, 700);
        form->show();
    }
    void Open(std::vector<std::pair<const char*, std::string>> vars = {}) {
        Configure(vars);
        ASSERT_TRUE(OpenInstrument());
        ClearLog();
    }
    void TearDown() override {
        form.reset();
        engine::SetSweepWindow(nullptr);
        SetPrompt(previousPrompt);
        engine::signalGenerator() = engine::SignalGeneratorState{};
        mainWindow() = MainWindowState{};
        sweeptest::ResetSweepState();
        SimTest::TearDown();
    }

    template <class W> W* Named(const char* name) {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Opens the panel from the menu and switches its output on at the frequency (MHz).
    void SwitchOn(const char* mhz) {
        Named<QAction>("SignalGenerator")->trigger();
        ASSERT_TRUE(Named<QGroupBox>("GroupSigGen")->isVisible());
        QLineEdit* wsg = Named<QLineEdit>("WSG");
        wsg->setText(QString::fromLatin1(mhz));
        form->WSGChange();
        Named<QPushButton>("SGON")->click();
        ASSERT_EQ(Named<QPushButton>("SGON")->text(), QStringLiteral("ON"));
    }
    // The logged requests as "request/value" or "request/value/index" ("76" alone).
    std::vector<std::string> Sent(bool withIndex = false) {
        std::vector<std::string> out;
        for (const ZelkSimTransfer& t : Transfers()) {
            // The CW words travel in the data of request 76.
            std::string r = std::to_string(t.request);
            if (t.request != 76) r += "/" + std::to_string(t.value);
            if (withIndex && t.request != 76) r += "/" + std::to_string(t.index);
            out.push_back(r);
        }
        return out;
    }
    ZelkSimGenerator Generator() {
        ZelkSimGenerator g{};
        EXPECT_EQ(SimEntry<zelk_sim_generator_fn>("zelk_sim_generator")(&g, 12e6), 0);
        return g;
    }
    // The generator's messages shown.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const ScriptedPrompt::Record& r : answers.records())
            if (r.kind == ScriptedPrompt::Kind::Message &&
                r.message.text.find("Signal Generator") != std::string::npos)
                texts.push_back(r.message.text);
        return texts;
    }

    ScriptedPrompt answers;
    Prompt* previousPrompt = nullptr;
    std::unique_ptr<TFormMain> form;
};

TEST_F(SignalGeneratorPanel, OutputWithTheLOLeg) {
    Open();
    Named<QAction>("LO_on")->trigger();
    ASSERT_TRUE(Named<QAction>("LO_on")->isChecked());
    SwitchOn("10");
    const ZelkSimGenerator g = Generator();
    const double step = 240e6 / 4294967296.0; // one word of a 240 MHz synthesizer
    EXPECT_EQ(g.txMult, 20);
    EXPECT_EQ(g.loMult, 20);
    EXPECT_NEAR(g.txFreq, 10e6, step);
    EXPECT_NEAR(g.loFreq, 10.0012e6, step);
    EXPECT_EQ(g.txLevel, 16383);
    EXPECT_EQ(g.loLevel, 16383);
    EXPECT_EQ(g.modValue[152 - 146], 2069); // the stack limit -75 + 2144
    EXPECT_EQ(g.modValue[154 - 146], 200);  // the delay
    EXPECT_EQ(Named<QPushButton>("SGON")->text(), QStringLiteral("ON"));
    EXPECT_FALSE(form->Sweep->isEnabled()); // no sweep while the output is on

    // Down by 1 MHz from 0.5 MHz would be negative: nothing changes, nothing is sent.
    Named<QLineEdit>("WSG")->setText(QStringLiteral("0.5"));
    form->WSGChange();
    ClearLog();
    Named<QPushButton>("BMM")->click();
    EXPECT_EQ(Named<QLineEdit>("WSG")->text(), QStringLiteral("0.5"));
    EXPECT_TRUE(Transfers().empty());
    // Up by 1 kHz: the edit shows it in the unit chosen and the output follows.
    Named<QPushButton>("BKP")->click();
    EXPECT_EQ(Named<QLineEdit>("WSG")->text(), QStringLiteral("0.501"));
    EXPECT_NEAR(Generator().txFreq, 0.501e6, step);
    EXPECT_NEAR(Generator().loFreq, 0.5022e6, step);

    // Off: both levels 0 and the second switch box cleared.
    Named<QPushButton>("SGON")->click();
    EXPECT_EQ(Named<QPushButton>("SGON")->text(), QStringLiteral("OFF"));
    EXPECT_EQ(Generator().txLevel, 0);
    EXPECT_EQ(Generator().loLevel, 0);
}

TEST_F(SignalGeneratorPanel, ModulationChangesGoOutWithinOneTick) {
    Open();
    SwitchOn("10");
    Named<QLineEdit>("EModFreq")->setText(QStringLiteral("500"));
    ClearLog();
    Named<QRadioButton>("RadioAM")->click();
    EXPECT_TRUE(form->TSGA->isActive());
    form->TSGATimer();
    const std::string period1 = "156/" + std::to_string(engine::signalGenerator().CWPeriod1) + "/0";
    const std::vector<std::string> expected = {
        "145/1/0",                               // stopped at the first answer
        "14/0/0",      "76",         "4/5140/0", // the carrier
        "146/1748/0",                            // 500 Hz at 18750 /s
        "147/16383/0", "88/16383/0", "148/0/64", // the level: amplitude, levels, 100 % AM
        "148/0/64",                              // the depth
        "149/0/0",                               // no FM
        period1,       "157/0/0",                // the pulse words
        "14/0/0",      "76",         "4/5140/0", "146/1748/0", "148/0/64", "149/0/0",
        "88/16383/0",                             // the mode
        "102/0/0",     "158/0/0",    "144/10/0"}; // the start
    EXPECT_EQ(Sent(true), expected);
    EXPECT_EQ(Generator().modulationMode, 10);
    EXPECT_TRUE(form->TSGA->isActive());

    ClearLog();
    form->TSGATimer();
    EXPECT_TRUE(Transfers().empty()); // nothing changed since

    Named<QRadioButton>("RadioPulse")->click();
    form->TSGATimer();
    const std::vector<std::string> sent = Sent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), "145/1");
    EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()),
              (std::vector<std::string>{"102/0", "158/1", "144/20"}));
    EXPECT_EQ(Generator().modulationMode, 20);

    // Back to none: stopped, the plain carrier loaded again, the timer off.
    ClearLog();
    Named<QRadioButton>("RadioNoMod")->click();
    EXPECT_FALSE(form->TSGA->isActive());
    EXPECT_EQ(Sent().front(), "145/1");
    EXPECT_EQ(Generator().modulationMode, -1);
    EXPECT_NEAR(Generator().txFreq, 10e6, 1);
}

TEST_F(SignalGeneratorPanel, TooHighAModulationFrequencyIsNotSent) {
    Open();
    SwitchOn("10");
    Named<QLineEdit>("EModFreq")->setText(QStringLiteral("20000"));
    Named<QRadioButton>("RadioAM")->click();
    ClearLog();
    form->TSGATimer();
    for (const std::string& r : Sent())
        EXPECT_NE(r.substr(0, 4), "146/");
    EXPECT_EQ(form->StatusText(), "Error: Modulation frequency too high!");
    EXPECT_TRUE(engine::usb().USBDeviceOpen);
    EXPECT_EQ(Generator().modulationMode, 10);
}

TEST_F(SignalGeneratorPanel, OffRestoresTheSweepProgramme) {
    Open();
    SwitchOn("10");
    engine::sweepUpload().SweepSetupChanged = false;
    ClearLog();
    Named<QAction>("RG_OFF")->trigger();
    EXPECT_FALSE(Named<QGroupBox>("GroupSigGen")->isVisible());
    EXPECT_FALSE(form->SignalGenerator->isChecked());
    EXPECT_TRUE(form->Sweep->isEnabled());
    EXPECT_TRUE(engine::sweepUpload().SweepSetupChanged);
    const std::vector<std::string> sent = Sent(true);
    // The upload (header 64, segments 73), the idle segment, a stop, the sweep's levels.
    auto first = [&](const char* prefix) {
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
        return -1L;
    };
    EXPECT_GE(first("64/"), 0);
    EXPECT_GT(first("2/"), first("64/"));
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.back(), "88/2000/1000");
    EXPECT_EQ(sent[sent.size() - 2], "14/0/0");
}

TEST_F(SignalGeneratorPanel, AFailedStopEndsTheProgramOnce) {
    Open({{"ZELK_SIM_MODSTOP_POLLS", "-1"}});
    // Opening the panel stops the modulation of an output that is off: 501 requests unanswered.
    Named<QAction>("SignalGenerator")->trigger();
    int stops = 0;
    for (const ZelkSimTransfer& t : Transfers())
        stops += t.request == 145;
    EXPECT_EQ(stops, 501);
    // Nothing more is tried: the timer's update and the close send no further stop.
    Named<QPushButton>("SGON")->click();
    Named<QRadioButton>("RadioAM")->click();
    ClearLog();
    form->TSGATimer();
    for (int i = 0; i < 20 && form->isVisible(); ++i)
        QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()); // closed through its close
    for (const ZelkSimTransfer& t : Transfers())
        EXPECT_NE(t.request, 145);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error stopping Signal Generator!\rUnplug "
                                                    "ZELK! Application will be terminated!"}));
}

TEST_F(SignalGeneratorPanel, SavedFrequenciesAndPulseLabels) {
    Named<QAction>("SignalGenerator")->trigger();
    Named<QLineEdit>("WSG")->setText(QStringLiteral("10"));
    form->WSGChange();
    Named<QAction>("SF3")->trigger();
    EXPECT_EQ(Named<QAction>("SF3")->text(), QStringLiteral("3: 10 MHz"));
    EXPECT_EQ(Named<QAction>("RF3")->text(), QStringLiteral("3: 10 MHz"));
    EXPECT_EQ(Named<QAction>("SF4")->text(), QStringLiteral("4"));
    Named<QLineEdit>("WSG")->setText(QStringLiteral("2"));
    form->WSGChange();
    Named<QAction>("RF4")->trigger(); // empty: nothing
    EXPECT_EQ(Named<QLineEdit>("WSG")->text(), QStringLiteral("2"));
    Named<QAction>("RF3")->trigger();
    EXPECT_EQ(Named<QLineEdit>("WSG")->text(), QStringLiteral("10"));
    EXPECT_EQ(instrumentSettings().SigGenFreq, 10e6);
    // In kHz the edit shows the frequency in kHz.
    QComboBox* unit = Named<QComboBox>("CSGU");
    unit->setCurrentIndex(1);
    form->CSGUChange();
    EXPECT_EQ(Named<QLineEdit>("WSG")->text(), QStringLiteral("10000"));

    QSlider* rate = Named<QSlider>("TrackRate");
    QSlider* dc = Named<QSlider>("TrackDC");
    rate->setValue(30000);
    EXPECT_EQ(Named<QLabel>("LPF")->text(), QStringLiteral("Pulse Rate =  4687.50 Hz"));
    EXPECT_EQ(dc->maximum(), 2);
    dc->setValue(1);
    EXPECT_EQ(Named<QLabel>("LPD")->text(), QStringLiteral("Duty Cycle =   50.00 %"));
    rate->setValue(0);
    EXPECT_EQ(Named<QLabel>("LPF")->text(), QStringLiteral("Pulse Rate =     0.29 Hz"));
    EXPECT_EQ(engine::signalGenerator().CWPeriod1, 32767);

    Named<QAction>("RG4")->trigger();
    EXPECT_EQ(engine::signalGenerator().SigGenStep, 1e4);
    Named<QAction>("BottomRight1")->trigger();
    EXPECT_EQ(mainWindow().SigGenPos, 3);
    EXPECT_TRUE(Named<QAction>("BottomRight1")->isChecked());
    EXPECT_FALSE(Named<QAction>("opLeft1")->isChecked());
}

} // namespace
