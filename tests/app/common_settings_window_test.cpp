// The common settings file with every module's keys bound and the main window there: the
// file a fresh program writes, round trips, what the reader does on the window, the multiplier
// table offer, and a whole start and close of the program's windows.
#include "app/all_settings.h"
#include "app/form_main.h"
#include "app/forms.h"
#include "app/main_window_settings.h"
#include "calibration/cal_kit.h"
#include "calibration/port_extension.h"
#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "core/window_positions.h"
#include "display/frequency_axis.h"
#include "display/grids.h"
#include "display/markers.h"
#include "display/rect_plot.h"
#include "display/trace_model.h"
#include "display/zoom_state.h"
#include "engine/libusb_binding.h"
#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/usb_discovery.h"
#include "files/multiplier_table_files.h"
#include "files/touchstone_export.h"
#include "platform/paint_box.h"
#include "setup/sweep_settings_dialog.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>

using namespace core;

namespace {

// Every value the common settings file reaches, as a new program has it.
void ResetSettingsState() {
    // Puts back the program-wide state the settings keys are bound to, since one test process runs
    // all tests and a value left by one would show up in the next. A new object that a settings
    // key writes to needs its line here too.
    mainWindow() = MainWindowState{};
    instrumentSettings() = InstrumentSettings{};
    display::traces() = display::InitialTraceSettings();
    display::markers() = display::MarkerState{};
    display::gridSettings() = display::GridSettings{};
    display::rectDiagram().ZoomShading = 30;
    display::zoom() = display::ZoomState{};
    display::frequencyAxis() = display::FrequencyAxisSettings{};
    display::diagramPresence() = display::DiagramPresence{};
    engine::sweepGrid() = engine::SweepGridState{};
    engine::measurement() = engine::MeasurementData{};
    engine::sweepOutputs() = engine::SweepOutputState{};
    // Only this member is set back; the rest of the sweep control state keeps what earlier code
    // left in it. The same holds for ZoomShading and MulTableUpdateMask.
    engine::sweepControl().SyncInf = 0;
    calibration::kit() = calibration::CalKit{};
    files::touchstoneExport() = files::TouchstoneExportSettings{};
    setup::sweepSettings() = setup::SweepSettingsState{};
    coreSettings() = CoreSettings{};
    printSettings() = PrintSettings{};
    windowPositions() = WindowPositionTable{};
    files::multiplierTables().MulTableUpdateMask = 0;
    // The keys are bound again after the owners have their starting values. Then the texts kept
    // for keys without an owner are dropped, otherwise KeptText could answer with a value from an
    // earlier test.
    RegisterCommonSettings();
    commonSettings().ForgetKeptValues();
}

// Gives each test its own program folder, starting state and scripted prompt. A test creates its
// main window itself, because several need files in the folder before FormCreate runs.
class CommonSettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        home = testenv::UseFreshProgramFolder();
        ResetSettingsState();
        // SetPrompt hands back the prompt it replaces. The new one is a member of the fixture, so
        // the old one has to be set again before the fixture is destroyed, or the program would
        // keep a pointer to a dead object.
        previousPrompt = SetPrompt(&answers);
    }
    void TearDown() override {
        SetPrompt(previousPrompt);
        engine::CloseUSBDevice();
        engine::UnloadLibUSB();
        // Tests hand the engine the address of a form that is local to the test body and already
        // destroyed when TearDown runs, so the pointer is cleared here.
        engine::SetSweepWindow(nullptr);
    }
    // No separator is put between the two parts, so home has to end with one. The other paths
    // built from home rely on this as well.
    std::string file() const { return home + kCommonSettingsFileName; }
    std::string home;
    ScriptedPrompt answers;
    Prompt* previousPrompt = nullptr;
};

// Keys written without "=": their value follows the key's last letter.
const char* const kKeysWithoutEquals[] = {"GridLineWidth", "LCR_Post", "SpecTU"};

// Splits off the key together with its "=", so key plus remainder is always the whole line.
// "fMarker1=0" gives "fMarker1=", and "GridLineWidth1" gives "GridLineWidth" through the list
// above. For a line with neither, find returns npos, npos + 1 wraps to 0 and the key is empty,
// which leaves the whole line as the value.
std::string KeyOf(const std::string& line) {
    for (const char* k : kKeysWithoutEquals)
        if (line.rfind(k, 0) == 0) return k;
    return line.substr(0, line.find('=') + 1);
}

// The lines of a file text as key and value, in order.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& text) {
    // Expects every line, the last one included, to end in CR LF, since the next start is taken as
    // end + 2 without a test for a missing line end. Duplicate keys stay in the list, so this form
    // serves for comparing order and count.
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        const std::string key = KeyOf(line);
        out.emplace_back(key, line.substr(key.size()));
        at = end + 2;
    }
    return out;
}

