// USB access for the user at the machine: the udev rules file that gives the instrument to the
// logged-in user, and the texts that name it when the bus scan may not open the instrument.
#include "core/instrument_routines.h"
#include "engine/usb_access.h"
#include "engine/usb_discovery.h"
#include "engine/usb_requests.h"
#include "tests/support/test_env.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fnmatch.h>
#include <map>
#include <regex>
#include <set>

using namespace engine;

namespace {

const std::string kRulesFile = ZELK_SOURCE_DIR "/dist/linux/60-zelk.rules";

std::string Hex4(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(value));
    return buf;
}

// One rule: its match keys (key with its {attribute}) and values, and its assignments.
struct Rule {
    std::map<std::string, std::string> match;
    std::map<std::string, std::string> assign;
};

// Reads the rules file as udev's syntax has it: comment and empty lines, else comma-separated
// KEY{attr}=="value" matches and KEY+="value" / KEY="value" assignments on one line.
std::vector<Rule> ReadRules(const std::string& path, std::vector<std::string>& faults) {
    static const std::regex item(
        R"re(^\s*([A-Z]+(\{[A-Za-z_]+\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*$)re");
    std::vector<Rule> rules;
    int number = 0;
    for (const std::string& line : testenv::ReadLines(path)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        if (line.find('\r') != std::string::npos || line.back() == '\\') {
            faults.push_back("line " + std::to_string(number) + ": CR or continuation");
            continue;
        }
        Rule rule;
        size_t start = 0;
        while (start <= line.size()) {
            const size_t comma = line.find(',', start);
            const std::string part =
                line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            std::smatch m;
            if (!std::regex_match(part, m, item)) {
                faults.push_back("line " + std::to_string(number) + ": \"" + part + "\"");
                break;
            }
            auto& target = m[3] == "==" ? rule.match : rule.assign;
            target[m[1]] = m[3] == "==" || m[3] == "=" ? m[4].str() : m[3].str() + m[4].str();
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        rules.push_back(rule);
    }
    return rules;
}

TEST(UdevRules, EveryLineHasUdevsForm) {
    std::vector<std::string> faults;
    const std::vector<Rule> rules = ReadRules(kRulesFile, faults);
    EXPECT_TRUE(faults.empty()) << faults.front();
    ASSERT_FALSE(rules.empty());
    // Where udev has its verifier (systemd 253 and later), it has the last word.
    QProcess udevadm;
    udevadm.start("udevadm", {"verify", "--help"});
    if (udevadm.waitForFinished(10000) && udevadm.exitStatus() == QProcess::NormalExit &&
        udevadm.exitCode() == 0) {
        udevadm.start("udevadm", {"verify", QString::fromStdString(kRulesFile)});
        ASSERT_TRUE(udevadm.waitForFinished(10000));
        EXPECT_EQ(udevadm.exitCode(), 0) << udevadm.readAllStandardError().toStdString();
    }
}

TEST(UdevRules, TheSessionUserGetsExactlyTheInstrumentsTheScanAccepts) {
    std::vector<std::string> faults;
    const std::vector<Rule> rules = ReadRules(kRulesFile, faults);
    ASSERT_TRUE(faults.empty());
    std::set<std::string> vendors;
    std::map<std::string, std::vector<std::string>> products; // per vendor
    for (const Rule& r : rules) {
        EXPECT_EQ(r.match.at("SUBSYSTEM"), "usb");
        EXPECT_EQ(r.match.at("ENV{DEVTYPE}"), "usb_device");
        // The user of the active session only: no mode or group for everyone.
        EXPECT_EQ(r.assign, (std::map<std::string, std::string>{{"TAG", "+=uaccess"}}));
        const std::string vendor = r.match.at("ATTR{idVendor}");
        vendors.insert(vendor);
        products[vendor].push_back(r.match.at("ATTR{product}"));
        // With the program's default vendor, the product ID it opens by default.
        if (vendor == Hex4(kDefaultUSBVendorID)) {
            ASSERT_TRUE(r.match.count("ATTR{idProduct}"));
            EXPECT_EQ(r.match.at("ATTR{idProduct}"), Hex4(kDefaultUSBProductID));
        }
    }
    std::set<std::string> supported;
    for (uint16_t vid : core::kSupportedVendorIDs)
        supported.insert(Hex4(vid));
    EXPECT_EQ(vendors, supported);
    EXPECT_TRUE(vendors.count(Hex4(kDefaultUSBVendorID)));

    // The product strings the scan keeps are matched for every vendor; others are not.
    const std::string zelk = kZelkProduct;
    const std::vector<std::string> samples = {
        zelk,     zelk + " 3", zelk + " 3+", zelk + " 3 pro", zelk + " 2", zelk + "X", zelk + " ",
        "USBasp", ""};
    for (const auto& [vendor, patterns] : products) {
        for (const std::string& sample : samples) {
            bool matched = false;
            for (const std::string& pattern : patterns)
                matched = matched || fnmatch(pattern.c_str(), sample.c_str(), 0) == 0;
            EXPECT_EQ(matched, IsZelkProduct(sample)) << vendor << " \"" << sample << "\"";
        }
    }
}

TEST(UsbAccess, PermissionErrorsAreRefusedOpensAndRequests) {
    for (int e : {EACCES, EPERM, -EACCES, -EPERM})
        EXPECT_TRUE(IsPermissionError(e)) << e;
    for (int e : {0, ENODEV, -EBUSY, -EIO, -EPIPE, ENOENT})
        EXPECT_FALSE(IsPermissionError(e)) << e;
}

TEST(UsbAccess, TheTextNamesTheRulesFileToInstallOrTheOneInstalled) {
    const std::string device = "001/002 (0x16C0/0x05DC)";
    struct Case {
        std::string active, installed, text;
    };
    const std::string head = "No permission to open USB device " + device + ": ";
    const Case cases[] = {
        {"", "",
         head + "copy Zelk's udev rules file 60-zelk.rules to /etc/udev/rules.d/ (as root), "
                "then unplug the instrument and plug it in again"},
        {"", "/opt/zelk/lib/udev/rules.d/60-zelk.rules",
         head + "copy the udev rules file /opt/zelk/lib/udev/rules.d/60-zelk.rules to "
                "/etc/udev/rules.d/ (as root), then unplug the instrument and plug it in again"},
        {"/etc/udev/rules.d/60-zelk.rules", "/opt/zelk/lib/udev/rules.d/60-zelk.rules",
         head + "the udev rules file /etc/udev/rules.d/60-zelk.rules is installed; unplug the "
                "instrument and plug it in again, or log in again"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UsbPermissionText(device, c.active, c.installed), c.text);
    EXPECT_EQ(ParallelPortPermissionText("/dev/parport0", "ann"),
              "No permission to open /dev/parport0: the user ann must be a member of group lp "
              "(as root: adduser ann lp), then log in again");
}

TEST(UsbAccess, TheRulesFileIsFoundInTheFirstFolderThatHasIt) {
    const std::string a = testenv::MakeTempFolder();
    const std::string b = testenv::MakeTempFolder();
    EXPECT_EQ(FindUdevRulesFile({a, b}), "");
    testenv::WriteFile(b + kUdevRulesFileName, "");
    EXPECT_EQ(FindUdevRulesFile({a, b}), b + kUdevRulesFileName);
    testenv::WriteFile(a + kUdevRulesFileName, "");
    EXPECT_EQ(FindUdevRulesFile({a, b}), a + kUdevRulesFileName);
    // A test program is no installation: no installed copy to name.
    EXPECT_EQ(InstalledUdevRulesFile(), "");
    EXPECT_EQ(UdevRulesFolders().front(), kUdevRulesFolder);
}

} // namespace
