/*
 * Checks how the shared BRIX settings are written to BRIX.ini in the program folder and read back.
 * Each test starts with default settings and a fresh folder, then saves or writes a file, loads
 * it, and compares the settings, the file's bytes or the completeness result. Loading changes the
 * shared object in place, so tests first set values that differ from the file to tell a value that
 * was read from one that was kept. Most input files are the default text with single lines
 * replaced or removed.
 */
#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "core/settings_file.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {

using namespace core;

// Serves both as the exact expected output and as the base of the input files, so key order, CRLF
// line ends and number formats all matter. Clock is written without a leading blank and with a
// three-digit exponent, the other real numbers with a blank and four digits. The port address is
// hexadecimal: 378 is 888.
const char* const kDefaultFile = "Interface=0\r\n"
                                 "LPTAdress=378\r\n"
                                 "Clock=1.56250000000000E+002\r\n"
                                 "ThruDetF=2\r\n"
                                 "ThruDetB=1\r\n"
                                 "S-Par-Testbox=0\r\n"
                                 "S-Box-Polarity=1\r\n"
                                 "S-Box-Delay=100\r\n"
                                 "brix_TestBoxAuto=0\r\n"
                                 "brix_RFIV=0\r\n"
                                 "brix_SwitchNum=1\r\n"
                                 "OpMode=0\r\n"
                                 "Average=1\r\n"
                                 "ADC_Rate=1\r\n"
                                 "DUT_Settling=1\r\n"
                                 "brix_FFT=1\r\n"
                                 "harmonic=1\r\n"
                                 "fScale= 1.00000000000000E+0000\r\n"
                                 "fOffset= 0.00000000000000E+0000\r\n"
                                 "ExpADCs=3\r\n"
                                 "VNA_MinTime= 0.00000000000000E+0000\r\n"
                                 "MasterCalFile=BRIX_Mastercal.cal\r\n"
                                 "AltSwitch=0\r\n";

// The settings are global, so SetUp resets them for each test. The instrument kind is saved and
// put back, while the completeness flag is simply left false.
class BrixSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        brixSettings() = BrixSettings{};
        savedKind = instrumentSettings().InstrumentKind;
    }
    void TearDown() override {
        instrumentSettings().InstrumentKind = savedKind;
        instrumentSettings().IniComplete = false;
    }
    // The folder name must end with a separator, since the file name is appended directly.
    std::string path() const { return folder + "BRIX.ini"; }

    // The default file with the line of each key replaced (removed when the line is empty).
    static std::string
    DefaultFileWith(std::initializer_list<std::pair<std::string, std::string>> changes) {
        std::string text = kDefaultFile;
        for (const auto& [key, line] : changes) {
            // Finds the first occurrence anywhere in the text, so a key is given with its equals
            // sign. It must be present: for an unknown key, replace() throws std::out_of_range.
            const auto at = text.find(key);
            // The two extra characters take in the CRLF, so a removed line leaves no blank line
            // behind.
            const auto end = text.find("\r\n", at) + 2;
            text.replace(at, end - at, line.empty() ? "" : line + "\r\n");
        }
        return text;
    }
    std::string folder;
    int savedKind = 0;
};

TEST_F(BrixSettingsTest, WritesTheDefaultsInKeyOrder) {
    SaveBrixSettings();
    EXPECT_EQ(testenv::ReadFile(path()), kDefaultFile);
}

TEST_F(BrixSettingsTest, MissingFileLeavesTheSettingsAndIsIncomplete) {
    // 9 is not the default 1, so a load that fell back to defaults would be noticed.
    brixSettings().Average = 9;
    EXPECT_FALSE(LoadBrixSettings());
    EXPECT_EQ(brixSettings().Average, 9);
}

TEST_F(BrixSettingsTest, PortAddressIsWrittenInHexAndReadBack) {
    EXPECT_EQ(BrixSettings{}.LPTAddress, 888);
    brixSettings().LPTAddress = 0x278;
    SaveBrixSettings();
    // The line ends on both sides pin the whole line, so a prefix or further digits would not
    // match.
    EXPECT_NE(testenv::ReadFile(path()).find("\r\nLPTAdress=278\r\n"), std::string::npos);
    brixSettings() = BrixSettings{};
    // Neither the default 888 nor the saved 0x278, so the value found after loading must come from
    // the file.
    brixSettings().LPTAddress = 1;
    EXPECT_TRUE(LoadBrixSettings());
    EXPECT_EQ(brixSettings().LPTAddress, 0x278);

    brixSettings() = BrixSettings{};
    SaveBrixSettings();
    EXPECT_NE(testenv::ReadFile(path()).find("\r\nLPTAdress=378\r\n"), std::string::npos);
    brixSettings().LPTAddress = 0;
    EXPECT_TRUE(LoadBrixSettings());
    EXPECT_EQ(brixSettings().LPTAddress, 888);
}

