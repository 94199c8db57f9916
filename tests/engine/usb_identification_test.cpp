// Identification of the simulated instrument: edition, firmware, features, stored values,
// lock conflict, blocked and outdated firmware, and the texts the user sees.

#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "engine/usb_identification.h"
#include "tests/engine/sim_fixture.h"

#include <algorithm>
#include <set>

using namespace engine;

namespace {

// Stands in for the application window. The two flags are set by a test and read by the code under
// test, while status texts and the menu state are recorded for the checks.
struct ScriptedWindow : InterfaceWindow {
    bool firstFormCreate = false;
    bool sweepButtonDown = false;
    std::vector<std::string> statuses;
    bool powerMenuVisible = false;

    bool FirstFormCreate() const override { return firstFormCreate; }
    bool SweepButtonDown() const override { return sweepButtonDown; }
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void SetPowerLevelsMenuVisible(bool visible) override { powerMenuVisible = visible; }
    // back() on an empty vector is undefined, so a window that has shown nothing yields an empty
    // text.
    std::string LastStatus() const { return statuses.empty() ? "" : statuses.back(); }
};

// Common ground for the identification tests. The engine keeps its results in global state, so the
// fixture resets that state, gives it a scripted window and prompt, and lets a test compare what
// was stored, sent and shown.
class IdentificationTest : public simtest::SimTest {
protected:
    void SetUp() override {
        simtest::SimTest::SetUp();
        // These objects outlive a single test, so they are overwritten here. Otherwise a flag or
        // version left by one test could satisfy a check in the next.
        identification() = IdentificationState{};
        instrumentReads() = InstrumentReadState{};
        // Assigning into the object keeps the settings_ reference valid, as it stays bound to the
        // same instance.
        core::instrumentSettings() = core::InstrumentSettings{};
        settings_.USB_LockDisabled = false;
        settings_.InstrumentKind = 3;
        // 10 MHz serves as the marker for "clock not replaced": tests that expect a stored clock
        // look for another value, and tests that expect none look for this one.
        settings_.DDS1Clock = settings_.DDS2Clock = 10e6;
        settings_.IniComplete = true;
    }

    // Scan with the stored identity, then identify.
    bool Identify(bool checkFirmware = false, bool quiet = false) {
        // The order matters: the scan runs first, then the log is cleared, so that the transfers
        // examined afterwards come from InitInterface and not from the scan.
        Find_USB_Devices(ui_);
        ClearLog();
        return InitInterface(checkFirmware, quiet, ui_);
    }

    // In a USB control transfer, request type 0x80 is a standard device-to-host request, such as a
    // descriptor read. Leaving these out keeps their codes from being mistaken for the
    // instrument's own. A set drops repeats, so count() gives 0 or 1 however often a request was
    // sent.
    std::set<int> RequestsSent() {
        std::set<int> codes;
        for (const ZelkSimTransfer& t : Transfers())
            if (t.requesttype != 0x80) codes.insert(t.request);
        return codes;
    }

    // The message boxes shown: caption and text.
    std::vector<std::pair<std::string, std::string>> Boxes() const {
        std::vector<std::pair<std::string, std::string>> boxes;
        for (const auto& r : prompt_.records())
            boxes.emplace_back(r.message.caption, r.message.text);
        return boxes;
    }

    // Replacing the whole window also puts firstFormCreate and sweepButtonDown back to false, so a
    // test that needs them must set them after this call. Settings and identification state are
    // not touched.
    void ResetUi() {
        ui_ = ScriptedWindow{};
        prompt_.clear();
    }

