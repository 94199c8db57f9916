// The calibration kit dialog, headless, through its controls' object names.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cal_test_support.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/kit_expressions.h"
#include "calibration/kit_file_browser.h"
#include "calibration/port_extension.h"
#include "core/comment_dialog.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/user_error.h"
#include "engine/measurement_data.h"
#include "kit_dialog_fixture.h"
#include "tests/support/test_env.h"

namespace {

using namespace calibration;
using namespace caltest;

TEST_F(CalSettingsDialog, ComboChoosesTheModelAndItsPages) {
    // The combo's order is not the model numbering: index 0 is model 1 (ideal), index 1 is model 0
    // (simple) and index 2 is model 2 (arbitrary). Code that mixes the two numbers would choose
    // the wrong standards.
    struct Case {
        int index, model;
        bool simplePage, arbitraryPage, recalcPage, ideal;
    };
    const Case cases[] = {{0, 1, false, false, false, true},
                          {1, 0, true, false, true, false},
                          {2, 2, false, true, true, false}};
    // ShowAt takes a model number. Model 1 already stands at index 0, so the first row changes
    // nothing in the combo and tests the state that showing the dialog produced.
    ShowAt(1);
    QComboBox* combo = Find<QComboBox>("ComboSOLT");
    QTabWidget* pages = Find<QTabWidget>("PageControl1");
    for (const Case& c : cases) {
        EXPECT_EQ(ComboIndexOfModel(c.model), c.index);
        combo->setCurrentIndex(c.index);
        EXPECT_EQ(kit().CalStandardModel, c.model) << c.index;
        EXPECT_EQ(kit().IdealStandards, c.ideal) << c.index;
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(form->TabSOLSim)), c.simplePage);
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(form->TabSOLExt)), c.arbitraryPage);
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(form->TabRecalc)), c.recalcPage);
    }
    // showing again puts the combo on the kit's model
    form->hide();
    // Asks for model 0 after the loop left the combo at index 2; the expected index is 1.
    ShowAt(0);
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(CalSettingsDialog, LeavingTheIdealModelKeepsTheStandardsAndDropsTheLLCMeasurements) {
    CalibrationData& c = cal();
    // The bits 0x10000 and 0x20000 mark LLC measurements and lie above the ordinary standards.
    // Active and measured bits are given different combinations, and path 2 has its own, so each
    // of the three words must be cleaned separately.
    c.CalActive[0] = kCalOnePathSet | 0x30000;
    c.CalMeasured[0] = kCalOnePathSet | 0x10000;
    c.CalMeasured[2] = 0x20000 | 1;
    ShowAt(1);
    // From ideal (model 1) to the simple model, the step that discards the LLC bits.
    Find<QComboBox>("ComboSOLT")->setCurrentIndex(1);
    EXPECT_EQ(c.CalActive[0], kCalOnePathSet);
    EXPECT_EQ(c.CalMeasured[0], kCalOnePathSet);
    EXPECT_EQ(c.CalMeasured[2], 1);
    // Recalculation needs a reflection set in effect and standards that are not ideal. The next
    // step takes away the second condition while the first still holds.
    EXPECT_TRUE(Find<QCheckBox>("CheckRecal")->isEnabled()) << "reflection set in effect";
    Find<QComboBox>("ComboSOLT")->setCurrentIndex(0);
    EXPECT_FALSE(Find<QCheckBox>("CheckRecal")->isEnabled()) << "ideal standards";
}

