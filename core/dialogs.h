#pragma once
// The foundation's shared dialogs (value input, comment), each created once at start-up in the
// program's window order and then only shown and hidden.

namespace core {

class TFInput;
class TFmCom;

struct Dialogs {
    TFInput* FInput = nullptr; // value input
    TFmCom* FmCom = nullptr;   // "Enter Comment"
};

Dialogs& dialogs();

} // namespace core
