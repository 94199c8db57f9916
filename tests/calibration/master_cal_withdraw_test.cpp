// Withdrawing the master calibration file: it becomes the backup, and the master calibration
// is no longer in use.

#include "calibration/cal_data.h"
#include "calibration/services.h"
#include "platform/program_folder.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace calibration;

namespace {

// Withdraws master files on disk in the program folder and checks the shared cal() afterwards. The
// state in memory follows the file: a missing one leaves the flags as they were, a present one
// becomes the .bak and clears them.
TEST(MasterCalWithdraw, DeleteMasterCalKeepsTheFileAsBackup) {
    const std::string folder = platform::ProgramFolder();
    CalibrationData& c = cal();
    // No master calibration file: nothing changes.
    c.MasterCalLoaded = true;
    c.MasterCalActive = {7, 7};
    DeleteMasterCal("MasterCal0.cal");
    EXPECT_TRUE(c.MasterCalLoaded);
    EXPECT_EQ(c.MasterCalActive[0], 7);

    testenv::WriteFile(folder + "MasterCal0.cal", "new");
    // With a backup already there, the withdrawn file has to replace it, so the .bak must end up
    // holding "new".
    testenv::WriteFile(folder + "MasterCal0.bak", "old");
    c.MasterCalMeasured = {3, 3};
    DeleteMasterCal("MasterCal0.cal");
    EXPECT_FALSE(testenv::FileExists(folder + "MasterCal0.cal"));
    EXPECT_EQ(testenv::ReadFile(folder + "MasterCal0.bak"), "new");
    EXPECT_FALSE(c.MasterCalLoaded);
    EXPECT_EQ(c.MasterCalActive, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(c.MasterCalMeasured, (std::array<int, 2>{0, 0}));

    c.CalActive = {7, 0, 7, 0};
    testenv::WriteFile(folder + "MC.cal", "x");
    ClearCalAndMasterCal("MC.cal");
    EXPECT_EQ(c.CalActive[0], 0);
    EXPECT_TRUE(testenv::FileExists(folder + "MC.bak"));
    // cal() outlives this test, so the flags set here are put back to their defaults.
    c = CalibrationData{};
}

} // namespace
