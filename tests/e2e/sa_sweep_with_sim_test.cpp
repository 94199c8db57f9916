// The spectrum-analyser mode's sweep settings in a whole run against the simulated instrument
// (under tests/support/with-sim, skipped elsewhere): the point count and the time per point
// set through remote control go through the mode's sweep settings window, and the next sweep
// upload the instrument receives carries them: the header's timer multiplier (byte 0),
// segment gap (byte 2), timing code (byte 4) and lead-in (byte 5), and segment records that cover
// the point count and the one or two extra points that close every sweep, as many as the time
// per point just set asks for.

#include "tests/support/remote_session.h"
#include "tests/support/sim_home_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The last sweep upload of the simulator's transfer log.
struct Upload {
    int headers = 0; // sweep headers (request 64) in the whole log
    std::vector<int> header;
    int points = 0; // the counts of the segment records (request 73) after the last header
};

std::vector<int> HexBytes(const std::string& hex) {
    std::vector<int> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

Upload LastUpload(const std::string& log) {
    Upload u;
    std::istringstream in(testenv::ReadFile(log));
    static const std::regex line(" req=([0-9]+) .* data=([0-9A-F]*)");
    std::string l;
    std::smatch m;
    while (std::getline(in, l)) {
        if (!std::regex_search(l, m, line)) continue;
        const int request = std::stoi(m[1]);
        const std::vector<int> data = HexBytes(m[2]);
        if (request == 64) {
            ++u.headers;
            u.header = data;
            u.points = 0;
        } else if (request == 73 && data.size() >= 2) {
            u.points += data[0] + 256 * data[1];
        }
    }
    return u;
}

TEST(SASweepWithSim, RemoteSettingsReachTheNextUpload) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    const std::string home = testenv::MakeTempFolder();
    ASSERT_NO_FATAL_FAILURE(testenv::PrepareSimHome(home));
    ASSERT_NO_FATAL_FAILURE(testenv::SetSettingsKey(home + "ZELK.ini", "ZELK_Mode", "3"));
    ASSERT_NO_FATAL_FAILURE(testenv::SetSettingsKey(home + "ZELK.ini", "SA_SampleRate", "48000"));
    const std::string log = home + "usb.log";
    testenv::RemoteSession zelk(home, {{"ZELK_SIM_LOG", log}, {"ZELK_SIM_AUDIO_QUIET", "1"}});
    ASSERT_TRUE(zelk.started());
    zelk.Expect("8 1000000");
    zelk.Expect("9 5000000");

    // Time per point in microseconds (command 11) and what the instrument is told: code x
    // multiplier / 187.5 ms per point, and a segment gap of Round(10 ms / point time + 0.5)
    // points, and the spectrum analyser's lead-in of 300 ms (Trunc(300 ms / point time) + 1
    // points; the other modes lead in for 10 ms). 300 us would leave fewer samples than one IF
    // period at 48 kHz: the window moves to the first usable position, 2 x 125.
    struct Case {
        int points;
        int microseconds;
        int code, mult, gap, leadIn;
        int extra; // points after the last one: two up to 4/3 ms per point, one above
    };
    const Case cases[] = {
        {37, 1333, 125, 2, 8, 226, 2},
        {21, 20000, 125, 30, 1, 16, 1},
        {37, 300, 125, 2, 8, 226, 2},
    };
    int headers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microseconds);
        zelk.Expect("10 " + std::to_string(c.points));
        zelk.Expect("11 " + std::to_string(c.microseconds));
        const std::vector<std::string> reply = zelk.Send("1 1");
        ASSERT_FALSE(reply[0].empty()) << "no reply to the sweep";
        const Upload u = LastUpload(log);
        ASSERT_GT(u.headers, headers) << "no new sweep upload";
        headers = u.headers;
        ASSERT_EQ(u.header.size(), 7u);
        EXPECT_EQ(u.header[4], c.code);
        EXPECT_EQ(u.header[0], c.mult);
        EXPECT_EQ(u.header[2], c.gap);
        EXPECT_EQ(u.header[5], c.leadIn);
        EXPECT_EQ(u.points, c.points + c.extra);
    }
    zelk.Exit();
}

} // namespace
