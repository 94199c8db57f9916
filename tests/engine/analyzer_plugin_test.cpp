// Plug-in analyzers: the binding of a library (result codes, the record the program prepares),
// the messages a plug-in posts, the listing and choice of plug-ins, the state copies of their
// files and the conversion of the points a sweep delivers.
#include "calibration/cal_data.h"
#include "core/file_utils.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "engine/analyzer_plugin.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/plugin_management.h"
#include "engine/sweep_grid.h"
#include "platform/window_message.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::analyzerPlugin;
using engine::pluginManagement;
namespace rec = engine::plugin_record;

// The kind picks the folder, while the file name is the same for each kind, so Install has to give
// the copies names of their own.
std::string Fake(const char* kind) {
    return std::string(ZELK_BUILD_DIR) + "/fakes/" + kind + "/fakevna.so";
}

// The loaded fake's own entries (it stays loaded while the test holds the handle).
struct FakeAccess {
    // RTLD_NOLOAD never brings the library in: the handle is null unless the library is already in
    // memory. A handle that is obtained counts as one more reference, so the library cannot leave
    // memory while this object lives.
    explicit FakeAccess(const std::string& path)
        : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    // Gives back just the reference taken in the constructor; the program's own reference is
    // untouched.
    ~FakeAccess() {
        if (handle) dlclose(handle);
    }
    // Reads a counter by name through the fake's exported entry. A missing entry gives -100, a
    // value no test expects, so it cannot pass for a count.
    int count(const char* what) const {
        auto f = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "fake_analyzer_count"));
        return f ? f(what) : -100;
    }
    // Steers the fake, for example "progress" or "sweep_result". A missing entry is passed over
    // silently, unlike in count, which reports -100.
    void set(const char* what, int value) const {
        auto f = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle, "fake_analyzer_set"));
        if (f) f(what, value);
    }
    // Makes the library itself post the message, so the path from plug-in to window is exercised
    // and not just the program's side of it.
    int post(uint32_t msg) const {
        auto f = reinterpret_cast<int (*)(uint32_t)>(dlsym(handle, "fake_analyzer_post"));
        return f ? f(msg) : -100;
    }
    void* handle;
};

// The temporary access takes a reference and drops it on return, so asking does not keep the
// library loaded. Another FakeAccess alive on the same path would make the answer true even after
// the program has unloaded it.
bool Resident(const std::string& path) {
    FakeAccess a(path);
    return a.handle != nullptr;
}

// Receives the window messages posted to it.
class MessageSink : public QObject {
public:
    std::vector<unsigned> received;
    // The type check must come first, as it is what makes the cast valid. Only the message number
    // is kept; returning true marks the event as handled, and other events go on to QObject.
    bool event(QEvent* e) override {
        if (e->type() == platform::WindowMessageEvent::eventType()) {
            received.push_back(static_cast<platform::WindowMessageEvent*>(e)->msg());
            return true;
        }
        return QObject::event(e);
    }
};

// Gives each plug-in test a fresh program folder and default program-wide state. The binding, the
// plug-in list, the settings, the measurement and the calibration are reached through global
// accessors, so without the reset one test's values would carry over into the next.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The returned path is used by plain concatenation here and in the tests, so it has to end
        // with a separator.
        home = testenv::UseFreshProgramFolder();
        engine::UnloadAnalyzerDLL(false);
        pluginManagement() = engine::PluginManagement{};
        core::instrumentSettings() = core::InstrumentSettings{};
        engine::measurement() = engine::MeasurementData{};
        calibration::cal() = calibration::CalibrationData{};
        // Loading a plug-in for use writes this window's handle into the record, so the window has
        // to be registered before any test loads one.
        engine::SetCaptureMainWindow(&window);
        fs::create_directories(home + "dll_devices");
    }
    // The fixture's members are destroyed after TearDown, so the plug-in is unloaded while the
    // window still exists, and the global pointer to the window is cleared before it would dangle.
    void TearDown() override {
        engine::UnloadAnalyzerDLL(false);
        engine::SetCaptureMainWindow(nullptr);
        core::SetPluginKindLookup(nullptr);
    }
    // Copies a fake into the plug-in folder as stem.so and returns its path.
    std::string Install(const char* kind, const std::string& stem) {
        // Each stem gets a file of its own. The loader tells libraries apart by file, so two
        // copies of the same fake can be loaded side by side with separate counters.
        const std::string to = home + "dll_devices/" + stem + ".so";
        fs::copy_file(Fake(kind), to, fs::copy_options::overwrite_existing);
        return to;
    }
    std::string home;
    MessageSink window;
};

