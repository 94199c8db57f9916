/*
 * Checks the way from a port's base address to an opened port: a device is looked up by the
 * base-addr texts in a parport folder tree, then opened, and its registers are read and written.
 * The lookup tests run on a tree built in a temporary folder, so they need no parallel port.
 * Opening is steered by the ZELK_SIM_PORT variables, which belong to the whole process; a test
 * therefore has to set or clear them before it calls Open.
 */
#include "platform/parallel_port.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string PortSimLibrary() {
    return std::string(ZELK_BUILD_DIR) + "/sim/zelk_port_sim.so";
}

// A folder laid out as the kernel's /proc/sys/dev/parport: one folder per device with its
// "base-addr" (decimal base and high base), and "default", which has none.
std::string MakeParportTree() {
    // The root must end in a slash, as device names are appended to it directly.
    const std::string root = testenv::MakeTempFolder();
    const auto device = [&](const std::string& name, const std::string& baseAddr) {
        std::filesystem::create_directories(root + name);
        testenv::WriteFile(root + name + "/base-addr", baseAddr);
    };
    // The files hold decimal numbers while settings and tests use hexadecimal: 888 is 0x378 and
    // 632 is 0x278.
    device("parport0", "888\t1912\n");
    device("parport1", "632\t1656\n");
    // An unreadable base leaves the device out of the list, as does the missing base-addr of the
    // default folder; that is why two devices are expected below.
    device("parport2", "not a number\n");
    std::filesystem::create_directories(root + "default");
    testenv::WriteFile(root + "default/timeslice", "200\n");
    return root;
}

TEST(ParportDevices, BaseAddressesFindTheirDevice) {
    const std::string root = MakeParportTree();
    struct Case {
        const char* lptAdress; // the setting's hexadecimal text
        const char* device;    // "" none
    } cases[] = {{"378", "parport0"}, {"278", "parport1"}, {"3BC", ""}, {"0", ""}};
    for (const Case& c : cases) {
        const unsigned base = static_cast<unsigned>(std::stoul(c.lptAdress, nullptr, 16));
        EXPECT_EQ(platform::FindParportDevice(root, base), c.device) << c.lptAdress;
    }
    const std::vector<platform::ParportDevice> all = platform::ListParportDevices(root);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Name, "parport0");
    EXPECT_EQ(all[0].Base, 0x378u);
    EXPECT_TRUE(platform::ListParportDevices(root + "missing").empty());
}

// Leading blanks are skipped and the first number counts, provided that a blank or the end follows
// it and it is at most 65535. A sign, a trailing letter or an overflowing number is refused.
TEST(ParportDevices, BaseAddressText) {
    struct Case {
        const char* text;
        bool ok;
        unsigned base;
    } cases[] = {
        {"888\t1912\n", true, 888}, {"  632", true, 632}, {"65535 0", true, 65535},
        {"65536\t0", false, 0},     {"", false, 0},       {"\t\n", false, 0},
        {"-888", false, 0},         {"888x", false, 0},   {"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        // The 7 is a marker: after a refused text it must still be there, since a failed parse
        // leaves the output untouched.
        unsigned base = 7;
        EXPECT_EQ(platform::ParseParportBase(c.text, base), c.ok) << c.text;
        EXPECT_EQ(base, c.ok ? c.base : 7u) << c.text;
    }
}

TEST(ParportDevices, AnAddressNoDeviceHasIsNotStarted) {
    // With the variable set, Open would go to the simulation instead of searching the tree.
    unsetenv("ZELK_SIM_PORT");
    platform::ParallelPort port;
    const std::string root = MakeParportTree();
    EXPECT_FALSE(port.Open(0x3BC, root));
    EXPECT_FALSE(port.Started());
    EXPECT_EQ(port.ErrorNumber(), ENODEV);
    EXPECT_NE(port.Error().find("3BC"), std::string::npos) << port.Error();
    EXPECT_FALSE(port.Write(platform::PortRegister::Data, 1));

    // A device the kernel lists but whose device file cannot be opened: the error names it.
    const std::string tree = testenv::MakeTempFolder();
    // The base 956 is 0x3BC, so the lookup succeeds this time and the failure comes from opening
    // the device file: ENOENT instead of ENODEV.
    std::filesystem::create_directories(tree + "zelk-missing-port");
    testenv::WriteFile(tree + "zelk-missing-port/base-addr", "956\t1980\n");
    EXPECT_FALSE(port.Open(0x3BC, tree));
    EXPECT_EQ(port.ErrorNumber(), ENOENT);
    EXPECT_NE(port.Error().find("/dev/zelk-missing-port"), std::string::npos) << port.Error();
}

TEST(ParportDevices, TheSimulatedPortTakesEveryOperation) {
    setenv("ZELK_SIM_PORT", PortSimLibrary().c_str(), 1);
    setenv("ZELK_SIM_PORT_STATUS", "A5", 1);
    {
        platform::ParallelPort port;
        // The tree does not exist, so this open can succeed only through the simulation library,
        // whose path then serves as the device name.
        ASSERT_TRUE(port.Open(0x378, "/nonexistent")) << port.Error();
        EXPECT_EQ(port.DeviceName(), PortSimLibrary());
        EXPECT_TRUE(port.WriteAddress(0x378, 0x5A));
        // Addresses count from the base 0x378: data at +0, status at +1, control at +2. Hence
        // 0x37A is read back as Control further down.
        EXPECT_TRUE(port.WriteAddress(0x37A, 0x0E));
        uint8_t v = 0;
        ASSERT_TRUE(port.ReadAddress(0x379, v));
        EXPECT_EQ(v, 0xA5);
        ASSERT_TRUE(port.Read(platform::PortRegister::Data, v));
        EXPECT_EQ(v, 0x5A);
        ASSERT_TRUE(port.Read(platform::PortRegister::Control, v));
        EXPECT_EQ(v, 0x0E);
        // Outside the port's three registers.
        EXPECT_FALSE(port.WriteAddress(0x37B, 0));
        // 0x37B is base + 3, the first address past the control register.
        EXPECT_EQ(port.ErrorNumber(), EINVAL);
        // Another base address is no port of the simulation.
        platform::ParallelPort other;
        EXPECT_FALSE(other.Open(0x278, "/nonexistent"));
        EXPECT_EQ(other.ErrorNumber(), ENODEV);
    }
    // A refused open carries the system's reason.
    setenv("ZELK_SIM_PORT_FAULT", "open", 1);
    {
        platform::ParallelPort port;
        EXPECT_FALSE(port.Open(0x378, "/nonexistent"));
        EXPECT_EQ(port.ErrorNumber(), EACCES);
        EXPECT_NE(port.Error().find("Permission denied"), std::string::npos) << port.Error();
    }
    setenv("ZELK_SIM_PORT", "/nonexistent/zelk_port_sim.so", 1);
    {
        platform::ParallelPort port;
        EXPECT_FALSE(port.Open(0x378, "/nonexistent"));
        EXPECT_FALSE(port.Error().empty());
    }
    unsetenv("ZELK_SIM_PORT");
    unsetenv("ZELK_SIM_PORT_STATUS");
    unsetenv("ZELK_SIM_PORT_FAULT");
}

} // namespace
