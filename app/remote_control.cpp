// The remote-control window: messages from the controlling program, the command table and its
// workers, the step-done handler that sends the replies and runs the script line by line, and
// the program's end through this window.

#include "app/remote_control.h"
#include "display/dialogs.h"
#include "setup/dialogs.h"

#include "app/form_main.h"
#include "app/forms.h"
#include "calibration/cal_data.h"
#include "calibration/services.h"
#include "core/debug_log.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/message_wait.h"
#include "core/number_format.h"
#include "core/program_state.h"
#include "core/screen_utils.h"
#include "core/settings_file.h"
#include "core/settings_session.h"
#include "core/window_positions.h"
#include "display/frequency_axis_dialog.h"
#include "display/trace_model.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_dds.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "files/services.h"
#include "files/touchstone_export.h"
#include "setup/sweep_settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace core {

namespace {

// Indexed by the frequency unit number, these are the divisors that turn hertz into that unit.
// FrequencyEditText checks the range of 0 to 3 before it indexes.
constexpr double kUnitFactors[4] = {1.0, 1e3, 1e6, 1e9};
// Wait between two tries to end a silent run whose main window refused to close.
constexpr int kExitRetryMs = 500;
// RemoteStatus while the sweep command runs, until it reports.
constexpr int kNotReported = -2;

const char* const kHex = "0123456789ABCDEF";

} // namespace

// The state is built on the first call and lives until the program ends. Callers get a reference
// to the one shared object, so a change made in a worker is what StepDone and ProgramMain later
// read.
RemoteControlState& remoteControl() {
    static RemoteControlState s;
    return s;
}

// A file name arrives as a series of commands with one character each, so this builds it up step
// by step. Code 0 starts a new name. False means the character was refused and the name is
// unchanged.
bool ApplyFileNameChar(std::string& name, uint32_t code) {
    if (code == 0) {
        name.clear();
        return true;
    }
    if (code > 255) return false;
    std::string add;
    if (code < 0x80) {
        add.push_back(static_cast<char>(code));
    } else {
        // Codes 128 to 255 become two UTF-8 bytes. For 0xE9 the upper two bits give 0xC0 | 3 =
        // 0xC3 and the lower six give 0x80 | 0x29 = 0xA9.
        add.push_back(static_cast<char>(0xC0 | (code >> 6)));
        add.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    // The limit counts bytes, not characters, and is checked before appending, so a two-byte
    // character is never added by half.
    if (name.size() + add.size() > kMaxRemoteFileName) return false;
    name += add;
    return true;
}

// Works on a copy: the name in the shared state keeps its backslashes, and the window labels show
// it as it was sent. A name like data\a.s2p becomes data/a.s2p, which the file functions here need
// to find the folder.
std::string RemoteFilePath(const std::string& name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string FrequencyEditText(double hertz, int fUnit) {
    // A unit outside 0 to 3 falls back to plain hertz. With unit 2, 145000000 Hz becomes 145, the
    // text the axis window's edits expect.
    const double factor = (fUnit >= 0 && fUnit <= 3) ? kUnitFactors[fUnit] : 1.0;
    return FloatToStr(hertz / factor);
}

std::string TimePerPointText(double ms) {
    return "Time per Data Point = " + FormatGeneral(ms, 2) + " ms";
}

std::string TXPowerText(int level) {
    // Fills four digits from the right, taking the lowest four bits each time, so leading zeros
    // stay: level 0x3FF gives 03FF. Bits above the lower 16 are not shown.
    std::string hex(4, '0');
    auto v = static_cast<uint32_t>(level);
    for (int i = 3; i >= 0; --i, v >>= 4)
        hex[static_cast<size_t>(i)] = kHex[v & 15];
    return "TX Power = " + hex + " hex";
}

std::string CommandLogLine(uint32_t command, uint32_t parameter) {
    // Both values travel as unsigned 32-bit numbers but are shown as signed ones, so a parameter
    // of 0xFFFFFFFF is logged as -1.
    return "Remote Command " + std::to_string(static_cast<int32_t>(command)) +
           " with Parameter = " + std::to_string(static_cast<int32_t>(parameter)) + "  received.";
}

std::string ScriptStepName(const std::string& scriptFile, int number, const std::string& line) {
    return scriptFile + ": line " + std::to_string(number) + " \"" + line + "\"";
}

std::string CommandStepName(uint32_t command, uint32_t parameter) {
    return "remote command " + std::to_string(static_cast<int32_t>(command)) + " with parameter " +
           std::to_string(static_cast<int32_t>(parameter));
}

// Fallback wording for a failed step that left no text of its own. Without a sweep the bare number
// is all that is known; for a sweep the status is decoded and the main window's status line, if
// there is one, is added in brackets.
std::string StatusFailureText(int status, bool sweep, const std::string& mainStatus) {
    if (!sweep) return "status " + std::to_string(status);
    std::string why;
    // Only the even values 2, 4 and 6 are read as bits: 2 is the missing sync mark, 4 the
    // overload, and 6 gives "no sync mark found and overload". An odd value such as 3 falls
    // through to the general text.
    if (status >= 2 && status <= 6 && status % 2 == 0) {
        if (status & 2) why = "no sync mark found";
        if (status & 4) why += std::string(why.empty() ? "" : " and ") + "overload";
    } else if (status == 100) {
        why = "the calibration sweep could not be started";
    } else {
        why = "the sweep did not run to its end";
    }
    if (!mainStatus.empty()) why += " (" + mainStatus + ")";
    return why;
}

std::string FailureReport(const std::string& step, const std::string& why) {
    return "zelk: " + step + " failed: " + why;
}

// ---- the window ----------------------------------------------------------------------------

TFormRC::TFormRC(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormRC"));
    setWindowTitle(QStringLiteral("ZELK Script Control"));
    // No minimize and maximize buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Closing the main window ends the program also while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ListBox1, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Object names are set beside the captions so that an action can be found by name whatever its
    // caption says.
    auto item = [this](const char* name, const char* caption) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    ClearScreen1 = item("ClearScreen1", "Clear Screen");
    OpenandrunScript1 = item("OpenandrunScript1", "Open and run Script");
    ReloadandrunScript1 = item("ReloadandrunScript1", "Reload and run Script");
    ExitZELK1 = item("ExitZELK1", "Exit ZELK");
    connect(ClearScreen1, &QAction::triggered, this, [this] { ListBox1->clear(); });
    connect(OpenandrunScript1, &QAction::triggered, this, [this] { OpenandrunScript1Click(); });
    connect(ReloadandrunScript1, &QAction::triggered, this, [this] { ReloadandrunScript1Click(); });
    connect(ExitZELK1, &QAction::triggered, this, [this] { ExitZELK1Click(); });
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(ListBox1->mapToGlobal(pos)); });

    auto label = [this, layout](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        // File names are shown in these labels. Without plain text QLabel would guess the format
        // and could render a name that contains tags as markup.
        l->setTextFormat(Qt::PlainText);
        layout->addWidget(l);
        return l;
    };
    LabelReadFile = label("LabelReadFile");
    LabelWriteFile = label("LabelWriteFile");
    LabelScriptFile = label("LabelScriptFile");
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);
    // Start size for the case that RestoreBounds finds no stored one.
    resize(480, 320);
}

