// The main window: creation (run twice), the missing USB library, the optional libraries,
// display defaults and display memory.
#include "app/form_main.h"
#include "app/forms.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/os_info.h"
#include "core/prompt.h"
#include "display/trace_model.h"
#include "engine/libusb_binding.h"
#include "engine/measurement_data.h"
#include "engine/usb_discovery.h"
#include "files/post_process_library.h"
#include "files/services.h"
#include "platform/program_folder.h"
#include "platform/wave_input_fake.h"
#include "tests/support/test_env.h"
#include "tools/switch_library.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace core;

namespace {

// Each test starts from a fresh program folder and fresh main-window state.
class MainWindowCreation : public ::testing::Test {
protected:
    // The global state is reset before a test builds its form, because FormCreate reads and
    // changes it. SetPrompt returns the prompt it replaces, which TearDown needs.
    void SetUp() override {
        home = testenv::UseFreshProgramFolder();
        mainWindow() = MainWindowState{};
        instrumentSettings() = InstrumentSettings{};
        display::traces() = display::InitialTraceSettings();
        previousPrompt = SetPrompt(&answers);
    }
    // A test's form is a local of its body and is already gone here. The USB device is closed
    // while the library that serves it is still loaded.
    void TearDown() override {
        SetPrompt(previousPrompt);
        tools::UnloadSwitchDLL();
        files::UnloadPostProcessDLL();
        engine::CloseUSBDevice();
        engine::UnloadLibUSB();
    }
    // Ends with a path separator, so file names are appended directly.
    std::string home;
    // Installed by address in SetUp, so the earlier prompt has to be back in place before this
    // member is destroyed.
    ScriptedPrompt answers;
    Prompt* previousPrompt = nullptr; // the unattended prompt of the test run
};

// Searches the whole tree below root, not only direct children, and counts by the start of the
// name. With the prefix "RefLabel", numbered labels such as RefLabel1 count.
template <class T> int CountNamed(const QObject& root, const QString& prefix) {
    int n = 0;
    for (T* w : root.findChildren<T*>())
        if (w->objectName().startsWith(prefix)) ++n;
    return n;
}

// The first FormCreate builds the controls and the parser; a second one may only reconfigure them.
// Controls built twice would double the counts, for example 12 check boxes in place of 6.
TEST_F(MainWindowCreation, RunningTwiceKeepsOneSetOfControlsAndOneParser) {
    TFormMain form;
    form.FormCreate();
    MainWindowState& m = mainWindow();
    EXPECT_FALSE(m.RuntimeControlsPending);
    ASSERT_TRUE(m.MainParser);
    // Kept to compare addresses after the second run; the main window state remains the owner.
    const MainParserData* parser = m.MainParser.get();
    EXPECT_EQ(m.ParserValues.size(), 82u);

    form.FormCreate(); // as after an instrument switch
    EXPECT_EQ(m.FormCreateRuns, 2);
    EXPECT_EQ(CountNamed<QCheckBox>(form, "TraceCheckBox"), 6);
    EXPECT_EQ(CountNamed<QLabel>(form, "RefLabel"), 6);
    EXPECT_EQ(CountNamed<QLabel>(form, "ScaleLabel"), 6);
    EXPECT_EQ(CountNamed<QLabel>(form, "TraceSourceLabel"), 6);
    EXPECT_EQ(CountNamed<QLabel>(form, "TraceDisplayLabel"), 6);
    EXPECT_EQ(CountNamed<QLabel>(form, "MarkerReadout"), 7);
    EXPECT_EQ(m.MainParser.get(), parser);         // the same parser ...
    EXPECT_EQ(parser->Parser.VariableCount(), 82); // ... with its variables registered once
    EXPECT_EQ(parser->CompileRuns, 2);             // ... recompiled on each run
}

// A missing instrument does not stop the creation: the window gets its plain caption, and
// IniComplete stays false.
TEST_F(MainWindowCreation, WithoutAnInstrumentTheStatusBarSaysSo) {
    TFormMain form;
    form.FormCreate();
    EXPECT_EQ(form.StatusText(), "No ZELK hardware detected!");
    EXPECT_EQ(form.windowTitle().toStdString(), kMainCaption);
    EXPECT_FALSE(instrumentSettings().IniComplete);
}

// Checks which labels and boxes a first creation shows, and where it places them, from the initial
// trace settings alone.
TEST_F(MainWindowCreation, TraceControlsFollowTheDisplaySettings) {
    TFormMain form;
    form.FormCreate();
    // The form is not shown in this test, so isVisible would be false for all its controls.
    // isVisibleTo tells whether a control would appear if the client area did.
    QWidget* client = form.centralWidget();
    // Trace 1 (dB) shows its reference and scale labels; trace 2 is a Smith chart.
    EXPECT_TRUE(form.RefLabels[1]->isVisibleTo(client));
    EXPECT_TRUE(form.ScaleLabels[1]->isVisibleTo(client));
    // A Smith chart has no vertical scale, so its labels stay away although trace 2 is enabled.
    EXPECT_FALSE(form.RefLabels[2]->isVisibleTo(client));
    EXPECT_FALSE(form.ScaleLabels[2]->isVisibleTo(client));
    EXPECT_FALSE(form.RefLabels[3]->isVisibleTo(client)); // not enabled
    EXPECT_TRUE(form.RefLabels[1]->text().startsWith("<Ref1\r\n "));
    EXPECT_TRUE(form.ScaleLabels[1]->text().endsWith("dB/"));
    // "CheckBoxes=" 3: boxes 1 and 2 shown and ticked; their labels with them.
    for (int t = 1; t <= 6; ++t) {
        EXPECT_EQ(form.TraceCheckBoxes[t]->isVisibleTo(client), t <= 2) << t;
        EXPECT_EQ(form.TraceSourceLabels[t]->isVisibleTo(client), t <= 2) << t;
        EXPECT_EQ(form.TraceCheckBoxes[t]->isChecked(), t <= 2) << t;
    }
    // Boxes in columns of two rows, 23 pixels apart.
    EXPECT_EQ(form.TraceCheckBoxes[2]->y(), form.TraceCheckBoxes[1]->y() + 23);
    EXPECT_EQ(form.TraceCheckBoxes[2]->x(), form.TraceCheckBoxes[1]->x());
    // With two rows to a column, box 3 opens the next column to the right.
    EXPECT_GT(form.TraceCheckBoxes[3]->x(), form.TraceCheckBoxes[1]->x());
    // The display labels line up right of the widest source label.
    EXPECT_EQ(form.TraceDisplayLabels[1]->x(), form.TraceDisplayLabels[2]->x());
}

// The first creation ticks the boxes from the stored check box setting, a later one from
// TraceEnabled. Switching trace 3 on between the two runs tells the sources apart.
TEST_F(MainWindowCreation, ReconfigurationTicksBoxesByTheTraceSwitchesAndClicksAct) {
    TFormMain form;
    form.FormCreate();
    EXPECT_FALSE(form.TraceCheckBoxes[3]->isChecked());
    display::traces().TraceEnabled[3] = true;
    form.FormCreate(); // only reconfigures: box 3 follows the switch
    EXPECT_TRUE(form.TraceCheckBoxes[3]->isChecked());
    // Ticking the box from code must not act as a click, which would switch the trace off again.
    EXPECT_TRUE(display::traces().TraceEnabled[3]);
    // A user's click switches the trace.
    form.TraceCheckBoxes[3]->click();
    EXPECT_FALSE(display::traces().TraceEnabled[3]);
}

// Starts from a fresh folder and fresh state, so these are the values a creation arrives at
// without stored settings.
TEST_F(MainWindowCreation, DisplayDefaultsAndSmithLines) {
    TFormMain form;
    form.FormCreate();
    const MainWindowState& m = mainWindow();
    const display::TraceSettings& t = display::traces();
    EXPECT_EQ(m.GridColor, 0xFFFFFFu);
    EXPECT_EQ(t.GraphColor[1], 0xFF0000u);
    EXPECT_EQ(t.GraphColor[2], 0x0000FFu);
    EXPECT_TRUE(t.TraceEnabled[1] && t.TraceEnabled[2]);
    EXPECT_EQ(t.DisplayType[2], 1);
    EXPECT_EQ(t.YRefPos[1], 10.0);
    // The elements are read by index below, so a wrong count has to end the test first.
    ASSERT_EQ(m.ReSmithLineLabels.size(), 3u);
    EXPECT_EQ(m.ReSmithLineLabels[0], "0.33");
    EXPECT_EQ(m.ReSmithLineLabels[1], "1");
    EXPECT_EQ(m.ImSmithLineLabels[2], "3");
    EXPECT_TRUE(form.acceptDrops());
    EXPECT_FALSE(form.TotalMemoryLabel->isVisibleTo(form.centralWidget()));
    EXPECT_FALSE(form.CopyS11S11to1->isVisible());
    EXPECT_TRUE(form.Enone->isChecked());
}

// Covers two ways to fail, a library that opens but lacks an entry and one that cannot be opened
// at all. Both files are settled before FormCreate, which does the loading.
TEST_F(MainWindowCreation, MissingOrIncompleteOptionalLibrariesOnlySwitchTheirFeatureOff) {
    // A switch library with an entry missing in the program folder, a post-processing
    // library that does not exist.
    std::filesystem::copy_file(std::string(ZELK_BUILD_DIR) + "/fakes/partial/SwitchDLL.so",
                               home + "SwitchDLL.so");
    // Post-processing is switched on beforehand, so the 0 checked below is the result of the
    // failed load and not just the initial value.
    mainWindow().PostProcessing = 2;
    mainWindow().PostDLL = home + "nothing.dll";
    TFormMain form;
    form.FormCreate();
    EXPECT_FALSE(tools::switchLibrary().SwitchDLLLoaded);
    // A library with a missing entry is let go again as a whole, not kept half bound.
    EXPECT_FALSE(tools::switchLibrary().Library.IsLoaded());
    EXPECT_EQ(mainWindow().PostProcessing, 0);
    EXPECT_FALSE(files::postProcessLibrary().PostDLLLoaded);
    EXPECT_EQ(mainWindow().FormCreateRuns, 1); // and the creation ran to its end
}

// The counterpart of the incomplete library: the same file name in the same folder, now with all
// entries. TearDown unloads it again.
TEST_F(MainWindowCreation, CompleteSwitchLibraryInTheProgramFolderIsBound) {
    std::filesystem::copy_file(std::string(ZELK_BUILD_DIR) + "/fakes/full/SwitchDLL.so",
                               home + "SwitchDLL.so");
    TFormMain form;
    form.FormCreate();
    EXPECT_TRUE(tools::switchLibrary().SwitchDLLLoaded);
}

// The USB library is found by the normal library search, which a process reads when it
// starts: the child runs with an unusable libusb-0.1.so.4 first on LD_LIBRARY_PATH.
TEST_F(MainWindowCreation, WithoutTheUsbLibraryStatusAndLogSaySo) {
    // The test starts its own program again, and this variable marks the child. Without the mark
    // the child would start a further child in its turn.
    if (std::getenv("ZELK_NO_LIBUSB_CHILD")) {
        // The same file first carries the wanted level and then receives the log, so it is written
        // before DebugLogStartup.
        testenv::WriteFile(home + "Debug.txt", "DebugLevel=2\r\n");
        DebugLogStartup(home);
        TFormMain form;
        form.FormCreate();
        // The log is shut down before it is read back, so that its last lines are in the file.
        DebugLogShutdown();
        EXPECT_FALSE(engine::libUsb().LibUSBLoaded);
        EXPECT_EQ(mainWindow().LibUSBStatus, "No LibUSB driver installed");
        EXPECT_EQ(form.StatusText(), "No ZELK hardware detected!");
        const std::string log = testenv::ReadFile(home + "Debug.txt");
        EXPECT_NE(log.find("Load LibUSB failed. Result = -1"), std::string::npos) << log;
        return;
    }
    const std::string shadow = testenv::MakeTempFolder();
    testenv::WriteFile(shadow + "libusb-0.1.so.4", ""); // not a library
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELK_NO_LIBUSB_CHILD", "1");
    // Replaces the whole search path for the child; entries inherited from the parent are not
    // kept.
    env.insert("LD_LIBRARY_PATH", QString::fromStdString(shadow));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    // The filter repeats this test's name as text, so both have to be renamed together. With a
    // stale name the child would run no test.
    child.setArguments({"--gtest_filter=MainWindowCreation.WithoutTheUsbLibraryStatusAndLogSaySo"});
    child.start();
    // Also false when the child could not be started or takes longer than 60 seconds; the exit
    // code would mean nothing then.
    ASSERT_TRUE(child.waitForFinished(60000));
    // Both streams are gathered so that a failure inside the child is readable in the parent's
    // report.
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone is not enough, because a run whose filter matches nothing can also end
    // with 0.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// Loading is tried first only to learn whether the machine has the library. It is unloaded again
// so that FormCreate goes through the load itself, which then has to ask the user nothing about
// the driver's version.
TEST_F(MainWindowCreation, WithTheUsbLibraryTheStatusNamesTheMissingVersionRecord) {
    if (engine::LoadLibUSB() != 0) GTEST_SKIP() << "no libusb-0.1 on this machine";
    engine::UnloadLibUSB();
    TFormMain form;
    form.FormCreate();
    EXPECT_EQ(mainWindow().LibUSBStatus, "Load LibUSB result = 0  Version: no version record");
    // No version record, so no USB_Lock notice.
    for (const auto& r : answers.records())
        EXPECT_EQ(r.message.text.find("LibUSB-driver version"), std::string::npos);
}

// One expected entry of DisplayMemory for a display type; type is the second index, after the
// trace.
struct MemCase {
    int type;
    double ypDiv;
    int ymult;
    double level;
    double pos;
    bool valid;
};

// Needs no window: the defaults go straight into the global main window state.
TEST(DisplayMemory, DefaultsForEveryTraceByDisplayType) {
    SetDisplayMemoryDefaults();
    // The rows marked invalid, types 1, 8 and 26, are zero throughout. Type 1 is the Smith chart,
    // which has no scale per division.
    const MemCase cases[] = {
        {0, 10, 0, 0, 10, true},   {1, 0, 0, 0, 0, false},     {2, 1, 0, 1, 0, true},
        {3, 0.1, 5, 0, 0, true},   {4, 0.1, 5, 0, 5, true},    {7, 36, 0, 0, 5, true},
        {8, 0, 0, 0, 0, false},    {9, 1e-5, 2, 0, 0, true},   {12, 1000, 1, 0, 0, true},
        {11, 100, 1, 0, 5, true},  {19, 1e-11, 1, 0, 0, true}, {15, 0.01, 1, 0, 0, true},
        {28, 0.01, 1, 0, 5, true}, {21, 10, 0, 0, 0, true},    {26, 0, 0, 0, 0, false},
        {24, 0.2, 5, 0, 0, true},  {25, 20, 0, -100, 0, true}, {30, 10, 0, 0, 10, true},
        {31, 1, 0, 0, 5, true},    {32, 1, -3, 0, 5, true},    {33, 100, 3, 0, 5, true},
    };
    // The first and last of the six traces, so a loop that misses either end is noticed.
    for (int trace : {1, 6}) {
        for (const MemCase& c : cases) {
            const TDisplayMem& d = mainWindow().DisplayMemory[trace][c.type];
            // The doubles are compared exactly, so a default reached by arithmetic could fail by
            // its last bit.
            EXPECT_EQ(d.YpDiv, c.ypDiv) << c.type;
            EXPECT_EQ(d.Ymult, c.ymult) << c.type;
            EXPECT_EQ(d.YrefLevel, c.level) << c.type;
            EXPECT_EQ(d.YRefPos, c.pos) << c.type;
            EXPECT_EQ(d.valid, c.valid) << c.type;
        }
    }
}

} // namespace

namespace {

// The sound devices among the capture devices of an in-process fake.
class SoundDevices : public MainWindowCreation {
protected:
    // Each test calls this before it checks the devices. A device's position in the list is its
    // index, and the fake stays owned here while the platform only holds its address.
    void UseDevices(std::vector<std::string> names) {
        std::vector<platform::FakeWaveDeviceSpec> specs;
        for (auto& n : names)
            specs.push_back({n});
        fake = std::make_unique<platform::FakeWaveInput>(specs);
        previous = platform::SetWaveInput(fake.get());
    }
    // The earlier wave input is put back while the fake still exists, and the operating system
    // goes back to unknown for later tests.
    void TearDown() override {
        platform::SetWaveInput(previous);
        osInfo().WindowsProduct = osUnknown;
        MainWindowCreation::TearDown();
    }
    std::unique_ptr<platform::FakeWaveInput> fake;
    platform::WaveInput* previous = nullptr;
};

// The main device is found by its full name at index 1. "Gone" matches nothing, so the auxiliary
// falls back to the first codec, which is index 1 again and not the second codec at 2.
TEST_F(SoundDevices, ChosenByNameWithoutTheLegacyMixer) {
    UseDevices({"Built-in Audio", "USB Audio CODEC ", "USB Audio CODEC  (2)"});
    osInfo().WindowsProduct = osWin7;
    InstrumentSettings& s = instrumentSettings();
    // The trailing space belongs to the device name and is part of the comparison.
    s.SoundDevice = "USB Audio CODEC ";
    s.AuxSoundDevice = "Gone";
    TFormMain form;
    form.CheckSoundDevices();
    EXPECT_EQ(mainWindow().SoundDeviceIndex, 1);
    EXPECT_EQ(mainWindow().AuxSoundDeviceIndex, 1); // the first codec for the auxiliary
}

// Needs both the old system and MixerOn. Only the missing main device is replaced, by "Line In" at
// index 0; the auxiliary still exists and is found at index 1.
TEST_F(SoundDevices, LegacyMixerReplacesAVanishedDeviceByTheFirst) {
    UseDevices({"Line In", "USB Audio CODEC "});
    osInfo().WindowsProduct = osWinXP;
    InstrumentSettings& s = instrumentSettings();
    s.MixerOn = true;
    // Set beforehand so that the check below sees CheckSoundDevices take it back when the
    // configured device has vanished.
    s.IniComplete = true;
    s.SoundDevice = "Vanished";
    s.AuxSoundDevice = "USB Audio CODEC ";
    TFormMain form;
    form.CheckSoundDevices();
    EXPECT_FALSE(s.IniComplete);
    EXPECT_EQ(s.SoundDevice, "Line In");
    EXPECT_EQ(mainWindow().AuxSoundDeviceIndex, 1);
}

// With an empty list there is no first device to fall back on, so the user gets a message in its
// place.
TEST_F(SoundDevices, LegacyMixerWithoutDevicesSaysSo) {
    UseDevices({});
    osInfo().WindowsProduct = osWinXP;
    instrumentSettings().MixerOn = true;
    TFormMain form;
    form.CheckSoundDevices();
    EXPECT_EQ(form.StatusText(), "ERROR: no sound device found!");
}

} // namespace

namespace {

// The menu and its items exist as soon as the form is constructed; FormCreate is not needed for
// them.
TEST_F(MainWindowCreation, ExportDataMenuRunsTheTouchstoneExports) {
    TFormMain form;
    QMenu* exportData = form.findChild<QMenu*>("ExportData1");
    ASSERT_NE(exportData, nullptr);
    // Every export of the table is an item of the menu, found by its name.
    for (const char* name : {"RealImag2", "MagcPhase1", "dBcontPhase12", "RealImag7", "dBPhase2"})
        EXPECT_NE(form.findChild<QAction*>(name), nullptr) << name;
    QAction* db2 = form.findChild<QAction*>("DBPhase1");
    ASSERT_NE(db2, nullptr);
    EXPECT_EQ(db2->shortcut(), QKeySequence(QStringLiteral("Shift+Ctrl+2")));
    EXPECT_EQ(db2->text(), QStringLiteral("dB-Phase"));
    // With a grid but no measured data an s1p export says so in the status bar, asks nothing.
    engine::measurement() = engine::MeasurementData{};
    // The grid has three points but DataSpaces stays empty after the reset, so the export gets as
    // far as finding no data.
    engine::measurement().NPoints = 3;
    engine::measurement().Freq = {1e6, 2e6, 3e6};
    // The export reaches the window through these two registrations. Both are cleared after the
    // trigger, because the form is a local and would leave dangling pointers behind.
    forms().FormMain = &form;
    engine::SetSweepWindow(&form);
    form.findChild<QAction*>("RealImag2")->trigger();
    engine::SetSweepWindow(nullptr);
    forms().FormMain = nullptr;
    EXPECT_EQ(form.StatusBar1->currentMessage(), QStringLiteral("Nothing to export!"));
    // The scripted prompt records each question put to the user, so an empty record shows that no
    // file name was asked for.
    EXPECT_EQ(answers.records().size(), 0u);
}

} // namespace
