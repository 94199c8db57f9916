// The program loads the USB library by the normal library search: with the simulator's folder
// first on LD_LIBRARY_PATH it talks to the simulated instrument. The search path is read when
// a process starts, so the test runs itself again as a child process with that path.

#include "engine/libusb_binding.h"
#include "engine/usb_discovery.h"
#include "engine/usb_requests.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

namespace {

TEST(UsbLibrarySearch, TheSimulatorFirstOnTheLibraryPathIsTheInstrument) {
    if (std::getenv("ZELK_SIM_CHILD")) {
        // The child: the library by its bare name, then one request.
        ASSERT_EQ(LoadLibUSB(), 0);
        UsbIdentity id{"", "TALVOR-ZELK", "NONE", 1};
        ASSERT_TRUE(Find_USB_Devices(id, nullptr));
        EXPECT_EQ(id.ZELK_ID, "TALVOR-ZELK");
        EXPECT_EQ(id.ZELK_Serial, "9876");
        ASSERT_TRUE(OpenUSBDevice(id));
        EXPECT_TRUE(ReqFirmwareVersion().Returned(2));
        CloseUSBDevice();
        UnloadLibUSB();
        return;
    }
    const std::string folder = testenv::MakeTempFolder();
    const std::string logFile = folder + "transfers.log";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELK_SIM_CHILD", "1");
    env.insert("LD_LIBRARY_PATH", QString::fromStdString(std::string(ZELK_BUILD_DIR) + "/sim"));
    env.insert("ZELK_SIM_PRODUCT", "TALVOR-ZELK");
    env.insert("ZELK_SIM_SERIAL", "9876");
    env.insert("ZELK_SIM_FIRMWARE", "4.15");
    env.insert("ZELK_SIM_LOG", QString::fromStdString(logFile));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_filter=UsbLibrarySearch.TheSimulatorFirstOnTheLibraryPathIsTheInstrument"});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    // The simulator's transfer log: the string reads of the opening, then the version read.
    const std::vector<std::string> lines = testenv::ReadLines(logFile);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "dev=2 type=C0 req=255 value=0 index=0 size=64 result=2 data=0F04");
}

} // namespace
