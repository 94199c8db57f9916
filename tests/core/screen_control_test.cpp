// The screen saver held off through a private session bus with a stand-in of the desktop's
// screen-saver service, and without a bus or service; the display mode that cannot change.

#include "core/screen_control.h"
#include "tests/support/private_session_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace core;

namespace {

TEST(DisplayMode, TheColourDepthIsNeverSwitched) {
    EXPECT_FALSE(SetDisplayMode(1920, 1080, 16));
    EXPECT_FALSE(SetDisplayMode(800, 600, 32));
}

#ifdef ZELK_HAVE_DBUS

TEST(ScreenSaver, WithoutABusNothingHappensAndNothingFails) {
    screenSaver() = ScreenSaverState{};
    testenv::ScopedSessionBusAddress noBus("");
    ScreenSaverOff();
    EXPECT_FALSE(screenSaver().Inhibited);
    ScreenSaverOn();
    EXPECT_FALSE(screenSaver().Inhibited);
}

TEST(ScreenSaver, ABusWithoutTheServiceChangesNothing) {
    screenSaver() = ScreenSaverState{};
    testenv::PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    testenv::ScopedSessionBusAddress address(bus.Address());
    ScreenSaverOff();
    EXPECT_FALSE(screenSaver().Inhibited);
    ScreenSaverOn();
}

TEST(ScreenSaver, OffInhibitsOnceAndOnReleasesThatCookie) {
    screenSaver() = ScreenSaverState{};
    testenv::PrivateSessionBus bus;
    ASSERT_TRUE(bus.StartScreenSaverService()) << "no private bus: " << bus.Address();
    testenv::ScopedSessionBusAddress address(bus.Address());

    ScreenSaverOn(); // not off: nothing to release
    EXPECT_TRUE(bus.ScreenSaverCalls().empty());
    ScreenSaverOff();
    ScreenSaverOff(); // already off
    EXPECT_TRUE(screenSaver().Inhibited);
    EXPECT_EQ(screenSaver().Cookie, 41u);
    ScreenSaverOn();
    ScreenSaverOn();
    EXPECT_FALSE(screenSaver().Inhibited);
    ScreenSaverOff();
    ScreenSaverOn();
    EXPECT_EQ(bus.ScreenSaverCalls(),
              (std::vector<std::string>{
                  "Inhibit ZELK|Screen saver switched off by ZELK", "UnInhibit 41",
                  "Inhibit ZELK|Screen saver switched off by ZELK", "UnInhibit 42"}));
}

TEST(ScreenSaver, ABusThatWentAwayIsForgotten) {
    screenSaver() = ScreenSaverState{};
    std::string address;
    {
        testenv::PrivateSessionBus bus;
        ASSERT_TRUE(bus.StartScreenSaverService());
        address = bus.Address();
        testenv::ScopedSessionBusAddress scoped(address);
        ScreenSaverOff();
        ASSERT_TRUE(screenSaver().Inhibited);
    }
    // The daemon is gone: On spends the cookie without a bus, the next Off finds none.
    testenv::ScopedSessionBusAddress scoped(address);
    ScreenSaverOn();
    EXPECT_FALSE(screenSaver().Inhibited);
    ScreenSaverOff();
    EXPECT_FALSE(screenSaver().Inhibited);
}

#endif

} // namespace
