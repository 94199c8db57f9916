#pragma once
// Reception of the capture buffers on the main thread: the instrument's start once audio
// flows on every recording device, the sample rings, the sync search with its fallbacks, the
// analysis, the overload and grid-change aborts, the end of each device's audio and the one
// sweep-done message per sweep. The handlers are declared with the sweep controller
// (engine/sweep_control.h).

#include <cstdint>
#include <string>

namespace engine {

// The status text of a sweep ended because the capture layer lost recorded audio.
inline constexpr const char* kAudioBufferLostText = "Audio buffer lost, sweep aborted!";

// One line of a raw-sample debug file: the time in seconds of frame (frames since the first
// buffer of the sweep at sampleRate), the left and the right sample.
std::string DebugSampleLine(int64_t frame, double sampleRate, int left, int right);

} // namespace engine