TEST_F(CalSettingsDialog, EditsStoreTheirValuesAndShowTheirLabels) {
    ShowAt(0);
    struct Case {
        const char* edit;
        const char* text;
        const char* label;
        std::string shown;
    };
    // The lengths use 3e8 m/s and a velocity factor of 0.7. An open of -30 ps gives -30e-12 * 3e8
    // / 2 * 0.7 = -3.150 mm; the thru is passed once and not halved, so 20 ps gives 4.200 mm. A
    // transmission of 0.5 is 20 * log10(2) = 6.021 dB.
    const Case cases[] = {
        {"EditThruTrans", "0", "LabelThruTrans", "=>  attenuation = 400.000 dB"},
        {"EditThruTrans", "0.5", "LabelThruTrans", "=>  attenuation =   6.021 dB"},
        {"EditOpenL", "-30", "LabelOpen", "=>  one way electrical length =  -3.150 mm"},
        {"EditShortL", "10", "LabelShort", "=>  one way electrical length =   1.050 mm"},
        {"EditThruDel", "20", "LabelThru", "=>  electrical length =   4.200 mm"},
    };
    for (const Case& c : cases) {
        Type(c.edit, c.text);
        EXPECT_EQ(Text(c.label), c.shown) << c.edit << " " << c.text;
    }
    // The edits are in picoseconds, the kit in seconds.
    EXPECT_EQ(kit().DelayOpen, -30e-12);
    EXPECT_EQ(kit().DelayShort, 10e-12);
    EXPECT_EQ(kit().CalDelThru, 20e-12);
    // Zero is stored as 1e-20, which keeps the logarithm finite: 20 * log10(1e20) is the 400 dB
    // shown above.
    Type("EditThruTrans", "0");
    EXPECT_EQ(kit().CalTThru, 1e-20);
    Type("EditLoadR", "49.5");
    Type("EditLoadC", "30");
    EXPECT_EQ(kit().R_Load, 49.5);
    // The edit is in femtofarads. The scaling may differ in the last bits, so the comparison
    // allows for that.
    EXPECT_DOUBLE_EQ(kit().C_Load, 30e-15);

    // text that is no number keeps the value
    Find<QLineEdit>("EditLoadR")->setText(QStringLiteral("4x"));
    EXPECT_EQ(kit().R_Load, 49.5);

    // the velocity factor rewrites the lengths
    Type("EVF", "1");
    EXPECT_EQ(Text("LabelOpen"), "=>  one way electrical length =  -4.500 mm");

    // the thru's compatibility delay against the port delays (two decimals)
    portExtension().PortExtDelay1 = 70e-12;
    portExtension().PortExtDelay2 = 40e-12;
    Type("Edit3", "10");
    EXPECT_EQ(portExtension().PortExtDelayRef, 10e-12);
    EXPECT_EQ(Text("LabelTru"), "Delay S21= 100.00ps");
}

