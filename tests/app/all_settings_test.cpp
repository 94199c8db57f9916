/*
 * Checks loading and saving of the whole set of settings: the questions of a first start, the
 * choice of the master calibration file, and what a save writes, keeps or reports. ZELK.ini in the
 * fresh program folder links the two directions, and its absence makes a load a first start.
 * Instrument and session settings are global, so the fixture resets both before and after each
 * test.
 */
#include "app/all_settings.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace core;

class AllSettingsTest : public testing::Test {
protected:
    std::string home = testenv::UseFreshProgramFolder();
    ScriptedPrompt script;
    // Declared after script because it refers to it: members are built in this order and destroyed
    // in reverse, so the prompt is released while script still exists.
    ScopedPrompt use{script};

    void SetUp() override {
        instrumentSettings() = InstrumentSettings{};
        settingsSession() = SettingsSession{};
    }
    void TearDown() override {
        instrumentSettings() = InstrumentSettings{};
        settingsSession() = SettingsSession{};
    }
};

TEST_F(AllSettingsTest, FirstStartShowsTheNoticeThenTheHints) {
    for (int answer : {int(mrOk), int(mrCancel)}) {
        SCOPED_TRACE(answer);
        // Called by hand to reset the globals between the two answers. The folder stays the same,
        // so the second pass is a first start again only because loading writes no ZELK.ini.
        SetUp();
        script.clear();
        // Just the notice needs an answer; the hints that follow offer nothing but OK.
        script.queueAnswer(answer);
        LoadAllSettings();

        const auto& r = script.records();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].message.caption, "IMPORTANT NOTICE!");
        EXPECT_EQ(r[0].message.buttons, unsigned(mbOKCancel));
        EXPECT_EQ(r[0].message.text, FirstStartNotice());
        // rfind with position 0 can match only at the start, so this is a prefix check.
        EXPECT_EQ(r[0].message.text.rfind("ZELK software started for the first time.\r"
                                          "If you want to use your ZELK beyond 300 MHz, you must\r",
                                          0),
                  0u);
        EXPECT_NE(r[0].message.text.find("\r\r!!!!  You do this at your own risk  !!!!\r\r"),
                  std::string::npos);
        EXPECT_EQ(r[1].message.buttons, unsigned(mbOK));
        EXPECT_EQ(r[1].message.text, UsageHints());
        EXPECT_NE(r[1].message.text.find("by pressing \"H\" or\rby selecting Help-Help from the "
                                         "menu."),
                  std::string::npos);
        // Message lines are separated by a carriage return alone.
        EXPECT_EQ(r[1].message.text.find('\n'), std::string::npos);

        const InstrumentSettings& s = instrumentSettings();
        EXPECT_TRUE(settingsSession().FirstStart);
        EXPECT_FALSE(s.IniComplete);
        // OK turns automatic multiplication on with both multipliers at 1; Cancel leaves it off
        // with 9 and 10.
        const bool ok = answer == mrOk;
        EXPECT_EQ(settingsSession().FirstStartAutoPreMult, ok);
        EXPECT_EQ(s.DDSAutoMult, ok);
        EXPECT_EQ(s.DDS1Mult, ok ? 1 : 9);
        EXPECT_EQ(s.DDS2Mult, ok ? 1 : 10);
        EXPECT_EQ(settingsSession().MasterCalFileName, "ZELK_Mastercal.cal");
        // Nothing is written while loading.
        EXPECT_FALSE(testenv::FileExists(home + "ZELK.ini"));
    }
}

TEST_F(AllSettingsTest, AStoredFileAsksNothing) {
    InstrumentSettings stored;
    // Mode 2 takes its name from ZKIV_MasterCal, so the stored my_iv.cal must win over the default
    // ZKIV_Mastercal.cal.
    stored.ZELK_Mode = 2;
    stored.ZKIV_MasterCal = "my_iv.cal";
    SaveInstrumentSettings(stored, home + "ZELK.ini");
    LoadAllSettings();
    EXPECT_TRUE(script.records().empty());
    EXPECT_FALSE(settingsSession().FirstStart);
    EXPECT_TRUE(instrumentSettings().IniComplete);
    EXPECT_EQ(settingsSession().MasterCalFileName, "my_iv.cal");
}

