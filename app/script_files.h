#pragma once
// Script files (".scr"): one command per line, run line by line by the remote-control window
// (TFormRC::LoadScriptFile and TFormRC::ProcessScriptLine in script_files.cpp). This header
// holds the parts that need no window: reading the lines and the number arguments.
//
// Tokens are taken with NextToken: blanks and tabs separate them, a token in double quotes
// keeps its blanks and its case, any other token is lower-cased.

#include <cstdint>
#include <string>
#include <vector>

namespace core {

// Scripts larger than this are refused rather than read into memory.
inline constexpr uintmax_t kMaxScriptFileSize = 16u * 1024u * 1024u;

// The non-empty lines of a script file in file order, each exactly as read (a line of blanks
// is not empty). False, lines empty, when the file is not a readable regular file (a FIFO or
// device would block) or is larger than kMaxScriptFileSize; True otherwise, also for a file
// without lines.
bool ReadScriptLines(const std::string& fileName, std::vector<std::string>& lines);

// An integer argument: decimal, or hexadecimal after "$"; the whole token must convert.
bool ScriptInteger(const std::string& token, int& value);

// A real argument with '.' as decimal separator, exponent allowed; the whole token must
// convert to a finite number.
bool ScriptReal(const std::string& token, double& value);

// A line that holds nothing but blanks and tabs.
bool IsBlankScriptLine(const std::string& line);

} // namespace core
