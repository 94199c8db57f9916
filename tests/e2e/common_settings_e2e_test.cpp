// The real program with a common settings file: what it wrote at the end of one run comes back
// unchanged at the end of the next (the main window's bounds aside), and a file of garbage
// neither stops it nor survives it.
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using testenv::FileContains;
using testenv::ProgramRun;
using testenv::WaitFor;

// One start and end of the program in home; True when it started, got ready and ended cleanly.
bool RunOnce(const std::string& home) {
    testenv::WriteFile(home + "Debug.txt", "DebugLevel=0\r\n");
    ProgramRun run(home);
    if (!WaitFor([&] { return FileContains(home + "Debug.txt", "Data initialized"); }))
        return false;
    return run.terminate() && run.proc.exitStatus() == QProcess::NormalExit &&
           run.proc.exitCode() == 0;
}

// The lines of a file but the main window's bounds.
std::vector<std::string> LinesButMainBounds(const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& l : testenv::ReadLines(path))
        if (l.rfind("MainF.", 0) != 0) lines.push_back(l);
    return lines;
}

std::string Replaced(std::string text, const std::string& line, const std::string& by) {
    const size_t at = text.find("\r\n" + line + "\r\n");
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos) text.replace(at + 2, line.size(), by);
    return text;
}

TEST(CommonSettingsProgram, AFileTheProgramWroteComesBackAtTheNextEnd) {
    const std::string home = testenv::MakeTempFolder();
    const std::string file = home + "ZKCommon.ini";
    ASSERT_TRUE(RunOnce(home));
    std::string text = testenv::ReadFile(file);
    ASSERT_EQ(text.rfind("ScreenDepth=-16\r\nScreensaver=2\r\n", 0), 0u);
    // Settings of this user: a third trace with its box and colour, comments, keys no module
    // owns yet, another window's place.
    text = Replaced(text, "NumGraphs=3", "NumGraphs=7");
    text = Replaced(text, "CheckBoxes=3", "CheckBoxes=7");
    text = Replaced(text, "GraphColor3=255", "GraphColor3=43605");
    text = Replaced(text, "PrintComment=Hello World", "PrintComment=bench 4");
    text = Replaced(text, "SetUpPanel=0", "SetUpPanel=2");
    text = Replaced(text, "FAx.L=0", "FAx.L=120");
    const size_t desc = text.find("\r\nOptIText=") + 2;
    text = Replaced(text, text.substr(desc, text.find("\r\n", desc) - desc), "OptIText=4869");
    testenv::WriteFile(file, text);
    testenv::WriteFile(home + "expected.ini", text);

    ASSERT_TRUE(RunOnce(home));
    EXPECT_EQ(LinesButMainBounds(file), LinesButMainBounds(home + "expected.ini"));
}

TEST(CommonSettingsProgram, AFileOfGarbageNeitherStopsTheProgramNorSurvivesIt) {
    const std::string home = testenv::MakeTempFolder();
    std::mt19937 rng(99);
    std::string garbage;
    for (int i = 0; i < 20000; ++i) {
        const char c = static_cast<char>(rng() & 0xFF);
        garbage += (i % 97 == 0) ? std::string("NumVCircs=") + std::to_string(rng()) + "\n" : "";
        garbage += c;
    }
    garbage += "\nNumReSmithLines=1000\nNumLLCStandards=-3\nDisplaySettings=-1\nYPerDiv1=nan\n";
    testenv::WriteFile(home + "ZKCommon.ini", garbage);
    ASSERT_TRUE(RunOnce(home));
    const std::string text = testenv::ReadFile(home + "ZKCommon.ini");
    EXPECT_EQ(text.rfind("ScreenDepth=", 0), 0u);
    EXPECT_NE(text.find("\r\nStorageScreen="), std::string::npos);
}

} // namespace