    // A reference to the global settings and not a copy: what a test writes here is what the
    // engine reads, and the engine's changes show up here.
    core::InstrumentSettings& settings_ = core::instrumentSettings();
    ScriptedWindow ui_;
    core::ScriptedPrompt prompt_;
    // Must stay declared after prompt_. Members are destroyed in reverse order, so this one goes
    // while the prompt it was given still exists.
    core::ScopedPrompt scoped_{prompt_};
};

TEST_F(IdentificationTest, TheDefaultInstrumentIsFoundAndIdentified) {
    ui_.firstFormCreate = true;
    settings_.PreMultOn = true; // the stored clock is read
    settings_.DDS2Amp = 7;
    settings_.DDS1Amp = -3;
    // The low byte 0x1D has bits 0, 2, 3 and 4 set and bit 1 clear, which agrees with the four
    // flags expected true below and TestSetAuto expected false. The upper half, 0x0005, agrees
    // with the expected TestSetDelay of 5.
    Configure({{"ZELK_SIM_SETTINGS", "0x0005001D"}, {"ZELK_SIM_CLOCK", "27000000"}});
    EXPECT_TRUE(Identify());
    const IdentificationState& id = identification();
    EXPECT_TRUE(usb().USBDeviceOpen);
    EXPECT_TRUE(id.USBDeviceFound);
    EXPECT_FALSE(id.USBTrafficBlocked);
    EXPECT_EQ(settings_.InstrumentKind, 3);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma inside the braces.
    EXPECT_EQ(id.FirmwareVersion, (FirmwareVersionNumber{5, 22}));
    EXPECT_EQ(instrumentReads().SerialAddress, 108);
    EXPECT_EQ(instrumentReads().MaxSegmentIndex, 99);
    EXPECT_TRUE(id.PowerLevelsAvailable);
    EXPECT_TRUE(ui_.powerMenuVisible);
    EXPECT_TRUE(id.AutoPreMultAvailable);
    EXPECT_TRUE(id.TemperatureSensorAvailable);
    EXPECT_TRUE(id.ModulationAvailable);
    EXPECT_TRUE(id.ModMode3Available);
    EXPECT_TRUE(id.ClockCalSupported);
    EXPECT_EQ(settings_.DDS1Clock, 27e6);
    EXPECT_EQ(settings_.DDS2Clock, 27e6);
    EXPECT_EQ(id.InstrumentSettingsWord, 0x0005001Du);
    EXPECT_TRUE(settings_.TestSetAvailable);
    EXPECT_FALSE(settings_.TestSetAuto);
    EXPECT_TRUE(settings_.ControlTestSet);
    EXPECT_TRUE(settings_.ControlS11S21);
    EXPECT_TRUE(settings_.LeftChannel);
    EXPECT_EQ(settings_.TestSetDelay, 5);
    EXPECT_EQ(settings_.USB_MinTimermult, 12);
    EXPECT_TRUE(Boxes().empty());
    // Comparing the whole list, and not just the last entry, also proves that no warning or error
    // was shown on the way.
    EXPECT_EQ(ui_.statuses, std::vector<std::string>{"ZELK USB Mode started."});
    // The DDS levels went out with the power-level menu.
    bool levels = false;
    // A later levels request overwrites the result of an earlier one, so the last one decides.
    // DDS2Amp is expected in value and DDS1Amp in index, where the negative setting -3 goes out as
    // 0.
    for (const ZelkSimTransfer& t : Transfers())
        if (t.request == USBReqDDSLevels) levels = t.value == 7 && t.index == 0;
    EXPECT_TRUE(levels);
}

// Checks that five requests are sent or left out together, depending on the version. The rule is
// not a plain minimum: 5.20 and 5.22 run them, while 5.21 between them does not.
TEST_F(IdentificationTest, TheFirmwareVersionDecidesWhichReadsRun) {
    const std::set<int> late = {USBReqChecksum, USBReqCapabilities, USBReqReadClock,
                                USBReqReadSettings, USBReqMinTimerMult};
    struct Case {
        const char* firmware;
        bool lateReads;
    };
    for (const Case& c : {Case{"5.21", false}, Case{"5.22", true}, Case{"5.15", false},
                          Case{"5.20", true}, Case{"5.0", false}}) {
        SCOPED_TRACE(c.firmware);
        Configure({{"ZELK_SIM_FIRMWARE", c.firmware}});
        // PreMultOn is not set in this test, unlike in the first one. This factor is the setting
        // changed here before USBReqReadClock is expected.
        settings_.HWClockFactor = 2.0;
        ASSERT_TRUE(Identify());
        const std::set<int> sent = RequestsSent();
        // The check works both ways: with 5.22 each code must be present, with 5.21 each must be
        // absent. The code is printed on failure to tell which request broke the rule.
        for (int code : late)
            EXPECT_EQ(sent.count(code) == 1, c.lateReads) << code;
        // These two do not depend on the version and are expected in every round.
        EXPECT_TRUE(sent.count(USBReqFirmwareVersion));
        EXPECT_TRUE(sent.count(USBReqSerialAddress));
        // Ends the round with the device closed, so the next firmware is identified through a
        // fresh open.
        CloseUSBDevice();
    }
}

TEST_F(IdentificationTest, FirmwareWithoutFeatureRequestsHasNoFeatures) {
    // Older firmware answers unknown requests with more than one byte.
    Configure({{"ZELK_SIM_FAULTS", "242:64,243:64"}, {"ZELK_SIM_MAXSEGMENTS", "255"}});
    // Starts from a non-zero mode, so the 0 expected below shows that identification switched
    // modulation off when the feature is missing.
    settings_.ModMode = 3;
    ASSERT_TRUE(Identify());
    const IdentificationState& id = identification();
    EXPECT_FALSE(id.PowerLevelsAvailable);
    EXPECT_FALSE(ui_.powerMenuVisible);
    EXPECT_FALSE(id.TemperatureSensorAvailable);
    EXPECT_FALSE(id.ModulationAvailable);
    EXPECT_FALSE(id.ClockCalSupported);
    EXPECT_EQ(settings_.ModMode, 0);
    // 30 is the value expected without the feature, against 12 in the test of the default
    // instrument.
    EXPECT_EQ(settings_.USB_MinTimermult, 30);
    // The simulator is configured with 255 segments, yet the index must end at 39: the answer is
    // not simply taken over as a count.
    EXPECT_EQ(instrumentReads().MaxSegmentIndex, 39);
    EXPECT_EQ(settings_.DDS1Clock, 10e6);
    // An unchanged clock alone could also mean a rejected answer. This shows that the request was
    // not sent at all.
    EXPECT_EQ(RequestsSent().count(USBReqReadClock), 0u);
}

// A product name with " 3" gives kind 3 whatever was set before, with or without the plus sign. A
// name without it keeps kinds 0, 1 and 2 and turns other values, here 3 and 7, into 2.
TEST_F(IdentificationTest, TheEditionFollowsTheProductString) {
    struct Case {
        const char* product;
        int kindBefore;
        int kindAfter;
    };
    const Case cases[] = {
        {"TALVOR-ZELK", 0, 0},   {"TALVOR-ZELK", 1, 1}, {"TALVOR-ZELK", 2, 2},
        {"TALVOR-ZELK", 3, 2},   {"TALVOR-ZELK", 7, 2}, {"TALVOR-ZELK 3+", 0, 3},
        {"TALVOR-ZELK 3", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.kindBefore));
        Configure({{"ZELK_SIM_PRODUCT", c.product}, {"ZELK_SIM_FIRMWARE", "5.21"}});
        settings_.InstrumentKind = c.kindBefore;
        // The short name is set for every case, so the longer "TALVOR-ZELK 3+" must also be found
        // with it.
        settings_.ZELK_ID = "TALVOR-ZELK";
        ASSERT_TRUE(Identify());
        EXPECT_EQ(settings_.InstrumentKind, c.kindAfter);
        // The kind from before is kept even when identification does not change it, as in the case
        // 1 to 1.
        EXPECT_EQ(identification().PreviousInstrumentKind, c.kindBefore);
        CloseUSBDevice();
    }
}

