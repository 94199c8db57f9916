// The main window and the remote control on the parallel-port instrument (the simulated port):
// the sweep bit at a stop, the test set's control register, a refused port that stops the next
// sweep start, and the synthesizer commands 14, 15 and 16 on the port and on USB.

#include "app/form_main.h"
#include "app/remote_control.h"
#include "app/sweep_controls.h"
#include "calibration/cal_data.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_dds.h"
#include "engine/point_processing.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"
#include "tests/engine/port_sim_fixture.h"
#include "tests/engine/sim_fixture.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Three fixtures send clicks or remote commands through the program, then check what reached the
// simulated hardware. ParallelPortWindow starts the port simulator and builds the main window on
// it. SynthCommands adds a remote control object to that setup, while SynthCommandsOnUSB repeats
// the synthesizer checks on the USB simulator. Both synthesizer fixtures run the same case list
// and turn 32-bit tuning words back into hertz, which is where 2^32 comes in. Settings, sweep
// state and remote state are globals, so each SetUp puts the values it depends on in place before
// a test acts.
constexpr double kTwoTo32 = 4294967296.0;

class ParallelPortWindow : public ::testing::Test {
protected:
    void SetUp() override {
        mainWindow().DeferredStop = false;
        program().RemoteMode = false;
        engine::usb().USBDeviceOpen = false;
        engine::sweepControl() = engine::SweepControl{};
        ASSERT_TRUE(port.Start("AD9851", 180e6, "AD9851", 180e6));
        InstrumentSettings& s = instrumentSettings();
        s.InstrumentKind = 1;
        s.DDS1Mult = s.DDS2Mult = 1;
        form = std::make_unique<TFormMain>();
        engine::SetSweepWindow(form.get());
    }
    void TearDown() override {
        // The engine's pointer to the window is dropped first, so it never refers to a destroyed
        // form. The port member outlives the form, because the form is reset here and the port
        // goes only with the fixture.
        engine::SetSweepWindow(nullptr);
        form.reset();
    }
    simtest::PortSim port;
    std::unique_ptr<TFormMain> form;
};

TEST_F(ParallelPortWindow, StopClearsTheSweepBitOnThePort) {
    // 0x90 is the sweep bit 0x80 plus another bit, 0x10. The stop must clear only the first, so
    // 0x10 is expected both on the data register and in the engine's copy.
    engine::sweepAnalysis().PortByte = 0x90;
    engine::sweepControl().PortByteCopy = 0x90;
    form->SpeedButtonSweep->setChecked(false);
    form->SpeedButtonSweepClick();
    EXPECT_EQ(port.reg(0), 0x10);
    EXPECT_EQ(engine::sweepControl().PortByteCopy, 0x10);
    EXPECT_EQ(form->StatusText(), "Sweep stopped incomplete!");

    // The sweep-done handler clears it too, also when it only ends a held stop.
    engine::sweepAnalysis().PortByte = 0x80;
    engine::sweepControl().PortByteCopy = 0x80;
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = 3;
    // One value per block and point, so that the handler finds a full data space for the three
    // points set above.
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks * 3), core::TComplex{1, 0});
    mainWindow().DeferredStop = true;
    // The count is taken before the message is posted. The handler runs only inside processEvents,
    // so the difference is exactly what it wrote: one byte, 0x80 turned into 0x00.
    const long long writes = port.dataWrites();
    platform::postMessage(form.get(), engine::WM_SWEEP_DONE, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(port.dataWrites(), writes + 1);
    EXPECT_EQ(port.reg(0), 0x00);
    EXPECT_EQ(engine::sweepControl().PortByteCopy, 0x00);
}

