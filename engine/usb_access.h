#pragma once
// Access to the instrument for the user at the machine. On Linux a USB device belongs to root
// until a udev rule gives it to the logged-in user: the program's rules file "60-zelk.rules"
// does that for the instruments the bus scan accepts (TAG+="uaccess": the user of the active
// local session, nobody else). An installation puts it into P/lib/udev/rules.d/; udev reads
// it from /etc/udev/rules.d/ (or the system's own rules folders).
//
// When the bus scan meets an instrument it may not open, the set-up log and the debug log say
// so and name the rules file; the parallel-port instrument likewise needs the user in group
// lp for /dev/parportN.

#include <string>
#include <vector>

namespace engine {

inline constexpr const char* kUdevRulesFileName = "60-zelk.rules";
// Where a user copies the rules file by hand.
inline constexpr const char* kUdevRulesFolder = "/etc/udev/rules.d/";

// An error number (errno, or the negated result of a libusb 0.1 call) that means the user may
// not open or use the device.
bool IsPermissionError(int err);

// The folders udev reads rules from, in its order of precedence.
const std::vector<std::string>& UdevRulesFolders();

// The first of folders that holds the rules file (its full path), "" when none does.
std::string FindUdevRulesFile(const std::vector<std::string>& folders);

// The rules file of the running program's installation (P/lib/udev/rules.d/60-zelk.rules),
// "" when it runs from its build folder or the file is not there.
std::string InstalledUdevRulesFile();

// The text for a USB device that may not be opened. device names it (bus/device and IDs);
// active is the rules file udev reads ("" none), installed the installation's copy ("" none).
std::string UsbPermissionText(const std::string& device, const std::string& active,
                              const std::string& installed);

// The same with the running system's rules files.
std::string UsbPermissionText(const std::string& device);

// The text for a parallel port (/dev/parportN) that may not be opened by user.
std::string ParallelPortPermissionText(const std::string& port, const std::string& user);

} // namespace engine
