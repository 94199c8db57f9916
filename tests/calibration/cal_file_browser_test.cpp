// The calibration file browser and the kit browser, headless, over fixture folders: what the
// rows show, typed names and masks, sorting, delete, the mode filter and the modal results.

#include "calibration/cal_file.h"
#include "calibration/cal_file_browser.h"
#include "calibration/cal_file_commands.h"
#include "calibration/file_browser_rules.h"
#include "calibration/kit_file_browser.h"
#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "engine/sweep_grid.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace calibration;

// A calibration file of a small grid whose forward path has the given bits.
std::string CalText(int kind, int mode, int measured, const std::string& comment,
                    const std::string& plugin = "") {
    CalFileRecord r;
    r.InstrumentKind = kind;
    r.Mode = mode;
    r.PluginName = plugin;
    r.NPoints = 2;
    r.Unit = 2;
    r.FStart = 1e6;
    r.FStop = 2e8;
    r.Comment = comment;
    r.Paths[0].Measured = r.Paths[0].Active = measured;
    r.FreqList = {1e6, 2e8};
    return FormatCalFile(r);
}

// A file of format 3 made by hand: no comment; it ends early, which the header does not see.
constexpr const char* kVersion3 = "2 0\r\n0\r\n3 3 2 1\r\n2 1000000.0000000 2000000.0000000\r\n"
                                  "196608 0 0 50 0 3 3\r\n"
                                  "open\r\n0\r\n0\r\nshort\r\n0\r\n0\r\nload\r\n0\r\n0\r\n"
                                  "a\r\nb\r\nc\r\nd\r\n1\r\n2\r\n"
                                  "0 0 0 0 0 0\r\n"
                                  "8 8\r\n";

struct Row {
    std::vector<std::string> Cells;
};

// The rows of a browser by their full file names, and the file names in list order.
std::map<std::string, Row> RowsOf(const QTreeWidget* list) {
    std::map<std::string, Row> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        Row row;
        for (int c = 0; c < list->columnCount(); ++c)
            row.Cells.push_back(item->text(c).toStdString());
        rows[TFileBrowser::RowFileName(item)] = row;
    }
    return rows;
}

std::vector<std::string> NamesInOrder(const QTreeWidget* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names.push_back(TFileBrowser::RowFileName(list->topLevelItem(i)));
    return names;
}

QTreeWidgetItem* ItemOf(const QTreeWidget* list, const std::string& fileName) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (TFileBrowser::RowFileName(list->topLevelItem(i)) == fileName)
            return list->topLevelItem(i);
    return nullptr;
}

// Types text into the name field and presses Enter.
void TypeAndEnter(TFileBrowser& b, const std::string& text) {
    auto* edit = b.findChild<QLineEdit*>(QStringLiteral("EName"));
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
}

std::string Shown(const TFileBrowser& b) {
    return b.findChild<QLineEdit*>(QStringLiteral("EName"))->text().toStdString();
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        calFileState() = CalFileState{};
        calBrowserSettings() = CalBrowserSettings{};
        core::instrumentSettings() = core::InstrumentSettings{};
        engine::sweepGrid().cUnit = 2;
        previous = core::SetPrompt(&answers);
    }
    void TearDown() override {
        DestroyF_OpenCal();
        DestroyF_OpenCalStd();
        core::SetPrompt(previous);
    }
    void Write(const std::string& name, const std::string& text) {
        testenv::WriteFile(folder + name, text);
    }
    // Shows a browser modally; action works it while it is open.
    int RunModal(TFileBrowser& b, std::function<void(TFileBrowser&)> action) {
        answers.queueForm([&b, action](QDialog&) { action(b); });
        return core::ShowModalForm(b);
    }

    std::string folder;
    core::ScriptedPrompt answers;
    core::Prompt* previous = nullptr;
};

// ---- the calibration browser ------------------------------------------------------------------

class CalBrowserTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        Write("sol.cal", CalText(2, 0, 7, "three terms"));
        Write("iso.cal", CalText(2, 0, 8, "iso"));
        Write("full.cal", CalText(2, 0, 7 + 16 + 32 + 0x10000, "all"));
        Write("sa.cal", CalText(2, 3, 7, "spectrum"));
        Write("plug.cal", CalText(-3, 0, 7, "plug-in", "myvna"));
        Write("old.cal", kVersion3);
        Write("cut.cal", CalText(2, 0, 7, "cut").substr(0, 60));
        Write("a.calbak", CalText(2, 0, 1, "backup"));
        Write("notes.txt", "not a calibration\r\n");
        CreateF_OpenCal();
        b = F_OpenCal();
        ASSERT_NE(b, nullptr);
        b->show();
    }
    void TearDown() override {
        if (b && b->isVisible()) b->hide();
        BrowserTest::TearDown();
    }
    TF_OpenCal* b = nullptr;
};

// Every readable header of the folder gets a row with its mode, range, points, standards,
// version and comment; damaged files and other masks are left out.
TEST_F(CalBrowserTest, RowsShowWhatTheHeadersHold) {
    const auto rows = RowsOf(b->ListView1);
    struct Case {
        const char* file;
        const char* mode;
        const char* standards;
        const char* version;
        const char* comment;
    };
    const Case cases[] = {
        {"sol.cal", "ZELK (ZELK 2)", "SOL    ", "6", "three terms"},
        {"iso.cal", "ZELK (ZELK 2)", "    T I", "6", "iso"},
        {"full.cal", "ZELK (ZELK 2)", "SOLCTM ", "6", "all"},
        {"sa.cal", "SA (ZELK 2)", "SOL    ", "6", "spectrum"},
        {"plug.cal", "myvna.dll", "SOL    ", "6", "plug-in"},
        {"old.cal", "ZELK (ZELK 2)", "    T I", "3", "-"},
    };
    ASSERT_EQ(rows.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(rows.count(c.file), 1u);
        const std::vector<std::string>& cells = rows.at(c.file).Cells;
        ASSERT_EQ(cells.size(), 10u);
        EXPECT_EQ(cells[0], fs::path(c.file).stem().string());
        EXPECT_EQ(cells[1], "cal");
        EXPECT_EQ(cells[3], c.mode);
        EXPECT_EQ(cells[7], c.standards);
        EXPECT_EQ(cells[8], c.version);
        EXPECT_EQ(cells[9], c.comment);
    }
    const std::vector<std::string>& sol = rows.at("sol.cal").Cells;
    EXPECT_EQ(sol[4], "   1.000 MHz");
    EXPECT_EQ(sol[5], " 200.000 MHz");
    EXPECT_EQ(sol[6], "2");
    EXPECT_EQ(rows.at("old.cal").Cells[4], "   1.000 MHz");
    EXPECT_EQ(b->LabelPath->text().toStdString(), folder);
    EXPECT_EQ(Shown(*b), "*.cal");
}

// With the filter on, only files of the running analyzer kind and mode stay; a plug-in file
// only for its own kind number.
TEST_F(CalBrowserTest, ModeFilterKeepsTheRunningAnalyzerAndMode) {
    struct Case {
        int kind, mode;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {2, 0, {"full.cal", "iso.cal", "old.cal", "sol.cal"}},
        {2, 3, {"sa.cal"}},
        {-3, 0, {"plug.cal"}},
        {-4, 0, {}},
        {1, 0, {}},
    };
    b->FilterClick();
    EXPECT_TRUE(b->Filter1->isChecked());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.mode);
        core::instrumentSettings().InstrumentKind = c.kind;
        core::instrumentSettings().ZELK_Mode = c.mode;
        b->FillList();
        std::vector<std::string> names;
        for (const auto& [name, row] : RowsOf(b->ListView1))
            names.push_back(name);
        EXPECT_EQ(names, c.files);
    }
    b->FilterClick();
    EXPECT_FALSE(b->Filter1->isChecked());
    EXPECT_EQ(RowsOf(b->ListView1).size(), 6u);
}

