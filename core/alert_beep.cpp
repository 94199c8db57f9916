#include "core/alert_beep.h"

#include <QApplication>

namespace core {

void AlertBeep() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

} // namespace core