TEST_F(IdentificationTest, AnInstrumentInUseGivesTheLockConflictBox) {
    // The product name, the serial 7Q2X and the 4 in this entry come back in the text of the
    // message box below.
    Configure({{"ZELK_SIM_DEVICES", "16c0,05dc,www.obdev.at,TALVOR-ZELK 3+,7Q2X,4,001,busy"}});
    EXPECT_FALSE(Identify());
    EXPECT_FALSE(usb().USBDeviceOpen);
    EXPECT_FALSE(identification().USBDeviceFound);
    // The conflict must not leave a handle behind, or the instrument would stay occupied by this
    // program too.
    EXPECT_EQ(OpenHandles(), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first, "USB LOCK CONFLICT!");
    EXPECT_EQ(Boxes()[0].second,
              "Selected ZELK:\r\nTALVOR-ZELK 3+,  serial = \"7Q2X\",  USB port ID = 4\r\n\r\n"
              "This ZELK is currently in use by another program.\r\nSelect a different ZELK!");
    EXPECT_EQ(ui_.LastStatus(), "Error: Could not find ZELK USB device!");

    // With the lock check off the instrument is used all the same.
    ResetUi();
    // The simulator is not configured again, so the instrument is still busy and the setting alone
    // makes the difference.
    settings_.USB_LockDisabled = true;
    EXPECT_TRUE(Identify());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ui_.LastStatus(), "ZELK USB Mode started.");
}