TFormRC::~TFormRC() = default;

void TFormRC::FormCreate() {
    RestoreBounds();
    UpdateFileLabels();
    UpdateScriptLabel();
}

bool TFormRC::StartListening() {
    // A repeated call is harmless: a listening server is kept. After a failed attempt the server
    // object stays, and the next call tries again with a new window handle.
    if (server_ && server_->isListening()) return true;
    if (!server_) server_ = std::make_unique<platform::RemoteWindowServer>(this);
    if (server_->listen(platform::NewWindowHandle())) {
        if (debugLog().DebugLevel >= 0)
            DebugLog("Remote control listening at " + server_->socketPath());
        return true;
    }
    // A failure to listen is not fatal. It is written to the window's list and the log, and the
    // session goes on, so a script can still run without a controlling program.
    AddLog("Remote control not available: " + server_->error());
    if (debugLog().DebugLevel >= 0) DebugLog("Remote control not available: " + server_->error());
    return false;
}

platform::WindowHandle TFormRC::Handle() const {
    // The handle is 0 until StartListening has created the server.
    return server_ ? server_->handle() : 0;
}

void TFormRC::PostHandshake() {
    // Tells the controlling program which handle to send its commands to. StartListening must have
    // run before, otherwise the handle sent would be 0.
    if (program().CallbackOn) PostReply(kHandshakeWParam, Handle());
}

// Entry point for the window's own messages. They are taken as handled even when the number is
// unknown; other events go on to QWidget after the bounds are saved on deactivation.
bool TFormRC::event(QEvent* e) {
    if (e->type() == platform::WindowMessageEvent::eventType()) {
        auto& m = static_cast<platform::WindowMessageEvent&>(*e);
        switch (m.msg()) {
        case WM_RC_START:
            StartSession();
            break;
        case WM_RC_STEP_DONE:
            StepDone();
            break;
        case WM_RC_COMMAND:
            // Only messages that came over a connection carry a sender. A command posted inside
            // the program leaves the last sender as it was, and PostReply keeps answering there.
            if (auto* r = dynamic_cast<platform::RemoteMessageEvent*>(&m))
                lastSender_ = r->connection();
            RemoteCommand(static_cast<uint32_t>(m.wParam()), static_cast<uint32_t>(m.lParam()));
            break;
        default:
            break;
        }
        return true;
    }
    if (e->type() == QEvent::WindowDeactivate) SaveBounds();
    return QWidget::event(e);
}

void TFormRC::closeEvent(QCloseEvent* e) {
    SaveBounds();
    e->accept();
    // In a silent run the main window is not shown, so closing this one is taken as the wish to
    // end the program.
    if (program().SilentOption) ExitZELK1Click();
}

