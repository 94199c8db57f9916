/*
 * Provides one shared session record, created on the first call.
 */
#include "core/settings_session.h"

namespace core {

SettingsSession& settingsSession() {
    static SettingsSession s;
    return s;
}

} // namespace core
