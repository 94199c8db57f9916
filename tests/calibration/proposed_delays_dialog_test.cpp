// The dialog "Proposed Port Extensions" headless: what it proposes, what typing stores, the
// refused empty field, and the three-port acquisition that asks for it.

#include "calibration/port_extension.h"
#include "calibration/proposed_delays_dialog.h"
#include "core/alert_beep.h"
#include "core/prompt.h"
#include "engine/multiport_acquisition.h"
#include "engine/sweep_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using calibration::PortExtension;
using calibration::portExtension;
using calibration::TFormDelay;

// Each test gets a newly created dialog. The form pointer is valid only until DestroyFormDelay,
// and TearDown also clears the acquisition state that the three-port test leaves behind.
class ProposedDelays : public ::testing::Test {
protected:
    void SetUp() override {
        saved = portExtension();
        calibration::CreateFormDelay();
        form = calibration::FormDelay();
    }
    void TearDown() override {
        calibration::DestroyFormDelay();
        portExtension() = saved;
        engine::multiport() = engine::MultiportState{};
    }
    static void Type(QLineEdit* e, const char* text) {
        // Selecting first makes the keys replace the shown text; otherwise typing 2 into a field
        // showing 1.5 would give 1.52.
        e->selectAll();
        QTest::keyClicks(e, QString::fromLatin1(text));
    }
    PortExtension saved;
    TFormDelay* form = nullptr;
};

// The delays are in seconds, the shown texts in the chosen unit: 0 is ps, 1 is ns and 4 is s in
// these cases. The function runs while the dialog is still open.
struct DelayCase {
    const char* name;
    int unit;
    double delay1, delay2, port3; // s
    const char* shown[3];         // the fields after showing
    std::function<void(TFormDelay*)> then;
};

TEST_F(ProposedDelays, EdgeCases) {
    const DelayCase cases[] = {
        {"port 3 never entered takes port 2's delay",
         0,
         10e-12,
         50e-12,
         -1e99,
         {"10", "50", "50"},
         [](TFormDelay*) {
             // Showing the dialog already stores its proposals: the first two entries were 0
             // before, and nothing has been typed.
             EXPECT_EQ(portExtension().ThreePortDelays[0], 10e-12);
             EXPECT_EQ(portExtension().ThreePortDelays[1], 50e-12);
             EXPECT_EQ(portExtension().ThreePortDelays[2], 50e-12);
         }},
        {"-10000 s counts as not entered",
         4,
         1,
         2,
         -10000,
         {"1", "2", "2"},
         [](TFormDelay*) { EXPECT_EQ(portExtension().ThreePortDelays[2], 2.0); }},
        {"-9999 s is proposed as it is",
         4,
         1,
         2,
         -9999,
         {"1", "2", "-9999"},
         [](TFormDelay*) { EXPECT_EQ(portExtension().ThreePortDelays[2], -9999.0); }},
        {"typing stores at once",
         1,
         1.5e-9,
         0,
         3e-9,
         {"1.5", "0", "3"},
         [](TFormDelay* f) {
             EXPECT_EQ(f->Label2->text(), "ns");
             Type(f->Edit1, "2");
             // Typed values pass through a unit conversion, so they are compared with a rounding
             // allowance; untouched ones are compared exactly. The first field writes both the
             // three-port delay and the port extension of port 1.
             EXPECT_DOUBLE_EQ(portExtension().ThreePortDelays[0], 2e-9);
             EXPECT_DOUBLE_EQ(portExtension().PortExtDelay1, 2e-9);
         }},
        {"the third field never touches the port extensions",
         0,
         10e-12,
         20e-12,
         30e-12,
         {"10", "20", "30"},
         [](TFormDelay* f) {
             Type(f->Edit3, "-123");
             EXPECT_DOUBLE_EQ(portExtension().ThreePortDelays[2], -123e-12);
             EXPECT_EQ(portExtension().PortExtDelay1, 10e-12);
             EXPECT_EQ(portExtension().PortExtDelay2, 20e-12);
         }},
        {"an empty field beeps and keeps the dialog open",
         0,
         10e-12,
         20e-12,
         30e-12,
         {"10", "20", "30"},
         [](TFormDelay* f) {
             // The focus starts in another field, so finding it in Edit1 afterwards proves that
             // the refusal moved it there.
             f->Edit2->setFocus();
             const int beeps = core::AlertBeepCount();
             f->Edit1->clear();
             EXPECT_EQ(core::AlertBeepCount(), beeps + 1);
             EXPECT_EQ(f->focusWidget(), f->Edit1);
             // The refused text stores nothing, so the last valid delay remains.
             EXPECT_EQ(portExtension().PortExtDelay1, 10e-12);
             // Escape must not close the dialog while the field is empty; once 5 has been typed,
             // the same key closes it.
             QTest::keyClick(f, Qt::Key_Escape);
             EXPECT_TRUE(f->isVisible());
             Type(f->Edit1, "5");
             QTest::keyClick(f, Qt::Key_Escape);
             EXPECT_FALSE(f->isVisible());
         }},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        PortExtension& p = portExtension();
        p = PortExtension{};
        p.PortExtUnit = c.unit;
        p.PortExtDelay1 = c.delay1;
        p.PortExtDelay2 = c.delay2;
        // The settings must be in place before show(), which fills the fields from them. Port 3 is
        // taken as not entered at −10000 or below, so −9999 still counts as a real delay.
        p.ThreePortDelays = {0, 0, c.port3};
        form->show();
        EXPECT_EQ(form->Edit1->text(), c.shown[0]);
        EXPECT_EQ(form->Edit2->text(), c.shown[1]);
        EXPECT_EQ(form->Edit3->text(), c.shown[2]);
        c.then(form);
        // Hidden again so that the next case's show() builds its proposals anew; after the last
        // case Escape has already closed it.
        form->hide();
    }
}

// With port extensions on, the three-port acquisition asks for the delays before it builds
// its steps, and measures each pair with the delays of its two device ports.
TEST_F(ProposedDelays, ThreePortAcquisitionAsksFirst) {
    engine::SetSweepWindow(nullptr);
    PortExtension& p = portExtension();
    p = PortExtension{};
    p.PortExtOn = true;
    p.PortExtDelay1 = 1e-12;
    p.PortExtDelay2 = 2e-12;
    core::ScriptedPrompt answers;
    const core::ScopedPrompt scoped(answers);
    // The answer must be queued before the click, because the dialog is asked for inside that
    // call. Typed in the default unit ps, 3 becomes 3e-12 s.
    answers.queueForm([](QDialog& d) { Type(d.findChild<QLineEdit*>("Edit3"), "3"); });
    engine::N3Port2Click();
    // Exactly one question may be asked; the assertion also guards the access to the first record.
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].form, "FormDelay");
    const auto& steps = engine::multiport().MultiportSteps;
    ASSERT_EQ(steps.size(), 3u);
    // Taken from the back: pair 1-2, then 1-3, then 2-3.
    EXPECT_EQ(steps[2].DelayA, 1e-12);
    // The ports have 1, 2 and 3 ps, so A and B show which two ports a step joins: 1 and 2 ps here,
    // 2 and 3 ps in steps[0].
    EXPECT_EQ(steps[2].DelayB, 2e-12);
    EXPECT_EQ(steps[1].DelayB, 3e-12);
    EXPECT_EQ(steps[0].DelayA, 2e-12);
    EXPECT_EQ(steps[0].DelayB, 3e-12);
}

} // namespace
