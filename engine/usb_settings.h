#pragma once
// Instrument settings sent over USB one request at a time (pre-multiplier, ...).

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

} // namespace engine
