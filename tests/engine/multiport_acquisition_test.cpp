// The guided two- and three-port acquisition as a state machine: what each step asks, what it
// starts and what it stores, with a recording sweep engine (no sweep runs; the test plays the
// sweep-done handler's part by filling the data spaces and calling the next step) and scripted
// prompts.

#include "calibration/cal_data.h"
#include "calibration/port_extension.h"
#include "calibration/standard_measurement.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "engine/measurement_data.h"
#include "engine/multiport_acquisition.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "files/services.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 4;

// Records what the acquisition asks of the sweeps.
class RecordingEngine : public calibration::CalSweepEngine {
public:
    bool ready = true;
    std::vector<int> startMasks;       // RemainingMask of every sweep started
    std::vector<int> startDirections;  // CalDirection of every sweep started
    std::vector<uint16_t> switchWords; // USBStartParam when the switch word was set
    int directionUpdates = 0;

    bool CheckDeviceReady() override { return ready; }
    int ExtraPortBits() override { return 0; }
    void SetPortByte(int) override {}
    void ApplyFirstMultiplierRow() override {}
    void SetS11S21Switch() override {}
    void SetBrixDetectors(bool, bool) override {}
    void SetSweepMasks(int m) override {
        engine::SweepControl& c = engine::sweepControl();
        c.RemainingMask = c.InitialMask = m;
        c.DoneMask = 0;
    }
    void SetUSBSwitchWord() override {
        switchWords.push_back(engine::sweepControl().USBStartParam);
    }
    void ShowSweeping() override {}
    void InitSweep() override {
        startMasks.push_back(engine::sweepControl().RemainingMask);
        startDirections.push_back(calibration::cal().CalDirection);
    }
    void ForwdClick() override { calibration::cal().CalDirection = 0; }
    void BackwdClick() override { calibration::cal().CalDirection = 2; }
    void UpdateSweepDirection() override { ++directionUpdates; }
};

// The main window's side.
class RecordingWindow : public engine::SweepWindow {
public:
    bool enabled = true;
    bool sweepButton = false;
    std::string status;
    int multiportPosts = 0;

    void ShowStatus(const std::string& text) override { status = text; }
    void SetSweepButton(bool sweeping) override { sweepButton = sweeping; }
    bool SpeedButtonSweepDown() const override { return sweepButton; }
    void SetWindowEnabled(bool e) override { enabled = e; }
    void PostMultiportStep() override { ++multiportPosts; }
};

// A device value per block and point that no other block shares.
core::TComplex Value(int block, int point) {
    return {0.1 * (block + 1) + 0.01 * point, -0.05 * (block + 1)};
}

