// The low-loss capacitor standards on the kit dialog's "Low Loss C" page: the list's
// computations, the pages with their ranges, naming, adding, renaming and deleting, and the
// LLC refinement through a standard made in the editor.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

#include "cal_test_support.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/llc_standards.h"
#include "calibration/services.h"
#include "core/alert_beep.h"
#include "core/instrument_settings.h"
#include "engine/measurement_data.h"
#include "kit_dialog_fixture.h"

namespace {

using namespace calibration;
using namespace caltest;

// Checks the low-loss capacitor standards in two layers: first the functions that compute ranges,
// notes and deletions without a window, then the dialog pages that edit the same list. LLCEditor
// works the dialog through its actions, edits and buttons and reads the outcome from the controls,
// kit() and cal(), where page k belongs to standard k. That pairing has to hold through adding,
// deleting, rebuilding and loading a file, and the measurements and flag bits in cal() have to
// move with it. The refinement test then uses such a standard in a recalibration.
TEST(LLCStandards, RecommendedRangeIsCutToThreeDigits) {
    struct Case {
        double pF, from, to;
    };
    const Case cases[] = {
        {100, 25, 50},    // 24.999... and 49.999... are absorbed by the cut
        {47, 53.1, 106},  // f0 = 70.92 MHz
        {1000, 2.5, 5},   // 3.333 MHz
        {3.3, 757, 1510}, // f0 = 1010.1 MHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pF);
        const LLCRangeMHz r = RecommendedLLCRange(c.pF * 1e-12);
        EXPECT_DOUBLE_EQ(r.From, c.from);
        EXPECT_DOUBLE_EQ(r.To, c.to);
    }
}

TEST(LLCStandards, NoteShowsTheMeasuredCapacitanceOnceThereIsOne) {
    // The number gives both the name and the first capacitance, 3 times 100 pF.
    T_LLC_Pars p = NewLLCStandard(3, true);
    EXPECT_EQ(p.Name, "LLC 3");
    EXPECT_EQ(p.ESR_Expr, "0");
    EXPECT_DOUBLE_EQ(p.C, 300e-12);
    // CM is still 0 here, which counts as not measured, so the note names no capacitance.
    EXPECT_EQ(LLCNoteText(p, "(note)"), "pF    (note)");
    p.CM = 1.02369e-10;
    // The value is shown with three digits, and the unit follows its size: 4.7e-9 below comes out
    // in nF.
    EXPECT_EQ(LLCNoteText(p, "(note)"), "pF,  C meas = 102 pF   (note)");
    p.CM = 4.7e-9;
    EXPECT_EQ(LLCNoteText(p, ""), "pF,  C meas = 4.7 nF   ");
}

// Deleting moves each standard's measurement and bits with it.
TEST(LLCStandards, DeletingMovesMeasurementsAndBitsWithTheList) {
    CalKit k;
    CalibrationData c;
    for (int n = 1; n <= 3; ++n)
        k.LLCStandards.push_back(NewLLCStandard(n, true));
    // Each value tells where it came from, 10 times the slot plus the standard: 21 is slot 2,
    // standard 1.
    for (size_t idx = 0; idx < 4; ++idx)
        for (size_t j = 0; j < 3; ++j)
            c.CalLLC[idx][j].assign(2, Cmplx(static_cast<double>(10 * idx + j), 0));
    // standards 0 and 2 measured on path 0, standard 1 on path 2; the master slots only sized
    c.CalMeasured[0] = kCalReflectionSet | kCalLLCBit0 | (kCalLLCBit0 << 2);
    // Other bits than in CalMeasured, without standard 0, so the two sets of flags have to be
    // shifted each for itself.
    c.CalActive[0] = kCalOnePathSet | (kCalLLCBit0 << 2);
    c.CalMeasured[2] = kCalReflectionSet | (kCalLLCBit0 << 1);
    c.CalActive[2] = kCalReflectionSet | (kCalLLCBit0 << 1);

    DeleteLLCStandard(k, c, 0);
    ASSERT_EQ(k.LLCStandards.size(), 2u);
    EXPECT_EQ(k.LLCStandards[0].Name, "LLC 2");
    EXPECT_EQ(k.LLCStandards[1].Name, "LLC 3");
    for (size_t idx = 0; idx < 4; ++idx) {
        SCOPED_TRACE(idx);
        // In slot 2 the first place now holds 21 and the second 22, and the freed third place is
        // emptied.
        EXPECT_EQ(c.CalLLC[idx][0][0].Re, 10.0 * idx + 1);
        EXPECT_EQ(c.CalLLC[idx][1][0].Re, 10.0 * idx + 2);
        EXPECT_TRUE(c.CalLLC[idx][2].empty());
    }
    // Bit 0 goes with the deleted standard and bit 2 moves down to bit 1, while the bits of the
    // other standards' set stay as they were.
    EXPECT_EQ(c.CalMeasured[0], kCalReflectionSet | (kCalLLCBit0 << 1));
    EXPECT_EQ(c.CalActive[0], kCalOnePathSet | (kCalLLCBit0 << 1));
    EXPECT_EQ(c.CalMeasured[2], kCalReflectionSet | kCalLLCBit0);
    EXPECT_EQ(c.CalActive[2], kCalReflectionSet | kCalLLCBit0);

    // Nothing is left to move down, so the bit is cleared and the measurement emptied.
    DeleteLLCStandard(k, c, 1); // the last one
    EXPECT_EQ(c.CalMeasured[0], kCalReflectionSet);
    EXPECT_EQ(c.CalActive[2], kCalReflectionSet | kCalLLCBit0);
    EXPECT_TRUE(c.CalLLC[0][1].empty());
    DeleteLLCStandard(k, c, 5); // outside the list
    EXPECT_EQ(k.LLCStandards.size(), 1u);
}

class LLCEditor : public CalSettingsDialog {
protected:
    void SetUp() override {
        CalSettingsDialog::SetUp();
        ShowAt(2);
        form->PageControl1->setCurrentWidget(form->TabSOLExt);
        form->PageControl2->setCurrentWidget(form->TabMainLLC);
    }
    QTabWidget* Pages() { return form->PageControl3; }
    QWidget* Page(int k) { return Pages()->widget(k); }
    // The pages have controls of the same names, so the search starts at the page and not at the
    // form. A missing control fails the test but still returns null.
    template <class W> W* On(int k, const char* name) {
        W* w = Page(k)->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string EditText(int k, const char* name) {
        return On<QLineEdit>(k, name)->text().toStdString();
    }
    std::string Status() { return form->StatusBar1->currentMessage().toStdString(); }
    // The action adds the standard at once under an offered name, and BOK ends the naming. Without
    // a name the offered one is taken.
    void Add(const char* name = nullptr) {
        Find<QAction>("addLLCstandard1")->trigger();
        if (name) Find<QLineEdit>("EName")->setText(QString::fromUtf8(name));
        Find<QPushButton>("BOK")->click();
    }
    // setText doesn't send editingFinished, so the signal is sent by hand, as if the user had left
    // the edit.
    void TypeOn(int k, const char* edit, const char* text) {
        QLineEdit* e = On<QLineEdit>(k, edit);
        e->setText(QString::fromUtf8(text));
        emit e->editingFinished();
    }
};

TEST_F(LLCEditor, AddedStandardsGetNameCapacitanceAndRange) {
    EXPECT_TRUE(Find<QLabel>("PanelLLC")->isVisible());
    EXPECT_FALSE(Find<QAction>("renamestandard1")->isVisible());
    for (int n = 1; n <= 3; ++n)
        Add();
    ASSERT_EQ(Pages()->count(), 3);
    EXPECT_FALSE(Find<QLabel>("PanelLLC")->isVisible());
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const T_LLC_Pars& s = kit().LLCStandards[static_cast<size_t>(k)];
        const std::string n = std::to_string(k + 1);
        EXPECT_EQ(s.Name, "LLC " + n);
        EXPECT_EQ(Pages()->tabText(k).toStdString(), "LLC " + n);
        EXPECT_EQ(Page(k)->objectName().toStdString(), "LLC" + n);
        EXPECT_DOUBLE_EQ(s.C, 100e-12 * (k + 1));
        EXPECT_EQ(s.ESR_Expr, "0");
        EXPECT_TRUE(s.on);
        EXPECT_EQ(On<QCheckBox>(k, "CheckUse")->text().toStdString(), "Use standard #" + n);
    }
    // 100 pF: f0 = 33.33 MHz
    EXPECT_EQ(EditText(0, "Edit1"), "25");
    EXPECT_EQ(EditText(0, "Edit2"), "50");
    // The page shows MHz, the standard holds Hz.
    EXPECT_DOUBLE_EQ(kit().LLCStandards[0].fStart, 25e6);
    EXPECT_DOUBLE_EQ(kit().LLCStandards[0].fStop, 50e6);

