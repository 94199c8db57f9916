#pragma once
// Instrument settings sent over USB one request at a time (pre-multiplier, ...).

namespace engine {

// Sends the pre-multiplier index DDSPreMultN (request 113) and whether the automatic
// pre-multiplier is on (request 115). Nothing for a negative index. Raises
// EUSBDeviceNotFound when the instrument is closed; a failed transfer ends it.
void SetUSBPreMult();

} // namespace engine