TEST_F(CalSettingsDialog, WheelStepsTheDelaysAndTheLoad) {
    ShowAt(0);
    struct Case {
        const char* edit;
        int notches;
        double* value;
        double expected;
    };
    // Set while the dialog is already open; hiding and showing it makes the edits take over these
    // starting values.
    kit().DelayOpen = 5e-12;
    kit().R_Load = 50;
    form->hide();
    form->show();
    // The rows build on each other: the open goes from 5 to 6 ps, then three notches down to 3 ps.
    // The load resistance moves by 0.1 ohm per notch, and one notch puts the capacitance at 10 fF.
    // The pointers refer into the shared kit and so see the change at once.
    const Case cases[] = {{"EditOpenL", 1, &kit().DelayOpen, 6e-12},
                          {"EditOpenL", -3, &kit().DelayOpen, 3e-12},
                          {"EditLoadR", 2, &kit().R_Load, 50.2},
                          {"EditLoadC", 1, &kit().C_Load, 10e-15}};
    for (const Case& c : cases) {
        // Qt counts 120 units for one wheel notch. sendEvent delivers directly and does not take
        // ownership, so the event may live on the stack.
        QLineEdit* e = Find<QLineEdit>(c.edit);
        QWheelEvent wheel(QPointF(5, 5), e->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120 * c.notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(e, &wheel);
        // An accepted event is not passed on to the parent widget.
        EXPECT_TRUE(wheel.isAccepted());
        EXPECT_NEAR(*c.value, c.expected, 1e-9 * std::abs(c.expected)) << c.edit;
    }
}

TEST_F(CalSettingsDialog, ArbitraryModelCompilesOnEnterAndRefusesToCloseOnAnError) {
    ShowAt(2);
    QTabWidget* inner = Find<QTabWidget>("PageControl2");
    // "Y =" with 0 is an open; with CheckGen the model is written into S11
    Find<QCheckBox>("CheckGen")->click();
    EXPECT_TRUE(kitTools().Generate);
    // Index 1 makes the expression an admittance. The reflection is (1 - Y) / (1 + Y), so Y = 0
    // gives +1 at every point.
    Find<QComboBox>("C1")->setCurrentIndex(1);
    Type("E1", "0");
    EXPECT_EQ(kit().CalExtModelType[0], 1);
    const engine::MeasurementData& m = engine::measurement();
    // S11 begins one sweep length into DataSpaces, hence the offset of NPoints.
    for (int i = 0; i < m.NPoints; ++i)
        EXPECT_TRUE(Near(m.DataSpaces[m.NPoints + i], Cmplx(1, 0), 1e-15));

    // An expression that does not compile is still stored as typed; the error appears in the
    // labels and in CompileOK.
    Type("E2", "-1 + (");
    EXPECT_EQ(kit().CalExtModelExpr[1], "-1 + (");
    EXPECT_EQ(Text("LErrText2"), kitCompileResults()[1].TextToError);
    EXPECT_FALSE(Text("LErrMsg2").empty());
    EXPECT_FALSE(form->CompileOK);

    // Moves away from the faulty expression, so the refused close has to bring its page to the
    // front itself.
    inner->setCurrentIndex(0);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(Find<QCheckBox>("CheckGen")->isChecked()) << "closing unchecks CheckGen";
    EXPECT_EQ(Find<QTabWidget>("PageControl1")->currentWidget(), form->TabSOLExt);
    EXPECT_EQ(inner->currentWidget(), form->TabStd[1]);
    // The form's own focus widget is asked, which works even when the window is not the active one
    // in a headless run.
    EXPECT_EQ(form->focusWidget(), Find<QLineEdit>("E2"));

    // a thru that does not compile also keeps the dialog open, on the thru page
    Type("E2", "-1");
    EXPECT_TRUE(Text("LErrMsg2").empty());
    // The short must be valid again first, otherwise the close would stop there and never show the
    // thru's page, index 3.
    Type("ETR", "0 +* 1");
    EXPECT_FALSE(form->close());
    EXPECT_EQ(inner->currentWidget(), form->TabStd[3]);
    EXPECT_EQ(form->focusWidget(), Find<QLineEdit>("ETR"));
    EXPECT_FALSE(Text("LErrMsg4").empty());
    Type("ETR", "0");
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(CalSettingsDialog, TheTwoBoxesExcludeEachOtherAndRecalibrationNeedsAMeasurement) {
    // Without a reflection set in effect the recalculation box would be disabled and the clicks
    // would do nothing.
    cal().CalActive[0] = kCalOnePathSet;
    ShowAt(0);
    QCheckBox* gen = Find<QCheckBox>("CheckGen");
    QCheckBox* recal = Find<QCheckBox>("CheckRecal");
    ASSERT_TRUE(recal->isEnabled());
    gen->click();
    EXPECT_TRUE(gen->isChecked());

    // Recalculation starts from the raw measurement, so an empty array provokes the error.
    engine::measurement().RawData[1].clear();
    answers.clear();
    recal->click(); // the error is shown as a message box, as the event loop shows it
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].kind, core::ScriptedPrompt::Kind::Message);
    EXPECT_EQ(answers.records()[0].message.text, kNoMeasurementDataText);
    EXPECT_TRUE(recal->isChecked()) << "the box stays checked";
    // The other box is cleared although the recalculation failed; the exclusion does not depend on
    // its success.
    EXPECT_FALSE(gen->isChecked());

    // With data present again, the following switches raise no message.
    engine::measurement().RawData[1].assign(3, Cmplx(0.1, 0));
    gen->click();
    EXPECT_FALSE(recal->isChecked());
    // the label toggles the box
    QTest::mouseClick(Find<QLabel>("Label47"), Qt::LeftButton);
    EXPECT_TRUE(recal->isChecked());
    EXPECT_FALSE(gen->isChecked());
    EXPECT_TRUE(kitTools().Realtime);
}

TEST_F(CalSettingsDialog, KitNameAndCommentAreShown) {
    kit().CalStdName = "/home/ham/kits/n-type.ckf";
    kit().CalStdComment = "N male, 2019";
    ShowAt(1);
    EXPECT_EQ(Text("LName"), "Last loaded/saved: /home/ham/kits/n-type.ckf");
    EXPECT_EQ(Text("LComment"), "Comment: N male, 2019");
    EXPECT_EQ(form->windowTitle().toStdString(), "Calibration Settings");
    EXPECT_FALSE(Find<QLabel>("PanelLLC")->isHidden()) << "no LLC standard yet";
}

