#pragma once
// The instrument settings file "ZELK.ini": everything that belongs to the attached hardware
// and its signal path. One table of key descriptors drives both the writer and the reader, so
// the order of the keys lives in one place (instrument_settings.cpp).

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr const char* kInstrumentSettingsFileName = "ZELK.ini";

// The manufacturer string reported by the USB stack of the instrument's firmware.
inline constexpr const char* kDefaultUSBManufacturer = "www.obdev.at";

// Pre-multiplier factors by index 0 to 10.
inline constexpr std::array<double, 11> PreMultFactors = {2, 3,    3.125, 4, 5, 5.3125,
                                                          6, 6.25, 8,     1, 1};

// DDS chip types; the file writes them by name.
enum DDSChipType : int { AD9850 = 0, AD9851 = 1, AD9951 = 2 };

struct InstrumentSettings {
    // -- instrument and USB identity
    int InstrumentKind = 2;     // own editions 0..3, -1 Brix hardware, <= -2 plug-in analyzer
    std::string PluginFileName; // library file name (no folder) of the plug-in in use
    int ZELK_Mode = 0;          // operating mode 0..4
    int SubMode = 0;            // spectrum-analyzer sub-mode (high byte of "ZELK_Mode=")
    int BlockUSB = 0;           // 1: the instrument counts as having no working firmware
    std::string ZELK_Serial = "NONE";
    std::string USBDEV_WEB = kDefaultUSBManufacturer;
    std::string ZELK_ID = "TALVOR-ZELK";
    int ZELK_NO = 1; // 0..255
    bool ShowCalWarning = true;
    bool EnableReset = false;
    int HelpByExe = 0;
    std::string HelpViewer = "viewhlp.exe";
    std::string HelpPDF;

    // -- sound devices, mixer and control
    bool MixerOn = false;
    bool SelectIsMute = false;
    int CaptureDelay = 0;
    bool NoRef = false;
    int ControlMode = 2; // 0, 1 parallel port, 2 USB, 99 Brix chosen from the menu
    int RF_off = 0;      // bit 0 RF DDS off, bit 1 LO DDS off
    bool ControlS11S21 = false;
    std::string LPTAdress = "378"; // hexadecimal text as stored
    int LPTBaseAddress = 0x378;

    // -- DDS chips and clocks (DDS1 the LO, DDS2 the RF synthesizer)
    int DDS1Type = AD9951;
    double DDS1Clock = 35.9e6;
    int DDS1Mult = 9;
    double DDS1Freq = 1000; // Hz
    int DDS1Amp = 16383;
    int DDS1FU = 1; // unit factor of "DDS1Freq="
    bool DDS1XOut = false;
    int DDS2Type = AD9951;
    double DDS2Clock = 35.9e6;
    int DDS2Mult = 10;
    double DDS2Freq = 1000;
    int DDS2Amp = 16383;
    double MaxTX_Power = -17;
    bool Atten = true;
    bool ShowLevel = true;
    int DDS2FU = 1;
    bool DDS2XOut = false;
    bool DDSAutoMult = false;
    int DDSPreMultN = 1;
    double DDS_RF_A = 1, DDS_RF_B = 0, DDS_RF_C = 0;
    double DDS_LO_A = 1, DDS_LO_B = 0, DDS_LO_C = 1;
    double ZELK_IntClock = 12e6;
    double ZELK_ExtClock = 12e6;

    // -- audio capture and timing
    std::string SoundDevice = "USB Audio CODEC ";
    int ZELK_SampleRate = 48000;
    int SA_SampleRate = 48000;
    double FrameRateFactor = 1;
    double AuxFrameRateFactor = 1;
    bool SampleRateUncalibrated = true;
    int Resolution = 16;
    std::string RecSource = "Mikrofon";
    std::string RecDest = "Capture";
    int RecLevelLeft = 0, RecLevelRight = 0;
    int CoreLevel = 100;
    int CoreAuxLevel = 100;
    int AudioBuffers = 3;
    double BufferSize = 0.0625; // seconds per capture buffer ("NormBufferSize=")
    int ZELK_SamplesPerPeriod = 40;
    int SA_SamplesPerPeriod = 40;
    int Presamples = 3;
    int Postsamples = 3;
    int ZELK_MillisecsPerPoint = 1; // time-per-point slider position
    bool NumericTimeInput = false;
    double FastSweepTime = 0;
    double SlowSweepTime = 100;
    int SA_MillisecsPerPoint = 1;
    int AudioDelay = 0;
    int DeadZone = 64;
    bool LeftChannel = false;
    int PhaseCalInt = 2;
    double DeltaF = 0;
    double Delta = 0;
    int LOInjection = 1;

    // -- sweep policy, test set, calibration, points
    int RestartOnNosync = 1;
    bool StopOnNosync = false;
    int StopOnOvld = 0;
    bool TestSetAvailable = false;
    bool ControlTestSet = false;
    bool TestSetAuto = false;
    int TestSetDelay = 100;
    std::string ZELK_MasterCal = "ZELK_Mastercal.cal";
    std::string ZKEB_MasterCal = "ZKEB_Mastercal.cal";
    std::string ZKIV_MasterCal = "ZKIV_Mastercal.cal";
    std::string SA_MasterCal = "SA_Mastercal.cal";
    // The two-bridge mode's master calibration as last saved from the calibration dialog; kept
    // in memory only (the mode starts with the fixed name "ZK2B_Mastercal.cal").
    std::string ZK2B_MasterCal = "ZK2B_Mastercal.cal";
    int ZELK_NPoints = 200;
    int SA_NPoints = 200;
    double SA_Offset_dB = -100;
    double SA_F_Offset = 0;
    bool Debug = false;

