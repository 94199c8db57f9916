// The remote-control window driven the way a controlling program drives it: commands as
// frames on its socket, replies on the controller's own socket (or, without a callback window,
// on the command connection). Covers the command table, the replies and their timing, the
// file-name commands, the one-port writer, scripts and the program's end.
#include "app/form_main.h"
#include "app/forms.h"
#include "app/remote_control.h"
#include "app/script_files.h"
#include "calibration/cal_data.h"
#include "calibration/master_cal.h"
#include "calibration/services.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "core/prompt.h"
#include "core/settings_session.h"
#include "display/dialogs.h"
#include "display/frequency_axis_dialog.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_identification.h"
#include "platform/remote_socket.h"
#include "setup/dialogs.h"
#include "setup/sweep_settings_dialog.h"
#include "tests/engine/sim_fixture.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using platform::RemoteFrame;

namespace {

// The remote-control window with the program's end replaced by a record of it.
class TestFormRC : public TFormRC {
public:
    // The count tells whether, and how often, the window asked for the program's end. closeResult
    // is the answer it gets; false plays a main window that refuses to close.
    int closeCalls = 0;
    bool closeResult = true;

protected:
    // Nothing is really closed, so the test process lives on and the window's behaviour after the
    // request can be observed.
    bool CloseMainWindow() override {
        ++closeCalls;
        return closeResult;
    }
};

// A controlling program: its own window for replies, and a connection to the remote-control
// window for commands.
class Controller {
public:
    // The own socket listens before any command can be sent, so a reply has somewhere to arrive.
    // Failures do not throw: the descriptor stays negative, and ready() has to be asked before
    // use.
    Controller(const std::string& folder, platform::WindowHandle target) : folder_(folder) {
        std::string error;
        handle = platform::NewWindowHandle();
        listenFd_ = platform::ListenWindowSocket(folder, handle, error);
        cmdFd_ = platform::ConnectWindowSocket(folder, target, error);
    }
    // The controller owns the accepted connections as well as its two sockets. Negative
    // descriptors, left by a failed constructor, are skipped.
    ~Controller() {
        for (int fd : peers_)
            ::close(fd);
        if (cmdFd_ >= 0) ::close(cmdFd_);
        if (listenFd_ >= 0) ::close(listenFd_);
    }
    bool ready() const { return listenFd_ >= 0 && cmdFd_ >= 0; }

    // The frame only goes into the socket. The program handles it when its event loop next runs,
    // which in these tests happens inside reply() or drain().
    void send(uint32_t command, uint32_t parameter) {
        platform::WriteFrame(cmdFd_, RemoteFrame{WM_RC_COMMAND, command, parameter});
    }

    // Lets the program run until a reply has come (or the rounds are used up).
    std::optional<RemoteFrame> reply(int rounds = 300) {
        for (int i = 0; i < rounds; ++i) {
            // Collecting before running events returns a reply that is already there without
            // letting the program go further. One frame is handed out per call; later ones stay
            // queued for the next reply() or drain().
            collect();
            if (!frames_.empty()) {
                RemoteFrame f = frames_.front();
                frames_.erase(frames_.begin());
                return f;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return std::nullopt;
    }
    // Lets the program run a while and returns every reply that came.
    std::vector<RemoteFrame> drain(int rounds = 30) {
        // All rounds are run even after a frame has come. This is what lets a test conclude that a
        // command gave no reply, or no second one.
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            collect();
        }
        std::vector<RemoteFrame> out;
        // The swap leaves the queue empty, so the next check starts without old replies.
        out.swap(frames_);
        return out;
    }
    // The result is the oldest queued frame, not one matched to this command. A reply left over
    // from an earlier send() would be taken for the answer, so such tests drain first.
    std::optional<RemoteFrame> command(uint32_t c, uint32_t p) {
        send(c, p);
        return reply();
    }

    platform::WindowHandle handle = 0;

private:
    void collect() {
        int fd;
        // The loop takes each waiting connection and ends at the first negative result. Every
        // connection gets a reader of its own at the same index, because a frame may arrive in
        // pieces that must not mix with another connection's bytes.
        while ((fd = platform::AcceptConnection(listenFd_)) >= 0) {
            peers_.push_back(fd);
            readers_.emplace_back();
        }
        for (size_t i = 0; i < peers_.size(); ++i)
            platform::ReadAvailable(peers_[i], readers_[i]);
        // Without a callback window the program answers on the command connection, so that one is
        // read too, and callers need not know which way a reply came.
        platform::ReadAvailable(cmdFd_, cmdReader_);
        RemoteFrame f;
        // Order is kept within a connection only; frames from the callback side are queued ahead
        // of those from the command connection.
        for (auto& r : readers_)
            while (r.next(f))
                frames_.push_back(f);
        while (cmdReader_.next(f))
            frames_.push_back(f);
    }

    std::string folder_;
    int listenFd_ = -1;
    int cmdFd_ = -1;
    std::vector<int> peers_;
    std::vector<platform::FrameReader> readers_;
    platform::FrameReader cmdReader_;
    std::vector<RemoteFrame> frames_;
};

// The number differs from 0x400, the message used without a callback, so a reply carrying it shows
// that the controller's own message number was taken.
constexpr uint16_t kReplyMsg = 0x4321;

// The expected answer to a finished step. The status is packed by the program's own
// StepReplyWParam, so the tests compare statuses and do not fix the packing themselves.
RemoteFrame Step(int status) {
    return {kReplyMsg, StepReplyWParam(status), 0};
}

class RemoteControl : public ::testing::Test {
protected:
    // The order matters: the runtime folder has to be set before the window listens, and the
    // window has to listen before the controller can connect to its handle. The callback comes
    // last because it needs the controller's handle.
    void SetUp() override {
        home = testenv::UseFreshProgramFolder();
        runtime = testenv::MakeTempFolder() + "run";
        ::setenv("ZELK_RUNTIME_DIR", runtime.c_str(), 1);
        // The remote-control state is process-wide, so file names and exit status left by an
        // earlier test are replaced by their initial values.
        remoteControl() = RemoteControlState{};
        ProgramState& p = program();
        p.RemoteMode = true;
        p.ScriptMode = false;
        p.ScriptFileName.clear();
        p.SilentOption = p.DebugOption = false;
        p.RemoteStatus = 0;
        // Without power levels a transmit-level command sends nothing to an instrument, which
        // these tests do not have.
        engine::identification().PowerLevelsAvailable = false;
        form = std::make_unique<TestFormRC>();
        form->FormCreate();
        ASSERT_TRUE(form->StartListening());
        ctl = std::make_unique<Controller>(runtime, form->Handle());
        ASSERT_TRUE(ctl->ready());
        p.CallbackOn = true;
        p.CallbackWnd = ctl->handle;
        p.CallbackMsg = kReplyMsg;
    }
    // Controller and window go before the runtime folder's variable is removed and the callback is
    // cleared, so neither outlives the settings it was made with.
    void TearDown() override {
        ctl.reset();
        form.reset();
        ::unsetenv("ZELK_RUNTIME_DIR");
        ProgramState& p = program();
        p.RemoteMode = p.CallbackOn = p.ScriptMode = false;
        p.CallbackWnd = 0;
        p.CallbackMsg = 0x400;
        p.RemoteStatus = 0;
    }

