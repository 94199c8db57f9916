/*
 * Counts each beep request and sounds it only when a widgets application object exists.
 */
#include "core/alert_beep.h"

#include <QApplication>

namespace core {

namespace {
int beeps = 0;
}

void AlertBeep() {
    ++beeps;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

int AlertBeepCount() {
    return beeps;
}

} // namespace core
