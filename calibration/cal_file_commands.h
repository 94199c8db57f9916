#pragma once
// The main window's Save and Retrieve calibration commands and the settings that follow the
// calibration files: the folder of the last saved file, the proposed comment, and the file
// (with its comment) of the calibration in use.

#include <string>

namespace core {
class CommonSettings;
}

namespace calibration {

struct CalFileState {
    std::string CalDir;         // folder of the last saved or retrieved file (ends in '/')
    std::string CalComment;     // comment proposed when saving
    std::string LastCalName;    // file of the calibration in use; empty when none
    std::string LastCalComment; // its comment
    std::string CalFileComment; // the comment of the file read last
};

CalFileState& calFileState();

// Binds "CalDir=", "CalComment=", "LastCalName=", "LastCalComment=" and the kit's
// "CalStdName=" and "CalStdComment=" of the common settings file.
void RegisterCalFileSettings(core::CommonSettings& c);

// File > Save > Calibration: asks for a comment and a file name (an existing file only after
// the user agrees to overwrite it) and writes the calibration. Nothing measured in the current
// direction: the status bar says "No calibration to save".
void SaveCalibration1Click();

// File > Retrieve > Calibration: asks for a calibration file and loads it, keeping the sweep
// timing. A refused file leaves the calibration and LastCalName as they were.
void RetrieveCalibration1Click();

} // namespace calibration