void TFormRC::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The stored position may lie outside the present screens, so it is checked at each show. The
    // labels are written again because the script name from the command line is set after the
    // windows are created.
    EnsureFormOnScreen(this);
    UpdateFileLabels();
    UpdateScriptLabel();
}

void TFormRC::SaveBounds() {
    WindowPosition& w = windowPositions()["FRC"];
    const QRect r = geometry();
    w.Left = r.left();
    w.Top = r.top();
    w.Width = r.width();
    w.Height = r.height();
}

void TFormRC::RestoreBounds() {
    const WindowPosition& w = windowPositions()["FRC"];
    // An entry without a positive width and height is ignored, so the window keeps the size from
    // its constructor.
    if (w.Width > 0 && w.Height > 0) setGeometry(w.Left, w.Top, w.Width, w.Height);
}

// ---- output ---------------------------------------------------------------------------------

void TFormRC::PostReply(uint32_t wParam, uint32_t lParam) {
    // The route depends on the callback window: 0 answers on the connection of the last command, a
    // valid handle is posted to directly, and a negative or too large number sends nothing.
    // Callers are not told about a lost reply; it shows in the debug log from level 1 on.
    const ProgramState& p = program();
    const platform::RemoteFrame f{p.CallbackMsg, wParam, lParam};
    bool sent = false;
    if (p.CallbackWnd == 0) {
        // No window of the controlling program: back on the connection of the last command.
        sent = server_ && server_->sendTo(lastSender_, f);
    } else if (p.CallbackWnd > 0 && p.CallbackWnd <= platform::kMaxWindowHandle) {
        sent = client_.post(static_cast<platform::WindowHandle>(p.CallbackWnd), f);
    }
    if (!sent && debugLog().DebugLevel >= 1)
        DebugLog("Remote reply not delivered: " + client_.error());
}

void TFormRC::AddLog(const std::string& line) {
    ListBox1->addItem(QString::fromStdString(line));
    ListBox1->scrollToBottom();
}

std::vector<std::string> TFormRC::LogLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < ListBox1->count(); ++i)
        lines.push_back(ListBox1->item(i)->text().toStdString());
    return lines;
}

void TFormRC::ShowStatus(const std::string& text) {
    StatusBar1->showMessage(QString::fromStdString(text));
}

std::string TFormRC::StatusText() const {
    return StatusBar1->currentMessage().toStdString();
}

void TFormRC::UpdateFileLabels() {
    const RemoteControlState& rc = remoteControl();
    LabelReadFile->setText(QString::fromStdString("Readfile = \"" + rc.RemoteReadFile + "\""));
    LabelWriteFile->setText(QString::fromStdString("Writefile = \"" + rc.RemoteWriteFile + "\""));
}

void TFormRC::UpdateScriptLabel() {
    LabelScriptFile->setText(
        QString::fromStdString("Scriptfile = \"" + program().ScriptFileName + "\""));
}

void TFormRC::PostStepDone() {
    // The step end is posted, not called, so the current worker returns before StepDone starts the
    // next line. A long script therefore does not nest one call inside another for each line.
    platform::postMessage(this, WM_RC_STEP_DONE, 0, 0);
}

void TFormRC::SetStatusAndPost(int status) {
    // The status must be stored before the message is posted, because the message carries no value
    // and StepDone reads the status from the program state.
    program().RemoteStatus = status;
    PostStepDone();
}

void TFormRC::Fail(int status, const std::string& why) {
    // The text is kept for StepDone, which prefers it to the general wording. The status must be
    // above 0 here, since 0 or less lets the script go on.
    remoteControl().FailureText = why;
    SetStatusAndPost(status);
}

void TFormRC::BeginStep(std::string name) {
    RemoteControlState& rc = remoteControl();
    // Must run before the step's work. A step can fail at once, and clearing afterwards would wipe
    // its reason; not clearing at all would blame an old reason on the new step.
    rc.CurrentStep = std::move(name);
    rc.FailureText.clear();
    rc.SweepStep = false;
}

void TFormRC::ReportUnattendedFailure(const std::string& step, const std::string& why) {
    const std::string line = FailureReport(step, why);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (debugLog().DebugLevel >= 0) DebugLog(line);
    // ProgramMain returns this value when the message loop itself ended with 0, so the caller of
    // an unattended run sees the failure.
    remoteControl().ExitStatus = 1;
}

// ---- handlers -------------------------------------------------------------------------------

void TFormRC::StartSession() {
    ListBox1->clear();
    if (!remoteControl().ScriptLines.empty())
        AddLog("Processing script file " + program().ScriptFileName);
    else
        AddLog("Remote control active! ");
    remoteControl().ScriptLineIndex = 0;
    // Minus one starts the chain without a reply: StepDone answers only from 0 upwards, but runs
    // the next script line for any status up to 0.
    SetStatusAndPost(-1);
}

