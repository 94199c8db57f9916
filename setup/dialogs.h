#pragma once
// The set-up dialogs, each created once at start-up (in the program's window order) and then
// only shown and hidden.

namespace setup {

class TFormSettings;

struct Dialogs {
    TFormSettings* FormSettings = nullptr; // sweep settings of the own instrument
};

Dialogs& dialogs();

} // namespace setup