// Sorted by key and without duplicates, so it suits lookups and comparing values but not the order
// of the file. emplace leaves an existing entry alone, which makes the first occurrence win.
std::map<std::string, std::string> ValueMap(const std::string& text) {
    std::map<std::string, std::string> m;
    for (auto& [k, v] : Entries(text))
        m.emplace(k, v); // the first of the two gate-flag runs
    return m;
}

// The reverse of Entries: the "=" is already part of the key, so nothing is added between key and
// value.
std::string Join(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    for (const auto& [k, v] : entries)
        text += k + v + "\r\n";
    return text;
}

// The palette's button colour as the number the file holds, with red in the lowest byte and blue
// in the third. A grey of 240, 240, 240 gives 240 + 61440 + 15728640 = 15790320.
long long ButtonFace() {
    const QColor c = QApplication::palette().color(QPalette::Button);
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

TEST_F(CommonSettingsWindow, AFreshProgramWritesTheDefaultsButWhereTheWindowSetsItsOwn) {
    TFormMain form;
    form.FormCreate();
    SaveCommonSettings();
    const std::string text = testenv::ReadFile(file());
    const std::vector<std::string> lines = testenv::ReadLines(file());
    // The first line feed must directly follow a carriage return, which shows that the file is
    // written with CR LF line ends whatever the platform's own are.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    ASSERT_GT(lines.size(), 1700u);
    EXPECT_EQ(lines[0], "ScreenDepth=-16");
    EXPECT_EQ(lines[1], "Screensaver=2");
    EXPECT_EQ(lines[2], "RealZ0=5.00000000000000E+001");
    EXPECT_EQ(lines[3], "ImagZ0=0.00000000000000E+000");
    EXPECT_EQ(lines.back(), "StorageScreen=0");
    for (const char* line :
         {"GridLineWidth1", "LCR_Post2", "SpecTU0", "fMarker1=0.00000000000000E+000",
          "VersionString=36.6.2", "MulVersionString=ZELK3_v2"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    const auto values = ValueMap(text);
    EXPECT_EQ(values.at("OptIText=").rfind("52696768742D636C69636B", 0), 0u);
    // The display memory runs display type by display type, six traces each.
    const auto first =
        std::find(lines.begin(), lines.end(), "DMem.YpDiv1_0= 1.00000000000000E+0001");
    // Stops the test before the iterator is used if the line is missing. The offsets follow from
    // the layout: trace 2 begins 5 lines after trace 1, so six traces take 30 lines and the next
    // display type starts at first + 30.
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(*(first + 5), "DMem.YpDiv2_0= 1.00000000000000E+0001");
    EXPECT_EQ(*(first + 30), "DMem.YpDiv1_1= 0.00000000000000E+0000");

    // Against the table's default column: only the window's creation values differ.
    const auto defaults = ValueMap(CommonSettings().Text());
    // pointSize is -1 when a font was set in pixels; the value 8 is expected then.
    const int fontSize = form.font().pointSize() > 0 ? form.font().pointSize() : 8;
    // Values that depend on the machine, such as the palette colour, the font size and MarCapTop,
    // are taken from the running program, not written as constants. The six Smith line entries
    // have no counterpart in the defaults, because those lists start empty there.
    std::map<std::string, std::string> expected = {
        {"GridColor=", "16777215"},
        {"SmithGridColor=", "16777215"},
        {"GraphColor2=", "255"},
        {"BackColor=", std::to_string(ButtonFace())},
        {"NumGraphs=", "3"},
        {"CheckBoxes=", "3"},
        {"RefLineThere=", "0"},
        {"MarCapTop=", std::to_string(mainWindow().MarCapTop)},
        {"PMSize=", std::to_string(fontSize)},
        {"NumReSmithLines=", "3"},
        {"NumImSmithLines=", "3"},
        {"ReSmithLine0=", " 3.33330000000000E-0001"},
        {"ReSmithLine1=", " 1.00000000000000E+0000"},
        {"ReSmithLine2=", " 3.00000000000000E+0000"},
        {"ImSmithLine0=", " 3.33330000000000E-0001"},
        {"ImSmithLine1=", " 1.00000000000000E+0000"},
        {"ImSmithLine2=", " 3.00000000000000E+0000"},
    };
    std::map<std::string, std::string> differing;
    // Walks the written file only, so a default key that is missing from the file goes unnoticed
    // here. The size check below covers that: two lists of three Smith lines make exactly 6
    // additional keys.
    for (const auto& [k, v] : values) {
        const auto d = defaults.find(k);
        if (d == defaults.end() || d->second != v) differing[k] = v;
    }
    EXPECT_EQ(differing, expected);
    EXPECT_EQ(values.size(), defaults.size() + 6);

    // Save, load, save: the same bytes.
    ASSERT_TRUE(LoadCommonSettings());
    SaveCommonSettings();
    EXPECT_EQ(testenv::ReadFile(file()), text);
}

// A value other than the default under every key: numbers moved, flags flipped, texts
// extended, lists filled; where a default is the only valid value nearby, another valid one.
std::string NonDefaultFixture() {
    // A newly made CommonSettings, with a capital C, carries the default column and the form of
    // each key. The lower-case commonSettings() is the program's own table, bound to live values.
    // The fixture follows the table's order, as the saved file is later compared with it byte for
    // byte.
    const CommonSettings table;
    const std::map<std::string, std::string> chosen = {
        {"ZoomMode=", "1"},
        {"Screensaver=", "1"},
        {"SweepType=", "2"},
        {"LOGxDivs=", "2"},
        {"TraceLineWidth=", "3"},
        {"GridLineWidth", "2"},
        {"DisplaySettings=", "132614"}, // Smith and polar shown, items 6 and 2
        {"Hilbert=", "0"},              // read, then always off
        {"EnableMarkers=", "62"},
        {"MemAuto=", "2"},
        // Keys that lie inside longer keys get values of their own.
        {"GridColor=", "100"},
        {"BackColor=", "200"},
        {"xDivs=", "12"},
        {"RefMarker=", "3"},
        {"CalComment=", "cal"},
    };
    std::vector<std::pair<std::string, std::string>> out;
    // Key and value are copies, so the branches below may change the value in place. Branches that
    // turn one key into several lines append to the output themselves and skip the common ending.
    for (auto [key, value] : Entries(table.Text())) {
        // A changed mark would not come back from a save: an older multiplier mark, for example,
        // is written as the current one at exit.
        if (key == "VersionString=" || key == "MulVersionString=") {
            out.emplace_back(key, value);
            continue;
        }
        if (auto c = chosen.find(key); c != chosen.end()) {
            out.emplace_back(key, c->second);
            continue;
        }
        if (key.rfind("MarkerType", 0) == 0) {
            out.emplace_back(key, "2");
            continue;
        }
        // The count and its items have to agree. The default text holds no item lines to alter, so
        // they are made here, directly behind the count, where the writer puts them too.
        if (key == "NumReSmithLines=") {
            out.insert(out.end(), {{key, "2"},
                                   {"ReSmithLine0=", " 5.00000000000000E-0001"},
                                   {"ReSmithLine1=", " 2.50000000000000E+0000"}});
            continue;
        }
        if (key == "NumImSmithLines=" || key == "NumVCircs=") {
            const std::string item = key == "NumVCircs=" ? "VCirc0=" : "ImSmithLine0=";
            out.insert(out.end(), {{key, "1"}, {item, " 1.75000000000000E+0000"}});
            continue;
        }
        if (key == "NumLLCStandards=") {
            out.insert(out.end(), {{key, "1"},
                                   {"LLC0_Name=", "10p"},
                                   {"LLC0_ESR_Expr=", "0.1*c"},
                                   {"LLC0_C=", " 1.00000000000000E-0011"},
                                   {"LLC0_delay=", " 2.00000000000000E-0012"},
                                   {"LLC0_fStart=", " 1.00000000000000E+0006"},
                                   {"LLC0_fStop=", " 3.00000000000000E+0007"},
                                   {"LLC0_on=", "1"}});
            continue;
        }
        // The result is dereferenced without a test, so each key that gets this far must be known
        // to the table. Item lines such as "ReSmithLine0=" are handled above and never looked up.
        const SettingForm form = *table.FormOf(key);
        double x = 0;
        int n = 0;
        switch (form) {
        case SettingForm::Bool:
            value = value == "1" ? "0" : "1";
            break;
        case SettingForm::Int:
        case SettingForm::Hex:
            ParseKeyInteger(value, n);
            // Hexadecimal keys take the same path as plain integers and come out through
            // SettingInteger. A default of 0 becomes 1, which is the Height the round trip test
            // later finds for "FIT".
            value = SettingInteger(n + 1);
            break;
        case SettingForm::Text:
            // The blank in front of the x checks that the reader keeps leading blanks: SParComment
            // is expected back as " x". The parser captions get the x without one.
            value += key.rfind("ParserCaption", 0) == 0 ? "x" : " x";
            break;
        case SettingForm::HexText:
            // Two digits stand for one character, as "4869" is read as "Hi" further down, so a
            // whole pair is added to keep the text decodable.
            value += "78";
            break;
        case SettingForm::Sci:
            ParseKeyFloat(value, x);
            // Adding 1.25 moves both the whole and the fractional part, so a lost fraction would
            // show. YPerDiv goes from 10 to 11.25 and DispFStop from 60000000 to 60000001.25.
            value = SettingScientific(x + 1.25);
            break;
        case SettingForm::Real:
            ParseKeyFloat(value, x);
            value = SettingPlainReal(x + 1.25);
            break;
        case SettingForm::Fix:
            ParseKeyFloat(value, x);
            value = SettingFixed(x + 1.25);
            break;
        }
        out.emplace_back(key, value);
    }
    return Join(out);
}

TEST_F(CommonSettingsWindow, ANonDefaultValueUnderEveryKeySavesBackByteIdentical) {
    TFormMain form;
    form.FormCreate();
    const std::string fixture = NonDefaultFixture();
    // Every key but the version marks and the Hilbert switch holds a non-default value.
    const auto defaults = ValueMap(CommonSettings().Text());
    // Guards the fixture itself. If a new key ends up with its default value, the round trip would
    // pass even when the key is never read, so such a key fails here by name. List items without a
    // default are left out of the comparison.
    int same = 0;
    for (const auto& [k, v] : ValueMap(fixture))
        if (defaults.count(k) && defaults.at(k) == v) {
            EXPECT_TRUE(k == "VersionString=" || k == "MulVersionString=" || k == "Hilbert=") << k;
            ++same;
        }
    EXPECT_EQ(same, 3);

    testenv::WriteFile(file(), fixture);
    ASSERT_TRUE(LoadCommonSettings());
    SaveCommonSettings();
    EXPECT_EQ(testenv::ReadFile(file()), fixture);

    // Loaded values reach their owners.
    EXPECT_EQ(display::traces().YPerDiv[1], 11.25);
    EXPECT_EQ(display::gridSettings().SmithVSWRCircles, std::vector<double>{1.75});
    ASSERT_EQ(calibration::kit().LLCStandards.size(), 1u);
    EXPECT_EQ(calibration::kit().LLCStandards[0].ESR_Expr, "0.1*c");
    EXPECT_EQ(windowPositions()["FIT"].Height, 1);
    EXPECT_EQ(files::touchstoneExport().SParComment, " x");
    EXPECT_EQ(engine::sweepGrid().DispFStop, 60000001.25);
    // DisplaySettings is 132614 = 2 * 65536 + 6 * 256 + 6. The middle byte is the index of
    // ComboFrom, hence 6.
    EXPECT_EQ(form.ComboFrom->currentIndex(), 6);
    EXPECT_EQ(commonSettings().KeptText("SetUpPanel="), "1"); // nobody owns it yet
}

TEST_F(CommonSettingsWindow, AScrambledFileLoadsTheSameValuesButWhereAKeyLiesInALongerOne) {
    TFormMain form;
    form.FormCreate();
    const std::string fixture = NonDefaultFixture();
    auto entries = Entries(fixture);
    // The fixed seed keeps the order the same from run to run. The standard does not say how
    // shuffle uses the generator's numbers, though, so another standard library may give another
    // order.
    std::shuffle(entries.begin(), entries.end(), std::mt19937(77));
    testenv::WriteFile(file(), Join(entries));
    ASSERT_TRUE(LoadCommonSettings());
    SaveCommonSettings();

    // Keys that lie inside another key of the file.
    std::vector<std::string> keys;
    for (const auto& [k, v] : Entries(fixture))
        keys.push_back(k);
    // A key is at risk when its text is part of another key. "GridColor=" is also the end of
    // "SmithGridColor=", so if the longer line comes first, a search for the short key can stop
    // there and take the wrong value.
    auto inside = [&](const std::string& k) {
        return std::any_of(keys.begin(), keys.end(), [&](const std::string& o) {
            return o != k && o.find(k) != std::string::npos;
        });
    };
    const auto want = Entries(fixture);
    const auto got = Entries(testenv::ReadFile(file()));
    ASSERT_EQ(got.size(), want.size());
    int differing = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].first, want[i].first);
        if (got[i].second == want[i].second) continue;
        ++differing;
        EXPECT_TRUE(inside(want[i].first)) << want[i].first << got[i].second;
    }
    // Also requires that the effect occurs at all, so the test fails if the reader starts to match
    // whole keys only or if the shuffled order happens to hide it.
    EXPECT_GT(differing, 0);
}