    // One data point at 1 MHz; data-space block b holds (b + 1) / 8 - j / 4.
    void OnePointData() {
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = 1;
        m.Freq = {1e6};
        m.SweepType = 1;
        // Unit 2 is MHz, so the point at 1e6 Hz is written as 1.0000000 under a "# MHZ" header.
        engine::sweepGrid().fUnit = 2;
        m.DataSpaces.assign(engine::kDataSpaceBlocks, TComplex{});
        // The real part tells the blocks apart, so a written file shows which one was taken: block
        // 3 gives (3 + 1) / 8 = 0.5.
        for (int b = 0; b < engine::kDataSpaceBlocks; ++b)
            m.DataSpaces[static_cast<size_t>(b)] = TComplex{(b + 1) / 8.0, -0.25};
        m.DataSpaces[3] = TComplex{0.5, -0.25};
    }

    void SetName(uint32_t command, const std::string& name) {
        // Parameter 0 empties the name; after that each command adds one character. Waiting for
        // each answer leaves no reply queued that a later check could mistake for its own.
        ASSERT_EQ(ctl->command(command, 0), Step(0));
        // The bytes are taken as unsigned. A signed byte from 0x80 up would be sent as a huge
        // parameter, and parameters above 255 are refused.
        for (unsigned char c : name)
            ASSERT_EQ(ctl->command(command, c), Step(0));
    }

    // Runs the script text from the start message, as a command-line script does.
    void RunScript(const std::string& text) {
        // The start message is only posted, so no line has run when this returns. The caller's
        // drain() runs the script, and anything to be observed, such as standard error, has to be
        // set up before the call.
        const std::string file = home + "run.scr";
        testenv::WriteFile(file, text);
        ASSERT_TRUE(form->LoadScriptFile(file));
        program().ScriptFileName = file;
        platform::postMessage(form.get(), WM_RC_START, 0, 0);
    }

    std::string home, runtime;
    std::unique_ptr<TestFormRC> form;
    std::unique_ptr<Controller> ctl;
};

TEST_F(RemoteControl, EchoLogAndUnknownCommands) {
    // The start gives no reply (status -1).
    platform::postMessage(form.get(), WM_RC_START, 0, 0);
    EXPECT_TRUE(ctl->drain().empty());
    EXPECT_EQ(form->LogLines(), std::vector<std::string>{"Remote control active! "});

    // The echo is marked by 0x100FF in the second field and returns the parameter unchanged in the
    // third.
    EXPECT_EQ(ctl->command(rcEcho, 1234), (RemoteFrame{kReplyMsg, 0x100FF, 1234}));
    // An unknown command is only logged.
    ctl->send(77, 0xFFFFFFFF);
    EXPECT_TRUE(ctl->drain().empty());
    // The log shows the 32-bit parameter as a signed number, so 0xFFFFFFFF appears as -1.
    EXPECT_EQ(form->LogLines().back(), "Remote Command 77 with Parameter = -1  received.");
}

TEST_F(RemoteControl, WindowAndHandshake) {
    EXPECT_EQ(form->windowTitle().toStdString(), "ZELK Script Control");
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Both size buttons are missing from the window's flags; the loop below looks for the parts of
    // the window by object name.
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    for (const char* name :
         {"ListBox1", "LabelReadFile", "LabelWriteFile", "LabelScriptFile", "StatusBar1",
          "ClearScreen1", "OpenandrunScript1", "ReloadandrunScript1", "ExitZELK1"})
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
    // The handshake names the command message and the window to send commands to.
    form->PostHandshake();
    EXPECT_EQ(ctl->reply(), (RemoteFrame{kReplyMsg, 0x402, form->Handle()}));
}

TEST_F(RemoteControl, PopupRunsScripts) {
    OnePointData();
    ScriptedPrompt answers;
    // File questions now go to the scripted answers instead of a dialog that would wait for a
    // user. The former prompt has to be put back at the end, because answers is a local object.
    Prompt* keep = SetPrompt(&answers);
    form->ReloadandrunScript1->trigger();
    EXPECT_EQ(form->LogLines().back(), "No script loaded!");

    const std::string script = home + "Popup.scr";
    testenv::WriteFile(script, "writes1p \"" + home + "p.s1p\" s21\r\n");
    // The answer must be queued before the menu entry is triggered, since the question is asked
    // while trigger() runs.
    answers.queueFile(script);
    form->OpenandrunScript1->trigger();
    // The single reply belongs to the script's one line. Opening a script from the menu gives none
    // of its own, unlike the load command.
    EXPECT_EQ(ctl->drain(), std::vector<RemoteFrame>{Step(0)});
    EXPECT_EQ(program().ScriptFileName, script);
    EXPECT_TRUE(testenv::FileExists(home + "p.s1p"));
    // Reload reads the file anew.
    testenv::WriteFile(script, "writes1p \"" + home + "q.s1p\" s21\r\n");
    form->ReloadandrunScript1->trigger();
    EXPECT_EQ(ctl->drain(), std::vector<RemoteFrame>{Step(0)});
    EXPECT_TRUE(testenv::FileExists(home + "q.s1p"));
    SetPrompt(keep);
}

TEST_F(RemoteControl, EchoWithoutCallbackComesBackOnTheCommandConnection) {
    program().CallbackOn = false;
    program().CallbackWnd = 0;
    program().CallbackMsg = 0x400;
    // command() finds this reply although it comes another way, because the controller reads its
    // command connection along with the callback side.
    EXPECT_EQ(ctl->command(rcEcho, 1234), (RemoteFrame{0x400, 0x100FF, 1234}));
    // Step replies need the callback.
    ctl->send(rcReadFileChar, 0);
    EXPECT_TRUE(ctl->drain().empty());
}

TEST_F(RemoteControl, FileNameCharacters) {
    RemoteControlState& rc = remoteControl();
    // The state starts with a preset name, so a controller has to send character 0 before the
    // first character of its own.
    EXPECT_EQ(rc.RemoteReadFile, "d:\\testcal.cal");
    // 0 empties the name, and 100, 58 and 92 are the codes of "d", ":" and the backslash.
    for (uint32_t c : {0u, 100u, 58u, 92u})
        EXPECT_EQ(ctl->command(rcReadFileChar, c), Step(0));
    EXPECT_EQ(rc.RemoteReadFile, "d:\\");
    // A character has to fit in one byte. 256 is refused with status 1, and the name stays as it
    // was.
    EXPECT_EQ(ctl->command(rcReadFileChar, 256), Step(1));
    EXPECT_EQ(rc.RemoteReadFile, "d:\\");
    EXPECT_EQ(form->LabelReadFile->text().toStdString(), "Readfile = \"d:\\\"");

    // 128..255 are Latin-1 characters, kept as UTF-8.
    EXPECT_EQ(ctl->command(rcWriteFileChar, 0), Step(0));
    EXPECT_EQ(ctl->command(rcWriteFileChar, 0xB5), Step(0));
    EXPECT_EQ(rc.RemoteWriteFile, "\xC2\xB5");
    EXPECT_EQ(form->LabelWriteFile->text().toStdString(), "Writefile = \"\xC2\xB5\"");

    // A name cannot grow without end.
    std::string name;
    // The name is filled exactly to the limit: one more character is refused, and the full name is
    // neither cut nor changed.
    std::string longName(kMaxRemoteFileName, 'a');
    EXPECT_TRUE(ApplyFileNameChar(name, 0));
    name = longName;
    EXPECT_FALSE(ApplyFileNameChar(name, 'b'));
    EXPECT_EQ(name, longName);
}

TEST_F(RemoteControl, OnePortWriterOutput) {
    OnePointData();
    const std::string file = home + "Out Dir/R.s1p";
    ::mkdir((home + "Out Dir").c_str(), 0700);
    // The blank and the capital letters check that a name sent by characters is kept exactly,
    // unlike an unquoted name in a script.
    SetName(rcWriteFileChar, file);
    // The parameter is the number of the data-space block, here 3, whose value is 0.5 - j 0.25.
    EXPECT_EQ(ctl->command(rcWriteS1P, 3), Step(0));
    EXPECT_EQ(testenv::ReadFile(file), "! ListType=Lin\r\n"
                                       "# MHZ S RI R 50\r\n"
                                       "  1.0000000   0.5000000  -0.2500000 \r\n");
    // Blocks outside the data spaces and missing folders fail; nothing is written.
    EXPECT_EQ(ctl->command(rcWriteS1P, 47), Step(1));
    // This value is refused whether it is read as -1 or as a very large block number.
    EXPECT_EQ(ctl->command(rcWriteS1P, 0xFFFFFFFF), Step(1));
    SetName(rcWriteFileChar, home + "missing/x.s2p");
    // The missing folder makes the command fail; it is not created on the way, as the next check
    // shows.
    EXPECT_EQ(ctl->command(rcWriteS2P, 0), Step(1));
    EXPECT_FALSE(testenv::FileExists(home + "missing"));
    // Backslashes are folder separators.
    std::string windows = home + "Out Dir\\two.s2p";
    SetName(rcWriteFileChar, windows);
    EXPECT_EQ(ctl->command(rcWriteS2P, 0), Step(0));
    // Two header lines and one line for the single data point. The file is found under the path
    // with forward slashes.
    EXPECT_EQ(testenv::ReadLines(home + "Out Dir/two.s2p").size(), 3u);
}

TEST_F(RemoteControl, StatusIsReadWhenTheStepIsHandled) {
    // Two step-done messages posted before either is handled both report the later status.
    program().RemoteStatus = 2;
    platform::postMessage(form.get(), WM_RC_STEP_DONE, 0, 0);
    platform::postMessage(form.get(), WM_RC_STEP_DONE, 0, 0);
    program().RemoteStatus = 6;
    // Both messages are handled only here, after the second change of the status. A step that
    // needs its own status reported must have its message handled before RemoteStatus changes
    // again.
    const auto replies = ctl->drain();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], Step(6));
    EXPECT_EQ(replies[1], Step(6));
}

