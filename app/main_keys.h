#pragma once
// The main window's keyboard map. The window previews every key: the character of a key goes to
// FormKeyPress (lower-cased; blank and Enter first), the key itself with its modifiers to
// FormKeyDown (the modifiers must match exactly). Both are inert while the generator panel is
// shown. Below: which action a key asks for, as plain data, so the map is testable as a table.

#include <string>

namespace core {

enum class KeyPressAction {
    None,
    SingleSweep,    // blank
    Continuous,     // Enter
    Calibrate,      // c
    PowerLevels,    // l
    PortExtensions, // p
    GridOptions,    // g
    TraceDisplay,   // d
    Averaging,      // a
    CalKit,         // k
    Matching,       // m
    Crystal,        // x
    ThreePortTool,  // t
    Calculator,     // n
    Help,           // h
    FrequencyAxis,  // f
    TimingTest,     // z
    AddTrace,       // +
    RemoveTrace,    // -
    CursorTrace,    // 1..6 (the trace number comes with it)
    CursorOff,      // 0
    DebugFile,      // Ctrl+D
    StorageScreen,  // Ctrl+S
    CalWarning,     // Ctrl+W
    ClearStorage,   // Ctrl+X
};

struct KeyPress {
    KeyPressAction Action = KeyPressAction::None;
    int Trace = 0; // CursorTrace: 1..6
};

// The action of a character (control characters as Ctrl+letter gives them: #4 for Ctrl+D).
KeyPress KeyPressFor(char key);

enum class KeyDownAction {
    None,
    MixerToggle,     // Ctrl+Alt+X
    FirmwareInfo,    // Ctrl+Shift+C
    SelectIsMute,    // Ctrl+Shift+X
    Forward,         // Right
    Reverse,         // Left
    Help,            // F1
    TwoPortToMemory, // F2
    ThreePort,       // F3
    SaveScreen,      // F5
    Print,           // F6
    Multipliers,     // F12
};

// Modifier bits of a key-down.
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;

// Virtual keys of the key-down table (the Windows key codes).
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_F1 = 0x70;

// The action of a key (virtual key code; letters as upper-case ASCII, F1..F12 0x70..0x7B)
// with exactly these modifiers.
KeyDownAction KeyDownFor(int key, int shift);

// The "z" timing test's log text for a duration in milliseconds: rounded to 1/100 ms.
std::string TimingTestText(double ms);

} // namespace core
