#pragma once
// Helpers shared by the tests.

#include <string>
#include <vector>

namespace testenv {

// Points ZELK_HOME at a new empty temporary folder and returns it (ending in '/').
std::string UseFreshProgramFolder();

// A new empty temporary folder (ending in '/'), removed with its content when the test process
// exits normally (kept when ZELK_KEEP_TEST_FOLDERS is set).
std::string MakeTempFolder();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// The file's lines without their CR LF or LF ends.
std::vector<std::string> ReadLines(const std::string& path);

// The Python that has scikit-rf (Debian's python3-scikit-rf), the outside reference for RF
// math and Touchstone files, and whether it can import it (with Debian's numpy it needs
// numpy.complex set first).
inline constexpr const char* kPython = "/usr/bin/python3";
bool HaveScikitRf();
// The numbers of each data line of a Touchstone file (comment "!" and option "#" lines left
// out), a line as far as it reads as numbers.
std::vector<std::vector<double>> ReadTouchstoneRows(const std::string& path);

} // namespace testenv
