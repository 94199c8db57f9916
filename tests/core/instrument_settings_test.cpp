/*
 * Saves InstrumentSettings to an ini file and loads them again, checking the exact text written,
 * the values derived on loading, and what happens when a key is absent, malformed or out of range.
 * In most tests the fixture saves a settings object or an edited copy of the default file to its
 * own path, and Load reads it back. Loading has two separate outcomes: the return value tells
 * whether a file was read, and IniComplete whether its contents were acceptable. Some tests also
 * touch the shared pathControl() and instrumentSettings() objects and set them back before they
 * end.
 */
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/settings_file.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace {

using namespace core;

// The test framework builds a new fixture for each test, so every test gets its own folder value
// and starts without edits from another.
class InstrumentSettingsTest : public testing::Test {
protected:
    std::string folder = testenv::MakeTempFolder();
    // Declared after folder because members are initialized in declaration order. The name is
    // appended without a separator, so folder has to end in one for the file to lie inside it.
    std::string path = folder + "ZELK.ini";

    // The lines of a file written from the defaults.
    std::vector<std::string> DefaultLines() {
        // Each call writes the file again, replacing whatever an earlier case left at path.
        InstrumentSettings s;
        SaveInstrumentSettings(s, path);
        return testenv::ReadLines(path);
    }

    // Writes the default file with some lines changed: key -> new whole line, or "" to drop
    // the line. Keys not in the file are appended.
    void WriteEdited(const std::map<std::string, std::string>& edits) {
        std::string out;
        std::map<std::string, std::string> left = edits;
        for (const std::string& line : DefaultLines()) {
            // The key keeps its '=' so that "ZELK=" cannot match "ZELK_Mode=". For a line without
            // '=', npos + 1 wraps to 0 and the key is empty, so such a line is copied unless an
            // edit has an empty key.
            const std::string key = line.substr(0, line.find('=') + 1);
            auto it = left.find(key);
            if (it == left.end()) {
                // ReadLines returns lines without their ending, so CR LF has to be put back.
                out += line + "\r\n";
                continue;
            }
            if (!it->second.empty()) out += it->second + "\r\n";
            // A used edit is removed, which leaves in the map only the keys the file does not
            // have; the loop below appends those.
            left.erase(it);
        }
        for (const auto& [key, line] : left)
            if (!line.empty()) out += line + "\r\n";
        testenv::WriteFile(path, out);
    }

    // The settings are taken by value, so a case's start object stays unchanged. The expectation
    // covers only the return value: a file with bad or absent keys still loads with true, and
    // callers check IniComplete themselves.
    InstrumentSettings Load(InstrumentSettings s = {}) {
        EXPECT_TRUE(LoadInstrumentSettings(s, path));
        return s;
    }
};

TEST_F(InstrumentSettingsTest, GoldenFileFromTheDefaults) {
    const std::vector<std::string> lines = DefaultLines();
    const std::string content = testenv::ReadFile(path);
    // CR LF after every line, and no lone LF.
    size_t lf = 0, crlf = 0;
    // Counts all LFs and those preceded by CR. Both totals must equal the number of lines, which
    // rules out a bare LF and a last line without an ending.
    for (size_t i = 0; i < content.size(); ++i)
        if (content[i] == '\n') {
            ++lf;
            if (i > 0 && content[i - 1] == '\r') ++crlf;
        }
    EXPECT_EQ(lf, lines.size());
    EXPECT_EQ(crlf, lines.size());

    // A fatal check, because the lines are indexed below. The count includes the 13 lines written
    // only while AuxAudio is on.
    ASSERT_EQ(lines.size(), 131u);
    const std::vector<std::string> head = {"ZELK=2",
                                           "ZELK_Mode=0",
                                           "ZELK_Serial=NONE",
                                           "USBDEV_WEB=www.obdev.at",
                                           "ZELK_ID=TALVOR-ZELK",
                                           "ZELK_NO=1",
                                           "ShowCalWarning=1"};
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(lines[i], head[i]);
    EXPECT_EQ(lines.back(), "Firmware=0 0");
    // One line of every form, and the keys written differently from how they are read.
    const char* expected[] = {
        "LPTAdress=378",
        "DDS1Type=AD9951",
        "DDS1Clock=3.59000000000000E+007",
        "DDS1Freq=1.00000000000000E+003",
        "MaxTX_Power=-1.70000000000000E+0001",
        "DDS_LO_C= 1.00000000000000E+0000",
        "ZELK_IntClock= 1.20000000000000E+0007",
        "SoundDevice=USB Audio CODEC ",
        "SampleRateCalibrated=0",
        "NormBufferSize= 6.25000000000000E-0002",
        "SA_Offset_dB=-1.00000000000000E+0002",
        "SigGenFreq= 1.00000000000000E+0006",
        "FreqLogFile=",
        "AuxAudio=1",
        "AuxSoundDevice=USB Audio CODEC  (2)",
        "USB_MinTimermult=30",
    };
    // These lines are searched for anywhere in the file, so their position is not fixed here.
    // Trailing spaces, the blank in place of a plus sign and the three- or four-digit exponents
    // are all part of the comparison.
    for (const char* e : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), e), lines.end()) << e;
    // Neither key may begin a line. The match is anchored at position 0, so the "NormBufferSize="
    // line, which contains "BufferSize=", does not count.
    for (const char* never : {"BlockUSB=", "BufferSize="})
        for (const std::string& l : lines)
            EXPECT_NE(l.rfind(never, 0), 0u) << l;

    // The writer order is the table's.
    const std::vector<std::string> keys = InstrumentKeysWritten(InstrumentSettings{});
    ASSERT_EQ(keys.size(), lines.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(lines[i].rfind(keys[i], 0), 0u) << i;
}

