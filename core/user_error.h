#pragma once
// An error the program raises with a text for the user: the event loop (core/application.h)
// shows it as a message box, as it shows an FpError, and goes on.

#include <stdexcept>

namespace core {

class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace core