// One small settings text with its preparation and its checks. before may be left empty and is
// then skipped; check is called without a test and has to be set.
struct ReaderCase {
    const char* name;
    std::string text;
    std::function<void(TFormMain&)> before;
    std::function<void(TFormMain&)> check;
};

TEST_F(CommonSettingsWindow, WhatTheReaderDoes) {
    TFormMain form;
    form.FormCreate();
    auto trans = [&] { return form.findChild<QAction*>("Trans"); };
    // Each text is a partial file, and what it leaves out is part of the case. Reading ends at the
    // line standards when "NumLLCStandards=" is missing, so a case with keys that come later in
    // the table carries "NumLLCStandards=0" to get them read.
    const ReaderCase cases[] = {
        {"YPerDiv 0",
         "YPerDiv3=0\r\n",
         {},
         [](TFormMain&) { EXPECT_EQ(display::traces().YPerDiv[3], 1.0); }},
        {"transparent",
         "TransScr=1\r\nBackColor=255\r\n",
         {},
         [&](TFormMain&) {
             // With TransScr on, the screen gets the fixed colour 65793 = 65536 + 256 + 1, one
             // step in each colour byte, while BackColor itself still holds the value from the
             // file.
             EXPECT_EQ(mainWindow().ScreenBackColor, 65793u);
             EXPECT_EQ(mainWindow().BackColor, 255u);
             ASSERT_TRUE(trans());
             EXPECT_TRUE(trans()->isChecked());
         }},
        {"not transparent",
         "TransScr=0\r\nBackColor=255\r\n",
         {},
         [&](TFormMain&) {
             EXPECT_EQ(mainWindow().ScreenBackColor, 255u);
             EXPECT_FALSE(trans()->isChecked());
         }},
        {"display settings", "DisplaySettings=131843\r\n",
         [](TFormMain& f) {
             // Both boxes are hidden first, so the check proves that the reader shows them. The
             // value 131843 is 2 * 65536 + 3 * 256 + 3: the low byte 3 has the bits for both boxes
             // set, the middle byte selects item 3 in ComboFrom and the upper one item 2 in
             // ComboTo.
             f.PaintBox1->hide();
             f.PaintBox2->hide();
         },
         [](TFormMain& f) {
             EXPECT_FALSE(f.PaintBox1->isHidden());
             EXPECT_FALSE(f.PaintBox2->isHidden());
             EXPECT_TRUE(display::diagramPresence().SmithShown);
             EXPECT_EQ(f.ComboFrom->currentIndex(), 3);
             EXPECT_EQ(f.ComboTo->currentIndex(), 2);
         }},
        {"combo index out of range", "DisplaySettings=16711681\r\n",
         [](TFormMain& f) { f.ComboTo->setCurrentIndex(1); },
         [](TFormMain& f) {
             // 16711681 is 255 * 65536 + 1. Index 255 lies beyond the list, so ComboTo keeps the
             // item chosen before, and the low byte 1 lacks the bit for PaintBox2.
             EXPECT_EQ(f.ComboTo->currentIndex(), 1);
             EXPECT_TRUE(f.PaintBox2->isHidden());
         }},
        {"check boxes",
         "NumGraphs=3\r\nCheckBoxes=0\r\n",
         {},
         [](TFormMain&) { EXPECT_EQ(mainWindow().CheckBoxes, 3); }},
        {"averaging",
         "Average=1\r\n",
         {},
         [](TFormMain&) {
             EXPECT_TRUE(engine::sweepOutputs().Average);
             EXPECT_FALSE(engine::sweepOutputs().PeakHold);
         }},
        {"peak hold",
         "Average=2\r\n",
         {},
         [](TFormMain&) {
             EXPECT_FALSE(engine::sweepOutputs().Average);
             EXPECT_TRUE(engine::sweepOutputs().PeakHold);
         }},
        {"neither",
         "Average=3\r\n",
         {},
         [](TFormMain&) {
             // One key drives two flags: 1 means averaging, 2 means peak hold, and 3 sets neither.
             EXPECT_FALSE(engine::sweepOutputs().Average);
             EXPECT_FALSE(engine::sweepOutputs().PeakHold);
         }},
        {"Hilbert", "Hilbert=1\r\n", [](TFormMain&) { engine::sweepOutputs().Hilbert = true; },
         [](TFormMain&) { EXPECT_FALSE(engine::sweepOutputs().Hilbert); }},
        {"Smith lines",
         "NumReSmithLines=2\r\nReSmithLine0=0.5\r\n",
         {},
         [](TFormMain&) {
             // The count decides the length of the list. The second line is not in the text, so it
             // becomes 0 with an empty label, and values and labels stay equally long.
             EXPECT_EQ(mainWindow().ReSmithLines, (std::vector<double>{0.5, 0}));
             EXPECT_EQ(mainWindow().ReSmithLineLabels, (std::vector<std::string>{"0.5", ""}));
             EXPECT_EQ(mainWindow().ImSmithLines.size(), 3u); // not in the file
         }},
        {"marker character",
         "MaxChar=260\r\n",
         {},
         [](TFormMain&) { EXPECT_EQ(display::markers().MaxChar, 4); }},
        {"marker flag", "IsMarker5=2\r\n",
         [](TFormMain&) { display::markers().MarkerActive[5] = true; },
         [](TFormMain&) { EXPECT_FALSE(display::markers().MarkerActive[5]); }},
        {"description",
         "NumLLCStandards=0\r\nOptIText=4869\r\n",
         {},
         [](TFormMain&) { EXPECT_EQ(commonSettings().KeptText("OptIText="), "Hi"); }},
        {"too many line standards", "NumLLCStandards=9\r\nLLC0_Name=x\r\nPCopies=4\r\n",
         [](TFormMain&) { calibration::kit().LLCStandards.resize(2); },
         [](TFormMain&) {
             // A count of 9 is above the limit of 8. The list stays as it was and its items are
             // not read, but reading goes on, as PCopies shows.
             EXPECT_EQ(calibration::kit().LLCStandards.size(), 2u);
             EXPECT_EQ(calibration::kit().LLCStandards[0].Name, "");
             EXPECT_EQ(printSettings().PCopies, 4);
         }},
        {"cut before the line standards", "YPerDiv1=3\r\nPCopies=5\r\nStorageScreen=1\r\n",
         [](TFormMain&) { printSettings().PCopies = 1; },
         [](TFormMain&) {
             // YPerDiv comes before the line standards in the table and is read. PCopies and
             // StorageScreen come after them and keep their former values.
             EXPECT_EQ(display::traces().YPerDiv[1], 3.0);
             EXPECT_EQ(printSettings().PCopies, 1);
             EXPECT_FALSE(mainWindow().StorageScreen);
         }},
        {"menu ticks",
         "OverlayUnzoomed=1\r\nCurTextBig=1\r\nMarTextBig=1\r\nMarCapTransparent=0\r\n"
         "LPar.Top=40\r\nLPar.Left=70\r\nNumLLCStandards=0\r\nAutoCheckSoft=0\r\n",
         {},
         [](TFormMain& f) {
             EXPECT_TRUE(display::zoom().OverlayUnzoomed);
             for (const char* item : {"OverlayUnzoomed", "big", "MBig"}) {
                 auto* a = f.findChild<QAction*>(item);
                 ASSERT_TRUE(a) << item;
                 EXPECT_TRUE(a->isChecked()) << item;
             }
             EXPECT_FALSE(f.transparent->isChecked());
             EXPECT_EQ(f.LParser->pos(), QPoint(70, 40));
             EXPECT_FALSE(f.AutoSoft->isChecked());
             EXPECT_FALSE(coreSettings().AutoCheckSoft);
         }},
        {"values out of range",
         "ZoomMode=3\r\nScreensaver=-1\r\nfUnit=4\r\nAverageTarget=47\r\n"
         "YGridMarkingL=7\r\nxDivs=0\r\nNumLLCStandards=0\r\n"
         "EnfSweep=16\r\n",
         {},
         [](TFormMain&) {
             // An invalid value is not simply moved to the nearest limit: xDivs=0 ends as 10 and
             // Screensaver=-1 as 2. The state was reset just before, so the case does not tell a
             // kept value from a fallback.
             EXPECT_EQ(display::zoom().ZoomMode, 2);
             EXPECT_EQ(engine::sweepGrid().Screensaver, 2);
             EXPECT_EQ(engine::sweepGrid().fUnit, 2);
             EXPECT_EQ(engine::sweepOutputs().AverageTarget, 4);
             EXPECT_EQ(mainWindow().EnfSweep, 0);
             EXPECT_EQ(display::gridSettings().YGridMarkingL, 0);
             EXPECT_EQ(display::gridSettings().xDivs, 10);
         }},
        {"port extensions' velocity factor and display",
         "NumLLCStandards=0\r\nPEVisible=1\r\nPVF=0.66\r\nCVF=0.5\r\n",
         [](TFormMain&) { calibration::portExtension() = calibration::PortExtension{}; },
         [](TFormMain&) {
             EXPECT_EQ(calibration::portExtension().PVF, 0.66);
             EXPECT_TRUE(calibration::portExtension().PEVisible);
             // The kit files' velocity factor is not the dialog's.
             EXPECT_EQ(commonSettings().KeptText("CVF="), "0.5");
         }},
        {"port extensions' values unreadable", "NumLLCStandards=0\r\nPEVisible=2\r\nPVF=fast\r\n",
         [](TFormMain&) { calibration::portExtension() = calibration::PortExtension{}; },
         [](TFormMain&) {
             // A text that is no number leaves the velocity factor at 0.7, and a flag of 2 does
             // not count as on.
             EXPECT_EQ(calibration::portExtension().PVF, 0.7);
             EXPECT_FALSE(calibration::portExtension().PEVisible);
         }},
        {"panel corners tick their menu items",
         "NumLLCStandards=0\r\nFMeterPos=3\r\nSigGenPos=1\r\n",
         {},
         [](TFormMain& f) {
             // The stored number is the index into these names, so FMeterPos=3 ticks "BR" and
             // SigGenPos=1 ticks "opRight1". The loop also makes sure that the other three of each
             // group are not ticked.
             const char* const meter[4] = {"TL", "TR", "BL", "BR"};
             const char* const generator[4] = {"opLeft1", "opRight1", "BottomLeft1",
                                               "BottomRight1"};
             for (int k = 0; k < 4; ++k) {
                 auto* m = f.findChild<QAction*>(meter[k]);
                 auto* g = f.findChild<QAction*>(generator[k]);
                 ASSERT_TRUE(m && g) << k;
                 EXPECT_EQ(m->isChecked(), k == 3) << meter[k];
                 EXPECT_EQ(g->isChecked(), k == 1) << generator[k];
             }
         }},
        {"sweep range",
         "FStart=2000000.50\r\nFStop=3e6\r\n",
         {},
         [](TFormMain&) {
             // FStart has two owners, the measurement data and the shown range, and one line in
             // the file must set both.
             EXPECT_EQ(engine::measurement().FStart, 2000000.5);
             EXPECT_EQ(engine::sweepGrid().DispFStart, 2000000.5);
             EXPECT_EQ(engine::sweepGrid().DispFStop, 3e6);
         }},
    };
    // Creating the window filled these lists, and the reset in the loop empties them. The copy
    // restores them for each case; one copy does for both lists, as creation gives them the same
    // three values.
    const std::vector<double> lines = mainWindow().ReSmithLines;
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset has to come before the case's own preparation, or it would wipe it out. The
        // form is not made again, so ticks, hidden boxes and combo items carry over from one case
        // to the next.
        ResetSettingsState();
        mainWindow().ReSmithLines = lines;
        mainWindow().ImSmithLines = lines;
        engine::SetSweepWindow(&form);
        if (c.before) c.before(form);
        LoadCommonSettingsText(c.text);
        c.check(form);
    }
}

