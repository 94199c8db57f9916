// Sample decoding, ring addressing, the raw-buffer readers and the choice of capture device.
#include "core/instrument_settings.h"
#include "engine/sample_rings.h"
#include "platform/wave_input.h"
#include "platform/wave_input_fake.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using engine::TCapBuffer;

// Eight-bit samples are unsigned around 0x80, so 0x7F is 127 - 128 = -1. The wider ones are
// little-endian two's complement, and 24 bits need their sign extended: 00 00 80 is -8388608, not
// 8388608.
TEST(SampleDecoding, WidthsTable) {
    struct Case {
        std::vector<uint8_t> bytes;
        int bits;
        int value;
    } cases[] = {
        {{0x00}, 8, -128},
        {{0x80}, 8, 0},
        {{0xFF}, 8, 127},
        {{0x7F}, 8, -1},
        {{0x00, 0x80}, 16, -32768},
        {{0xFF, 0x7F}, 16, 32767},
        {{0xFF, 0xFF}, 16, -1},
        {{0x34, 0x12}, 16, 0x1234},
        {{0x00, 0x00, 0x80}, 24, -8388608},
        {{0xFF, 0xFF, 0x7F}, 24, 8388607},
        {{0xFF, 0xFF, 0xFF}, 24, -1},
        {{0x56, 0x34, 0x12}, 24, 0x123456},
        {{0x01, 0x00, 0x00}, 24, 1},
    };
    for (const auto& c : cases) {
        // No row expects 999, so a decoder that reports success without writing is caught.
        int v = 999;
        EXPECT_TRUE(engine::DecodeSample(c.bytes.data(), c.bits, v));
        EXPECT_EQ(v, c.value) << c.bits << " bits";
    }
    // Four bytes are enough for a 32-bit sample, so the refusal comes from the width and not from
    // a lack of data. The output must keep its old value.
    int v = 999;
    const uint8_t four[4] = {1, 2, 3, 4};
    EXPECT_FALSE(engine::DecodeSample(four, 32, v));
    EXPECT_FALSE(engine::DecodeSample(four, 12, v));
    EXPECT_EQ(v, 999);
}

// A ring whose frame f holds left = f and right = -f (16 bits).
TCapBuffer CountingRing(int frames) {
    TCapBuffer ring(static_cast<size_t>(frames) * 4);
    for (int f = 0; f < frames; ++f) {
        // The modulo keeps the value inside 16 bits for rings longer than 32767 frames; at the
        // 12288 frames used here it changes nothing.
        const auto l = static_cast<uint16_t>(static_cast<int16_t>(f % 30000));
        // Going through uint16_t gives the two's complement bytes without shifting a negative
        // number: -1 becomes 0xFFFF, stored as FF FF.
        const auto r = static_cast<uint16_t>(static_cast<int16_t>(-(f % 30000)));
        ring[f * 4] = l & 0xFF;
        ring[f * 4 + 1] = l >> 8;
        ring[f * 4 + 2] = r & 0xFF;
        ring[f * 4 + 3] = r >> 8;
    }
    return ring;
}

// Puts back the global settings and rings that its tests replace. The geometry is 3 buffers of
// 4096 frames, 12288 in all, with 4 bytes a frame in the main ring and 6 in the aux ring. The two
// widths differ so that a reader using the wrong one fails.
class SampleRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = core::instrumentSettings();
        savedRings_ = engine::sampleRings();
        auto& s = core::instrumentSettings();
        s.AudioBuffers = 3;
        s.SamplesPerBuffer = 4096;
        s.Resolution = 16;
        s.AuxResolution = 24;
    }
    void TearDown() override {
        core::instrumentSettings() = saved_;
        engine::sampleRings() = savedRings_;
    }
    core::InstrumentSettings saved_;
    engine::SampleRings savedRings_;
};

TEST_F(SampleRingTest, AbsoluteFramesWrapAroundTheRing) {
    EXPECT_EQ(engine::RingFrames(), 12288);
    engine::sampleRings().MainSampleRing = CountingRing(12288);
    // C++ gives a negative remainder for a negative index, so it has to be lifted by one ring:
    // -12289 % 12288 = -1 becomes 12287. An exact multiple such as -12288 must stay 0 and not
    // become 12288, one past the end.
    struct Case {
        int index;
        int ringFrame;
    } cases[] = {{0, 0},     {4095, 4095}, {4096, 4096}, {12287, 12287}, {12288, 0},
                 {12289, 1}, {-1, 12287},  {-12288, 0},  {24576 + 5, 5}, {-12289, 12287}};
    for (const auto& c : cases) {
        int L = 0, R = 0;
        engine::GetSamplePair(L, R, c.index);
        EXPECT_EQ(L, c.ringFrame % 30000) << c.index;
        EXPECT_EQ(R, -(c.ringFrame % 30000)) << c.index;
        EXPECT_EQ(engine::RingFrame(c.index, 12288), c.ringFrame);
    }
}

