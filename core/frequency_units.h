#pragma once
// The frequency units chosen for the frequency texts: index 0..3 into FreqUnitNames and
// UnitFactor (core/readout_texts.h). Settings "fUnit=", "cUnit=", "sUnit=" of the common
// settings file; the frequency-axis dialog changes them.

namespace core {

struct FrequencyUnits {
    int fUnit = 2; // start and stop texts, and the frequency column of the data files
    int cUnit = 2; // centre text and cursor readout
    int sUnit = 2; // span text and sweep settings
};

FrequencyUnits& frequencyUnits();

} // namespace core