TEST_F(InstrumentSettingsTest, DefaultsReadBackCompleteAndRewriteIdentically) {
    // The comma operator finishes DefaultLines before ReadFile starts, so the file exists by the
    // time it is read.
    const std::string first = (DefaultLines(), testenv::ReadFile(path));
    InstrumentSettings s = Load();
    EXPECT_TRUE(s.IniComplete);
    SaveInstrumentSettings(s, path);
    EXPECT_EQ(testenv::ReadFile(path), first);
}

TEST_F(InstrumentSettingsTest, ChangedValuesSurviveSaveLoadSave) {
    InstrumentSettings s;
    // Edition 3 is needed for DDSPreMultN to have an effect; on the default edition the reader
    // would set it back to 1.
    s.InstrumentKind = 3;
    s.ZELK_Mode = 3;
    s.SubMode = 1;
    s.ZELK_Serial = "  ZK-0042 ";
    s.ControlMode = 1;
    s.LPTAdress = "3BC";
    s.DDS1Type = AD9850;
    s.DDS2Type = AD9851;
    // The file holds the frequency in units of DDS1FU: 1e6 with unit 1000 is written as 1000.
    // Loading multiplies again and returns 1e6.
    s.DDS1Freq = 1e6;
    s.DDS1FU = 1000;
    s.DDS2Freq = 2.5e6;
    s.DDS2FU = 1000000;
    s.DDSPreMultN = 2;
    s.DDS_RF_B = -18000;
    s.FrameRateFactor = 1.000123456789;
    s.SampleRateUncalibrated = false;
    s.BufferSize = 0.1;
    s.SA_SampleRate = 44100;
    s.DeltaF = -12.5;
    s.LOInjection = -1;
    s.ControlTestSet = true;
    s.SA_Offset_dB = -93.25;
    s.SignalGenerator = true;
    s.ModPDC = 77;
    s.FreqLogFile = "log file.txt";
    s.AuxAudioAvailable = true;
    s.AuxCodecAvailable = true;
    s.FirmwareMajor = 5;
    s.FirmwareMinor = 22;
    SaveInstrumentSettings(s, path);
    const std::string first = testenv::ReadFile(path);
    const std::vector<std::string> lines = testenv::ReadLines(path);
    EXPECT_EQ(lines[0], "ZELK=3");
    // Mode and sub-mode share one number, mode + 256 * sub-mode, here 3 + 256 = 259.
    EXPECT_EQ(lines[1], "ZELK_Mode=259");
    EXPECT_NE(first.find("\r\nDDS1Freq=1.00000000000000E+003\r\nDDS1Amp=16383\r\nDDS1FU=1000\r\n"),
              std::string::npos);
    EXPECT_EQ(lines.back(), "Firmware=5 22");

    InstrumentSettings r = Load();
    EXPECT_TRUE(r.IniComplete);
    EXPECT_EQ(r.ZELK_Mode, 3);
    EXPECT_EQ(r.SubMode, 1);
    EXPECT_EQ(r.ZELK_Serial, "  ZK-0042 ");
    // The port address is hexadecimal text, so "3BC" must become 0x3BC.
    EXPECT_EQ(r.LPTBaseAddress, 0x3BC);
    EXPECT_EQ(r.DDS1Type, AD9850);
    EXPECT_EQ(r.DDS2Type, AD9851);
    EXPECT_DOUBLE_EQ(r.DDS1Freq, 1e6);
    EXPECT_DOUBLE_EQ(r.DDS2Freq, 2.5e6);
    // DDSPreMultN = 2 is an index, not a factor: entry 2 stands for a pre-multiplier of 3.125.
    EXPECT_DOUBLE_EQ(r.HWClockFactor, 3.125);
    EXPECT_FALSE(r.PreMultOn);
    EXPECT_DOUBLE_EQ(r.FrameRateFactor, 1.000123456789);
    EXPECT_FALSE(r.SampleRateUncalibrated);
    EXPECT_EQ(r.FreqLogFile, "log file.txt");
    EXPECT_EQ(r.FirmwareMajor, 0); // written for information, never read
    // The firmware numbers must be filled in again before saving, otherwise the last line would
    // read "Firmware=0 0" and the comparison of the two files would fail.
    r.FirmwareMajor = 5;
    r.FirmwareMinor = 22;
    SaveInstrumentSettings(r, path);
    EXPECT_EQ(testenv::ReadFile(path), first);
}

