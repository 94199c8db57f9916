// The Brix USB sweep thread against an interface whose device answers every requested reading
// with the next value of a counter, logging every packet and every reading it gives.

#include "core/brix_settings.h"
#include "engine/brix_sweep.h"
#include "engine/brix_usb.h"
#include "engine/brix_usb_thread.h"
#include "tests/support/tervna_stand_in.h"
#include "tests/support/test_env.h"
#include "tests/support/two_row_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Device {
    std::mutex Lock;
    std::vector<std::vector<uint8_t>> Written;
    std::deque<int> Pending; // readings requested and not yet read: their phase bytes
    std::vector<std::pair<int32_t, int32_t>> Given;
    int Next = 0;
    int StallAfter = -1;               // readings given before the device stops answering
    std::vector<size_t> PendingAtRead; // requests waiting when each reading was given
};
Device* device = nullptr;

void Write(int32_t, const uint8_t* p, int32_t n) {
    const std::lock_guard<std::mutex> lock(device->Lock);
    device->Written.emplace_back(p, p + n);
    const bool read = p[1] == 'Y' || p[1] == 'y' || p[1] == 24;
    if (read) device->Pending.push_back(p[5]);
}

uint32_t Word(int32_t v) {
    return v >= 0 ? (static_cast<uint32_t>(v) | 0x20000000u)
                  : (static_cast<uint32_t>(v) & 0x1FFFFFFFu);
}

int32_t Read(int32_t, uint8_t* buffer) {
    const std::lock_guard<std::mutex> lock(device->Lock);
    buffer[1] = 0;
    if (device->Pending.empty()) return 0;
    if (device->StallAfter >= 0 && static_cast<int>(device->Given.size()) >= device->StallAfter)
        return 0;
    device->PendingAtRead.push_back(device->Pending.size());
    device->Pending.pop_front();
    ++device->Next;
    const int32_t a = 1000 * device->Next - 7, b = -300 * device->Next;
    device->Given.emplace_back(a, b);
    buffer[1] = engine::kBrixStatusReady;
    for (int i = 0; i < 4; ++i) {
        buffer[5 + i] = static_cast<uint8_t>(Word(a) >> (24 - 8 * i));
        buffer[9 + i] = static_cast<uint8_t>(Word(b) >> (24 - 8 * i));
    }
    return 0;
}

class Output : public engine::BrixSweepOutput {
public:
    void Point(int p, const core::TComplex& D1, const core::TComplex& D2) override {
        const std::lock_guard<std::mutex> lock(Lock);
        Points.push_back({p, D1, D2});
    }
    void Repaint() override {}
    void NotResponding() override {}
    void Done() override { ++Dones; }
    struct Stored {
        int p;
        core::TComplex D1, D2;
    };
    std::mutex Lock;
    std::vector<Stored> Points;
    std::atomic<int> Dones{0};
};

