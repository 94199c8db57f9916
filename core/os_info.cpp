/*
 * Derives a product, product type, service pack and edition from one OSVersionData record and
 * prints them as a report. ReadOSVersionData fills just the Linux fields, so the Windows-style
 * fields keep their struct defaults, and OSVersion caches the result for the whole process. The
 * functions ending in Of work purely on the record they are given, while TOSInfo applies them to
 * the cached one. OSSystemReport also writes the shared osInfo state, whose WindowsProduct stays
 * osUnknown until the caller stores the returned product.
 */
#include "core/os_info.h"

#include "core/debug_log.h"
#include "core/text_utils.h"

#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace core {

namespace {

// Single bits of SuiteMask, tested with &, so several can be set together: 130 carries both the
// enterprise and the datacenter bit. Where that happens, the order of the tests in EditionOf
// decides.
constexpr int kSuiteEnterprise = 2;
constexpr int kSuiteDatacenter = 128;
constexpr int kSuitePersonal = 512;
constexpr int kSuiteBlade = 1024;

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return LowerCase(a) == LowerCase(b);
}

// The registry's product type text, as the product type of the fallback.
TOSProductType RegistryProductType(const OSVersionData& v) {
    // The comparison ignores case, so "WinNT" matches as well. Empty or unknown text falls through
    // to ptUnknown.
    if (SameTextIgnoringCase(v.RegistryProductType, "WINNT")) return ptNTWorkstation;
    if (SameTextIgnoringCase(v.RegistryProductType, "LANMANNT")) return ptNTServer;
    if (SameTextIgnoringCase(v.RegistryProductType, "SERVERNT")) return ptNTAdvancedServer;
    return ptUnknown;
}

// Strips one pair of matching quotes; text without such a pair, including a lone quote character,
// comes back unchanged. Inside double quotes a backslash is removed and the character after it
// kept, so "My \"OS\"" becomes My "OS". Inside single quotes backslashes are ordinary characters.
std::string Unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        const bool doubleQuoted = s.front() == '"';
        s = s.substr(1, s.size() - 2);
        std::string r;
        for (size_t i = 0; i < s.size(); ++i) {
            // The bound check keeps a backslash that is the last character, as nothing follows it
            // to be escaped.
            if (doubleQuoted && s[i] == '\\' && i + 1 < s.size()) ++i;
            r.push_back(s[i]);
        }
        return r;
    }
    return std::string(s);
}

// A file that can't be opened gives an empty string, the same as an empty file. ReadOSVersionData
// relies on this to decide when to try the second path.
std::string ReadWholeFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

OSVersionData ReadOSVersionData() {
    OSVersionData v;
    std::string text = ReadWholeFile("/etc/os-release");
    if (text.empty()) text = ReadWholeFile("/usr/lib/os-release");
    ParseOsRelease(text, v);
    // Zero-initialised, and copied only on success, so a failed uname leaves the kernel fields
    // empty.
    struct utsname u {};
    if (uname(&u) == 0) {
        v.KernelName = u.sysname;
        v.KernelRelease = u.release;
        v.KernelVersion = u.version;
        v.Machine = u.machine;
    }
    return v;
}

const char* BoolText(bool b) {
    return b ? "True" : "False";
}

// Pads the name to 22 columns so the colons line up. The longest names used, such as
// Win32ServicePackMajor, have 21 characters; a name over 22 would not be cut but would push its
// colon to the right.
std::string Item(std::string_view name, std::string_view value) {
    std::string line(name);
    if (line.size() < 22) line.append(22 - line.size(), ' ');
    line += " : ";
    line += value;
    return line;
}

void Title(std::vector<std::string>& lines, const std::string& title) {
    lines.push_back(title);
    lines.push_back(std::string(title.size(), '-'));
}

} // namespace

// Overwrites just the three fields whose keys occur in the text and leaves the rest of v alone, so
// empty text changes nothing. If a key is repeated, the last line wins.
void ParseOsRelease(std::string_view text, OSVersionData& v) {
    std::istringstream in{std::string(text)};
    std::string line;
    while (ReadTextLine(in, line)) {
        // Splits at the first '=', so a value may itself contain that character.
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = Unquote(line.substr(eq + 1));
        if (key == "PRETTY_NAME")
            v.OsPrettyName = value;
        else if (key == "ID")
            v.OsId = value;
        else if (key == "VERSION_ID")
            v.OsVersionId = value;
    }
}