TEST_F(RemoteControl, CalibrationSweepThatCannotStartAnswers100) {
    // The instrument is not ready: the controller still gets its answer, with and without
    // the request to connect the standard first.
    EXPECT_EQ(ctl->command(rcCalSweep, 0), Step(100));
    // 16 is the request to connect the standard and is added to the standard's number, so 20 means
    // standard 4 with the request.
    EXPECT_EQ(ctl->command(rcCalSweep, 16 + 4), Step(100));
    // There are six standards: any other number cannot start either.
    EXPECT_EQ(ctl->command(rcCalSweep, 6), Step(100));
    EXPECT_EQ(ctl->command(rcCalSweep, 15), Step(100));
}

TEST_F(RemoteControl, ReadFilesThatWouldBlockAreRefused) {
    const std::string fifo = home + "pipe.scr";
    // Opening a pipe for reading waits for a writer, and none ever comes here. The program has to
    // refuse it before opening it that way, or its event loop would stop and no answer would be
    // sent.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SetName(rcReadFileChar, fifo);
    EXPECT_EQ(ctl->command(rcLoadScript, 0), Step(1));
    EXPECT_EQ(ctl->command(rcLoadCal, 0), Step(1));
    EXPECT_EQ(ctl->command(rcReadSnp, 0x21), Step(1));
    // A folder can also be named, but it holds no lines to read.
    SetName(rcReadFileChar, home);
    EXPECT_EQ(ctl->command(rcLoadScript, 0), Step(1));
}

// Writes a calibration file of the running analyzer: forward thru on 1..2 MHz in 2 points;
// afterwards the calibration is empty again (sized for the 2 points).
void WriteThruCalibration(const std::string& file) {
    // WriteCalFile takes no data as arguments, only a name and a text, so the running measurement
    // and calibration have to be filled with what the file shall hold.
    engine::MeasurementData& m = engine::measurement();
    calibration::CalibrationData& c = calibration::cal();
    c = calibration::CalibrationData{};
    m.NPoints = 2;
    m.SweepType = 1;
    m.FStart = 1e6;
    m.FStop = 2e6;
    m.Freq = {1e6, 2e6};
    // The arrays get their size before values go in, here one entry for each of the two
    // frequencies.
    calibration::ResizeCalibrationArrays(c, 2);
    c.CalThru[0] = {{0.9, 0}, {0.8, 0}};
    // The thru counts as measured and as active, in the first direction only.
    c.CalMeasured[0] = c.CalActive[0] = calibration::kCalThruBit;
    ASSERT_TRUE(calibration::WriteCalFile(file, "master"));
    // The values just written are thrown away. Whatever calibration a test finds afterwards can
    // therefore only have come from the file.
    c = calibration::CalibrationData{};
    calibration::ResizeCalibrationArrays(c, 2);
}

TEST_F(RemoteControl, MasterCalibrationCommandNamesOrWithdrawsTheMaster) {
    calibration::CalibrationData& c = calibration::cal();
    const std::string file = home + "master.cal";
    // A failed ASSERT inside the helper leaves only the helper. This wrapper ends the test as
    // well, so it does not go on without a file.
    ASSERT_NO_FATAL_FAILURE(WriteThruCalibration(file));

    SetName(rcReadFileChar, file);
    EXPECT_EQ(ctl->command(rcLoadMasterCal, 0), Step(0));
    EXPECT_EQ(c.MasterCalFreq, (std::vector<double>{1e6, 2e6}));
    EXPECT_EQ(c.MasterCalActive[0], calibration::kCalThruBit);
    EXPECT_EQ(core::settingsSession().MasterCalFileName, file);

    SetName(rcReadFileChar, home + "missing.cal");
    // A failed load does not keep the former master: its frequencies are gone afterwards, which
    // withdraws it.
    EXPECT_EQ(ctl->command(rcLoadMasterCal, 0), Step(1));
    EXPECT_TRUE(c.MasterCalFreq.empty());
    // File name and calibration data are process-wide and would otherwise be seen by later tests.
    core::settingsSession().MasterCalFileName.clear();
    c = calibration::CalibrationData{};
}

