/*
 * Checks how start parameters become options and how those options decide on a display. The
 * parameter list excludes the program name, so its first entry is the one that can select remote
 * or script mode. A table covers ParseCommandLine as a whole, and separate tests cover the
 * load-state option, the display choice and the file extension.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

using core::CommandLineOptions;
using core::ParseCommandLine;

namespace {

// One row of the table, filled by position, so the order of the fields must match the rows.
struct Case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<std::string> params;
    // expectations
    bool remote, script, csweep, silent, debug, callback;
    int64_t callbackWnd;
    int callbackMsg;
    // Stays true only when nothing else claims the start: remote mode, a script, -csweep or a
    // -loadstate followed by a name each make it false.
    bool loadParamFile, loadState;
    const char* stateFile;
    bool full;
};

class CommandLineTable : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTable, Parses) {
    const Case& c = GetParam();
    const CommandLineOptions o = ParseCommandLine(c.params);
    EXPECT_EQ(o.RemoteMode, c.remote);
    // A script also means remote mode, so {"run.scr"} expects both flags. It counts only as the
    // first parameter: after -csweep the same name is ignored.
    EXPECT_EQ(o.ScriptMode, c.script);
    EXPECT_EQ(o.CSweepOption, c.csweep);
    // Silent and debug take effect in remote mode only; {"x.s1p", "-silent", "-debug"} leaves both
    // off.
    EXPECT_EQ(o.SilentOption, c.silent);
    EXPECT_EQ(o.DebugOption, c.debug);
    EXPECT_EQ(o.CallbackOn, c.callback);
    // Handle and message are compared only when a callback is expected; the zeros in the other
    // rows are fillers. A message of 65535 is accepted and 65536 refused, and a handle of -5 or
    // abc turns the callback off.
    if (c.callback) {
        EXPECT_EQ(o.CallbackWnd, c.callbackWnd);
        EXPECT_EQ(o.CallbackMsg, c.callbackMsg);
    }
    EXPECT_EQ(o.LoadParamFile, c.loadParamFile);
    EXPECT_EQ(o.LoadState, c.loadState);
    // The last -loadstate wins, so a and then b gives b. The option ignores case, but the name
    // keeps its own.
    EXPECT_EQ(o.LoadStateFile, c.stateFile);
    // -full counts only directly after the state name; with -csweep in between it has no effect.
    EXPECT_EQ(o.LoadStateFull, c.full);
}

// clang-format off
const Case kCases[] = {
    {"Nothing", {}, false, false, false, false, false, false, 0, 0, true, false, "", false},
    {"DataFile", {"meas.s2p", "2"}, false, false, false, false, false, false, 0, 0, true, false, "", false},
    {"LoadStateTwiceTakesLast", {"-loadstate", "a", "-loadstate", "b"},
     false, false, false, false, false, false, 0, 0, false, true, "b", false},
    {"LoadStateLastDoesNothing", {"x.s1p", "-loadstate"},
     false, false, false, false, false, false, 0, 0, true, false, "", false},
    {"LoadStateFull", {"-loadstate", "st", "-full"},
     false, false, false, false, false, false, 0, 0, false, true, "st", true},
    {"FullNotRightAfterName", {"-loadstate", "st", "-csweep", "-full"},
     false, false, true, false, false, false, 0, 0, false, true, "st", false},
    {"LoadStateCaseInsensitive", {"-LoadState", "St"},
     false, false, false, false, false, false, 0, 0, false, true, "St", false},
    {"CSweepAnywhere", {"file.s1p", "-CSWEEP"},
     false, false, true, false, false, false, 0, 0, false, false, "", false},
    {"Remote", {"-remote"}, true, false, false, false, false, false, 0, 0, false, false, "", false},
    {"RemoteOnlyAsFirst", {"x", "-remote"},
     false, false, false, false, false, false, 0, 0, true, false, "", false},
    {"RemoteCSweep", {"-remote", "-csweep"},
     true, false, true, false, false, false, 0, 0, false, false, "", false},
    {"ScriptLower", {"run.scr"}, true, true, false, false, false, false, 0, 0, false, false, "", false},
    {"ScriptUpper", {"RUN.SCR", "-silent"}, true, true, false, true, false, false, 0, 0, false, false, "", false},
    {"ScriptOnlyAsFirst", {"-csweep", "run.scr"},
     false, false, true, false, false, false, 0, 0, false, false, "", false},
    {"SilentOnlyInRemote", {"x.s1p", "-silent", "-debug"},
     false, false, false, false, false, false, 0, 0, true, false, "", false},
    {"SilentDebugRemote", {"-remote", "-silent", "-debug"},
     true, false, false, true, true, false, 0, 0, false, false, "", false},
    {"Callback", {"-remote", "-callback", "123", "1025"},
     true, false, false, false, false, true, 123, 1025, false, false, "", false},
    {"CallbackNonNumericHandle", {"-remote", "-callback", "abc", "1025"},
     true, false, false, false, false, false, 0, 0, false, false, "", false},
    {"CallbackNegativeHandle", {"-remote", "-callback", "-5", "1025"},
     true, false, false, false, false, false, 0, 0, false, false, "", false},
    {"CallbackMessageTooLarge", {"-remote", "-callback", "7", "65536"},
     true, false, false, false, false, false, 0, 0, false, false, "", false},
    {"CallbackMissingValues", {"-remote", "-callback"},
     true, false, false, false, false, false, 0, 0, false, false, "", false},
    {"CallbackLargestMessage", {"-remote", "-callback", "7", "65535"},
     true, false, false, false, false, true, 7, 65535, false, false, "", false},
    {"CallbackNotInLocalMode", {"-callback", "1", "2"},
     false, false, false, false, false, false, 0, 0, true, false, "", false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(All, CommandLineTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST(CommandLine, LoadStateOptionKeepsParamFileWhenNothingFound) {
    // The starting values differ from the expected results, to show that name and full are reset
    // even when no option is found, while loadParamFile is left alone.
    std::string name = "old";
    bool full = true, loadParamFile = true;
    EXPECT_FALSE(core::ParseLoadStateOption({"-full"}, name, full, loadParamFile));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(full);
    EXPECT_TRUE(loadParamFile);
}

TEST(CommandLine, WithoutADisplayOnlyASilentRemoteOrScriptRunGoesOn) {
    using core::DisplayChoice;
    // Hides the table's Case inside this test.
    struct Case {
        std::vector<std::string> params;
        bool display;
        DisplayChoice choice;
    };
    const Case cases[] = {
        {{"run.scr", "-silent"}, false, DisplayChoice::Offscreen},
        {{"-remote", "-silent"}, false, DisplayChoice::Offscreen},
        {{"-remote", "-debug", "-silent"}, false, DisplayChoice::Offscreen},
        {{"run.scr"}, false, DisplayChoice::Missing},
        {{"-remote"}, false, DisplayChoice::Missing},
        {{}, false, DisplayChoice::Missing},
        {{"data.s2p", "-silent"}, false, DisplayChoice::Missing}, // -silent counts only remote
        {{"-silent", "run.scr"}, false, DisplayChoice::Missing},
        {{"run.scr", "-silent"}, true, DisplayChoice::Desktop},
        {{}, true, DisplayChoice::Desktop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.params) + (c.display ? " display" : ""));
        // The choice works on parsed options, so the parser's order rules carry over: {"-silent",
        // "run.scr"} is not a script run and ends as Missing without a display. With a display the
        // result is Desktop, silent or not.
        EXPECT_EQ(core::ChooseDisplay(ParseCommandLine(c.params), c.display), c.choice);
    }
}

TEST(CommandLine, FileExtension) {
    // The result includes the dot and keeps its case, so matching RUN.SCR as a script needs a
    // comparison that ignores case.
    EXPECT_EQ(core::FileExtension("a/b.c/run.SCR"), ".SCR");
    EXPECT_EQ(core::FileExtension("dir.x/noext"), "");
    // A backslash ends a folder name just as a slash does; otherwise the dot in dir.x would be
    // taken for the start of an extension.
    EXPECT_EQ(core::FileExtension("C:\\dir.x\\noext"), "");
}

} // namespace