// "abc" and Enter completes the name with the mask's extension and stays; a second Enter opens
// the file once it exists. A typed mask lists its matches, ignoring letter case, and is cut to
// 8 characters.
TEST_F(CalBrowserTest, TypedNamesAndMasks) {
    TypeAndEnter(*b, "abc");
    EXPECT_EQ(Shown(*b), "abc.cal");
    EXPECT_TRUE(b->isVisible());
    TypeAndEnter(*b, "abc.");
    EXPECT_EQ(Shown(*b), "abc.cal");
    EXPECT_TRUE(b->isVisible());

    TypeAndEnter(*b, "*.c*");
    EXPECT_EQ(b->Mask(), "*.c*");
    EXPECT_EQ(RowsOf(b->ListView1).size(), 7u); // the .cal files and a.calbak
    EXPECT_FALSE(b->ExtensionItems[0]->isChecked());

    TypeAndEnter(*b, "*.CAL");
    EXPECT_EQ(RowsOf(b->ListView1).size(), 6u);
    EXPECT_TRUE(b->ExtensionItems[0]->isChecked());

    TypeAndEnter(*b, "longnames*.cal");
    EXPECT_EQ(b->Mask(), "longname");

    b->ExtensionClick(2);
    EXPECT_EQ(b->Mask(), "*.*");
    EXPECT_EQ(Shown(*b), "*.*");
    EXPECT_TRUE(b->ExtensionItems[2]->isChecked());
    EXPECT_FALSE(b->ExtensionItems[0]->isChecked());
    EXPECT_EQ(RowsOf(b->ListView1).size(), 7u); // notes.txt and cut.cal hold no header

    b->ExtensionClick(0);
    b->hide();
    Write("abc.cal", CalText(2, 0, 7, "typed"));
    int result = RunModal(*b, [](TFileBrowser& f) {
        TypeAndEnter(f, "abc");
        QTest::keyClick(f.findChild<QLineEdit*>(QStringLiteral("EName")), Qt::Key_Return);
    });
    EXPECT_EQ(result, core::mrOk);
    EXPECT_EQ(b->ResultPath(), folder + "abc.cal");
}

// A row keeps its file's full name: "a.calbak" (extension column "cal") is the file opened
// and deleted, never "a.cal".
TEST_F(CalBrowserTest, RowsActOnTheFileListed) {
    Write("a.cal", CalText(2, 0, 7, "not me"));
    b->ExtensionClick(2);
    QTreeWidgetItem* item = ItemOf(b->ListView1, "a.calbak");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0).toStdString(), "a");
    EXPECT_EQ(item->text(1).toStdString(), "cal");

    QWidget* rows = b->ListView1->viewport();
    const QRect rect = b->ListView1->visualItemRect(item);
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(rect.left() + 5, rect.center().y()));
    EXPECT_EQ(b->SelectedName(), "a.calbak");
    EXPECT_EQ(Shown(*b), "a.calbak");
    b->DeleteClick();
    EXPECT_FALSE(fs::exists(folder + "a.calbak"));
    EXPECT_TRUE(fs::exists(folder + "a.cal"));
    EXPECT_EQ(ItemOf(b->ListView1, "a.calbak"), nullptr);

    Write("b.calbak", CalText(2, 0, 1, "backup"));
    b->hide();
    const int result = RunModal(*b, [](TFileBrowser& f) {
        static_cast<TF_OpenCal&>(f).ExtensionClick(2);
        QCoreApplication::processEvents(); // the rows are laid out
        const QRect row = f.ListView1->visualItemRect(ItemOf(f.ListView1, "b.calbak"));
        const QPoint at(row.left() + 5, row.center().y());
        QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(f.ListView1->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(result, core::mrOk);
    EXPECT_EQ(b->ResultPath(), folder + "b.calbak");
}

// The retrieve command loads the file chosen in the browser; the browser's folder becomes
// CalDir; the last loaded file shows on the next opening.
TEST_F(CalBrowserTest, RetrieveLoadsTheChosenFileAndShowsItNextTime) {
    b->hide();
    const std::string sub = folder + "sub/";
    fs::create_directory(sub);
    answers.queueFormClick("BOpen", {{"EName", sub + "none.cal"}});
    RetrieveCalibration1Click();
    EXPECT_EQ(calFileState().CalDir, sub);
    EXPECT_EQ(calFileState().LastCalName, "");

    calFileState().LastCalName = sub + "x.cal";
    calFileState().LastCalComment = "bench";
    int result = RunModal(*b, [](TFileBrowser&) {});
    EXPECT_EQ(result, core::mrAbort);
    EXPECT_EQ(b->LabelLast->text().toStdString(),
              "Last loaded:  " + sub + "x.cal    Comment:  bench");
    EXPECT_EQ(b->Folder(), sub);
}

// ---- the kit browser ---------------------------------------------------------------------------

class KitBrowserTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        Write("kit1.ckf", "CalStdComment=SMA 3.5\r\nCalType=0\r\nCalStandardModel=0\r\n");
        Write("k2.ckf", "CalType=0\r\nCalStandardModel=1\r\n");
        Write("arb.ckf", "CalStdComment=\r\nCalStandardModel=2\r\n");
        Write("Zeta.ckf", "CalStdComment=b\r\n");
        Write("notes.txt", "CalStandardModel=0\r\n");
        CreateF_OpenCalStd();
        b = F_OpenCalStd();
        ASSERT_NE(b, nullptr);
        b->show();
    }
    void TearDown() override {
        if (b && b->isVisible()) b->hide();
        BrowserTest::TearDown();
    }
    TF_OpenCalStd* b = nullptr;
};

