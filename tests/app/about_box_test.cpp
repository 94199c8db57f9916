/*
 * Checks the about box and the debug report sent from it: its texts and layout, the files gathered
 * under tmp/debug, the zip and the hand-over to the mail program. The fixture gives each test a
 * fresh program folder and default instrument settings, and a scripted prompt records messages
 * instead of showing them. The report tests call PrepareReportFolder first and pass the path it
 * returns to CollectDebugReport. The mail test drives the whole chain through the form's button.
 */
#include "app/about_box.h"
#include "app/debug_report.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "core/send_mail.h"
#include "tests/support/stand_in.h"
#include "tests/support/test_env.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace core;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A label that is not found gives a readable marker, so an equality check fails with a clear text
// instead of reading through a null pointer.
std::string LabelText(QWidget* form, const char* name) {
    auto* l = form->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text().toStdString() : std::string("<missing>");
}

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        instrumentSettings() = InstrumentSettings{};
        previous = SetPrompt(&answers);
    }
    // Runs for tests that never created the form or opened the log too, so both shutdown calls
    // must cope with nothing to do. The old prompt has to be put back here because answers is a
    // member and dies with the fixture.
    void TearDown() override {
        DestroyFormAbout();
        DebugLogShutdown();
        SetPrompt(previous);
    }
    std::string folder;
    ScriptedPrompt answers;
    Prompt* previous = nullptr;
};

TEST_F(AboutBox, PagesTextsLogoAndEscape) {
    EXPECT_EQ(SystemText("Debian GNU/Linux 12 (bookworm)", " /  64 bit "),
              "Debian GNU/Linux 12 (bookworm) /  64 bit detected.");
    // Without a system name the bitness part is dropped as well, not just the name.
    EXPECT_EQ(SystemText("", " /  64 bit "), "unknown OS detected.");
    EXPECT_EQ(SystemInfoText("S."), "Version:\r\r36.6.2 of 2015.07.06 17:39:28 with USB "
                                    "support\r      for Linux.\r\rS.\r\rLook at main menu\r "
                                    "     Help - Home -\rfor software updates!");
    EXPECT_FALSE(Contains(ThirdPartyText(), "Wine"));

    // The pass without a logo has to come first: logo.bmp stays in the folder once it is saved.
    // The form is destroyed in each pass so that the second one is built with the file already
    // there.
    for (bool logo : {false, true}) {
        DestroyFormAbout();
        if (logo) {
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(QString::fromStdString(folder + "logo.bmp"), "BMP"));
        }
        CreateFormAbout();
        TFormAbout* f = FormAbout();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle().toStdString(), "About Talvor ZELK Software");
        EXPECT_EQ(LabelText(f, "Version"), "Version 36.6.2");
        EXPECT_EQ(LabelText(f, "ProductName"), "Talvor Vector Network Analyzer Software");
        EXPECT_TRUE(Contains(LabelText(f, "MSysInfo"), BitnessText() + "detected."));
        EXPECT_FALSE(Contains(LabelText(f, "MSysInfo"), "Wine"));
        // The form is not shown yet, so isVisible() would be false for every child. isVisibleTo()
        // tells whether the child would appear once the form does.
        EXPECT_EQ(f->findChild<QLabel*>("ILogo")->isVisibleTo(f), logo);
        EXPECT_EQ(f->findChild<QLabel*>("LFeatured")->isVisibleTo(f), logo);
        // Centred items stacked top to bottom; the box is at least as wide as the title + 57.
        auto* title = f->findChild<QLabel*>("ProductName");
        auto* version = f->findChild<QLabel*>("Version");
        EXPECT_LT(title->y(), version->y());
        // Centres are whole pixels, so an odd and an even width may differ by one.
        EXPECT_NEAR(title->geometry().center().x(), version->geometry().center().x(), 1);
        EXPECT_GE(f->minimumWidth(), title->width() + 57);

        f->show();
        ASSERT_TRUE(f->isVisible());
        QTest::keyClick(f, Qt::Key_Escape);
        EXPECT_FALSE(f->isVisible());
    }
}

// Reads the log inside the report folder, not the live Debug.txt that lies directly in the program
// folder.
std::string ReadReportLog(const std::string& folder) {
    return testenv::ReadFile(folder + "tmp/debug/Debug.txt");
}

