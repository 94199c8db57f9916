// The calibration box: binding its library from the program folder, the box scan of the full
// calibration dialog, switching the box for the standards, the box run with its endings, Esc,
// the temperatures. The box is the stand-in tests/support/fake_tobrin.c copied into the
// program folder; the sweeps are recorded, not run (the test reports each sweep's end).
#include "calibration/cal_box.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/services.h"
#include "calibration/standard_measurement.h"
#include "core/brix_settings.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "platform/window_message.h"
#include "tests/calibration/cal_dialog_fixture.h"
#include "tests/support/fake_tobrin.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace calibration;
using caltest::RecordingEngine;

namespace {

const char* const kBoxCaption =
    "Full Calibration - The BOX Available. Press \"m\" key to run The BOX.";

class CalBox : public caltest::CalDialogTest {
protected:
    void SetUp() override {
        caltest::CalDialogTest::SetUp();
        log = folder + "box.log";
        setenv("ZELK_TOBRIN_LOG", log.c_str(), 1);
        for (const char* v : {"ZELK_TOBRIN_MOUNTED", "ZELK_TOBRIN_TEMP0", "ZELK_TOBRIN_TEMP1"})
            unsetenv(v);
        core::instrumentSettings().TestSetDelay = 0;
    }
    void TearDown() override {
        caltest::CalDialogTest::TearDown();
        UnloadTobrinDLL();
        unsetenv("ZELK_TOBRIN_LOG");
        unsetenv("ZELK_TOBRIN_MOUNTED");
    }

    // The instrument: 0 no test set (one signal path), 1 a manual test set, 2 an automatic one.
    static void TestSet(int kind) {
        core::instrumentSettings().TestSetAvailable = kind > 0;
        core::instrumentSettings().TestSetAuto = kind == 2;
    }
    bool BoxPageVisible() const {
        return form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->TabTobrin));
    }
    std::vector<int> Positions() const { return testenv::LoggedCalls(log, "_SetSOLT"); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& r : answers.records())
            texts.push_back(r.message.text);
        return texts;
    }
    // The CalMeasureKind of every sweep started.
    std::vector<int> Kinds() const {
        std::vector<int> kinds;
        for (auto [kind, direction] : engine.sweeps)
            kinds.push_back(kind);
        return kinds;
    }

    std::string log;
};

TEST_F(CalBox, TheBinderGivesZeroMinusOneOrMinusTwo) {
    struct Case {
        const char* kind; // stand-in copied into the program folder, nullptr none
        int result;
    };
    const Case cases[] = {{"full", 0}, {"partial", -2}, {nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind ? c.kind : "none");
        const std::string home = testenv::UseFreshProgramFolder();
        if (c.kind) testenv::InstallFakeTobrin(home, c.kind);
        std::remove(log.c_str());
        // The Windows name of the library is its ".so" file.
        EXPECT_EQ(LoadTobrinDLL(home + "Tobrin.dll"), c.result);
        EXPECT_EQ(calBox().TobrinDLLLoaded, c.result == 0);
        EXPECT_EQ(testenv::LibraryResident(home + "Tobrin.so"), c.result == 0);
        EXPECT_EQ(testenv::LoggedCalls(log, "_Init").size(), c.result == 0 ? 1u : 0u);
        if (c.result != 0) {
            EXPECT_EQ(calBox().SetSOLT, nullptr);
            continue;
        }
        UnloadTobrinDLL();
        EXPECT_FALSE(calBox().TobrinDLLLoaded);
        EXPECT_EQ(calBox().GetTemp, nullptr);
        EXPECT_EQ(testenv::LoggedCalls(log, "_Close").size(), 1u);
        EXPECT_FALSE(testenv::LibraryResident(home + "Tobrin.so"));
    }
}

TEST_F(CalBox, TheScanShowsThePageOnlyForAMountedBox) {
    struct Case {
        const char* kind;
        bool mounted;
        bool page;
    };
    const Case cases[] = {
        {"full", true, true},
        {"full", false, false},   // released at once
        {"partial", true, false}, // an entry missing: -2, released
        {nullptr, true, false},   // no library
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.kind ? c.kind : "none") << " mounted " << c.mounted);
        const std::string home = testenv::UseFreshProgramFolder();
        if (c.kind) testenv::InstallFakeTobrin(home, c.kind);
        setenv("ZELK_TOBRIN_MOUNTED", c.mounted ? "1" : "0", 1);
        form->ScanforTobrin1Click();
        EXPECT_EQ(BoxPageVisible(), c.page);
        EXPECT_EQ(calBox().TobrinDLLLoaded, c.page);
        EXPECT_EQ(testenv::LibraryResident(home + "Tobrin.so"), c.page);
        EXPECT_EQ(form->windowTitle().toStdString(), c.page ? kBoxCaption : "Full Calibration");
    }
    // Closing the dialog releases the library.
    const std::string home = testenv::UseFreshProgramFolder();
    testenv::InstallFakeTobrin(home);
    unsetenv("ZELK_TOBRIN_MOUNTED");
    form->ScanforTobrin1Click();
    ASSERT_TRUE(calBox().TobrinDLLLoaded);
    form->close();
    EXPECT_FALSE(calBox().TobrinDLLLoaded);
    EXPECT_FALSE(testenv::LibraryResident(home + "Tobrin.so"));
}