class BrixUsbThread : public ::testing::Test {
protected:
    void SetUp() override {
        device = &dev;
        engine::BrixUsbState& u = engine::brixUsb();
        u.Entries = engine::TervnaEntries{};
        u.Entries.UsbVnaDeviceWrite = Write;
        u.Entries.UsbVnaDeviceRead = Read;
        u.BrixUsbActive = true;
        u.BrixUsbHandle = 1;
        engine::SetBrixSweepOutput(&out);
    }
    void TearDown() override {
        engine::SetBrixSweepOutput(nullptr);
        engine::brixUsb() = engine::BrixUsbState{};
        device = nullptr;
    }
    void Run(engine::T_QUELL::Inputs in) {
        engine::T_QUELL thread(std::move(in));
        for (int i = 0; i < 2000 && !thread.Finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(thread.Finished());
        readFailed = thread.ReadFailed();
    }
    static engine::T_QUELL::Inputs Inputs(int n, std::vector<uint8_t> bytes, int average) {
        engine::T_QUELL::Inputs in;
        in.NPoints = n;
        for (int i = 0; i < n; ++i)
            in.Freq.push_back(1e6 * (i + 1));
        in.SweepBytes = std::move(bytes);
        in.Average = average;
        in.Packet.DetectorMask = 3;
        in.ReadTimeoutMs = 100;
        return in;
    }
    Device dev;
    Output out;
    bool readFailed = false;
};

TEST_F(BrixUsbThread, TwoPhasesSingleReadingsGiveTheSums) {
    Run(Inputs(3, {0, 64}, 1));
    EXPECT_FALSE(readFailed);
    EXPECT_EQ(out.Dones, 1);
    ASSERT_EQ(out.Points.size(), 3u);
    ASSERT_EQ(dev.Given.size(), 6u);
    for (int p = 0; p < 3; ++p) {
        const auto& a0 = dev.Given[2 * p];
        const auto& a1 = dev.Given[2 * p + 1];
        EXPECT_EQ(out.Points[p].p, p);
        EXPECT_DOUBLE_EQ(out.Points[p].D1.Re, a0.first / 128.0);
        EXPECT_DOUBLE_EQ(out.Points[p].D1.Im, a1.first / 128.0);
        EXPECT_DOUBLE_EQ(out.Points[p].D2.Re, a0.second / 128.0);
        EXPECT_DOUBLE_EQ(out.Points[p].D2.Im, a1.second / 128.0);
    }
    // Only first-phase and next-phase requests, then the final packet back to the first
    // frequency without a measurement.
    ASSERT_EQ(dev.Written.size(), 7u);
    for (size_t i = 0; i + 1 < dev.Written.size(); ++i)
        EXPECT_EQ(dev.Written[i][1], i % 2 == 0 ? 'Y' : 'y') << i;
    const std::vector<uint8_t>& last = dev.Written.back();
    EXPECT_EQ(last[1], 'a');
    EXPECT_EQ(last[3], 0);
    EXPECT_EQ(std::vector<uint8_t>(last.begin() + 6, last.begin() + 10),
              std::vector<uint8_t>(dev.Written[0].begin() + 6, dev.Written[0].begin() + 10));
    EXPECT_EQ(engine::brixSweep().CurrentPoint, 3);
}

// The write side runs one request ahead: while a reading is collected the next one is already
// queued in the device, until the last.
TEST_F(BrixUsbThread, TheNextRequestIsQueuedWhileAReadingIsCollected) {
    Run(Inputs(3, {0, 64, 128, 192}, 2));
    ASSERT_EQ(dev.PendingAtRead.size(), 24u);
    for (size_t i = 0; i + 1 < dev.PendingAtRead.size(); ++i)
        EXPECT_EQ(dev.PendingAtRead[i], 2u) << i;
    EXPECT_EQ(dev.PendingAtRead.back(), 1u);
}

TEST_F(BrixUsbThread, OnePointThenTheFinalPacket) {
    Run(Inputs(1, {0, 64}, 1));
    ASSERT_EQ(out.Points.size(), 1u);
    ASSERT_EQ(dev.Written.size(), 3u);
    EXPECT_EQ(dev.Written[2][1], 'a');
}

// Without a grid there is nothing to request, but the sweep still ends.
TEST_F(BrixUsbThread, NoPointsSendsNothingAndStillEnds) {
    Run(Inputs(0, {0, 64}, 1));
    EXPECT_EQ(out.Dones, 1);
    EXPECT_TRUE(dev.Written.empty());
    EXPECT_FALSE(readFailed);
    EXPECT_EQ(engine::brixSweep().CurrentPoint, 0);
}

TEST_F(BrixUsbThread, FourPhasesAveragedGiveTheGoertzelBin) {
    Run(Inputs(2, {0, 64, 128, 192}, 3));
    ASSERT_EQ(out.Points.size(), 2u);
    ASSERT_EQ(dev.Given.size(), 24u);
    for (int p = 0; p < 2; ++p) {
        double sums[4] = {};
        for (int ph = 0; ph < 4; ++ph)
            for (int k = 0; k < 3; ++k)
                sums[ph] += dev.Given[12 * p + 3 * ph + k].first;
        const core::TComplex g = engine::GoertzelBin(sums, 4, 1);
        EXPECT_NEAR(out.Points[p].D1.Re, g.Re / (3 * 128.0), 1e-9);
        EXPECT_NEAR(out.Points[p].D1.Im, g.Im / (3 * 128.0), 1e-9);
    }
    // Each phase: one first request (kind 0 or 1) and two more of the same phase.
    int more = 0;
    for (const auto& w : dev.Written)
        more += w[1] == 24;
    EXPECT_EQ(more, 16);
}

TEST_F(BrixUsbThread, AStalledDeviceEndsTheSweepKeepingThePointsRead) {
    dev.StallAfter = 10;
    Run(Inputs(8, {0, 64}, 1));
    EXPECT_TRUE(readFailed);
    EXPECT_EQ(out.Points.size(), 5u);
    EXPECT_EQ(engine::brixSweep().CurrentPoint, 5);
    EXPECT_EQ(out.Dones, 1);
    EXPECT_EQ(dev.Written.back()[1], 'a');
    EXPECT_EQ(dev.Written.back()[3], 0);
}

// Through the stand-in library in a fresh program folder, its readings from the Brix model of
// the device in ZELK_SIM_DUT (detector 1 on S11, detector 2 on S21).
class BrixUsbThreadStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        home = testenv::UseFreshProgramFolder();
        testenv::InstallTervna(home);
        log = home + "tervna.log";
        setenv("ZELK_SIM_TERVNA_LOG", log.c_str(), 1);
        setenv("ZELK_SIM_DUT", kDevice.WriteFile().c_str(), 1);
    }
    void TearDown() override {
        engine::SetBrixSweepOutput(nullptr);
        if (engine::brixUsb().BrixUsbHandle != 0) engine::UnloadTervna();
        engine::brixUsb() = engine::BrixUsbState{};
        for (const char* v : {"ZELK_SIM_TERVNA", "ZELK_SIM_TERVNA_LOG", "ZELK_SIM_DUT",
                              "ZELK_SIM_BRIX_TESTBOX", "ZELK_SIM_BRIX_SWITCH"})
            unsetenv(v);
        core::brixSettings() = core::BrixSettings{};
    }
    // One sweep of n points from 10 MHz in steps of 1 MHz; whether its last read failed.
    void Load(const char* options) {
        setenv("ZELK_SIM_TERVNA", options, 1);
        EXPECT_EQ(engine::LoadTervna(), 0);
        engine::brixUsb().BrixUsbActive = true;
    }
    // Loads the stand-in with the options unless it is loaded already.
    bool Sweep(const char* options, int n, std::vector<uint8_t> bytes, int average, int timeoutMs) {
        if (engine::brixUsb().BrixUsbHandle == 0) Load(options);
        engine::SetBrixSweepOutput(&out);
        engine::T_QUELL::Inputs in;
        in.NPoints = n;
        for (int i = 0; i < n; ++i)
            in.Freq.push_back(10e6 + 1e6 * i);
        in.SweepBytes = std::move(bytes);
        in.Average = average;
        in.Packet.DetectorMask = 3;
        in.ReadTimeoutMs = timeoutMs;
        engine::T_QUELL thread(std::move(in));
        for (int i = 0; i < 2000 && !thread.Finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(thread.Finished());
        return thread.ReadFailed();
    }
    std::string LastPacket() const {
        std::ifstream f(log);
        std::string line, last;
        while (std::getline(f, line))
            last = line;
        if (!last.empty() && last.back() == '\r') last.pop_back();
        return last;
    }
    static constexpr testenv::TwoRowDevice kDevice{
        {5, {0.3, 0.1}, {0.8, -0.1}, {0.7, 0.05}, {-0.2, 0.1}},
        {20, {-0.2, 0.4}, {0.5, 0.5}, {0.4, 0.3}, {0.1, -0.3}},
    };
    std::string home, log;
    Output out;
};