class MultiportAcquisition : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        // The table tests run SetUp once per case: nothing recorded stays.
        eng = RecordingEngine{};
        window = RecordingWindow{};
        answers.clear();
        sweeptest::ResetSweepState();
        calibration::cal() = calibration::CalibrationData{};
        calibration::portExtension() = calibration::PortExtension{};
        core::instrumentSettings() = core::InstrumentSettings{};
        core::pathControl() = core::PathControlState{};
        files::sParCalOption() = files::SParCalOptionMemory{};
        engine::multiport() = engine::MultiportState{};
        engine::sweepControl() = engine::SweepControl{};
        core::instrumentSettings().ControlMode = 2;
        if (!installed) {
            previousEngine = calibration::SetCalSweepEngine(&eng);
            previousPrompt = core::SetPrompt(&answers);
            installed = true;
        }
        engine::SetSweepWindow(&window);
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = kPoints;
        m.DataSpaces.assign(engine::kDataSpaceBlocks * kPoints, core::TComplex{});
        m.Freq.assign(kPoints, 1e6);
        for (auto& s : m.CalibratedS)
            s.assign(kPoints, core::TComplex{});
    }
    void TearDown() override {
        engine::SetSweepWindow(nullptr);
        // The table tests end each case here, then the test ends: put back only once.
        if (installed) {
            core::SetPrompt(previousPrompt);
            calibration::SetCalSweepEngine(previousEngine);
            installed = false;
        }
        engine::multiport() = engine::MultiportState{};
        files::sParCalOption() = files::SParCalOptionMemory{};
        calibration::portExtension() = calibration::PortExtension{};
        sweeptest::ResetSweepState();
    }

    static void SetTestSet(bool available, bool automatic) {
        core::instrumentSettings().TestSetAvailable = available;
        core::instrumentSettings().TestSetAuto = automatic;
    }

    // The end of the run just started: its measurements land in the data spaces (and in
    // CalibratedS, as the point processing writes both), then the sweep-done handler takes
    // the acquisition's next step. shift makes the values of another pair.
    void FinishRun(int shift = 0) {
        engine::SweepControl& c = engine::sweepControl();
        const int mask = c.RemainingMask;
        engine::MeasurementData& m = engine::measurement();
        // Mask bits: 1 S11, 2 S21, 4 S22, 8 S12; blocks 0 S21, 1 S11, 2 S12, 3 S22.
        static constexpr int blockOfBit[4] = {1, 0, 3, 2};
        for (int bit = 0; bit < 4; ++bit) {
            if (!(mask & (1 << bit))) continue;
            const int b = blockOfBit[bit];
            for (int p = 0; p < kPoints; ++p) {
                const core::TComplex v = Value(b + shift, p);
                m.DataSpaces[static_cast<size_t>(b * kPoints + p)] = v;
                m.CalibratedS[static_cast<size_t>(b)][static_cast<size_t>(p)] = v;
            }
        }
        c.DoneMask |= mask;
        c.RemainingMask = 0;
        window.sweepButton = false;
        engine::AcquireTwoPort();
    }

    std::vector<std::string> PromptTexts() const {
        std::vector<std::string> texts;
        for (const auto& r : answers.records())
            if (r.kind == core::ScriptedPrompt::Kind::Message) texts.push_back(r.message.text);
        return texts;
    }

    static void ExpectBuffersHoldTheDevice(int shift = 0) {
        const engine::MeasurementData& m = engine::measurement();
        ASSERT_EQ(m.S2PBufferFwd.size(), 2u * kPoints);
        ASSERT_EQ(m.S2PBufferRev.size(), 2u * kPoints);
        for (int p = 0; p < kPoints; ++p) {
            const size_t i = static_cast<size_t>(p);
            EXPECT_EQ(m.S2PBufferFwd[i], Value(0 + shift, p)) << p;
            EXPECT_EQ(m.S2PBufferFwd[kPoints + i], Value(1 + shift, p)) << p;
            EXPECT_EQ(m.S2PBufferRev[i], Value(2 + shift, p)) << p;
            EXPECT_EQ(m.S2PBufferRev[kPoints + i], Value(3 + shift, p)) << p;
        }
    }

    RecordingEngine eng;
    RecordingWindow window;
    core::ScriptedPrompt answers;
    calibration::CalSweepEngine* previousEngine = nullptr;
    core::Prompt* previousPrompt = nullptr;
    bool installed = false;
    std::string folder;
};

// Manual test set: two prompts, a forward and a reverse run; automatic: one prompt, one run of
// all four. Both store the device in the two-port buffers and end with the window enabled.
TEST_F(MultiportAcquisition, TwoPortRunsAndPromptsByTestSet) {
    struct Case {
        bool automatic;
        std::vector<std::string> prompts;
        std::vector<int> masks;
        std::vector<int> directions;
    };
    const Case cases[] = {
        {false, {"Terminal 1 => Terminal 2", "Terminal 2 => Terminal 1"}, {3, 12}, {0, 2}},
        {true, {"Terminal 1 <=> Terminal 2"}, {15}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.automatic ? "automatic" : "manual");
        SetUp();
        SetTestSet(true, c.automatic);
        for (size_t k = 0; k < c.prompts.size(); ++k)
            answers.queueAnswer(core::mrOk);
        engine::toMemory1Click();
        EXPECT_FALSE(window.enabled); // disabled while the acquisition sweeps
        EXPECT_EQ(calibration::cal().CalMeasureKind, engine::kMeasureTwoPort);
        EXPECT_TRUE(window.sweepButton);
        FinishRun();
        if (!c.automatic) FinishRun();

        EXPECT_EQ(PromptTexts(), c.prompts);
        for (const auto& r : answers.records())
            EXPECT_EQ(r.message.caption, "Multiport S-Parameter Measurement");
        EXPECT_EQ(eng.startMasks, c.masks);
        EXPECT_EQ(eng.startDirections, c.directions);
        // The switch word of every run is made from $0102.
        EXPECT_EQ(eng.switchWords, std::vector<uint16_t>(c.masks.size(), 0x0102));
        EXPECT_EQ(engine::sweepControl().USBStartParam, 0x0102);
        ExpectBuffersHoldTheDevice();
        EXPECT_TRUE(engine::measurement().S2PBufferValid);
        EXPECT_EQ(window.status, "S-parameters acquired successfully");
        EXPECT_TRUE(window.enabled);
        EXPECT_EQ(window.multiportPosts, 0);
        TearDown();
    }
}

