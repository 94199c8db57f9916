// The calibration kit dialog, headless, through its controls' object names.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include "cal_test_support.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/kit_expressions.h"
#include "calibration/port_extension.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/user_error.h"
#include "engine/measurement_data.h"
#include "tests/support/test_env.h"

namespace {

using namespace calibration;
using namespace caltest;

class CalSettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::UseFreshProgramFolder();
        ResetSharedState(3);
        kitTools() = KitTools{};
        portExtension() = PortExtension{};
        previousPrompt = core::SetPrompt(&answers);
        CreateFormCalSettings();
        form = FormCalSettings();
        ASSERT_NE(form, nullptr);
        core::mainWindow().FirstFormCreate = false;
    }
    void TearDown() override {
        if (form->isVisible()) {
            form->CheckRecal->setChecked(false);
            kitTools().Realtime = false;
            form->hide();
        }
        DestroyFormCalSettings();
        core::mainWindow().FirstFormCreate = true;
        core::SetPrompt(previousPrompt);
        ResetSharedState(0);
        kitTools() = KitTools{};
    }

    template <class W> W* Find(const char* name) {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string Text(const char* label) { return Find<QLabel>(label)->text().toStdString(); }
    void Type(const char* edit, const char* text) {
        QLineEdit* e = Find<QLineEdit>(edit);
        e->setText(QString::fromUtf8(text));
        emit e->editingFinished();
    }
    void ShowAt(int model) {
        kit().CalStandardModel = model;
        kit().IdealStandards = model == 1;
        form->show();
    }

    core::ScriptedPrompt answers;
    core::Prompt* previousPrompt = nullptr;
    TFormCalSettings* form = nullptr;
};

TEST_F(CalSettingsDialog, ComboChoosesTheModelAndItsPages) {
    struct Case {
        int index, model;
        bool simplePage, arbitraryPage, recalcPage, ideal;
    };
    const Case cases[] = {{0, 1, false, false, false, true},
                          {1, 0, true, false, true, false},
                          {2, 2, false, true, true, false}};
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
    ShowAt(0);
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(CalSettingsDialog, LeavingTheIdealModelKeepsTheStandardsAndDropsTheLLCMeasurements) {
    CalibrationData& c = cal();
    c.CalActive[0] = kCalOnePathSet | 0x30000;
    c.CalMeasured[0] = kCalOnePathSet | 0x10000;
    c.CalMeasured[2] = 0x20000 | 1;
    ShowAt(1);
    Find<QComboBox>("ComboSOLT")->setCurrentIndex(1);
    EXPECT_EQ(c.CalActive[0], kCalOnePathSet);
    EXPECT_EQ(c.CalMeasured[0], kCalOnePathSet);
    EXPECT_EQ(c.CalMeasured[2], 1);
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
    EXPECT_EQ(kit().DelayOpen, -30e-12);
    EXPECT_EQ(kit().DelayShort, 10e-12);
    EXPECT_EQ(kit().CalDelThru, 20e-12);
    Type("EditThruTrans", "0");
    EXPECT_EQ(kit().CalTThru, 1e-20);
    Type("EditLoadR", "49.5");
    Type("EditLoadC", "30");
    EXPECT_EQ(kit().R_Load, 49.5);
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
    kit().DelayOpen = 5e-12;
    kit().R_Load = 50;
    form->hide();
    form->show();
    const Case cases[] = {{"EditOpenL", 1, &kit().DelayOpen, 6e-12},
                          {"EditOpenL", -3, &kit().DelayOpen, 3e-12},
                          {"EditLoadR", 2, &kit().R_Load, 50.2},
                          {"EditLoadC", 1, &kit().C_Load, 10e-15}};
    for (const Case& c : cases) {
        QLineEdit* e = Find<QLineEdit>(c.edit);
        QWheelEvent wheel(QPointF(5, 5), e->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120 * c.notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(e, &wheel);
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
    Find<QComboBox>("C1")->setCurrentIndex(1);
    Type("E1", "0");
    EXPECT_EQ(kit().CalExtModelType[0], 1);
    const engine::MeasurementData& m = engine::measurement();
    for (int i = 0; i < m.NPoints; ++i)
        EXPECT_TRUE(Near(m.DataSpaces[m.NPoints + i], Cmplx(1, 0), 1e-15));

    Type("E2", "-1 + (");
    EXPECT_EQ(kit().CalExtModelExpr[1], "-1 + (");
    EXPECT_EQ(Text("LErrText2"), kitCompileResults()[1].TextToError);
    EXPECT_FALSE(Text("LErrMsg2").empty());
    EXPECT_FALSE(form->CompileOK);

    inner->setCurrentIndex(0);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(Find<QCheckBox>("CheckGen")->isChecked()) << "closing unchecks CheckGen";
    EXPECT_EQ(Find<QTabWidget>("PageControl1")->currentWidget(), form->TabSOLExt);
    EXPECT_EQ(inner->currentWidget(), form->TabStd[1]);
    EXPECT_EQ(form->focusWidget(), Find<QLineEdit>("E2"));

    // a thru that does not compile also keeps the dialog open, on the thru page
    Type("E2", "-1");
    EXPECT_TRUE(Text("LErrMsg2").empty());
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
    cal().CalActive[0] = kCalOnePathSet;
    ShowAt(0);
    QCheckBox* gen = Find<QCheckBox>("CheckGen");
    QCheckBox* recal = Find<QCheckBox>("CheckRecal");
    ASSERT_TRUE(recal->isEnabled());
    gen->click();
    EXPECT_TRUE(gen->isChecked());

    engine::measurement().RawData[1].clear();
    try {
        recal->click();
        ADD_FAILURE() << "no error raised";
    } catch (const core::UserError& e) {
        EXPECT_STREQ(e.what(), kNoMeasurementDataText);
    }
    EXPECT_TRUE(recal->isChecked()) << "the box stays checked";
    EXPECT_FALSE(gen->isChecked());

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

} // namespace