// Damaged files: lines dropped, doubled and cut, bytes changed, numbers far out of range. The
// reader never fails, and the lists stay within their limits.
TEST_F(CommonSettingsWindow, DamagedFilesAreReadWithoutHarm) {
    TFormMain form;
    form.FormCreate();
    const auto entries = Entries(NonDefaultFixture());
    std::mt19937 rng(4711);
    const char* const wild[] = {"-2147483648",
                                "99999999999999999999",
                                "1e400",
                                "-1e-400",
                                "nan",
                                "$FFFFFFFF",
                                "",
                                " ",
                                "0x",
                                "-",
                                "1001",
                                "9"};
    for (int round = 0; round < 60; ++round) {
        std::string text;
        for (const auto& [k, v] : entries) {
            // One draw from 0 to 99 decides the fate of a line: 0-9 dropped, 10-19 a wild value,
            // 20-24 cut, 25-29 one byte changed, 95-99 doubled. The remaining 65 are written as
            // they are.
            const unsigned r = rng() % 100;
            if (r < 10) continue; // dropped
            if (r < 20)
                text += k + wild[rng() % std::size(wild)]; // a wild value
            else if (r < 25)
                text += (k + v).substr(0, rng() % (k.size() + v.size() + 1)); // cut
            else
                text += k + v;
            // The line end has not been added yet, so the changed byte is one of the last three
            // characters of this line.
            if (r >= 25 && r < 30) text[text.size() - 1 - rng() % 3] = static_cast<char>(rng());
            text += rng() % 7 == 0 ? "\n" : "\r\n";
            if (r >= 95) text += k + v + "\r\n"; // doubled
        }
        // There is no reset between rounds, so the limits below must also hold for what sixty
        // damaged files leave behind one after another.
        LoadCommonSettingsText(text);
        EXPECT_LE(mainWindow().ReSmithLines.size(), 1000u);
        EXPECT_EQ(mainWindow().ReSmithLines.size(), mainWindow().ReSmithLineLabels.size());
        EXPECT_LE(display::gridSettings().SmithVSWRCircles.size(), 1000u);
        EXPECT_LE(calibration::kit().LLCStandards.size(), 8u);
        for (int n = 1; n <= 6; ++n) {
            EXPECT_TRUE(display::IsValidDisplayType(display::traces().DisplayType[n]));
            EXPECT_TRUE(display::IsValidTraceSource(n, display::traces().TraceType[n]));
            // Wild values such as "1e400" and "nan" must not reach the scale as infinity or as not
            // a number.
            EXPECT_TRUE(std::isfinite(display::traces().YPerDiv[n]));
        }
        EXPECT_GE(display::gridSettings().xDivs, 1);
        EXPECT_GE(display::gridSettings().yDivs, 1);
        const std::string again = commonSettings().Text(); // and it can be written
        EXPECT_EQ(again.rfind("ScreenDepth=", 0), 0u);
    }
}

