// The window "BRIX Instrument Setup" driven through its controls by name: the test-box choice
// with its flags, caption and switching over USB and over the port, the interface choice, the
// transverter and settling entries on the settings in use, and the reserved calibration names.

#include "calibration/cal_data.h"
#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_usb.h"
#include "setup/brix_setup_dialog.h"
#include "tests/engine/brix_model_port.h"
#include "tests/support/test_env.h"

#include "tests/engine/brix_model_port.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace setup;

namespace {

// Free functions fill these two lists, so they live outside the fixture and SetUp has to empty
// them for each test.
std::vector<std::vector<uint8_t>> gPackets;
std::vector<std::pair<uint16_t, uint8_t>> gPortWrites;

void RecordPacket(int32_t, const uint8_t* packet, int32_t length) {
    gPackets.emplace_back(packet, packet + length);
}
void RecordPortWrite(uint16_t port, uint8_t value) {
    gPortWrites.emplace_back(port, value);
}
// Answers a read with all bits set, as there is no device behind the recording port.
uint8_t ReadNothing(uint16_t) {
    return 0xFF;
}
const engine::BrixPortIO kRecordingPort{RecordPortWrite, ReadNothing};

// Runs the window on freshly reset global settings, with its port writes recorded and its links to
// the main window replaced by small callbacks. Tests change a control and then look at the
// settings, the recorded output or the callback traces.
class BrixSetUpDialog : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::UseFreshProgramFolder();
        // The settings, calibration and driver states are globals that outlive a test. They are
        // reset before the form exists because its controls are filled from them.
        core::instrumentSettings() = core::InstrumentSettings{};
        core::brixSettings() = core::BrixSettings{};
        calibration::cal() = calibration::CalibrationData{};
        engine::brixUsb() = engine::BrixUsbState{};
        engine::brixDriver().BrixDetectorMask = 1;
        gPackets.clear();
        gPortWrites.clear();
        // Installed before the form is created, so that whatever it writes while starting goes to
        // the recorder.
        engine::SetBrixPortIO(&kRecordingPort);
        form = std::make_unique<TFbrixSetUp>();
        // Each start appends one letter, so the string shows how often and in what order the
        // interfaces were started.
        form->StartLPT = [this] { starts += 'L'; };
        form->StartUSB = [this] { starts += 'U'; };
        form->MainStatusText = [] { return std::string("main status"); };
        form->SetMainCaption = [this](const std::string& c) { caption = c; };
        form->FormCreate(); // without the detector test of the Brix hardware selected
        // Set between creation and show: FormCreate still runs with the default kind, while the
        // shown window already works for the Brix hardware.
        core::instrumentSettings().InstrumentKind = -1;
        form->show();
        // Drops the writes made while the window came up, so a test sees only what its own steps
        // cause.
        gPortWrites.clear();
    }
    void TearDown() override {
        // The form goes first, while the recorder is still installed, so a write during its
        // destruction has somewhere to go.
        form.reset();
        engine::SetBrixPortIO(nullptr);
        engine::brixUsb() = engine::BrixUsbState{};
    }
    // Looks a control up by its object name and type. A miss is reported with the name, and the
    // returned pointer is then null.
    template <class W> W* Get(const char* name) {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Makes USB the interface in use without touching the combo box, so StartUSB is not called.
    // Packets end up in gPackets, and the active flag and the handle make the state look like an
    // opened device.
    void UseFakeUsb() {
        core::brixSettings().Interface = 1;
        engine::BrixUsbState& u = engine::brixUsb();
        u.Entries.UsbVnaDeviceWrite = RecordPacket;
        u.BrixUsbActive = true;
        u.BrixUsbHandle = 7;
    }

    core::ScriptedPrompt prompt;
    // Declared after prompt, so it is destroyed before the object it refers to.
    core::ScopedPrompt scoped{prompt};
    std::unique_ptr<TFbrixSetUp> form;
    std::string starts;
    std::string caption;
};