void TFormRC::StepDone() {
    // After the exit reply nothing follows.
    if (exiting_) return;
    // Hub of the session: every finished step comes here. It sends the reply, then either runs the
    // next script line, reports a failure, or ends an unattended run.
    ProgramState& p = program();
    RemoteControlState& rc = remoteControl();
    if (p.RemoteStatus >= 0 && p.CallbackOn) PostReply(StepReplyWParam(p.RemoteStatus), 0);
    const int count = static_cast<int>(rc.ScriptLines.size());
    // A status above 0 stops the script even if lines are left. The index counts from 0, while the
    // log and the step name count from 1.
    if (count > rc.ScriptLineIndex && p.RemoteStatus <= 0) {
        const std::string& line = rc.ScriptLines[static_cast<size_t>(rc.ScriptLineIndex)];
        AddLog("processing command line" + std::to_string(rc.ScriptLineIndex + 1) + " of " +
               std::to_string(count) + "  \"" + line + "\"");
        BeginStep(ScriptStepName(p.ScriptFileName, rc.ScriptLineIndex + 1, line));
        ProcessScriptLine();
        return;
    }
    // Only a silent run without the debug option ends by itself. With the debug option this window
    // is visible and stays open, so the error line can be read.
    const bool endsProgram = p.SilentOption && !p.DebugOption;
    if (p.RemoteStatus > 0) {
        AddLog("  ERROR while processing last script command!");
        if (endsProgram) {
            // A calling program tells the failure from the exit status and reads why here.
            const TFormMain* main = forms().FormMain;
            // The reason set by Fail comes first. A sweep that reported only a number has none, so
            // its text is made from the status and the main window's status line.
            const std::string why =
                !rc.FailureText.empty()
                    ? rc.FailureText
                    : StatusFailureText(p.RemoteStatus, rc.SweepStep,
                                        main ? main->StatusText() : std::string());
            ReportUnattendedFailure(rc.CurrentStep, why);
            ExitZELK1Click();
            return;
        }
    }
    // Reached with no lines left and no failure in an unattended run. A script that could not be
    // read has a count of 0, so 0 >= 0 holds and it ends here too, but with its failure reported.
    if (p.ScriptMode && rc.ScriptLineIndex >= count && endsProgram) {
        // A script that could not be read ran nothing: that is no success.
        if (rc.ScriptReadFailed)
            ReportUnattendedFailure("script " + p.ScriptFileName, "the file cannot be read");
        ExitZELK1Click();
    }
}

void TFormRC::RemoteCommand(uint32_t command, uint32_t parameter) {
    // The command is listed before the exit check, so one that arrives while the program closes is
    // still visible in the list although it is not carried out.
    AddLog(CommandLogLine(command, parameter));
    if (exiting_) return;
    BeginStep(CommandStepName(command, parameter));
    RemoteControlState& rc = remoteControl();
    const uint32_t p = parameter;
    // For workers that only return whether the setting was taken. The other workers post their own
    // result, and passing them through here as well would answer a command twice.
    const auto finish = [this](bool ok) {
        if (ok)
            SetStatusAndPost(0);
        else
            Fail(1, "the setting could not be applied");
    };
    switch (command) {
    case rcExit:
        ExitFromCommand();
        break;
    case rcSweep:
    case rcContSweep:
        // The parameter is a set of bits: 1 for S21, 2 for S11, 4 for S12 and 8 for S22. A value
        // of 3 sweeps S21 and S11.
        RemoteSweep(p & 1, p & 2, p & 4, p & 8, command == rcContSweep);
        break;
    case rcLoadCal:
        RemoteLoadCal(rc.RemoteReadFile);
        break;
    case rcLoadMasterCal:
        RemoteLoadMasterCal(rc.RemoteReadFile);
        break;
    case rcWriteS2P:
        RemoteWriteS2P(rc.RemoteWriteFile);
        break;
    case rcWriteS1P:
        RemoteWriteS1P(rc.RemoteWriteFile, static_cast<int32_t>(p));
        break;
    case rcReadFileChar:
    case rcWriteFileChar: {
        std::string& name = command == rcReadFileChar ? rc.RemoteReadFile : rc.RemoteWriteFile;
        // The reference picks which of the two names grows, so reading and writing names can be
        // built independently. The labels are refreshed after a refusal too.
        const bool ok = ApplyFileNameChar(name, p);
        UpdateFileLabels();
        if (ok)
            SetStatusAndPost(0);
        else
            Fail(1, p > 255 ? "the parameter is no character code (0 to 255)"
                            : "the file name would be too long");
        break;
    }
    case rcSetStart:
        finish(RemoteSetStart(static_cast<double>(p)));
        break;
    case rcSetStop:
        finish(RemoteSetStop(static_cast<double>(p)));
        break;
    case rcSetPoints:
        finish(RemoteSetPoints(p));
        break;
    case rcSetTimePerPoint:
        // The parameter is in thousandths of a millisecond: 2500 sets 2.5 ms per point.
        finish(RemoteSetTimePerPoint(static_cast<double>(p) / 1000.0));
        break;
    case rcSetSweepType:
        finish(RemoteSetSweepType(p != 0));
        break;
    case rcLoadScript: {
        const bool ok = LoadScriptFile(rc.RemoteReadFile);
        if (ok) {
            // The name is taken over only after the script was loaded, so a failed load leaves the
            // label and the stored name as they were. Status 0 then lets StepDone go on with any
            // script lines that remain.
            program().ScriptFileName = rc.RemoteReadFile;
            UpdateScriptLabel();
            SetStatusAndPost(0);
        } else {
            Fail(1, "no script lines in \"" + rc.RemoteReadFile + "\"");
        }
        break;
    }
    case rcSetRFFrequency:
        finish(RemoteSetRFFrequency(static_cast<double>(p)));
        break;
    case rcSetLOFrequency:
        finish(RemoteSetLOFrequency(static_cast<double>(p)));
        break;
    case rcSetFrequency:
        finish(RemoteSetFrequency(static_cast<double>(p)));
        break;
    case rcSetTXPower:
        finish(RemoteSetTXPower(p));
        break;
    case rcStopSweep:
        RemoteStopSweep(p & 1);
        break;
    case rcSetDirection:
        RemoteSetDirection(static_cast<int>(p & 1));
        break;
    case rcCalSweep:
        // The low four bits are the index of the standard and the bit of value 16 asks for the
        // prompt: 18 measures standard 2 with a prompt.
        RemoteCalSweep(static_cast<int>(p & 15), (p & 16) != 0);
        break;
    case rcReadSnp:
        // The upper four bits hold the port count and the lower four the target: 0x21 means 2
        // ports into target 1.
        RemoteReadSnp(static_cast<int>((p & 0xF0) >> 4), static_cast<int>(p & 15),
                      rc.RemoteReadFile);
        break;
    case rcLoadSpec:
        if (RemoteLoadSpec(rc.RemoteReadFile) == 0)
            SetStatusAndPost(0);
        else
            Fail(1, "cannot load the specification file \"" + rc.RemoteReadFile + "\"");
        break;
    case rcSpecTest:
        RemoteSpecTest(p & 1, p & 2, p & 4, p & 8);
        break;
    case rcSpecResult:
        // pending: the specification tester's result label; until it exists the command fails.
        Fail(1, "the specification tester is not available");
        break;
    case rcEcho:
        // The echo is answered directly and does not look at CallbackOn. It ends no step, so the
        // status is unchanged and no script line is started by it.
        PostReply(kEchoReplyWParam, p);
        break;
    // An unknown command is only listed in the window: it gets no reply and no step end.
    default:
        break;
    }
}