// With logging off there is no live log to copy, so the report gets a log of its own with system
// data, version, mode line and folder. Collecting it must neither create a Debug.txt in the
// program folder nor leave logging switched on.
TEST_F(AboutBox, ReportWithLoggingOffWritesItsOwnLog) {
    instrumentSettings().InstrumentKind = 3;
    testenv::WriteFile(folder + "statistics", "01.01.2026 10:00:00.000  started\r\n");
    const std::string report = PrepareReportFolder(folder);
    EXPECT_EQ(report, folder + "tmp/debug/");
    CollectDebugReport(report, folder);
    const std::string log = ReadReportLog(folder);
    EXPECT_TRUE(Contains(log, "System Information:"));
    EXPECT_TRUE(Contains(
        log, "\r\nZELK Version = 36.6.2\r\nZELK3 Mode\r\nInstallation folder = " + folder + "\r\n"))
        << log;
    EXPECT_FALSE(Contains(log, "Firmware")); // no instrument open
    EXPECT_EQ(testenv::ReadFile(report + "statistics"), testenv::ReadFile(folder + "statistics"));
    EXPECT_FALSE(testenv::FileExists(folder + "Debug.txt"));
    EXPECT_EQ(debugLog().DebugLevel, kDebugOff);
    EXPECT_FALSE(debugLog().DebugFileOpen);

    // The mode lines by instrument kind.
    const std::pair<int, const char*> modes[] = {{-999, "DLL Device Mode"},
                                                 {-2, "DLL Device Mode"},
                                                 {-1, "BRIX Mode"},
                                                 {0, "ZELK1.0 Mode"},
                                                 {1, "ZELK2.0 Mode"},
                                                 {2, "ZELK2 Mode"},
                                                 {3, "ZELK3 Mode"},
                                                 {4, ""},
                                                 {-1000, ""}};
    // The DLL line is expected at -999 and at -2, while -1000 and 4, just outside the known kinds,
    // give an empty string.
    for (const auto& [kind, line] : modes)
        EXPECT_EQ(InstrumentModeLine(kind), line) << kind;
}

TEST_F(AboutBox, ReportWithLoggingOnCopiesTheLiveLogWhichGoesOn) {
    testenv::WriteFile(folder + "Debug.txt", "DebugLevel=0\r\n");
    DebugLogStartup(folder);
    ASSERT_TRUE(debugLog().DebugFileOpen);
    DebugLog("before the report");
    const std::string report = PrepareReportFolder(folder);
    CollectDebugReport(report, folder);
    // Written after the collection, so finding it in the live file shows that the log was still
    // open and was continued.
    DebugLog("after the report");
    const std::string copy = ReadReportLog(folder);
    EXPECT_TRUE(Contains(copy, "before the report"));
    // The version line belongs to the log made when logging is off; its absence shows that the
    // live log was copied instead.
    EXPECT_FALSE(Contains(copy, "ZELK Version = 36.6.2"));
    const std::string live = testenv::ReadFile(folder + "Debug.txt");
    EXPECT_TRUE(Contains(live, "before the report"));
    EXPECT_TRUE(Contains(live, "after the report"));
    EXPECT_EQ(debugLog().DebugLevel, 0);
}

// Lists the names in the archive, one per line, which is why the callers search for a name with
// its newline. If unzip cannot be started the result is empty and the checks for expected names
// fail.
std::string UnzipList(const std::string& archive) {
    QProcess p;
    p.start("unzip", {"-Z1", QString::fromStdString(archive)});
    p.waitForFinished(10000);
    return p.readAllStandardOutput().toStdString();
}

TEST_F(AboutBox, ReportIsZippedAndMailed) {
    testenv::StandIn xdgEmail("xdg-email", 0);
    // A file of an earlier report is gone after the next one.
    std::filesystem::create_directories(folder + "tmp/debug");
    testenv::WriteFile(folder + "tmp/debug/old.txt", "old");
    testenv::WriteFile(folder + "statistics", "s\r\n");

    CreateFormAbout();
    // The checks follow directly, so the click must not return before the archive is made and the
    // mail program has run.
    FormAbout()->findChild<QPushButton*>("BEmail")->click();

    EXPECT_FALSE(testenv::FileExists(folder + "tmp/debug/old.txt"));
    const std::string list = UnzipList(folder + "tmp/debug.zip");
    EXPECT_TRUE(Contains(list, "Debug.txt\n")) << list;
    EXPECT_TRUE(Contains(list, "statistics\n")) << list;
    EXPECT_FALSE(Contains(list, "old.txt")) << list;
    // The record begins with the number of arguments: three options with a value each plus the
    // address make 7.
    EXPECT_EQ(xdgEmail.Recorded(),
              (std::vector<std::string>{
                  "7", "--subject", "ZELK36.6.2 debug info", "--body", "Add your comments here...",
                  "--attach", folder + "tmp/debug.zip", "Talvor <" + mail().SupportAddress + ">"}));
    EXPECT_TRUE(answers.records().empty());
}

TEST_F(AboutBox, MailFailuresShowTheResultAndTheHint) {
    const std::string hint = "You can find the compiled debug data in " + folder +
                             "tmp/ .\rPlease email debug.zip manually.";
    {
        testenv::StandIn failing("xdg-email", 0, 3);
        EXPECT_EQ(MailDebugReport("b", folder + "x.zip", folder), 3);
    }
    // Without a mail program at all.
    const char* path = std::getenv("PATH");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string oldPath = path ? path : "";
    setenv("PATH", testenv::MakeTempFolder().c_str(), 1);
    const int result = MailDebugReport("b", folder + "x.zip", folder);
    // Restored before any check, since a failing ASSERT leaves the test at once and later tests
    // would run with the wrong PATH.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(result, -1);
    ASSERT_EQ(answers.records().size(), 2u);
    EXPECT_EQ(answers.records()[0].message.text, "Error sending mail (3).\r" + hint);
    EXPECT_EQ(answers.records()[1].message.text, "Error sending mail (-1).\r" + hint);
}

} // namespace