// Gives all 23 settings a value other than the default. A key that was not written or not read
// would fall back to its default and change the second file.
TEST_F(BrixSettingsTest, EveryValueRoundTripsByteIdentically) {
    BrixSettings& s = brixSettings();
    s.Interface = 1;
    s.LPTAddress = 0xBC00;
    s.Clock = 100.5;
    s.ThruDetF = 1;
    s.ThruDetB = 2;
    // Must be on here, since loading drops automatic switching without the test box.
    s.SParTestbox = true;
    s.SBoxPolarity = false;
    s.SBoxDelay = 250;
    s.TestBoxAuto = true;
    s.RFIV = true;
    s.SwitchNum = 3;
    s.OpMode = 2;
    s.Average = 16;
    s.ADCRate = 255;
    s.DUTSettling = 40;
    s.FFT = 0;
    s.Harmonic = 3;
    s.FScale = -2.5;
    s.FOffset = 1296.125e6;
    s.ExpADCs = 1;
    s.VNAMinTime = 0.25;
    // The blanks at both ends must survive, so the reader may not trim the name.
    s.MasterCalFile = " my cal.cal ";
    s.AltSwitch = 1;
    SaveBrixSettings();
    const std::string first = testenv::ReadFile(path());
    // the file keeps the offset in MHz and the settling time in microseconds
    EXPECT_NE(first.find("fOffset= 1.29612500000000E+0003\r\n"), std::string::npos);
    // 0.25 is written as 250, a factor of 1000; the offset 1296.125e6 is divided by a million and
    // becomes 1296.125.
    EXPECT_NE(first.find("VNA_MinTime= 2.50000000000000E+0002\r\n"), std::string::npos);

    brixSettings() = BrixSettings{};
    EXPECT_TRUE(LoadBrixSettings());
    EXPECT_EQ(brixSettings().LPTAddress, 0xBC00);
    EXPECT_TRUE(brixSettings().TestBoxAuto);
    EXPECT_EQ(brixSettings().MasterCalFile, " my cal.cal ");
    // Scaling on the way out and back may round the last bit, hence the tolerant comparison for
    // these two.
    EXPECT_DOUBLE_EQ(brixSettings().FOffset, 1296.125e6);
    EXPECT_DOUBLE_EQ(brixSettings().VNAMinTime, 0.25);
    SaveBrixSettings();
    // Comparing the bytes also covers the settings that are not checked one by one above.
    EXPECT_EQ(testenv::ReadFile(path()), first);
}

TEST_F(BrixSettingsTest, AutomaticSwitchingNeedsTheTestBox) {
    // without "S-Par-Testbox=" the flag keeps its default 0, so automatic switching stays off
    testenv::WriteFile(path(), DefaultFileWith({{"brix_TestBoxAuto=", "brix_TestBoxAuto=1"},
                                                {"S-Par-Testbox=", ""}}));
    // Set beforehand to show that loading actively clears the flag, even though the file asks for
    // automatic switching.
    brixSettings().TestBoxAuto = true;
    EXPECT_FALSE(LoadBrixSettings());
    EXPECT_FALSE(brixSettings().SParTestbox);
    EXPECT_FALSE(brixSettings().TestBoxAuto);

    testenv::WriteFile(path(), DefaultFileWith({{"brix_TestBoxAuto=", "brix_TestBoxAuto=1"},
                                                {"S-Par-Testbox=", "S-Par-Testbox=1"}}));
    EXPECT_TRUE(LoadBrixSettings());
    EXPECT_TRUE(brixSettings().SParTestbox);
    EXPECT_TRUE(brixSettings().TestBoxAuto);

    // the file's 0 clears a flag that was on before
    testenv::WriteFile(path(), kDefaultFile);
    EXPECT_TRUE(LoadBrixSettings());
    EXPECT_FALSE(brixSettings().SParTestbox);
    EXPECT_FALSE(brixSettings().TestBoxAuto);
}

TEST_F(BrixSettingsTest, EachMissingKeyMakesTheFileIncomplete) {
    const char* keys[] = {
        "Interface=",      "LPTAdress=",      "Clock=",       "ThruDetF=",         "ThruDetB=",
        "S-Par-Testbox=",  "S-Box-Polarity=", "S-Box-Delay=", "brix_TestBoxAuto=", "brix_RFIV=",
        "brix_SwitchNum=", "OpMode=",         "Average=",     "ADC_Rate=",         "DUT_Settling=",
        "brix_FFT=",       "harmonic=",       "fScale=",      "fOffset=",          "ExpADCs=",
        "VNA_MinTime=",    "MasterCalFile=",  "AltSwitch="};
    // Guards the list against losing a key: the default file has 23 lines, one for each.
    ASSERT_EQ(std::size(keys), 23u);
    testenv::WriteFile(path(), kDefaultFile);
    // The unchanged file must count as complete first, so that each later failure is due to the
    // one removed line.
    EXPECT_TRUE(LoadBrixSettings());
    for (const char* key : keys) {
        testenv::WriteFile(path(), DefaultFileWith({{key, ""}}));
        EXPECT_FALSE(LoadBrixSettings()) << key;
    }
}