// Model and comment of each kit file; a file without comment key shows "-".
TEST_F(KitBrowserTest, RowsShowModelAndComment) {
    const auto rows = RowsOf(b->ListView1);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"kit1.ckf", {"kit1", "ckf", "", "simple", "SMA 3.5"}},
        {"k2.ckf", {"k2", "ckf", "", "ideal", "-"}},
        {"arb.ckf", {"arb", "ckf", "", "arbitrary", ""}},
        {"Zeta.ckf", {"Zeta", "ckf", "", "", "b"}},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (const auto& [name, cells] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(rows.count(name), 1u);
        std::vector<std::string> got = rows.at(name).Cells;
        EXPECT_EQ(got[2].size(), 16u); // "dd.mm.yyyy hh:nn"
        got[2].clear();
        EXPECT_EQ(got, cells);
    }

    // "&List" shows the names only; "&Details" all columns again, the check mark moving along.
    b->List1->trigger();
    EXPECT_TRUE(b->List1->isChecked());
    EXPECT_FALSE(b->Details1->isChecked());
    EXPECT_TRUE(b->ListView1->isHeaderHidden());
    EXPECT_TRUE(b->ListView1->isColumnHidden(4));
    b->Details1->trigger();
    EXPECT_FALSE(b->List1->isChecked());
    EXPECT_TRUE(b->Details1->isChecked());
    EXPECT_FALSE(b->ListView1->isColumnHidden(4));
    EXPECT_EQ(b->ListView1->columnWidth(4), 10000);
}

