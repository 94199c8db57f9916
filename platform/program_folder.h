#pragma once
// Where the program keeps its settings, logs, calibrations and states, and where it finds its
// own run-time files.
//
// The program runs either from its build folder (build/zelk with Sonvar.so beside it) or
// installed under a prefix P: P/bin/zelk, its run-time libraries in P/lib/zelk/. Both are found
// from the executable's own location; no path is compiled in.

#include <string>

namespace platform {

// The program folder, always ending in '/':
// $ZELK_HOME when set and not empty, else the folder of the executable when it is
// writable and not an installation's bin, else ~/.local/share/zelk ($XDG_DATA_HOME/zelk when
// that is set; created when missing).
std::string ProgramFolder();

// Full path of the running executable.
std::string ExecutablePath();

// The installation prefix of an executable, ending in '/': P/ for P/bin/NAME when the folder
// P/lib/zelk exists; "" otherwise (a build folder).
std::string InstallPrefixOf(const std::string& executable);

// The running program's installation prefix ("" when it runs from its build folder).
std::string InstallPrefix();

// The folder of the program's own run-time libraries, ending in '/': P/lib/zelk/ when
// installed, else the executable's folder.
std::string RuntimeLibraryFolder();

// A run-time library of the program by its name (a Windows name "X.dll" stands for "X.so"):
// in programFolder when the file is there (the user's own copy wins), else in runtimeFolder
// when it is there, else the name in programFolder (which then fails to load, as a missing
// library does).
std::string ProgramLibraryFile(const std::string& name, const std::string& programFolder,
                               const std::string& runtimeFolder);

// The same for the running program's folders.
std::string ProgramLibraryFile(const std::string& name);

} // namespace platform
