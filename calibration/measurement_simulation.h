#pragma once
// The measurement simulation of the kit dialog: the raw ratios that the analyzer with the
// present error terms would measure on a device given by four expressions in f and w, which
// the full two-port correction then turns back into the device.
//
// Every term comes from where the full correction takes it (CalTermSource): the reflection
// terms, source match, load match (thru match through the thru standard) and thru of each
// path, so current and master terms mix as they do in the correction. Isolation is not
// simulated.

#include <array>
#include <string>

#include "calibration/kit_expressions.h"
#include "core/complex.h"
#include "core/complex_parser.h"

namespace core {
class CommonSettings;
} // namespace core

namespace calibration {

// The four device expressions ("Sim11=", "Sim21=", "Sim12=", "Sim22=" of the common settings).
struct KitSimulationSettings {
    std::string Sim11 = "0";
    std::string Sim21 = "1";
    std::string Sim12 = "1";
    std::string Sim22 = "0";
};
KitSimulationSettings& kitSimulation();
void RegisterKitSimulationSettings(core::CommonSettings& c);

// Device slots of the simulation evaluator.
enum SimSlot { kSimS11 = 0, kSimS21 = 1, kSimS12 = 2, kSimS22 = 3 };

// The device: an evaluator of its own with the variables "f" and "w" only.
class SimulationDevice {
public:
    SimulationDevice();
    KitCompileResult Compile(int slot, const std::string& text);
    // The value of a compiled slot at frequency f (Hz); a fault raises core::FpError, other
    // evaluation errors core::ParserError.
    core::TComplex Evaluate(int slot, double f);

private:
    core::TComplexParser parser_;
    core::TComplexArray values_;
};

// One device point.
struct DevicePoint {
    core::TComplex S11, S21, S12, S22;
};

// The raw ratios S21m, S11m, S12m, S22m (RawData order) that point i of the shared grid
// measures for device d, with the terms of CalTermSource (SelectCalTermSources run before).
std::array<core::TComplex, 4> SimulatedRawPoint(int i, const DevicePoint& d);

// Evaluates the device at every frequency of the grid (Freq) and writes the simulated raw
// data of all four paths into RawData. An evaluation error is raised before RawData changes.
void SimulateTwoPortMeasurement(SimulationDevice& device);

} // namespace calibration
