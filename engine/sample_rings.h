#pragma once
// The sample rings of the two sound devices, the decoding of raw capture samples, and the two
// device routines of the measurement engine: choosing a capture device by name and listing
// the system's mixers.
//
// A frame is one left and one right sample, interleaved, little-endian. Absolute frame k of a
// device (frames since its capture start) lies at ring frame k mod (AudioBuffers x
// SamplesPerBuffer). The rings are written and read by the main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// A capture ring, or one posted capture buffer.
using TCapBuffer = std::vector<uint8_t>;

struct SampleRings {
    TCapBuffer MainSampleRing; // AudioBuffers x BufferBytes bytes, sized at sweep start
    TCapBuffer AuxSampleRing;  // AudioBuffers x AuxBufferBytes bytes
    // Buffers each ring holds; 0 means AudioBuffers. The sweep start widens the rings so
    // that the longest point window and one buffer fit.
    int RingBuffers = 0;
    int CaptureRingIndex = 0; // ring slot of the main buffer being handled
    int AuxRingIndex = 0;
    int SamplesReceived = 0; // frames received in this sweep
    int AuxSamplesReceived = 0;
};

SampleRings& sampleRings();

// What ListMixers found: the count and the product name of each mixer (index = mixer number).
struct MixerList {
    uint16_t NumSoundDevices = 0;
    std::vector<std::string> SoundDeviceNames;
};

MixerList& mixerList();

// ---- decoding ----

// Decodes one sample of width bits (8 unsigned, 16 and 24 signed little-endian) at p into
// value. False, and value unchanged, for any other width.
inline bool DecodeSample(const uint8_t* p, int bits, int& value) {
    switch (bits) {
    case 8:
        value = static_cast<int>(p[0]) - 128;
        return true;
    case 16:
        value = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        return true;
    case 24: {
        const uint32_t raw = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                             (static_cast<uint32_t>(p[2]) << 16);
        // Two's complement over 24 bits: the top byte's sign bit makes the value negative.
        value = static_cast<int>(raw ^ 0x800000u) - 0x800000;
        return true;
    }
    default:
        return false;
    }
}

// Bytes of one stereo frame of width bits (bits x 2 div 8).
inline int FrameBytesOf(int bits) {
    return bits * 2 / 8;
}

// Ring frame of absolute frame index in a ring of totalFrames frames; every index, negative
// ones included, lands inside the ring.
inline int RingFrame(int64_t index, int totalFrames) {
    if (totalFrames <= 0) return 0;
    const int64_t r = index % totalFrames;
    return static_cast<int>(r < 0 ? r + totalFrames : r);
}

// Frames in each ring: RingBuffers (AudioBuffers when 0) x SamplesPerBuffer.
int RingFrames();

// Bytes of a frame of the main and the auxiliary device (Resolution and AuxResolution).
int MainFrameBytes();
int AuxFrameBytes();
// Bytes of one capture buffer of each device (frame bytes x SamplesPerBuffer).
int MainBufferBytes();
int AuxBufferBytes();

// Decodes absolute frame index of ring (totalFrames frames of width bits) into L and R. L and
// R stay unchanged for a width outside 8, 16, 24 or a ring shorter than its frame count.
inline void GetRingPair(const TCapBuffer& ring, int totalFrames, int bits, int& L, int& R,
                        int64_t index) {
    const int frameBytes = FrameBytesOf(bits);
    if (frameBytes <= 0 || totalFrames <= 0 ||
        ring.size() < static_cast<size_t>(totalFrames) * static_cast<size_t>(frameBytes))
        return;
    const uint8_t* p =
        ring.data() + static_cast<size_t>(RingFrame(index, totalFrames)) * frameBytes;
    int l = 0, r = 0;
    if (!DecodeSample(p, bits, l) || !DecodeSample(p + frameBytes / 2, bits, r)) return;
    L = l;
    R = r;
}

// Absolute frame Index of MainSampleRing, decoded with Resolution.
void GetSamplePair(int& L, int& R, int Index);
// Absolute frame Index of AuxSampleRing, decoded with AuxResolution.
void GetAuxSamplePair(int& L, int& R, int Index);

// One sample of frame Index of the newest main buffer (ring slot CaptureRingIndex), decoded
// with Resolution. Channel: of its low seven bits, 1 is the left (first) sample, anything else
// the right one. An index outside the buffer throws std::out_of_range.
int GetCurrentBufferSample(int Index, int Channel);

// ---- raw buffers, as posted by a capture thread ----

// Sample of frame Frame, width Bits, channel as above. 0 for a width that is not decoded.
// The frame must lie inside the buffer; the caller knows its length.
int GetBufferSample(const uint8_t* Buffer, int Frame, int Channel, int Bits);
// The same on a buffer of known length: a frame outside it throws std::out_of_range.
int GetBufferSample(const TCapBuffer& Buffer, int Frame, int Channel, int Bits);

// Left and right sample of frame Frame (no channel swap); unchanged for a width not decoded.
void GetBufferPair(const uint8_t* Buffer, int Frame, int& L, int& R, int Bits);
void GetBufferPair(const TCapBuffer& Buffer, int Frame, int& L, int& R, int Bits);

// ---- devices ----

// Chooses a capture device among names (device i = names[i]): an exact, case-sensitive match
// of DeviceName wins (the last one of that name), and DeviceName stays. Otherwise Which (1 or
// 2; anything else throws std::out_of_range) selects the first or second device whose name
// contains "usb audio codec" in any case, DeviceName becomes its name; with no second codec
// the first one is taken; with none the result is -1 and DeviceName empty.
int FindCaptureDevice(const std::vector<std::string>& names, std::string& DeviceName, int Which);

// The same over the system's capture devices.
int FindCaptureDevice(std::string& DeviceName, int Which);

// Lists the system's mixers (on Linux the capture sources) into mixerList(); the count.
int ListMixers();

} // namespace engine
