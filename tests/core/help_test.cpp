/*
 * Tests how help is chosen, configured and opened, without the dialog. SelectHelpViewer sets the
 * method from the files it finds, LoadHelpLinks fills the link list in help() using the format
 * that ParseHelpLinkLine accepts, and ShowHelp acts on the settings. Messages go to a scripted
 * prompt that records them and supplies answers, so errors and questions can be compared without a
 * window. ShellMoveFile is tested the same way, with its question about replacing a file.
 */
#include "core/help.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "tests/support/stand_in.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace core;

TEST(Help, StartUpChoiceFollowsTheFilesPresent) {
    struct Case {
        bool pdf, viewer;
        // With both files present, the viewer (1) wins over the PDF (2). With neither, the method
        // keeps the 7 set below and both paths are empty.
        int method;
    } cases[] = {{true, false, 2}, {true, true, 1}, {false, true, 1}, {false, false, 7}};
    for (const Case& c : cases) {
        const std::string folder = testenv::MakeTempFolder();
        if (c.pdf) testenv::WriteFile(folder + "ZELK_HELP.pdf", "%PDF");
        if (c.viewer) testenv::WriteFile(folder + "viewhlp.exe", "MZ");
        InstrumentSettings s;
        s.HelpByExe = 7; // a value the choice leaves alone
        SelectHelpViewer(s, folder);
        EXPECT_EQ(s.HelpByExe, c.method) << c.pdf << c.viewer;
        EXPECT_EQ(s.HelpPDF, c.pdf ? folder + "ZELK_HELP.pdf" : "");
        EXPECT_EQ(s.HelpViewer, c.viewer ? folder + "viewhlp.exe" : "");
    }
}

// For a quoted address the caption is everything before the quote, including the blank. An address
// without a caption before it is refused, quoted or not.
TEST(Help, LinkLinesGiveCaptionAndAddress) {
    struct Case {
        const char* line;
        bool ok;
        const char* caption;
        const char* url;
    } cases[] = {
        {"Home \"http://x.y/\"", true, "Home ", "http://x.y/"},
        {"Home http://x.y/", true, "Home", "http://x.y"}, // unquoted: the last character is lost
        {"Files \"ftp://f.x/pub\"", true, "Files ", "ftp://f.x/pub"},
        {"Mixed \"HTTPS://A.B/\"", true, "Mixed ", "HTTPS://A.B/"},
        {"no address here", false, "", ""},
        {"\"http://x.y/\"", false, "", ""}, // no caption
        {"http://x.y/", false, "", ""},
        {"Cap \"h", false, "", ""},
    };
    for (const Case& c : cases) {
        TLink link;
        EXPECT_EQ(ParseHelpLinkLine(c.line, link), c.ok) << c.line;
        // For a refused line only the return value counts; the contents of link are not looked at.
        if (!c.ok) continue;
        EXPECT_EQ(link.Caption, c.caption) << c.line;
        EXPECT_EQ(link.URL, c.url) << c.line;
    }
}

TEST(Help, LinksFileOrBuiltInLinks) {
    const std::string folder = testenv::MakeTempFolder();
    LoadHelpLinks(folder); // no file: the four built-in links
    ASSERT_EQ(help().HelpLinks.size(), 4u);
    EXPECT_EQ(help().HelpLinks[0].Caption, "ZELK Software Download Page");
    EXPECT_EQ(help().HelpLinks[3].Caption, "ZELK Newsgroup");

    // An empty file differs from a missing one: it gives no links at all instead of the built-in
    // four.
    testenv::WriteFile(folder + "links.url", "");
    LoadHelpLinks(folder);
    EXPECT_TRUE(help().HelpLinks.empty());

    // CR LF, a bare LF and a last line without an end are all accepted. The line without an
    // address is skipped, so "B" moves up to index 1.
    testenv::WriteFile(folder + "links.url",
                       "A \"http://a/\"\r\nskipped line\r\nB \"ftp://b/\"\nC \"http://c/\"");
    LoadHelpLinks(folder);
    ASSERT_EQ(help().HelpLinks.size(), 3u);
    EXPECT_EQ(help().HelpLinks[1].URL, "ftp://b/");
    EXPECT_EQ(help().HelpLinks[2].Caption, "C ");
}

