/*
 * Keeps the one main-window state object and fills its display memory from a fixed table of scales
 * chosen by display type. The fill overwrites every record of the six traces, so remembered scales
 * have to be stored after it, not before.
 */
#include "core/main_window_state.h"

namespace core {

// Built on the first call; every caller then shares and changes the same object.
MainWindowState& mainWindow() {
    static MainWindowState s;
    return s;
}

TDisplayMem DefaultDisplayMem(int type) {
    // Arguments follow the field order of TDisplayMem: type 25 gives 20 units per division,
    // exponent 0 and reference level -100 at position 0. Each record made here is marked valid.
    auto rec = [](double ypDiv, int ymult, double level, double pos) {
        return TDisplayMem{ypDiv, ymult, level, pos, true};
    };
    switch (type) {
    case 0:
        return rec(10, 0, 0, 10);
    case 2:
        return rec(1, 0, 1, 0);
    case 3:
    case 5:
        return rec(0.1, 5, 0, 0);
    case 4:
        return rec(0.1, 5, 0, 5);
    case 6:
    case 7:
        return rec(36, 0, 0, 5);
    case 9:
        return rec(1e-5, 2, 0, 0);
    case 10:
    case 12:
    case 17:
        return rec(1000, 1, 0, 0);
    case 11:
        return rec(100, 1, 0, 5);
    case 13:
    case 14:
    case 18:
    case 19:
        return rec(1e-11, 1, 0, 0);
    case 15:
        return rec(0.01, 1, 0, 0);
    case 16:
    case 28:
        return rec(0.01, 1, 0, 5);
    case 20:
    case 21:
        return rec(10, 0, 0, 0);
    case 23:
    case 24:
        return rec(0.2, 5, 0, 0);
    case 25:
        return rec(20, 0, -100, 0);
    case 29:
    case 30:
        return rec(10, 0, 0, 10);
    case 31:
        return rec(1, 0, 0, 5);
    case 32:
        return rec(1, -3, 0, 5);
    case 33:
        return rec(100, 3, 0, 5);
    default: // 1, 8, 22, 26, 27 and anything else
        // YpDiv is 0 here, so check valid before dividing by it.
        return TDisplayMem{};
    }
}

void SetDisplayMemoryDefaults() {
    MainWindowState& m = mainWindow();
    // Starts at 1 because element 0 belongs to no trace and is left untouched.
    for (int t = 1; t <= kTraceCount; ++t)
        for (int type = 0; type < kDisplayMemoryTypes; ++type)
            m.DisplayMemory[t][type] = DefaultDisplayMem(type);
}

} // namespace core
