#pragma once
// The measurement masks of a run and the direction and path switching between its partial
// sweeps. The routines on the shared state are declared with the sweep controller
// (engine/sweep_control.h); the decisions themselves are pure and live here.

#include <array>
#include <cstdint>

namespace engine {

// Everything NeededMeasurements decides on.
struct MaskInputs {
    int InstrumentKind = 2; // -999..-2 plug-in, -1 Brix hardware, 0..999 own instrument
    int ZELK_Mode = 0;
    bool BrixRFIV = false;
    int EnfSweep = 0;
    std::array<bool, 7> TraceEnabled{};    // trace 1..6
    std::array<int, 7> TraceType{};        // source block of each trace
    std::array<int, 7> TimeDomainSource{}; // 0 S21, 1 S11, 2 S12, 3 S22 (other: none)
    int CalOptDisplay = 0;
    bool TwoPortCalReady = false;
    int CalDirection = 0;
    // The analyzer's test set switches the direction by itself.
    bool PluginTestSetAuto = false;  // plug-in bytes 157 and 158
    bool PluginTransmission = false; // byte 154
    bool PluginReflection = false;   // byte 155
    bool BrixTestBoxAuto = false;    // SParTestbox and brix_TestBoxAuto
    bool OwnTestSetAuto = false;     // TestSetAvailable and TestSetAuto
    int FreqMeterSource = -1;        // the frequency meter's source item, -1 panel hidden
};

// The mask of the run; measureKinds gets 2 for a reflection and 1 for a transmission.
int NeededMeasurementsFor(const MaskInputs& in, int& measureKinds);

// The switch bits of the instrument.
struct SwitchBits {
    bool ReflSwitchBit = true;
    bool TransSwitchBit = false;
    int PortFwdByte = 2;
    int PortRevByte = 0;
};

// USBStartParam for mask (1..15; other masks leave word as it is) with or without the
// auxiliary device: only the path and direction bits of both bytes change.
uint16_t SwitchWordFor(int mask, bool aux, uint16_t word, const SwitchBits& bits);

// The bits MarkMeasurementsDone takes off for a remaining mask: its lowest bit, widened to
// the whole direction when one sweep delivers both readings. 0 for an empty mask.
int MeasurementsDoneBy(int remainingMask, bool bothReadings);

// The direction the next partial sweep needs: +1 forward, -1 reverse, 0 stay. reverse: the
// current direction is reverse.
int NextDirection(int remainingMask, int initialMask, bool reverse);

} // namespace engine
