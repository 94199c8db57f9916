#pragma once
// The key filter of numeric edit fields: a typed character is dropped unless it is carriage
// return, backspace or one of the characters of the field's kind. Keys that type no character
// (cursor keys, delete) pass.

#include <functional>

class QWidget;

namespace core {

enum NumericKeyKind : int {
    kKeysHex = 0,       // 0-9, a-f, A-F
    kKeysDigits = 1,    // 0-9
    kKeysReal = 2,      // 0-9 . e E
    kKeysSignedReal = 3 // 0-9 . e E -
};

// True when the typed character c passes the filter of kind (other kinds pass everything).
bool NumericKeyAllowed(char c, int kind);

// Installs the filter on an edit field; it lives as long as the field.
void FilterNumericKeys(QWidget* edit, int kind);
// The same with a kind that the field's window decides at every key (a dialog whose caption
// chooses its keys).
void FilterNumericKeys(QWidget* edit, std::function<int()> kind);

} // namespace core
