#pragma once
// The main window.

#include <QMainWindow>

class QStatusBar;

namespace core {

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);

    // Brings the window to the front (a second start of the program asks for this).
    void BringToFront();

    QStatusBar* StatusBar1 = nullptr;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

} // namespace core