TEST_F(CommonSettingsWindow, StorageScreenVisibilityFollowsTheSetting) {
    TFormMain form;
    form.FormCreate();
    testenv::WriteFile(home + "s.bmp", "BM");
    testenv::WriteFile(home + "ss.bmp", "BM");
    mainWindow().StorageScreen = true;
    UpdateStorageScreenVisibility(form);
    auto* menu = form.findChild<QMenu*>("StorageScreen");
    auto* active = form.findChild<QAction*>("SSactive");
    ASSERT_TRUE(menu && active);
    // A menu widget is visible only while it is open, so its entry in the menu bar is checked
    // through menuAction.
    EXPECT_TRUE(menu->menuAction()->isVisible());
    EXPECT_TRUE(active->isChecked());
    EXPECT_TRUE(testenv::FileExists(home + "s.bmp"));

    mainWindow().StorageScreen = false;
    UpdateStorageScreenVisibility(form);
    EXPECT_FALSE(menu->menuAction()->isVisible());
    EXPECT_FALSE(active->isChecked());
    // Switching the storage screen off also deletes both stored pictures, while the call with it
    // switched on left s.bmp in place.
    EXPECT_FALSE(testenv::FileExists(home + "s.bmp"));
    EXPECT_FALSE(testenv::FileExists(home + "ss.bmp"));
    // The items are made once.
    UpdateStorageScreenVisibility(form);
    EXPECT_EQ(form.findChildren<QAction*>("SSactive").size(), 1);
}

