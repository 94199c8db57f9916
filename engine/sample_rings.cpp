/*
 * Turns raw capture bytes into left and right sample values and matches sound devices by name.
 * Absolute frame numbers are mapped into a ring by modulo, while the buffer functions count frames
 * from the buffer's start. The settings are read anew on each call, so bit width, samples per
 * buffer and ring count must still match the layout the rings were filled with. The ring state and
 * the mixer list are single shared objects.
 */
#include "engine/sample_rings.h"

#include "core/instrument_settings.h"
#include "platform/wave_input.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace engine {

SampleRings& sampleRings() {
    static SampleRings rings;
    return rings;
}

MixerList& mixerList() {
    static MixerList list;
    return list;
}

int RingFrames() {
    const auto& s = core::instrumentSettings();
    // This count is the modulus of the ring mapping: 8 buffers of 1024 frames give 8192, and
    // absolute frame 8200 lands on ring frame 8. A positive RingBuffers takes precedence, so the
    // ring vectors must be sized with it too; a ring that is too short makes the pair getters
    // leave L and R unchanged.
    const int buffers = sampleRings().RingBuffers > 0 ? sampleRings().RingBuffers : s.AudioBuffers;
    return buffers * s.SamplesPerBuffer;
}

int MainFrameBytes() {
    return FrameBytesOf(core::instrumentSettings().Resolution);
}
int AuxFrameBytes() {
    return FrameBytesOf(core::instrumentSettings().AuxResolution);
}
int MainBufferBytes() {
    return MainFrameBytes() * core::instrumentSettings().SamplesPerBuffer;
}
int AuxBufferBytes() {
    return AuxFrameBytes() * core::instrumentSettings().SamplesPerBuffer;
}

void GetSamplePair(int& L, int& R, int Index) {
    GetRingPair(sampleRings().MainSampleRing, RingFrames(), core::instrumentSettings().Resolution,
                L, R, Index);
}

void GetAuxSamplePair(int& L, int& R, int Index) {
    GetRingPair(sampleRings().AuxSampleRing, RingFrames(), core::instrumentSettings().AuxResolution,
                L, R, Index);
}

namespace {

// Byte offset of the chosen sample of a frame: the left sample for channel 1 (low seven bits),
// the right one otherwise.
size_t SampleOffset(int frame, int channel, int bits) {
    // At 24 bits a frame has 6 bytes, so the right sample of frame 10 starts at byte 63. Masking
    // off the top bit makes channel 0x81 select the left sample just as 1 does.
    const int frameBytes = FrameBytesOf(bits);
    const bool left = (channel & 0x7F) == 1;
    return static_cast<size_t>(frame) * frameBytes + (left ? 0 : frameBytes / 2);
}

bool WidthDecoded(int bits) {
    return bits == 8 || bits == 16 || bits == 24;
}

void CheckFrame(size_t bufferBytes, int frame, int bits) {
    const int frameBytes = FrameBytesOf(bits);
    // The whole frame must fit: a 4096-byte buffer at 16 bits accepts frame 1023 and throws for
    // 1024.
    if (frame < 0 || static_cast<size_t>(frame + 1) * static_cast<size_t>(frameBytes) > bufferBytes)
        throw std::out_of_range("Range check error");
}

} // namespace

int GetBufferSample(const uint8_t* Buffer, int Frame, int Channel, int Bits) {
    int value = 0;
    if (!Buffer || !WidthDecoded(Bits)) return 0;
    DecodeSample(Buffer + SampleOffset(Frame, Channel, Bits), Bits, value);
    return value;
}

int GetBufferSample(const TCapBuffer& Buffer, int Frame, int Channel, int Bits) {
    // The width test comes first, so an undecodable width yields 0 without a throw even when the
    // frame is out of range.
    if (!WidthDecoded(Bits)) return 0;
    CheckFrame(Buffer.size(), Frame, Bits);
    return GetBufferSample(Buffer.data(), Frame, Channel, Bits);
}

void GetBufferPair(const uint8_t* Buffer, int Frame, int& L, int& R, int Bits) {
    if (!Buffer || !WidthDecoded(Bits)) return;
    const uint8_t* p = Buffer + static_cast<size_t>(Frame) * FrameBytesOf(Bits);
    DecodeSample(p, Bits, L);
    DecodeSample(p + FrameBytesOf(Bits) / 2, Bits, R);
}

void GetBufferPair(const TCapBuffer& Buffer, int Frame, int& L, int& R, int Bits) {
    if (!WidthDecoded(Bits)) return;
    CheckFrame(Buffer.size(), Frame, Bits);
    GetBufferPair(Buffer.data(), Frame, L, R, Bits);
}

int GetCurrentBufferSample(int Index, int Channel) {
    const auto& s = core::instrumentSettings();
    const int bits = s.Resolution;
    if (!WidthDecoded(bits)) return 0;
    const int frames = s.SamplesPerBuffer;
    if (Index < 0 || Index >= frames) throw std::out_of_range("Range check error");
    const auto& rings = sampleRings();
    const size_t bufferBytes = static_cast<size_t>(frames) * FrameBytesOf(bits);
    // A negative ring index counts as slot 0. With 1024 frames of 4 bytes, slot 3 starts at byte
    // 12288, and the test below needs the whole buffer to lie in the ring, not just the requested
    // frame.
    const size_t start = static_cast<size_t>(std::max(0, rings.CaptureRingIndex)) * bufferBytes;
    if (start + bufferBytes > rings.MainSampleRing.size())
        throw std::out_of_range("Range check error");
    return GetBufferSample(rings.MainSampleRing.data() + start, Index, Channel, bits);
}

int FindCaptureDevice(const std::vector<std::string>& names, std::string& DeviceName, int Which) {
    int exact = -1;
    int slot[3] = {-1, -1, -1};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name == DeviceName) exact = static_cast<int>(i);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find("usb audio codec") != std::string::npos) {
            if (slot[1] < 0)
                slot[1] = static_cast<int>(i);
            else if (slot[2] < 0)
                slot[2] = static_cast<int>(i);
            else
                slot[1] = static_cast<int>(i);
        }
    }
    // An exact match returns before Which is checked, so an invalid Which throws only when the
    // name is not found.
    if (exact >= 0) return exact;
    if (Which != 1 && Which != 2) throw std::out_of_range("Range check error");
    int chosen = slot[Which] >= 0 ? slot[Which] : slot[1];
    DeviceName = chosen >= 0 ? names[static_cast<size_t>(chosen)] : std::string();
    return chosen;
}

int FindCaptureDevice(std::string& DeviceName, int Which) {
    return FindCaptureDevice(platform::waveInput().DeviceNames(), DeviceName, Which);
}

int ListMixers() {
    auto& list = mixerList();
    list.SoundDeviceNames = platform::waveInput().DeviceNames();
    list.NumSoundDevices = static_cast<uint16_t>(list.SoundDeviceNames.size());
    return list.NumSoundDevices;
}

} // namespace engine