// A typed name gets the extension "ckf"; one that does not exist becomes the mask, cut to 7
// characters; an existing one closes the browser with OK and its path.
TEST_F(KitBrowserTest, TypedNamesAndMasks) {
    struct Case {
        const char* typed;
        const char* shown;
        const char* mask;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"kit", "kit.ckf", "kit.ckf", {}},
        {"k*", "k*.ckf", "k*.ckf", {"k2.ckf", "kit1.ckf"}},
        {"K*.txt", "K*.ckf", "K*.ckf", {"k2.ckf", "kit1.ckf"}},
        {"kit1longer", "kit1longer.ckf", "kit1lon", {}},
        {"*", "*.ckf", "*.ckf", {"Zeta.ckf", "arb.ckf", "k2.ckf", "kit1.ckf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeAndEnter(*b, c.typed);
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(Shown(*b), c.shown);
        EXPECT_EQ(b->Mask(), c.mask);
        std::vector<std::string> names;
        for (const auto& [name, row] : RowsOf(b->ListView1))
            names.push_back(name);
        EXPECT_EQ(names, c.files);
    }
    b->hide();
    const int result = RunModal(*b, [](TFileBrowser& f) { TypeAndEnter(f, "kit1.txt"); });
    EXPECT_EQ(result, core::mrOk);
    EXPECT_EQ(b->ResultPath(), folder + "kit1.ckf");
}

// A column click sorts byte-wise (upper case before lower case); "Delete" removes the file and
// its row at once.
TEST_F(KitBrowserTest, SortAndDelete) {
    b->ColumnClick(0);
    EXPECT_EQ(NamesInOrder(b->ListView1),
              (std::vector<std::string>{"Zeta.ckf", "arb.ckf", "k2.ckf", "kit1.ckf"}));
    b->ColumnClick(4); // comments "b", "", "-", "SMA 3.5"
    EXPECT_EQ(NamesInOrder(b->ListView1),
              (std::vector<std::string>{"arb.ckf", "k2.ckf", "kit1.ckf", "Zeta.ckf"}));
    EXPECT_EQ(b->SortColumn(), 4);

    b->ListMouseDown(ItemOf(b->ListView1, "k2.ckf"), Qt::RightButton);
    EXPECT_EQ(b->SelectedName(), "k2.ckf");
    b->PopupDel->hide();
    b->Delete1->trigger();
    EXPECT_FALSE(fs::exists(folder + "k2.ckf"));
    EXPECT_EQ(NamesInOrder(b->ListView1),
              (std::vector<std::string>{"arb.ckf", "kit1.ckf", "Zeta.ckf"}));

    // A press beside every row chooses nothing: "Delete" then deletes nothing.
    b->ListMouseDown(nullptr, Qt::LeftButton);
    b->DeleteClick();
    EXPECT_EQ(RowsOf(b->ListView1).size(), 3u);
}

// A typed folder and "&Home" change the folder; the closing browser keeps it as CalStdDir.
TEST_F(KitBrowserTest, FoldersHomeAndBrowse) {
    const std::string sub = folder + "kits/";
    fs::create_directory(sub);
    testenv::WriteFile(sub + "k9.ckf", "CalStandardModel=0\r\n");
    TypeAndEnter(*b, sub);
    EXPECT_EQ(b->Folder(), sub);
    EXPECT_EQ(b->LabelPath->text().toStdString(), sub);
    TypeAndEnter(*b, "*");
    EXPECT_EQ(RowsOf(b->ListView1).size(), 1u);
    b->hide();
    EXPECT_EQ(calBrowserSettings().CalStdDir, sub);

    b->show();
    b->Home1->trigger();
    EXPECT_EQ(b->Folder(), folder);
    EXPECT_EQ(RowsOf(b->ListView1).size(), 4u);

    // A click on the folder label browses, without a new-folder button; the name field keeps
    // only its file-name part. A cancelled choice keeps the folder.
    b->EName->setText(QString::fromStdString(folder + "k*.ckf"));
    answers.clear();
    answers.queueFile(sub.substr(0, sub.size() - 1));
    QTest::mouseClick(b->LabelPath, Qt::LeftButton);
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].kind, core::ScriptedPrompt::Kind::ChooseFolder);
    EXPECT_EQ(answers.records()[0].file.title, "Select folder!");
    EXPECT_EQ(answers.records()[0].file.initialDir, folder);
    EXPECT_FALSE(answers.records()[0].newFolderButton);
    EXPECT_EQ(b->Folder(), sub);
    EXPECT_EQ(Shown(*b), "k*.ckf");
    EXPECT_EQ(RowsOf(b->ListView1).size(), 1u);
    answers.queueFile("");
    b->BrowsePath1->trigger();
    EXPECT_EQ(b->Folder(), sub);
}

// ---- both browsers ------------------------------------------------------------------------------

// "Abort", Escape and the close box answer Abort (3) with no path.
TEST_F(BrowserTest, AbortAndEscapeGiveThree) {
    CreateF_OpenCal();
    CreateF_OpenCalStd();
    TFileBrowser* browsers[] = {F_OpenCal(), F_OpenCalStd()};
    const std::function<void(TFileBrowser&)> ways[] = {
        [](TFileBrowser& f) { f.BAbort->click(); },
        [](TFileBrowser& f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](TFileBrowser&) {}, // nothing done: the prompt closes it with Escape
    };
    for (TFileBrowser* f : browsers)
        for (const auto& way : ways) {
            SCOPED_TRACE(f->objectName().toStdString());
            EXPECT_EQ(RunModal(*f, way), core::mrAbort);
            EXPECT_EQ(f->ResultPath(), "");
            EXPECT_FALSE(f->isVisible());
        }
}