TEST_F(BrixSetUpDialog, CaptionNamesAndFilledControls) {
    EXPECT_EQ(form->windowTitle().toStdString(), "BRIX Instrument Setup");
    auto* interfaces = Get<QComboBox>("ComboInterface");
    ASSERT_EQ(interfaces->count(), 2);
    EXPECT_EQ(interfaces->itemText(1).toStdString(), "Quell USB Interface");
    // The address is shown in hexadecimal: this is 0x378, the base that the switching test
    // expects.
    EXPECT_EQ(Get<QLineEdit>("EditLPT")->text().toStdString(), "0378");
    EXPECT_EQ(Get<QLineEdit>("EditClock")->text().toStdString(), "156.25");
    EXPECT_EQ(Get<QLabel>("LabelDet1")->text().toStdString(), "is available");
    EXPECT_EQ(Get<QLabel>("LabelDet2")->text().toStdString(), "is not available");
    EXPECT_TRUE(Get<QCheckBox>("CheckM2")->isChecked());  // ThruDetF 2
    EXPECT_TRUE(Get<QCheckBox>("CheckM1R")->isChecked()); // ThruDetB 1
    EXPECT_TRUE(Get<QPushButton>("BLPT")->isVisible());
    auto* tabs = Get<QTabWidget>("PageControl1");
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Hardware Settings");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Other Settings");
}

TEST_F(BrixSetUpDialog, TestBoxChoiceSetsFlagsCaptionAndSwitchesTheBox) {
    // One row for each choice and the settings it must leave. Even choices from 2 on are inverted,
    // 3 and up are automatic, and 5 and 6 are the RF-IV boxes.
    struct Case {
        int index;
        bool box, automatic, rfiv, inverted;
        const char* mode;
        const char* forwardCheck;
    };
    const Case cases[] = {
        {1, true, false, false, false, " - BRIX VNA Mode", "measures Thru forward"},
        {2, true, false, false, true, " - BRIX VNA Mode", "measures Thru forward"},
        {3, true, true, false, false, " - BRIX VNA Mode", "measures Thru forward"},
        {4, true, true, false, true, " - BRIX VNA Mode", "measures Thru forward"},
        {5, true, true, true, false, " - BRIX RF-IV Mode", "measures I"},
        {6, true, true, true, true, " - BRIX RF-IV Mode", "measures I"},
        {0, false, false, false, true, " - BRIX VNA Mode", "measures Thru forward"},
    };
    auto* combo = Get<QComboBox>("ComboSBox");
    // The port pass comes first because UseFakeUsb is not undone within the test; the packet check
    // at the end relies on USB still being in use.
    for (bool usb : {false, true}) {
        if (usb) UseFakeUsb();
        for (int dir : {0, 2}) {
            calibration::cal().CalDirection = dir;
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(c.index) + (usb ? " USB" : " port") +
                             (dir ? " reverse" : " forward"));
                // Qt signals an index change only when the index differs, so passing through 0
                // makes each nonzero choice a real change. The row for index 0 follows index 6 and
                // therefore still finds the polarity inverted.
                combo->setCurrentIndex(0);
                combo->setCurrentIndex(c.index);
                const core::BrixSettings& s = core::brixSettings();
                EXPECT_EQ(s.SParTestbox, c.box);
                EXPECT_EQ(s.TestBoxAuto, c.automatic);
                EXPECT_EQ(s.RFIV, c.rfiv);
                EXPECT_EQ(s.SBoxPolarity, c.inverted); // index 0 keeps the last polarity
                EXPECT_EQ(caption,
                          std::string("TALVOR  -  Vector Network Analyzer Software") + c.mode);
                EXPECT_EQ(Get<QCheckBox>("CheckM1")->text().toStdString(), c.forwardCheck);
                // Without a test box there is no switch position to compare.
                if (!c.box) continue;
                const int polarity = c.inverted ? 1 : 0;
                // Forward is level 1 on a normal box and 0 on an inverted one; reverse is the
                // opposite. Choice 2 with direction 2 has polarity 1 and so gives level 1.
                const int level = dir ? polarity : 1 - polarity;
                if (usb) {
                    ASSERT_FALSE(gPackets.empty());
                    // The expected packet comes from the engine's own builder, so this checks the
                    // level and switch settings passed to it. The literal bytes are checked once
                    // after the loops.
                    const engine::BrixSwitchPacketBytes z =
                        engine::BrixSwitchPacketOf(level, s.SwitchNum, s.AltSwitch);
                    EXPECT_EQ(gPackets.back(), std::vector<uint8_t>(z.begin(), z.end()));
                } else {
                    ASSERT_FALSE(gPortWrites.empty());
                    // Base plus 2 is the control register of a parallel port. The value is the
                    // complement of the level, so level 1 is written as 0.
                    EXPECT_EQ(gPortWrites.back().first, 0x378 + 2);
                    EXPECT_EQ(gPortWrites.back().second, 1 - level);
                }
            }
        }
    }
    // The Z packet of switch 1 with the alternative setting high, to level 1.
    core::brixSettings().SwitchNum = 1;
    Get<QComboBox>("ComboAlt")->setCurrentIndex(1);
    calibration::cal().CalDirection = 2;
    // The loops left the combo box at 0, so this is a change and sends a packet.
    combo->setCurrentIndex(2); // inverted, reverse: level 1
    EXPECT_EQ(gPackets.back(), (std::vector<uint8_t>{0x5A, 0x08, 0, 0, 0, 0, 0x03}));
}

