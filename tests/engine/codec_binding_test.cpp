// The program's binding of Sonvar: the level arithmetic, the binding without the library,
// with an incomplete one, with a stand-in that records every call, and with the real library
// against a private PulseAudio daemon.
#include "engine/codec_binding.h"
#include "tests/support/private_pulse.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>

namespace {

const std::string kFullFake = ZELK_BUILD_DIR "/fakes/full/Sonvar.so";
const std::string kPartialFake = ZELK_BUILD_DIR "/fakes/partial/Sonvar.so";
const std::string kSonvar = ZELK_BUILD_DIR "/Sonvar.so";

// ---- arithmetic ----

TEST(CodecLevels, PercentMapsLogarithmicallyOntoTheRange) {
    struct Case {
        float min, max;
        int percent;
        float level;
        float tolerance;
    };
    // The levels follow min + (max - min) * log10(percent) / 2. For 50 % of -12..30 that is -12 +
    // 42 * 1.699 / 2 = 23.68, and for 200 % of -60..0 it is -60 + 60 * 2.301 / 2 = 9.03, since
    // nothing caps the upper side.
    const Case cases[] = {
        {-46.5f, 0.0f, 10, -23.25f, 1e-5f}, // 10 % is the middle of the dB range
        {-46.5f, 0.0f, 100, 0.0f, 0.0f},      {-46.5f, 0.0f, 1, -46.5f, 0.0f},
        {-46.5f, 0.0f, 0, -46.5f, 0.0f}, // 0 and below count as 1 %
        {-46.5f, 0.0f, -7, -46.5f, 0.0f},     {-12.0f, 30.0f, 50, 23.68f, 0.005f},
        {-12.0f, 30.0f, 100, 30.0f, 0.0f},    {-60.0f, 0.0f, 10, -30.0f, 1e-5f},
        {-60.0f, 0.0f, 200, 9.0309f, 0.001f}, // beyond 100 % lies beyond the maximum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " " +
                     std::to_string(c.percent));
        const float level = engine::CodecLevelForPercent(c.min, c.max, c.percent);
        // The zero-tolerance rows are the ends of the range and the percentages held at 1 %. They
        // must hit the limit exactly, without a rounding error from the logarithm.
        if (c.tolerance == 0.0f)
            EXPECT_EQ(level, c.level);
        else
            EXPECT_NEAR(level, c.level, c.tolerance);
    }
}

TEST(CodecLevels, ZeroDBPercentRoundsAndRefusesWhatIsNoRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float min, max;
        int percent;
    };
    // The percentage that gives 0 dB is 10^(-2 * min / (max - min)), rounded to the nearest
    // integer. For -30..30 this is 10^(60/60) = 10; a range that starts at 0 gives 10^0 = 1. The
    // answer for an unusable range is -1.
    const Case cases[] = {
        {-46.5f, 0.0f, 100},
        {-12.0f, 30.0f, 4}, // 10^(24/42) = 3.73
        {-60.0f, 0.0f, 100},
        {0.0f, 30.0f, 1},
        {-30.0f, 30.0f, 10},
        {-10.0f, 10.0f, 10},
        {-19.8f, 80.2f, 2}, // 10^0.396 = 2.489
        {-20.1f, 79.9f, 3}, // 10^0.402 = 2.523
        // no range
        {0.0f, 0.0f, -1},
        {5.0f, -5.0f, -1},
        {nan, 0.0f, -1},
        {-10.0f, nan, -1},
        {-inf, 0.0f, -1},
        {-10.0f, inf, -1},
        // 10^20 does not fit an integer
        {-10.0f, -9.0f, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::ZeroDBPercentForRange(c.min, c.max), c.percent) << c.min << ".." << c.max;
}

// ---- binding ----

class CodecBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        engine::UnloadSonvar();
    }
    // Both handles have to go, because the library stays mapped as long as one of them holds it.
    // The function pointers below point into that mapping and are dead afterwards.
    void TearDown() override {
        control.Release();
        engine::UnloadSonvar();
    }

    // Puts a library file into the program folder as Sonvar.so.
    void Install(const std::string& file) {
        // The name is appended directly, so folder must end in a separator. copy_file without
        // options throws when the target exists, which allows one install per test.
        std::filesystem::copy_file(file, folder + "Sonvar.so");
    }

    // The stand-in's own controls, from the same loaded library.
    void BindControls(float min, float max, int rangeResult) {
        // The path must be the one the binding loaded: only then do both handles share one
        // mapping, and with it one call log and one device state.
        ASSERT_TRUE(control.Load(folder + "Sonvar.so")) << control.Error();
        ASSERT_TRUE(control.Resolve("fakeSonvarReset", reset));
        ASSERT_TRUE(control.Resolve("fakeSonvarCalls", calls));
        ASSERT_TRUE(control.Resolve("fakeSonvarLevel", level));
        ASSERT_TRUE(control.Resolve("fakeSonvarMuted", muted));
        // A reset empties the log and puts the level at -10 and the mute state at 1. rangeResult
        // is what getVolumeRange reports from then on: 1 for a usable range, -1 for a failure.
        reset(min, max, rangeResult);
    }

    // Every wrapper on a name, and that none of them reported success or wrote a level.
    void ExpectAllWrappersFail(const std::string& name) {
        // A marker that no wrapper would produce here. Both volume wrappers get the same variable,
        // so the last check covers the two of them.
        float out = 123.0f;
        // Six wrappers are called, each opening the device once. The test with an unknown device
        // counts on exactly six openCodec lines.
        EXPECT_FALSE(engine::SetCodecVolume(name, 50, out));
        EXPECT_FALSE(engine::SetCodecGain(name, 50));
        EXPECT_FALSE(engine::IsCodecPresent(name));
        EXPECT_FALSE(engine::GetCodecVolume(name, out));
        EXPECT_EQ(engine::CodecZeroDBPercent(name), -1);
        EXPECT_FALSE(engine::UnmuteCodec(name));
        EXPECT_EQ(out, 123.0f);
    }

    std::string folder;
    platform::DynamicLibrary control;
    void (*reset)(float, float, int) = nullptr;
    const char* (*calls)() = nullptr;
    float (*level)() = nullptr;
    int (*muted)() = nullptr;
};

TEST_F(CodecBindingTest, WithoutTheLibraryNothingIsBoundAndEveryWrapperFails) {
    // The name ends in .dll although the installed file is Sonvar.so. Loading by this very name
    // succeeds in the later tests, so the ending is translated on the way to the file.
    EXPECT_EQ(engine::SonvarFileName(), folder + "Sonvar.dll");
    // The results are told apart: -1 when no library could be loaded, -2 when one was loaded but
    // lacks an entry, 0 when the binding is complete.
    EXPECT_EQ(engine::LoadSonvar(engine::SonvarFileName()), -1);
    EXPECT_FALSE(engine::sonvar().SonvarLoaded);
    EXPECT_EQ(engine::sonvar().openCodec, nullptr);
    ExpectAllWrappersFail("USB Audio CODEC");
    ExpectAllWrappersFail("");
}

TEST_F(CodecBindingTest, ALibraryWithoutOneEntryIsReleasedAndTheProgramRunsOn) {
    Install(kPartialFake);
    EXPECT_EQ(engine::LoadSonvar(engine::SonvarFileName()), -2);
    EXPECT_FALSE(engine::sonvar().SonvarLoaded);
    EXPECT_FALSE(engine::sonvar().Library.IsLoaded());
    // Entries found before the missing one was noticed must be cleared too, otherwise they would
    // point into a library that has been released.
    EXPECT_EQ(engine::sonvar().openCodec, nullptr);
    EXPECT_EQ(engine::sonvar().closeCodec, nullptr);
    ExpectAllWrappersFail("Fake Codec");
}

