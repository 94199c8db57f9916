#pragma once
// The desktop's screen saver, held off through the session bus: the freedesktop screen-saver
// service (org.freedesktop.ScreenSaver, object /org/freedesktop/ScreenSaver) inhibits it for
// as long as the caller keeps its cookie and its bus connection, and UnInhibit with the cookie
// lets it run again.
//
// The bus is the one DBUS_SESSION_BUS_ADDRESS names at the time of the call (a connection per
// address is kept open while an inhibition may need it). Without that variable, without Qt's
// D-Bus module, or without the service, the calls do nothing and say so by their result.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Asks the service to inhibit the screen saver for the application and reason given; the
// cookie, or nothing when no bus or no service answered.
std::optional<uint32_t> InhibitScreenSaver(const std::string& application,
                                           const std::string& reason);

// Releases the inhibition of cookie; False when no bus or no service answered.
bool UnInhibitScreenSaver(uint32_t cookie);

} // namespace platform
