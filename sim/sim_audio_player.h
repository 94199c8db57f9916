#pragma once
// The simulated instrument's audio output: plays the IF stream of the uploaded sweep into a
// PulseAudio sink in real time, from the sweep-start request on.

#include "sim/sim_audio_stream.h"
#include "sim/sim_firmware.h"

namespace sim {

// The firmware's sweep-audio hook: a start parameter >= 0 (request 13) starts the sweep's
// audio, replacing a stream still playing; -1 (request 14) stops it.
void SweepAudioHook(const FirmwareState& fw, int startParameter);

// Stops every stream and waits for the players (reset and unload).
void StopSweepAudio();

// The settings of the audio stage from the environment and the firmware's settings word.
AudioConfig AudioConfigFromEnvironment(uint32_t settingsWord);

// Builds the main (aux = false) or auxiliary stream of the firmware's uploaded sweep for a
// start parameter. False with a message when the sweep or the device under test cannot be
// used.
bool BuildSweepStream(const FirmwareState& fw, int startParameter, bool aux, StreamPlan& plan,
                      std::string& error);

} // namespace sim
