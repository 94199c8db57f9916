// Plug-in analyzers in the main window: their items in the instrument choice, the choice by
// menu, the status texts they post, and the device check and sweep start with their texts.
#include "app/form_main.h"
#include "engine/analyzer_plugin.h"
#include "engine/plugin_management.h"
#include "engine/sweep_grid.h"
#include "platform/program_folder.h"
#include "tests/app/created_main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace rec = engine::plugin_record;

// Copies of one fake plug-in stand in the program's plug-in folder under two names, and the tests
// choose between them through the instrument menu. Choosing one loads its module and gives the
// engine a record, a byte block that both sides use. Tests steer the plug-in by writing to that
// record or by calling functions the fake exports, then read the status bar and the engine's
// state. Plug-in state is global, so TearDown unloads the module before it resets the management
// data and the base fixture.
class PluginWindowTest : public CreatedMainWindow {
protected:
    void SetUp() override {
        CreatedMainWindow::SetUp();
        const std::string folder = platform::ProgramFolder() + "dll_devices/";
        fs::create_directories(folder);
        for (const char* stem : {"alpha", "simvna"})
            fs::copy_file(std::string(ZELK_BUILD_DIR) + "/fakes/full/fakevna.so",
                          folder + stem + ".so");
        ASSERT_EQ(engine::ScanDLLDevices(1), 2);
    }
    void TearDown() override {
        engine::UnloadAnalyzerDLL(false);
        engine::pluginManagement() = engine::PluginManagement{};
        core::SetPluginKindLookup(nullptr);
        CreatedMainWindow::TearDown();
    }
    // RTLD_NOLOAD finds the module only if the program has already loaded it, and gives null
    // otherwise, so the tests reach the very instance in use. A successful call adds a reference,
    // which the caller gives back with dlclose.
    void* Fake() const {
        return dlopen(engine::pluginManagement().SelectedModulePath.c_str(),
                      RTLD_NOW | RTLD_NOLOAD);
    }
    QString Status() const { return form->StatusBar1->currentMessage(); }
    // The plug-in measures both paths from fmin to fmax; the range check of the labels runs.
    static void SetPluginRange(double fmin, double fmax) {
        uint8_t* r = engine::analyzerPlugin().AnalyzerDLLRecord;
        r[rec::CanReflection] = 1;
        r[rec::CanTransmission] = 1;
        // The record is plain bytes, so the doubles are copied in with memcpy, which needs no
        // alignment at these offsets.
        std::memcpy(r + rec::FMin, &fmin, 8);
        std::memcpy(r + rec::FMax, &fmax, 8);
        engine::UpdateSweepLabels();
    }
};

TEST_F(PluginWindowTest, ItemsFollowTheFirstInstrumentItemAndChooseThePlugin) {
    const QList<QAction*> items = form->SelectInstrument1->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->objectName(), "ZELK1");
    EXPECT_EQ(items[1]->objectName(), "DLLDevice0");
    EXPECT_EQ(items[2]->objectName(), "DLLDevice1");
    EXPECT_EQ(items[3]->objectName(), "BRIXVNA1");
    EXPECT_EQ(items[1]->text(), "FakeVNA");

    items[2]->trigger();
    // The kind follows from the item's index: DLLDevice0 is -2 and DLLDevice1 is -3.
    EXPECT_EQ(core::instrumentSettings().InstrumentKind, -3);
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_FALSE(form->ZELK1->isChecked());
    // Both copies come from the same library, so the file name is what tells them apart. The
    // stored name ends in .dll although the file on disk ends in .so.
    EXPECT_EQ(engine::DLLDeviceBaseName(), "simvna");
    EXPECT_EQ(core::instrumentSettings().PluginFileName, "simvna.dll");
}