// ---- workers --------------------------------------------------------------------------------

namespace {

// A file that may be opened for reading without blocking: it exists and is a regular file
// (a FIFO or device named by a command would stop the program).
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes. A failed stat, for example on a
    // missing file, counts as no regular file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Sets a trace check box of the main window as code does: a change of the tick runs the
// box's click handler.
void SetTraceTick(TFormMain* main, int t, bool on) {
    QCheckBox* box = main ? main->TraceCheckBoxes[static_cast<size_t>(t)] : nullptr;
    // Without a box the setting is written directly, since there is no click handler to do it.
    if (!box) {
        display::traces().TraceEnabled[static_cast<size_t>(t)] = on;
        return;
    }
    // click() toggles, so it may run only when the tick differs. setChecked would change the tick
    // without the click handler.
    if (box->isChecked() != on) box->click();
}

} // namespace

void TFormRC::RemoteSweep(bool S21, bool S11, bool S12, bool S22, bool Continuous) {
    TFormMain* main = forms().FormMain;
    display::TraceSettings& tr = display::traces();
    // 1. pending: the display-settings window sets the trace sources (with its change
    // handler); until it exists they are set in the trace settings directly.
    tr.TraceType[1] = display::kSourceS21;
    tr.TraceType[2] = display::kSourceS11;
    tr.TraceType[3] = display::kSourceS12;
    tr.TraceType[4] = display::kSourceS22;
    // 2.
    const bool want[7] = {false, S21, S11, S12, S22, false, false};
    for (int t = 1; t <= display::kTraceCount; ++t)
        SetTraceTick(main, t, want[t]);
    if (main) {
        for (size_t t = 1; t <= display::kTraceCount; ++t) {
            // Second pass after all handlers have run: the boxes and labels follow what the
            // settings now hold. setChecked does not run the click handlers again, and traces that
            // are off are hidden.
            const bool on = tr.TraceEnabled[t];
            if (QCheckBox* box = main->TraceCheckBoxes[t]) {
                box->setChecked(on);
                box->setVisible(on);
            }
            if (QLabel* l = main->TraceSourceLabels[t]) l->setVisible(on);
            if (QLabel* l = main->TraceDisplayLabels[t]) l->setVisible(on);
        }
    }
    // 3. pending: the legend of the diagrams is refreshed here.
    // 4. The sweep reports here at its end (or at once when there is nothing to sweep).
    if (!main) {
        Fail(1, "there is no main window to sweep with");
        return;
    }
    // Marks the step so that a plain status number from the sweep's end is worded as a sweep
    // failure.
    remoteControl().SweepStep = true;
    // A sweep that cannot start because the instrument is not ready reports nothing itself;
    // the mark tells whether the sweep command reported (nothing to sweep, say).
    ProgramState& p = program();
    const int before = p.RemoteStatus;
    // The value is one no report uses, so any other value after the click means the sweep command
    // has already answered, and a second report must not follow.
    p.RemoteStatus = kNotReported;
    if (Continuous) {
        main->SpeedButtonCont->setChecked(true);
        main->SpeedButtonContClick();
    } else {
        main->SpeedButtonSweep->setChecked(true);
        main->SpeedButtonSweepClick();
    }
    if (p.RemoteStatus != kNotReported) return;
    if (main->SpeedButtonSweep->isChecked() || main->SpeedButtonCont->isChecked()) {
        p.RemoteStatus = before; // running: its end reports
    } else {
        // Neither button stayed down and nothing was reported, so the sweep did not start. Without
        // this failure the controlling program would wait for a reply that does not come.
        const std::string why = main->StatusText();
        Fail(1, "the sweep could not be started" + (why.empty() ? "" : " (" + why + ")"));
    }
}