TEST_F(RemoteControl, MasterCalibrationNamedByFullPathIsFoundAgainAndWithdrawn) {
    // A master calibration kept outside the program folder, named by its full path: a later
    // load (a mode change reloads the master) reads that file, and withdrawing it backs that
    // file up, not a file of the same name in the program folder.
    calibration::CalibrationData& c = calibration::cal();
    const std::string elsewhere = testenv::MakeTempFolder();
    const std::string file = elsewhere + "master.cal";
    ASSERT_NO_FATAL_FAILURE(WriteThruCalibration(file));
    // A decoy with the same file name stands in the program folder. Code that dropped the path
    // would read this text, or back it up, and fail the checks below.
    testenv::WriteFile(home + "master.cal", "not a calibration");

    SetName(rcReadFileChar, file);
    ASSERT_EQ(ctl->command(rcLoadMasterCal, 0), Step(0));
    // Only the loaded frequencies are cleared; the file name in the session stays. Getting 1 and 2
    // MHz back shows that the reload found the file by that name.
    c.MasterCalFreq.clear();
    calibration::LoadMasterCalibration();
    EXPECT_EQ(c.MasterCalFreq, (std::vector<double>{1e6, 2e6}));

    calibration::DeleteMasterCal(core::settingsSession().MasterCalFileName);
    EXPECT_TRUE(c.MasterCalFreq.empty());
    EXPECT_FALSE(testenv::FileExists(file));
    // The backup lies beside the original: master.cal is gone, and master.bak is in the same
    // folder.
    EXPECT_TRUE(testenv::FileExists(elsewhere + "master.bak"));
    EXPECT_EQ(testenv::ReadFile(home + "master.cal"), "not a calibration");
    core::settingsSession().MasterCalFileName.clear();
    c = calibration::CalibrationData{};
}

TEST_F(RemoteControl, ExitSendsOnlyTheExitReply) {
    // Three commands are sent before the program runs. The exit is handled first, and from then on
    // neither the echo nor the file-name character is answered.
    ctl->send(rcExit, 0);
    ctl->send(rcEcho, 5);
    ctl->send(rcReadFileChar, 0);
    EXPECT_EQ(ctl->drain(), (std::vector<RemoteFrame>{{kReplyMsg, 0x10000, 1}}));
    EXPECT_EQ(form->closeCalls, 1);
    // A step that finishes after the exit reply stays silent too, so the exit reply is the last
    // frame a controller sees.
    platform::postMessage(form.get(), WM_RC_STEP_DONE, 0, 0);
    EXPECT_TRUE(ctl->drain().empty());
}

TEST_F(RemoteControl, RefusedExitAnswersFailureOnce) {
    // The main window refuses to close. The exit then ends as a failed step with status 1 instead
    // of the exit reply, and answering must not stay switched off.
    form->closeResult = false;
    ctl->send(rcExit, 0);
    EXPECT_EQ(ctl->drain(), std::vector<RemoteFrame>{Step(1)});
    // The program runs on and keeps answering.
    EXPECT_EQ(ctl->command(rcEcho, 7), (RemoteFrame{kReplyMsg, 0x100FF, 7}));
}

TEST_F(RemoteControl, LoadedScriptStartsWithTheCommandsReply) {
    OnePointData();
    const std::string script = home + "Remote.scr";
    // The comment line gets a reply here because the status is already 0 when it is reached. At
    // the start of a script the status is -1, and a comment sends nothing.
    testenv::WriteFile(script, "writes1p \"" + home + "a.s1p\" s22\r\n; note\r\n");
    SetName(rcReadFileChar, script);
    ctl->send(rcLoadScript, 0);
    // The load's reply, then one per line (the comment keeps the status).
    EXPECT_EQ(ctl->drain(), (std::vector<RemoteFrame>{Step(0), Step(0), Step(0)}));
    EXPECT_EQ(program().ScriptFileName, script);
    EXPECT_EQ(form->LabelScriptFile->text().toStdString(), "Scriptfile = \"" + script + "\"");
    EXPECT_TRUE(testenv::FileExists(home + "a.s1p"));
}

// ---- scripts --------------------------------------------------------------------------------

