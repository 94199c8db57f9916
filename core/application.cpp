/*
 * Passes event delivery through one guard, so an error thrown by a handler is logged, subject to
 * the debug level, and shown in a message box.
 */
#include "core/application.h"

#include "core/debug_log.h"
#include "core/fp_error.h"
#include "core/prompt.h"

namespace core {

bool RunGuarded(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const FpError& e) {
        if (debugLog().DebugLevel >= 0) DebugLog(std::string("Exception: ") + e.what());
        MessageBox(e.what(), "", mbOK, PromptIcon::Error);
        return false;
    } catch (const UserError& e) {
        if (debugLog().DebugLevel >= 0) DebugLog(std::string("Exception: ") + e.what());
        MessageBox(e.what(), "", mbOK, PromptIcon::Error);
        return false;
    }
}

// An event whose handler threw counts as not handled; exceptions of other types still leave the
// guard.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    return RunGuarded([&] { return QApplication::notify(receiver, event); });
}

} // namespace core