TEST_F(CommonSettingsWindow, AnOlderMultiplierMarkOffersTheTablesOnceAndIsRenewedAtExit) {
    InstrumentSettings s;
    s.InstrumentKind = 3;
    s.DDS1Type = AD9951;
    // Both files have to be in the folder before FormCreate runs, since the offer is expected
    // during creation.
    SaveInstrumentSettings(s, home + "ZELK.ini");
    testenv::WriteFile(file(), "MulVersionString=ZELK3_v1\r\n");
    auto offers = [&] {
        return std::count_if(answers.records().begin(), answers.records().end(), [](const auto& r) {
            return r.message.caption == "Announcement: (will only show once)";
        });
    };
    TFormMain form;
    form.FormCreate();
    EXPECT_EQ(offers(), 1);
    mainWindow().FirstFormCreate = false;
    form.FormCreate(); // a later run of the creation (instrument switch, state recall)
    EXPECT_EQ(offers(), 1);
    // Only this save writes the current mark, which the second window below depends on.
    SaveAllSettings();
    const auto lines = testenv::ReadLines(file());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MulVersionString=ZELK3_v2"), lines.end());

    // The current mark offers nothing.
    ResetSettingsState();
    // The reset has put FirstFormCreate back to its starting value, so this window goes through a
    // first creation again. The count stays at 1 because the file now holds the current mark.
    TFormMain again;
    again.FormCreate();
    EXPECT_EQ(offers(), 1);
}