void TFormRC::RemoteSpecTest(bool S21, bool S11, bool S12, bool S22) {
    (void)S21, (void)S11, (void)S12, (void)S22;
    // pending: the specification tester (trace set-up as for a sweep, its evaluation page,
    // "Timed" and its measure button); until it exists the command fails.
    Fail(1, "the specification tester is not available");
}

bool TFormRC::RemoteLoadCal(const std::string& fileName) {
    const std::string path = RemoteFilePath(fileName);
    bool ok = false;
    if (IsRegularFile(path)) {
        SettingsReader f;
        // The file is opened once just to test that it can be read, and closed again before the
        // calibration reader gets the path.
        if (OpenTextForRead(f, path)) {
            f.close();
            ok = calibration::ReadCalFileKeepTiming(path);
        }
    }
    if (ok)
        SetStatusAndPost(0);
    else
        Fail(1, "cannot load the calibration file \"" + path + "\"");
    return ok;
}

bool TFormRC::RemoteLoadMasterCal(const std::string& fileName) {
    const std::string path = RemoteFilePath(fileName);
    bool ok = false;
    if (IsRegularFile(path)) {
        SettingsReader f;
        if (OpenTextForRead(f, path)) {
            f.close();
            ok = calibration::ReadCalFileKeepTiming(path);
        }
    }
    if (ok) {
        // The file is first read like an ordinary calibration; this call then stores it as the
        // master.
        calibration::StoreMasterCalibration();
        // Later loads (a mode change) and the withdrawal take a relative name from the program
        // folder; the file read here is remembered so that they find the same one.
        core::settingsSession().MasterCalFileName = std::filesystem::absolute(path).string();
    } else {
        // A failed load also drops the master frequencies that were loaded before.
        calibration::cal().MasterCalFreq.clear();
    }
    if (ok)
        SetStatusAndPost(0);
    else
        Fail(1, "cannot load the calibration file \"" + path + "\"");
    return ok;
}

bool TFormRC::RemoteReadSnp(int nPorts, int target, const std::string& fileName) {
    const std::string path = RemoteFilePath(fileName);
    bool ok = false;
    std::string why = "cannot import the data file \"" + path + "\"";
    // The port count comes from four bits and can be 0 to 15, so it is checked before the file is
    // touched. Each check leaves its own reason, and the last one set goes into the reply's
    // failure text.
    if (nPorts < 1 || nPorts > 3) {
        why = "the port count " + std::to_string(nPorts) + " is not 1, 2 or 3";
    } else if (!IsRegularFile(path)) {
        why = "cannot read the data file \"" + path + "\"";
    } else {
        try {
            ok = files::ImportDataFile(nPorts, target, path);
        } catch (const std::exception& e) {
            // The import may throw on bad data. It is caught here so that the command still ends
            // with a status and the script or controlling program does not hang.
            AddLog(std::string("  ") + e.what());
            why += ": " + std::string(e.what());
            ok = false;
        }
    }
    if (ok)
        SetStatusAndPost(0);
    else
        Fail(1, why);
    return ok;
}

int TFormRC::RemoteLoadSpec(const std::string& fileName) {
    (void)fileName;
    // pending: the specification tester's LoadSpecFile; until it exists no specification can
    // be loaded (a bad file will answer 1 as well).
    return 1;
}

namespace {

// Why a Touchstone writer of the remote control failed: its status and the file.
std::string WriteFailureText(int status, const std::string& path) {
    // The order matters: an empty path never reached the writer and its status 1 says nothing
    // about data. Status 2 is the writer's own refusal; for the rest a missing folder is named
    // before missing data is assumed.
    if (path.empty()) return "no file name";
    if (status == 2) return "cannot write \"" + path + "\"";
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // A bare name like out.s2p has an empty parent and means the current folder, so it is not
    // tested. The error code version keeps a failing test from throwing.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        return "the folder \"" + folder.string() + "\" does not exist";
    return "no measured data to write to \"" + path + "\"";
}

} // namespace