TEST_F(ParallelPortWindow, DirectionWritesTheTestSetCodeToTheControlRegister) {
    InstrumentSettings& s = instrumentSettings();
    s.TestSetAvailable = true;
    s.ControlTestSet = false;
    SetTestSetPortBytes(s);
    form->ForwdClick();
    EXPECT_EQ(port.reg(2), engine::TestSetControlByte(s.TestSetFwdCode, s.TestSetRevCode, true));
    form->BackwdClick();
    EXPECT_EQ(port.reg(2), engine::TestSetControlByte(s.TestSetFwdCode, s.TestSetRevCode, false));
    // Proves that the two directions have different codes. Without this, the reverse check above
    // could pass on a value left over from the forward click.
    EXPECT_NE(port.reg(2), engine::TestSetControlByte(s.TestSetFwdCode, s.TestSetRevCode, true));
    EXPECT_EQ(port.controlWrites(), 2);
    // Without a working driver nothing is written.
    engine::identification().LPTDriverOK = false;
    // This click changes the direction from reverse back to forward, so a write would be due if
    // the driver worked. The count staying at 2 shows that the flag alone holds it back.
    form->ForwdClick();
    EXPECT_EQ(port.controlWrites(), 2);
}

TEST_F(ParallelPortWindow, ARefusedPortStopsTheNextSweepStart) {
    port.refuse(1, EACCES);
    instrumentSettings().DDS1Freq = 1e6;
    // This access meets the refusal and clears LPTDriverOK. The sweep start below reports the
    // problem and releases the button.
    engine::SetS11S21Switch();
    EXPECT_FALSE(engine::identification().LPTDriverOK);
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    EXPECT_EQ(form->StatusText(), "Error: Driver or connection problem!");
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
}

// ---- commands 14, 15, 16 ------------------------------------------------------------------

// The frequency each command leaves on the synthesizers: {TX, LO}.
struct SynthCase {
    int command;
    uint32_t p;
    // An lo of 0 means that the LO is not checked for that case.
    double tx, lo;
};

std::vector<SynthCase> SynthCases() {
    // Standard plan: RF = F, LO = F + LOShift.
    const double shift = engine::LOShift();
    // The order matters, because the cases run one after another on the same state. The second
    // command sets only the LO and expects the TX still at the 10 MHz left by the first; the third
    // moves both.
    return {{rcSetRFFrequency, 10000000, 10e6, 0},
            {rcSetLOFrequency, 10012000, 10e6, 10.012e6},
            {rcSetFrequency, 7000000, 7e6, 7e6 + shift}};
}

class SynthCommands : public ParallelPortWindow {
protected:
    void SetUp() override {
        // The base SetUp must come first: it sets RemoteMode to false, which is turned on again
        // below, and it starts the port that the commands write to.
        ParallelPortWindow::SetUp();
        remoteControl() = RemoteControlState{};
        program().RemoteMode = true;
        program().CallbackOn = false;
        engine::SetStandardFrequencyPlan();
        instrumentSettings().DDSAutoMult = false;
        instrumentSettings().DDS1Freq = 0;
        rc = std::make_unique<TFormRC>();
    }
    std::unique_ptr<TFormRC> rc;
};

TEST_F(SynthCommands, WordsOnTheSimulatedPortDecodeToTheRequestedFrequencies) {
    // One step of the tuning word at 180 MHz, about 0.042 Hz. For 10 MHz the exact word would be
    // 238609294.22; cut to 238609294 it gives about 9999999.991 Hz, less than one step low.
    const double step = 180e6 / kTwoTo32;
    for (const SynthCase& c : SynthCases()) {
        SCOPED_TRACE(c.command);
        rc->RemoteCommand(static_cast<uint32_t>(c.command), c.p);
        EXPECT_EQ(program().RemoteStatus, 0);
        const ZelkPortStrobe st = port.LastStrobe();
        // The strobe's freq2 is the TX and freq1 the LO. Being within one step and not above the
        // request together pin down truncation; rounding to nearest could land above.
        EXPECT_NEAR(st.freq2, c.tx, step);
        EXPECT_LE(st.freq2, c.tx); // truncated
        if (c.lo > 0) {
            EXPECT_NEAR(st.freq1, c.lo, step);
        }
    }
    // A pair of two families cannot be loaded: the command fails.
    instrumentSettings().DDS2Type = AD9951;
    rc->RemoteCommand(rcSetRFFrequency, 1000000);
    EXPECT_EQ(program().RemoteStatus, 1);
}

