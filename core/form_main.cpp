#include "core/form_main.h"

#include "platform/window_message.h"

#include <QCloseEvent>
#include <QStatusBar>

namespace core {

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("ZELK"));
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    resize(900, 640);
    // pending: the menus, diagrams and run-time controls of the main window and its
    // creation handler (FormCreate)
}

void TFormMain::BringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

bool TFormMain::event(QEvent* e) {
    if (e->type() == platform::WindowMessageEvent::eventType()) {
        // pending: the main window's message table (sweep done, capture buffers, audio
        // errors, new version, plug-in status); unhandled messages are dropped and any
        // buffer they own is freed with the event.
        return true;
    }
    return QMainWindow::event(e);
}

void TFormMain::closeEvent(QCloseEvent* e) {
    // pending: the close query (refusals while a sweep or download runs) and the close
    // handler that saves settings, calibration and state.
    e->accept();
}

} // namespace core