bool TFormRC::RemoteWriteS2P(const std::string& fileName) {
    const std::string path = RemoteFilePath(fileName);
    // An empty name fails with status 1 without calling the writer. The writer's own status is
    // passed on unchanged, so the reply tells 1 from 2.
    const int status = path.empty() ? 1 : files::RemoteWriteS2PFile(path);
    if (status == 0)
        SetStatusAndPost(0);
    else
        Fail(status, WriteFailureText(status, path));
    return status == 0;
}

bool TFormRC::RemoteWriteS1P(const std::string& fileName, int block) {
    const std::string path = RemoteFilePath(fileName);
    const int status = path.empty() ? 1 : files::RemoteWriteS1PFile(path, block);
    if (status == 0)
        SetStatusAndPost(0);
    else
        Fail(status, WriteFailureText(status, path));
    return status == 0;
}

void TFormRC::RemoteCalSweep(int index, bool prompt) {
    // A standard the dialog does not know starts nothing either: status 100.
    bool started = false;
    std::string why = "the calibration sweep could not be started";
    try {
        // Set before the start, so that a failure the calibration sweep reports by itself is
        // worded as one of a sweep.
        remoteControl().SweepStep = true;
        started = calibration::MeasureCalStandard(index, prompt);
    } catch (const std::exception& e) {
        // An instrument that is not ready: the controlling program still gets its reply.
        AddLog(std::string("  ") + e.what());
        why += ": " + std::string(e.what());
        started = false;
    }
    // A started calibration sweep reports at its end.
    if (!started) Fail(100, why);
}

void TFormRC::RemoteSetDirection(int reverse) {
    TFormMain* main = forms().FormMain;
    if (!main) {
        Fail(1, "there is no main window to switch the direction");
        return;
    }
    if (reverse)
        main->BackwdClick();
    else
        main->ForwdClick();
    // The test set switches meanwhile; commands that arrive are executed at once.
    WaitMs(instrumentSettings().TestSetDelay);
    // The reply is posted after the wait, so a program that waits for it does not start measuring
    // while the test set is still switching.
    SetStatusAndPost(0);
}

void TFormRC::RemoteStopSweep(bool stopSingle) {
    TFormMain* main = forms().FormMain;
    if (main) {
        // pending: the legend of the diagrams is refreshed here.
        // A stopped sweep reports its own failure to this window; the command answers once.
        QObject* const reportTo = main->RemoteControlWindow;
        main->RemoteControlWindow = nullptr;
        // Continuous sweeping is stopped by every such command; a single sweep is broken off only
        // when the parameter's lowest bit is set. The button is released first, then its click
        // handler is run.
        main->SpeedButtonCont->setChecked(false);
        main->SpeedButtonContClick();
        if (stopSingle) {
            main->SpeedButtonSweep->setChecked(false);
            main->SpeedButtonSweepClick();
        }
        // Must be put back, otherwise later sweeps would have no window to report their end to.
        main->RemoteControlWindow = reportTo;
    }
    SetStatusAndPost(0);
}

bool TFormRC::RemoteSetStart(double hertz) {
    // The axis window holds the start and stop edits, so without it the setting fails. The
    // frequency is written in the unit the grid uses at that moment.
    display::TFormAx* ax = display::dialogs().FormAx;
    if (!ax) return false;
    // The edit's change handler applies the text.
    ax->EditL->setText(QString::fromStdString(FrequencyEditText(hertz, engine::sweepGrid().fUnit)));
    return true;
}

bool TFormRC::RemoteSetStop(double hertz) {
    display::TFormAx* ax = display::dialogs().FormAx;
    if (!ax) return false;
    ax->EditR->setText(QString::fromStdString(FrequencyEditText(hertz, engine::sweepGrid().fUnit)));
    return true;
}

bool TFormRC::RemoteSetPoints(uint32_t points) {
    const int maxPoints = engine::MaxPointsForDevice();
    // Brings the count into the range from 1 to the device's maximum: 0 becomes 1, and a count
    // that is too large becomes the maximum.
    const int n = static_cast<int>(
        std::min<uint32_t>(std::max<uint32_t>(points, 1), static_cast<uint32_t>(maxPoints)));
    files::SetNPointsEdit(n);
    // Reads back whether the edit's handler really took the number. It is compared with the
    // limited value, so a limited count still succeeds.
    return engine::measurement().NPoints == n;
}

bool TFormRC::RemoteSetTimePerPoint(double ms) {
    const InstrumentSettings& s = instrumentSettings();
    // The time is set through the slider, which has discrete positions. The status line shows the
    // time computed back from the position, which can differ from the one asked for.
    const int pos = TimePerPointToSlider(ms, s.ControlMode, s.USB_MinTimermult);
    files::SetSweepTimeTrack(pos);
    // The points added after the sweep's last point follow the time per point: the segment
    // table is rebuilt for it, as when the sweep settings window closes.
    if (!core::mainWindow().FirstFormCreate) engine::BuildUSBSegmentTable();
    engine::sweepUpload().SweepSetupChanged = true;
    const double t = SliderToTimePerPoint(pos, s.ControlMode, s.USB_MinTimermult);
    ShowStatus(TimePerPointText(t));
    // The time scale of the mode's sweep settings window applies the position.
    if (s.ZELK_Mode == 3) return setup::dialogs().FormSA != nullptr;
    return setup::dialogs().FormSettings != nullptr;
}

