// The value input dialog, headless: unit lists per display type, the value behind the digits
// and the unit, the refused and accepted keys and the results of its buttons and keys.
#include "core/input_dialog.h"
#include "core/prompt.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace core;

QStringList Items(const QComboBox* c) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    return items;
}

// Holds one dialog, a prompt that operates it and a table of trace scales in place of the real
// display. A test fills scales_, sets the dialog's fields, passes Run the user's actions and then
// reads the fields back.
class InputDialog : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TFInput>();
        // The table is consulted at each call, so a test can change a scale between two runs. A
        // trace without an entry gives nullopt.
        form_->TraceScaleOf = [this](int trace) -> std::optional<TraceScale> {
            const auto it = scales_.find(trace);
            if (it == scales_.end()) return std::nullopt;
            return it->second;
        };
    }

    // Shows the dialog as a caller does and works it with `action`; returns the result.
    int Run(std::function<void(TFInput&)> action) {
        // The action is queued first because ShowModal returns only after the dialog has closed.
        // If the action leaves it open, the result is mrAbort.
        prompt_.queueForm([&](QDialog&) { action(*form_); });
        return form_->ShowModal();
    }

    // Chooses a unit item as the user does.
    void ChooseUnit(int item) {
        form_->CUnit->setCurrentIndex(item);
        // Qt emits activated only for a real user choice, not for setCurrentIndex, so the signal
        // is sent by hand.
        emit form_->CUnit->activated(item);
    }

    ScriptedPrompt prompt_;
    ScopedPrompt use_{prompt_};
    std::map<int, TraceScale> scales_;
    // Declared last and so destroyed first, while scales_, which its callback reads, still exists.
    std::unique_ptr<TFInput> form_;
};

// The second number selects an item counted from the start of that type's list, so the same number
// means different prefixes. For F, 3 steps up from femto is micro, factor 1e-6; for ohm, 1 step up
// from milli is factor 1.
TEST_F(InputDialog, UnitListRunsOverTheDisplayTypesPrefixes) {
    struct Case {
        int type, yMult;
        std::string unit;
        QStringList items;
        int selected;
        double factor;
    } cases[] = {
        {10, 1, "ohm", {"mohm", "ohm", "kohm"}, 1, 1},                  // Real Z
        {0, 0, "dB", {"dB"}, 0, 1},                                     // dB
        {13, 3, "F", {"fF", "pF", "nF", "\u00B5F"}, 3, 1e-6},           // C --
        {28, 4, "S", {"\u00B5S", "mS", "S", "kS", "MS"}, 4, 1e6},       // |Y|
        {9, 2, "s", {"ps", "ns", "\u00B5s", "ms", "s"}, 2, 1e-6},       // Delay
        {31, 0, "Hz", {"nHz", "\u00B5Hz", "mHz", "Hz", "kHz"}, 0, 1e-9} // dF
    };
    for (const auto& c : cases) {
        scales_[3] = {c.type, c.yMult, c.unit};
        form_->Trace = 3;
        form_->Value = 0;
        EXPECT_EQ(Run([](TFInput&) {}), mrAbort);
        EXPECT_EQ(Items(form_->CUnit), c.items) << c.type;
        EXPECT_EQ(form_->CUnit->currentIndex(), c.selected) << c.type;
        EXPECT_DOUBLE_EQ(form_->Factor, c.factor) << c.type;
    }
    // A YMult the list does not hold shows its nearest item, and the digits follow it.
    scales_[3] = {10, 7, "ohm"};
    // Item 7 is beyond the three ohm entries, so the last one, kohm, is used and 5000 appears as
    // "5".
    form_->Value = 5000;
    Run([](TFInput&) {});
    EXPECT_EQ(form_->CUnit->currentIndex(), 2);
    EXPECT_EQ(form_->EVal->text(), QStringLiteral("5"));
}