// The program's windows made and closed as at a start and an end of the program: the window
// shows what the file holds and closing writes it back unchanged but for the window's bounds.
TEST_F(CommonSettingsWindow, TheProgramShowsTheFileAndWritesItBackAtClose) {
    testenv::WriteFile(file(), "");
    {
        ResetSettingsState();
        TFormMain writer;
        writer.FormCreate();
        display::TraceSettings& t = display::traces();
        t.TraceEnabled = {false, false, true, false, true, false, true}; // traces 2, 4, 6
        t.GraphColor[4] = 0x00AA55;
        t.DisplayType[6] = display::kTypeSmith;
        // The value is 0x2B, with bit n - 1 standing for the box of trace n: bits 1, 3 and 5 for
        // traces 2, 4 and 6, and bit 0 for trace 1. Box 1 is therefore shown but not ticked, and
        // boxes 3 and 5 are hidden.
        mainWindow().CheckBoxes = 0x2A | 0x01;
        SaveCommonSettings();
    }
    const std::string written = testenv::ReadFile(file());
    // Clears what the writer left in memory, so that whatever the new windows show can only come
    // from the file.
    ResetSettingsState();
    CreateForms();
    TFormMain* main = forms().FormMain;
    ASSERT_TRUE(main);
    const display::TraceSettings& t = display::traces();
    EXPECT_TRUE(t.TraceEnabled[2] && t.TraceEnabled[4] && t.TraceEnabled[6]);
    EXPECT_FALSE(t.TraceEnabled[1]);
    for (int n = 1; n <= 6; ++n) {
        QCheckBox* box = main->TraceCheckBoxes[n];
        ASSERT_TRUE(box);
        // isHidden reports the box's own state. isVisible would also depend on whether the parent
        // window is on screen.
        EXPECT_EQ(!box->isHidden(), n != 3 && n != 5) << n;
        EXPECT_EQ(box->isChecked(), n % 2 == 0) << n;
    }
    EXPECT_EQ(t.GraphColor[4], 0x00AA55u);
    EXPECT_EQ(main->TraceSourceLabels[4]->palette().color(QPalette::WindowText),
              QColor(0x55, 0xAA, 0x00));
    // Known bounds are set before closing. The expected texts below take the final bounds from the
    // position table, and the width of 700 confirms that the table received them from this window.
    main->setGeometry(30, 40, 700, 500);
    main->close();
    DestroyForms();

    auto want = Entries(written);
    const auto got = Entries(testenv::ReadFile(file()));
    for (auto& [k, v] : want) {
        if (k == "MainF.W=") v = std::to_string(windowPositions()["MainF"].Width);
        if (k == "MainF.H=") v = std::to_string(windowPositions()["MainF"].Height);
        if (k == "MainF.L=") v = std::to_string(windowPositions()["MainF"].Left);
        if (k == "MainF.T=") v = std::to_string(windowPositions()["MainF"].Top);
    }
    EXPECT_EQ(windowPositions()["MainF"].Width, 700);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i].first + got[i].second, want[i].first + want[i].second);
}

} // namespace