// Blocked is a state of its own: identification returns true and the device counts as found, but
// it is closed again and its traffic is marked as blocked. Either the instrument's marker or the
// BlockUSB setting leads there. Quiet suppresses the message box but not the status text.
TEST_F(IdentificationTest, ABlockedFirmwareClosesTheInstrument) {
    struct Case {
        const char* name;
        bool simBlocked;
        int blockUSB;
        bool quiet;
        bool warning;
    };
    const Case cases[] = {
        {"marker word 0", true, 0, false, true},
        {"marker word 0, quiet", true, 0, true, false},
        {"BlockUSB=1", false, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker is written in every round, as "0" too, so that the BlockUSB case is not
        // blocked by the marker of the round before.
        Configure({{"ZELK_SIM_BLOCKED", c.simBlocked ? "1" : "0"}});
        // Clears USBTrafficBlocked from the previous round, which would otherwise meet the
        // expectation without any new work.
        identification() = IdentificationState{};
        ResetUi();
        settings_.BlockUSB = c.blockUSB;
        EXPECT_TRUE(Identify(false, c.quiet));
        EXPECT_TRUE(identification().USBDeviceFound);
        EXPECT_TRUE(identification().USBTrafficBlocked);
        EXPECT_FALSE(usb().USBDeviceOpen);
        EXPECT_EQ(OpenHandles(), 0);
        EXPECT_EQ(ui_.LastStatus(), "Warning: USB Traffic blocked!");
        EXPECT_EQ(Boxes().size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(Boxes()[0].first, "WARNING");
            EXPECT_EQ(Boxes()[0].second,
                      "USB firmware not functional! Reflash with functional firmware!");
        }
        // No request after the blocked marker: the firmware must not be used.
        EXPECT_EQ(RequestsSent().count(USBReqFirmwareVersion), 0u);
    }
}

TEST_F(IdentificationTest, OutdatedFirmwareOffersTheWizardUnlessQuiet) {
    Configure({{"ZELK_SIM_PRODUCT", "TALVOR-ZELK"}, {"ZELK_SIM_FIRMWARE", "4.3"}});
    settings_.InstrumentKind = 2;
    ui_.firstFormCreate = true;
    // The answer must be queued before Identify(), because the question is asked while that call
    // is running. The OK shows up afterwards as LaunchFirmwareWizard.
    prompt_.queueAnswer(core::mrOk);
    EXPECT_TRUE(Identify());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first, "NOTIFICATION");
    EXPECT_EQ(Boxes()[0].second,
              "Your firmware version  v4.3  is outdated.\r\n\r\nIt is strongly recommended to "
              "upgrade your firmware.\r\n\n\rWould you like to launch the Firmware Upgrade "
              "Wizard now?");
    EXPECT_TRUE(identification().LaunchFirmwareWizard);

    // Quiet: no dialog, still found.
    CloseUSBDevice();
    ResetUi();
    identification().LaunchFirmwareWizard = false;
    EXPECT_TRUE(Identify(false, true));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(identification().LaunchFirmwareWizard);

    // After the first creation the check runs only when asked for.
    CloseUSBDevice();
    ui_.firstFormCreate = false;
    EXPECT_TRUE(Identify(false, false));
    EXPECT_TRUE(Boxes().empty());
    CloseUSBDevice();
    // firstFormCreate is false here, so the checkFirmware argument alone brings up the dialog.
    EXPECT_TRUE(Identify(true, false));
    EXPECT_EQ(Boxes().size(), 1u);
}

