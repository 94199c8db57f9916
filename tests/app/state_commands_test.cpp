// File > Save and File > Retrieve on a created main window: the memory-space items and their
// settings, the memory spaces at exit, and instrument and display states stored and restored
// file by file.

#include "app/all_settings.h"
#include "calibration/services.h"
#include "core/brix_settings.h"
#include "core/paths_file.h"
#include "core/program_state.h"
#include "core/window_positions.h"
#include "engine/sweep_grid.h"
#include "files/instrument_states.h"
#include "files/memory_spaces.h"
#include "platform/program_folder.h"
#include "tests/app/created_main_window.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <cstdio>
#include <map>

namespace {

// A missing file counts as "text not found", so a positive check fails cleanly instead of reading
// a file that is not there. The match is a plain substring search, not a parse of keys and values.
bool FileContains(const std::string& path, const std::string& text) {
    return testenv::FileExists(path) && testenv::ReadFile(path).find(text) != std::string::npos;
}

class StateCommands : public CreatedMainWindow {
protected:
    void SetUp() override {
        // The Brix settings are one global object, so values set by an earlier test would
        // otherwise still be there when the base class sets up the window.
        core::brixSettings() = core::BrixSettings{};
        CreatedMainWindow::SetUp();
        // The point count has to be in place before the allocation. The tests below write straight
        // into DataSpaces[0] and DataSpaces[3] and rely on those elements existing.
        engine::measurement().NPoints = 10;
        engine::AllocateSweepArrays();
    }
    std::string Home() const { return platform::ProgramFolder(); }
    // Looks the action up by object name and gives null when the form has no such child. The form
    // keeps ownership, so the pointer must not outlive it.
    QAction* Action(const char* name) { return form->findChild<QAction*>(name); }
    std::string Status() const { return form->StatusText(); }
};

TEST_F(StateCommands, TheItemsSitUnderSaveAndRetrieveWithTheirKeys) {
    struct Item {
        const char* name;
        const char* menu;
        const char* shortcut;
        bool visible;
    };
    // An empty shortcut stands for an item without a key. The two MemorySpaces items are expected
    // to exist and sit in their menus although hidden, and two of the retrieve items sit one level
    // deeper, in the InstrumentState3 submenu.
    const Item items[] = {
        {"DisplayState1", "Save1", "Alt+D", true},
        {"InstrumentState1", "Save1", "Shift+Ctrl+I", true},
        {"AutosaveMemorySpaces1", "Save1", "Alt+A", true},
        {"MemorySpaces1", "Save1", "", false},
        {"DisplayState2", "Retrieve1", "Ctrl+Alt+D", true},
        {"wohardwaresettings1", "InstrumentState3", "Ctrl+I", true},
        {"InstrumentState2", "InstrumentState3", "Ctrl+J", true},
        {"AutoretrieveMemorySpaces1", "Retrieve1", "Ctrl+Alt+A", true},
        {"MemorySpaces2", "Retrieve1", "", false},
        {"SaveCalibration1", "Save1", "Alt+C", true},
        {"RetrieveCalibration1", "Retrieve1", "Ctrl+Alt+C", true},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(i.name);
        QAction* a = Action(i.name);
        // A fatal check, because the pointer is dereferenced below; the trace names the item that
        // is missing.
        ASSERT_TRUE(a);
        QMenu* menu = form->findChild<QMenu*>(i.menu);
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->actions().contains(a));
        // Comparing key sequences rather than strings makes the order of the modifiers irrelevant:
        // "Shift+Ctrl+I" equals "Ctrl+Shift+I". An empty string becomes an empty sequence, which
        // matches an action with no shortcut.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(i.shortcut)));
        EXPECT_EQ(a->isVisible(), i.visible);
    }
    // A submenu appears in its parent's action list through its menuAction, so that is what has to
    // be looked for here.
    EXPECT_TRUE(form->findChild<QMenu*>("File1")->actions().contains(
        form->findChild<QMenu*>("Save1")->menuAction()));
}

