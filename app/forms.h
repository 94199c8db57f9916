#pragma once
// The program's own windows (the subsystems keep theirs: display::dialogs(), ...). Each is created
// once at start-up, in a fixed order, and then only shown and hidden until the program ends.

namespace core {

class TFormMain;
class TFormRC;

struct Forms {
    TFormMain* FormMain = nullptr;
    TFormRC* FormRC = nullptr; // remote control and scripts
};

Forms& forms();

// Creates every window in the program's order, logging "Form<n> created" for the counted
// ones when the debug level is exactly 5.
void CreateForms();

// Destroys the windows in reverse order (end of the program, tests).
void DestroyForms();

} // namespace core
