// The debug report of an open instrument, against the simulated instrument loaded in-process as
// the program's USB library: the firmware line and the program flash follow the system report.

#include "app/debug_report.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "engine/usb_identification.h"
#include "engine/usb_instrument_reads.h"
#include "tests/engine/sim_fixture.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace core;

class ReportWithSim : public simtest::SimTest {
protected:
    void TearDown() override {
        DebugLogShutdown();
        engine::identification() = engine::IdentificationState{};
        instrumentSettings() = InstrumentSettings{};
        SimTest::TearDown();
    }
};

TEST_F(ReportWithSim, AnOpenInstrumentAddsItsFirmwareAndItsFlash) {
    const std::string folder = testenv::UseFreshProgramFolder();
    instrumentSettings() = InstrumentSettings{};
    instrumentSettings().InstrumentKind = 3;
    ASSERT_TRUE(OpenInstrument());
    ASSERT_TRUE(engine::GetUSBFirmwareVersion(engine::identification().FirmwareVersion));

    const std::string report = PrepareReportFolder(folder);
    CollectDebugReport(report, folder);

    const std::vector<std::string> lines = testenv::ReadLines(report + "Debug.txt");
    size_t firmware = 0;
    while (firmware < lines.size() && lines[firmware].rfind("Firmware v", 0) != 0)
        ++firmware;
    ASSERT_LT(firmware, lines.size()) << "no firmware line in the report";
    EXPECT_EQ(lines[firmware], "Firmware v5.22");
    // An edition-3 instrument's 32 KB of program flash, 16 bytes a row, then the end mark.
    ASSERT_GT(lines.size(), firmware + 2050);
    EXPECT_EQ(lines[firmware + 1], "Flash");
    for (size_t row = 0; row < 2048; ++row) {
        const std::string& l = lines[firmware + 2 + row];
        ASSERT_EQ(l.size(), 32u) << "row " << row << ": " << l;
        ASSERT_EQ(l.find_first_not_of("0123456789ABCDEF"), std::string::npos) << l;
    }
    EXPECT_EQ(lines[firmware + 2050], "END");
    // The program folder keeps no log of its own: the report wrote only its own.
    EXPECT_FALSE(testenv::FileExists(folder + "Debug.txt"));
}

} // namespace
