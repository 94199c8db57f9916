#pragma once
// Control of the instrument's two DDS and its reflection/transmission switch through the
// parallel port (older editions), and through the USB layer for the USB instrument.

namespace engine {

// The port-access driver could be started (identification copies it into LPTDriverOK).
bool PortDriverStarted();

// Applies the reflection/transmission switch: over USB request 97, over the parallel port by
// re-loading both chips with the switch bit in the port byte.
void SetS11S21Switch();

} // namespace engine