TEST(ScriptFiles, LoaderKeepsNonEmptyLinesAsRead) {
    const std::string dir = testenv::MakeTempFolder();
    // The text mixes both line endings and leaves the last line without one. Empty lines are
    // dropped, while the line of two blanks is kept.
    testenv::WriteFile(dir + "a.scr", "Range 1e6 2e6\r\n\r\n  \r\nsweep s21\nexitzelk");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadScriptLines(dir + "a.scr", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Range 1e6 2e6", "  ", "sweep s21", "exitzelk"}));
    // A file with nothing but empty lines is read successfully. The result is emptied as well, so
    // no lines of the previous file remain in it.
    testenv::WriteFile(dir + "empty.scr", "\r\n\r\n");
    EXPECT_TRUE(ReadScriptLines(dir + "empty.scr", lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(ReadScriptLines(dir + "none.scr", lines));
    EXPECT_FALSE(ReadScriptLines(dir, lines));
}

TEST(ScriptFiles, NumberArguments) {
    struct Case {
        const char* token;
        bool isInt;
        int i;
        bool isReal;
        double r;
    };
    // A token has to be a number as a whole, so "12abc" and "1,5" fail. "$" marks hexadecimal and
    // is for integers only: $3fff is 16383. 99999999999 is too large for an int but still a valid
    // real.
    const Case cases[] = {
        {"801", true, 801, true, 801},    {"-5", true, -5, true, -5},
        {"$3fff", true, 16383, false, 0}, {"1e6", false, 0, true, 1e6},
        {"1.3e9", false, 0, true, 1.3e9}, {"0x10", false, 0, false, 0},
        {"12abc", false, 0, false, 0},    {"", false, 0, false, 0},
        {"1,5", false, 0, false, 0},      {"99999999999", false, 0, true, 99999999999.0},
    };
    for (const Case& c : cases) {
        int i = 0;
        double r = 0;
        EXPECT_EQ(ScriptInteger(c.token, i), c.isInt) << c.token;
        // The value is compared only for an accepted token; what a refused token leaves in the
        // variable is not laid down here.
        if (c.isInt) {
            EXPECT_EQ(i, c.i) << c.token;
        }
        EXPECT_EQ(ScriptReal(c.token, r), c.isReal) << c.token;
        if (c.isReal) {
            EXPECT_DOUBLE_EQ(r, c.r) << c.token;
        }
    }
}

TEST(RemoteTexts, EditsAndStatusBar) {
    // The second argument chooses the unit: 1 is kHz, 2 is MHz, 3 is GHz. So 1.3e9 Hz reads 1300
    // in MHz, and 1234567 Hz reads 1234.567 in kHz.
    EXPECT_EQ(FrequencyEditText(1e6, 2), "1");
    EXPECT_EQ(FrequencyEditText(1.3e9, 2), "1300");
    // Command 8's parameter is unsigned: 3 GHz is not negative.
    EXPECT_EQ(FrequencyEditText(static_cast<double>(uint32_t{3000000000u}), 3), "3");
    EXPECT_EQ(FrequencyEditText(1234567, 1), "1234.567");
    // The level is shown with four hexadecimal digits, filled up with zeros: 16383 is 3FFF and 0
    // is 0000.
    EXPECT_EQ(TXPowerText(16383), "TX Power = 3FFF hex");
    EXPECT_EQ(TXPowerText(0), "TX Power = 0000 hex");
    EXPECT_EQ(TimePerPointText(0.5333), "Time per Data Point = 0.53 ms");
    EXPECT_EQ(CommandLogLine(5, 0xFFFFFFFF), "Remote Command 5 with Parameter = -1  received.");
}

TEST_F(RemoteControl, ScriptLinesOneByOneWithProgressLog) {
    OnePointData();
    // A folder whose name is all lower case, for the unquoted name.
    const std::string lower = "/tmp/zelk-rc-" + std::to_string(::getpid()) + "/";
    // A folder left by an earlier process with the same number is removed first, so a file found
    // in it later was written by this run.
    std::filesystem::remove_all(lower);
    std::filesystem::create_directory(lower);
    // The keywords are in different cases on purpose, and so are the names: the quoted one has to
    // keep its capitals.
    RunScript("; first a comment\r\n"
              "\r\n"
              "WRITES1P \"" +
              home +
              "Mixed Case.S1P\" S22\r\n"
              "writes2p " +
              lower + "LOWER.S2P\r\n");
    // The comment at the start (status -1) sends nothing; each written file one reply.
    EXPECT_EQ(ctl->drain(), (std::vector<RemoteFrame>{Step(0), Step(0)}));
    EXPECT_TRUE(testenv::FileExists(home + "Mixed Case.S1P"));
    // Unquoted names are read in lower case.
    EXPECT_EQ(remoteControl().RemoteWriteFile, lower + "lower.s2p");
    EXPECT_TRUE(testenv::FileExists(lower + "lower.s2p"));
    const auto log = form->LogLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Processing script file " + home + "run.scr");
    // The total is 3 although the file has four lines, because the loader dropped the empty one.
    // The comment line does count.
    EXPECT_EQ(log[1], "processing command line1 of 3  \"; first a comment\"");
    EXPECT_EQ(log[3].substr(0, 29), "processing command line3 of 3");
    // Reaching the end does not end the program, since this run is not silent.
    EXPECT_EQ(form->closeCalls, 0);
    std::filesystem::remove_all(lower);
}

TEST_F(RemoteControl, ScriptLinesThatStopTheScript) {
    struct Case {
        const char* line;
        int status;
    };
    // Each line breaks one rule, such as a missing argument or an unknown word. "calsweep open"
    // names a known standard and fails with 100 because the sweep cannot start, while "calsweep
    // tee" already fails as an argument with 1.
    const Case cases[] = {
        {"sweep", 1},           {"sweep s21 s33", 1},   {"loadcal", 1},
        {"frame abc lin", 1},   {"range 1e6", 1},       {"timeperpoint x", 1},
        {"settxpower abc", 1},  {"calsweep open", 100}, {"calsweep tee", 1},
        {"caldir sideways", 1}, {"writes1p s11", 1},    {"writes2p", 1},
        {"readsnp f.s2p 2", 1}, {"measure all", 1},     {"\"\" x", 1},
    };
    OnePointData();
    for (const Case& c : cases) {
        // The failure status of the previous case must not carry over into this one.
        program().RemoteStatus = 0;
        RunScript(std::string(c.line) + "\r\nwrites1p \"" + home + "never.s1p\" s21\r\n");
        // One reply with the failure's status, and none for the second line: the script has
        // stopped, and the file that line would write does not exist.
        EXPECT_EQ(ctl->drain(), std::vector<RemoteFrame>{Step(c.status)}) << c.line;
        EXPECT_EQ(form->LogLines().back(), "  ERROR while processing last script command!")
            << c.line;
        EXPECT_FALSE(testenv::FileExists(home + "never.s1p")) << c.line;
    }
    // "writes1p" takes its first word as the file name.
    EXPECT_EQ(remoteControl().RemoteWriteFile, "s11");
}

TEST_F(RemoteControl, TransmitLevelIsClampedAndShown) {
    struct Case {
        const char* level;
        const char* text;
    };
    // Levels are held to 0 to 16383: 20000 becomes 3FFF and -5 becomes 0000. $1A is 26 and passes
    // unchanged.
    const Case cases[] = {{"20000", "TX Power = 3FFF hex"},
                          {"-5", "TX Power = 0000 hex"},
                          {"$1A", "TX Power = 001A hex"}};
    for (const Case& c : cases) {
        RunScript(std::string("settxpower ") + c.level + "\r\n");
        // Without power levels there is nothing to send; the line succeeds.
        EXPECT_EQ(ctl->drain(), std::vector<RemoteFrame>{Step(0)}) << c.level;
        EXPECT_EQ(form->StatusText(), c.text);
    }
}

TEST_F(RemoteControl, SilentRunsEndAtTheEndOrAtAnError) {
    struct Case {
        const char* script;
        bool silent, debug, scriptMode;
        int closes;
    };
    OnePointData();
    const std::string ok = "writes1p \"" + home + "x.s1p\" s21\r\n";
    // An end without errors closes the program only for a silent command-line script. An error
    // closes a silent run even if the script was loaded by command. The debug option keeps the
    // program open in both situations.
    const Case cases[] = {
        {"", true, false, true, 1},          // the script's end
        {"", false, false, true, 0},         // not silent: the program stays
        {"", true, true, true, 0},           // -debug: the program stays
        {"", true, false, false, 0},         // a script loaded by command 13
        {"bogus\r\n", true, false, true, 1}, // an error
        {"bogus\r\n", true, false, false, 1},
        {"bogus\r\n", true, true, true, 0},
    };
    for (const Case& c : cases) {
        // A new window starts with its close count at 0. It does not listen, which is enough
        // because the script is loaded directly and the replies go to the callback socket.
        form = std::make_unique<TestFormRC>();
        program().SilentOption = c.silent;
        program().DebugOption = c.debug;
        program().ScriptMode = c.scriptMode;
        RunScript(std::string(c.script) + ok + ok);
        // The replies do not matter here; the call lets the script run to its end.
        ctl->drain();
        EXPECT_EQ(form->closeCalls, c.closes) << c.script << c.silent << c.debug << c.scriptMode;
    }
}

TEST_F(RemoteControl, ASilentRunThatFailsSaysWhyOnStandardErrorAndEndsWithStatusOne) {
    struct Case {
        std::string script;
        std::string account; // on standard error; "" for a run that succeeds
        int closes;
    };
    OnePointData();
    const std::string file = home + "run.scr";
    const std::string ok = "writes1p \"" + home + "x.s1p\" s21";
    const std::string head = "zelk: " + file + ": line ";
    // The account names the script, the line's number and text, and then the reason. The second
    // failing case has a good line before it, so its number is 2. The good run closes as well, but
    // prints nothing.
    const Case cases[] = {
        {ok + "\r\n" + ok + "\r\n", "", 1},
        {"bogus\r\n" + ok + "\r\n", head + "1 \"bogus\" failed: unknown keyword \"bogus\"", 1},
        {ok + "\r\nwrites2p \"" + home + "missing/out.s2p\"\r\n",
         head + "2 \"writes2p \"" + home + "missing/out.s2p\"\" failed: the folder \"" + home +
             "missing\" does not exist",
         1},
        {"writes2p\r\n", head + "1 \"writes2p\" failed: missing or bad argument", 1},
        {"loadcal \"" + home + "none.cal\"\r\n",
         head + "1 \"loadcal \"" + home +
             "none.cal\"\" failed: cannot load the calibration file \"" + home + "none.cal\"",
         1},
        {"readsnp x.s2p 5 0\r\n",
         head + "1 \"readsnp x.s2p 5 0\" failed: the port count 5 is not 1, 2 or 3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        form = std::make_unique<TestFormRC>();
        // The exit status is process-wide. Without this, a failed case would leave its 1 to the
        // next one.
        remoteControl().ExitStatus = 0;
        program().SilentOption = true;
        program().ScriptMode = true;
        // The capture has to span both RunScript and drain(), since the lines are handled, and the
        // account printed, only while events run.
        testing::internal::CaptureStderr();
        RunScript(c.script);
        ctl->drain();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.account.empty() ? "" : c.account + "\n");
        // The close count is 1 for good and bad runs alike, so it is the exit status that tells
        // them apart.
        EXPECT_EQ(remoteControl().ExitStatus, c.account.empty() ? 0 : 1);
        EXPECT_EQ(form->closeCalls, c.closes);
    }
}

TEST_F(RemoteControl, ASilentRunEndsWithStatusOneOnAFailedCommandOrAnUnreadableScript) {
    program().SilentOption = true;
    SetName(rcWriteFileChar, home + "missing/x.s2p");
    testing::internal::CaptureStderr();
    // No script is involved here: a single failed command from a controller also ends a silent
    // run. The account then names the command's number and parameter instead of a script line.
    ctl->send(rcWriteS2P, 0);
    // The failure's reply, then the program's end.
    EXPECT_EQ(ctl->drain(),
              (std::vector<RemoteFrame>{Step(1), RemoteFrame{kReplyMsg, 0x10000, 1}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zelk: remote command 4 with parameter 0 failed: the folder \"" + home +
                  "missing\" does not exist\n");
    EXPECT_EQ(remoteControl().ExitStatus, 1);
    EXPECT_EQ(form->closeCalls, 1);

    // A command-line script that cannot be read ran nothing; an empty one ran all it had.
    struct Case {
        bool exists;
        int exitStatus;
    };
    // The two cases differ only in whether the file exists; the fresh program folder does not
    // contain it until the second case writes it.
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        form = std::make_unique<TestFormRC>();
        remoteControl().ExitStatus = 0;
        program().ScriptMode = true;
        program().ScriptFileName = home + "empty.scr";
        if (c.exists) testenv::WriteFile(program().ScriptFileName, "");
        // Loading returns false for both, as there is no line to run either way. Only the start
        // message separates them: an unreadable file is reported and gives status 1, an empty one
        // ends quietly with 0.
        EXPECT_FALSE(form->LoadScriptFile(program().ScriptFileName));
        testing::internal::CaptureStderr();
        platform::postMessage(form.get(), WM_RC_START, 0, 0);
        ctl->drain();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.exists ? ""
                                : "zelk: script " + home +
                                      "empty.scr failed: the file cannot be read\n");
        EXPECT_EQ(remoteControl().ExitStatus, c.exitStatus);
        EXPECT_EQ(form->closeCalls, 1);
    }
}

TEST(RemoteTexts, WhyAStepFailedWhenItsWorkerGaveNoReason) {
    struct Case {
        int status;
        bool sweep;
        const char* mainStatus;
        const char* text;
    };
    // The sweep's statuses add up: 2 is a missing sync mark, 4 an overload, and 6 = 2 + 4 names
    // both. A text from the main window follows in brackets. For a step that is no sweep, the bare
    // number is given and that text is ignored.
    const Case cases[] = {
        {2, true, "", "no sync mark found"},
        {4, true, "", "overload"},
        {6, true, "No Sync Found: Main", "no sync mark found and overload (No Sync Found: Main)"},
        {1, true, "Nothing to sweep!", "the sweep did not run to its end (Nothing to sweep!)"},
        {100, true, "", "the calibration sweep could not be started"},
        {1, false, "Nothing to sweep!", "status 1"},
        {2, false, "", "status 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusFailureText(c.status, c.sweep, c.mainStatus), c.text) << c.status;
    EXPECT_EQ(FailureReport("remote command 1 with parameter 15", "overload"),
              "zelk: remote command 1 with parameter 15 failed: overload");
}

TEST_F(RemoteControl, ExitzelkEndsTheScriptWithTheExitReplyOnly) {
    OnePointData();
    // A line stands after exitzelk to show that the script really ends there. The exit reply takes
    // the place of that line's step reply.
    RunScript("writes1p \"" + home + "a.s1p\" s21\r\nexitzelk\r\nwrites1p \"" + home +
              "b.s1p\" s21\r\n");
    EXPECT_EQ(ctl->drain(),
              (std::vector<RemoteFrame>{Step(0), RemoteFrame{kReplyMsg, 0x10000, 1}}));
    EXPECT_EQ(form->closeCalls, 1);
    EXPECT_FALSE(testenv::FileExists(home + "b.s1p"));
}

TEST_F(RemoteControl, SweepCommandSetsTheTraceSwitches) {
    // The fixture has no main window, but the sweep command sets switches on one. A local window
    // is registered for this test and has to be unregistered before it is destroyed.
    TFormMain* keep = forms().FormMain;
    TFormMain main;
    main.FormCreate();
    forms().FormMain = &main;
    display::TraceSettings& tr = display::traces();
    // S21 and S12.
    ctl->send(rcSweep, 1 | 4);
    ctl->drain();
    for (size_t t = 1; t <= 6; ++t) {
        // The parameter 1 | 4 = 5 has bits 0 and 2 set, which turn on traces 1 and 3. The
        // remaining traces up to 6 have to be off.
        const bool on = t == 1 || t == 3;
        EXPECT_EQ(tr.TraceEnabled[t], on) << t;
        EXPECT_EQ(main.TraceCheckBoxes[t]->isChecked(), on) << t;
        // The main window is never shown, so isVisible() would be false for each control.
        // isVisibleTo() asks whether the control would appear if the window did.
        EXPECT_EQ(main.TraceCheckBoxes[t]->isVisibleTo(&main), on) << t;
        EXPECT_EQ(main.TraceSourceLabels[t]->isVisibleTo(&main), on) << t;
    }
    EXPECT_EQ(tr.TraceType[1], display::kSourceS21);
    EXPECT_EQ(tr.TraceType[4], display::kSourceS22);
    // Nothing named: every trace switch disappears, and nothing is swept.
    EXPECT_EQ(ctl->command(rcSweep, 0), Step(1));
    for (size_t t = 1; t <= 6; ++t) {
        EXPECT_FALSE(tr.TraceEnabled[t]) << t;
        EXPECT_FALSE(main.TraceCheckBoxes[t]->isVisibleTo(&main)) << t;
    }
    // The local window ends with this test, so the registered pointer must not keep pointing to
    // it.
    forms().FormMain = keep;
}

// ---- with the frequency-axis and sweep-settings windows -------------------------------------

class RemoteSweepSetup : public RemoteControl {
protected:
    // The base sets up window and controller first. Both dialogs are then registered in the global
    // tables, since the remote-control window is not handed them and has to find them there.
    void SetUp() override {
        RemoteControl::SetUp();
        core::InstrumentSettings& s = core::instrumentSettings();
        savedSettings = s;
        s.ControlMode = 2;
        s.InstrumentKind = 2;
        s.ZELK_Mode = 0;
        s.SampleRate = 48000;
        s.SamplesPerPeriod = 40;
        // The control mode and this factor decide which time each position of the scale stands
        // for. The time tests read both again for their expected values.
        s.USB_MinTimermult = 12;
        engine::sweepGrid().fUnit = 2;
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = 11;
        m.SweepType = 1;
        m.FStart = 5e6;
        m.FStop = 60e6;
        // The arrays are sized from the point count set just above, so this has to follow it.
        engine::AllocateSweepArrays();
        ax = std::make_unique<display::TFormAx>();
        settings = std::make_unique<setup::TFormSettings>();
        display::dialogs().FormAx = ax.get();
        setup::dialogs().FormSettings = settings.get();
        ax->FormCreate();
        settings->FormCreate();
        previousPrompt = SetPrompt(&answers);
    }
    // The prompt and the registered pointers are taken back before the objects behind them are
    // destroyed. The base, with the remote-control window itself, comes last.
    void TearDown() override {
        SetPrompt(previousPrompt);
        display::dialogs().FormAx = nullptr;
        setup::dialogs().FormSettings = nullptr;
        settings.reset();
        ax.reset();
        core::instrumentSettings() = savedSettings;
        RemoteControl::TearDown();
    }
    core::InstrumentSettings savedSettings;
    std::unique_ptr<display::TFormAx> ax;
    std::unique_ptr<setup::TFormSettings> settings;
    // The prompt is a member because it stays installed for the whole test, until TearDown puts
    // the former one back.
    ScriptedPrompt answers;
    Prompt* previousPrompt = nullptr; // the unattended prompt of the test run
};

TEST_F(RemoteSweepSetup, RangeAndFrameLinesSetTheSweep) {
    RunScript("RANGE 1e6 1.3e9\r\nframe 801 LOG\r\n");
    // Both lines keep the start's status: no reply, no error.
    EXPECT_TRUE(ctl->drain().empty());
    // The lines give Hz while the edit fields show the display unit, here MHz: 1e6 becomes "1" and
    // 1.3e9 becomes "1300".
    EXPECT_EQ(ax->EditL->text().toStdString(), "1");
    EXPECT_EQ(ax->EditR->text().toStdString(), "1300");
    const engine::MeasurementData& m = engine::measurement();
    EXPECT_DOUBLE_EQ(m.FStart, 1e6);
    EXPECT_DOUBLE_EQ(m.FStop, 1.3e9);
    EXPECT_EQ(m.NPoints, 801);
    EXPECT_EQ(m.SweepType, 2);
    // The last log line is still the frame line itself; a failed line would have been followed by
    // the error message.
    EXPECT_NE(form->LogLines().back().find("frame 801 LOG"), std::string::npos);
}

TEST_F(RemoteSweepSetup, FrameStopsOnAWrongTypeOrARefusedCount) {
    // The second line would set 21 points. The count of 801 found below shows both that the first
    // line took effect in part and that the second never ran.
    RunScript("frame 801 xyz\r\nframe 21 lin\r\n");
    EXPECT_EQ(ctl->drain(), std::vector<RemoteFrame>{Step(1)});
    // The count is set before the type word is looked at.
    EXPECT_EQ(engine::measurement().NPoints, 801);

    // A count of 0 in a script is refused and changes nothing, whereas the points command raises 0
    // to 1.
    RunScript("frame 0 lin\r\nframe 21 lin\r\n");
    EXPECT_EQ(ctl->drain(), std::vector<RemoteFrame>{Step(1)});
    EXPECT_EQ(engine::measurement().NPoints, 801);
}

TEST_F(RemoteSweepSetup, PointTypeAndFrequencyCommands) {
    const engine::MeasurementData& m = engine::measurement();
    EXPECT_EQ(ctl->command(rcSetPoints, 0), Step(0));
    EXPECT_EQ(m.NPoints, 1);
    // The parameter is taken as unsigned: it is limited to the device's largest count. Read as -1
    // it would have ended at the lower limit instead.
    EXPECT_EQ(ctl->command(rcSetPoints, 0xFFFFFFFF), Step(0));
    EXPECT_EQ(m.NPoints, engine::MaxPointsForDevice());
    EXPECT_EQ(ctl->command(rcSetPoints, 201), Step(0));
    EXPECT_EQ(m.NPoints, 201);

    // Any other value than 0 is logarithmic, never the frequency list.
    EXPECT_EQ(ctl->command(rcSetSweepType, 2), Step(0));
    EXPECT_EQ(m.SweepType, 2);
    EXPECT_EQ(ctl->command(rcSetSweepType, 0), Step(0));
    EXPECT_EQ(m.SweepType, 1);

    // 3 GHz does not fit a signed 32-bit number.
    EXPECT_EQ(ctl->command(rcSetStop, 3000000000u), Step(0));
    EXPECT_EQ(ax->EditR->text().toStdString(), "3000");
    EXPECT_DOUBLE_EQ(m.FStop, 3e9);
    EXPECT_EQ(ctl->command(rcSetStart, 2000000), Step(0));
    EXPECT_DOUBLE_EQ(m.FStart, 2e6);
}

TEST_F(RemoteSweepSetup, TimePerPointTakesTheFirstScalePositionThatReachesIt) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    for (uint32_t us : {1000u, 5000u, 20000u}) {
        // The command gives microseconds and the scale works in milliseconds, so 5000 asks for 5.0
        // ms.
        EXPECT_EQ(ctl->command(rcSetTimePerPoint, us), Step(0)) << us;
        const int pos = s.ZELK_MillisecsPerPoint; // the scale position now in effect
        const double t = SliderToTimePerPoint(pos, s.ControlMode, s.USB_MinTimermult);
        EXPECT_GE(t, us / 1000.0) << us;
        // The chosen position reaches the wanted time and the one before it does not, which makes
        // it the first that fits. Position 0 has none before it.
        if (pos > 0) {
            EXPECT_LT(SliderToTimePerPoint(pos - 1, s.ControlMode, s.USB_MinTimermult),
                      us / 1000.0);
        }
        // The status bar shows the time of the chosen position, which may be longer than the time
        // asked for.
        EXPECT_EQ(form->StatusText(), TimePerPointText(t));
    }
}

TEST_F(RemoteSweepSetup, TimePerPointRenewsThePointsThatCloseTheSweep) {
    // The segment table is built for the count first, then only the time per point changes:
    // the points added after the last one follow the new time (two up to 4/3 ms, one above).
    core::mainWindow().FirstFormCreate = false;
    const engine::SweepUploadState& u = engine::sweepUpload();
    struct Case {
        uint32_t microseconds;
        int extra;
    };
    // 1.0 and 1.3 ms lie below 4/3 ms and need two extra points; 20 ms needs one. Going up and
    // then down again shows that the table is renewed in both directions.
    const Case cases[] = {{1000, 2}, {20000, 1}, {1300, 2}};
    EXPECT_EQ(ctl->command(rcSetPoints, 21), Step(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microseconds);
        // The flag is cleared before each command, so finding it set proves that this very change
        // was announced for upload.
        engine::sweepUpload().SweepSetupChanged = false;
        EXPECT_EQ(ctl->command(rcSetTimePerPoint, c.microseconds), Step(0));
        EXPECT_EQ(u.ExtraPoints, c.extra);
        ASSERT_FALSE(u.USBSegments.empty());
        // The last segment counts the sweep's points and the extra ones together: 21 + 2 = 23 for
        // the first case.
        EXPECT_EQ(u.USBSegments.back().Count, 21 + c.extra);
        EXPECT_TRUE(u.SweepSetupChanged);
    }
    core::mainWindow().FirstFormCreate = true;
}

// ---- with the simulated instrument open -----------------------------------------------------

class RemoteSweepCommand : public simtest::SimTest {
protected:
    // The simulated instrument is open before the windows exist. The windows are linked both ways:
    // forms() leads to the main window, and RemoteControlWindow leads from it back to the
    // remote-control window.
    void SetUp() override {
        simtest::SimTest::SetUp();
        home = testenv::UseFreshProgramFolder();
        runtime = testenv::MakeTempFolder() + "run";
        ::setenv("ZELK_RUNTIME_DIR", runtime.c_str(), 1);
        ProgramState& p = program();
        p.RemoteMode = true;
        p.RemoteStatus = 0;
        ASSERT_TRUE(OpenInstrument());
        keepMain = forms().FormMain;
        main = std::make_unique<TFormMain>();
        forms().FormMain = main.get();
        // The sweep engine is told which window it works with, so TearDown has to withdraw it
        // before that window is destroyed.
        engine::SetSweepWindow(main.get());
        form = std::make_unique<TestFormRC>();
        main->RemoteControlWindow = form.get();
        ASSERT_TRUE(form->StartListening());
        ctl = std::make_unique<Controller>(runtime, form->Handle());
        p.CallbackOn = true;
        p.CallbackWnd = ctl->handle;
        p.CallbackMsg = kReplyMsg;
    }
    // Taking down runs against the order of setting up: controller, remote-control window, the
    // engine's link, main window, and the simulation last.
    void TearDown() override {
        ctl.reset();
        form.reset();
        engine::SetSweepWindow(nullptr);
        main.reset();
        forms().FormMain = keepMain;
        ::unsetenv("ZELK_RUNTIME_DIR");
        ProgramState& p = program();
        p.RemoteMode = p.CallbackOn = false;
        p.CallbackWnd = 0;
        p.CallbackMsg = 0x400;
        p.RemoteStatus = 0;
        simtest::SimTest::TearDown();
    }
    std::string home, runtime;
    TFormMain* keepMain = nullptr;
    std::unique_ptr<TFormMain> main;
    std::unique_ptr<TestFormRC> form;
    std::unique_ptr<Controller> ctl;
};

TEST_F(RemoteSweepCommand, NothingToSweepAnswersFailure) {
    // No trace named, nothing enforced: the sweep command finds nothing to measure.
    EXPECT_EQ(ctl->command(rcSweep, 0), Step(1));
    EXPECT_EQ(main->StatusText(), "Nothing to sweep!");
    // The sweep button must not stay pressed after a sweep that never began, and the controller
    // gets exactly one answer for it.
    EXPECT_FALSE(main->SpeedButtonSweep->isChecked());
    EXPECT_TRUE(ctl->drain().empty());
}

TEST_F(RemoteSweepCommand, InstrumentNotReadyStillAnswers) {
    // The device is closed before its library is unloaded, which leaves the program as if no
    // instrument were connected.
    engine::CloseUSBDevice();
    engine::UnloadLibUSB();
    // The sweep cannot start and says so only in the status bar; the controller gets status 1.
    EXPECT_EQ(ctl->command(rcSweep, 1), Step(1));
    EXPECT_EQ(main->StatusText(), "Error: Driver or connection problem!");
    EXPECT_TRUE(ctl->drain().empty());
    // A continuous sweep that cannot start answers in the same way, once, and not again for each
    // sweep it would have repeated.
    EXPECT_EQ(ctl->command(rcContSweep, 1), Step(1));
    EXPECT_TRUE(ctl->drain().empty());
}

TEST_F(RemoteSweepCommand, TransmitLevelGoesToTheInstrument) {
    engine::identification().PowerLevelsAvailable = true;
    core::InstrumentSettings& s = core::instrumentSettings();
    const core::InstrumentSettings saved = s;
    s.ControlMode = 2;
    // This other level is set to a known number so it can be recognised in the transfers, where it
    // has to go along as 300.
    s.DDS1Amp = 300;
    const std::string script = home + "level.scr";
    testenv::WriteFile(script, "settxpower 20000\r\nsettxpower -5\r\n");
    ASSERT_TRUE(form->LoadScriptFile(script));
    // Transfers from opening the instrument are dropped, so the list below holds those caused by
    // the script.
    ClearLog();
    platform::postMessage(form.get(), WM_RC_START, 0, 0);
    EXPECT_EQ(ctl->drain(), (std::vector<RemoteFrame>{Step(0), Step(0)}));
    std::vector<std::pair<int, int>> levels;
    for (const ZelkSimTransfer& t : Transfers())
        if (t.request == 88) levels.emplace_back(t.value, t.index);
    // The level is clamped, and the local oscillator's level goes along unchanged.
    EXPECT_EQ(levels, (std::vector<std::pair<int, int>>{{16383, 300}, {0, 300}}));
    EXPECT_EQ(form->StatusText(), "TX Power = 0000 hex");
    // Command 17 takes the level as it is.
    EXPECT_EQ(ctl->command(rcSetTXPower, 1234), Step(0));
    // The command stores the level it is given, and 1234 lies within the range, so it arrives
    // unchanged.
    EXPECT_EQ(s.DDS2Amp, 1234);
    s = saved;
    engine::identification().PowerLevelsAvailable = false;
}

TEST_F(RemoteSweepCommand, DirectionAndStopAnswerOnce) {
    core::InstrumentSettings& s = core::instrumentSettings();
    const int keepDelay = s.TestSetDelay;
    s.TestSetDelay = 1;
    EXPECT_EQ(ctl->command(rcSetDirection, 1), Step(0));
    // Bit 0 set gives direction 2, and bit 0 clear gives direction 0. The parameter 2 below has
    // that bit clear, so it goes back to 0.
    EXPECT_EQ(calibration::cal().CalDirection, 2);
    EXPECT_EQ(ctl->command(rcSetDirection, 2), Step(0)); // bit 0 only: forward
    EXPECT_EQ(calibration::cal().CalDirection, 0);
    s.TestSetDelay = keepDelay;

    // Continuous sweeping switched off while the single-sweep button is held: one reply.
    main->SpeedButtonCont->setChecked(true);
    main->SpeedButtonSweep->setEnabled(false);
    EXPECT_EQ(ctl->command(rcStopSweep, 0), Step(0));
    EXPECT_FALSE(main->SpeedButtonCont->isChecked());
    // Stopping also gives the single-sweep button back to the user, which is disabled above.
    EXPECT_TRUE(main->SpeedButtonSweep->isEnabled());
    // With nothing left to stop, the command still answers with success, and the drain below shows
    // that no second reply follows.
    EXPECT_EQ(ctl->command(rcStopSweep, 1), Step(0));
    EXPECT_TRUE(ctl->drain().empty());
}

} // namespace