// The mismatch is reported in a message box, but identification still succeeds.
TEST_F(IdentificationTest, AChecksumThatDiffersFromTheReleaseIsReported) {
    Configure({{"ZELK_SIM_CHECKSUM", "0x00123456"}});
    ASSERT_TRUE(Identify());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, "WARNING: ZELK flash checksum error!\rCheck your firmware!");

    // Not while a sweep button is down; not for a short answer.
    CloseUSBDevice();
    ResetUi();
    // Set after ResetUi(), which would put it back to false.
    ui_.sweepButtonDown = true;
    ASSERT_TRUE(Identify());
    // The checksum is not even requested while the button is down, so there is no answer to be
    // ignored.
    EXPECT_EQ(RequestsSent().count(USBReqChecksum), 0u);
    CloseUSBDevice();
    ui_.sweepButtonDown = false;
    // The same wrong checksum as above, now with the button up, so the answer of only three bytes
    // is what must keep the box away.
    Configure({{"ZELK_SIM_CHECKSUM", "0x00123456"}, {"ZELK_SIM_FAULTS", "151:3"}});
    ASSERT_TRUE(Identify());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(IdentificationTest, ShortOrFailedAnswersKeepTheOldValues) {
    // In the fault list "code:length" limits the answer to that many bytes, while a code alone
    // makes the request fail. Both lists name the same five requests, so short and failed answers
    // are held to the same result.
    for (const char* faults : {"255:1,247:1,70:7,79:3,63:0", "255,247,70,79,63"}) {
        SCOPED_TRACE(faults);
        Configure({{"ZELK_SIM_FAULTS", faults}});
        identification() = IdentificationState{};
        // The values from here on are markers unlike those the other tests read from the
        // simulator. If one changes, an incomplete answer was stored.
        identification().FirmwareVersion = {9, 9};
        identification().InstrumentSettingsWord = 0xABCD;
        instrumentReads() = InstrumentReadState{};
        instrumentReads().SerialAddress = 1234;
        instrumentReads().MaxSegmentIndex = 17;
        // Without this the clock might not be asked for, and the unchanged 10 MHz below would
        // prove nothing.
        settings_.PreMultOn = true;
        settings_.LeftChannel = false;
        // The return value is left unchecked, since this test is only about which stored values
        // survive.
        Identify();
        EXPECT_EQ(identification().FirmwareVersion, (FirmwareVersionNumber{9, 9}));
        EXPECT_EQ(instrumentReads().SerialAddress, 1234);
        EXPECT_EQ(instrumentReads().MaxSegmentIndex, 17);
        EXPECT_EQ(settings_.DDS1Clock, 10e6);
        EXPECT_EQ(identification().InstrumentSettingsWord, 0xABCDu);
        EXPECT_FALSE(settings_.LeftChannel);
        CloseUSBDevice();
    }
}

// The direction bytes sent to the instrument always follow the polarity in force: the
// instrument's word (bit 2, set for "forward = low") wins over ZELK.ini outside the RF-IV mode.
TEST_F(IdentificationTest, TheDirectionBytesFollowThePolarityTheWordLeaves) {
    // Mode 2 is the one in which the ini value stays: word low with ini high gives high there, but
    // low in modes 0 and 3. A failed read also leaves the ini value in force.
    struct Case {
        bool wordLow, iniLow;
        int mode;
        bool readFails;
        bool low; // "forward = low" in force afterwards
    } cases[] = {
        {false, false, 0, false, false}, {false, true, 0, false, false},
        {true, false, 0, false, true},   {true, true, 0, false, true},
        {true, false, 3, false, true},   {true, false, 2, false, false},
        {false, true, 2, false, true},   {true, false, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "word " << c.wordLow << " ini " << c.iniLow << " mode "
                                          << c.mode << " fails " << c.readFails);
        // The two words differ only in bit 2 (0x7 against 0x3), so a different outcome can come
        // only from the polarity.
        Configure({{"ZELK_SIM_SETTINGS", c.wordLow ? "0x00140007" : "0x00140003"},
                   {"ZELK_SIM_FAULTS", c.readFails ? "79" : ""}});
        // A copy, put back after the derivation below. This way the derived codes and bytes in
        // settings_ are kept, while the global path state is as it was before.
        const core::PathControlState path = core::pathControl();
        settings_.ZELK_Mode = c.mode;
        settings_.ControlTestSet = c.iniLow;
        // Fills the codes and bytes from the ini polarity first. If identification changed only
        // ControlTestSet, the old bytes would remain and the checks below would fail in the rounds
        // where word and ini differ.
        core::DeriveInstrumentValues(settings_); // as the reader leaves them
        core::pathControl() = path;
        ASSERT_TRUE(Identify());
        EXPECT_EQ(settings_.ControlTestSet, c.low);
        // Codes and port bytes run in opposite directions: with "forward = low" the forward code
        // is 1 but the forward port byte is 0, and the reverse direction has code 0 and byte 2.
        EXPECT_EQ(settings_.TestSetFwdCode, c.low ? 1 : 0);
        EXPECT_EQ(settings_.TestSetRevCode, c.low ? 0 : 1);
        EXPECT_EQ(settings_.PortFwdByte, c.low ? 0 : 2);
        EXPECT_EQ(settings_.PortRevByte, c.low ? 2 : 0);
        CloseUSBDevice();
    }
}

