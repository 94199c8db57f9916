#pragma once
// Small file helpers shared by the whole program.

#include <string>

namespace core {

// Appends line and a line end (CR LF) to the text file, creating it when missing. An existing
// file is never truncated. Every input/output error is swallowed.
void AppendLineToFile(const std::string& fileName, const std::string& line);

} // namespace core