// "to File": the chosen file is written; an existing file whose overwrite is refused stays as
// it was, and the data wait in the buffers to be saved by hand.
TEST_F(MultiportAcquisition, ToFileWritesOrLeavesAnExistingFile) {
    SetTestSet(true, true);
    const std::string name = folder + "dut.s2p";
    answers.queueAnswer(core::mrOk);
    answers.queueFile(name);
    engine::toFile1Click();
    FinishRun();
    EXPECT_EQ(window.status, "S-parameters acquired successfully");
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("# "), std::string::npos) << text.str();
    EXPECT_EQ(core::paths().S2PDir, folder + "*.s2p");

    testenv::WriteFile(name, "kept\r\n");
    answers.clear();
    answers.queueAnswer(core::mrOk);
    answers.queueFile(name);
    answers.queueAnswer(core::mrCancel);
    engine::toFile1Click();
    FinishRun(4);
    const auto texts = PromptTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "File " + name + " exists.\r\nOk to overwrite?");
    EXPECT_EQ(answers.records().back().message.caption, "Warning");
    EXPECT_EQ(window.status, "S-parameters acquired successfully, save manually!");
    EXPECT_TRUE(window.enabled);
    std::ifstream again(name);
    std::stringstream kept;
    kept << again.rdbuf();
    EXPECT_EQ(kept.str(), "kept\r\n");
    ExpectBuffersHoldTheDevice(4);
}

// Cancel at any prompt ends the acquisition: window enabled, display correction option and
// port delays as before, idle, nothing more swept.
TEST_F(MultiportAcquisition, CancelAtEveryPromptRestoresEverything) {
    struct Case {
        const char* name;
        bool automatic;
        bool threePort;
        int okBefore; // prompts answered with OK before the cancelled one
    };
    const Case cases[] = {
        {"manual, first prompt", false, false, 0},  {"manual, second prompt", false, false, 1},
        {"automatic prompt", true, false, 0},       {"three-port, first pair", true, true, 0},
        {"three-port, second pair", true, true, 1}, {"three-port, third pair", true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetTestSet(true, c.automatic);
        calibration::cal().CalOptDisplay = 4;
        calibration::cal().CalOptSPar = 1;
        calibration::PortExtension& p = calibration::portExtension();
        p.ThreePortDelays = {1e-9, 2e-9, 3e-9};
        p.PortExtDelay1 = 1e-9;
        p.PortExtDelay2 = 2e-9;
        for (int k = 0; k < c.okBefore; ++k)
            answers.queueAnswer(core::mrOk);
        answers.queueAnswer(core::mrCancel);
        if (c.threePort) {
            engine::N3Port2Click();
            ASSERT_EQ(window.multiportPosts, 1);
            engine::MultiportStep();
            for (int k = 0; k < c.okBefore; ++k) {
                EXPECT_EQ(calibration::cal().CalOptDisplay, 1); // the acquisition's option
                FinishRun(k);
                ASSERT_EQ(window.multiportPosts, 2 + k);
                engine::MultiportStep();
            }
        } else {
            engine::toMemory1Click();
            for (int k = 0; k < c.okBefore; ++k) {
                EXPECT_EQ(calibration::cal().CalOptDisplay, 1);
                FinishRun();
            }
        }
        const size_t started = eng.startMasks.size();
        EXPECT_EQ(started, static_cast<size_t>(c.okBefore));
        EXPECT_TRUE(window.enabled);
        EXPECT_FALSE(window.sweepButton);
        EXPECT_EQ(calibration::cal().CalOptDisplay, 4);
        EXPECT_EQ(p.PortExtDelay1, 1e-9);
        EXPECT_EQ(p.PortExtDelay2, 2e-9);
        EXPECT_EQ(answers.pendingAnswers(), 0u);
        // Nothing more happens: no step is waiting.
        EXPECT_EQ(window.multiportPosts, c.threePort ? 1 + c.okBefore : 0);
        EXPECT_EQ(eng.startMasks.size(), started);
        TearDown();
    }
}

// A completed acquisition puts the display correction option back, too.
TEST_F(MultiportAcquisition, DisplayOptionComesBackAfterCompletion) {
    SetTestSet(true, false);
    calibration::cal().CalOptDisplay = 4;
    calibration::cal().CalOptSPar = 0;
    answers.queueAnswer(core::mrOk);
    answers.queueAnswer(core::mrOk);
    engine::toMemory1Click();
    EXPECT_EQ(calibration::cal().CalOptDisplay, 0);
    FinishRun();
    EXPECT_EQ(calibration::cal().CalOptDisplay, 0);
    FinishRun();
    EXPECT_EQ(calibration::cal().CalOptDisplay, 4);
}

// Without a connection the error comes first and nothing else changes.
TEST_F(MultiportAcquisition, NoConnectionChangesNothing) {
    eng.ready = false;
    calibration::cal().CalOptDisplay = 4;
    calibration::cal().CalOptSPar = 1;
    engine::toMemory1Click();
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text, "Error: Driver or connection problem!");
    EXPECT_EQ(calibration::cal().CalOptDisplay, 4);
    EXPECT_EQ(calibration::cal().CalMeasureKind, 0);
    EXPECT_TRUE(window.enabled);
    EXPECT_TRUE(eng.startMasks.empty());
}