TEST_F(CalBox, TheBoxTakesThePlaceOfTheConnectPrompts) {
    // Index 0..5: short, open, load, crosstalk, thru, thru match. The crosstalk has no box
    // position and is always asked for.
    for (bool box : {true, false}) {
        SCOPED_TRACE(box ? "box" : "no library");
        const std::string home = testenv::UseFreshProgramFolder();
        if (box) testenv::InstallFakeTobrin(home);
        std::remove(log.c_str());
        answers.clear();
        engine.initSweeps = 0;
        for (int index = 0; index <= 5; ++index) {
            answers.queueAnswer(core::mrOk);
            ASSERT_TRUE(MeasureCalStandard(index, true)) << index;
            StepDone();
        }
        EXPECT_EQ(engine.initSweeps, 6);
        if (box) {
            EXPECT_EQ(Positions(), (std::vector<int>{0, 1, 2, 3, 3}));
            EXPECT_EQ(Messages(), std::vector<std::string>{"Disconnect all NWA ports!"});
        } else {
            EXPECT_TRUE(Positions().empty());
            EXPECT_EQ(Messages().size(), 6u);
        }
    }
}

TEST_F(CalBox, RunEndings) {
    struct Case {
        int testSet;
        std::vector<int> directions; // CalDirection of each standard's sweep
        const char* ending;
    };
    const std::vector<int> forward(5, 0);
    std::vector<int> both = forward;
    both.insert(both.end(), 5, 2);
    const Case cases[] = {
        {2, both, kBoxSuccessText},
        {1, forward, kBoxOneWayText},
        {0, forward, kBoxSuccessText},
    };
    const std::vector<int> fiveKinds = {kMeasureShort, kMeasureOpen, kMeasureLoad, kMeasureThru,
                                        kMeasureThruMatch};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "test set " << c.testSet);
        testenv::InstallFakeTobrin(testenv::UseFreshProgramFolder());
        std::remove(log.c_str());
        TestSet(c.testSet);
        engine = RecordingEngine{};
        answers.clear();
        cal().CalDirection = 0;
        cal().CalMeasured = {63, 0, 63, 0};
        cal().CalActive = {63, 0, 63, 0};

        form->ScanforTobrin1Click();
        form->FormKeyPress('M');
        ASSERT_EQ(engine.initSweeps, 1);
        // Before the short: the automatic test set starts from nothing; otherwise the current
        // path forgets its standards and, with a test set, the other path keeps its own.
        EXPECT_EQ(cal().CalMeasured[0], 0);
        EXPECT_EQ(cal().CalMeasured[2], c.testSet == 1 ? 63 : 0);

        for (size_t n = 1; n <= c.directions.size(); ++n)
            StepDone();
        EXPECT_EQ(form->BoxStep, TFormCalFull::kNoBoxRun);
        std::vector<int> kinds = fiveKinds, positions = {0, 1, 2, 3, 3};
        if (c.directions.size() == 10) {
            kinds.insert(kinds.end(), fiveKinds.begin(), fiveKinds.end());
            positions.insert(positions.end(), {0, 1, 2, 3, 3});
        }
        EXPECT_EQ(Kinds(), kinds);
        EXPECT_EQ(Positions(), positions);
        std::vector<int> directions;
        for (auto [kind, direction] : engine.sweeps)
            directions.push_back(direction);
        EXPECT_EQ(directions, c.directions);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.ending});
        // A late report starts nothing.
        StepDone();
        EXPECT_EQ(engine.initSweeps, static_cast<int>(c.directions.size()));
    }
}

