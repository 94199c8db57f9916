/*
 * Checks how a record of system version data is mapped to a product, a product type, an edition
 * and a service pack text, and how a report of it reaches the debug log. The mapping tests build a
 * record, set the fields that matter and compare the answers, without asking the running system.
 * Other tests read the record of the running system, which has a Linux kernel but counts as
 * Windows 7. The report tests depend on an order: write the level to Debug.txt, start the log,
 * make the report, shut the log down, then read the file back.
 */
#include "core/debug_log.h"
#include "core/os_info.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace core;

// Fields not set here keep their defaults. The tests rely on extended data counting as present
// until HaveExInfo is cleared.
OSVersionData Version(int platform, int major, int minor) {
    OSVersionData v;
    v.Platform = platform;
    v.MajorVersion = major;
    v.MinorVersion = minor;
    return v;
}

TEST(OSInfo, ProductTable) {
    // Platform, major and minor must all match an entry. Version 4.50 on platform 1 is not rounded
    // to a neighbour, and 6.1 means Windows 7 on platform 2 but nothing on platform 3. Versions
    // after 6.2 give osUnknown, not the newest known product.
    struct Case {
        int platform, major, minor;
        TOSProduct product;
    } cases[] = {{1, 4, 0, osWin95},    {1, 4, 10, osWin98},   {1, 4, 90, osWinMe},
                 {1, 4, 50, osUnknown}, {1, 5, 0, osUnknown},  {2, 4, 0, osWinNT4},
                 {2, 5, 0, osWin2000},  {2, 5, 1, osWinXP},    {2, 5, 2, osWinServer2003},
                 {2, 6, 0, osWinVista}, {2, 6, 1, osWin7},     {2, 6, 2, osWin8},
                 {2, 6, 3, osUnknown},  {2, 10, 0, osUnknown}, {3, 6, 1, osUnknown}};
    for (const Case& c : cases)
        EXPECT_EQ(ProductOf(Version(c.platform, c.major, c.minor)), c.product)
            << c.platform << " " << c.major << "." << c.minor;
}

TEST(OSInfo, ProductTypeFromExtendedDataOrRegistry) {
    // Platform 1 has no product types, so the answer is ptNA and not ptUnknown.
    EXPECT_EQ(ProductTypeOf(Version(1, 4, 10)), ptNA);
    OSVersionData v = Version(2, 5, 1);
    const std::pair<int, TOSProductType> fields[] = {
        {1, ptNTWorkstation}, {2, ptNTDomainController}, {3, ptNTServer}, {7, ptUnknown}};
    for (auto [field, type] : fields) {
        v.ProductTypeField = field;
        EXPECT_EQ(ProductTypeOf(v), type) << field;
    }
    // The loop has left 7 in the numeric field. Once the extended data count as absent, that
    // leftover must no longer matter and the registry text decides alone.
    v.HaveExInfo = false;
    // The texts come in mixed, upper and lower case. This path can give ptNTAdvancedServer, which
    // none of the numeric values above produces; an empty or unfamiliar text gives ptUnknown.
    const std::pair<const char*, TOSProductType> texts[] = {{"WinNT", ptNTWorkstation},
                                                            {"LANMANNT", ptNTServer},
                                                            {"servernt", ptNTAdvancedServer},
                                                            {"", ptUnknown},
                                                            {"other", ptUnknown}};
    for (auto [text, type] : texts) {
        v.RegistryProductType = text;
        EXPECT_EQ(ProductTypeOf(v), type) << text;
    }
}