const OSVersionData& OSVersion() {
    // The static local is initialised on the first call, which reads the files, and C++ guarantees
    // that this happens once even with several threads. Later changes to the system are not
    // noticed.
    static const OSVersionData data = ReadOSVersionData();
    return data;
}

// Maps platform and version to a product; a pair that isn't listed gives osUnknown. The 9x family
// is told apart by its minor version alone: 4.0, 4.10 and 4.90.
TOSProduct ProductOf(const OSVersionData& v) {
    if (v.Platform == 1) {
        if (v.MajorVersion != 4) return osUnknown;
        switch (v.MinorVersion) {
        case 0:
            return osWin95;
        case 10:
            return osWin98;
        case 90:
            return osWinMe;
        default:
            return osUnknown;
        }
    }
    if (v.Platform != 2) return osUnknown;
    // Folds both numbers into one case label: the default 6.1 becomes 6 * 100 + 1 = 601, hence
    // osWin7.
    const int ver = v.MajorVersion * 100 + v.MinorVersion;
    switch (ver) {
    case 400:
        return osWinNT4;
    case 500:
        return osWin2000;
    case 501:
        return osWinXP;
    case 502:
        return osWinServer2003;
    case 600:
        return osWinVista;
    case 601:
        return osWin7;
    case 602:
        return osWin8;
    default:
        return osUnknown;
    }
}

// The 9x family has no product type and gives ptNA. Within the NT family the numeric field is used
// when extended data exist, otherwise the registry text. ptNTAdvancedServer can therefore come
// only from the registry route.
TOSProductType ProductTypeOf(const OSVersionData& v) {
    if (v.Platform != 2) return ptNA;
    if (!v.HaveExInfo) return RegistryProductType(v);
    switch (v.ProductTypeField) {
    case 1:
        return ptNTWorkstation;
    case 2:
        return ptNTDomainController;
    case 3:
        return ptNTServer;
    default:
        return ptUnknown;
    }
}

bool IsServerOf(const OSVersionData& v) {
    const TOSProductType t = ProductTypeOf(v);
    return t == ptNTServer || t == ptNTDomainController || t == ptNTAdvancedServer;
}

std::string ServicePackOf(const OSVersionData& v) {
    const TOSProduct p = ProductOf(v);
    if (v.Platform == 1) {
        const char first = v.CSDVersion.empty() ? '\0' : LowerCase(v.CSDVersion)[0];
        if (p == osWin95 && (first == 'b' || first == 'c')) return "OSR2";
        if (p == osWin98 && first == 'a') return "SE";
        return "";
    }
    // Service Pack 6a carries the same text as 6, so the hotfix flag tells them apart. Other NT
    // texts are returned as they are.
    if (p == osWinNT4 && SameTextIgnoringCase(v.CSDVersion, "Service Pack 6") && v.HasHotfixQ246009)
        return "Service Pack 6a";
    return v.CSDVersion;
}

// Picks the edition text in three stages: nothing outside the NT family, then product and suite
// bits when extended data exist, then the registry type with the version number. An empty result
// means no edition is known for the combination, as with the default record: osWin7 has no case in
// the workstation switch.
std::string EditionOf(const OSVersionData& v) {
    if (v.Platform != 2) return "";
    const TOSProduct p = ProductOf(v);
    const int suite = v.SuiteMask;
    if (v.HaveExInfo) {
        if (IsServerOf(v)) {
            switch (p) {
            case osWinNT4:
                return (suite & kSuiteEnterprise) ? "Server 4.0, Enterprise Edition" : "Server 4.0";
            case osWin2000:
                // Datacenter is tested before enterprise, so a mask of 130 with both bits set
                // reports the higher edition. The osWinServer2003 case keeps the same order.
                if (suite & kSuiteDatacenter) return "Datacenter Server";
                if (suite & kSuiteEnterprise) return "Advanced Server";
                return "Standard Edition";
            case osWinServer2003:
                if (suite & kSuiteDatacenter) return "DataCenter Edition";
                if (suite & kSuiteEnterprise) return "Enterprise Edition";
                if (suite & kSuiteBlade) return "Web Edition";
                return "Standard Edition";
            default:
                return "";
            }
        }
        // Reached by anything that isn't a server, including a ProductTypeField outside 1 to 3,
        // which ProductTypeOf reports as ptUnknown.
        switch (p) {
        case osWinNT4:
            return "Workstation 4.0";
        case osWin2000:
            return "Professional";
        case osWinXP:
            // The two PC flags take precedence over the suite bit; "Professional" is what remains
            // when none of the three applies.
            if (v.IsMediaCenterPC) return "Media Center Edition";
            if (v.IsTabletPC) return "Tablet PC Edition";
            if (suite & kSuitePersonal) return "Home Edition";
            return "Professional";
        default:
            return "";
        }
    }
    // Without extended data the suite mask isn't consulted. For example, "SERVERNT" with version
    // 4.0 gives "Advanced Server 4.0".
    const char* kind = nullptr;
    switch (RegistryProductType(v)) {
    case ptNTWorkstation:
        kind = "WorkStation";
        break;
    case ptNTServer:
        kind = "Server";
        break;
    case ptNTAdvancedServer:
        kind = "Advanced Server";
        break;
    default:
        return "";
    }
    return std::string(kind) + " " + std::to_string(v.MajorVersion) + "." +
           std::to_string(v.MinorVersion);
}