TEST_F(SynthCommands, TransmitLevelOnTheParallelPortSetsNothing) {
    // Raised so that a missing power level feature cannot be the reason why nothing happens. The
    // command still reports success, but neither the amplitude nor the port changes.
    engine::identification().PowerLevelsAvailable = true;
    const int amp = instrumentSettings().DDS2Amp;
    const long long writes = port.dataWrites();
    rc->RemoteCommand(rcSetTXPower, 1234);
    EXPECT_EQ(program().RemoteStatus, 0);
    EXPECT_EQ(instrumentSettings().DDS2Amp, amp);
    EXPECT_EQ(port.dataWrites(), writes);
    // The identification is global, so the flag is lowered again for the tests that follow.
    engine::identification().PowerLevelsAvailable = false;
}

class SynthCommandsOnUSB : public simtest::SimTest {
protected:
    void SetUp() override {
        simtest::SimTest::SetUp();
        // A full copy, taken before the changes below and put back in TearDown, keeps this
        // instrument setup out of other tests.
        saved = instrumentSettings();
        remoteControl() = RemoteControlState{};
        program().RemoteMode = true;
        program().CallbackOn = false;
        InstrumentSettings& s = instrumentSettings();
        s.ControlMode = 2;
        s.DDS1Clock = s.DDS2Clock = 35.9e6;
        s.DDS1Mult = 9;
        s.DDS2Mult = 10;
        s.HWClockFactor = 1;
        s.PreMultOn = false;
        s.DDSAutoMult = false;
        s.RF_off = 0;
        s.DDS1Freq = 0;
        engine::SetStandardFrequencyPlan();
        ASSERT_TRUE(OpenInstrument());
        rc = std::make_unique<TFormRC>();
    }
    void TearDown() override {
        rc.reset();
        instrumentSettings() = saved;
        simtest::SimTest::TearDown();
    }
    InstrumentSettings saved;
    std::unique_ptr<TFormRC> rc;
};

TEST_F(SynthCommandsOnUSB, CWWordsDecodeToTheRequestedFrequencies) {
    const InstrumentSettings& s = instrumentSettings();
    for (const SynthCase& c : SynthCases()) {
        SCOPED_TRACE(c.command);
        // Emptied for each case, so the words found below can only come from this command.
        ClearLog();
        rc->RemoteCommand(static_cast<uint32_t>(c.command), c.p);
        EXPECT_EQ(program().RemoteStatus, 0);
        const ZelkSimTransfer* words = nullptr;
        std::vector<ZelkSimTransfer> t = Transfers();
        // The last matching transfer wins. The pointer refers into t, so t must stay alive and
        // unchanged while the words are decoded.
        for (const ZelkSimTransfer& x : t)
            if (x.request == engine::USBReqCWWords) words = &x;
        ASSERT_NE(words, nullptr);
        // Joins four bytes with the lowest first: 01 02 00 00 gives 0x0201, or 513. The TX word
        // starts at byte 4 and the LO word at byte 0.
        const auto word = [&](int at) {
            uint32_t w = 0;
            for (int i = 0; i < 4; ++i)
                w |= static_cast<uint32_t>(words->data[at + i]) << (8 * i);
            return w;
        };
        // Both words are formed on the TX clock.
        const double tx = word(4) * s.DDS2Mult * s.DDS2Clock / kTwoTo32;
        // The LO keeps its own multiplier, 9, but takes DDS2Clock.
        const double lo = word(0) * s.DDS1Mult * s.DDS2Clock / kTwoTo32;
        // The tolerance is one word step at the multiplied clock: 10 * 35.9 MHz / 2^32, about
        // 0.084 Hz. For the LO, with multiplier 9, it is about 0.075 Hz.
        EXPECT_NEAR(tx, c.tx, s.DDS2Mult * s.DDS2Clock / kTwoTo32);
        if (c.lo > 0) {
            EXPECT_NEAR(lo, c.lo, s.DDS1Mult * s.DDS2Clock / kTwoTo32);
        }
    }
}

} // namespace