// "to Memory" and the three-port acquisition wait while a sweep runs; "to File" does not ask.
TEST_F(MultiportAcquisition, MenuCommandsWhileASweepRuns) {
    window.sweepButton = true;
    engine::toMemory1Click();
    engine::N3Port2Click();
    EXPECT_TRUE(answers.records().empty());
    EXPECT_EQ(window.multiportPosts, 0);
    engine::toFile1Click();
    EXPECT_EQ(answers.records().size(), 1u);
}

// Three ports: the pairs (1,2), (1,3), (2,3) in this order, each with its ports' delays; the
// nine s_ij land in blocks 14..22, and the delays of ports 1 and 2 are back at the end.
TEST_F(MultiportAcquisition, ThreePortFillsTheNineBlocks) {
    SetTestSet(true, true);
    calibration::PortExtension& p = calibration::portExtension();
    p.ThreePortDelays = {1e-9, 2e-9, 3e-9};
    struct Pair {
        int a, b;
        double da, db;
    };
    const Pair pairs[] = {{1, 2, 1e-9, 2e-9}, {1, 3, 1e-9, 3e-9}, {2, 3, 2e-9, 3e-9}};
    for (int k = 0; k < 3; ++k)
        answers.queueAnswer(core::mrOk);
    engine::N3Port2Click();
    // The device: s_ij of pair k is Value(block, point) with the pair's own shift, so that the
    // test can tell which pair a block came from.
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(window.multiportPosts, 1 + k);
        engine::MultiportStep();
        EXPECT_EQ(engine::multiport().MultiportPortA, pairs[k].a);
        EXPECT_EQ(engine::multiport().MultiportPortB, pairs[k].b);
        EXPECT_EQ(p.PortExtDelay1, pairs[k].da);
        EXPECT_EQ(p.PortExtDelay2, pairs[k].db);
        FinishRun(10 * k);
    }
    ASSERT_EQ(window.multiportPosts, 4);
    engine::MultiportStep();
    EXPECT_EQ(PromptTexts(),
              (std::vector<std::string>{"Terminal 1 <=> Terminal 2", "Terminal 1 <=> Terminal 3",
                                        "Terminal 2 <=> Terminal 3"}));
    EXPECT_TRUE(engine::measurement().S3PBufferValid);
    EXPECT_EQ(p.PortExtDelay1, 1e-9);
    EXPECT_EQ(p.PortExtDelay2, 2e-9);
    // s_ij: the pair that measured it last, and its block there (0 S21, 1 S11, 2 S12, 3 S22).
    struct Want {
        int i, j, shift, block;
    };
    const Want wants[] = {
        {1, 1, 10, 1}, {1, 2, 0, 2},  {1, 3, 10, 2}, {2, 1, 0, 0},  {2, 2, 20, 1},
        {2, 3, 20, 2}, {3, 1, 10, 0}, {3, 2, 20, 0}, {3, 3, 20, 3},
    };
    const engine::MeasurementData& m = engine::measurement();
    EXPECT_EQ(engine::ThreePortBlock(1, 1), 14);
    EXPECT_EQ(engine::ThreePortBlock(3, 3), 22);
    for (const Want& w : wants) {
        for (int pt = 0; pt < kPoints; ++pt) {
            const size_t at = static_cast<size_t>(engine::ThreePortBlock(w.i, w.j) * kPoints + pt);
            EXPECT_EQ(m.DataSpaces[at], Value(w.block + w.shift, pt))
                << "s_" << w.i << w.j << " point " << pt;
        }
    }
}

} // namespace