// The column widths and the kit folder go through the common settings file.
TEST_F(BrowserTest, ColumnWidthsAndKitFolderKeys) {
    core::CommonSettings table;
    RegisterCalBrowserSettings(table);
    CalBrowserSettings& s = calBrowserSettings();
    s.CalColWidth[9] = 321;
    s.CalStdColWidth[4] = 77;
    s.CalStdDir = "/home/u/kits/";
    const std::string text = table.Text();
    for (const char* line : {"CalColWidth9=321\r\n", "CalColWidth8=0\r\n", "CalStdColWidth4=77\r\n",
                             "CalStdColWidth0=150\r\n", "CalStdDir=/home/u/kits/\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    s = CalBrowserSettings{};
    CreateF_OpenCalStd();
    core::SettingsReader f;
    core::OpenTextFromBuffer(f, text);
    table.Read(f);
    EXPECT_EQ(s.CalColWidth[9], 321);
    EXPECT_EQ(s.CalStdColWidth[4], 77);
    EXPECT_EQ(F_OpenCalStd()->ListView1->columnWidth(4), 77);
    EXPECT_EQ(s.CalStdDir, "/home/u/kits/");
}

// Typed folder parts (either separator, relative to the folder shown, or absolute) and the
// completion of names under both browsers' rules.
TEST(TypedNames, FoldersAndCompletion) {
    const std::string f = testenv::UseFreshProgramFolder();
    fs::create_directory(f + "sub");
    testenv::WriteFile(f + "sub/x.cal", "");
    testenv::WriteFile(f + "k.ckf", "");
    const TypedNameRules cal{"", 8};
    const TypedNameRules kit{"ckf", 7};
    struct Case {
        const char* typed;
        const TypedNameRules* rules;
        const char* mask;
        TypedNameStep step;
        std::string folder, shown, maskAfter, path;
    };
    const std::string sub = f + "sub/";
    const Case cases[] = {
        {"", &cal, "*.cal", TypedNameStep::Nothing, f, "", "*.cal", ""},
        {"sub/", &cal, "*.cal", TypedNameStep::Nothing, sub, "", "*.cal", ""},
        {"sub", &cal, "*.cal", TypedNameStep::Refill, f, "sub.cal", "*.cal", ""},
        {"abc", &cal, "*.bak", TypedNameStep::Refill, f, "abc.bak", "*.bak", ""},
        {"sub\\x.cal", &cal, "*.cal", TypedNameStep::Open, sub, "x.cal", "*.cal", sub + "x.cal"},
        {"nosuch/x.cal", &cal, "*.cal", TypedNameStep::Refill, f, "x.cal", "x.cal", ""},
        {"k.txt", &kit, "*.ckf", TypedNameStep::Open, f, "k.ckf", "*.ckf", f + "k.ckf"},
        {"k.", &kit, "*.ckf", TypedNameStep::Open, f, "k.ckf", "*.ckf", f + "k.ckf"},
        {"sub/k", &kit, "*.ckf", TypedNameStep::Refill, sub, "k.ckf", "k.ckf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const TypedNameOutcome o = ConfirmTypedName(c.typed, f, c.mask, *c.rules);
        EXPECT_EQ(o.Step, c.step);
        EXPECT_EQ(o.Folder, c.folder);
        if (c.step != TypedNameStep::Nothing) {
            EXPECT_EQ(o.Shown, c.shown);
        }
        EXPECT_EQ(o.Mask, c.maskAfter);
        EXPECT_EQ(o.Path, c.path);
    }
    const TypedNameOutcome o = ConfirmTypedName(sub + "../sub/x.cal", f, "*.cal", cal);
    EXPECT_EQ(o.Folder, sub);
    EXPECT_EQ(o.Path, sub + "x.cal");
}

// ---- headers -----------------------------------------------------------------------------------

// The header reader stops after the forward bit line, passes over LLC values of any length,
// and never reads a bit line cut at the end of what it has read so far.
TEST(CalFileHeader, ReadsToTheForwardBitsOnly) {
    const std::string folder = testenv::UseFreshProgramFolder();
    CalFileRecord r;
    r.InstrumentKind = 2;
    r.NPoints = 2;
    r.Unit = 1;
    r.FStart = 1e3;
    r.FStop = 5e6;
    r.ModelWord = 2;
    r.Comment = "llc";
    r.PortExtOn = true;
    r.PortExtDelay1 = 1e-10;
    r.LLCStandards.resize(2);
    for (size_t k = 0; k < 4; ++k)
        for (size_t j = 0; j < 2; ++j)
            r.CalLLC[k].push_back(core::TComplexArray(3000, core::TComplex{0.25, -0.5}));
    r.Paths[0].Measured = 63;
    r.Paths[0].Active = 61;
    r.Paths[1].Measured = 7;
    const std::string text = FormatCalFile(r);
    testenv::WriteFile(folder + "llc.cal", text);
    TCalInfo info;
    ReadCalFileHeader(folder + "llc.cal", info);
    ASSERT_TRUE(info.Valid);
    EXPECT_EQ(info.Kind, 2);
    EXPECT_EQ(info.Version, 6);
    EXPECT_EQ(info.Model, 2);
    EXPECT_EQ(info.LLCCount, 2);
    EXPECT_EQ(info.Comment, "llc");
    EXPECT_EQ(info.Unit, 1);
    EXPECT_EQ(info.Stop, 5e6);
    EXPECT_TRUE(info.PortExtOn);
    EXPECT_EQ(info.PortExtDelay1, 1e-10);
    EXPECT_EQ(info.Measured, 63);
    EXPECT_EQ(info.Active, 61);

    // Up to the forward bit line the file is all the header needs; before it, it is damaged.
    const size_t bits = text.find("63 61\r\n");
    ASSERT_NE(bits, std::string::npos);
    testenv::WriteFile(folder + "cut.cal", text.substr(0, bits + 7));
    ReadCalFileHeader(folder + "cut.cal", info);
    EXPECT_TRUE(info.Valid);
    testenv::WriteFile(folder + "cut.cal", text.substr(0, bits + 2));
    ReadCalFileHeader(folder + "cut.cal", info);
    EXPECT_FALSE(info.Valid);
    ReadCalFileHeader(folder + "missing.cal", info);
    EXPECT_FALSE(info.Valid);

    // The bit line placed across the end of the first block read: "63 6" must not be taken.
    CalFileRecord small = r;
    small.LLCStandards.clear();
    for (auto& a : small.CalLLC)
        a.clear();
    const size_t at = FormatCalFile(small).find("63 61\r\n");
    small.Comment = std::string(16384 - 4 - at + small.Comment.size(), 'c');
    const std::string moved = FormatCalFile(small);
    ASSERT_EQ(moved.find("63 61\r\n"), 16384u - 4u);
    testenv::WriteFile(folder + "moved.cal", moved);
    ReadCalFileHeader(folder + "moved.cal", info);
    ASSERT_TRUE(info.Valid);
    EXPECT_EQ(info.Active, 61);
}

// Headers of the older formats skip their model sections as the file reader does.
TEST(CalFileHeader, OlderFormats) {
    struct Case {
        const char* what;
        std::string text;
        int version;
        const char* comment;
        int llc;
    };
    const std::string head = "1 4\r\n0\r\n3 3 2 1\r\n0 10.0 20.0\r\n";
    const std::string blocks = "e\r\n0\r\n0\r\ne\r\n1\r\n0\r\ne\r\n2\r\n0\r\n";
    const std::string tail = "0 0 0 0 0 0\r\n16 16\r\n";
    const Case cases[] = {
        {"version 0", head + "0 0 0 0 0 3 3\r\n" + tail, 0, "-", 0},
        {"version 1", head + "65536 0 0 50 0 3 3\r\n" + blocks + tail, 1, "-", 0},
        {"version 2",
         head + "131072 0 0 50 0 3 3\r\n" + blocks + "a\r\nb\r\nc\r\nd\r\n1\r\n2\r\n" + tail, 2,
         "-", 0},
        {"version 4",
         head + "262144 0 0 50 0 3 3\r\n" + blocks +
             "kit\r\n1\r\nn\r\nx\r\n1\r\n0\r\n0\r\n0\r\n1\r\n1\r\n1 1\r\n0\r\n0\r\n0\r\n" + tail,
         4, "kit", 1},
        {"version 5",
         head + "327680 0 0 50 0 3 3\r\n" + blocks + "c5\r\n0\r\n0\r\n1\r\nt\r\nr\r\n0\r\n" + tail,
         5, "c5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCalInfo info;
        ParseCalFileHeader(c.text, info);
        ASSERT_TRUE(info.Valid);
        EXPECT_EQ(info.Version, c.version);
        EXPECT_EQ(info.Comment, c.comment);
        EXPECT_EQ(info.LLCCount, c.llc);
        EXPECT_EQ(info.Measured, 16);
        EXPECT_EQ(info.Mode, 4);
    }
}

} // namespace