TEST_F(PluginWindowTest, StatusTextPostedByThePluginReachesTheStatusBar) {
    form->findChild<QAction*>("DLLDevice1")->trigger();
    uint8_t* r = engine::analyzerPlugin().AnalyzerDLLRecord;
    ASSERT_NE(r, nullptr);
    // The text travels in the record, so it must be there before the post; the call below passes
    // only a number.
    std::strcpy(reinterpret_cast<char*>(r) + rec::StatusText, "Calibrating source");
    void* h = Fake();
    ASSERT_NE(h, nullptr);
    auto post = reinterpret_cast<int (*)(uint32_t)>(dlsym(h, "fake_analyzer_post"));
    EXPECT_EQ(post(1032), 1);
    // The post only queues a message for the window. The status bar changes when the queue is
    // delivered here.
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(Status(), "Calibrating source");
    dlclose(h);
}

TEST_F(PluginWindowTest, OfflineDeviceAndRangeAndRefusedSweepGiveTheirTexts) {
    form->findChild<QAction*>("DLLDevice1")->trigger();
    void* h = Fake();
    ASSERT_NE(h, nullptr);
    auto set = reinterpret_cast<void (*)(const char*, int)>(dlsym(h, "fake_analyzer_set"));
    set("online", 0);
    EXPECT_FALSE(form->CheckDeviceReady());
    EXPECT_EQ(Status(), "Error: Device \"FakeVNA\" is offline!");
    set("online", 1);
    // The same device passes once it is online again, so the check asks for the current state and
    // does not hold on to the earlier failure.
    EXPECT_TRUE(form->CheckDeviceReady());

    // The grid leaves the plug-in's range.
    SetPluginRange(1e9, 2e9);
    EXPECT_TRUE(engine::sweepGrid().RangeWarning);
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    EXPECT_EQ(Status(), "Error: Frequency outside instrument range.");

    // Inside the range, a plug-in that cannot sweep.
    SetPluginRange(1e3, 1e12);
    // With the warning gone, the next start gets past the range check and reaches the plug-in,
    // whose sweep result of 0 brings the other text.
    EXPECT_FALSE(engine::sweepGrid().RangeWarning);
    set("sweep_result", 0);
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    EXPECT_EQ(Status(), "Error: DLL device unable to sweep.");
    dlclose(h);
}

TEST_F(PluginWindowTest, StoredPluginWithoutFixedRangeSweepsTheDefaultGridAfterAStart) {
    // The plug-in stored as the analyzer, then a fresh start: the plug-in sweeps no fixed
    // range, so nothing but the grid's default gives the point count.
    form->findChild<QAction*>("DLLDevice1")->trigger();
    // Saved before the window and the globals are thrown away. After the reset to defaults, the
    // kind -3 expected below can only come from the stored settings.
    core::SaveInstrumentSettings();
    form.reset();
    engine::UnloadAnalyzerDLL(false);
    engine::measurement() = engine::MeasurementData{};
    core::mainWindow() = core::MainWindowState{};
    core::instrumentSettings() = core::InstrumentSettings{};
    form = std::make_unique<core::TFormMain>();
    form->FormCreate();
    ASSERT_EQ(core::instrumentSettings().InstrumentKind, -3);
    ASSERT_NE(engine::analyzerPlugin().AnalyzerDLLRecord, nullptr);
    // RangeMode 2 is the fixed range, in which the plug-in would dictate the points and the 200
    // below would prove nothing about the default grid.
    EXPECT_NE(engine::analyzerPlugin().AnalyzerDLLRecord[rec::RangeMode], 2);

    const engine::MeasurementData& m = engine::measurement();
    EXPECT_EQ(m.NPoints, 200);
    EXPECT_EQ(m.Freq.size(), 200u);
    SetPluginRange(1e3, 1e12);
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    EXPECT_NE(Status().toStdString(), "Error: DLL device unable to sweep.");
    // The buffer holds six values per point, so 200 points need 1200. An empty grid would leave it
    // at zero.
    EXPECT_EQ(engine::pluginManagement().DLLSweepData.size(), 6u * 200u);
    // Ends the sweep before TearDown unloads the plug-in.
    form->SpeedButtonSweep->setChecked(false);
    form->SpeedButtonSweepClick();
}

} // namespace