TEST_F(SampleRingTest, AuxRingDecodesWithItsOwnWidth) {
    // Aux ring at 24 bits: frame f holds left f * 256 + 1, right -f.
    const int frames = engine::RingFrames();
    TCapBuffer ring(static_cast<size_t>(frames) * 6);
    for (int f = 0; f < frames; ++f) {
        // The constant low byte 1 shows whether all three bytes are read; the largest value, 12287
        // * 256 + 1 = 3145473, still fits a signed 24-bit sample.
        const uint32_t l = static_cast<uint32_t>(f * 256 + 1) & 0xFFFFFF;
        const uint32_t r = static_cast<uint32_t>(-f) & 0xFFFFFF;
        for (int b = 0; b < 3; ++b) {
            ring[f * 6 + b] = (l >> (8 * b)) & 0xFF;
            ring[f * 6 + 3 + b] = (r >> (8 * b)) & 0xFF;
        }
    }
    engine::sampleRings().AuxSampleRing = ring;
    EXPECT_EQ(engine::AuxFrameBytes(), 6);
    EXPECT_EQ(engine::AuxBufferBytes(), 6 * 4096);
    int L = 0, R = 0;
    // Frame 12295 lies one ring further on and reads frame 7.
    engine::GetAuxSamplePair(L, R, 12288 + 7);
    EXPECT_EQ(L, 7 * 256 + 1);
    EXPECT_EQ(R, -7);
    engine::GetAuxSamplePair(L, R, -1);
    EXPECT_EQ(L, 12287 * 256 + 1);
    EXPECT_EQ(R, -12287);
}

TEST_F(SampleRingTest, UnsizedRingOrUndecodedWidthLeavesThePairAlone) {
    // Frame 5 of the counting ring would give 5 and -5, so these values survive only if nothing is
    // written.
    int L = 11, R = 22;
    engine::sampleRings().MainSampleRing.clear(); // not allocated yet
    engine::GetSamplePair(L, R, 5);
    EXPECT_EQ(L, 11);
    EXPECT_EQ(R, 22);
    engine::sampleRings().MainSampleRing = CountingRing(12288);
    core::instrumentSettings().Resolution = 32;
    // Eight bytes a frame make the ring large enough for 32-bit pairs, which leaves the width as
    // the only reason to refuse.
    engine::sampleRings().MainSampleRing.resize(12288 * 8);
    engine::GetSamplePair(L, R, 5);
    EXPECT_EQ(L, 11);
    EXPECT_EQ(R, 22);
}

TEST_F(SampleRingTest, CurrentBufferSampleByChannel) {
    engine::sampleRings().MainSampleRing = CountingRing(12288);
    // Buffer 2 starts at frame 2 * 4096 = 8192, so sample 10 is frame 8202.
    engine::sampleRings().CaptureRingIndex = 2; // frames 8192 ...
    struct Case {
        int channel;
        int value;
    } cases[] = {{1, 8192 + 10}, {0, -(8192 + 10)}, {129, 8192 + 10}, {128, -(8192 + 10)}};
    // The odd channels 1 and 129 read the left sample, the even ones 0 and 128 the right.
    for (const auto& c : cases)
        EXPECT_EQ(engine::GetCurrentBufferSample(10, c.channel), c.value) << c.channel;
    // Unlike GetSamplePair, this reader does not wrap: the index must lie in 0 to 4095. Here 4096
    // would otherwise reach frame 12288, just past the ring.
    EXPECT_THROW(engine::GetCurrentBufferSample(4096, 1), std::out_of_range);
    EXPECT_THROW(engine::GetCurrentBufferSample(-1, 1), std::out_of_range);
}