TEST_F(CalBox, EscStopsTheSweepAndTheRunANewRunStartsFromTheShort) {
    testenv::InstallFakeTobrin(folder);
    TestSet(1);
    form->Tobrin1Click();
    StepDone(); // the short is in, the open's sweep runs
    ASSERT_EQ(Kinds(), (std::vector<int>{kMeasureShort, kMeasureOpen}));
    // The dialog is disabled while the standard is swept; the key reaches the run anyway.
    ASSERT_FALSE(form->isEnabled());
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_EQ(engine.sweepStops, 1);
    EXPECT_EQ(form->BoxStep, TFormCalFull::kNoBoxRun);
    StepDone(); // the stopped open's report: the run does not go on
    EXPECT_EQ(engine.initSweeps, 2);
    EXPECT_TRUE(Messages().empty());

    // Without a run, Esc at the disabled dialog does nothing.
    form->SetCalFormEnabled(false);
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_EQ(engine.sweepStops, 1);
    form->SetCalFormEnabled(true);

    form->Tobrin1Click();
    EXPECT_EQ(Kinds().back(), kMeasureShort);
    EXPECT_EQ(Positions(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(form->BoxStep, 0);
}

TEST_F(CalBox, ARunStopsAtAStandardThatWasNotStored) {
    struct Case {
        int failingStep; // reports before the failing one succeed
        const char* message;
    };
    const Case cases[] = {
        {0, "The BOX calibration stopped: SHORT not measured!"},
        {4, "The BOX calibration stopped: THRU MATCH not measured!"},
        {7, "The BOX calibration stopped: LOAD not measured!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingStep);
        testenv::InstallFakeTobrin(testenv::UseFreshProgramFolder());
        TestSet(2);
        engine = RecordingEngine{};
        answers.clear();
        form->Tobrin1Click();
        for (int step = 0; step < c.failingStep; ++step)
            StepDone();
        engine.failed = true; // lost sync or overload: the standard is not stored
        StepDone();
        EXPECT_EQ(form->BoxStep, TFormCalFull::kNoBoxRun);
        EXPECT_EQ(engine.initSweeps, c.failingStep + 1);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    }
}

TEST_F(CalBox, TheComboSwitchesTheBoxByHand) {
    testenv::InstallFakeTobrin(folder);
    form->ScanforTobrin1Click();
    for (int item : {2, 0, -1, 4, 3})
        emit form->ComboBox1->activated(item);
    EXPECT_EQ(Positions(), (std::vector<int>{2, 0, 3}));
    // The key "M" starts nothing without the library.
    UnloadTobrinDLL();
    form->FormKeyPress('M');
    EXPECT_EQ(engine.initSweeps, 0);
}

TEST(CalBoxTemperature, TenthsHalfToEvenUnusableReadingsUnknown) {
    struct Case {
        double celsius;
        const char* text;
    };
    const Case cases[] = {
        {23.25, "Temperature = 23.2 \xC2\xB0"
                "C"},
        {23.75, "Temperature = 23.8 \xC2\xB0"
                "C"},
        {24, "Temperature = 24 \xC2\xB0"
             "C"},
        {-5.06, "Temperature = -5.1 \xC2\xB0"
                "C"},
        {std::numeric_limits<double>::quiet_NaN(), "Temperature = ? \xC2\xB0"
                                                   "C"},
        {std::numeric_limits<double>::infinity(), "Temperature = ? \xC2\xB0"
                                                  "C"},
        {1e300, "Temperature = ? \xC2\xB0"
                "C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemperatureText("Temperature", c.celsius), c.text) << c.celsius;
}

TEST_F(CalBox, TemperaturesOnlyWhileThePageIsShown) {
    testenv::InstallFakeTobrin(folder);
    setenv("ZELK_TOBRIN_TEMP0", "23.25", 1);
    setenv("ZELK_TOBRIN_TEMP1", "nan", 1);
    form->show(); // the activation scans for the box
    ASSERT_TRUE(BoxPageVisible());
    form->Timer1Timer(); // another page is active
    EXPECT_TRUE(testenv::LoggedCalls(log, "_GetTemp").empty());

    form->PageControl1->setCurrentWidget(form->TabTobrin);
    form->Timer1Timer();
    EXPECT_EQ(form->Label2->text().toStdString(), "Temperature = 23.2 \xC2\xB0"
                                                  "C");
    EXPECT_EQ(form->Label3->text().toStdString(), "Reference Temperature = ? \xC2\xB0"
                                                  "C");
    EXPECT_EQ(testenv::LoggedCalls(log, "_GetTemp"), (std::vector<int>{0, 1}));

    setenv("ZELK_TOBRIN_TEMP0", "30", 1);
    form->hide();
    form->Timer1Timer();
    form->show();
    form->PageControl1->setCurrentWidget(form->TabTobrin);
    UnloadTobrinDLL();
    form->Timer1Timer();
    EXPECT_EQ(form->Label2->text().toStdString(), "Temperature = 23.2 \xC2\xB0"
                                                  "C");
    EXPECT_EQ(testenv::LoggedCalls(log, "_GetTemp").size(), 2u);
    unsetenv("ZELK_TOBRIN_TEMP0");
    unsetenv("ZELK_TOBRIN_TEMP1");
}

} // namespace
