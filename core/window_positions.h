#pragma once
// Window positions kept in the common settings file: for every window tag four integer keys,
// tag + ".L=", ".T=", ".W=", ".H=" (left, top, width, height in screen pixels). Each window
// applies its entry when it is created and writes it back when it is closed.

#include <array>
#include <string_view>

namespace core {

class SettingsReader;
class SettingsWriter;

inline constexpr int kWindowPositionCount = 44;

// The tags in the order in which they are written. Related windows stay together: the first
// group runs from the main window to the Brix dialogs, the second from the calibration
// settings to the optimizer.
inline constexpr std::array<const char*, kWindowPositionCount> kWindowPositionTags = {
    "MainF", "FH",  "FAx",  "FAy",  "FM",   "FT",  "FC",  "FCT", "FCR", "FMA",  "FMS",
    "FP",    "FSR", "FUSB", "FPCS", "FCOM", "FTI", "FCC", "FPA", "FCF", "FbxS", "FbxSw",
    "FCS",   "FFL", "FAM",  "FAA",  "FMU",  "FTO", "FXT", "F3P", "F3C", "FRC",  "FGO",
    "FLP",   "FPW", "FCM",  "FOC",  "FOS",  "FSO", "FST", "FPR", "FCH", "FIP",  "FIT",
};

struct WindowPosition {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

struct WindowPositionTable {
    std::array<WindowPosition, kWindowPositionCount> Entries{};
    int WasMaximized = 0;      // the main window was maximized when last saved
    int PrintWasMaximized = 0; // the print dialog was maximized when last closed

    WindowPositionTable();
    // The entry of tag; tags not in the table are a programming error (throws out_of_range).
    WindowPosition& operator[](std::string_view tag);
    const WindowPosition& operator[](std::string_view tag) const;
};

WindowPositionTable& windowPositions();

// Index of tag in kWindowPositionTags, or -1.
int WindowPositionIndex(std::string_view tag);

// Writes the four keys of every tag in table order, "WasMaximized=" behind the "MainF" group
// and "PrintWasMaximized=" behind the "FPR" group.
void WriteWindowPositionKeys(SettingsWriter& w, const WindowPositionTable& table);

// Reads the same keys; a missing key leaves its value as it was, a malformed one gives the
// integer parse's partial value. Returns False when any key was missing.
bool ReadWindowPositionKeys(SettingsReader& f, WindowPositionTable& table);

} // namespace core