TEST(BufferReaders, PairAndSampleOfEachWidth) {
    // Two 8-bit frames, (00, FF) and (80, 81), and below them a single 24-bit frame holding both
    // extremes.
    const TCapBuffer b8 = {0x00, 0xFF, 0x80, 0x81};
    const TCapBuffer b24 = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F};
    int L = 0, R = 0;
    engine::GetBufferPair(b8, 1, L, R, 8);
    EXPECT_EQ(L, 0);
    EXPECT_EQ(R, 1);
    engine::GetBufferPair(b24, 0, L, R, 24);
    EXPECT_EQ(L, -8388608);
    EXPECT_EQ(R, 8388607);
    // Channel 1 is the left sample and 0 the right, as in the ring reader.
    EXPECT_EQ(engine::GetBufferSample(b8, 0, 1, 8), -128);
    EXPECT_EQ(engine::GetBufferSample(b8, 0, 0, 8), 127);
    EXPECT_EQ(engine::GetBufferSample(b24, 0, 0, 24), 8388607);
    // A frame beyond a buffer of known length is refused, not read.
    EXPECT_THROW(engine::GetBufferSample(b8, 2, 1, 8), std::out_of_range);
    EXPECT_THROW(engine::GetBufferPair(b24, 1, L, R, 24), std::out_of_range);
    // Widths that are not decoded.
    EXPECT_EQ(engine::GetBufferSample(b24, 0, 1, 32), 0);
    // The two readers treat an undecoded width differently: the single sample comes back as 0,
    // while the pair keeps what the caller had in it.
    L = R = 5;
    engine::GetBufferPair(b24, 0, L, R, 12);
    EXPECT_EQ(L, 5);
    EXPECT_EQ(R, 5);
}

// An exact name wins; otherwise the codecs found, whatever their letter case, fill two slots and
// Which picks one. The name is also an output: it becomes that of the chosen device, or empty with
// a result of -1 if there is none.
TEST(FindCaptureDevice, ExactNameThenCodecSlots) {
    const std::vector<std::string> none;
    const std::vector<std::string> one = {"Monitor of Built-in", "USB Audio CODEC "};
    const std::vector<std::string> three = {"USB Audio CODEC ", "Mic", "2- USB AUDIO codec",
                                            "3- usb audio codec"};
    struct Case {
        const std::vector<std::string>* names;
        std::string name;
        int which;
        int result;
        std::string nameAfter;
    } cases[] = {
        {&none, "USB Audio CODEC ", 1, -1, ""},
        {&one, "Other", 2, 1, "USB Audio CODEC "}, // no second codec: the first
        {&one, "Monitor of Built-in", 1, 0, "Monitor of Built-in"},
        {&one, "monitor of built-in", 1, 1, "USB Audio CODEC "}, // exact is case-sensitive
        {&three, "Mic", 2, 1, "Mic"},
        // The third codec replaces the first slot; the second stays.
        {&three, "x", 1, 3, "3- usb audio codec"},
        {&three, "x", 2, 2, "2- USB AUDIO codec"},
    };
    for (const auto& c : cases) {
        // A copy, because the call overwrites the name and the failure messages still need the one
        // asked for.
        std::string name = c.name;
        EXPECT_EQ(engine::FindCaptureDevice(*c.names, name, c.which), c.result) << c.name;
        EXPECT_EQ(name, c.nameAfter) << c.name;
    }
    // A later device of the exact name wins.
    const std::vector<std::string> twice = {"A", "B", "A"};
    std::string a = "A";
    EXPECT_EQ(engine::FindCaptureDevice(twice, a, 1), 2);
    // Without an exact match, Which must be 1 or 2.
    std::string x = "x";
    EXPECT_THROW(engine::FindCaptureDevice(one, x, 3), std::out_of_range);
    // The exact match settles the result before Which matters, so even 0 is accepted here.
    std::string exact = "USB Audio CODEC ";
    EXPECT_EQ(engine::FindCaptureDevice(one, exact, 0), 1);
}

TEST(FindCaptureDevice, SystemDevicesAndMixerList) {
    platform::FakeWaveInput fake(
        {{"Built-in Mic"}, {"USB Audio CODEC "}, {"USB Audio CODEC  (2)"}});
    // SetWaveInput returns the input it replaces, kept here to be put back at the end.
    platform::WaveInput* before = platform::SetWaveInput(&fake);
    // Matches no device, so Which decides: the second codec is device 2 in the list.
    std::string name = "nothing";
    EXPECT_EQ(engine::FindCaptureDevice(name, 2), 2);
    EXPECT_EQ(name, "USB Audio CODEC  (2)");
    EXPECT_EQ(engine::ListMixers(), 3);
    EXPECT_EQ(engine::mixerList().NumSoundDevices, 3);
    EXPECT_EQ(
        engine::mixerList().SoundDeviceNames,
        (std::vector<std::string>{"Built-in Mic", "USB Audio CODEC ", "USB Audio CODEC  (2)"}));
    // The fake is a local object, so the global pointer must stop referring to it before the test
    // returns. The EXPECT checks above do not leave early, so this line is reached even when they
    // fail.
    platform::SetWaveInput(before);
}

} // namespace
