/*
 * Turns update edges into interleaved two-channel samples of the IF tone. Add queues edges, and
 * Render steps through the frames, handing each edge that has fallen due to Apply, which sets the
 * phase step, audibility and complex weight that hold until the next one. Frame counter and phase
 * carry over between Render calls, so an edge added late acts from the next frame rendered, not
 * backwards.
 */
#include "sim/port_sim_audio.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace sim {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

int PortMeasuredIndex(const PortAudioConfig& config, uint8_t data, uint8_t control) {
    const int path = (data & 0x10) != 0 ? 1 : 0;
    // SwitchFromByte's direction bit means forward when set; here the configured level does.
    const int forward = (control & 1) == config.ForwardLevel ? 2 : 0;
    SwitchState sw = SwitchFromByte(path | forward, false, config.ReflectionHigh);
    if (config.ExternalBridge) sw.Reflection = !sw.Reflection;
    return MeasuredIndex(sw);
}

PortAudioRenderer::PortAudioRenderer(const PortAudioConfig& config, DeviceUnderTest dut,
                                     int64_t originTicks)
    : config_(config), dut_(std::move(dut)), origin_(originTicks) {}

void PortAudioRenderer::Add(const PortStrobe& strobe) {
    pending_.push_back(strobe);
}

int64_t PortAudioRenderer::TicksOfFrame(int64_t frame) const {
    // Computed from the frame number rather than summed, so rounding does not build up: at 48000
    // Hz frame 1 lies 20833 ns after the origin and frame 3 exactly 62500.
    return origin_ + static_cast<int64_t>(
                         std::llround(static_cast<double>(frame) * 1e9 / config_.SampleRate));
}

void PortAudioRenderer::Apply(const PortStrobe& s) {
    const double lo = s.Freq1, tx = s.Freq2;
    const double f = std::abs(lo - tx);
    audible_ = f >= kAudioLowHz && f < config_.SampleRate / 2;
    step_ = kTwoPi * f / config_.SampleRate;
    const int index = PortMeasuredIndex(config_, s.Data, s.ControlReg);
    value_ = MeasuredThrough(ErrorBoxAt(config_.TypicalErrorBox, tx),
                             dut_.At(tx))[static_cast<size_t>(index)];
    // The phase only runs forwards because f is an absolute value, so the sign of the difference
    // has to go into the weight.
    if (lo > tx) value_ = std::conj(value_);
}

void PortAudioRenderer::Render(int count, uint8_t* out) {
    const int bytes = config_.Bits / 8;
    const double amplitude = config_.Amplitude * std::ldexp(1.0, config_.Bits - 1);
    for (int n = 0; n < count; ++n, ++next_) {
        const int64_t t = TicksOfFrame(next_);
        // Edges due before the same frame are all applied and the last one wins.
        while (!pending_.empty() && pending_.front().Ticks <= t) {
            Apply(pending_.front());
            pending_.pop_front();
        }
        double ref = 0, meas = 0;
        if (audible_) {
            const double c = std::cos(phase_), s = std::sin(phase_);
            ref = amplitude * c;
            meas = amplitude * (value_.real() * c - value_.imag() * s);
        }
        // The mixers run on between edges whether the tone is heard or not.
        phase_ = std::fmod(phase_ + step_, kTwoPi);
        uint8_t* frame = out + static_cast<size_t>(n) * 2 * static_cast<size_t>(bytes);
        StoreSample(frame, config_.ReferenceLeft ? ref : meas, config_.Bits);
        StoreSample(frame + bytes, config_.ReferenceLeft ? meas : ref, config_.Bits);
    }
}

} // namespace sim
