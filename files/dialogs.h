#pragma once
// The data-files dialogs, each created once at start-up (in the program's window order) and then
// only shown and hidden.

namespace files {

class TFFList;

struct Dialogs {
    TFFList* FFList = nullptr; // frequency-list editor
};

Dialogs& dialogs();

} // namespace files
