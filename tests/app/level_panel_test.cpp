// The main window's level label LPower: the levels the instrument was given, the LO level as
// its hint, shown only with levels and without the generator panel, above the sweep buttons
// and below the status labels.
#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "engine/sweep_grid.h"
#include "engine/usb_identification.h"
#include "tests/support/test_env.h"

#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace core;

namespace {

class LevelPanel : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::UseFreshProgramFolder();
        instrumentSettings() = InstrumentSettings{};
        engine::identification() = engine::IdentificationState{};
        InstrumentSettings& s = instrumentSettings();
        engine::identification().PowerLevelsAvailable = true;
        s.ShowLevel = true;
        s.Atten = false;
        s.MaxTX_Power = 0;
        s.DDS2Amp = 8192;
        s.DDS1Amp = 16383;
        form.resize(800, 600);
        engine::SetSweepWindow(&form);
    }
    void TearDown() override {
        engine::SetSweepWindow(nullptr);
        instrumentSettings() = InstrumentSettings{};
        engine::identification() = engine::IdentificationState{};
    }
    QLabel* Label() { return form.findChild<QLabel*>(QStringLiteral("LPower")); }
    TFormMain form;
};

TEST_F(LevelPanel, ShowsTheLevelsAboveTheSweepButtons) {
    ASSERT_NE(Label(), nullptr);
    EXPECT_TRUE(Label()->isHidden()); // nothing shown before the levels are known
    engine::UpdateLevelPanel();
    EXPECT_EQ(Label()->text().toStdString(), "TX Level = -6 dBm");
    EXPECT_EQ(Label()->toolTip().toStdString(), "LO Atten. = 0 dB");
    EXPECT_FALSE(Label()->isHidden());
    // Below the status labels: one averaging-label height above the sweep button's row.
    const int client = Label()->parentWidget()->height();
    const QWidget* av = form.findChild<QWidget*>(QStringLiteral("LabelAv"));
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(Label()->y(), client - form.SpeedButtonSweep->height() - av->height());

    instrumentSettings().Atten = true;
    instrumentSettings().DDS1Amp = 8192;
    engine::UpdateLevelPanel();
    EXPECT_EQ(Label()->text().toStdString(), "TX Att.  = 6 dB");
    EXPECT_EQ(Label()->toolTip().toStdString(), "LO Atten. = 6 dB");
}

TEST_F(LevelPanel, HiddenWithoutLevelsOrWithTheGeneratorPanel) {
    engine::UpdateLevelPanel();
    ASSERT_FALSE(Label()->isHidden());
    form.GroupSigGen->show();
    engine::UpdateLevelPanel();
    EXPECT_TRUE(Label()->isHidden());
    form.GroupSigGen->hide();
    instrumentSettings().ShowLevel = false;
    engine::UpdateLevelPanel();
    EXPECT_TRUE(Label()->isHidden());
    instrumentSettings().ShowLevel = true;
    engine::identification().PowerLevelsAvailable = false;
    engine::UpdateLevelPanel();
    EXPECT_TRUE(Label()->isHidden());
}

// The generator panel's level labels get their texts once the panel has them.
TEST_F(LevelPanel, GeneratorLevelLabelsByName) {
    auto* ltxl = new QLabel(form.GroupSigGen);
    ltxl->setObjectName(QStringLiteral("LTXL"));
    auto* ldtxl = new QLabel(form.GroupSigGen);
    ldtxl->setObjectName(QStringLiteral("LDTXL"));
    instrumentSettings().SigGenAmp = 0x1FFF;
    engine::UpdateLevelPanel();
    EXPECT_EQ(ltxl->text().toStdString(), "TX Level = -6 dBm");
    EXPECT_EQ(ldtxl->text().toStdString(), "Level = 1FFF");
}

} // namespace