// The reflection/transmission path bits always follow the path control's polarity in force:
// the instrument's word (bit 3, set for "S11 = high") wins over ZELK.ini in every mode, and
// the external bridge (mode 1) uses the other level.
TEST_F(IdentificationTest, ThePathBitsFollowThePolarityTheWordLeaves) {
    // The expected level is the word's bit, or the ini value if the read fails, inverted in mode
    // 1. For example, word low in mode 1 gives reflection high, and a failed read with ini high in
    // mode 1 gives reflection low.
    struct Case {
        bool wordHigh, iniHigh;
        int mode;
        bool readFails;
        bool reflectionHigh; // reflection is selected by the set bit afterwards
    } cases[] = {
        {true, false, 0, false, true},  {false, true, 0, false, false},
        {true, true, 0, false, true},   {false, false, 0, false, false},
        {true, false, 1, false, false}, {false, true, 1, false, true},
        {true, false, 2, false, true},  {false, true, 3, false, false},
        {true, false, 0, true, false},  {false, true, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "word " << c.wordHigh << " ini " << c.iniHigh
                                          << " mode " << c.mode << " fails " << c.readFails);
        // The words differ only in bit 3 (0xB against 0x3). Bit 2 is clear in both, so the
        // direction polarity plays no part.
        Configure({{"ZELK_SIM_SETTINGS", c.wordHigh ? "0x0014000B" : "0x00140003"},
                   {"ZELK_SIM_FAULTS", c.readFails ? "79" : ""}});
        settings_.ZELK_Mode = c.mode;
        settings_.ControlS11S21 = c.iniHigh;
        core::DeriveInstrumentValues(settings_); // as the reader leaves them
        ASSERT_TRUE(Identify());
        const core::PathControlState& p = core::pathControl();
        // The two paths are always complementary: whichever one is selected by the set bit has the
        // value 16, and the other has 0.
        EXPECT_EQ(p.ReflSwitchBit, c.reflectionHigh);
        EXPECT_EQ(p.TransSwitchBit, !c.reflectionHigh);
        EXPECT_EQ(p.SwitchRefl, c.reflectionHigh ? 16 : 0);
        EXPECT_EQ(p.SwitchTrans, c.reflectionHigh ? 0 : 16);
        CloseUSBDevice();
    }
}

TEST_F(IdentificationTest, AStoredClockOutsideTheValidRangeIsIgnored) {
    // 999999 and 1000000001 lie one below 1 MHz and one above 1 GHz. "nan" needs a case of its own
    // because every ordered comparison with it is false, so a check that only rejects "too small"
    // or "too large" would let it through.
    for (const char* clock : {"0", "999999", "1000000001", "nan"}) {
        SCOPED_TRACE(clock);
        Configure({{"ZELK_SIM_CLOCK", clock}});
        // Makes the stored clock wanted, so that the unchanged 10 MHz means it was rejected.
        settings_.PreMultOn = true;
        ASSERT_TRUE(Identify());
        EXPECT_EQ(settings_.DDS2Clock, 10e6);
        CloseUSBDevice();
    }
}

TEST_F(IdentificationTest, NoInstrumentOrNoLibraryIsReported) {
    Configure({{"ZELK_SIM_DEVICES", "none"}});
    EXPECT_FALSE(Identify());
    // Only the first and the last message are fixed here; others may come between them.
    EXPECT_EQ(ui_.statuses.front(), "No ZELK hardware found on USB buses!");
    EXPECT_EQ(ui_.LastStatus(), "Error: Could not find ZELK USB device!");

    UnloadLibUSB();
    ResetUi();
    // Called directly, without the scan in Identify(), and expected to leave exactly one message.
    EXPECT_FALSE(InitInterface(false, false, ui_));
    EXPECT_EQ(ui_.statuses, std::vector<std::string>{"Error: Could not find ZELK USB device!"});
}