    // Replaces the second standard's 200 pF, and the range has to follow: f0 is 70.92 MHz, and
    // 0.75 and 1.5 times it, cut to three digits, are 53.1 and 106.
    TypeOn(1, "WLLC", "47");
    EXPECT_DOUBLE_EQ(kit().LLCStandards[1].C, 47e-12);
    EXPECT_EQ(EditText(1, "Edit1"), "53.1");
    EXPECT_EQ(EditText(1, "Edit2"), "106");
    EXPECT_DOUBLE_EQ(kit().LLCStandards[1].fStart, 53.1e6);
    EXPECT_DOUBLE_EQ(kit().LLCStandards[1].fStop, 106e6);

    // a capacitance of zero or less is refused and the standard keeps its value
    for (const char* bad : {"0", "-10"}) {
        const int beeps = core::AlertBeepCount();
        TypeOn(1, "WLLC", bad);
        EXPECT_GT(core::AlertBeepCount(), beeps) << bad;
        EXPECT_DOUBLE_EQ(kit().LLCStandards[1].C, 47e-12) << bad;
        EXPECT_EQ(EditText(1, "Edit1"), "53.1") << bad;
    }

    // the range edits take no typed key
    QTest::keyClicks(On<QLineEdit>(1, "Edit1"), "7");
    EXPECT_EQ(EditText(1, "Edit1"), "53.1");

