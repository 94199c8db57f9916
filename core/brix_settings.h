#pragma once
// "BRIX.ini": the settings of the Brix analyzer hardware (interface, clock, detectors, test
// box and switches, sweep options, transverter mapping, master-calibration file).

#include <cstdint>
#include <string>

namespace core {

inline constexpr const char* kBrixSettingsFileName = "BRIX.ini";

struct BrixSettings {
    int Interface = 0;        // 0 parallel port, otherwise the USB interface library
    int LPTAddress = 0x378;   // parallel-port base address
    double Clock = 156.25;    // DDS clock in MHz
    int ThruDetF = 2;         // detector of the thru path, forward
    int ThruDetB = 1;         // detector of the thru path, reverse
    bool SParTestbox = false; // an S-parameter / RF-IV test box is fitted
    bool SBoxPolarity = true; // test-box switch control: true inverted, false normal
    int SBoxDelay = 100;      // test-box switching delay in ms
    bool TestBoxAuto = false; // the test box switches the direction automatically
    bool RFIV = false;        // the test box is used in its RF-IV configuration
    int SwitchNum = 1;        // switch that drives the test box
    int OpMode = 0;           // operating mode (kept for the hardware, not used elsewhere)
    int Average = 1;          // readings averaged per point
    uint8_t ADCRate = 1;      // ADC conversion-rate setting
    int DUTSettling = 1;      // settling time of the device under test per point
    int FFT = 1;              // FFT setting of the sweep dialog
    int Harmonic = 1;         // harmonic used for the measurement
    double FScale = 1.0;      // transverter mapping f(TX) = f(x-axis) * FScale + FOffset
    double FOffset = 0.0;     // in Hz ("fOffset=" holds MHz)
    uint8_t ExpADCs = 3;      // detectors expected: bit 0 detector 1, bit 1 detector 2
    double VNAMinTime = 0.0;  // minimum settling time in ms ("VNA_MinTime=" holds µs)
    std::string MasterCalFile = "BRIX_Mastercal.cal";
    int AltSwitch = 0; // alternative switch setting
};

// The Brix settings in use (written by LoadBrixSettings and the Brix set-up dialogs).
BrixSettings& brixSettings();

// Reads "BRIX.ini" from the program folder into brixSettings() and sets IniComplete (of the
// instrument settings), which is also the result: True only when the file exists and holds
// every key with a usable value. A missing key, or a port address, "ADC_Rate=" or "ExpADCs="
// value that is malformed or out of range, keeps that setting as it was.
bool LoadBrixSettings();

// Writes "BRIX.ini" in the program folder. Throws core::SettingsWriteError when it cannot be
// written; the old file then stays whole.
void SaveBrixSettings();

// The master-calibration file of the Brix hardware ("MasterCalFile=").
std::string BrixMasterCalFile();

} // namespace core