// Over the parallel port the Brix model's test box turns with the choice: with the polarity
// chosen as the box is wired, it stands in the direction the calibration is in.
TEST_F(BrixSetUpDialog, TestBoxOnThePortFollowsTheDirection) {
    struct Case {
        int index;        // of ComboSBox
        bool boxInverted; // how the model's box is wired
        int dir;          // CalDirection
    };
    const Case cases[] = {
        {1, false, 0}, {1, false, 2}, {2, true, 0},  {2, true, 2},
        {3, false, 2}, {4, true, 0},  {5, false, 2}, {6, true, 2},
    };
    auto* combo = Get<QComboBox>("ComboSBox");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.dir ? " reverse" : " forward"));
        sim::BrixModelConfig config = testbrix::ModelPort::DefaultConfig();
        config.TestBox = true;
        config.TestBoxInverted = c.boxInverted;
        // The model has to be in place before the index changes below, since it is their port
        // writes that turn its box.
        testbrix::ModelPort port(config);
        calibration::cal().CalDirection = c.dir;
        combo->setCurrentIndex(0);
        combo->setCurrentIndex(c.index);
        // Row {1, false, 2} asks for level 0, which goes out as 1 and must put the normal box in
        // reverse.
        EXPECT_EQ(port.model().Reverse(), c.dir != 0);
    }
}

TEST_F(BrixSetUpDialog, InterfaceChoiceStartsTheOtherInterfaceOnlyOnAChange) {
    auto* combo = Get<QComboBox>("ComboInterface");
    // The port is already the interface in use, so choosing it again must not start it.
    combo->setCurrentIndex(0);
    EXPECT_EQ(starts, "");
    combo->setCurrentIndex(1);
    EXPECT_EQ(starts, "U");
    EXPECT_EQ(core::brixSettings().Interface, 1);
    EXPECT_FALSE(Get<QLineEdit>("EditLPT")->isVisible());
    EXPECT_FALSE(Get<QPushButton>("BLPT")->isVisible());
    EXPECT_EQ(form->StatusText(), "main status");
    combo->setCurrentIndex(0);
    // The U is from the earlier choice; this change adds a single L.
    EXPECT_EQ(starts, "UL");
    EXPECT_TRUE(Get<QLineEdit>("EditLPT")->isVisible());
}