TEST_F(CodecBindingTest, WrappersOpenDoOneThingAndClose) {
    Install(kFullFake);
    ASSERT_EQ(engine::LoadSonvar(engine::SonvarFileName()), 0);
    ASSERT_TRUE(engine::sonvar().SonvarLoaded);
    BindControls(-46.5f, 0.0f, 1);

    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* log;
    };
    float out = 0;
    const Case cases[] = {
        {"SetCodecVolume",
         [&] { return engine::SetCodecVolume("Fake Codec", 10, out) && out == -23.25f; },
         "openCodec Fake Codec\ngetVolumeRange 4711\nsetVolume 4711 -23.2500\n"
         "balanceChannels 4711\ncloseCodec 4711\n"},
        {"SetCodecGain", [] { return engine::SetCodecGain("Fake", 100); },
         "openCodec Fake\ngetVolumeRange 4711\nsetVolume 4711 0.0000\n"
         "balanceChannels 4711\ncloseCodec 4711\n"},
        {"IsCodecPresent", [] { return engine::IsCodecPresent("Fake C"); },
         "openCodec Fake C\ncloseCodec 4711\n"},
        {"GetCodecVolume", [&] { return engine::GetCodecVolume("F", out) && out == -10.0f; },
         "openCodec F\ngetVolume 4711\ncloseCodec 4711\n"},
        {"CodecZeroDBPercent", [] { return engine::CodecZeroDBPercent("Fake") == 100; },
         "openCodec Fake\ngetVolumeRange 4711\ncloseCodec 4711\n"},
        {"UnmuteCodec", [&] { return engine::UnmuteCodec("Fake Codec") && muted() == 0; },
         "openCodec Fake Codec\nsetMuteState 4711 0\ncloseCodec 4711\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset the log would still hold the calls of the case before.
        reset(-46.5f, 0.0f, 1);
        EXPECT_TRUE(c.call());
        EXPECT_STREQ(calls(), c.log);
    }

    // A name that matches no device: only the search runs, nothing else is called.
    reset(-46.5f, 0.0f, 1);
    ExpectAllWrappersFail("Other Mic");
    std::string searches;
    // One line for each wrapper in ExpectAllWrappersFail. No closeCodec follows, because a failed
    // open leaves nothing to close.
    for (int i = 0; i < 6; ++i)
        searches += "openCodec Other Mic\n";
    EXPECT_EQ(calls(), searches);
    EXPECT_EQ(level(), -10.0f);
    EXPECT_EQ(muted(), 1);
}

TEST_F(CodecBindingTest, AnotherRangeGivesAnotherScale) {
    Install(kFullFake);
    ASSERT_EQ(engine::LoadSonvar(engine::SonvarFileName()), 0);
    BindControls(-12.0f, 30.0f, 1);
    EXPECT_EQ(engine::CodecZeroDBPercent("Fake Codec"), 4);
    float out = 0;
    // The same 50 % would be about -7.0 dB on the range -46.5..0, so the scale has to come from
    // the range this device reports.
    ASSERT_TRUE(engine::SetCodecVolume("Fake Codec", 50, out));
    EXPECT_NEAR(out, 23.68f, 0.005f);
    // The level handed back to the caller is exactly the one sent to the device.
    EXPECT_EQ(level(), out);
    ASSERT_TRUE(engine::SetCodecVolume("Fake Codec", 0, out));
    EXPECT_EQ(out, -12.0f);
    EXPECT_EQ(level(), -12.0f);
}

TEST_F(CodecBindingTest, WithoutAVolumeRangeNothingIsSent) {
    Install(kFullFake);
    ASSERT_EQ(engine::LoadSonvar(engine::SonvarFileName()), 0);
    BindControls(-46.5f, 0.0f, -1);
    float out = 77.0f;
    EXPECT_FALSE(engine::SetCodecVolume("Fake Codec", 50, out));
    EXPECT_FALSE(engine::SetCodecGain("Fake Codec", 50));
    EXPECT_EQ(out, 77.0f);
    EXPECT_EQ(engine::CodecZeroDBPercent("Fake Codec"), -1);
    // The three groups come from the two setters and CodecZeroDBPercent. The device is closed on
    // the failing path as well, and no setVolume appears.
    EXPECT_STREQ(calls(), "openCodec Fake Codec\ngetVolumeRange 4711\ncloseCodec 4711\n"
                          "openCodec Fake Codec\ngetVolumeRange 4711\ncloseCodec 4711\n"
                          "openCodec Fake Codec\ngetVolumeRange 4711\ncloseCodec 4711\n");
    EXPECT_EQ(level(), -10.0f);
    // A range that is none is treated alike.
    reset(0.0f, 0.0f, 1);
    // Here getVolumeRange succeeds, but a range of no width would mean a division by zero, so the
    // limits count as well as the result.
    EXPECT_FALSE(engine::SetCodecVolume("Fake Codec", 50, out));
    EXPECT_EQ(engine::CodecZeroDBPercent("Fake Codec"), -1);
    EXPECT_EQ(out, 77.0f);
    // The device is still there.
    EXPECT_TRUE(engine::IsCodecPresent("Fake Codec"));
}

