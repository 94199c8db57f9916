#pragma once
// Sync search and demodulation: from audio frames in a sample ring to one complex amplitude
// per channel and frequency point.
//
// The first group is pure: it works on a view of a byte ring and on explicit parameters, so
// it can be tested and benchmarked without a sweep. The second group are the routines the
// analysis loops call; they read the settings, the sweep's point times and the point
// bookkeeping of the running sweep.
//
// A frame is one left and one right sample, interleaved, little-endian; 8-bit samples are
// unsigned (128 is zero), 16- and 24-bit samples signed. Absolute frame k lies at ring frame
// k mod Frames, so any index from -Frames upward is accepted.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/complex.h"

namespace engine {

// Where the frames of one sound device are: a byte ring that holds Frames frames.
struct SampleRingView {
    const uint8_t* Bytes = nullptr;
    int Bits = 16;      // sample width: 8, 16 or 24
    int64_t Frames = 0; // frames the ring holds
    int FrameBytes() const { return Bits * 2 / 8; }
    bool Usable() const {
        return Bytes != nullptr && Frames > 0 && (Bits == 8 || Bits == 16 || Bits == 24);
    }
};

// Left and right sample of absolute frame index. The view must be usable.
inline void RingSamplePair(const SampleRingView& ring, int64_t index, int& L, int& R) {
    int64_t f = index % ring.Frames;
    if (f < 0) f += ring.Frames;
    const uint8_t* p = ring.Bytes + f * ring.FrameBytes();
    switch (ring.Bits) {
    case 8:
        L = static_cast<int>(p[0]) - 128;
        R = static_cast<int>(p[1]) - 128;
        break;
    case 16:
        L = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        R = static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8)));
        break;
    default: {
        const int32_t l = p[0] | (p[1] << 8) | (p[2] << 16);
        const int32_t r = p[3] | (p[4] << 8) | (p[5] << 16);
        L = (l & 0x800000) ? l - 0x1000000 : l;
        R = (r & 0x800000) ? r - 0x1000000 : r;
        break;
    }
    }
}

// Sync threshold of a sample width: SafeRound(2^(bits-1)) div 10 (12, 3276, 838860).
int SyncThreshold(int bits);

// Overload level of a sample width: Trunc(2^(bits-1) x 0.995) (127, 32604, 8346664).
int OverloadLevelOf(int bits);

// Offset i (0 .. framesInBuffer-2) of the first frame from startSample on whose reference
// sample (left when leftChannel, else right) exceeds the threshold in magnitude; -1 when none
// does or the ring cannot be read. The last frame of the buffer is not examined.
int FindSyncInRing(const SampleRingView& ring, int64_t startSample, int framesInBuffer,
                   bool leftChannel);

// Everything one window's demodulation needs besides the frames.
struct DemodParams {
    int SamplesPerPeriod = 40;        // P
    int PeriodsPerPoint = 5;          // K; the window has P x K frames
    const double* SinTable = nullptr; // P values sin(2 pi k / P)
    int LOInjection = 1;              // +1 or -1
    double Delta = 0;                 // phase drift, radians per counter tick
    int64_t TicksSinceFirstPoint = 0; // point's time stamp minus the first point's
    int OverloadLevel = 32604;
};

// Demodulates the window of P x K frames from absolute frame start into Res (0 left,
// 1 right), referred to the common IF phase origin. Returns true when a sample of the window
// exceeded the overload level in magnitude. An unusable ring, a period below 1 or no sine
// table leaves Res at zero and returns false.
bool DemodulateWindow(const SampleRingView& ring, int64_t start, const DemodParams& p,
                      std::array<core::TComplex, 2>& Res);

// Root-mean-square level of each channel over the same window (imaginary parts 0); returns
// the overload state as DemodulateWindow does.
bool MeasureWindowLevel(const SampleRingView& ring, int64_t start, int windowFrames,
                        int overloadLevel, std::array<core::TComplex, 2>& Res);

// Measurement over reference: Res[1]/Res[0] when leftChannel, else Res[0]/Res[1]. With noRef
// the reference is taken as 1 + 0j.
core::TComplex ChannelRatio(const std::array<core::TComplex, 2>& Res, bool leftChannel, bool noRef);

// The level of the measurement channel: Res[1] when leftChannel, else Res[0].
core::TComplex MeasurementLevel(const std::array<core::TComplex, 2>& Res, bool leftChannel);

// --- The routines of the running sweep (main thread) ---

// Offset of the sync edge within the buffer that begins at absolute frame StartSample of the
// main (auxiliary) device, or -1.
int FindSync(int StartSample);
int FindAuxSync(int StartSample);

// Demodulate the window that begins at absolute frame StartSample for the point in
// CurrentPoint (AuxCurrentPoint). The first overloaded frame of a sweep sets OverloadFlag and
// writes "Overload" ("AuxOverload") to the statistics log.
void DemodulatePoint(int StartSample, std::array<core::TComplex, 2>& Res);
void DemodulateAuxPoint(int StartSample, std::array<core::TComplex, 2>& Res);

// Root-mean-square levels of the same window, with the same overload handling.
void MeasureLevel(int StartSample, std::array<core::TComplex, 2>& Res);
void MeasureAuxLevel(int StartSample, std::array<core::TComplex, 2>& Res);

} // namespace engine