const char* ProductName(TOSProduct p) {
    // Indexed by the enum value, so the order must follow TOSProduct and a new product needs its
    // name here and a new upper bound in the return line. The bound matters because a uint8_t enum
    // can hold codes above osWin8.
    static const char* const names[] = {"osUnknown",  "osWin95",   "osWin98", "osWinMe",
                                        "osWinNT4",   "osWin2000", "osWinXP", "osWinServer2003",
                                        "osWinVista", "osWin7",    "osWin8"};
    return p <= osWin8 ? names[p] : "osUnknown";
}

const char* ProductTypeName(TOSProductType t) {
    // Same scheme as ProductName: positions must match TOSProductType, and larger codes fall back
    // to "ptUnknown".
    static const char* const names[] = {"ptNA",
                                        "ptUnknown",
                                        "ptNTWorkstation",
                                        "ptNTServer",
                                        "ptNTDomainController",
                                        "ptNTAdvancedServer"};
    return t <= ptNTAdvancedServer ? names[t] : "ptUnknown";
}

// Like the other TOSInfo queries except IsWOW64, this goes through OSVersion, so whichever is
// called first triggers the one-time read.
bool TOSInfo::IsWin9x() {
    return OSVersion().Platform == 1;
}
bool TOSInfo::IsWinNT() {
    return OSVersion().Platform == 2;
}
TOSProduct TOSInfo::Product() {
    return ProductOf(OSVersion());
}
TOSProductType TOSInfo::ProductType() {
    return ProductTypeOf(OSVersion());
}
bool TOSInfo::IsServer() {
    return IsServerOf(OSVersion());
}
bool TOSInfo::IsTablet() {
    return OSVersion().IsTabletPC;
}
bool TOSInfo::IsMediaCenter() {
    return OSVersion().IsMediaCenterPC;
}
bool TOSInfo::IsWOW64() {
    return false;
}
int TOSInfo::BuildNumber() {
    return OSVersion().BuildNumber;
}
int TOSInfo::ServicePackMajor() {
    return OSVersion().ServicePackMajor;
}
int TOSInfo::ServicePackMinor() {
    return OSVersion().ServicePackMinor;
}
bool TOSInfo::HasSuite(int mask) {
    // True when at least one bit of mask is set, not necessarily all of them; a mask of 0 gives
    // false.
    return (OSVersion().SuiteMask & mask) != 0;
}
std::string TOSInfo::ServicePack() {
    return ServicePackOf(OSVersion());
}
std::string TOSInfo::Edition() {
    return EditionOf(OSVersion());
}

OSInfoState& osInfo() {
    // One mutable instance for the process. Callers get a reference, so what OSSystemReport sets
    // is seen by later readers.
    static OSInfoState state;
    return state;
}

bool NoMixerControl(uint8_t windowsProduct, bool mixerOn) {
    // osUnknown counts as having no mixer, so the answer is also true before WindowsProduct has
    // been stored. NoMixerControlOnActivate differs in just this case: there an unknown product
    // depends on mixerOn.
    return windowsProduct == osWinVista || windowsProduct == osWin7 || windowsProduct == osWin8 ||
           windowsProduct == osUnknown || !mixerOn;
}