TEST_F(InstrumentSettingsTest, ReaderCases) {
    // Each case gives the edits to the default file, the settings held before loading, the
    // expected IniComplete and a check of the result. A start value that differs from the expected
    // one shows that the reader set the field and did not just leave it alone.
    struct Case {
        const char* name;
        std::map<std::string, std::string> edits;
        InstrumentSettings start;
        bool complete;
        std::function<void(const InstrumentSettings&)> check;
    };
    // These flags come from the running program, not from the file, so they have to be set before
    // loading.
    InstrumentSettings brix;
    brix.BrixPresent = true;
    InstrumentSettings kept;
    kept.KeepInstrumentKind = true;
    kept.InstrumentKind = 1;
    const std::vector<Case> cases = {
        {"kind below -2 is limited",
         {{"ZELK=", "ZELK=-7"}},
         {},
         true,
         [](const auto& s) { EXPECT_EQ(s.InstrumentKind, -2); }},
        {"Brix without the hardware",
         {{"ZELK=", "ZELK=-1"}},
         {},
         false,
         [](const auto& s) { EXPECT_EQ(s.InstrumentKind, 0); }},
        {"Brix with the hardware",
         {{"ZELK=", "ZELK=-1"}},
         brix,
         true,
         [](const auto& s) {
             // The value -1 is accepted only because BrixPresent was set beforehand. Without it
             // the same line gives kind 0 and an incomplete file.
             EXPECT_EQ(s.InstrumentKind, -1);
             EXPECT_TRUE(s.BrixMenuVisible);
             EXPECT_TRUE(s.SelectInstrumentVisible);
         }},
        {"a kind chosen from the menu is kept once",
         {{"ZELK=", "ZELK=3"}},
         kept,
         true,
         [](const auto& s) {
             // The 3 in the file is passed over in favour of the kind already set, and the flag is
             // cleared so that it does not hold for later loads.
             EXPECT_EQ(s.InstrumentKind, 1);
             EXPECT_FALSE(s.KeepInstrumentKind);
         }},
        {"operating mode and sub-mode",
         {{"ZELK_Mode=", "ZELK_Mode=259"}},
         {},
         true,
         [](const auto& s) {
             EXPECT_EQ(s.ZELK_Mode, 3);
             EXPECT_EQ(s.SubMode, 1);
         }},
        {"edition 0 has no USB",
         {{"ZELK=", "ZELK=0"}, {"ControlMode=", "ControlMode=2"}},
         {},
         true,
         [](const auto& s) { EXPECT_EQ(s.ControlMode, 1); }},
        {"written while AuxAudio was off",
         {{"AuxAudio=", ""},
          {"AuxLeftChannel=", ""},
          {"AuxAudioAvailable=", ""},
          {"AuxCodecAvailable=", ""},
          {"AuxSoundDevice=", ""},
          {"AuxResolution=", ""},
          {"AuxRecSource=", ""},
          {"AuxRecDest=", ""},
          {"AuxRecLevelLeft=", ""},
          {"AuxRecLevelRight=", ""},
          {"AuxSelectIsMute=", ""},
          {"EvalAllCodecs=", ""},
          {"AutoCheckAudioOnProgramStart=", ""}},
         [] {
             // The file lacks all 13 lines of the group. Loading turns AuxAudio back on even
             // though it starts as false, and the absent lines make the file incomplete.
             InstrumentSettings s;
             s.AuxAudio = false;
             return s;
         }(),
         false,
         [](const auto& s) { EXPECT_TRUE(s.AuxAudio); }},
        {"only 1 switches a Boolean on",
         {{"Atten=", "Atten=2"}},
         {},
         true,
         [](const auto& s) { EXPECT_FALSE(s.Atten); }},
        {"unit factor",
         {{"DDS1Freq=", "DDS1Freq=1000"}, {"DDS1FU=", "DDS1FU=1000"}},
         {},
         true,
         [](const auto& s) { EXPECT_DOUBLE_EQ(s.DDS1Freq, 1e6); }},
        {"malformed unit factor still scales",
         {{"DDS2Freq=", "DDS2Freq=2.5"}, {"DDS2FU=", "DDS2FU=1000000 "}},
         {},
         false,
         [](const auto& s) {
             // The trailing blank makes the number malformed, which costs completeness, but the
             // value read from it is still applied: 2.5 * 1000000 = 2.5e6.
             EXPECT_EQ(s.DDS2FU, 1000000);
             EXPECT_DOUBLE_EQ(s.DDS2Freq, 2.5e6);
         }},
        {"other editions ignore the pre-multiplier",
         {{"DDSPreMultN=", "DDSPreMultN=2"}},
         {},
         true,
         [](const auto& s) {
             // The default edition is 2, so the index 2 in the file is replaced by 1 with factor
             // 1, and the file still counts as complete.
             EXPECT_DOUBLE_EQ(s.HWClockFactor, 1);
             EXPECT_FALSE(s.PreMultOn);
             EXPECT_EQ(s.DDSPreMultN, 1);
         }},
        {"edition 3, automatic pre-multiplier",
         {{"ZELK=", "ZELK=3"}, {"DDSPreMultN=", "DDSPreMultN=10"}},
         {},
         true,
         [](const auto& s) {
             // Index 10 selects the automatic pre-multiplier: PreMultOn is set and the clock
             // factor stays 1, whereas index 8 gives a fixed factor of 8.
             EXPECT_TRUE(s.PreMultOn);
             EXPECT_DOUBLE_EQ(s.HWClockFactor, 1);
         }},
        {"edition 3, pre-multiplier 8",
         {{"ZELK=", "ZELK=3"}, {"DDSPreMultN=", "DDSPreMultN=8"}},
         {},
         true,
         [](const auto& s) { EXPECT_DOUBLE_EQ(s.HWClockFactor, 8); }},
        {"edition 3, no pre-multiplier",
         {{"ZELK=", "ZELK=3"}, {"DDSPreMultN=", "DDSPreMultN=-1"}},
         {},
         false,
         [](const auto& s) { EXPECT_EQ(s.DDSPreMultN, -1); }},
        {"edition 3, index out of range",
         {{"ZELK=", "ZELK=3"}, {"DDSPreMultN=", "DDSPreMultN=11"}},
         {},
         false,
         [](const auto& s) { EXPECT_EQ(s.DDSPreMultN, 1); }},
        {"edition 3 without the key",
         {{"ZELK=", "ZELK=3"}, {"DDSPreMultN=", ""}},
         {},
         false,
         [](const auto&) {}},
        {"frequency-plan coefficient missing: its default",
         {{"DDS_LO_C=", ""}},
         [] {
             // The start value 7 must not survive: an absent coefficient is set to 1. Compare
             // PhaseCalInt below, which keeps what it held.
             InstrumentSettings s;
             s.DDS_LO_C = 7;
             return s;
         }(),
         false,
         [](const auto& s) { EXPECT_DOUBLE_EQ(s.DDS_LO_C, 1); }},
        {"clocks missing copy DDS2Clock",
         {{"ZELK_IntClock=", ""}, {"ZELK_ExtClock=", ""}, {"DDS2Clock=", "DDS2Clock=4.8E+007"}},
         {},
         true,
         [](const auto& s) {
             // Both clocks take the edited DDS2Clock value, not the 12 MHz that the default file
             // holds for ZELK_IntClock. The copy counts as a valid value, so the file stays
             // complete.
             EXPECT_DOUBLE_EQ(s.ZELK_IntClock, 48e6);
             EXPECT_DOUBLE_EQ(s.ZELK_ExtClock, 48e6);
         }},
        {"codec flag missing copies the device flag",
         {{"AuxCodecAvailable=", ""}, {"AuxAudioAvailable=", "AuxAudioAvailable=1"}},
         {},
         true,
         [](const auto& s) { EXPECT_TRUE(s.AuxCodecAvailable); }},
        {"frame-rate factor missing: 1",
         {{"FrameRateFactor=", ""}, {"AuxFrameRateFactor=", ""}},
         [] {
             InstrumentSettings s;
             s.FrameRateFactor = 1.5;
             s.AuxFrameRateFactor = 1.5;
             return s;
         }(),
         false,
         [](const auto& s) {
             // Both factors return to 1 instead of keeping 1.5; a leftover factor would scale the
             // sample rates.
             EXPECT_EQ(s.FrameRateFactor, 1);
             EXPECT_EQ(s.AuxFrameRateFactor, 1);
         }},
        {"frequency-meter log file missing: empty",
         {{"FreqLogFile=", ""}},
         [] {
             // An old name must be cleared, otherwise it would carry over from the settings held
             // before the load.
             InstrumentSettings s;
             s.FreqLogFile = "old.txt";
             return s;
         }(),
         true,
         [](const auto& s) { EXPECT_EQ(s.FreqLogFile, ""); }},
        {"frequency meter needs edition 2",
         {{"FreqMeter=", "FreqMeter=1"}, {"ZELK=", "ZELK=1"}},
         {},
         true,
         [](const auto& s) { EXPECT_FALSE(s.FrequencyMeter); }},
        {"frequency meter on edition 2",
         {{"FreqMeter=", "FreqMeter=1"}},
         {},
         true,
         [](const auto& s) { EXPECT_TRUE(s.FrequencyMeter); }},
        {"pulse rate missing: 500",
         {{"ModPRate=", ""}},
         [] {
             InstrumentSettings s;
             s.ModPRate = 1;
             return s;
         }(),
         true,
         [](const auto& s) { EXPECT_EQ(s.ModPRate, 500); }},
        {"read but never written",
         {{"BlockUSB=", "BlockUSB=1"}},
         {},
         true,
         [](const auto& s) { EXPECT_EQ(s.BlockUSB, 1); }},
        {"keys in any order",
         {{"ZELK=", ""}, {"SA_NPoints=", "SA_NPoints=999\r\nZELK=1"}},
         {},
         true,
         [](const auto& s) {
             // The edit for SA_NPoints= holds two lines, which WriteEdited copies as they are.
             // ZELK=1 therefore stands far down the file, and it must be found by its key, not its
             // position.
             EXPECT_EQ(s.InstrumentKind, 1);
             EXPECT_EQ(s.SA_NPoints, 999);
         }},
        {"a required key missing",
         {{"PhaseCalInt=", ""}},
         [] {
             // An absent required key leaves the field as it was, here 9, and only clears
             // IniComplete.
             InstrumentSettings s;
             s.PhaseCalInt = 9;
             return s;
         }(),
         false,
         [](const auto& s) { EXPECT_EQ(s.PhaseCalInt, 9); }},
        // A key contained in a longer one is answered by the longer key's line.
        {"RecDest= found in AuxRecDest=",
         {{"RecDest=", ""}, {"AuxRecDest=", "AuxRecDest=Line"}},
         {},
         true,
         [](const auto& s) { EXPECT_EQ(s.RecDest, "Line"); }},
        {"an optional key missing", {{"HelpPDF=", ""}}, {}, true, [](const auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // WriteEdited starts from a newly written default file, so the edits of one case never
        // reach the next.
        WriteEdited(c.edits);
        const InstrumentSettings s = Load(c.start);
        EXPECT_EQ(s.IniComplete, c.complete);
        c.check(s);
    }
}

// Values that would break later computations count as missing: the default stays.
TEST_F(InstrumentSettingsTest, ValuesThatFailValidationKeepTheDefault) {
    struct Case {
        const char* line;
        bool complete;
        std::function<bool(const InstrumentSettings&)> keptDefault;
    };
    // A rejected value leaves the default in place, and the second column tells whether it also
    // costs completeness; for some keys it does not. Values derived from a rejected one must stay
    // usable too: with DDS1FU=0 the unit remains 1 and DDS1Freq is 1000 * 1. A frame-rate factor
    // of 1E+305 is a valid double, but times 48000 it exceeds the largest double, about 1.8E+308.
    const Case cases[] = {
        {"DDS1FU=0", false, [](const auto& s) { return s.DDS1FU == 1 && s.DDS1Freq == 1000; }},
        {"DDS2FU=-5", false, [](const auto& s) { return s.DDS2FU == 1; }},
        {"ZELK_SamplesPerPeriod=0", false, [](const auto& s) { return s.SamplesPerPeriod == 40; }},
        {"SA_SamplesPerPeriod=-4", false,
         [](const auto& s) { return s.SA_SamplesPerPeriod == 40; }},
        {"AudioBuffers=-3", false, [](const auto& s) { return s.AudioBuffers == 3; }},
        {"ZELK_NPoints=99999999", false, [](const auto& s) { return s.ZELK_NPoints == 200; }},
        {"NormBufferSize=1E+030", false, [](const auto& s) { return s.SamplesPerBuffer == 3000; }},
        {"NormBufferSize=0", false, [](const auto& s) { return s.BufferSize == 0.0625; }},
        {"ZELK_SampleRate=0", false, [](const auto& s) { return s.CurSampleRate == 48000; }},
        {"FrameRateFactor=0", false, [](const auto& s) { return s.SampleRate == 48000; }},
        // a factor that would make the effective rate infinite
        {"FrameRateFactor=1.0E+305", false, [](const auto& s) { return s.SampleRate == 48000; }},
        {"AuxFrameRateFactor=1.0E+305", true,
         [](const auto& s) { return s.AuxSampleRate == 48000; }},
        {"DDS1Clock=-1", false, [](const auto& s) { return s.DDS1Clock == 35.9e6; }},
        {"LPTAdress=-378", false,
         [](const auto& s) { return s.LPTAdress == "378" && s.LPTBaseAddress == 0x378; }},
        {"LPTAdress=zz", false, [](const auto& s) { return s.LPTBaseAddress == 0x378; }},
        {"LOInjection=0", false, [](const auto& s) { return s.LOInjection == 1; }},
        {"DDS1Type=AD9999", false, [](const auto& s) { return s.DDS1Type == AD9951; }},
        {"ZELK_Mode=-1", false, [](const auto& s) { return s.ZELK_Mode == 0; }},
        {"USB_MinTimermult=300", false, [](const auto& s) { return s.USB_MinTimermult == 30; }},
        {"ZELK_NO=256", true, [](const auto& s) { return s.ZELK_NO == 1; }},
        {"DDS2Amp=20000", true, [](const auto& s) { return s.DDS2Amp == 16383; }},
        {"SA_Offset_dB=1,5", false, [](const auto& s) { return s.SA_Offset_dB == -100; }},
        // an AM index whose depth has no value
        {"ModAMi=-100", true,
         [](const auto& s) { return s.ModAMi == 100 && std::isfinite(s.AMDepth); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = c.line;
        // The key is cut from the line itself, so the edit replaces the default line and does not
        // add a second one.
        WriteEdited({{line.substr(0, line.find('=') + 1), line}});
        const InstrumentSettings s = Load();
        EXPECT_EQ(s.IniComplete, c.complete);
        // Load started from default-constructed settings, so an unchanged field proves that the
        // bad value was not stored.
        EXPECT_TRUE(c.keptDefault(s));
    }
}

TEST_F(InstrumentSettingsTest, MalformedIntegersFollowTheIntegerParse) {
    // The digits are still used when the text is malformed: "250 " gives 250 and "-5a" gives 5,
    // without the sign. Only IniComplete shows that something was wrong.
    WriteEdited({{"TestSetDelay=", "TestSetDelay=250 "}, {"CaptureDelay=", "CaptureDelay=-5a"}});
    const InstrumentSettings s = Load();
    EXPECT_EQ(s.TestSetDelay, 250);
    EXPECT_EQ(s.CaptureDelay, 5);
    EXPECT_FALSE(s.IniComplete);
}

TEST_F(InstrumentSettingsTest, DerivedValues) {
    // The IF is the effective rate divided by 2.6666666666, except that 48000 and 96000 give
    // exactly 18000. The buffer is 0.0625 s at the nominal rate, cut down to a multiple of 8:
    // 44100 * 0.0625 = 2756.25 becomes 2752. With factor 0.999 the buffer stays at 3000, because
    // the effective 47952 is not used for it.
    struct Case {
        int mode;
        int rate;
        double frameRateFactor;
        double sampleRate;
        double ifFrequency;
        int samplesPerBuffer;
    } cases[] = {
        {0, 48000, 1, 48000, 18000, 3000},
        {0, 44100, 1, 44100, 44100 / 2.6666666666, 2752},
        {0, 48000, 0.999, 47952, 47952 / 2.6666666666, 3000},
        {3, 44100, 1, 44100, 44100 / 2.6666666666, 2752},
        {0, 96000, 1, 96000, 18000, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.rate));
        InstrumentSettings w;
        w.ZELK_Mode = c.mode;
        (c.mode == 3 ? w.SA_SampleRate : w.ZELK_SampleRate) = c.rate;
        w.FrameRateFactor = c.frameRateFactor;
        // A factor different from the main one shows that the auxiliary rate is scaled by its own
        // factor, from the same nominal rate.
        w.AuxFrameRateFactor = 2;
        // Mode 3 reads its own set of fields. The values 16 and 77 differ from the 40 and 1 of the
        // other modes, so a mix-up would show.
        w.SA_SamplesPerPeriod = 16;
        w.SA_MillisecsPerPoint = 77;
        SaveInstrumentSettings(w, path);
        const InstrumentSettings s = Load();
        EXPECT_EQ(s.CurSampleRate, c.rate);
        EXPECT_DOUBLE_EQ(s.SampleRate, c.sampleRate);
        EXPECT_DOUBLE_EQ(s.AuxSampleRate, 2.0 * c.rate);
        EXPECT_DOUBLE_EQ(s.IFFrequency, c.ifFrequency);
        EXPECT_EQ(s.SamplesPerBuffer, c.samplesPerBuffer);
        EXPECT_EQ(s.SamplesPerBuffer % 8, 0);
        EXPECT_EQ(s.SamplesPerPeriod, c.mode == 3 ? 16 : 40);
        EXPECT_EQ(s.TimePerPointPosition, c.mode == 3 ? 77 : 1);
        // Fatal on a mismatch, because the next line indexes the table.
        ASSERT_EQ(s.SinTable.size(), static_cast<size_t>(s.SamplesPerPeriod));
        // The table holds one full period, so the entry a quarter of the way in is the peak: index
        // 10 of 40, or 4 of 16.
        EXPECT_DOUBLE_EQ(s.SinTable[static_cast<size_t>(s.SamplesPerPeriod / 4)], 1.0);
    }
}

TEST_F(InstrumentSettingsTest, TestSetCodesAndLevelFactor) {
    for (bool control : {false, true}) {
        InstrumentSettings w;
        w.ControlTestSet = control;
        // The level factor is 10^(dB / 20), an amplitude ratio, so -40 dB gives 0.01.
        w.SA_Offset_dB = -40;
        SaveInstrumentSettings(w, path);
        const InstrumentSettings s = Load();
        // The flag swaps the forward and reverse codes, so the two directions never share a code
        // or a port byte.
        EXPECT_EQ(s.TestSetFwdCode, control ? 1 : 0);
        EXPECT_EQ(s.TestSetRevCode, control ? 0 : 1);
        EXPECT_EQ(s.PortFwdByte, control ? 0 : 2);
        EXPECT_EQ(s.PortRevByte, control ? 2 : 0);
        EXPECT_DOUBLE_EQ(s.SA_Offset_Lin, 0.01);
    }
}

TEST_F(InstrumentSettingsTest, PathSwitchFollowsModeAndPolarity) {
    // ControlS11S21 has the opposite effect in mode 1 from mode 0. The table repeats
    // SetPathControlBits' results to show that loading applies them to the shared switch state.
    struct Case {
        int mode;
        bool control;
        int refl, trans;
    } cases[] = {{0, false, 0, 16}, {0, true, 16, 0}, {1, false, 16, 0}, {1, true, 0, 16}};
    for (const auto& c : cases) {
        InstrumentSettings w;
        w.ZELK_Mode = c.mode;
        w.ControlS11S21 = c.control;
        SaveInstrumentSettings(w, path);
        // Cleared after saving and before loading, so the values checked below can only come from
        // this load and not from the previous case.
        pathControl() = PathControlState{};
        Load();
        EXPECT_EQ(pathControl().SwitchRefl, c.refl) << c.mode << c.control;
        EXPECT_EQ(pathControl().SwitchTrans, c.trans) << c.mode << c.control;
    }
    // pathControl() outlives the test, so it is put back for the tests that follow.
    pathControl() = PathControlState{};
}

TEST_F(InstrumentSettingsTest, MissingFile) {
    InstrumentSettings s;
    // Both fields get 8, a value other than the default 40, to show that a failed load leaves the
    // settings alone and sizes the sine table from what they hold.
    s.ZELK_SamplesPerPeriod = 8;
    s.SamplesPerPeriod = 8;
    // Set to true first, so the check below proves that a failed load clears it.
    s.IniComplete = true;
    // Called directly, because the Load helper expects success.
    EXPECT_FALSE(LoadInstrumentSettings(s, folder + "none.ini"));
    EXPECT_FALSE(s.IniComplete);
    EXPECT_EQ(s.ZELK_SamplesPerPeriod, 8);
    // The sine table is built in every case.
    ASSERT_EQ(s.SinTable.size(), 8u);
    // With 8 samples per period, entry 1 is sin(2 pi / 8) = sin(pi / 4).
    EXPECT_NEAR(s.SinTable[1], std::sin(std::numbers::pi / 4), 1e-15);
}

TEST_F(InstrumentSettingsTest, FreeTextNeverBreaksTheLineForm) {
    InstrumentSettings w;
    // If the line break were written as it stands, the rest of the name would form a ZELK= line of
    // its own and could change the instrument kind. Saving drops CR and LF and joins the parts.
    w.SoundDevice = "Card\r\nZELK=-1";
    w.HelpPDF = "a\nb";
    SaveInstrumentSettings(w, path);
    const std::vector<std::string> lines = testenv::ReadLines(path);
    // The count equals that of the default file, so neither text has added a line.
    EXPECT_EQ(lines.size(), 131u);
    const InstrumentSettings s = Load();
    EXPECT_EQ(s.SoundDevice, "CardZELK=-1");
    EXPECT_EQ(s.HelpPDF, "ab");
    EXPECT_EQ(s.InstrumentKind, 2);
}

TEST_F(InstrumentSettingsTest, AuxGroupAndPluginName) {
    InstrumentSettings w;
    w.AuxAudio = false;
    // For this kind the ZELK= line carries PluginFileName instead of a number.
    w.InstrumentKind = -3;
    w.PluginFileName = "analyzer.so";
    SaveInstrumentSettings(w, path);
    const std::vector<std::string> lines = testenv::ReadLines(path);
    EXPECT_EQ(lines.size(), 131u - 13);
    EXPECT_EQ(lines[0], "ZELK=analyzer.so");
    for (const std::string& l : lines) {
        // AuxFrameRateFactor is written outside the auxiliary group, so it is the one key starting
        // with "Aux" that may remain when AuxAudio is off.
        if (l.rfind("Aux", 0) == 0) {
            EXPECT_EQ(l.rfind("AuxFrameRateFactor=", 0), 0u) << l;
        }
    }
    // Without the plug-in list the name finds no analyzer: the kind stays and the file counts
    // as incomplete.
    const InstrumentSettings s = Load();
    // Load starts from new defaults, so 2 is the default kind and not something read from the
    // file.
    EXPECT_EQ(s.InstrumentKind, 2);
    EXPECT_FALSE(s.IniComplete);
}

TEST_F(InstrumentSettingsTest, ProgramFolderFile) {
    // The save and load calls without arguments use the shared settings object and ZELK.ini in the
    // program folder. That folder is switched to a new one first, so no existing file is read or
    // overwritten.
    const std::string home = testenv::UseFreshProgramFolder();
    instrumentSettings() = InstrumentSettings{};
    instrumentSettings().ZELK_NPoints = 1234;
    SaveInstrumentSettings();
    EXPECT_TRUE(testenv::FileExists(home + "ZELK.ini"));
    // Reset between saving and loading, so that 1234 can only come from the file.
    instrumentSettings() = InstrumentSettings{};
    EXPECT_TRUE(LoadInstrumentSettings());
    EXPECT_EQ(instrumentSettings().ZELK_NPoints, 1234);
    // The shared object is returned to its defaults so that the changed value does not leak into
    // other tests.
    instrumentSettings() = InstrumentSettings{};
}

} // namespace