    // delay and its length label; the use box
    portExtension().PVF = 0.5;
    TypeOn(2, "W4", "20");
    EXPECT_DOUBLE_EQ(kit().LLCStandards[2].delay, 20e-12);
    EXPECT_EQ(On<QLabel>(2, "LDLLC")->text().toStdString(),
              "=>  one way electrical length =   1.500 mm");
    // a wheel notch steps the delay by 1 ps
    QLineEdit* delay = On<QLineEdit>(2, "W4");
    // Qt counts 120 units for a notch, so -240 is two notches down and takes 20 ps to 18 ps.
    QWheelEvent wheel(QPointF(5, 5), delay->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(delay, &wheel);
    EXPECT_EQ(delay->text().toStdString(), "18");
    EXPECT_DOUBLE_EQ(kit().LLCStandards[2].delay, 18e-12);
    On<QCheckBox>(2, "CheckUse")->click();
    EXPECT_FALSE(kit().LLCStandards[2].on);
}

// Eight is also the number of standards that loading a kit file keeps, so the two limits have to
// agree.
TEST_F(LLCEditor, AddIsHiddenAtEightStandards) {
    for (int n = 1; n <= 8; ++n) {
        EXPECT_TRUE(Find<QAction>("addLLCstandard1")->isVisible()) << n;
        Add();
    }
    EXPECT_EQ(kit().LLCStandards.size(), 8u);
    EXPECT_FALSE(Find<QAction>("addLLCstandard1")->isVisible());
    EXPECT_TRUE(Find<QAction>("deletestandard1")->isVisible());
    EXPECT_DOUBLE_EQ(kit().LLCStandards[7].C, 800e-12);
    Find<QAction>("deletestandard1")->trigger();
    EXPECT_TRUE(Find<QAction>("addLLCstandard1")->isVisible());
}

TEST_F(LLCEditor, NamingRefusesDuplicatesAndAbortUndoesOnlyAnAdd) {
    Add("C100");
    Add("C200");
    // a name another page has: the message, and the naming controls stay
    Find<QAction>("addLLCstandard1")->trigger();
    EXPECT_TRUE(Find<QLineEdit>("EName")->isVisible());
    // While a name is asked for, the pages and the add action are hidden, so another standard
    // can't be started before this one is settled.
    EXPECT_FALSE(Pages()->isVisible());
    EXPECT_FALSE(Find<QAction>("addLLCstandard1")->isVisible());
    EXPECT_EQ(Find<QLineEdit>("EName")->text().toStdString(), "LLC 3");
    Find<QLineEdit>("EName")->setText(QStringLiteral("C100"));
    Find<QPushButton>("BOK")->click();
    EXPECT_EQ(Status(), "Name not available. Choose a different one!");
    EXPECT_TRUE(Find<QLineEdit>("EName")->isVisible());
    // The new standard is in the list from the action on, so a refused name leaves it with the
    // offered one.
    EXPECT_EQ(kit().LLCStandards[2].Name, "LLC 3");
    // Abort right after adding removes the new standard
    Find<QPushButton>("BAbort")->click();
    EXPECT_EQ(kit().LLCStandards.size(), 2u);
    EXPECT_EQ(Pages()->count(), 2);
    EXPECT_FALSE(Find<QLineEdit>("EName")->isVisible());
    EXPECT_TRUE(Pages()->isVisible());

    // renaming an existing one; Abort keeps its old name, OK takes the new one
    Pages()->setCurrentIndex(0);
    Find<QAction>("renamestandard1")->trigger();
    Find<QLineEdit>("EName")->setText(QStringLiteral("other"));
    Find<QPushButton>("BAbort")->click();
    EXPECT_EQ(kit().LLCStandards.size(), 2u);
    EXPECT_EQ(kit().LLCStandards[0].Name, "C100");
    Find<QAction>("renamestandard1")->trigger();
    Find<QLineEdit>("EName")->setText(QStringLiteral("C100")); // its own name is allowed
    Find<QPushButton>("BOK")->click();
    EXPECT_FALSE(Find<QLineEdit>("EName")->isVisible());
    Find<QAction>("renamestandard1")->trigger();
    Find<QLineEdit>("EName")->setText(QStringLiteral("100p NP0"));
    Find<QPushButton>("BOK")->click();
    EXPECT_EQ(kit().LLCStandards[0].Name, "100p NP0");
    EXPECT_EQ(Pages()->tabText(0).toStdString(), "100p NP0");
}

TEST_F(LLCEditor, DeletingRenumbersPagesAndKeepsEachMeasurement) {
    Add("A");
    Add("B");
    Add("C");
    // Stored after the adding, with the value j for standard j, so that the 2 found at the end can
    // be known as C's.
    for (size_t j = 0; j < 3; ++j) {
        cal().CalLLC[0][j].assign(3, Cmplx(static_cast<double>(j), 0));
        cal().CalMeasured[0] |= kCalLLCBit0 << j;
    }
    // B goes first and then A, so C moves from place 2 to 1 and then to 0, and its bit with it.
    // The status text names the place at the time, not the caption.
    Pages()->setCurrentIndex(1);
    Find<QAction>("deletestandard1")->trigger();
    EXPECT_EQ(Status(), "Standard LLC2 deleted.");
    Pages()->setCurrentIndex(0);
    Find<QAction>("deletestandard1")->trigger();
    EXPECT_EQ(Status(), "Standard LLC1 deleted.");
    ASSERT_EQ(Pages()->count(), 1);
    EXPECT_EQ(Pages()->tabText(0).toStdString(), "C");
    EXPECT_EQ(Page(0)->objectName().toStdString(), "LLC1");
    EXPECT_EQ(On<QCheckBox>(0, "CheckUse")->text().toStdString(), "Use standard #1");
    ASSERT_EQ(kit().LLCStandards.size(), 1u);
    EXPECT_EQ(kit().LLCStandards[0].Name, "C");
    EXPECT_EQ(cal().CalLLC[0][0][0].Re, 2.0) << "C keeps its own measurement";
    EXPECT_TRUE(cal().CalLLC[0][1].empty());
    EXPECT_EQ(cal().CalMeasured[0], kCalLLCBit0);
}

TEST_F(LLCEditor, DeletingTheFirstOfThreeKeepsTheUserCaptions) {
    // The names are captions and set no capacitance: "22p" has the 200 pF of a second standard,
    // which the last check relies on.
    Add("10p");
    Add("22p");
    Add("47p");
    Pages()->setCurrentIndex(0);
    Find<QAction>("deletestandard1")->trigger();
    ASSERT_EQ(Pages()->count(), 2);
    EXPECT_EQ(Page(0)->objectName().toStdString(), "LLC1");
    EXPECT_EQ(Page(1)->objectName().toStdString(), "LLC2");
    EXPECT_EQ(Pages()->tabText(0).toStdString(), "22p");
    EXPECT_EQ(Pages()->tabText(1).toStdString(), "47p");
    EXPECT_EQ(On<QCheckBox>(1, "CheckUse")->text().toStdString(), "Use standard #2");
    // the pages still edit their own standards
    TypeOn(1, "WLLC", "47");
    EXPECT_DOUBLE_EQ(kit().LLCStandards[1].C, 47e-12);
    EXPECT_DOUBLE_EQ(kit().LLCStandards[0].C, 200e-12);
}

TEST_F(LLCEditor, ACompileErrorShowsOnThePageAndKeepsTheDialogOpen) {
    Add();
    TypeOn(0, "E4", "0.1 + (");
    EXPECT_EQ(kit().LLCStandards[0].ESR_Expr, "0") << "the last expression that compiled";
    EXPECT_FALSE(On<QLabel>(0, "LLCErr2")->text().isEmpty());
    // With this flag false the dialog refuses to close.
    EXPECT_FALSE(form->CompileOK);
    // Another page is shown before closing, so the refused close has to bring the right one back
    // and focus the edit that failed.
    form->PageControl2->setCurrentIndex(0);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TabMainLLC);
    EXPECT_EQ(form->focusWidget(), On<QLineEdit>(0, "E4"));
    // The variable c is known here, unlike in the simulation's expressions.
    TypeOn(0, "E4", "0.05*c*1E12");
    EXPECT_EQ(kit().LLCStandards[0].ESR_Expr, "0.05*c*1E12");
    EXPECT_TRUE(On<QLabel>(0, "LLCErr2")->text().isEmpty());
    EXPECT_TRUE(form->close());
}

TEST_F(LLCEditor, PagesAreRebuiltFromTheListWithItsValues) {
    form->hide();
    // After name and ESR come C, CM, delay, fStart, fStop and on. The range of 1 to 2 MHz doesn't
    // fit 100 pF and has to be replaced when the pages are built.
    kit().LLCStandards = {
        T_LLC_Pars{"NP0 100p", "0.2", 100e-12, 1.02e-10, 15e-12, 1e6, 2e6, false},
        T_LLC_Pars{"LLC 2", "0", 22e-12, 0, 0, 0, 0, true},
    };
    form->show(); // activation rebuilds the pages
    ASSERT_EQ(Pages()->count(), 2);
    EXPECT_EQ(Pages()->tabText(0).toStdString(), "NP0 100p");
    EXPECT_EQ(EditText(0, "E4"), "0.2");
    EXPECT_EQ(EditText(0, "WLLC"), "100");
    EXPECT_EQ(EditText(0, "W4"), "15");
    EXPECT_FALSE(On<QCheckBox>(0, "CheckUse")->isChecked());
    EXPECT_TRUE(
        On<QLabel>(0, "Label15")->text().startsWith(QStringLiteral("pF,  C meas = 102 pF   ")));
    // the ranges are recomputed from the capacitance
    EXPECT_EQ(EditText(0, "Edit1"), "25");
    EXPECT_DOUBLE_EQ(kit().LLCStandards[0].fStop, 50e6);
    // For 22 pF f0 is 151.5 MHz; 0.75 of it is 113.6, cut to 113.
    EXPECT_DOUBLE_EQ(kit().LLCStandards[1].fStart, 113e6);
    EXPECT_FALSE(Find<QLabel>("PanelLLC")->isVisible());

    // the controls of pages replaced by a rebuild (still alive until the event loop frees
    // them) belong to no page any more and change nothing
    QLineEdit* oldEsr = On<QLineEdit>(1, "E4");
    QLineEdit* oldC = On<QLineEdit>(1, "WLLC");
    form->RebuildLLCPages();
    oldEsr->setText(QStringLiteral("5"));
    emit oldEsr->editingFinished();
    oldC->setText(QStringLiteral("68"));
    EXPECT_EQ(kit().LLCStandards[1].ESR_Expr, "0");
    EXPECT_DOUBLE_EQ(kit().LLCStandards[1].C, 22e-12);
    EXPECT_EQ(Pages()->count(), 2);
}

// The LLC refinement finds the load's phase through a standard made and compiled in the
// editor: a 100 pF capacitor with 0.1 ohm ESR, a load of 50·e^{j0.05} ohm that the kit takes
// for an ideal 50 ohm, at 30 MHz.
TEST_F(LLCEditor, RefinementThroughAStandardMadeInTheEditor) {
    // All three points lie at 30 MHz, inside the 25 to 50 MHz range of a 100 pF standard.
    engine::measurement().Freq.assign(3, 30e6);
    Add();
    TypeOn(0, "E4", "0.1");
    ASSERT_EQ(kit().LLCStandards[0].ESR_Expr, "0.1");

    const double w = 2 * std::numbers::pi * 30e6;
    auto gamma = [](TComplex z) { return (z - Cmplx(50, 0)) / (z + Cmplx(50, 0)); };
    const TComplex load = gamma(Polar(50, 0.05));
    // At 30 MHz this is 0.1 - j53.05 ohm.
    const TComplex llc = gamma(Cmplx(0.1, -1 / (w * 100e-12)));
    const ErrorBox box = SampleErrorBox(3);
    CalibrationData& c = cal();
    // Open, short, load and capacitor are all seen through the same box, so one set of error terms
    // has to explain the four.
    c.CalOpen[0].assign(3, box.Port1(Cmplx(1, 0)));
    c.CalShort[0].assign(3, box.Port1(Cmplx(-1, 0)));
    c.CalLoad[0].assign(3, box.Port1(load));
    c.CalLLC[0][0].assign(3, box.Port1(llc));
    c.CalMeasured[0] = c.CalActive[0] = kCalReflectionSet | kCalLLCBit0;
    Recalibrate(false);

    // Element 0 of block 7, with 3 points to a block. Its imaginary part has to agree with the
    // capacitor's 100 pF in farads.
    const TComplex diag = engine::measurement().DataSpaces[7 * 3];
    EXPECT_EQ(diag.Re, 2);
    EXPECT_NEAR(diag.Im, 1.0e-10, 1e-19);
    // the corrected load measurement now shows the true load
    const TComplex A = c.ReflTermA[0][0], B = c.ReflTermB[0][0], C = c.ReflTermC[0][0];
    // Solves m = (g + C) / (A g + B), where m is the measured and g the true reflection, for g.
    // Without the refinement the load's own measurement would come back as the kit's 50 ohm, with
    // an angle of 0.
    const TComplex g = (C - B * c.CalLoad[0][0]) / (A * c.CalLoad[0][0] - Cmplx(1, 0));
    const TComplex z = Cmplx(50, 0) * (Cmplx(1, 0) + g) / (Cmplx(1, 0) - g);
    // The angle of the impedance is the one thing the kit did not know, so it shows whether the
    // refinement worked.
    EXPECT_NEAR(std::atan2(z.Im, z.Re), 0.05, 1e-9);
}

} // namespace