// A bad value leaves the earlier setting alone and makes the load report an incomplete file.
// ADC_Rate is accepted at 255 and refused at 256 and −1; an address is refused as a whole if one
// digit is bad, so 37G does not become 0x37. A boolean other than 1 is no error: it reads as false
// and the file stays complete.
TEST_F(BrixSettingsTest, UnusableValuesKeepTheSettingAndCountAsMissing) {
    const struct {
        const char* key;
        const char* line;
        bool complete;
        int adcRate, expADCs, port, polarity;
    } cases[] = {
        {"ADC_Rate=", "ADC_Rate=256", false, 7, 2, 0x123, 1},
        {"ADC_Rate=", "ADC_Rate=-1", false, 7, 2, 0x123, 1},
        {"ADC_Rate=", "ADC_Rate=255", true, 255, 2, 0x123, 1},
        {"ExpADCs=", "ExpADCs=300", false, 7, 2, 0x123, 1},
        {"ExpADCs=", "ExpADCs=0", true, 7, 0, 0x123, 1},
        {"LPTAdress=", "LPTAdress=37G", false, 7, 2, 0x123, 1},
        {"LPTAdress=", "LPTAdress=", false, 7, 2, 0x123, 1},
        {"LPTAdress=", "LPTAdress=FFFFFFFF", false, 7, 2, 0x123, 1},
        {"LPTAdress=", "LPTAdress=3bc", true, 7, 2, 0x3BC, 1},
        // Booleans are set only by 1
        {"S-Box-Polarity=", "S-Box-Polarity=2", true, 7, 2, 0x123, 0},
        {"S-Box-Polarity=", "S-Box-Polarity=1", true, 7, 2, 0x123, 1},
    };
    for (const auto& c : cases) {
        testenv::WriteFile(path(), DefaultFileWith({{c.key, c.line}}));
        BrixSettings& s = brixSettings();
        s = BrixSettings{};
        // These presets differ from the file's 1, 3 and 0x378, so a value that is still here after
        // loading was not overwritten.
        s.ADCRate = 7;
        s.ExpADCs = 2;
        s.LPTAddress = 0x123;
        s.SBoxPolarity = true;
        // every other key of the file is read
        s.Average = 5;
        const bool complete = LoadBrixSettings();
        EXPECT_EQ(complete, c.complete) << c.line;
        // Keys that the case does not change were loaded with the file's defaults. Putting the
        // presets back lets each row list only its own effect: for ExpADCs=300 the rate was read
        // as 1 and becomes 7 again, while ExpADCs itself is left as loaded.
        if (std::string(c.key) != "ADC_Rate=") s.ADCRate = 7;
        if (std::string(c.key) != "ExpADCs=") s.ExpADCs = 2;
        if (std::string(c.key) != "LPTAdress=") s.LPTAddress = 0x123;
        EXPECT_EQ(s.ADCRate, c.adcRate) << c.line;
        EXPECT_EQ(s.ExpADCs, c.expADCs) << c.line;
        EXPECT_EQ(s.LPTAddress, c.port) << c.line;
        EXPECT_EQ(s.SBoxPolarity, c.polarity == 1) << c.line;
        // The preset 5 has become the file's 1, so one refused line does not stop the others from
        // being read.
        EXPECT_EQ(s.Average, 1) << c.line;
    }
}

TEST_F(BrixSettingsTest, LoadingSetsTheCompletenessFlagAndTheMasterCalibration) {
    instrumentSettings().InstrumentKind = -1;
    // Starts as true so that the failed load must be what clears it.
    instrumentSettings().IniComplete = true;
    EXPECT_FALSE(LoadBrixSettings()); // no file
    EXPECT_FALSE(instrumentSettings().IniComplete);
    // Without a file the master calibration keeps its default name.
    EXPECT_EQ(BrixMasterCalFile(), "BRIX_Mastercal.cal");

    testenv::WriteFile(path(), DefaultFileWith({{"MasterCalFile=", "MasterCalFile=Bench.cal"}}));
    EXPECT_TRUE(LoadBrixSettings());
    EXPECT_TRUE(instrumentSettings().IniComplete);
    EXPECT_EQ(BrixMasterCalFile(), "Bench.cal");

    // One missing key is enough to take the flag back after a complete load.
    testenv::WriteFile(path(), DefaultFileWith({{"S-Par-Testbox=", ""}}));
    EXPECT_FALSE(LoadBrixSettings());
    EXPECT_FALSE(instrumentSettings().IniComplete);
}

TEST_F(BrixSettingsTest, AFailedWriteKeepsTheOldFile) {
    testenv::WriteFile(path(), kDefaultFile);
    // Points the program folder at a directory that does not exist, so the save cannot create its
    // file and throws. path() still names the old file, because it uses the folder remembered in
    // SetUp.
    setenv("ZELK_HOME", (folder + "gone/").c_str(), 1);
    // Differs from the stored 1, so a write that reached the old file would show in the final
    // comparison.
    brixSettings().Average = 64;
    EXPECT_THROW(SaveBrixSettings(), SettingsWriteError);
    EXPECT_EQ(testenv::ReadFile(path()), kDefaultFile);
}

} // namespace