TEST(OSInfo, EditionTable) {
    // The same suite value is named differently by version: 2 is Advanced Server on 5.0 but
    // Enterprise Edition on 5.2. On 5.1 the order of the tests counts: media center wins over
    // tablet, and tablet wins over suite 512, as the three rows with 512 show. Version 6.1 gives
    // an empty text for server and workstation alike.
    struct Case {
        int major, minor, typeField, suite;
        bool media, tablet;
        const char* edition;
    } cases[] = {
        {4, 0, 3, 2, false, false, "Server 4.0, Enterprise Edition"},
        {4, 0, 3, 0, false, false, "Server 4.0"},
        {5, 0, 2, 128, false, false, "Datacenter Server"},
        {5, 0, 3, 2, false, false, "Advanced Server"},
        {5, 0, 3, 0, false, false, "Standard Edition"},
        {5, 2, 3, 128, false, false, "DataCenter Edition"},
        {5, 2, 3, 2, false, false, "Enterprise Edition"},
        {5, 2, 3, 1024, false, false, "Web Edition"},
        {5, 2, 3, 0, false, false, "Standard Edition"},
        {6, 1, 3, 0, false, false, ""},
        {4, 0, 1, 0, false, false, "Workstation 4.0"},
        {5, 0, 1, 0, false, false, "Professional"},
        {5, 1, 1, 512, true, true, "Media Center Edition"},
        {5, 1, 1, 512, false, true, "Tablet PC Edition"},
        {5, 1, 1, 512, false, false, "Home Edition"},
        {5, 1, 1, 0, false, false, "Professional"},
        {6, 1, 1, 0, false, false, ""},
    };
    for (const Case& c : cases) {
        OSVersionData v = Version(2, c.major, c.minor);
        v.ProductTypeField = c.typeField;
        v.SuiteMask = c.suite;
        v.IsMediaCenterPC = c.media;
        v.IsTabletPC = c.tablet;
        EXPECT_EQ(EditionOf(v), c.edition) << c.major << "." << c.minor << " " << c.suite;
    }
    // Without extended data the edition rests on the registry type, so the server text still
    // yields Server 4.0. An unknown type, like platform 1, yields an empty edition.
    OSVersionData old = Version(2, 4, 0);
    old.HaveExInfo = false;
    old.RegistryProductType = "LANMANNT";
    EXPECT_EQ(EditionOf(old), "Server 4.0");
    old.RegistryProductType = "unknown";
    EXPECT_EQ(EditionOf(old), "");
    EXPECT_EQ(EditionOf(Version(1, 4, 10)), "");
}

TEST(OSInfo, ServicePackTexts) {
    // The letter is read per product: C on 4.0 gives OSR2, while A gives nothing there but SE on
    // 4.10. Lower case and surrounding blanks are accepted.
    OSVersionData v = Version(1, 4, 0);
    v.CSDVersion = "c";
    EXPECT_EQ(ServicePackOf(v), "OSR2");
    v.CSDVersion = " A ";
    EXPECT_EQ(ServicePackOf(v), "");
    v = Version(1, 4, 10);
    v.CSDVersion = "A ";
    EXPECT_EQ(ServicePackOf(v), "SE");
    // A fresh record drops the letter and flags of the case before.
    v = Version(2, 4, 0);
    v.CSDVersion = "service pack 6";
    EXPECT_EQ(ServicePackOf(v), "service pack 6");
    // The hotfix flag replaces the stored text with a fixed one. Without it, the text is passed on
    // with its spelling unchanged.
    v.HasHotfixQ246009 = true;
    EXPECT_EQ(ServicePackOf(v), "Service Pack 6a");
    v = Version(2, 5, 1);
    v.CSDVersion = "Service Pack 3";
    EXPECT_EQ(ServicePackOf(v), "Service Pack 3");
}

TEST(OSInfo, TestsOnTheProductCode) {
    // The two range tests are not opposites: osUnknown and osWinServer2003 are neither Vista or
    // later nor XP or earlier.
    struct Case {
        uint8_t product;
        bool noMixer, vistaOrLater, xpOrEarlier;
    } cases[] = {{osUnknown, true, false, false}, {osWin95, false, false, true},
                 {osWinXP, false, false, true},   {osWinServer2003, false, false, false},
                 {osWinVista, true, true, false}, {osWin7, true, true, false},
                 {osWin8, true, true, false}};
    for (const Case& c : cases) {
        // The product is a uint8_t, which a stream would print as a character; the conversion to
        // int makes the message readable.
        EXPECT_EQ(NoMixerControl(c.product, true), c.noMixer) << int(c.product);
        EXPECT_TRUE(NoMixerControl(c.product, false));
        EXPECT_EQ(IsVistaOrLater(c.product), c.vistaOrLater) << int(c.product);
        // On activation only Vista or later rules the mixer out, so osUnknown gives false here
        // although NoMixerControl gives true for it. With false as the second argument both
        // functions give true for each product listed.
        EXPECT_EQ(NoMixerControlOnActivate(c.product, true), c.vistaOrLater);
        EXPECT_TRUE(NoMixerControlOnActivate(c.product, false));
        EXPECT_EQ(IsXPOrEarlier(c.product), c.xpOrEarlier) << int(c.product);
    }
}

TEST(OSInfo, ThisSystemCountsAsWindows7) {
    EXPECT_EQ(TOSInfo::Product(), osWin7);
    EXPECT_FALSE(TOSInfo::IsWin9x());
    EXPECT_TRUE(TOSInfo::IsWinNT());
    EXPECT_FALSE(TOSInfo::IsWOW64());
    EXPECT_FALSE(TOSInfo::IsServer());
    EXPECT_EQ(TOSInfo::ProductType(), ptNTWorkstation);
    EXPECT_TRUE(IsVistaOrLater(TOSInfo::Product()));
    EXPECT_TRUE(NoMixerControl(TOSInfo::Product(), true));
    EXPECT_FALSE(IsXPOrEarlier(TOSInfo::Product()));
    // This ties the test to a Linux host. The release differs between machines, so it only has to
    // be non-empty.
    EXPECT_EQ(OSVersion().KernelName, "Linux");
    EXPECT_FALSE(OSVersion().KernelRelease.empty());
}