bool IsVistaOrLater(uint8_t windowsProduct) {
    return windowsProduct == osWinVista || windowsProduct == osWin7 || windowsProduct == osWin8;
}

bool NoMixerControlOnActivate(uint8_t windowsProduct, bool mixerOn) {
    return IsVistaOrLater(windowsProduct) || !mixerOn;
}

bool IsXPOrEarlier(uint8_t windowsProduct) {
    // Relies on the numeric order of TOSProduct and covers codes 1 to 6. osUnknown (0) and
    // osWinServer2003 (7) fall outside the range.
    return windowsProduct >= osWin95 && windowsProduct <= osWinXP;
}

// Builds the report from v alone, without touching OSVersion or the log, so it can be run on any
// record. The first block holds derived answers, the next two the raw fields behind them, and the
// last the Linux facts.
std::vector<std::string> SystemReportLines(const OSVersionData& v) {
    std::vector<std::string> lines;
    Title(lines, "System Information:");
    lines.push_back(Item("IsWin9x", BoolText(v.Platform == 1)));
    lines.push_back(Item("IsWinNT", BoolText(v.Platform == 2)));
    lines.push_back(Item("IsServer", BoolText(IsServerOf(v))));
    lines.push_back(Item("IsTablet", BoolText(v.IsTabletPC)));
    lines.push_back(Item("IsMediaCenter", BoolText(v.IsMediaCenterPC)));
    // Fixed to false, in step with TOSInfo::IsWOW64, since the record has no field for it.
    lines.push_back(Item("IsWOW64", BoolText(false)));
    lines.push_back(Item("Product", ProductName(ProductOf(v))));
    lines.push_back(Item("BuildNumber", std::to_string(v.BuildNumber)));
    lines.push_back(Item("ServicePack", ServicePackOf(v)));
    lines.push_back(Item("ServicePackMajor", std::to_string(v.ServicePackMajor)));
    lines.push_back(Item("ServicePackMinor", std::to_string(v.ServicePackMinor)));
    lines.push_back(Item("ProductType", ProductTypeName(ProductTypeOf(v))));
    lines.push_back(Item("Edition", EditionOf(v)));
    lines.push_back("");
    Title(lines, "Run-time Library Win32XXX Globals");
    lines.push_back(Item("Win32Platform", std::to_string(v.Platform)));
    lines.push_back(Item("Win32MajorVersion", std::to_string(v.MajorVersion)));
    lines.push_back(Item("Win32MinorVersion", std::to_string(v.MinorVersion)));
    lines.push_back(Item("Win32BuildNumber", std::to_string(v.BuildNumber)));
    lines.push_back(Item("Win32CSDVersion", v.CSDVersion));
    lines.push_back("");
    Title(lines, "Extended Win32XXX Globals");
    lines.push_back(Item("Win32HaveExInfo", BoolText(v.HaveExInfo)));
    lines.push_back(Item("Win32ServicePackMajor", std::to_string(v.ServicePackMajor)));
    lines.push_back(Item("Win32ServicePackMinor", std::to_string(v.ServicePackMinor)));
    lines.push_back(Item("Win32SuiteMask", std::to_string(v.SuiteMask)));
    lines.push_back(Item("Win32ProductType", std::to_string(v.ProductTypeField)));
    lines.push_back("");
    Title(lines, "Linux System:");
    lines.push_back(Item("OsName", v.OsPrettyName));
    lines.push_back(Item("OsId", v.OsId));
    lines.push_back(Item("OsVersion", v.OsVersionId));
    lines.push_back(Item("KernelName", v.KernelName));
    lines.push_back(Item("KernelRelease", v.KernelRelease));
    lines.push_back(Item("KernelVersion", v.KernelVersion));
    lines.push_back(Item("Machine", v.Machine));
    return lines;
}

TOSProduct OSSystemReport() {
    if (debugLog().DebugLevel >= 0)
        for (const std::string& line : SystemReportLines(OSVersion()))
            DebugLogRaw(line);
    // Stands outside the level test because the flag is needed even when nothing is logged.
    osInfo().NoUSBAbort = TOSInfo::IsWin9x();
    return TOSInfo::Product();
}

} // namespace core
