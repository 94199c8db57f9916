// The Sonvar library against a private PulseAudio daemon: what it reports and changes is
// checked against what pactl sees.
#include "sonvar/sonvar.h"
#include "tests/support/private_pulse.h"
#include "tests/support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct SourceView {
    std::string Description;
    bool Mute = false;
    std::vector<double> ChannelDB; // in channel-map order
    // Stays -1 when pactl names no owner. The tests need the number to unload a source's module.
    int OwnerModule = -1;
};

// Every source as pactl sees it, by name.
std::map<std::string, SourceView> PactlSources(const testenv::PrivatePulse& pulse) {
    std::map<std::string, SourceView> result;
    int code = -1;
    const std::string json = pulse.Pactl({"-f", "json", "list", "sources"}, &code);
    EXPECT_EQ(code, 0);
    // Output that is no valid JSON gives an empty array and so an empty map; the exit code checked
    // above tells this from a daemon without sources.
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
    for (const auto& item : list) {
        const QJsonObject o = item.toObject();
        SourceView v;
        v.Description = o["description"].toString().toStdString();
        v.Mute = o["mute"].toBool();
        v.OwnerModule = o["owner_module"].toInt(-1);
        const QJsonObject volume = o["volume"].toObject();
        // The channel map gives the order. The volume object is keyed by channel name and does not
        // keep the order of the channels.
        for (const QString& channel : o["channel_map"].toString().split(',')) {
            const double value = volume[channel].toObject()["value"].toDouble();
            // PulseAudio volumes are cubic and 65536 is 100%, so the level is 20 * 3 * log10(value
            // / 65536): half of it, 32768, is about -18.06 dB. Zero has no logarithm and is
            // entered as minus infinity.
            v.ChannelDB.push_back(value > 0 ? 60.0 * std::log10(value / 65536.0)
                                            : -std::numeric_limits<double>::infinity());
        }
        result[o["name"].toString().toStdString()] = v;
    }
    return result;
}

class SonvarTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pulse.Start()) << pulse.Error(); }

    // Asks the daemon anew on each call, so it shows the state after the latest change. An unknown
    // name fails the test and returns an empty view, which has no channels to compare.
    SourceView Source(const std::string& name) {
        auto all = PactlSources(pulse);
        EXPECT_TRUE(all.count(name)) << name;
        return all[name];
    }

    // For commands that change something. A failing command ends this helper and marks the test as
    // failed, but the test goes on.
    void Pactl(const std::vector<std::string>& args) {
        int code = -1;
        pulse.Pactl(args, &code);
        ASSERT_EQ(code, 0);
    }

    // Each test gets a daemon of its own, so levels, mutes and unloaded modules do not carry over
    // to the next test.
    testenv::PrivatePulse pulse;
};

constexpr double kReadBackDB = 0.005; // half the stated increment

// ---- finding a device ----

