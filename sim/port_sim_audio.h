#pragma once
// The parallel-port instrument's audio: the IF that its mixers put out, rendered from the
// port model's update log. Pure (no clock, no audio device): the render thread of the port
// library feeds it the strobes as they happen and plays what it renders; tests feed it a log.
//
// Between two update edges both DDS chips run at the frequencies the last edge made active.
// Both channels carry the difference tone |f_LO - f_TX| (DDS 1 is the LO, DDS 2 the TX),
// phase-continuous across edges as the chips' phase accumulators are; the tone is silent while
// it lies outside the audio band (below kAudioLowHz or at half the frame rate and above, as
// with the IF parked 128 kHz away before the sync). The reference channel carries the tone
// itself, the measurement channel the tone weighted by the device under test at f_TX seen
// through the error box, for the path that data bit 4 selects and the direction that bit 0 of
// the control register selects. With the LO above the TX the IF carries the conjugate phase.

#include <cstdint>
#include <deque>

#include "sim/port_sim_model.h"
#include "sim/sim_audio_stream.h"

namespace sim {

inline constexpr double kAudioLowHz = 20.0;

struct PortAudioConfig {
    double SampleRate = 48000;
    int Bits = 16;
    double Amplitude = 0.5;      // reference level, fraction of full scale
    bool ReferenceLeft = false;  // the reference on the left channel
    bool ReflectionHigh = false; // data bit 4 set selects reflection ("S11 = high")
    int ForwardLevel = 0;        // level of control-register bit 0 that selects forward
    bool ExternalBridge = false; // an outside bridge: the two paths carry each other's parameter
    bool TypicalErrorBox = false;
};

// The S-parameter index (sim_audio_stream's SMatrix order) that the measurement channel carries
// for a data register and a control register.
int PortMeasuredIndex(const PortAudioConfig& config, uint8_t data, uint8_t control);

class PortAudioRenderer {
public:
    // Frame n lies at counter time originTicks + n x 1e9 / SampleRate (ns).
    PortAudioRenderer(const PortAudioConfig& config, DeviceUnderTest dut, int64_t originTicks);

    // The next update edge; edges come in time order.
    void Add(const PortStrobe& strobe);
    // The next count frames, interleaved left/right little-endian at config.Bits (8-bit
    // unsigned), into out (count x frame bytes).
    void Render(int count, uint8_t* out);
    // The frame that Render produces next.
    int64_t NextFrame() const { return next_; }
    // Counter time of a frame.
    int64_t TicksOfFrame(int64_t frame) const;
    int FrameBytes() const { return config_.Bits / 8 * 2; }

private:
    void Apply(const PortStrobe& s);

    PortAudioConfig config_;
    DeviceUnderTest dut_;
    int64_t origin_;
    int64_t next_ = 0;
    std::deque<PortStrobe> pending_;
    bool audible_ = false;
    double step_ = 0;  // IF phase per frame, radians
    double phase_ = 0; // IF phase of the next frame
    Cx value_{0.0};    // measurement over reference
};

} // namespace sim
