#pragma once
// PulseAudio's side of the wave input: the sample specification that a wave format records
// with. Stereo uses the channel map front left, front right.

#include "platform/wave_input.h"

#include <pulse/channelmap.h>
#include <pulse/sample.h>

namespace platform {

// False when the format cannot be recorded (a width other than 8, 16, 24 or 32 bits, or a
// channel count or rate outside PulseAudio's range).
bool WaveSampleSpec(const WaveFormat& format, pa_sample_spec& spec, pa_channel_map& map);

} // namespace platform