// A reading is the model's conversion of the device at the packet's frequency and phase, so a
// point is the device's S11 (detector 1) and S21 (detector 2), whatever the phases and the
// averaging. Two phases: 0.5 full scale is 2^27 a reading, 2^20 after the scale 1/128.
TEST_F(BrixUsbThreadStandIn, PointsAreTheModelsDevice) {
    struct Case {
        std::vector<uint8_t> bytes;
        int average;
        bool absolute; // two phases: the point itself is 2^20 S
    };
    const Case cases[] = {
        {{0, 64}, 1, true},
        {{0, 64, 128, 192}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        {
            const std::lock_guard<std::mutex> lock(out.Lock);
            out.Points.clear();
        }
        EXPECT_FALSE(Sweep("", 6, c.bytes, c.average, 5000));
        engine::UnloadTervna();
        ASSERT_EQ(out.Points.size(), 6u);
        for (const Output::Stored& s : out.Points) {
            const double f = 10e6 + 1e6 * s.p;
            const std::complex<double> d1{s.D1.Re, s.D1.Im}, d2{s.D2.Re, s.D2.Im};
            const std::complex<double> s11 = kDevice.Parameter(f, 0), s21 = kDevice.Parameter(f, 1);
            if (c.absolute) {
                EXPECT_NEAR(std::abs(d1 / 1048576.0 - s11), 0, 1e-6) << s.p;
                EXPECT_NEAR(std::abs(d2 / 1048576.0 - s21), 0, 1e-6) << s.p;
            }
            EXPECT_NEAR(std::abs(d2 / d1 - s21 / s11), 0, 1e-6) << s.p;
        }
    }
}

// The test box follows the switch packet: the box's own switch line low turns it to reverse
// (normal polarity), and the detectors read S12 and S22; the other switch leaves it.
TEST_F(BrixUsbThreadStandIn, TheTestBoxFollowsTheSwitchPacket) {
    struct Case {
        const char* switchNum; // the interface's switch the box hangs on
        int settingsSwitch;    // brix_SwitchNum of the program
        int level;             // sent by BrixSwitchPacket
        bool reverse;
    };
    const Case cases[] = {
        {"1", 1, 0, true},
        {"1", 1, 1, false},
        {"2", 2, 0, true},
        {"2", 1, 0, false}, // the program drives switch 1, the box hangs on switch 2
    };
    setenv("ZELK_SIM_BRIX_TESTBOX", "normal", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.switchNum) + " " + std::to_string(c.settingsSwitch) + " " +
                     std::to_string(c.level));
        setenv("ZELK_SIM_BRIX_SWITCH", c.switchNum, 1);
        core::brixSettings().SwitchNum = c.settingsSwitch;
        core::brixSettings().AltSwitch = 1; // the other switch's bit set
        Load("");
        engine::BrixSwitchPacket(c.level);
        {
            const std::lock_guard<std::mutex> lock(out.Lock);
            out.Points.clear();
        }
        EXPECT_FALSE(Sweep("", 2, {0, 64}, 1, 5000));
        engine::UnloadTervna();
        ASSERT_EQ(out.Points.size(), 2u);
        for (const Output::Stored& s : out.Points) {
            const double f = 10e6 + 1e6 * s.p;
            const std::complex<double> d1{s.D1.Re, s.D1.Im}, d2{s.D2.Re, s.D2.Im};
            const int k1 = c.reverse ? 2 : 0, k2 = c.reverse ? 3 : 1;
            EXPECT_NEAR(std::abs(d1 / 1048576.0 - kDevice.Parameter(f, k1)), 0, 1e-6) << s.p;
            EXPECT_NEAR(std::abs(d2 / 1048576.0 - kDevice.Parameter(f, k2)), 0, 1e-6) << s.p;
        }
    }
}