namespace {

TEST_F(LLCEditor, ReadingACalibrationFileRebuildsThePages) {
    const std::string folder = testenv::UseFreshProgramFolder();
    core::instrumentSettings().InstrumentKind = 2;
    core::instrumentSettings().ZELK_Mode = 0;
    engine::measurement().FStart = 2e6;
    engine::measurement().FStop = 3e8;
    Add("from the file");
    Add();
    ASSERT_TRUE(WriteCalFile(folder + "llc.cal", "llc"));
    // Both standards are deleted, so what is found after reading has to come from the file. The
    // form is not hidden and shown again here: the reading itself has to rebuild the pages.
    Find<QAction>("deletestandard1")->trigger();
    Find<QAction>("deletestandard1")->trigger();
    ASSERT_EQ(Pages()->count(), 0);
    ASSERT_TRUE(ReadCalFileKeepTiming(folder + "llc.cal"));
    ASSERT_EQ(Pages()->count(), 2);
    EXPECT_EQ(Pages()->tabText(0).toStdString(), "from the file");
    // The first capacitance of a second standard, 200 pF, has gone through the file and back into
    // pF.
    EXPECT_EQ(EditText(1, "WLLC"), "200");
    EXPECT_FALSE(Find<QLabel>("PanelLLC")->isVisible());
}

} // namespace