TEST_F(StateCommands, TheAutoItemsSetTheirBitsAndSaySo) {
    struct Case {
        const char* item;
        // A pointer to member lets the one loop body check a different flag of the window state
        // for each item.
        bool core::MainWindowState::*flag;
        const char* on;
        const char* off;
        long long bit;
    };
    const Case cases[] = {
        {"AutosaveMemorySpaces1", &core::MainWindowState::MemAuto,
         "Auto-save memory spaces activated.", "Auto-save memory spaces DEactivated.", 1},
        {"AutoretrieveMemorySpaces1", &core::MainWindowState::MemAutoRetrieve,
         "Auto-retrieve memory spaces activated.", "Auto-retrieve memory spaces DEactivated.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* a = Action(c.item);
        // Both items must start ticked, since the first trigger is meant to switch off. The second
        // trigger switches on again, which also restores the starting state for the next case.
        ASSERT_TRUE(a->isChecked());
        a->trigger();
        EXPECT_FALSE(core::mainWindow().*c.flag);
        EXPECT_EQ(Status(), c.off);
        core::SaveAllSettings();
        // Both flags share one number in the file, 1 for saving and 2 for retrieving, 3 with both
        // on. Switching off the save item leaves 3 - 1 = 2, switching off the retrieve item leaves
        // 3 - 2 = 1.
        EXPECT_TRUE(FileContains(Home() + "ZKCommon.ini", "MemAuto=" + std::to_string(3 - c.bit)));
        a->trigger();
        EXPECT_TRUE(core::mainWindow().*c.flag);
        EXPECT_EQ(Status(), c.on);
    }
}

TEST_F(StateCommands, TheMemorySpacesAreWrittenAtExitOnlyWhenOnAndNotRemote) {
    struct Case {
        bool memAuto;
        bool remote;
        bool written;
    };
    for (const Case c :
         {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        SCOPED_TRACE(std::to_string(c.memAuto) + std::to_string(c.remote));
        // Removed in every round, so a file found after the close can only have been written by
        // that close.
        std::remove((Home() + files::kMemorySpacesFileName).c_str());
        core::mainWindow().MemAuto = c.memAuto;
        core::program().RemoteMode = c.remote;
        // The same window serves all three rounds; the close of the previous round has hidden it,
        // so it is shown again.
        form->show();
        EXPECT_TRUE(form->close());
        EXPECT_EQ(testenv::FileExists(Home() + files::kMemorySpacesFileName), c.written);
    }
    // The last case leaves this global flag on, so it is put back for the tests that follow.
    core::program().RemoteMode = false;
}

TEST_F(StateCommands, LoadingTheModeCalibrationRetrievesWhenAutoretrieveIsOn) {
    engine::MeasurementData& m = engine::measurement();
    ASSERT_GT(m.DataSpaces.size(), 0u);
    m.DataSpaces[0] = {0.5, 0.25};
    // The marker value goes to disk first. Each round then clears it in memory, so its return
    // proves that the file was read.
    files::SaveMemorySpaces();
    for (bool on : {false, true}) {
        m.DataSpaces[0] = {};
        core::mainWindow().MemAutoRetrieve = on;
        calibration::LoadModeCalibration();
        // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma in {0.5, 0.25} would otherwise split the macro argument.
        EXPECT_EQ(m.DataSpaces[0], (on ? core::TComplex{0.5, 0.25} : core::TComplex{})) << on;
    }
}

// ---- states --------------------------------------------------------------------------------

class States : public StateCommands {
protected:
    // The chosen state file is just one of a family: the other copies lie beside it as "bench."
    // plus the extension of their table row.
    void SetUp() override {
        StateCommands::SetUp();
        stateDir_ = testenv::MakeTempFolder();
        state_ = stateDir_ + "bench.bck_zkcom";
    }
    // Every file the copy table names, with non-default content (settings by the program).
    void WriteFolder(const std::string& tag) {
        // The tag makes two folder contents distinguishable in the settings too. "stored" has 6
        // characters and gives a delay of 106, "changed-later" has 13 and gives 113.
        core::instrumentSettings().ZELK_MasterCal = "Master" + tag + ".cal";
        core::instrumentSettings().TestSetDelay = 100 + static_cast<int>(tag.size());
        core::mainWindow().MemAuto = true;
        core::SaveAllSettings();
        core::SaveBrixSettings();
        for (const files::StateCopy& row : files::StateCopyTable()) {
            // The files of these two phases were just written by the settings saves above, and
            // placeholder text would destroy them. The other rows get the tag plus their own
            // extension, so a copy that landed under the wrong name would show.
            if (row.Phase == files::StatePhase::Common || row.Phase == files::StatePhase::Hardware)
                continue;
            testenv::WriteFile(Home() + files::StateCopyFileName(row),
                               tag + " " + row.Extension + "\r\n");
        }
    }
    // Reads back the stored state keyed by extension. A row without a file gets no entry, so
    // count() tells "not copied" apart from "copied but empty".
    std::map<std::string, std::string> Copies() const {
        std::map<std::string, std::string> c;
        for (const files::StateCopy& row : files::StateCopyTable())
            if (testenv::FileExists(stateDir_ + "bench." + row.Extension))
                c[row.Extension] = testenv::ReadFile(stateDir_ + "bench." + row.Extension);
        return c;
    }
    // The "-" stands for a missing file, which keeps a comparison with stored content a plain
    // mismatch.
    std::string File(const std::string& name) const {
        return testenv::FileExists(Home() + name) ? testenv::ReadFile(Home() + name) : "-";
    }

    std::string stateDir_, state_;
};

TEST_F(States, AFullRestoreBringsBackEveryFileAndEveryKey) {
    // The Brix settings are read only while the Brix hardware is in use: its master
    // calibration keeps the name the program knows.
    core::brixSettings().MasterCalFile = "BrixMasterState.cal";
    WriteFolder("stored");
    ASSERT_TRUE(files::StoreInstrumentState(state_, true));
    const auto copies = Copies();
    // Every row was copied as it was on disk once the settings were written.
    for (const files::StateCopy& row : files::StateCopyTable()) {
        SCOPED_TRACE(row.Extension);
        // Fatal, because at() on the next line would throw for a missing extension.
        ASSERT_TRUE(copies.count(row.Extension));
        EXPECT_EQ(copies.at(row.Extension), File(files::StateCopyFileName(row)));
    }
    EXPECT_NE(copies.at("bck_vmcal").find("stored"), std::string::npos);

    // Everything changes or goes.
    core::instrumentSettings() = core::InstrumentSettings{};
    // Overwrites the folder after the state was stored. The two files removed next check that a
    // restore also recreates what is gone, not merely replaces what exists.
    WriteFolder("changed-later");
    std::remove((Home() + "ZELK.cal").c_str());
    std::remove((Home() + "ss.bmp").c_str());

    answers.queueFile(state_);
    files::InstrumentState2Click();
    EXPECT_EQ(core::instrumentSettings().ZELK_MasterCal, "Masterstored.cal");
    for (const files::StateCopy& row : files::StateCopyTable()) {
        SCOPED_TRACE(row.Extension);
        // The settings files are left out here and compared further down, after the program has
        // written its re-read values back.
        if (row.Phase != files::StatePhase::Common && row.Phase != files::StatePhase::Hardware) {
            EXPECT_EQ(File(files::StateCopyFileName(row)), copies.at(row.Extension));
        }
    }
    // The settings the program re-read are written back with the stored values.
    core::SaveAllSettings();
    EXPECT_EQ(File("ZKCommon.ini"), copies.at("bck_zkcom"));
    EXPECT_EQ(File("ZELK.ini"), copies.at("bck_zelk"));
    EXPECT_EQ(File("BRIX.ini"), copies.at("bck_brix"));
    EXPECT_FALSE(core::mainWindow().RestoreStorageScreenPending);
}

TEST_F(States, IgnoringHardwareKeepsTheInstrumentFilesAndDisplayStatesOnlyTheCommonFile) {
    WriteFolder("stored");
    ASSERT_TRUE(files::StoreInstrumentState(state_, true));
    const auto copies = Copies();

    // Ignore Hardware Settings: the instrument files are the running program's.
    core::instrumentSettings().TestSetDelay = 777;
    core::brixSettings().MasterCalFile = "BrixNow.cal";
    core::SaveAllSettings();
    core::SaveBrixSettings();
    testenv::WriteFile(Home() + "ZELK.mul", "now\r\n");
    // Taken after the save, so it holds "BrixNow.cal". The later check that it differs from the
    // stored copy shows that "unchanged" is not true by accident.
    const std::string brixNow = File("BRIX.ini");
    answers.queueFile(state_);
    files::wohardwaresettings1Click();
    EXPECT_EQ(core::instrumentSettings().TestSetDelay, 777);
    EXPECT_EQ(File("BRIX.ini"), brixNow);
    EXPECT_NE(File("BRIX.ini"), copies.at("bck_brix"));
    EXPECT_NE(File("ZELK.ini"), copies.at("bck_zelk"));
    EXPECT_EQ(File("ZELK.mul"), copies.at("bck_mul"));
    EXPECT_EQ(File("ZKCommon.ini"), copies.at("bck_zkcom"));

    // A display state: "ZKCommon.ini" only, the instrument settings written first.
    testenv::WriteFile(Home() + "ZELK.mul", "now\r\n");
    // Content unlike the stored copy, so a match after the click can only come from the restore.
    testenv::WriteFile(Home() + "ZKCommon.ini", "MemAuto=0\r\n");
    // Changed in memory but not saved by the test. Finding 555 in "ZELK.ini" afterwards therefore
    // shows that the click itself wrote the instrument settings.
    core::instrumentSettings().TestSetDelay = 555;
    answers.queueFile(state_);
    files::DisplayState2Click();
    EXPECT_EQ(File("ZKCommon.ini"), copies.at("bck_zkcom"));
    EXPECT_EQ(File("ZELK.mul"), "now\r\n");
    EXPECT_TRUE(FileContains(Home() + "ZELK.ini", "TestSetDelay=555"));
    EXPECT_EQ(core::instrumentSettings().TestSetDelay, 555);
}

TEST_F(States, WithoutMemorySpacesOrPicturesTheFolderDecides) {
    WriteFolder("stored");
    std::remove((Home() + "s.bmp").c_str());
    std::remove((Home() + "ss.bmp").c_str());
    std::remove((Home() + files::kMemorySpacesFileName).c_str());
    ASSERT_TRUE(files::StoreInstrumentState(state_, false));
    EXPECT_FALSE(Copies().count("bck_mdat"));
    EXPECT_FALSE(Copies().count("bck_s"));

    // The folder's own memory spaces are read; the old storage pictures are gone.
    engine::MeasurementData& m = engine::measurement();
    m.DataSpaces[3] = {2.5, -1};
    files::SaveMemorySpaces();
    // Cleared after saving, so the value expected below has to come from the folder's file.
    m.DataSpaces[3] = {};
    testenv::WriteFile(Home() + "s.bmp", "old");
    testenv::WriteFile(Home() + "ss.bmp", "old");
    ASSERT_TRUE(files::RecallInstrumentState(state_, false));
    EXPECT_EQ(m.DataSpaces[3], (core::TComplex{2.5, -1}));
    EXPECT_FALSE(testenv::FileExists(Home() + "s.bmp"));
    EXPECT_FALSE(testenv::FileExists(Home() + "ss.bmp"));
}

TEST_F(States, CancelAtTheOverwriteQuestionWritesNothing) {
    struct Case {
        const char* item;
        const char* file;
    };
    for (const Case c :
         {Case{"DisplayState1", "ZKCommon.ini"}, Case{"InstrumentState1", "ZELK.ini"}}) {
        SCOPED_TRACE(c.item);
        std::remove((Home() + c.file).c_str());
        testenv::WriteFile(stateDir_ + "bench.bck_zkcom", "old state\r\n");
        // Drops the records of the previous round; the count and the index used below hold for one
        // round at a time.
        answers.clear();
        answers.queueFile(state_);
        answers.queueAnswer(core::mrCancel);
        Action(c.item)->trigger();
        // The file choice is the first record and the overwrite question the second, hence index 1
        // below.
        ASSERT_EQ(answers.records().size(), 2u);
        EXPECT_EQ(answers.records()[1].message.text,
                  "File " + stateDir_ + "bench.bck_zkcom exists.\r\nOk to overwrite?");
        EXPECT_EQ(answers.records()[1].message.caption, "Warning");
        // The settings file was removed beforehand, so its absence shows that a cancelled command
        // does not even save the settings.
        EXPECT_FALSE(testenv::FileExists(Home() + c.file));
        EXPECT_EQ(testenv::ReadFile(stateDir_ + "bench.bck_zkcom"), "old state\r\n");
        // The chosen folder is remembered with the file pattern attached, even though the command
        // was cancelled.
        EXPECT_EQ(core::paths().StateDir, stateDir_ + "*.bck_zkcom");
    }
    // OK writes the display state.
    answers.queueFile(state_);
    answers.queueAnswer(core::mrOk);
    Action("DisplayState1")->trigger();
    EXPECT_EQ(testenv::ReadFile(stateDir_ + "bench.bck_zkcom"), File("ZKCommon.ini"));
    // A display state consists of the common file alone, so no instrument copy may appear beside
    // it.
    EXPECT_FALSE(testenv::FileExists(stateDir_ + "bench.bck_zelk"));
}

} // namespace