TEST_F(CodecBindingTest, LoadingAgainStartsFromNothing) {
    Install(kFullFake);
    ASSERT_EQ(engine::LoadSonvar(engine::SonvarFileName()), 0);
    // No such file exists. The library loaded before is given up even though the new load fails,
    // so no old entry stays callable.
    EXPECT_EQ(engine::LoadSonvar(folder + "Elsewhere.dll"), -1);
    EXPECT_FALSE(engine::sonvar().SonvarLoaded);
    EXPECT_FALSE(engine::sonvar().Library.IsLoaded());
    ExpectAllWrappersFail("Fake Codec");
    ASSERT_EQ(engine::LoadSonvar(engine::SonvarFileName()), 0);
    EXPECT_TRUE(engine::IsCodecPresent("Fake Codec"));
    engine::UnloadSonvar();
    EXPECT_FALSE(engine::sonvar().SonvarLoaded);
    ExpectAllWrappersFail("Fake Codec");
}

// ---- the real library ----

TEST_F(CodecBindingTest, TheRealLibrarySetsAndReadsAPulseAudioSource) {
    testenv::PrivatePulse pulse;
    ASSERT_TRUE(pulse.Start()) << pulse.Error();
    std::filesystem::create_symlink(kSonvar, folder + "Sonvar.so");
    ASSERT_EQ(engine::LoadSonvar(engine::SonvarFileName()), 0);
    ASSERT_TRUE(engine::sonvar().SonvarLoaded);

    EXPECT_TRUE(engine::IsCodecPresent("USB Audio CODEC"));
    EXPECT_TRUE(engine::IsCodecPresent("Other Mic"));
    EXPECT_EQ(engine::CodecZeroDBPercent("USB Audio CODEC"), 100); // range -60..0 dB

    int code = -1;
    // Unequal channels and a muted source make the later changes visible: one level on both sides
    // shows that the channels were balanced.
    pulse.Pactl({"set-source-volume", "codec", "40%", "80%"}, &code);
    ASSERT_EQ(code, 0);
    pulse.Pactl({"set-source-mute", "codec", "1"}, &code);
    ASSERT_EQ(code, 0);

    float level = 0;
    ASSERT_TRUE(engine::SetCodecVolume("USB Audio CODEC", 10, level));
    EXPECT_FLOAT_EQ(level, -30.0f);
    // Both channels at -30 dB: 10^(-30/60) = 31.6 % of the nominal volume.
    const std::string volume = pulse.Pactl({"get-source-volume", "codec"});
    // PulseAudio counts 65536 as the nominal volume, and 0.31623 * 65536 = 20724.
    EXPECT_NE(volume.find("front-left: 20724 /  32% / -30.00 dB"), std::string::npos) << volume;
    EXPECT_NE(volume.find("front-right: 20724 /  32% / -30.00 dB"), std::string::npos) << volume;
    float read = 0;
    ASSERT_TRUE(engine::GetCodecVolume("USB Audio CODEC", read));
    // The tolerance covers the whole-number volume: 20724 reads back as about -30.0004 dB.
    EXPECT_NEAR(read, -30.0f, 0.005f);

    ASSERT_TRUE(engine::UnmuteCodec("USB Audio CODEC"));
    EXPECT_NE(pulse.Pactl({"get-source-mute", "codec"}).find("Mute: no"), std::string::npos);

    // A name of no device changes nothing anywhere.
    auto levels = [&] {
        std::string kept, line;
        std::istringstream text(pulse.Pactl({"list", "sources"}));
        while (std::getline(text, line))
            if (line.find("Mute:") != std::string::npos ||
                line.find("Volume:") != std::string::npos)
                kept += line + "\n";
        return kept;
    };
    const std::string before = levels();
    // Proves that the filter caught something; two empty texts would also compare equal.
    ASSERT_NE(before.find("-30.00 dB"), std::string::npos);
    // The name differs from the real one only in the case of its last letters, so the search has
    // to respect case.
    ExpectAllWrappersFail("USB Audio Codec");
    EXPECT_EQ(levels(), before);
}

} // namespace
