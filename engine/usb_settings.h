#pragma once
// Instrument settings sent over USB one request at a time (pre-multiplier, RF power, the
// DDS hard reset, the modulation stop, the path switches).

namespace engine {

// Sends the pre-multiplier index DDSPreMultN (request 113) and whether the automatic
// pre-multiplier is on (request 115). Nothing for a negative index. Raises
// EUSBDeviceNotFound when the instrument is closed; a failed transfer ends it.
void SetUSBPreMult();

// The reflection/transmission path switch B (request 97); the debug line is written also
// when the instrument is closed (nothing is sent then).
void SwitchUSBS11S21(int B);
// The test set's switch box B (request 98).
void SetUSBSwitchbox(int B);

// Switches the instrument's RF section off (State 0) or on (1): with the instrument open, off
// first powers the pre-multiplier down (request 113, wValue 255); then the power request
// (96, wValue State) and, switching on with a pre-multiplier index (DDSPreMultN >= 0), the
// pre-multiplier again (113); then 100 ms with messages processed. A closed instrument gets
// nothing (the debug line "Switching USB power" is still written); a failed transfer ends it
// at once, without the wait.
void SwitchUSBPower(int State);

// Hard reset of the instrument's DDS (request 112). Raises EUSBDeviceNotFound when the
// instrument is closed.
void USBHardReset();

// Asks the instrument to stop its modulation (request 145, wValue Mode) and returns its status
// byte: 115 ('s') once the modulation has stopped; 0 when the instrument is closed or the
// transfer failed.
int StopUSBModulation(int Mode);

} // namespace engine