// The stand-in stops answering after ten readings; the sweep keeps the five points read, fails
// its read and still sends the final packet, as the stand-in logged.
TEST_F(BrixUsbThreadStandIn, AStallAfterTenReadingsKeepsFivePoints) {
    EXPECT_TRUE(Sweep("stall=10", 8, {0, 64}, 1, 100));
    EXPECT_EQ(out.Points.size(), 5u);
    EXPECT_EQ(engine::brixSweep().CurrentPoint, 5);
    EXPECT_EQ(out.Dones, 1);
    // Back to 10 MHz, no measurement; both detectors at converter rate 1.
    EXPECT_EQ(LastPacket(), "55 61 0C 00 41 00 10 62 4D D2 00 10 62 4D D2");
}

// A reading that reports failure ends the sweep at once, not after the read time-out.
TEST_F(BrixUsbThreadStandIn, AFailureStatusEndsTheSweepWithoutWaiting) {
    EXPECT_TRUE(Sweep("fail=3", 8, {0, 64}, 1, 600000));
    EXPECT_EQ(out.Points.size(), 1u);
    EXPECT_EQ(engine::brixSweep().CurrentPoint, 1);
    EXPECT_EQ(out.Dones, 1);
    EXPECT_EQ(LastPacket().substr(0, 12), "55 61 0C 00 ");
}

} // namespace