// ---- binding ----------------------------------------------------------------------------

TEST_F(PluginTest, BindingResultsAndWhatEachLeavesLoaded) {
    struct Case {
        const char* kind;
        int result;
    } cases[] = {{"full", 0}, {"nosweep", -2}, {"noinfo", -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = Install(c.kind, std::string("b_") + c.kind);
        // The second argument true asks for a load for listing: the library is bound and its
        // information text read, but Loaded stays false.
        EXPECT_EQ(engine::LoadAnalyzerDLL(path, true), c.result);
        EXPECT_FALSE(analyzerPlugin().Loaded);
        // A failed binding has to release the library itself, since no unload has been called at
        // this point.
        EXPECT_EQ(analyzerPlugin().Library.IsLoaded(), c.result == 0);
        EXPECT_EQ(Resident(path), c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(analyzerPlugin().InfoText, "FakeVNA");
            // Held across the unload below so that the counters can still be read after the
            // program has let go. It ends with this block, which lets the residence check after it
            // see the real unload.
            FakeAccess fake(path);
            EXPECT_EQ(fake.count("info_arg"), 1);
            engine::UnloadAnalyzerDLL(true);
            // Listing neither initialises nor closes the plug-in.
            EXPECT_EQ(fake.count("init"), 0);
            EXPECT_EQ(fake.count("close"), 0);
        }
        EXPECT_FALSE(Resident(path));
    }
    // A file that does not exist has a result of its own, apart from the codes for libraries that
    // open but do not bind.
    EXPECT_EQ(engine::LoadAnalyzerDLL(home + "dll_devices/none.so", true), -1);
    EXPECT_FALSE(analyzerPlugin().Library.IsLoaded());
    // An unload with nothing loaded calls nothing.
    engine::UnloadAnalyzerDLL(false);
}

TEST_F(PluginTest, LoadForUsePreparesTheRecordAndUnloadCloses) {
    const std::string path = Install("full", "mydev");
    ASSERT_EQ(engine::LoadAnalyzerDLL(path, false), 0);
    const engine::AnalyzerPluginBinding& b = analyzerPlugin();
    ASSERT_TRUE(b.Loaded);
    ASSERT_NE(b.AnalyzerDLLRecord, nullptr);
    // The record holds the handle as a 32-bit integer that is read back signed, hence the cast
    // before comparing.
    EXPECT_EQ(static_cast<uint32_t>(engine::PluginRecordInt(rec::WindowHandle)),
              platform::WindowHandleOf(&window));
    // Without this check, two zero handles would satisfy the comparison above.
    EXPECT_NE(platform::WindowHandleOf(&window), 0u);
    EXPECT_EQ(engine::PluginRecordInt(rec::FirstMessage), 1024);
    EXPECT_EQ(engine::PluginRecordInt(rec::SecondMessage), 1032);
    EXPECT_EQ(b.DeviceText, "Fake device 1.0");
    {
        // The block limits the life of this access. If its reference were still held at the
        // unload, the library would stay resident and the check after it would fail.
        FakeAccess fake(path);
        EXPECT_EQ(fake.count("init"), 1);
        // The plug-in posts through the program's exported PostMessage to the record's window.
        EXPECT_EQ(fake.post(1032), 1);
        // Posting only queues the event. This delivers it without running an event loop; until
        // then the window has received nothing.
        QCoreApplication::sendPostedEvents(&window);
        EXPECT_EQ(window.received, std::vector<unsigned>{1032});
    }
    engine::UnloadAnalyzerDLL(false);
    EXPECT_FALSE(Resident(path));
    // The fake's counters went with it; a reload starts afresh and closes once per use.
    ASSERT_EQ(engine::LoadAnalyzerDLL(path, false), 0);
    // Had the library stayed in memory, the close from the first use would still be counted here.
    // Zero shows that its data was loaded anew.
    FakeAccess again(path);
    EXPECT_EQ(again.count("close"), 0);
}

TEST(PluginPostMessage, UnknownHandleGivesZero) {
    EXPECT_EQ(PostMessage(0x7FFFFFF0u, 1024, 0, 0), 0);
    // On the heap so that it can be destroyed in mid-test while its handle number is kept.
    auto* sink = new MessageSink;
    const uint32_t h = platform::WindowHandleOf(sink);
    // Asking twice gives the same handle, so a number already handed to a plug-in stays good for
    // the object's life.
    EXPECT_EQ(platform::WindowHandleOf(sink), h);
    EXPECT_EQ(PostMessage(h, 1024, 0, 0), 1);
    delete sink;
    // The handle is forgotten with its object, so a late post is refused with 0 and does not reach
    // a deleted window.
    EXPECT_EQ(PostMessage(h, 1024, 0, 0), 0);
}

TEST(PluginRecord, TextsAndNumbersStayInsideTheirFields) {
    // Filled with a non-zero byte so that no text ends by chance at an empty byte.
    std::vector<uint8_t> r(rec::Size, 'x');
    r[rec::StatusText] = 'o';
    r[rec::StatusText + 1] = 'k';
    r[rec::StatusText + 2] = 0;
    // The last argument is the offset of the field's final byte, itself included, which is why the
    // full length below is last - first + 1.
    EXPECT_EQ(engine::RecordText(r.data(), rec::StatusText, rec::StatusTextLast), "ok");
    // Without a terminator the text ends with its field.
    EXPECT_EQ(engine::RecordText(r.data(), rec::DeviceText, rec::DeviceTextLast).size(),
              static_cast<size_t>(rec::DeviceTextLast - rec::DeviceText + 1));
    engine::WriteRecordInt(r.data(), rec::FixedPoints, 401);
    EXPECT_EQ(engine::RecordInt(r.data(), rec::FixedPoints), 401);
    const double f = 3.5e9;
    // Copied bytewise, as nothing guarantees that the field's offset is aligned for a double.
    std::memcpy(r.data() + rec::FMax, &f, 8);
    EXPECT_EQ(engine::RecordDouble(r.data(), rec::FMax), 3.5e9);
    // Outside the record: nothing read, nothing written.
    EXPECT_EQ(engine::RecordInt(r.data(), rec::Size - 2), 0);
    engine::WriteRecordInt(r.data(), rec::Size - 2, 7);
    // The write is refused as a whole: even the two bytes that lie inside the record keep their
    // filling.
    EXPECT_EQ(r[rec::Size - 2], 'x');
    EXPECT_EQ(engine::RecordByte(nullptr, rec::RangeMode), 0);
}

// ---- listing and choice -----------------------------------------------------------------

TEST_F(PluginTest, ListingKeepsCompleteLibrariesInNameOrderAndStartUpClampsTheKind) {
    // Installed in reverse name order, so the order found below must come from the listing.
    Install("full", "zeta");
    Install("full", "alpha");
    Install("nosweep", "broken");
    Install("noinfo", "noinfo");
    testenv::WriteFile(home + "dll_devices/readme.txt", "not a library");
    // Five files lie in the folder, but the two incomplete fakes and the text file are dropped,
    // which leaves two.
    EXPECT_EQ(engine::ScanDLLDevices(1), 2);
    const auto& list = pluginManagement().DLLDevices;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(core::FileNameOnly(list[0].Path), "alpha.so");
    EXPECT_EQ(core::FileNameOnly(list[1].Path), "zeta.so");
    EXPECT_EQ(engine::PluginInfoName(list[0].Info), "FakeVNA");
    EXPECT_TRUE(pluginManagement().DLLDevicesFound);
    EXPECT_FALSE(analyzerPlugin().Library.IsLoaded());

    // List entry i has kind -2 - i, so two entries allow -2 and -3. The stored -5 would be entry
    // 3, and it is clamped to the last one, -3, which is zeta.
    core::instrumentSettings().InstrumentKind = -5;
    engine::SelectDLLDevice();
    EXPECT_EQ(core::instrumentSettings().InstrumentKind, -3);
    EXPECT_TRUE(analyzerPlugin().Loaded);
    EXPECT_EQ(engine::DLLDeviceBaseName(), "zeta");
    // The settings store the name with a .dll ending although the file loaded is zeta.so.
    EXPECT_EQ(core::instrumentSettings().PluginFileName, "zeta.dll");

    // Choosing the chosen one does nothing; the other one loads in its place.
    engine::DLLDeviceMenuClick(1);
    // This reference keeps zeta in memory after the program switches to alpha, so that its close
    // count can still be read.
    FakeAccess zeta(list[1].Path);
    EXPECT_EQ(zeta.count("init"), 1);
    engine::DLLDeviceMenuClick(0);
    EXPECT_EQ(core::instrumentSettings().InstrumentKind, -2);
    EXPECT_EQ(engine::DLLDeviceBaseName(), "alpha");
    EXPECT_EQ(zeta.count("close"), 1);
}

// In name order alpha is entry 0 and mydev entry 1, which gives the kinds -2 and -3 expected
// below.
TEST_F(PluginTest, StoredModuleNamesGiveTheKindOrTheOwnInstrument) {
    Install("full", "alpha");
    Install("full", "mydev");
    engine::ScanDLLDevices(1);
    // Records the messages so the test can read them; the scope puts it in place until the test
    // ends.
    core::ScriptedPrompt prompt;
    core::ScopedPrompt scope(prompt);
    EXPECT_EQ(engine::FindDLLDeviceByModule("mydev.dll"), -3);
    // The match ignores case and the ending: ALPHA.DLL finds alpha.so.
    EXPECT_EQ(engine::FindDLLDeviceByModule("ALPHA.DLL"), -2);
    EXPECT_TRUE(prompt.records().empty());
    // An unknown module falls back to kind 3 and produces exactly one message, whereas the matches
    // above are silent.
    EXPECT_EQ(engine::FindDLLDeviceByModule("x.dll"), 3);
    ASSERT_EQ(prompt.records().size(), 1u);
    EXPECT_EQ(prompt.records()[0].message.text,
              "Module \"x.dll\" does not exist. Switching to ZELK mode");
}

// ---- state copies -----------------------------------------------------------------------

TEST(PluginStateCopies, StripPrefixSuffix) {
    // An empty middle means that the name does not fit. The suffix must close the name at its
    // first occurrence, so a doubled suffix is refused, while dots inside the middle are allowed.
    struct Case {
        const char *prefix, *suffix, *s, *middle;
    } cases[] = {
        {"bench.", ".bck_dll_cal", "bench.mydev.bck_dll_cal", "mydev"},
        {"bench.", ".bck_dll_cal", "bench.v2.mydev.bck_dll_cal", "v2.mydev"},
        {"bench.", ".bck_dll_cal", "benchmydev.bck_dll_cal", ""},
        {"bench.", ".bck_dll_cal", "bench.mydev.bck_dll_cal.old", ""},
        {"bench.", ".bck_dll_cal", "bench.a.bck_dll_cal.bck_dll_cal", ""},
        {"bench.", ".bck_dll_cal", "bench.", ""},
        {"bench.", "", "bench.x", ""}, // an empty suffix is found at the start
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::StripPrefixSuffix(c.prefix, c.suffix, c.s), c.middle) << c.s;
}

TEST_F(PluginTest, StateCopiesGoBesideTheStateAndComeBackOnlyForThatStateAndListedStems) {
    Install("full", "mydev");
    engine::ScanDLLDevices(1);
    testenv::WriteFile(home + "mydev.cal", "cal 1");
    testenv::WriteFile(home + "mydev.ini", "ini 1");
    // Stands for a file that a restore must leave alone: ZELK is not the stem of a listed plug-in.
    testenv::WriteFile(home + "ZELK.cal", "own");
    fs::create_directories(home + "states");
    // The state's name without its ending becomes the prefix: bench.sta and mydev give
    // bench.mydev.bck_dll_cal in the state's folder.
    engine::SaveDLLDeviceState(home + "states/bench.sta");
    EXPECT_EQ(testenv::ReadFile(home + "states/bench.mydev.bck_dll_cal"), "cal 1");
    EXPECT_EQ(testenv::ReadFile(home + "states/bench.mydev.bck_dll_ini"), "ini 1");

    // The live files are changed so that a restore shows in their contents.
    testenv::WriteFile(home + "mydev.cal", "cal 2");
    testenv::WriteFile(home + "mydev.ini", "ini 2");
    testenv::WriteFile(home + "states/bench.ZELK.bck_dll_cal", "foreign");
    // Read as a copy of bench, this name would yield the stem v2.mydev. No such plug-in is listed,
    // so nothing may be written for it.
    testenv::WriteFile(home + "states/bench.v2.mydev.bck_dll_cal", "other state");
    engine::LoadDLLDeviceState(home + "states/bench.sta", false);
    EXPECT_EQ(testenv::ReadFile(home + "mydev.cal"), "cal 1");
    EXPECT_EQ(testenv::ReadFile(home + "mydev.ini"), "ini 2"); // only when reselecting
    EXPECT_EQ(testenv::ReadFile(home + "ZELK.cal"), "own");
    EXPECT_FALSE(testenv::FileExists(home + "v2.mydev.cal"));
    engine::LoadDLLDeviceState(home + "states/bench.sta", true);
    EXPECT_EQ(testenv::ReadFile(home + "mydev.ini"), "ini 1");
}

// ---- sweeps -----------------------------------------------------------------------------

class PluginSweepTest : public PluginTest {
protected:
    // The base set-up must run first, as it clears the list and the settings filled here. With one
    // plug-in installed, kind -2 selects it, and loading it for use provides the record that the
    // tests edit.
    void SetUp() override {
        PluginTest::SetUp();
        path = Install("full", "mydev");
        engine::ScanDLLDevices(1);
        core::instrumentSettings().InstrumentKind = -2;
        engine::SelectDLLDevice();
        ASSERT_TRUE(analyzerPlugin().Loaded);
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = 4;
        m.Freq = {1e6, 2e6, 3e6, 4e6};
        for (auto& r : m.RawData)
            r.assign(4, {});
        fake = std::make_unique<FakeAccess>(path);
    }
    // The buffer that a plug-in fills during a sweep; the tests write to it in its place. They ask
    // for the pointer anew after starting a sweep, because a reallocation would invalidate one
    // kept from before.
    core::TComplex* Data() { return pluginManagement().DLLSweepData.data(); }
    std::string path;
    std::unique_ptr<FakeAccess> fake;
};

TEST_F(PluginSweepTest, SweepHandsOverTheGridAndConvertsOnlyCompletedPoints) {
    // Mask 3 asks for both reflection and transmission, as the two flags below confirm.
    ASSERT_TRUE(engine::StartDLLDeviceSweep(3));
    EXPECT_EQ(fake->count("mask"), 3);
    EXPECT_EQ(fake->count("points"), 4);
    EXPECT_EQ(fake->count("type"), 1);
    EXPECT_TRUE(pluginManagement().DLLHasReflection);
    EXPECT_TRUE(pluginManagement().DLLHasTransmission);
    for (int p = 0; p < 4; ++p) {
        // The buffer holds one block per quantity: reflection at 0 to 3, then transmission at 4 to
        // 7 for the four points. All of it is filled at once, so progress alone decides what may
        // be converted.
        Data()[p] = {0.1 * p, 1};
        Data()[4 + p] = {2, 0.5 * p};
    }
    engine::MeasurementData& m = engine::measurement();
    // Nothing complete yet.
    fake->set("progress", -1);
    EXPECT_FALSE(engine::AnalyzeDLLDevicePoints());
    EXPECT_EQ(pluginManagement().DLLPointsAnalyzed, 0);
    EXPECT_EQ(m.RawData[1][0], (core::TComplex{}));
    // Progress is the index of the last completed point, so 1 means that points 0 and 1 are ready
    // and the analyzed count becomes 2.
    fake->set("progress", 1);
    EXPECT_FALSE(engine::AnalyzeDLLDevicePoints());
    EXPECT_EQ(pluginManagement().DLLPointsAnalyzed, 2);
    EXPECT_EQ(m.CurrentPoint, 2);
    EXPECT_EQ(m.RawData[1][1], (core::TComplex{0.1, 1}));
    EXPECT_EQ(m.RawData[0][1], (core::TComplex{2, 0.5}));
    // Point 2 already has data in the buffer but is not yet complete, so it must stay zero.
    EXPECT_EQ(m.RawData[1][2], (core::TComplex{}));
    fake->set("progress", 3);
    EXPECT_TRUE(engine::AnalyzeDLLDevicePoints());
    // INT_MAX replaces the count once the last point is converted and marks the sweep as finished.
    EXPECT_EQ(pluginManagement().DLLPointsAnalyzed, INT_MAX);
    // Repeats the product that filled the buffer, since the comparison is exact and 0.1 * 3 is not
    // the same double as 0.3.
    EXPECT_EQ(m.RawData[1][3], (core::TComplex{0.1 * 3, 1}));
    EXPECT_EQ(m.RawData[0][3], (core::TComplex{2, 1.5}));

    // A plug-in that cannot sweep answers 0.
    fake->set("sweep_result", 0);
    EXPECT_FALSE(engine::StartDLLDeviceSweep(3));
    // Stopping answers 1 even though the start just before was refused.
    EXPECT_EQ(engine::StopDLLDeviceSweep(), 1);
    EXPECT_EQ(pluginManagement().DLLPointsAnalyzed, INT_MAX);
}

TEST(PluginRawWaves, RatiosOfEachDirection) {
    // Blocks: A = 3, B = 0, Rf = 5, Rr = 1; one point.
    const core::TComplex data[6] = {{6, 0}, {2, 0}, {99, 0}, {4, 0}, {99, 0}, {8, 0}};
    // A value lies at block * points + point, so with one point the block number is the index: A =
    // 4, B = 6, Rf = 8, Rr = 2. The 99s fill the two unused blocks and would spoil a ratio that
    // read them.
    engine::RawWaveBlocks blocks{3, 0, 5, 1};
    core::TComplex refl, trans;
    ASSERT_TRUE(engine::RawWaveRatios(data, 1, 0, blocks, true, refl, trans));
    EXPECT_EQ(refl, (core::TComplex{6.0 / 8, 0}));  // B / Rf
    EXPECT_EQ(trans, (core::TComplex{4.0 / 8, 0})); // A / Rf
    // In the reverse direction A and B change roles: A now gives the reflection and B the
    // transmission, both over Rr.
    ASSERT_TRUE(engine::RawWaveRatios(data, 1, 0, blocks, false, refl, trans));
    EXPECT_EQ(refl, (core::TComplex{4.0 / 2, 0}));  // A / Rr
    EXPECT_EQ(trans, (core::TComplex{6.0 / 2, 0})); // B / Rr
    for (int bad : {-1, 6}) {
        engine::RawWaveBlocks b = blocks;
        // The forward ratios do not use this block, yet an invalid number still refuses them: all
        // four are checked, whichever direction is asked for.
        b.RefReverse = bad;
        EXPECT_FALSE(engine::RawWaveRatios(data, 1, 0, b, true, refl, trans));
    }
}

TEST_F(PluginSweepTest, InvalidRawWaveBlocksConvertNothing) {
    uint8_t* r = analyzerPlugin().AnalyzerDLLRecord;
    // Mode 2 makes the conversion take the buffer as raw wave blocks, placed by the four numbers
    // written next.
    r[rec::DirectionMode] = 2;
    engine::WriteRecordInt(r, rec::WaveA, 0);
    engine::WriteRecordInt(r, rec::WaveB, 1);
    // Valid blocks are 0 to 5, so this one number makes the whole set invalid.
    engine::WriteRecordInt(r, rec::RefForward, 7);
    engine::WriteRecordInt(r, rec::RefReverse, 3);
    ASSERT_TRUE(engine::StartDLLDeviceSweep(1));
    // Six blocks of four points. Filled with ones, any ratio formed by mistake would be non-zero
    // and show up in the check below.
    for (int i = 0; i < 24; ++i)
        Data()[i] = {1, 1};
    fake->set("progress", 3);
    // The sweep still counts as complete, so invalid blocks do not leave it waiting for ever.
    EXPECT_TRUE(engine::AnalyzeDLLDevicePoints());
    EXPECT_EQ(engine::measurement().RawData[1][0], (core::TComplex{}));
    r[rec::DirectionMode] = 0;
}

// The main window's zoom as the fixed range meets it: the point count when zoom mode was left
// unzoomed, and whether the zoomed range was kept as the sweep range.
class ZoomRecorder : public engine::SweepWindow {
public:
    std::vector<int> unzoomedAt;
    int keptZooms = 0;
    // Notes the point count at the moment of the call, which tells whether the zoom was left
    // before or after the count changed.
    void Unzoom() override { unzoomedAt.push_back(engine::measurement().NPoints); }
    // Adds 1 only if no Unzoom came before, the case in which the zoomed range would be kept as
    // the sweep range.
    void LeaveZoomMode() override { keptZooms += unzoomedAt.empty(); }
};

TEST_F(PluginSweepTest, FixedRangeIsAdoptedOnlyWithAValidPointCount) {
    ZoomRecorder window;
    // A local object is registered in global state here, so the pointer has to be cleared before
    // the test returns.
    engine::sweepGrid().Window = &window;
    uint8_t* r = analyzerPlugin().AnalyzerDLLRecord;
    const double fmin = 1e6, fmax = 3e6;
    std::memcpy(r + rec::FMin, &fmin, 8);
    std::memcpy(r + rec::FMax, &fmax, 8);
    engine::MeasurementData& m = engine::measurement();
    m.SweepType = 2;
    // With no points the range is not adopted at all: count, sweep type and zoom stay as they
    // were, although the record's frequencies are valid.
    engine::WriteRecordInt(r, rec::FixedPoints, 0);
    engine::ApplyDLLDeviceRange();
    EXPECT_EQ(m.NPoints, 4);
    EXPECT_EQ(m.SweepType, 2);
    EXPECT_TRUE(window.unzoomedAt.empty());
    engine::WriteRecordInt(r, rec::FixedPoints, 3);
    engine::ApplyDLLDeviceRange();
    EXPECT_EQ(m.NPoints, 3);
    EXPECT_EQ(m.SweepType, 1);
    EXPECT_EQ(m.FStart, 1e6);
    EXPECT_EQ(m.FStop, 3e6);
    ASSERT_EQ(m.Freq.size(), 3u);
    // Three points from 1 to 3 MHz are 1 MHz apart, so the middle one falls on 2 MHz.
    EXPECT_DOUBLE_EQ(m.Freq[1], 2e6);
    // Zoom is left unzoomed before the count changes, never keeping the zoomed range; the
    // same count again leaves the zoom alone.
    EXPECT_EQ(window.unzoomedAt, std::vector<int>{4});
    EXPECT_EQ(window.keptZooms, 0);
    engine::ApplyDLLDeviceRange();
    EXPECT_EQ(window.unzoomedAt.size(), 1u);
    engine::sweepGrid().Window = nullptr;
}

TEST_F(PluginSweepTest, OnlyAPluginInUseWithRangeModeTwoFixesTheSweep) {
    uint8_t* r = analyzerPlugin().AnalyzerDLLRecord;
    core::InstrumentSettings& s = core::instrumentSettings();
    struct Case {
        int kind;
        uint8_t mode;
        bool fixed;
    };
    // Mode 2 counts only together with a plug-in kind, -2 or lower; kinds -1 and 3 fix nothing
    // even though the record says 2.
    for (const Case& c : {Case{-2, 2, true}, Case{-2, 1, false}, Case{-2, 0, false},
                          Case{-1, 2, false}, Case{3, 2, false}}) {
        s.InstrumentKind = c.kind;
        r[rec::RangeMode] = c.mode;
        EXPECT_EQ(engine::DLLDeviceFixedSweep(), c.fixed) << c.kind << " " << int(c.mode);
    }
    s.InstrumentKind = -2;
    // The record goes with the plug-in, so r must not be used after this line.
    engine::UnloadAnalyzerDLL(false);
    EXPECT_FALSE(engine::DLLDeviceFixedSweep()); // no record: nothing is fixed
}

} // namespace
