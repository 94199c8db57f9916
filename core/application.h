#pragma once
// The program's application object: the event loop shows an uncaught floating-point error as
// a message box with its text and goes on, instead of ending the program.

#include <QApplication>

#include <functional>

#include "core/user_error.h"

namespace core {

// Runs deliver; an FpError or UserError escaping from it is shown as a message box (through the
// prompt in use) with the error's text, and the result is false then.
bool RunGuarded(const std::function<bool()>& deliver);

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace core
