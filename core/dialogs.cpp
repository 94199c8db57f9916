/*
 * Hands out the one shared Dialogs object, created empty on first call.
 */
#include "core/dialogs.h"

namespace core {

Dialogs& dialogs() {
    static Dialogs d;
    return d;
}

} // namespace core
