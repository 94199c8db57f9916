#pragma once
// The simulated instrument's audio: the IF stream that the instrument plays into the sound
// card for an uploaded sweep. Everything here is pure (no audio device): the plan of a
// stream is built from the decoded sweep, the device under test, the error box and the
// switch state, and frames of it are generated on demand, so tests can demodulate the
// stream without PulseAudio.

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_firmware.h"

namespace sim {

using Cx = std::complex<double>;

// S-parameters of a device at one frequency: S11, S21, S12, S22.
using SMatrix = std::array<Cx, 4>;

// The device under test: a word model or a Touchstone table (interpolated linearly, held
// constant outside its range).
// A file's device is kept whole (Ports x Ports, up to three ports) beside the two-port that
// the instrument sees through the connection (ConnectDevice).
struct DeviceUnderTest {
    std::vector<double> Freq; // hertz, ascending; empty for a word model
    std::vector<SMatrix> S;   // what the instrument's ports 1 and 2 see
    SMatrix Fixed{};          // word models
    int Ports = 0;            // of a Touchstone file: 1, 2 or 3; 0 word models
    // s_ij of the file's device at Freq[k]: Full[k][3 * (i - 1) + (j - 1)].
    std::vector<std::array<Cx, 9>> Full;
    SMatrix At(double f) const;
};

// "open", "short", "load", "thru" or a Touchstone file (.s1p/.s2p/.s3p; a one-port file
// describes the same termination on both ports). A two- or three-port file is connected with
// its ports 1 and 2 on the instrument's. False and a message for anything else.
bool LoadDeviceUnderTest(const std::string& source, DeviceUnderTest& dut, std::string& error);
// The same for the text of a Touchstone file of 1, 2 or 3 ports.
bool ParseTouchstone(const std::string& text, int ports, DeviceUnderTest& dut, std::string& error);

// The connection "a,b" (ZELK_SIM_PORTS): device port a on the instrument's port 1, port b on
// its port 2. False for anything else.
bool ParsePortConnection(const std::string& text, int& a, int& b);

// Connects ports a and b of a file's device to the instrument's ports 1 and 2; every other
// port ends in a matched load, so the instrument sees s_aa, s_ba, s_ab, s_bb. Word models and
// one-port files look the same from either side and take any connection of two different
// ports of 1..3. False and a message when the device has no such ports.
bool ConnectDevice(DeviceUnderTest& dut, int a, int b, std::string& error);

// The device of ZELK_SIM_DUT connected as ZELK_SIM_PORTS says (default "1,2"); both are read
// anew at every sweep start.
bool LoadConnectedDevice(DeviceUnderTest& dut, std::string& error);

// The twelve error terms of one frequency.
struct ErrorTerms {
    Cx Ed{0.0}, Es{0.0}, Er{1.0}, El{0.0}, Et{1.0}, Ex{0.0};       // forward
    Cx EdR{0.0}, EsR{0.0}, ErR{1.0}, ElR{0.0}, EtR{1.0}, ExR{0.0}; // reverse
};

// "ideal": no error. "typical": fixed, smooth terms of a real test set (isolation below 1e-6).
ErrorTerms ErrorBoxAt(bool typical, double f);

// The raw ratios the instrument measures for S through the error box: S11m, S21m, S12m, S22m.
SMatrix MeasuredThrough(const ErrorTerms& e, const SMatrix& S);

// Switch state of a partial sweep.
struct SwitchState {
    bool Reflection = true;
    bool Forward = true;
};

// From a switch byte (request 97 or the low byte of request 13): bit 0 the path, bit 1 the
// direction. The polarities of the two controls decide which level means what: bit 0 set is
// reflection with reflectionHigh ("S11 = high"), transmission without ("S11 = low"); bit 1
// set is forward without forwardLow ("forward = high"), reverse with it ("forward = low").
SwitchState SwitchFromByte(int b, bool forwardLow, bool reflectionHigh);

// The same with the polarities the settings word records: bit 2 "forward = low", bit 3
// "S11 = high".
SwitchState SwitchFromWord(int b, uint32_t settingsWord);

// Index into SMatrix of what the measurement channel carries in a switch state.
int MeasuredIndex(const SwitchState& s);

// Settings of the simulated audio stage.
struct AudioConfig {
    double SampleRate = 48000;
    int SamplesPerPeriod = 40;
    int Bits = 16;
    int LOInjection = 1;        // the instrument's injection side
    bool ReferenceLeft = false; // settings word bit 4
    double Amplitude = 0.5;     // reference level, fraction of full scale
    double QuietMs = 50;        // silence before the sync onset
    double TailMs = 200;        // tone after the last point
    bool NoSync = false;        // fault: no sync onset (the stream stays silent)
    bool Clip = false;          // fault: overdriven input, the reference clips
};

// Milliseconds per point of a header: timing code x multiplier / 187.5.
double MsPerPointOf(const DecodedHeader& h);

// One stream: quiet, then from SyncFrame the reference tone, point k's response from
// PointStart[k] on (point 0's before), until EndFrame.
struct StreamPlan {
    AudioConfig Config;
    int64_t SyncFrame = 0;
    std::vector<int64_t> PointStart; // frames after SyncFrame
    std::vector<Cx> Value;           // measurement over reference per point
    int64_t EndFrame = 0;            // absolute frame after which the stream is silent
    // An outside signal instead of the device's response (empty: none): per point its offset
    // against the instrument's TX (Hz) and its phase where the point begins (radians).
    std::vector<double> OffsetHz;
    std::vector<double> PhaseAt;
};

// The plan of a sweep's stream for measured values per point (one per leave time).
StreamPlan BuildStreamPlan(const AudioConfig& config, const std::vector<double>& leaveMs,
                           const std::vector<Cx>& values);

// Replaces the device's response by an outside signal at the reference's level whose phase
// runs on continuously against the reference at 2 pi offsetHz[k] per second while point k
// plays, starting at startPhase.
void AddOutsideSignal(StreamPlan& plan, const std::vector<double>& offsetHz, double startPhase);

// One sample x (in codes of a bits-wide signed sample) stored little-endian, rounded and
// clipped at full scale; 8-bit samples are unsigned (offset 128).
void StoreSample(uint8_t* p, double x, int bits);

// Frames [first, first + count) of the stream, interleaved left/right little-endian at
// config.Bits (8-bit unsigned), into out (count x frame bytes).
void GenerateFrames(const StreamPlan& plan, int64_t first, int count, uint8_t* out);

} // namespace sim