TEST_F(SonvarTest, OpensTheFirstSourceWhoseDescriptionBeginsWithThePrefix) {
    // Which source a handle stands for is seen by muting through it and asking pactl.
    struct Case {
        const char* prefix;
        const char* source; // nullptr: no match
    };
    const Case cases[] = {
        {"USB Audio CODEC", "codec"},
        {"USB", "codec"},
        {"Other Mic", "mic"},
        {"Oth", "mic"},
        {"", "zelk_out.monitor"}, // the first source, a monitor
        {"Monitor of Zelk", "zelk_out.monitor"},
        {"usb audio codec", nullptr}, // case counts
        {"USB Audio CODEC 2", nullptr},
        {"SB Audio", nullptr},
        {"Nothing like it", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const intptr_t h = openCodec(c.prefix);
        if (!c.source) {
            EXPECT_EQ(h, 0);
            continue;
        }
        ASSERT_NE(h, 0);
        ASSERT_EQ(setMuteState(h, 1), 1);
        // All sources are looked at, not just the expected one, so a handle that muted a second
        // source as well would be noticed.
        for (const auto& [name, view] : PactlSources(pulse))
            EXPECT_EQ(view.Mute, name == c.source) << name;
        // Undone before the next case, which expects exactly one muted source.
        ASSERT_EQ(setMuteState(h, 0), 1);
        EXPECT_EQ(closeCodec(h), 1);
    }
}

// "Twin" fits all three sources. The first one loaded wins, although the third matches the text
// completely. The three differ in rate, so the format read through the handle tells which one was
// opened.
TEST(SonvarSearch, TheEarlierOfTwoMatchingSourcesIsOpened) {
    testenv::PrivatePulse pulse;
    ASSERT_TRUE(pulse.Start({{"second", "Twin B", 1, 8000},
                             {"first", "Twin A", 2, 16000},
                             {"third", "Twin", 2, 22050}}))
        << pulse.Error();
    // Sources come in the daemon's order: "Twin B" was loaded first.
    struct Case {
        const char* prefix;
        int channels, rate;
    };
    const Case cases[] = {{"Twin", 1, 8000}, {"Twin A", 2, 16000}, {"Twin B", 1, 8000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const intptr_t h = openCodec(c.prefix);
        ASSERT_NE(h, 0);
        int32_t channels = 0, bits = 0, rate = 0;
        ASSERT_EQ(getMixerFormat(h, &channels, &bits, &rate), 1);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(rate, c.rate);
        closeCodec(h);
    }
}

TEST(SonvarSearch, WithoutASoundServerNothingOpens) {
    testenv::PrivatePulse pulse;
    ASSERT_TRUE(pulse.Start()) << pulse.Error();
    // Opened while the daemon still runs, so the calls further down have a valid handle and can
    // fail only because the server is gone.
    const intptr_t h = openCodec("USB Audio CODEC");
    ASSERT_NE(h, 0);
    // Copied before Stop, which puts the environment back to what it was before Start.
    const std::string server = std::getenv("PULSE_SERVER");
    const std::string cookie = std::getenv("PULSE_COOKIE");
    const std::string config = std::getenv("PULSE_CLIENTCONFIG");
    pulse.Stop();
    // Keep the client away from any other server while the private one is gone.
    setenv("PULSE_SERVER", server.c_str(), 1);
    setenv("PULSE_COOKIE", cookie.c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", config.c_str(), 1);

    EXPECT_EQ(openCodec(""), 0);
    // Marks that no successful call would leave behind, so the checks below can tell that a failed
    // call did not write to its outputs.
    float level = 42.0f, lo = 42.0f, hi = 42.0f, step = 42.0f;
    EXPECT_EQ(getVolume(h, &level), -1);
    EXPECT_EQ(getVolumeRange(h, &lo, &hi, &step), -1);
    EXPECT_EQ(setVolume(h, -10.0f), -1);
    EXPECT_EQ(getMuteState(h), -1);
    EXPECT_EQ(setMuteState(h, 1), -1);
    EXPECT_EQ(balanceChannels(h), -1);
    EXPECT_EQ(level, 42.0f);
    EXPECT_EQ(lo, 42.0f);
    // Closing does not need the server, so a handle can be given back after the daemon has gone.
    EXPECT_EQ(closeCodec(h), 1);
    unsetenv("PULSE_SERVER");
    unsetenv("PULSE_COOKIE");
    unsetenv("PULSE_CLIENTCONFIG");
}

TEST_F(SonvarTest, WithoutAnyCaptureSourceNothingOpens) {
    // A set, because one module may own several sources, and unloading the same module a second
    // time would make pactl fail.
    std::set<int> modules;
    for (const auto& [name, view] : PactlSources(pulse))
        modules.insert(view.OwnerModule);
    for (int m : modules)
        Pactl({"unload-module", std::to_string(m)});
    ASSERT_TRUE(PactlSources(pulse).empty());
    EXPECT_EQ(openCodec(""), 0);
    EXPECT_EQ(openCodec("USB Audio CODEC"), 0);
}

TEST(SonvarSearch, AServerThatNeverAnswersIsGivenUpOn) {
    // A socket that takes connections but says nothing: the call ends after its time limit.
    const std::string folder = testenv::MakeTempFolder();
    const std::string path = folder + "silent";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly smaller, because the copy below takes the closing zero as well.
    ASSERT_LT(path.size(), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // The system completes connections to a listening socket without an accept, so the client gets
    // through and then waits for a reply that never comes.
    ASSERT_EQ(::listen(fd, 4), 0);
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    EXPECT_EQ(openCodec(""), 0); // every entry connects the same way
    unsetenv("PULSE_SERVER");
    ::close(fd);
}

// ---- volume ----

TEST_F(SonvarTest, VolumeRangeIsFiniteWithMinBelowZeroAndMaxAtOrAboveIt) {
    const intptr_t h = openCodec("USB Audio CODEC");
    ASSERT_NE(h, 0);
    // Each starting value would fail one of the checks below, so an output that was never written
    // is noticed.
    float lo = 1, hi = -1, step = 0;
    ASSERT_EQ(getVolumeRange(h, &lo, &hi, &step), 1);
    EXPECT_FLOAT_EQ(lo, SONVAR_VOLUME_MIN_DB);
    EXPECT_FLOAT_EQ(hi, SONVAR_VOLUME_MAX_DB);
    EXPECT_FLOAT_EQ(step, SONVAR_VOLUME_STEP_DB);
    EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi));
    EXPECT_LT(lo, 0.0f);
    EXPECT_GE(hi, 0.0f);
    EXPECT_GT(step, 0.0f);
    closeCodec(h);
}

TEST_F(SonvarTest, SetVolumeReadsBackAndPactlAgrees) {
    for (const char* device : {"USB Audio CODEC", "Other Mic", "Monitor of Zelk"}) {
        const intptr_t h = openCodec(device);
        ASSERT_NE(h, 0) << device;
        // The first letter is enough to tell the three devices apart; a further device in the list
        // needs a branch of its own here.
        const std::string name = device[0] == 'U'   ? "codec"
                                 : device[0] == 'O' ? "mic"
                                                    : "zelk_out.monitor";
        // Holds both ends of the range, which are allowed, and -0.01, a single step below the top.
        for (float level : {-60.0f, -45.25f, -30.0f, -6.5f, -0.01f, 0.0f}) {
            SCOPED_TRACE(std::string(device) + " " + std::to_string(level));
            ASSERT_EQ(setVolume(h, level), 1);
            float read = 99.0f;
            ASSERT_EQ(getVolume(h, &read), 1);
            EXPECT_NEAR(read, level, kReadBackDB);
            // Each channel is checked, as a level set on only one of them could still read back
            // correctly as the loudest.
            for (double db : Source(name).ChannelDB)
                EXPECT_NEAR(db, level, kReadBackDB);
        }
        closeCodec(h);
    }
}

TEST_F(SonvarTest, LevelOutsideTheRangeIsRefusedAndChangesNothing) {
    const intptr_t h = openCodec("USB Audio CODEC");
    ASSERT_NE(h, 0);
    // A level inside the range and away from both ends, so a refused value that was clamped
    // instead of dropped would show.
    ASSERT_EQ(setVolume(h, -20.0f), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first values lie just outside, by one step at either end. NaN needs its own care: it
    // compares false with everything, so a plain test for below or above the range would let it
    // pass.
    for (float level : {-60.01f, -61.0f, -200.0f, 0.01f, 1.0f, 30.0f, nan, inf, -inf}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(setVolume(h, level), -1);
        float read = 99.0f;
        ASSERT_EQ(getVolume(h, &read), 1);
        EXPECT_NEAR(read, -20.0f, kReadBackDB);
    }
    for (double db : Source("codec").ChannelDB)
        EXPECT_NEAR(db, -20.0, kReadBackDB);
    closeCodec(h);
}

TEST_F(SonvarTest, LevelsBelowTheRangeAreReportedAsTheyAre) {
    // Another program may turn a source further down than the range reaches.
    Pactl({"set-source-volume", "codec", "1%"}); // 60 log10(0.01) = -120 dB
    Pactl({"set-source-volume", "mic", "0"});
    const intptr_t codec = openCodec("USB Audio CODEC");
    const intptr_t mic = openCodec("Other Mic");
    float level = 0;
    ASSERT_EQ(getVolume(codec, &level), 1);
    EXPECT_NEAR(level, Source("codec").ChannelDB.at(0), kReadBackDB);
    // The tolerance is wider here because pactl rounds 1% to a whole volume value, 655 of 65536,
    // which is slightly less than a hundredth. The exact comparison is the one with pactl's own
    // value above.
    EXPECT_NEAR(level, -120.0f, 0.1f);
    ASSERT_EQ(getVolume(mic, &level), 1);
    // Silence would be minus infinity; the library reports a finite -200 instead, far below the
    // -60 at which its range starts.
    EXPECT_EQ(level, -200.0f); // silence
}

// ---- channels ----

TEST_F(SonvarTest, MasterIsTheLoudestChannelAndSettingItKeepsTheBalance) {
    Pactl({"set-source-volume", "codec", "50%", "100%"});
    const double left = 60.0 * std::log10(0.5); // about -18.06 dB
    const intptr_t h = openCodec("USB Audio CODEC");
    ASSERT_NE(h, 0);
    float level = 99.0f;
    ASSERT_EQ(getVolume(h, &level), 1);
    // The right channel stands at 100%, so the master level is 0 dB although the left one is at
    // -18.06 dB.
    EXPECT_NEAR(level, 0.0f, kReadBackDB);

    ASSERT_EQ(setVolume(h, -12.0f), 1);
    auto db = Source("codec").ChannelDB;
    ASSERT_EQ(db.size(), 2u);
    EXPECT_NEAR(db[1], -12.0, kReadBackDB);
    // The left channel moves by the same 12 dB, from -18.06 to -30.06. Its volume is rounded once
    // when it is first set and once when it is scaled, hence twice the tolerance.
    EXPECT_NEAR(db[0], -12.0 + left, 2 * kReadBackDB);
    ASSERT_EQ(getVolume(h, &level), 1);
    EXPECT_NEAR(level, -12.0f, kReadBackDB);

    // Balancing brings every channel to the master level.
    ASSERT_EQ(balanceChannels(h), 1);
    db = Source("codec").ChannelDB;
    EXPECT_NEAR(db[0], -12.0, kReadBackDB);
    EXPECT_NEAR(db[1], -12.0, kReadBackDB);
    ASSERT_EQ(getVolume(h, &level), 1);
    EXPECT_NEAR(level, -12.0f, kReadBackDB);
    closeCodec(h);
}

TEST_F(SonvarTest, BalancingWorksWhereTheLeftChannelIsLouderAndOnMono) {
    Pactl({"set-source-volume", "codec", "80%", "20%"});
    const intptr_t h = openCodec("USB");
    ASSERT_EQ(balanceChannels(h), 1);
    // Both channels go to the louder 80%, about -5.81 dB, and not to a mean with the 20% of the
    // right one. On mono there is nothing to even out, and the level stays at 30%, about -31.37
    // dB.
    for (double db : Source("codec").ChannelDB)
        EXPECT_NEAR(db, 60.0 * std::log10(0.8), kReadBackDB);

    Pactl({"set-source-volume", "mic", "30%"});
    const intptr_t mono = openCodec("Other Mic");
    ASSERT_EQ(balanceChannels(mono), 1);
    EXPECT_NEAR(Source("mic").ChannelDB.at(0), 60.0 * std::log10(0.3), kReadBackDB);
}

TEST_F(SonvarTest, MuteStateFollowsSetMuteStateAndPactl) {
    const intptr_t h = openCodec("USB Audio CODEC");
    ASSERT_NE(h, 0);
    EXPECT_EQ(getMuteState(h), 0);
    struct Step {
        int32_t mute;
        int expected;
    };
    // Any value other than 0 mutes, negative ones too, and the state always reads back as 0 or 1.
    // The zeros in between make each of the other steps a real change.
    for (const Step s : {Step{1, 1}, Step{0, 0}, Step{2, 1}, Step{0, 0}, Step{-1, 1}}) {
        SCOPED_TRACE(s.mute);
        ASSERT_EQ(setMuteState(h, s.mute), 1);
        EXPECT_EQ(getMuteState(h), s.expected);
        EXPECT_EQ(Source("codec").Mute, s.expected == 1);
    }
    // A change made elsewhere is seen.
    Pactl({"set-source-mute", "codec", "0"});
    EXPECT_EQ(getMuteState(h), 0);
    Pactl({"set-source-mute", "codec", "1"});
    EXPECT_EQ(getMuteState(h), 1);
    // Muting leaves the level alone.
    ASSERT_EQ(setVolume(h, -9.0f), 1);
    float level = 0;
    ASSERT_EQ(getVolume(h, &level), 1);
    EXPECT_NEAR(level, -9.0f, kReadBackDB);
    // Setting the level does not lift the mute either.
    EXPECT_EQ(getMuteState(h), 1);
    closeCodec(h);
}

// ---- format ----

TEST_F(SonvarTest, MixFormatIsTheSourcesSampleSpec) {
    struct Case {
        const char* prefix;
        int channels, bits, rate;
    };
    const Case cases[] = {{"USB Audio CODEC", 2, 16, 48000},
                          {"Other Mic", 1, 16, 44100},
                          {"Monitor of Zelk Null Output", 2, 16, 48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const intptr_t h = openCodec(c.prefix);
        ASSERT_NE(h, 0);
        // Zero is no valid answer for any of the three, so an output left unwritten fails its
        // comparison.
        int32_t channels = 0, bits = 0, rate = 0;
        ASSERT_EQ(getMixerFormat(h, &channels, &bits, &rate), 1);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(rate, c.rate);
        closeCodec(h);
    }
}

// ---- handles ----

TEST_F(SonvarTest, HandlesStayUsableUntilTheirSourceGoes) {
    const intptr_t codec = openCodec("USB Audio CODEC");
    const intptr_t mic = openCodec("Other Mic");
    // A second handle on a source that is already open. Whether its value differs from the first
    // is left open; only handles of different sources are required to differ.
    const intptr_t again = openCodec("USB Audio CODEC");
    ASSERT_NE(codec, 0);
    ASSERT_NE(mic, 0);
    EXPECT_NE(codec, mic);
    EXPECT_EQ(closeCodec(again), 1);
    // Closing one handle of a source leaves the others working.
    float level = 0;
    EXPECT_EQ(getVolume(codec, &level), 1);
    EXPECT_EQ(getVolume(mic, &level), 1);

    // The microphone goes away: its handle fails everywhere and writes nothing.
    Pactl({"unload-module", std::to_string(Source("mic").OwnerModule)});
    // The same mark in every output, to show that failed calls leave all of them as they were.
    float lo = 7, hi = 7, step = 7;
    level = 7;
    int32_t channels = 7, bits = 7, rate = 7;
    EXPECT_EQ(getVolume(mic, &level), -1);
    EXPECT_EQ(getVolumeRange(mic, &lo, &hi, &step), -1);
    EXPECT_EQ(getMixerFormat(mic, &channels, &bits, &rate), -1);
    EXPECT_EQ(getMuteState(mic), -1);
    EXPECT_EQ(setMuteState(mic, 1), -1);
    EXPECT_EQ(setVolume(mic, -10.0f), -1);
    EXPECT_EQ(balanceChannels(mic), -1);
    EXPECT_EQ(level, 7.0f);
    EXPECT_EQ(lo, 7.0f);
    EXPECT_EQ(hi, 7.0f);
    EXPECT_EQ(step, 7.0f);
    EXPECT_EQ(channels, 7);
    EXPECT_EQ(bits, 7);
    EXPECT_EQ(rate, 7);
    // A handle whose source has gone can still be closed, and closing it counts as a success.
    EXPECT_EQ(closeCodec(mic), 1);
    EXPECT_EQ(openCodec("Other Mic"), 0);
    // The codec is untouched.
    EXPECT_EQ(getVolume(codec, &level), 1);
    EXPECT_EQ(closeCodec(codec), 1);
}

TEST_F(SonvarTest, BadArgumentsFailWithoutHarm) {
    const intptr_t h = openCodec("USB Audio CODEC");
    ASSERT_NE(h, 0);
    float f = 0;
    int32_t i = 0;
    EXPECT_EQ(openCodec(nullptr), 0);
    // The handle is valid here, so the missing output alone has to make the call fail. Where there
    // are several outputs, each is left out in turn.
    EXPECT_EQ(getVolume(h, nullptr), -1);
    EXPECT_EQ(getVolumeRange(h, nullptr, &f, &f), -1);
    EXPECT_EQ(getVolumeRange(h, &f, nullptr, &f), -1);
    EXPECT_EQ(getVolumeRange(h, &f, &f, nullptr), -1);
    EXPECT_EQ(getMixerFormat(h, nullptr, &i, &i), -1);
    EXPECT_EQ(getMixerFormat(h, &i, nullptr, &i), -1);
    EXPECT_EQ(getMixerFormat(h, &i, &i, nullptr), -1);
    // 0 is what openCodec returns when nothing matches, so a caller that did not check gets an
    // error and no crash. The other two stand for handles that were never given out.
    for (intptr_t bad : {intptr_t(0), intptr_t(-1), intptr_t(123456789)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(getVolume(bad, &f), -1);
        EXPECT_EQ(getVolumeRange(bad, &f, &f, &f), -1);
        EXPECT_EQ(getMixerFormat(bad, &i, &i, &i), -1);
        EXPECT_EQ(getMuteState(bad), -1);
        EXPECT_EQ(setMuteState(bad, 1), -1);
        EXPECT_EQ(setVolume(bad, -10.0f), -1);
        EXPECT_EQ(balanceChannels(bad), -1);
        // Closing reports success for an unknown handle as well, unlike the other calls.
        EXPECT_EQ(closeCodec(bad), 1);
    }
    closeCodec(h);
}

// ---- the library file ----

TEST(SonvarLibrary, ExportsExactlyTheNineEntriesAndNeedsOnlyPulseAudio) {
    const QString file = QStringLiteral(ZELK_BUILD_DIR "/Sonvar.so");
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", "--format=posix", file});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList exported;
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n')) {
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        // In this format the name comes first and the type second. T, D and B are the global
        // symbols in code, data and zeroed data; other kinds, such as weak ones, are not counted.
        if (parts.size() >= 2 && (parts[1] == "T" || parts[1] == "D" || parts[1] == "B"))
            exported << parts[0];
    }
    // Sorted so that the comparison with the alphabetical list does not depend on the order of the
    // output. One entry more or less makes it fail.
    exported.sort();
    EXPECT_EQ(exported.join(' ').toStdString(),
              "balanceChannels closeCodec getMixerFormat getMuteState getVolume "
              "getVolumeRange openCodec setMuteState setVolume");

    QProcess readelf;
    readelf.start("readelf", {"-d", file});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    // The dynamic section names the libraries that the loader has to find. With neither Qt nor the
    // C++ runtime among them, a program can load the library without bringing those along.
    EXPECT_TRUE(dynamic.contains("[libpulse.so.0]"));
    EXPECT_FALSE(dynamic.contains("libstdc++"));
    EXPECT_FALSE(dynamic.contains("libQt"));
}

} // namespace