TEST_F(AllSettingsTest, MasterCalibrationByModeAndInstrument) {
    struct Case {
        int kind;
        int mode;
        const char* name;
    } cases[] = {
        {2, 0, "ZELK_Mastercal.cal"},
        {2, 1, "ZKEB_Mastercal.cal"},
        {2, 2, "ZKIV_Mastercal.cal"},
        {2, 3, "SA_Mastercal.cal"},
        {2, 4, "ZK2B_Mastercal.cal"},
        {-1, 3, "BRIX_Mastercal.cal"},
        {2, 7, ""},
    };
    // The mode picks the name, but the instrument kind matters too: mode 3 gives the SA file for
    // kind 2 and the BRIX file for kind -1. Mode 7 has none and gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(MasterCalFileFor(c.kind, c.mode), c.name) << c.mode;

    // A mode without a master calibration leaves the name as it was.
    InstrumentSettings stored;
    stored.ZELK_Mode = 7;
    SaveInstrumentSettings(stored, home + "ZELK.ini");
    // A marker set before the load, to show that the empty result for mode 7 does not overwrite
    // it.
    settingsSession().MasterCalFileName = "before.cal";
    LoadAllSettings();
    EXPECT_EQ(settingsSession().MasterCalFileName, "before.cal");
}

TEST_F(AllSettingsTest, SaveWritesTheInstrumentFile) {
    instrumentSettings().ZELK_NPoints = 4321;
    EXPECT_TRUE(SaveAllSettings());
    const auto lines = testenv::ReadLines(home + "ZELK.ini");
    // Compares whole lines, so a longer number or key would not match.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ZELK_NPoints=4321"), lines.end());
    EXPECT_TRUE(script.records().empty());
}

TEST_F(AllSettingsTest, SavingWithTheBrixHardwareKeepsTheOwnInstrumentsSettings) {
    InstrumentSettings own;
    own.DDS1Mult = 5;
    own.SoundDevice = "Own card";
    SaveInstrumentSettings(own, home + "ZELK.ini");
    const std::string before = testenv::ReadFile(home + "ZELK.ini");

    InstrumentSettings& s = instrumentSettings();
    s.BrixPresent = true;
    s.InstrumentKind = -1;
    s.DDS1Mult = 7;
    s.SoundDevice = "changed";
    EXPECT_TRUE(SaveAllSettings());

    std::string expected = before;
    // The kind is the one thing that may change. The file starts with ZELK=2, the default kind in
    // own, and those six characters become ZELK=-1; everything after them must stay identical.
    expected.replace(0, std::string("ZELK=2").size(), "ZELK=-1");
    EXPECT_EQ(testenv::ReadFile(home + "ZELK.ini"), expected);
    EXPECT_EQ(s.InstrumentKind, -1);
    // The save also brings the stored value back into memory: 7 was set above, 5 came from the
    // file.
    EXPECT_EQ(s.DDS1Mult, 5);
}

TEST_F(AllSettingsTest, AFileThatCannotBeWrittenIsReported) {
    // The file's name is taken by a folder with content: the save must fail.
    std::filesystem::create_directory(home + "ZELK.ini");
    testenv::WriteFile(home + "ZELK.ini/keep", "x");
    EXPECT_FALSE(SaveAllSettings());
    ASSERT_EQ(settingsSession().SaveFailures.size(), 1u);
    EXPECT_NE(settingsSession().SaveFailures[0].find("ZELK.ini"), std::string::npos);
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].message.caption, "ERROR");
    EXPECT_EQ(script.records()[0].message.text.rfind("Settings could not be saved!\r", 0), 0u);
    // The failed save must not have cleared away what occupies the name.
    EXPECT_EQ(testenv::ReadFile(home + "ZELK.ini/keep"), "x");
}

} // namespace