    // -- signal generator, modulation, frequency meter. The panel controls of the main
    // window hold some of these once that panel exists.
    bool SignalGenerator = false; // the menu item's tick
    double SigGenFreq = 1e6;
    double SigGenFreqLO = 0;
    int SigGenAmp = 16383;
    int ModMode = 0;
    double ModFreq = 500;
    double ModAMi = 100;
    double AMDepth = 100; // the depth sent, AMDepthOf(ModAMi)
    double ModFM = 3;
    int ModPRate = 500;    // TrackRate position
    int ModPDC = 0;        // TrackDC position
    bool ModPDMon = false; // CMon check box
    int ModStack = -75;
    int ModDelay = 200;
    bool FrequencyMeter = false; // the menu item's tick
    int FreqDisp = 0, FreqUnit = 0, FreqSource = 0;
    bool FreqLog = false; // the autolog menu item's tick
    std::string FreqLogFile;
    bool FreqDLLLoaded = false;
    std::string FreqDLL;

    // -- auxiliary sound device
    bool AuxAudio = true;
    bool AuxLeftChannel = false;
    bool AuxAudioAvailable = false;
    bool AuxCodecAvailable = false;
    std::string AuxSoundDevice = "USB Audio CODEC  (2)";
    int AuxResolution = 16;
    std::string AuxRecSource = "Mikrofon";
    std::string AuxRecDest = "Capture";
    int AuxRecLevelLeft = 0, AuxRecLevelRight = 0;
    bool AuxSelectIsMute = false;
    int EvalAllCodecs = 0;
    bool AutoCheckAudioOnProgramStart = false;

    // -- USB options and trailer
    int USB_EnergyMode = 2;
    int USB_MinTimermult = 30;
    bool USB_LockDisabled = true;
    int FirmwareMajor = 0, FirmwareMinor = 0; // of the last instrument seen

    // -- derived by the reader
    int CurSampleRate = 48000; // nominal rate of the current mode
    double SampleRate = 48000; // calibrated rate of the main device
    double AuxSampleRate = 48000;
    double IFFrequency = 18000;
    int BufferFrames = 3000;     // Round(CurSampleRate x BufferSize)
    int SamplesPerBuffer = 3000; // BufferFrames down to a multiple of 8
    int SamplesPerPeriod = 40;
    int TimePerPointPosition = 1;
    double SA_Offset_Lin = 1e-5; // 10^(SA_Offset_dB / 20)
    int TestSetFwdCode = 0, TestSetRevCode = 1;
    int PortFwdByte = 2, PortRevByte = 0;
    bool PreMultOn = false;       // automatic pre-multiplier
    double HWClockFactor = 1;     // pre-multiplier factor
    std::vector<double> SinTable; // sin(2 pi i / SamplesPerPeriod)

    // -- state of the loading
    bool IniComplete = false;        // the file was present and held every required key
    bool KeepInstrumentKind = false; // an instrument menu has just chosen the kind

    // -- found at start-up, read here
    bool BrixPresent = false;
    int PluginAnalyzerCount = 0;
    bool SelectInstrumentVisible = false; // the instrument-selection menu item
    bool BrixMenuVisible = false;         // its Brix item
};

InstrumentSettings& instrumentSettings();

// The instrument kind of a plug-in library stored by its file name ("ZELK=mydev.dll"): the
// plug-in list installs it once the plug-ins are listed; without it no library is found and
// the kind stays.
using PluginKindLookup = int (*)(const std::string& moduleName);
void SetPluginKindLookup(PluginKindLookup lookup);

// Writes "ZELK.ini" in the program folder (folder "" = the program folder). Throws
// SettingsWriteError; the old file stays whole then.
void SaveInstrumentSettings(const std::string& folder = {});
void SaveInstrumentSettings(const InstrumentSettings& s, const std::string& fileName);

// Reads it back and derives the working values; False when the file does not exist. Whether
// it held every required key is IniComplete.
bool LoadInstrumentSettings(const std::string& folder = {});
bool LoadInstrumentSettings(InstrumentSettings& s, const std::string& fileName);

// The values the reader derives (also after a missing file).
void DeriveInstrumentValues(InstrumentSettings& s);

// The capture buffer for the nominal rate: BufferFrames := CurSampleRate x BufferSize rounded
// half to even, SamplesPerBuffer := BufferFrames down to a multiple of 8. A buffer of fewer
// than 8 frames (or beyond the integer range) leaves both as they were.
void SetBufferFrames(InstrumentSettings& s);

// The test set's direction codes and the port bytes sent to the instrument for the two
// directions, from ControlTestSet (the polarity of the direction control, set for
// "forward = low"): codes (1, 0) when set, else (0, 1); each byte 2 - 2 x its code. Whoever
// changes ControlTestSet calls this, or forward and reverse are sent swapped.
void SetTestSetPortBytes(InstrumentSettings& s);

// The keys in writer order, as written ("ZELK=", ...), and the keys the reader searches, in
// its order. For tests and the benchmark.
std::vector<std::string> InstrumentKeysWritten(const InstrumentSettings& s);
std::vector<std::string> InstrumentKeysRead();

} // namespace core
