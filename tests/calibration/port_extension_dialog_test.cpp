// The dialog "Port Extensions" on a headless main window: units, the mouse wheel, refused
// input, the switch and its "Dly" label, the display item, and the rotation it applies.

#include "calibration/cal_settings_dialog.h"
#include "calibration/port_extension.h"
#include "calibration/port_extension_dialog.h"
#include "core/alert_beep.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "tests/app/created_main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

using calibration::PortExtension;
using calibration::portExtension;
using calibration::TFormPort;

// Drives the port extension dialog through its widgets and checks the shared portExtension()
// state, the main window's label and actions, and the sweep data. The base fixture supplies the
// main window as form; Open then puts a chosen state in place and builds a new dialog over it.
// Input handlers run inside setText, click or sendEvent, so results can be checked on the next
// line. The shared port extension state is saved before each test and restored after it.
class PortExtensionDialog : public CreatedMainWindow {
protected:
    void SetUp() override {
        CreatedMainWindow::SetUp();
        saved = portExtension();
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = 2;
        m.SweepType = 1;
        m.FStart = 1e9;
        m.FStop = 2e9;
        // The point count has to be set first, because the arrays are sized for the sweep; two
        // points from 1 to 2 GHz put point 0 at 1 GHz.
        engine::AllocateSweepArrays();
    }
    void TearDown() override {
        // The dialog goes before the state it edits is restored and before the main window is torn
        // down.
        calibration::DestroyFormPort();
        portExtension() = saved;
        CreatedMainWindow::TearDown();
    }
    // A fresh dialog over the given state, shown.
    TFormPort* Open(const PortExtension& state) {
        calibration::DestroyFormPort();
        portExtension() = state;
        // Assigning the state also replaced this array with the one in state, so it is filled
        // again before the dialog is created.
        portExtension().PortExtFactors.assign(12, 0.0);
        calibration::CreateFormPort();
        TFormPort* f = calibration::FormPort();
        f->show();
        return f;
    }

public:
    // Public because the case lambdas reach these helpers through a reference to the base fixture,
    // where a derived test class has no access to protected members.
    QLabel* Dly() const { return form->findChild<QLabel*>(QStringLiteral("LabelDel")); }
    QAction* MainItem(const char* name) const {
        return form->findChild<QAction*>(QString::fromLatin1(name));
    }
    static void Wheel(QLineEdit* e, int delta) {
        // The angle delta counts eighths of a degree, so 120 is one 15 degree notch of a usual
        // wheel.
        QWheelEvent ev(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(e, &ev);
    }

protected:
    PortExtension saved;
};

struct DialogCase {
    const char* name;
    PortExtension state;
    std::function<void(TFormPort*, PortExtensionDialog&)> run;
};

// Delays are in seconds whatever the unit; unit 0 shows ps and 1 shows ns. Fields not set here,
// such as the velocity factor and the reference delay, keep their defaults.
PortExtension With(int unit, double delay1, double delay2 = 0, bool on = false) {
    PortExtension p;
    p.PortExtUnit = unit;
    p.PortExtDelay1 = delay1;
    p.PortExtDelay2 = delay2;
    p.PortExtOn = on;
    return p;
}

TEST_F(PortExtensionDialog, WhatTheControlsDo) {
    const DialogCase cases[] = {
        {"unit ps to ns keeps the delay", With(0, 1000e-12, 33.333e-12),
         [](TFormPort* f, PortExtensionDialog&) {
             EXPECT_EQ(f->EditP1->text(), "1000");
             EXPECT_EQ(f->EditP2->text(), "33.333");
             f->ComboUnit->setCurrentIndex(1);
             // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test
             // emits it itself.
             emit f->ComboUnit->activated(1);
             EXPECT_EQ(f->EditP1->text(), "1");
             EXPECT_EQ(f->LUnit->text(), "ns");
             EXPECT_EQ(portExtension().PortExtUnit, 1);
             // Compared exactly: changing the unit may rewrite the text but must not read the
             // delay back from it, which could round it.
             EXPECT_EQ(portExtension().PortExtDelay1, 1000e-12);
             EXPECT_EQ(portExtension().PortExtDelay2, 33.333e-12);
         }},
        {"a wheel notch adds or subtracts 1 in the shown unit", With(1, 2e-9),
         [](TFormPort* f, PortExtensionDialog&) {
             Wheel(f->EditP1, 120);
             EXPECT_EQ(f->EditP1->text(), "3");
             EXPECT_DOUBLE_EQ(portExtension().PortExtDelay1, 3e-9);
             Wheel(f->EditP1, -120);
             Wheel(f->EditP1, -120);
             EXPECT_DOUBLE_EQ(portExtension().PortExtDelay1, 1e-9);
             EXPECT_EQ(portExtension().PortExtDelay2, 0.0);
         }},
        {"empty or unreadable text is refused until it is mended", With(0, 100e-12),
         [](TFormPort* f, PortExtensionDialog&) {
             // Focus starts in another field, so the first refusal shows that the dialog moves it
             // back to the bad one.
             f->EditVF->setFocus();
             for (const char* text : {"", "-", "1e"}) {
                 SCOPED_TRACE(text);
                 const int beeps = core::AlertBeepCount();
                 f->EditP1->setText(QString::fromLatin1(text));
                 EXPECT_EQ(core::AlertBeepCount(), beeps + 1);
                 EXPECT_EQ(f->focusWidget(), f->EditP1);
                 EXPECT_EQ(portExtension().PortExtDelay1, 100e-12);
                 // Both ways out, close and Escape, must leave the dialog open while the text is
                 // unreadable; the last good delay of 100 ps stays in force.
                 f->close();
                 EXPECT_TRUE(f->isVisible());
                 QTest::keyClick(f, Qt::Key_Escape);
                 EXPECT_TRUE(f->isVisible());
             }
             f->EditP1->setText(QStringLiteral("50"));
             EXPECT_DOUBLE_EQ(portExtension().PortExtDelay1, 50e-12);
             f->close();
             EXPECT_FALSE(f->isVisible());
         }},
        {"the switch shows and hides Dly", With(0, 0),
         [](TFormPort* f, PortExtensionDialog& t) {
             ASSERT_NE(t.Dly(), nullptr);
             EXPECT_EQ(t.Dly()->text(), "Dly");
             f->CheckBox1->click();
             EXPECT_TRUE(portExtension().PortExtOn);
             EXPECT_FALSE(t.Dly()->isHidden());
             f->CheckBox1->click();
             EXPECT_FALSE(portExtension().PortExtOn);
             EXPECT_TRUE(t.Dly()->isHidden());
             // "Delay Off" of the label's pop-up unticks the box.
             f->CheckBox1->click();
             t.MainItem("DelayOff1")->trigger();
             EXPECT_FALSE(f->CheckBox1->isChecked());
             EXPECT_FALSE(portExtension().PortExtOn);
             EXPECT_TRUE(t.Dly()->isHidden());
         }},
        {"the display items toggle PEVisible", With(0, 0),
         [](TFormPort* f, PortExtensionDialog& t) {
             t.MainItem("FormPortDelayValuesONOFF1")->trigger();
             EXPECT_TRUE(portExtension().PEVisible);
             EXPECT_TRUE(f->Display->isChecked());
             f->Display->trigger();
             EXPECT_FALSE(portExtension().PEVisible);
             EXPECT_FALSE(f->Display->isChecked());
         }},
        {"a negative delay turns the other way", With(0, 100e-12, 0, true),
         [](TFormPort* f, PortExtensionDialog&) {
             EXPECT_EQ(f->LP1->text(), "= 21 mm");
             engine::MeasurementData& m = engine::measurement();
             // Set before the delay is typed, since that edit recalculates the data space from the
             // calibrated values.
             m.CalibratedS[1][0] = {0.5, 0};
             f->EditP1->setText(QStringLiteral("-100"));
             // The delay counts twice, out and back: 2 * 360 * 1 GHz * -100 ps = -72 degrees, and
             // 0.5 turned by that is 0.1545 - 0.4755i. Index 2 is block 1 times 2 points plus
             // point 0.
             EXPECT_NEAR(m.DataSpaces[2].Re, 0.1545084972, 1e-9); // block 1, point 0
             EXPECT_NEAR(m.DataSpaces[2].Im, -0.4755282581, 1e-9);
             EXPECT_EQ(f->LP1->text(), "= -21 mm");
             f->EditVF->setText(QStringLiteral("0.5"));
             EXPECT_EQ(portExtension().PVF, 0.5);
             // Light covers 29.98 mm in 100 ps; times 0.5 that is 14.99 mm, shown as 15 with the
             // sign of the delay.
             EXPECT_EQ(f->LP1->text(), "= -15 mm");
         }},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Open gives each case its own state and dialog, so nothing typed in one reaches the next.
        // A failed ASSERT in a lambda leaves only that lambda, and the remaining cases still run.
        c.run(Open(c.state), *this);
    }
}

// The main window's menu item and the label's double-click bring the dialog up.
TEST_F(PortExtensionDialog, MainWindowOpensIt) {
    TFormPort* f = Open(With(0, 0, 0, true));
    calibration::SwitchPortExtensions(true);
    f->close();
    MainItem("PortExtensions1")->trigger();
    EXPECT_TRUE(f->isVisible());
    f->close();
    // The double-click needs a label that is showing, so the test stops here if the switch did not
    // bring it up.
    ASSERT_FALSE(Dly()->isHidden());
    QTest::mouseDClick(Dly(), Qt::LeftButton);
    EXPECT_TRUE(f->isVisible());
}

// The kit dialog reads the same delays, reference and velocity factor: a port delay typed
// here rewrites its thru label, and its velocity factor is the one this dialog edits.
TEST_F(PortExtensionDialog, KitDialogFollowsThePortDelays) {
    PortExtension state = With(0, 70e-12, 40e-12);
    state.PortExtDelayRef = 10e-12;
    TFormPort* f = Open(state);
    calibration::CreateFormCalSettings();
    QLabel* thru = calibration::FormCalSettings()->findChild<QLabel*>(QStringLiteral("LabelTru"));
    ASSERT_NE(thru, nullptr);
    f->EditP2->setText(QStringLiteral("-20"));
    // The thru delay is the sum of both ports less the reference: 70 - 20 - 10 = 40 ps, where it
    // was 100 ps before the edit.
    EXPECT_EQ(thru->text(), "Delay S21=  40.00ps");
    f->EditVF->setText(QStringLiteral("0.66"));
    // FormShow is called after the edit so that the kit dialog's field takes up the new velocity
    // factor.
    calibration::FormCalSettings()->FormShow();
    auto* kitVF = calibration::FormCalSettings()->findChild<QLineEdit*>(QStringLiteral("EVF"));
    ASSERT_NE(kitVF, nullptr);
    EXPECT_EQ(kitVF->text(), "0.66");
    // TearDown destroys only the port dialog, so the kit dialog is removed here, while the main
    // window still exists.
    calibration::DestroyFormCalSettings();
}

} // namespace