TEST_F(BrixSetUpDialog, EntriesWriteTheSettingsInUse) {
    core::BrixSettings& s = core::brixSettings();
    // A zero scale is refused with a message and the default 1.0 stays in effect. setText acts
    // like typing: the setting follows the text at once, without a confirming step.
    Get<QLineEdit>("EScale")->setText("0");
    EXPECT_EQ(s.FScale, 1.0);
    EXPECT_EQ(form->StatusText(), "Error: Scale = 0 not allowed");
    Get<QLineEdit>("EScale")->setText("0.5");
    EXPECT_EQ(s.FScale, 0.5);
    // Offsets are entered in MHz and kept in Hz.
    Get<QLineEdit>("EOffs")->setText("-10.7");
    EXPECT_DOUBLE_EQ(s.FOffset, -10.7e6);
    // Entered in milliseconds and kept in seconds: 250 becomes 0.25.
    Get<QLineEdit>("EditMin")->setText("250");
    EXPECT_DOUBLE_EQ(s.VNAMinTime, 0.25);
    // Read as hexadecimal, in the same form in which the address is shown.
    Get<QLineEdit>("EditLPT")->setText("278");
    EXPECT_EQ(s.LPTAddress, 0x278);
    Get<QLineEdit>("EditClock")->setText("1e2");
    EXPECT_EQ(s.Clock, 100.0);
    Get<QLineEdit>("EditClock")->setText(".");
    EXPECT_EQ(s.Clock, 100.0); // a malformed number leaves the setting
    Get<QLineEdit>("ESBox")->setText("30");
    EXPECT_EQ(s.SBoxDelay, 30);

    // The two detector boxes of a direction exclude each other: checking the first moves ThruDetF
    // from 2 to 1 and clears the second.
    Get<QCheckBox>("CheckM1")->click();
    EXPECT_EQ(s.ThruDetF, 1);
    EXPECT_FALSE(Get<QCheckBox>("CheckM2")->isChecked());
    Get<QCheckBox>("CheckM1R")->click();
    EXPECT_EQ(s.ThruDetB, 2);
    Get<QCheckBox>("CEX2")->click();
    EXPECT_EQ(s.ExpADCs, 1);
    Get<QComboBox>("ComboSNum")->setCurrentIndex(1);
    EXPECT_EQ(s.SwitchNum, 2);
    // The label names the switch that is not selected, so choosing switch 2 makes it speak of
    // switch 1.
    EXPECT_EQ(Get<QLabel>("LabelAlt")->text().toStdString(), "Switch 1 is");

    // Settings changed elsewhere show at the next activation.
    s.FScale = 3;
    s.FOffset = 2e6;
    // Direct writes to the settings do not reach the controls by themselves; hiding and showing
    // again makes the form read them.
    form->hide();
    form->show();
    EXPECT_EQ(Get<QLineEdit>("EScale")->text().toStdString(), "3");
    EXPECT_EQ(Get<QLineEdit>("EOffs")->text().toStdString(), "2");
}

TEST_F(BrixSetUpDialog, ReservedCalibrationNamesAreRefused) {
    auto* edit = Get<QLineEdit>("EditMC");
    // The names differ in case and one has a folder in front, so the comparison must ignore both.
    for (const char* name : {"BRIX.CAL", "Zelk.cal", "sub/sa.cal"}) {
        SCOPED_TRACE(name);
        // Without this, the record of the previous name would satisfy the checks for the next one.
        prompt.clear();
        edit->setText(name);
        ASSERT_FALSE(prompt.records().empty());
        EXPECT_EQ(prompt.records().back().message.text,
                  "Reserved filename! Select a different name!");
        EXPECT_EQ(prompt.records().back().message.caption, "Error");
        EXPECT_EQ(core::brixSettings().MasterCalFile, "BRIX_Mastercal.cal");
    }
    prompt.clear();
    // The edit still holds sub/sa.cal, so closing is refused and the tab with the offending entry
    // is brought to the front.
    form->close();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(prompt.records().size(), 1u);
    EXPECT_EQ(prompt.records()[0].message.text,
              "sub/sa.cal is a reserved filename! Select a different name!");
    EXPECT_EQ(Get<QTabWidget>("PageControl1")->currentWidget()->objectName().toStdString(),
              "TabOther");

    edit->setText("mine.cal");
    EXPECT_EQ(core::brixSettings().MasterCalFile, "mine.cal");
    form->close();
    EXPECT_FALSE(form->isVisible());
    // An accepted close also marks the settings as complete.
    EXPECT_TRUE(core::instrumentSettings().IniComplete);
    EXPECT_TRUE(IsReservedCalFileName("ZK2B.Cal"));
    // The whole file name has to match; a further ending makes it an ordinary name.
    EXPECT_FALSE(IsReservedCalFileName("brix.cal.bak"));
}

} // namespace