// Kit files through "Save Settings" and "Load Settings".
class KitFileButtons : public CalSettingsDialog {
protected:
    // Runs after the base fixture so that the dialog and the script exist. The save command needs
    // the comment dialog created here, and TearDown destroys it before the base cleans up.
    void SetUp() override {
        CalSettingsDialog::SetUp();
        folder = testenv::UseFreshProgramFolder();
        core::CreateFmCom();
    }
    void TearDown() override {
        core::DestroyFmCom();
        CalSettingsDialog::TearDown();
    }
    void Click(const char* button) { Find<QPushButton>(button)->click(); }
    static std::string Content(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string folder;
};

TEST_F(KitFileButtons, SavedKitComesBackIntoAChangedDialog) {
    // The kit is filled before ShowAt so that the edits start with these values. Negative and
    // fractional delays, an expression with j and w, and one disabled LLC standard give each kind
    // of entry something to lose.
    CalKit& k = kit();
    k.CalExtModelType = {2, 0, 1};
    k.CalExtModelExpr = {"1/(1+j*w*12e-15*50)", "-1", "0.02"};
    k.CalExtModelDelay = {-31.5e-12, 12.25e-12, 0, 7e-12};
    k.CalExtModelThruTrans = "0.99";
    k.CalExtModelThruRef = "0.01*j";
    k.DelayOpen = -3e-11;
    k.DelayShort = 1.7e-11;
    k.R_Load = 49.9;
    k.C_Load = 2.5e-14;
    k.CalDelThru = 4.4e-11;
    k.CalTThru = 0.98;
    k.LLCStandards = {T_LLC_Pars{"C1", "0.01", 1e-9, 0, 1e-12, 0, 0, true},
                      T_LLC_Pars{"C2", "0.02*c", 2.2e-9, 0, 0, 0, 0, false}};
    portExtension().PVF = 0.66;
    ShowAt(2);
    // A copy, not a reference: the shared kit is changed below and must not take the expected
    // values with it.
    const CalKit saved = kit();

    const std::string name = folder + "sma.ckf";
    answers.queueFormClick("BOK", {{"Edit1", "SMA kit"}});
    answers.queueFile(name);
    Click("BSave");
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(Text("LName"), "Last loaded/saved: " + name);
    EXPECT_EQ(Text("LComment"), "Comment: SMA kit");
    // Request 0 was the comment dialog and request 1 the save dialog.
    const auto& save = answers.records().at(1);
    EXPECT_EQ(save.kind, core::ScriptedPrompt::Kind::SaveFile);
    EXPECT_EQ(save.file.filter, "cal kit files (*.ckf)|*.ckf");
    EXPECT_EQ(save.file.defaultExt, "ckf");
    EXPECT_EQ(save.file.initialDir, folder);

    // (the file's reals carry 16 digits: values agree to the last bits)
    // change the kit through the dialog and behind it
    Find<QComboBox>("ComboSOLT")->setCurrentIndex(ComboIndexOfModel(0));
    Type("EditOpenL", "5");
    Type("EditLoadR", "75");
    Type("EVF", "0.8");
    kit().CalExtModelExpr = {"0", "0", "0"};
    kit().CalExtModelType = {0, 0, 0};
    kit().LLCStandards.clear();
    kit().CalStdComment = "other";
    kit().CalStdName.clear();

    answers.queueFormClick("BOpen", {{"EName", name}});
    Click("BLoad");
    const CalKit& got = kit();
    EXPECT_EQ(got.CalStandardModel, 2);
    EXPECT_EQ(Find<QComboBox>("ComboSOLT")->currentIndex(), ComboIndexOfModel(2));
    EXPECT_EQ(got.CalStdComment, "SMA kit");
    EXPECT_EQ(got.CalStdName, name);
    EXPECT_DOUBLE_EQ(got.DelayOpen, saved.DelayOpen);
    EXPECT_DOUBLE_EQ(got.DelayShort, saved.DelayShort);
    EXPECT_DOUBLE_EQ(got.R_Load, saved.R_Load);
    EXPECT_DOUBLE_EQ(got.C_Load, saved.C_Load);
    EXPECT_DOUBLE_EQ(got.CalDelThru, saved.CalDelThru);
    EXPECT_DOUBLE_EQ(got.CalTThru, saved.CalTThru);
    EXPECT_EQ(got.CalExtModelType, saved.CalExtModelType);
    EXPECT_EQ(got.CalExtModelExpr, saved.CalExtModelExpr);
    // The delays have four entries where types and expressions have three, so they are compared
    // one by one over their own size.
    for (size_t i = 0; i < saved.CalExtModelDelay.size(); ++i)
        EXPECT_DOUBLE_EQ(got.CalExtModelDelay[i], saved.CalExtModelDelay[i]) << i;
    EXPECT_EQ(got.CalExtModelThruTrans, saved.CalExtModelThruTrans);
    EXPECT_EQ(got.CalExtModelThruRef, saved.CalExtModelThruRef);
    ASSERT_EQ(got.LLCStandards.size(), 2u);
    EXPECT_EQ(got.LLCStandards[1].ESR_Expr, "0.02*c");
    EXPECT_FALSE(got.LLCStandards[1].on);
    EXPECT_EQ(portExtension().PVF, 0.66);
    // the edits show what was loaded
    EXPECT_EQ(Find<QLineEdit>("EditOpenL")->text().toStdString(), "-30");
    EXPECT_EQ(Find<QLineEdit>("E1")->text().toStdString(), "1/(1+j*w*12e-15*50)");
    EXPECT_EQ(Find<QComboBox>("C1")->currentIndex(), 2);
    EXPECT_EQ(Find<QLineEdit>("EVF")->text().toStdString(), "0.66");
    EXPECT_EQ(Text("LComment"), "Comment: SMA kit");
    EXPECT_EQ(Text("LErrMsg1"), "") << "the loaded open compiles";
    // saving the loaded kit again writes the same bytes
    const std::string first = Content(name);
    // No comment is typed this time. The bytes can agree only if the comment comes out as "SMA
    // kit" again. The file exists by now, so the overwrite question needs an answer too.
    answers.queueFormClick("BOK");
    answers.queueFile(name);
    answers.queueAnswer(core::mrOk);
    Click("BSave");
    EXPECT_EQ(Content(name), first);
}

TEST_F(KitFileButtons, StoppedSavesWriteNothing) {
    const std::string old = "CalStdComment=old\r\n";
    struct Case {
        const char* what;
        const char* commentButton; // nullptr: Esc in the comment dialog
        const char* file;          // "": the save dialog is cancelled
        bool exists;
        int prompts; // requests seen
    };
    // The prompt counts show where each save stopped: 1 at the comment, 2 at the save dialog, 3 at
    // the overwrite question. In the last row the question must name kit.txt, the path chosen,
    // without a changed extension.
    const Case cases[] = {
        {"Abort in the comment dialog", "Button1", "kit.ckf", false, 1},
        {"Esc in the comment dialog", nullptr, "kit.ckf", false, 1},
        {"Cancel in the save dialog", "BOK", "", false, 2},
        {"Cancel at the overwrite question", "BOK", "kit.ckf", true, 3},
        {"the question concerns the file written", "BOK", "kit.txt", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = *c.file ? folder + c.file : std::string();
        // The temporary stream closes at once, so the old content is complete before the save
        // runs.
        if (c.exists) std::ofstream(name, std::ios::binary) << old;
        answers.clear();
        if (c.commentButton) answers.queueFormClick(c.commentButton, {{"Edit1", "new"}});
        // An empty name stands for a cancelled save dialog. The answer after it is queued in each
        // case but used only when the question is reached.
        answers.queueFile(name);
        answers.queueAnswer(core::mrCancel);
        // A name from before the save; it must survive, since a stopped save is not the last saved
        // kit.
        kit().CalStdName = "before.ckf";
        Click("BSave");
        ASSERT_EQ(answers.records().size(), static_cast<size_t>(c.prompts));
        if (c.prompts == 3) {
            EXPECT_EQ(answers.records()[2].message.text,
                      "File " + name + " exists.\n\rOk to overwrite?");
        }
        EXPECT_EQ(kit().CalStdName, "before.ckf");
        if (c.exists) {
            EXPECT_EQ(Content(name), old);
        } else if (!name.empty()) {
            EXPECT_FALSE(std::filesystem::exists(name));
        }
        // Later rows reuse the name and decide for themselves whether the file exists, so nothing
        // may be left over.
        if (!name.empty()) std::filesystem::remove(name);
    }
}

TEST_F(KitFileButtons, AFailedWriteIsReported) {
    // The folder does not exist, so opening the file fails. There is nothing to overwrite either,
    // which makes the third request the error message and not the question.
    const std::string name = folder + "no-such-folder/kit.ckf";
    answers.queueFormClick("BOK");
    answers.queueFile(name);
    Click("BSave");
    ASSERT_EQ(answers.records().size(), 3u);
    EXPECT_EQ(answers.records()[2].message.text.rfind("Could not write " + name, 0), 0u)
        << answers.records()[2].message.text;
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(KitFileButtons, LoadingAPartialFile) {
    ShowAt(2);
    kit().CalExtModelType = {0, 0, 0};
    kit().CalExtModelExpr = {"0", "(", "0.5"};
    kit().CalExtModelDelay = {0, 1e-12, 2e-12, 0};
    kit().LLCStandards = {T_LLC_Pars{"old", "0", 1e-9, 0, 0, 0, 0, true}};
    kit().CalStdComment = "old comment";
    kit().R_Load = 51;
    const std::string name = folder + "part.ckf";
    // The first standard is complete, the second has a type and a delay but no expression, and the
    // third is absent altogether. The keys for the comment and the load are missing as well.
    std::ofstream(name, std::ios::binary) << "CalStandardModel=1\r\n"
                                             "CalExtModelType1=1\r\n"
                                             "CalExtModelExpr1=0.5\r\n"
                                             "CalExtModelDelay1= 2.00000000000000E-0012\r\n"
                                             "CalExtModelType2=2\r\n"
                                             "CalExtModelDelay2= 9.00000000000000E-0012\r\n"
                                             "LLC_name0=a\r\nLLC_on0=2\r\n";
    answers.queueFormClick("BOpen", {{"EName", name}});
    Click("BLoad");
    const CalKit& k = kit();
    EXPECT_EQ(k.CalStandardModel, 1);
    EXPECT_EQ(Find<QComboBox>("ComboSOLT")->currentText().toStdString(),
              "ideal calibration standards");
    EXPECT_TRUE(k.IdealStandards);
    // The comment is an exception to the missing-key rule: it is emptied, so the old one cannot
    // describe the loaded kit.
    EXPECT_EQ(k.CalStdComment, "");
    EXPECT_EQ(Text("LComment"), "Comment: ");
    EXPECT_EQ(k.R_Load, 51) << "a missing key leaves its value";
    // The second standard takes its type from the file but keeps its old expression and its old
    // delay of 1e-12: a delay counts only together with its expression. The third keeps
    // everything.
    EXPECT_EQ(k.CalExtModelType, (std::array<int, 3>{1, 2, 0}));
    EXPECT_EQ(k.CalExtModelExpr, (std::array<std::string, 3>{"0.5", "(", "0.5"}));
    EXPECT_EQ(k.CalExtModelDelay[0], 2e-12);
    EXPECT_EQ(k.CalExtModelDelay[1], 1e-12);
    EXPECT_EQ(k.CalExtModelDelay[2], 2e-12);
    EXPECT_EQ(Text("LErrMsg2"), "") << "the short is not compiled";
    // The list from the file replaces the old one instead of adding to it, and an "on" value of 2
    // reads as off.
    ASSERT_EQ(k.LLCStandards.size(), 1u);
    EXPECT_EQ(k.LLCStandards[0].Name, "a");
    EXPECT_FALSE(k.LLCStandards[0].on);

    // the browser offers no missing file: the typed name stays a mask and nothing loads
    kit().R_Load = 52;
    answers.queueFormClick("BOpen", {{"EName", folder + "none.ckf"}});
    Click("BLoad");
    EXPECT_EQ(kit().R_Load, 52);
    EXPECT_EQ(Text("LName"), "Last loaded/saved: " + name);
    // a missing file changes nothing but the name
    form->LoadKitFile(folder + "none.ckf");
    EXPECT_EQ(kit().R_Load, 52);
    EXPECT_EQ(kit().LLCStandards.size(), 1u);
    EXPECT_EQ(Text("LName"), "Last loaded/saved: " + folder + "none.ckf");
}

// After a kit was saved, "Load Settings" browses that kit's folder; a folder the user goes to
// afterwards stays for the next load.
TEST_F(KitFileButtons, LoadBrowsesTheFolderOfTheKitSaved) {
    const std::string sub = folder + "kits/";
    std::filesystem::create_directory(sub);
    answers.queueFormClick("BOK", {{"Edit1", "x"}});
    // The save goes to a subfolder, so the folder of the saved kit can be told from the program
    // folder.
    answers.queueFile(sub + "a.ckf");
    Click("BSave");
    ASSERT_TRUE(std::filesystem::exists(sub + "a.ckf"));
    std::string seen;
    // The function runs while the browser is open. The cast relies on "Load Settings" opening a
    // TF_OpenCalStd. It notes the starting folder, then moves to the home folder without choosing
    // a file.
    answers.queueForm([&seen](QDialog& d) {
        auto& browser = static_cast<TF_OpenCalStd&>(d);
        seen = browser.Folder();
        browser.HomeClick();
    });
    Click("BLoad");
    EXPECT_EQ(seen, sub);
    // No kit was saved in between, so the browser must start where the user left it and not in the
    // saved kit's folder again.
    answers.queueForm([&seen](QDialog& d) { seen = static_cast<TF_OpenCalStd&>(d).Folder(); });
    Click("BLoad");
    EXPECT_EQ(seen, folder);
}

} // namespace