bool TFormRC::RemoteSetSweepType(bool logarithmic) {
    display::TFormAx* ax = display::dialogs().FormAx;
    if (!ax) return false;
    ax->ComboSType->setCurrentIndex(logarithmic ? 1 : 0);
    // Called directly because the combo box signals nothing when the index is already the wanted
    // one.
    ax->ComboSTypeChange();
    return true;
}

bool TFormRC::RemoteSetTXPower(uint32_t level) {
    // Having nothing to set counts as success, so a script with a power command also runs on an
    // instrument without power levels.
    if (!engine::identification().PowerLevelsAvailable) return true; // nothing to set
    InstrumentSettings& s = instrumentSettings();
    // The parallel-port synthesizers have no level word: nothing to set.
    if (s.ControlMode != 2) return true;
    // Limited to the largest int, because a bigger value would turn negative in the conversion.
    // The level is stored even if the device is closed; the result then is false.
    s.DDS2Amp = static_cast<int>(std::min<uint32_t>(level, 0x7FFFFFFF));
    engine::SetUSBDDSLevels();
    engine::UpdateLevelPanel();
    return engine::usb().USBDeviceOpen;
}

bool TFormRC::RemoteSetRFFrequency(double hertz) {
    InstrumentSettings& s = instrumentSettings();
    s.DDS2Freq = hertz;
    // The multipliers must be chosen for the new frequency before the frequencies are sent.
    engine::SelectDDSMultipliers(hertz);
    return engine::SetDDSFrequencies();
}

bool TFormRC::RemoteSetLOFrequency(double hertz) {
    InstrumentSettings& s = instrumentSettings();
    s.DDS1Freq = hertz;
    // The multipliers follow the RF frequency also when only the LO changes, so the stored RF
    // value is used here and not the parameter.
    engine::SelectDDSMultipliers(s.DDS2Freq);
    return engine::SetDDSFrequencies();
}

bool TFormRC::RemoteSetFrequency(double hertz) {
    InstrumentSettings& s = instrumentSettings();
    // The shift is read once, so that both planned frequencies rest on the same value. The
    // multipliers are then chosen by the asked frequency, not by the planned RF one.
    const double shift = engine::LOShift();
    s.DDS2Freq = engine::PlanRFFrequency(hertz, shift);
    s.DDS1Freq = engine::PlanLOFrequency(hertz, shift);
    engine::SelectDDSMultipliers(hertz);
    return engine::SetDDSFrequencies();
}

// ---- program end ----------------------------------------------------------------------------

bool TFormRC::CloseMainWindow() {
    TFormMain* main = forms().FormMain;
    if (!main) return false;
    // A refused close reports through the caller, once.
    QObject* const reportTo = main->RemoteControlWindow;
    main->RemoteControlWindow = nullptr;
    const bool closed = main->close();
    main->RemoteControlWindow = reportTo;
    // A silent run never showed its main window, so closing it cannot be relied on to end the
    // loop. After a refusal the loop must go on, and the caller handles it.
    if (closed) QCoreApplication::quit();
    return closed;
}

void TFormRC::ExitFromCommand() {
    if (exiting_) return;
    SaveBounds();
    // Set before the close: messages handled while the main window closes run nothing more.
    exiting_ = true;
    if (!CloseMainWindow()) {
        // Must be cleared before Fail: StepDone ignores everything while it is set, and the
        // failure would get no reply.
        exiting_ = false;
        Fail(1, "the main window refused to close");
        return;
    }
    // quit() only asks the loop to end, so this code still runs and the reply goes out before the
    // program leaves.
    if (program().CallbackOn) PostReply(kExitReplyWParam, 1);
}

void TFormRC::ExitZELK1Click() {
    if (exiting_) return;
    SaveBounds();
    TFormMain* main = forms().FormMain;
    if (main && main->isVisible()) main->activateWindow();
    // Set before the waiting events are handled, because they may hold a command, a step end or
    // another exit request, none of which may start work now.
    exiting_ = true;
    QCoreApplication::processEvents();
    if (!CloseMainWindow()) {
        exiting_ = false;
        AddLog("  Exit refused by the main window.");
        // A silent run has nobody to try again: it does so itself until the main window
        // lets go (a sweep that cannot be interrupted ends first).
        const ProgramState& p = program();
        // The window is the timer's context, so a retry that is still waiting is dropped if the
        // window is destroyed. In other runs the user can choose Exit again.
        if (p.SilentOption && !p.DebugOption)
            QTimer::singleShot(kExitRetryMs, this, [this] { ExitZELK1Click(); });
        return;
    }
    if (program().CallbackOn) PostReply(kExitReplyWParam, 1);
}

} // namespace core
