#pragma once
// Operating-system information. Some behaviour follows the kind of system the program runs on
// (the audio-endpoint library instead of the old sound-card mixer, whether USB sweeps may be
// interrupted, a keyboard shortcut of old systems). TOSInfo answers these questions from the
// version data read once at start; the system report writes them to the debug log.
//
// On Linux the version data are those of the current system the program's branches were
// written for: the NT family, version 6.1 (osWin7), a workstation, no service pack. The Linux
// facts themselves (/etc/os-release, uname) are kept beside them and go into the report.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum TOSProduct : uint8_t {
    osUnknown = 0,
    osWin95 = 1,
    osWin98 = 2,
    osWinMe = 3,
    osWinNT4 = 4,
    osWin2000 = 5,
    osWinXP = 6,
    osWinServer2003 = 7,
    osWinVista = 8,
    osWin7 = 9,
    osWin8 = 10,
};

enum TOSProductType : uint8_t {
    ptNA = 0,
    ptUnknown = 1,
    ptNTWorkstation = 2,
    ptNTServer = 3,
    ptNTDomainController = 4,
    ptNTAdvancedServer = 5,
};

// The version data of the running system.
struct OSVersionData {
    int Platform = 2; // 1 the 9x family, 2 the NT family
    int MajorVersion = 6;
    int MinorVersion = 1;
    int BuildNumber = 0;
    std::string CSDVersion; // service-pack text
    bool HaveExInfo = true;
    int ServicePackMajor = 0;
    int ServicePackMinor = 0;
    int SuiteMask = 0;
    int ProductTypeField = 1; // 1 workstation, 2 domain controller, 3 server
    // The registry's "ProductType" text ("WINNT", "LANMANNT", "SERVERNT"), used when the
    // extended data are missing; and whether the NT4 hotfix key Q246009 exists.
    std::string RegistryProductType;
    bool HasHotfixQ246009 = false;
    bool IsTabletPC = false;
    bool IsMediaCenterPC = false;

    // Linux facts.
    std::string OsPrettyName; // /etc/os-release PRETTY_NAME
    std::string OsId;         // ID
    std::string OsVersionId;  // VERSION_ID
    std::string KernelName;   // uname: sysname, release, version, machine
    std::string KernelRelease;
    std::string KernelVersion;
    std::string Machine;
};

// Reads the values of an os-release file (KEY=value lines, values optionally quoted).
void ParseOsRelease(std::string_view text, OSVersionData& v);

// The version data of this system, read once.
const OSVersionData& OSVersion();

// TOSInfo's rules, each on given version data.
TOSProduct ProductOf(const OSVersionData& v);
TOSProductType ProductTypeOf(const OSVersionData& v);
bool IsServerOf(const OSVersionData& v);
std::string ServicePackOf(const OSVersionData& v);
std::string EditionOf(const OSVersionData& v);

const char* ProductName(TOSProduct p);
const char* ProductTypeName(TOSProductType t);

// The facts of the running system.
class TOSInfo {
public:
    TOSInfo() = delete;
    static bool IsWin9x();
    static bool IsWinNT();
    static TOSProduct Product();
    static TOSProductType ProductType();
    static bool IsServer();
    static bool IsTablet();
    static bool IsMediaCenter();
    // A 32-bit program on a 64-bit Windows cannot reach the parallel port; on Linux the
    // port is reached through ppdev whatever the word size, so this is always False.
    static bool IsWOW64();
    static int BuildNumber();
    static int ServicePackMajor();
    static int ServicePackMinor();
    static bool HasSuite(int mask);
    static std::string ServicePack();
    static std::string Edition();
};

// Process-wide values fixed by the system report and by main-window creation.
struct OSInfoState {
    uint8_t WindowsProduct = osUnknown; // the caller of OSSystemReport stores its result here
    bool NoUSBAbort = false;
};

OSInfoState& osInfo();

// Tests on a product code. mixerOn is the "MixerOn=" setting of the instrument settings.
bool NoMixerControl(uint8_t windowsProduct, bool mixerOn);
bool IsVistaOrLater(uint8_t windowsProduct);
bool NoMixerControlOnActivate(uint8_t windowsProduct, bool mixerOn);
bool IsXPOrEarlier(uint8_t windowsProduct);

// The lines of the system report for given version data.
std::vector<std::string> SystemReportLines(const OSVersionData& v);

// The system report: at DebugLevel >= 0 writes SystemReportLines to the debug log; whatever
// the level, sets NoUSBAbort := IsWin9x and returns Product (which the caller stores in
// WindowsProduct).
TOSProduct OSSystemReport();

} // namespace core
