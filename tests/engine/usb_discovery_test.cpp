// Bus scan, product filter, choice of the device, opening by identity, string descriptors and
// the interface claim, against simulated busses with zero, one and several devices.

#include "core/debug_log.h"
#include "engine/usb_access.h"
#include "tests/engine/sim_fixture.h"
#include "tests/support/test_env.h"

#include <algorithm>

using namespace engine;

namespace {

// Base of the bus tests. A device is described by comma-separated fields: vendor ID, product ID,
// manufacturer, product, serial number, device number, bus and an optional condition such as
// noopen; semicolons separate devices. The tests configure such a bus, run the scan or an opening,
// then check the results and the number of handles left open.
class UsbDiscoveryTest : public simtest::SimTest {
protected:
    // Compares whole lines and ignores their position, for log entries whose place does not
    // matter.
    static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(UsbDiscoveryTest, NoDeviceReportsOnTheStatusBarAndKeepsTheIdentity) {
    Configure({{"ZELK_SIM_DEVICES", "none"}});
    // Every field gets a value that no device supplied, so any overwriting by the failed search
    // becomes visible. A stored identity has to survive a start with the instrument unplugged.
    UsbIdentity id{"maker", "TALVOR-ZELK", "S1", 4};
    usb().USBVendorID = 0x1234;
    std::string status;
    EXPECT_FALSE(Find_USB_Devices(id, &status));
    EXPECT_EQ(status, "No ZELK hardware found on USB buses!");
    EXPECT_EQ(id.USBDEV_WEB, "maker");
    EXPECT_EQ(id.ZELK_Serial, "S1");
    EXPECT_EQ(id.ZELK_NO, 4);
    EXPECT_EQ(usb().USBVendorID, 0x1234);
    EXPECT_TRUE(usbDiscovery().USBDevices.empty());
    EXPECT_FALSE(OpenUSBDevice(id));
    EXPECT_FALSE(usb().USBDeviceOpen);
}

TEST_F(UsbDiscoveryTest, OneDeviceIsFoundOpenedAndClaimed) {
    Configure({{"ZELK_SIM_DEVICES", "16c0,05dc,www.obdev.at,TALVOR-ZELK 3+,A123,7,002"}});
    // Neither the product nor the serial number matches the device, so it is chosen as the first
    // one found, and the whole identity is then replaced by what the device reports.
    UsbIdentity id{"", "TALVOR-ZELK", "NONE", 1};
    std::string status;
    ASSERT_TRUE(Find_USB_Devices(id, &status));
    EXPECT_EQ(status, "");
    ASSERT_EQ(usbDiscovery().USBDevices.size(), 1u);
    EXPECT_EQ(usbDiscovery().SelectedUSBDevice, 0);
    EXPECT_EQ(id.USBDEV_WEB, "www.obdev.at");
    EXPECT_EQ(id.ZELK_ID, "TALVOR-ZELK 3+");
    EXPECT_EQ(id.ZELK_Serial, "A123");
    EXPECT_EQ(id.ZELK_NO, 7);
    EXPECT_EQ(usb().USBVendorID, 0x16C0);
    EXPECT_EQ(usb().USBProductID, 0x05DC);
    EXPECT_EQ(OpenHandles(), 0); // the scan closes what it opened

    ASSERT_TRUE(OpenUSBDevice(id));
    EXPECT_TRUE(usb().USBDeviceOpen);
    EXPECT_NE(usb().USBDeviceHandle, nullptr);
    EXPECT_EQ(OpenHandles(), 1);
    // Zero means the claim succeeded. It needs the handle that OpenUSBDevice has just stored.
    EXPECT_EQ(ClaimUSBInterface(), 0);

    // A second scan closes the open device first.
    ASSERT_TRUE(Find_USB_Devices(id, &status));
    // A handle obtained before a scan must not be used afterwards; the caller has to open the
    // device again.
    EXPECT_FALSE(usb().USBDeviceOpen);
    EXPECT_EQ(OpenHandles(), 0);
}

// Being held elsewhere does not prevent opening, only the claim. The result -99 also stands for a
// missing handle, so the code alone does not tell the two situations apart.
TEST_F(UsbDiscoveryTest, ADeviceHeldByAnotherProgramCannotBeClaimed) {
    Configure({{"ZELK_SIM_DEVICES", "16c0,05dc,www.obdev.at,TALVOR-ZELK,0001,2,001,busy"}});
    ASSERT_TRUE(OpenInstrument());
    EXPECT_EQ(ClaimUSBInterface(), -99);
    CloseUSBDevice();
    EXPECT_EQ(ClaimUSBInterface(), -99); // no handle at all
}

TEST_F(UsbDiscoveryTest, TheProductFilterKeepsOnlyTheInstrument) {
    struct Case {
        const char* device;
        bool kept;
    };
    const Case cases[] = {
        {"16c0,05dc,www.obdev.at,TALVOR-ZELK,1,2", true},
        {"16c0,05dc,www.obdev.at,TALVOR-ZELK 3+,1,2", true},
        {"16c0,05dc,www.obdev.at,TALVOR-ZELK 3,1,2", true},
        {"20a0,05dc,www.obdev.at,TALVOR-ZELK,1,2", true},
        {"16c0,05dc,www.obdev.at,TALVOR-ZELK 2,1,2", false},
        {"16c0,05dc,www.obdev.at,TALVOR-ZELKX,1,2", false},
        {"16c0,05dc,www.obdev.at,TALVOR-ZELK ,1,2", false},
        {"16c0,05dc,www.obdev.at,USBasp,1,2", false},
        // Another vendor ID: no strings are read, so the device never qualifies.
        {"1234,05dc,www.obdev.at,TALVOR-ZELK,1,2", false},
        // No configuration descriptors: logged, kept when it is the instrument.
        {"16c0,05dc,www.obdev.at,TALVOR-ZELK,1,2,001,noconfig", true},
        // Not openable or strings unreadable: skipped, the scan goes on.
        {"16c0,05dc,www.obdev.at,TALVOR-ZELK,1,2,001,noopen", false},
        {"16c0,05dc,www.obdev.at,TALVOR-ZELK,1,2,001,nostrings", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // The test device sits between two instruments that must survive in any case.
        Configure({{"ZELK_SIM_DEVICES", std::string("16c0,05dc,m,TALVOR-ZELK,first,1;") + c.device +
                                            ";16c0,05dc,m,TALVOR-ZELK,last,3"}});
        TDevices devices;
        std::vector<std::string> log;
        ScanUSBBuses(&log, devices);
        ASSERT_EQ(devices.size(), c.kept ? 3u : 2u);
        EXPECT_EQ(devices.front().SerialNumber, "first");
        EXPECT_EQ(devices.back().SerialNumber, "last");
        // Devices that were opened and then rejected must be closed as well, or each scan would
        // leave handles behind.
        EXPECT_EQ(OpenHandles(), 0);
    }
}

TEST_F(UsbDiscoveryTest, TheScanLogNamesEveryDeviceWithItsStringsAndDescriptors) {
    // Three devices for three paths: a complete instrument, a foreign product without manufacturer
    // and serial number, and an instrument whose descriptors cannot be read.
    Configure({{"ZELK_SIM_DEVICES", "16c0,05dc,www.obdev.at,TALVOR-ZELK 3+,A123,7,002;"
                                    "16c0,05dc,,USBasp,,9,002;"
                                    "16c0,05dc,x,TALVOR-ZELK,1,4,003,noconfig"}});
    TDevices devices;
    std::vector<std::string> log;
    ScanUSBBuses(&log, devices);
    // The order of the lines is part of the check. The total length of 25 is the sum of the
    // standard sizes 9 for the configuration, 9 for the interface and 7 for the endpoint. The
    // second device goes straight from its IDs to the product, because its other strings are
    // empty.
    const std::vector<std::string> expected = {
        "bus/device  idVendor/idProduct", "002/007     0x16C0/0x05DC",
        "- Manufacturer : www.obdev.at",  "- Product      : TALVOR-ZELK 3+",
        "- Serial Number: A123",          "  wTotalLength:         25",
        "  bNumInterfaces:       1",      "  bConfigurationValue:  1",
        "  iConfiguration:       0",      "  bmAttributes:         80h",
        "  MaxPower:             25",     "    bInterfaceNumber:   0",
        "    bAlternateSetting:  0",      "    bNumEndpoints:      1",
        "    bInterfaceClass:    0",      "    bInterfaceSubClass: 0",
        "    bInterfaceProtocol: 0",      "    iInterface:         0",
        "      bEndpointAddress: 81h",    "      bmAttributes:     03h",
        "      wMaxPacketSize:   8",      "      bInterval:        10",
        "      bRefresh:         0",      "      bSynchAddress:    0",
        "002/009     0x16C0/0x05DC",      "- Product      : USBasp",
    };
    // Only the beginning of the log is compared line by line; this guard keeps the loop from
    // reading past a log that is too short.
    ASSERT_GE(log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(log[i], expected[i]) << "line " << i;
    EXPECT_TRUE(Contains(log, "003/004     0x16C0/0x05DC"));
    EXPECT_TRUE(Contains(log, "  Couldn't retrieve descriptors"));
    // Logging comes before the filter: the foreign product appears in the log but not in the list,
    // so entry 1 is the third device of the bus.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].DevNum, 7);
    EXPECT_EQ(devices[1].Manufacturer, "x");
}

TEST_F(UsbDiscoveryTest, AStringTheDeviceDoesNotHaveIsNotRead) {
    // The simulated device reports no serial-number string at all (index 0) and an empty
    // manufacturer: neither is read, so neither is logged.
    Configure({{"ZELK_SIM_DEVICES", "16c0,05dc,,TALVOR-ZELK,,5"}});
    TDevices devices;
    std::vector<std::string> log;
    ScanUSBBuses(&log, devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Manufacturer, "");
    EXPECT_EQ(devices[0].SerialNumber, "");
    // An absent string is not a failed read and must not be reported as one. The product line that
    // follows shows that the log was filled at all.
    EXPECT_FALSE(Contains(log, "- Unable to fetch manufacturer string"));
    EXPECT_TRUE(Contains(log, "- Product      : TALVOR-ZELK"));
}

TEST_F(UsbDiscoveryTest, TheTraceGoesToTheDebugLogAtLevelOneOnly) {
    // The level is not a threshold: level 5 must leave out the very lines that level 1 writes.
    for (int level : {1, 5}) {
        SCOPED_TRACE(level);
        const std::string folder = testenv::MakeTempFolder();
        // Debug.txt serves both ways: the start-up takes the level from it, and the trace is
        // written to the same file.
        testenv::WriteFile(folder + "Debug.txt", "DebugLevel=" + std::to_string(level) + "\r\n");
        core::DebugLogStartup(folder);
        TDevices devices;
        // No list is passed for the log, so the trace must not depend on one. The default bus of
        // the simulator supplies the device whose IDs are looked for below.
        ScanUSBBuses(nullptr, devices);
        // The log is shut down before the file is read, so the text examined is complete.
        core::DebugLogShutdown();
        const std::string text = testenv::ReadFile(folder + "Debug.txt");
        EXPECT_EQ(text.find("   initializing libusb") != std::string::npos, level == 1);
        EXPECT_EQ(text.find("--device assigned: VID = 0x16C0   PID = 0x05DC") != std::string::npos,
                  level == 1);
    }
}

TEST_F(UsbDiscoveryTest, AnInstrumentTheUserMayNotOpenIsNamedWithTheRulesFile) {
    // Both ways a missing udev rule shows: a device file the user cannot open at all, and one
    // opened read-only on which every request is refused. A device of another vendor that
    // cannot be opened is none of the program's business.
    Configure({{"ZELK_SIM_DEVICES", "16c0,05dc,www.obdev.at,TALVOR-ZELK 3+,A1,2,001,noopen;"
                                    "16c0,05dc,www.obdev.at,TALVOR-ZELK 3+,A2,3,001,readonly;"
                                    "1234,5678,x,Other,,4,001,noopen"}});
    const std::string folder = testenv::MakeTempFolder();
    // Level 0 asks for no trace, yet the permission messages must still reach the debug log.
    testenv::WriteFile(folder + "Debug.txt", "DebugLevel=0\r\n");
    core::DebugLogStartup(folder);
    TDevices devices;
    std::vector<std::string> log;
    ScanUSBBuses(&log, devices);
    UsbIdentity id{"www.obdev.at", "TALVOR-ZELK 3+", "A1", 2};
    std::string status;
    EXPECT_FALSE(Find_USB_Devices(id, &status));
    // The status text is the same as for an empty bus; the reason is found only in the logs.
    EXPECT_EQ(status, "No ZELK hardware found on USB buses!");
    usb_dev_handle* handle = nullptr;
    // Device number 3 is the read-only one: it can be opened, but its strings cannot be read, so
    // its identity cannot be confirmed and the opening fails with 1.
    EXPECT_EQ(OpenUSBDeviceByName(handle, 0x16C0, "www.obdev.at", 0x05DC, "TALVOR-ZELK 3+", 3), 1);
    core::DebugLogShutdown();

    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(OpenHandles(), 0);
    const std::string debug = testenv::ReadFile(folder + "Debug.txt");
    for (const char* device : {"001/002 (0x16C0/0x05DC)", "001/003 (0x16C0/0x05DC)"}) {
        SCOPED_TRACE(device);
        // The text depends on which rules files the machine has installed, so it is computed here,
        // and only its fixed beginning and the file name are checked literally.
        const std::string text = UsbPermissionText(device);
        EXPECT_EQ(text.rfind("No permission to open USB device " + std::string(device) + ": ", 0),
                  0u);
        EXPECT_NE(text.find(kUdevRulesFileName), std::string::npos);
        EXPECT_TRUE(Contains(log, "- " + text));
        // The scan, the choice's scan and the opening by identity each say so in the debug log.
        EXPECT_NE(debug.find(text), std::string::npos);
    }
    // One message for each of the two instruments; a third would mean that the foreign device was
    // reported too. The list holds only the first scan, the others write to the debug log.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.find("No permission") != std::string::npos;
                            }),
              2);
    EXPECT_EQ(debug.find("0x1234/0x5678"), std::string::npos);
    // The library's own words stay in the log beside ours.
    EXPECT_TRUE(Contains(log, "- Unable to read the device's strings: error sending control "
                              "message: Operation not permitted"));
}

// The rules go from strict to loose: all four fields, serial number with manufacturer, serial
// number with product, product alone, then the first device. In the middle steps the last match
// wins: for S1 with number 9, devices 0 and 1 share serial number and manufacturer, so 1 is
// chosen.
TEST_F(UsbDiscoveryTest, TheChoicePrefersTheStoredIdentity) {
    // Devices: serial, manufacturer, product, device number.
    const std::string devices = "16c0,05dc,m1,TALVOR-ZELK,S1,2;"    // 0
                                "16c0,05dc,m1,TALVOR-ZELK,S1,3;"    // 1
                                "16c0,05dc,m2,TALVOR-ZELK,S1,4;"    // 2
                                "16c0,05dc,m1,TALVOR-ZELK,S2,5;"    // 3
                                "16c0,05dc,m1,TALVOR-ZELK 3+,S3,6"; // 4
    struct Case {
        const char* name;
        // The order differs from the device description: manufacturer, product, serial number,
        // device number, without the two IDs.
        UsbIdentity stored;
        int chosen;
    };
    const Case cases[] = {
        {"all four match the first", {"m1", "TALVOR-ZELK", "S1", 2}, 0},
        {"all four match the second", {"m1", "TALVOR-ZELK", "S1", 3}, 1},
        {"no device number: last with serial and maker", {"m1", "TALVOR-ZELK", "S1", 9}, 1},
        {"other maker: last with serial and product", {"m9", "TALVOR-ZELK", "S1", 2}, 2},
        {"unknown serial: last with the product", {"m1", "TALVOR-ZELK", "NONE", 2}, 3},
        {"edition 3 product", {"m1", "TALVOR-ZELK 3+", "X", 2}, 4},
        {"nothing matches: the first", {"m1", "OTHER", "X", 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure({{"ZELK_SIM_DEVICES", devices}});
        UsbIdentity id = c.stored;
        ASSERT_TRUE(Find_USB_Devices(id, nullptr));
        ASSERT_EQ(usbDiscovery().USBDevices.size(), 5u);
        EXPECT_EQ(usbDiscovery().SelectedUSBDevice, c.chosen);
        const TDevice& d = usbDiscovery().USBDevices[static_cast<size_t>(c.chosen)];
        // The device's own values replace the stored ones, so a choice made by a loose rule
        // becomes an exact identity for the opening that follows.
        EXPECT_EQ(id.ZELK_Serial, d.SerialNumber);
        EXPECT_EQ(id.USBDEV_WEB, d.Manufacturer);
        EXPECT_EQ(id.ZELK_ID, d.Product);
        EXPECT_EQ(id.ZELK_NO, d.DevNum);
        // Opening by that identity reaches exactly that device.
        ASSERT_TRUE(OpenUSBDevice(id));
        // Devices 0 and 1 differ only in their number, so an open handle alone proves little. One
        // request is sent on a cleared log, and the log tells which device received it.
        ClearLog();
        ReqFirmwareVersion();
        ASSERT_EQ(Transfers().size(), 1u);
        EXPECT_EQ(Transfers()[0].devnum, d.DevNum);
        CloseUSBDevice();
    }
}

// A device that fails on the way must not end the search, because a later one may still match.
TEST_F(UsbDiscoveryTest, OpeningSkipsDevicesThatCannotBeOpenedOrRead) {
    // Same identity three times: the first two fail, the third is the one opened.
    Configure({{"ZELK_SIM_DEVICES", "16c0,05dc,m,TALVOR-ZELK,S,2,001,noopen;"
                                    "16c0,05dc,m,TALVOR-ZELK,S,2,002,nostrings;"
                                    "16c0,05dc,m,TALVOR-ZELK,S,2,003"}});
    usb_dev_handle* handle = nullptr;
    EXPECT_EQ(OpenUSBDeviceByName(handle, 0x16C0, "m", 0x05DC, "TALVOR-ZELK", 2), 0);
    ASSERT_NE(handle, nullptr);
    // A count of one also shows that the second device, opened but unreadable, was closed again
    // before the search went on.
    EXPECT_EQ(OpenHandles(), 1);
    // This handle belongs to the test and not to the shared USB state, so it is closed through the
    // library directly.
    libUsb().Api.usb_close(handle);

    // Each of these three calls changes a single field, the device number, the manufacturer or the
    // vendor ID, so each field is shown to be decisive by itself.
    EXPECT_EQ(OpenUSBDeviceByName(handle, 0x16C0, "m", 0x05DC, "TALVOR-ZELK", 3), 1);
    EXPECT_EQ(OpenUSBDeviceByName(handle, 0x16C0, "other", 0x05DC, "TALVOR-ZELK", 2), 1);
    EXPECT_EQ(OpenUSBDeviceByName(handle, 0x20A0, "m", 0x05DC, "TALVOR-ZELK", 2), 1);
    EXPECT_EQ(OpenHandles(), 0);
    // No texts: the first device with the IDs that opens.
    EXPECT_EQ(OpenUSBDeviceByName(handle, 0x16C0, "", 0x05DC, "", 0), 0);
    EXPECT_EQ(OpenHandles(), 1);
}

TEST_F(UsbDiscoveryTest, StringDescriptorsAreReadAsBytesWithQuestionMarksForWideCharacters) {
    Configure({{"ZELK_SIM_DEVICES", "16c0,05dc,\xCE\xA9mega \xC3\xA9t\xC3\xA9,TALVOR-ZELK,1,2"}});
    ASSERT_EQ(OpenUSBDeviceByName(usb().USBDeviceHandle, 0x16C0, "", 0x05DC, "", 0), 0);
    // Set by hand so that the last check of the test can see the flag being cleared.
    usb().USBDeviceOpen = true;
    std::string text;
    // Index 1 is the manufacturer, and 0x0409 is the USB language code for US English. The Greek
    // capital letter does not fit in one byte and becomes a question mark; the accented letters
    // become the single byte E9. That makes nine bytes, although the configured text has twelve in
    // UTF-8.
    EXPECT_EQ(ReadUSBStringDescriptor(usb().USBDeviceHandle, 1, 0x0409, text, 256), 9);
    EXPECT_EQ(text, "?mega \xE9t\xE9");
    // A buffer of 4 bytes holds three characters and the closing zero.
    EXPECT_EQ(ReadUSBStringDescriptor(usb().USBDeviceHandle, 2, 0x0409, text, 4), 3);
    EXPECT_EQ(text, "TAL");
    // A missing handle gives a negative result, as a failed transfer does, and not an empty string
    // with length 0.
    EXPECT_EQ(ReadUSBStringDescriptor(nullptr, 2, 0x0409, text, 256), -1);
    EXPECT_FALSE(usb().USBDeviceOpen);
}

TEST_F(UsbDiscoveryTest, AFailingOrMalformedStringAnswerIsNoString) {
    struct Case {
        const char* faults;
        int expected; // < 0: any negative value
    };
    // Request 6 is the standard request for a descriptor, and the number after the colon is the
    // length of the answer. Two header bytes come before two bytes per character, so (4 - 2) / 2 =
    // 1 character, while 3 bytes hold no complete one.
    const Case cases[] = {
        {"6", -1},  // the transfer fails
        {"6:1", 0}, // one byte: no descriptor type
        {"6:3", 0}, // the header and half a character
        {"6:4", 1}, // header and one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        Configure({{"ZELK_SIM_FAULTS", c.faults}});
        usb_dev_handle* h = nullptr;
        // Opened without texts, because the strings needed for a comparison would run into the
        // same fault and the opening would fail.
        ASSERT_EQ(OpenUSBDeviceByName(h, 0x16C0, "", 0x05DC, "", 0), 0);
        std::string text;
        const int n = ReadUSBStringDescriptor(h, 2, 0x0409, text, 256);
        if (c.expected < 0)
            EXPECT_LT(n, 0);
        else
            EXPECT_EQ(n, c.expected);
        // The text must match the result: after a failure it is empty and holds no remains of the
        // broken answer.
        EXPECT_EQ(text.size(), static_cast<size_t>(std::max(n, 0)));
        libUsb().Api.usb_close(h);
    }
}

} // namespace