TEST(Help, PdfOpensThroughTheDesktopDetached) {
    // Takes the place of the desktop's xdg-open for this test and records the call, so it has to
    // exist before ShowHelp runs.
    testenv::StandIn xdgOpen("xdg-open");
    const std::string folder = testenv::MakeTempFolder();
    testenv::WriteFile(folder + "ZELK_HELP.pdf", "%PDF");
    InstrumentSettings s;
    s.HelpByExe = 2;
    s.HelpPDF = folder + "ZELK_HELP.pdf";
    ScriptedPrompt script;
    ScopedPrompt use(script);
    const auto t0 = std::chrono::steady_clock::now();
    // The settings name an existing PDF, so no message may appear, and the call has to return
    // without waiting for the program it started.
    ShowHelp(s, folder);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)); // nothing waits
    EXPECT_EQ(xdgOpen.Recorded(), (std::vector<std::string>{"1", s.HelpPDF}));
    EXPECT_TRUE(script.records().empty());
}

TEST(Help, MissingFilesAndFailedStartsAreReported) {
    const std::string noViewer =
        "Error:\rNo help viewer specified or help viewer not found.\rGo to \"Help-Configure "
        "Help\" and select an appropriate viewer.";
    const std::string noPdf = "Error:\rNo pdf help file specified or pdf help file not "
                              "found.\rGo to \"Help-Configure Help\" and select an appropriate "
                              "file.";
    const std::string folder = testenv::MakeTempFolder();
    // This file exists, so it passes the search for a viewer and fails only when it is started.
    // That gives the separate message with its own caption.
    testenv::WriteFile(folder + "not_a_program", "plain text");
    struct Case {
        int method;
        std::string viewer, pdf, text, caption;
    } cases[] = {
        {2, "", folder + "missing.pdf", noPdf, ""},
        {1, folder + "missing.exe", "", noViewer, ""},
        {0, "", "", noViewer, ""},
        {1, folder + "not_a_program", "", "Fehler beim Starten des Programms", "Programm Starten"},
    };
    for (const Case& c : cases) {
        InstrumentSettings s;
        s.HelpByExe = c.method;
        s.HelpViewer = c.viewer;
        s.HelpPDF = c.pdf;
        ScriptedPrompt script;
        ScopedPrompt use(script);
        ShowHelp(s, folder);
        // An ASSERT is needed here because the next lines index the first record.
        ASSERT_EQ(script.records().size(), 1u) << c.method;
        EXPECT_EQ(script.records()[0].message.text, c.text);
        EXPECT_EQ(script.records()[0].message.caption, c.caption);
    }
}

TEST(Help, MoveAsksBeforeReplacing) {
    const std::string folder = testenv::MakeTempFolder();
    ScriptedPrompt script;
    ScopedPrompt use(script);
    testenv::WriteFile(folder + "a", "new");
    // The target is still free, so no question is asked; the count of two at the end confirms it.
    EXPECT_TRUE(ShellMoveFile(folder + "a", folder + "b", false));
    EXPECT_EQ(testenv::ReadFile(folder + "b"), "new");
    EXPECT_FALSE(testenv::FileExists(folder + "a"));

    testenv::WriteFile(folder + "a", "newer");
    // "No" leaves both files alone. The source has to survive, because the next move uses it
    // again.
    script.queueAnswer(mrNo);
    EXPECT_FALSE(ShellMoveFile(folder + "a", folder + "b", false));
    EXPECT_EQ(testenv::ReadFile(folder + "b"), "new");
    script.queueAnswer(mrYes);
    EXPECT_TRUE(ShellMoveFile(folder + "a", folder + "b", false));
    EXPECT_EQ(testenv::ReadFile(folder + "b"), "newer");
    EXPECT_EQ(script.records().size(), 2u);
}

} // namespace