TEST(OSInfo, ParsesOsRelease) {
    OSVersionData v;
    // The text mixes both kinds of line end, double, single and no quotes, a comment, and a line
    // without an equals sign, which is passed over. NAME comes before PRETTY_NAME and must not be
    // taken for it.
    ParseOsRelease("# comment\r\nNAME=\"Debian GNU/Linux\"\r\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                   "(bookworm)\"\nID=debian\nVERSION_ID='12'\nBAD LINE\n",
                   v);
    EXPECT_EQ(v.OsPrettyName, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(v.OsId, "debian");
    EXPECT_EQ(v.OsVersionId, "12");
    // Inside double quotes a backslash followed by a quote stands for the quote alone.
    ParseOsRelease("PRETTY_NAME=\"Say \\\"hi\\\"\"\n", v);
    EXPECT_EQ(v.OsPrettyName, "Say \"hi\"");
}

// Each test gets a program folder of its own, so a Debug.txt from another test cannot affect it.
class SystemReportTest : public testing::Test {
protected:
    void SetUp() override { folder = testenv::UseFreshProgramFolder(); }
    // This also closes the log when a test ends early. After a normal end it is a second shutdown
    // in a row.
    void TearDown() override { DebugLogShutdown(); }
    std::string folder;
};

TEST_F(SystemReportTest, WritesTheReportAtLevelZero) {
    // Debug.txt serves twice: it carries the level in, and the report is read back from it.
    testenv::WriteFile(folder + "Debug.txt", "DebugLevel=0\r\n");
    DebugLogStartup(folder);
    // Setting the flag first proves that the report clears it.
    osInfo().NoUSBAbort = true;
    EXPECT_EQ(OSSystemReport(), osWin7);
    EXPECT_FALSE(osInfo().NoUSBAbort);
    DebugLogShutdown();
    const auto lines = testenv::ReadLines(folder + "Debug.txt");
    // Whole lines are compared, so the padding of the name column counts too.
    auto has = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    EXPECT_TRUE(has("System Information:"));
    EXPECT_TRUE(has("-------------------"));
    EXPECT_TRUE(has("IsWin9x                : False"));
    EXPECT_TRUE(has("IsWinNT                : True"));
    EXPECT_TRUE(has("IsWOW64                : False"));
    EXPECT_TRUE(has("Product                : osWin7"));
    EXPECT_TRUE(has("ProductType            : ptNTWorkstation"));
    EXPECT_TRUE(has("Extended Win32XXX Globals"));
    EXPECT_TRUE(has("-------------------------"));
    EXPECT_TRUE(has("Win32HaveExInfo        : True"));
    EXPECT_TRUE(has("Win32ServicePackMinor  : 0"));
    EXPECT_TRUE(has("KernelName             : Linux"));
    EXPECT_TRUE(has("KernelRelease          : " + OSVersion().KernelRelease));
    EXPECT_TRUE(has("OsName                 : " + OSVersion().OsPrettyName));
}

TEST_F(SystemReportTest, BelowLevelZeroNothingIsWrittenButTheValuesAreSet) {
    // Each pass writes the level anew and restarts the log, so it must also shut the log down
    // before the next pass.
    for (int level : {-1, -100}) {
        testenv::WriteFile(folder + "Debug.txt", "DebugLevel=" + std::to_string(level) + "\r\n");
        DebugLogStartup(folder);
        osInfo().NoUSBAbort = true;
        EXPECT_EQ(OSSystemReport(), osWin7);
        EXPECT_FALSE(osInfo().NoUSBAbort);
        DebugLogShutdown();
        for (const std::string& line : testenv::ReadLines(folder + "Debug.txt"))
            EXPECT_EQ(line.find("System Information"), std::string::npos) << level;
    }
}

TEST(SystemReportLines, NameColumnIs22Wide) {
    for (const std::string& line : SystemReportLines(OSVersion())) {
        // The position found is that of the blank before the colon, so names are padded to 22
        // characters and a longer one would break the column. Headings and rules have no such
        // separator and are skipped.
        const size_t colon = line.find(" : ");
        if (colon != std::string::npos) {
            EXPECT_EQ(colon, 22u) << line;
        }
    }
}

} // namespace
