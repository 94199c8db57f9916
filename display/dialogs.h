#pragma once
// The display's dialogs, each created once at start-up (in the program's window order) and then
// only shown and hidden.

namespace display {

class TFormAx;

struct Dialogs {
    TFormAx* FormAx = nullptr; // frequency axis
};

Dialogs& dialogs();

} // namespace display