TEST_F(IdentificationTest, ParallelPortControlWithoutItsDriverIsAnError) {
    settings_.ControlMode = 1;
    // No scan comes first, and the empty transfer list below shows that this control mode fails
    // before any USB traffic.
    EXPECT_FALSE(InitInterface(false, false, ui_));
    EXPECT_EQ(ui_.statuses, std::vector<std::string>{"Error: Couldnt start parallel port driver!"});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first, "ERROR");
    EXPECT_EQ(Transfers().size(), 0u);
}

TEST(FirmwareReleases, OutdatedTable) {
    struct Case {
        int major, minor, kind;
        bool outdated;
        int nextMinor;
    };
    const Case cases[] = {
        {4, 3, 2, true, 5},   {4, 4, 2, true, 5},   {4, 0, 2, true, 3},  {4, 7, 2, true, 15},
        {4, 15, 2, false, 0}, {4, 16, 2, false, 0}, {5, 3, 2, false, 0}, {5, 12, 3, true, 15},
        {5, 21, 3, true, 22}, {5, 22, 3, false, 0}, {4, 3, 3, false, 0}, {4, 3, 0, true, 5},
        {5, 0, 1, true, 11},  {6, 1, 0, false, 0},  {3, 9, 0, false, 0}, {6, 1, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " kind " +
                     std::to_string(c.kind));
        // No release has these numbers, so an outdated result that fails to fill in the next
        // version is noticed.
        FirmwareVersionNumber next{-1, -1};
        EXPECT_EQ(IsFirmwareOutdated({c.major, c.minor}, c.kind, next), c.outdated);
        if (c.outdated) {
            EXPECT_EQ(next, (FirmwareVersionNumber{c.major, c.nextMinor}));
        }
    }
    FirmwareVersionNumber next;
    EXPECT_FALSE(IsFirmwareOutdated({6, 4}, 0, next));
    // When there is nothing newer, the version passed in is expected back.
    EXPECT_EQ(next, (FirmwareVersionNumber{6, 4}));
}

// Uses the simulator without the setup of the identification tests, so the read state has to be
// reset in the test itself.
class TemperatureTest : public simtest::SimTest {};

TEST_F(TemperatureTest, RawReadingsAndOffsets) {
    struct Case {
        const char* raw;
        const char* faults;
        double celsius;
    };
    // A raw reading of 0 stands for 20.0 degrees, and 328 adds 5.0. Failed and one-byte answers
    // give -300.0, which lies below absolute zero and so cannot be confused with a measurement.
    const Case cases[] = {
        {"0", "", 20.0}, {"328", "", 25.0}, {"328", "133", -300.0}, {"328", "133:1", -300.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.raw) + " " + c.faults);
        Configure({{"ZELK_SIM_TEMPERATURE", c.raw}, {"ZELK_SIM_FAULTS", c.faults}});
        // Clears the reading and the offset of the round before, so that a failed read cannot be
        // covered by an old value.
        instrumentReads() = InstrumentReadState{};
        ASSERT_TRUE(OpenInstrument());
        EXPECT_EQ(GetUSBTemperatureCelsius(), c.celsius);
        CloseUSBDevice();
    }
    // A 64-byte answer stores the reading but does not count as valid.
    Configure({{"ZELK_SIM_TEMPERATURE", "1000"}, {"ZELK_SIM_FAULTS", "133:64"}});
    ASSERT_TRUE(OpenInstrument());
    EXPECT_FALSE(GetUSBTemperature());
    EXPECT_EQ(instrumentReads().RawTemperature, 1000);
    // No offset set in the instrument: the old one stays.
    instrumentReads().TemperatureOffset = 1.5;
    // An instrument without an offset still counts as a successful read, so true does not mean
    // that the offset was changed.
    EXPECT_TRUE(GetUSBTemperatureOffset());
    EXPECT_EQ(instrumentReads().TemperatureOffset, 1.5);
    // Once an offset is stored in the instrument, the next read replaces the 1.5. The expected
    // value agrees with 6554 / 65.536 = 100.0061, hence the comparison with a tolerance.
    ASSERT_TRUE(ReqWriteTempOffset(6554).Ok());
    EXPECT_TRUE(GetUSBTemperatureOffset());
    EXPECT_NEAR(instrumentReads().TemperatureOffset, 100.006, 1e-3);
}

} // namespace