TEST_F(InputDialog, ValueIsTheDigitsTimesTheChosenUnit) {
    scales_[2] = {10, 2, "ohm"}; // kilo selected
    form_->Trace = 2;
    form_->Value = 0;
    double typed = 0;
    const int result = Run([&](TFInput& f) {
        // The dialog opens with digits already in the field, so they are cleared before typing.
        f.EVal->clear();
        QTest::keyClicks(f.EVal, "5");
        // Value follows each key and does not wait for OK: "5" under kohm is already 5000.
        // Changing to ohm keeps the digits and makes it 5.
        typed = f.Value;
        ChooseUnit(1); // exponent 0
        QTest::keyClick(f.EVal, Qt::Key_Return);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_DOUBLE_EQ(typed, 5000);
    EXPECT_DOUBLE_EQ(form_->Value, 5);
    EXPECT_DOUBLE_EQ(form_->Factor, 1);

    // The value shown is cut to 10 significant digits in the trace's unit.
    scales_[2] = {10, 0, "ohm"}; // milli
    // In milliohm this is 1.23456789012; ten digits give 1.234567890, shown without the last zero.
    // OK then takes the value from the text, so the digits cut off are lost.
    form_->Value = 1.23456789012e-3;
    EXPECT_EQ(Run([](TFInput& f) { f.BOK->click(); }), mrOk);
    EXPECT_EQ(form_->EVal->text(), QStringLiteral("1.23456789"));
    EXPECT_DOUBLE_EQ(form_->Value, 1.23456789e-3);
}

TEST_F(InputDialog, TextThatIsNoNumberCannotBeConfirmed) {
    scales_[1] = {0, 0, "dB"};
    form_->Trace = 1;
    struct Case {
        const char* text;
        bool invalid;
        // Refused text leaves Value at the -7 set before each run. "1e999" is too large for a
        // double, and INF and nan are refused although they can be parsed as numbers.
        double value;
    } cases[] = {
        {"", true, -7},    {"1e", true, -7},  {"1e999", true, -7}, {".", true, -7},
        {"INF", true, -7}, {"nan", true, -7}, {"2.5", false, 2.5}, {"1e2", false, 100},
    };
    for (const auto& c : cases) {
        form_->Value = -7;
        bool invalid = false, stillOpen = false;
        double value = 0;
        const int result = Run([&](TFInput& f) {
            // setText goes round the check on single keys, so the text as a whole has to be
            // judged.
            f.EVal->setText(QString::fromLatin1(c.text)); // typed or pasted
            invalid = f.Invalid;
            value = f.Value;
            // Enter and the OK button are both tried, since neither may close the dialog while the
            // text is invalid.
            QTest::keyClick(f.EVal, Qt::Key_Return);
            f.BOK->click();
            stillOpen = f.isVisible();
            // A refused dialog is still open and has to be left by Escape, which accounts for
            // mrAbort in those cases.
            if (stillOpen) QTest::keyClick(f.CUnit, Qt::Key_Escape);
        });
        EXPECT_EQ(invalid, c.invalid) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(stillOpen, c.invalid) << c.text;
        EXPECT_EQ(result, c.invalid ? mrAbort : mrOk) << c.text;
    }
}

// The keys x and + are dropped under every caption. The minus passes only if the caption is
// exactly "Absolute Level", including case, so the same keys give -125 there and 125 elsewhere.
TEST_F(InputDialog, MinusOnlyUnderAbsoluteLevel) {
    scales_[1] = {0, 0, "dB"};
    form_->Trace = 1;
    struct Case {
        const char* caption;
        QString shown;
    } cases[] = {{"Absolute Level", "-12.5e1"}, {"Level", "12.5e1"}, {"absolute level", "12.5e1"}};
    for (const auto& c : cases) {
        form_->CaptionText = c.caption;
        QString shown;
        Run([&](TFInput& f) {
            f.EVal->clear();
            QTest::keyClicks(f.EVal, "-12x.5e1+");
            shown = f.EVal->text();
            f.BOK->click();
        });
        EXPECT_EQ(shown, c.shown) << c.caption;
        EXPECT_EQ(form_->windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_DOUBLE_EQ(form_->Value, shown.toDouble()) << c.caption;
    }
}

TEST_F(InputDialog, ATraceOutsideOneToSixLeavesListAndEdit) {
    scales_[4] = {10, 2, "ohm"}; // kilo
    form_->Trace = 4;
    form_->Value = 2000;
    // This first run fills the list and the field with known contents, so the runs below can show
    // that they stay as they are.
    Run([](TFInput& f) { f.BOK->click(); });
    ASSERT_EQ(form_->EVal->text(), QStringLiteral("2"));
    const QStringList items = Items(form_->CUnit);
    for (int trace : {0, 7, -1}) {
        form_->Trace = trace;
        // Value keeps 123 while the field still shows "2", so the old digits are not read back.
        // Caption and label are applied all the same.
        form_->Value = 123;
        form_->CaptionText = "Level " + std::to_string(trace);
        form_->LabelText = "Marker";
        Run([](TFInput&) {});
        EXPECT_EQ(Items(form_->CUnit), items) << trace;
        EXPECT_EQ(form_->EVal->text(), QStringLiteral("2")) << trace;
        EXPECT_DOUBLE_EQ(form_->Value, 123) << trace;
        EXPECT_EQ(form_->windowTitle().toStdString(), form_->CaptionText);
        EXPECT_EQ(form_->LBT->text(), QStringLiteral("Marker"));
    }
    // A trace the display does not know is treated alike.
    form_->Trace = 5;
    // Trace 5 is within the range but has no entry in scales_, so the lookup gives nullopt.
    Run([](TFInput&) {});
    EXPECT_EQ(Items(form_->CUnit), items);
}

TEST_F(InputDialog, TraceListAndResults) {
    scales_[1] = {0, 0, "dB"};
    form_->Trace = 1;
    // SelectedTrace counts from 1 and the list index from 0: trace 2 shows index 1, and choosing
    // index 4 gives trace 5.
    form_->SelectedTrace = 2;
    form_->CTrace->show();
    int shownTrace = -1;
    const int result = Run([&](TFInput& f) {
        shownTrace = f.CTrace->currentIndex();
        f.CTrace->setCurrentIndex(4);
        emit f.CTrace->activated(4);
        f.BOK->click();
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(shownTrace, 1);
    EXPECT_EQ(form_->SelectedTrace, 5);
    EXPECT_EQ(Items(form_->CTrace), (QStringList{"1", "2", "3", "4", "5", "6"}));

    // The ways of closing differ: Abort and Escape give mrAbort, but the close box gives mrCancel.
    // Enter confirms even when the Abort button has the focus.
    struct Case {
        const char* what;
        std::function<void(TFInput&)> act;
        int result;
    } cases[] = {
        {"Abort", [](TFInput& f) { f.BAbort->click(); }, mrAbort},
        {"Escape", [](TFInput& f) { QTest::keyClick(f.BOK, Qt::Key_Escape); }, mrAbort},
        {"close box", [](TFInput& f) { f.close(); }, mrCancel},
        {"Enter on Abort", [](TFInput& f) { QTest::keyClick(f.BAbort, Qt::Key_Return); }, mrOk},
        {"nothing (unattended)", [](TFInput&) {}, mrAbort},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.act), c.result) << c.what;
        EXPECT_FALSE(form_->isVisible()) << c.what;
    }
    // The last record belongs to the unattended run, and it shows that the dialog reaches the
    // prompt as a form under its own name.
    const auto& r = prompt_.records().back();
    EXPECT_EQ(r.kind, ScriptedPrompt::Kind::Form);
    EXPECT_EQ(r.form, "FInput");
}

} // namespace
