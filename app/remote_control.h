#pragma once
// The remote-control window "ZELK Script Control" (TFormRC): another program of the same user
// drives the analyzer with window messages (platform/remote_socket.h, docs/remote-control.md),
// and the same window runs script files (app/script_files.h). Commands, script lines, the
// status and the replies to the controlling program all go through this window.
//
// The window is created once at start-up and stays hidden unless "-debug" was given. Only in
// remote mode does it listen for other programs.

#include "platform/remote_socket.h"
#include "platform/window_message.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QStatusBar;

namespace core {

// Messages to the remote-control window (WM_RC_STEP_DONE, WM_USER + 1, is in form_main.h).
inline constexpr unsigned WM_RC_START = platform::WM_USER;       // 0x400
inline constexpr unsigned WM_RC_COMMAND = platform::WM_USER + 2; // 0x402

// The message number of all replies unless "-callback" names another.
inline constexpr uint16_t kDefaultCallbackMsg = platform::WM_USER;

// Command numbers (wParam of WM_RC_COMMAND).
enum RemoteCommandNumber : uint32_t {
    rcExit = 0,
    rcSweep = 1,
    rcLoadCal = 2,
    rcLoadMasterCal = 3,
    rcWriteS2P = 4,
    rcWriteS1P = 5,
    rcReadFileChar = 6,
    rcWriteFileChar = 7,
    rcSetStart = 8,
    rcSetStop = 9,
    rcSetPoints = 10,
    rcSetTimePerPoint = 11,
    rcSetSweepType = 12,
    rcLoadScript = 13,
    rcSetRFFrequency = 14,
    rcSetLOFrequency = 15,
    rcSetFrequency = 16,
    rcSetTXPower = 17,
    rcContSweep = 18,
    rcStopSweep = 19,
    rcSetDirection = 20,
    rcCalSweep = 21,
    rcReadSnp = 22,
    rcLoadSpec = 23,
    rcSpecTest = 24,
    rcSpecResult = 25,
    rcEcho = 255,
};

// The reply words: step done carries (status + 1) shl 16; exit and echo have their own.
inline constexpr uint32_t StepReplyWParam(int status) {
    return static_cast<uint32_t>(status + 1) << 16;
}
inline constexpr uint32_t kExitReplyWParam = 0x10000;
inline constexpr uint32_t kEchoReplyWParam = 0x100FF;
// The handshake: wParam names the command message, lParam the remote-control window.
inline constexpr uint32_t kHandshakeWParam = WM_RC_COMMAND;

// The longest file name the file-name commands build (bytes); a longer one is refused.
inline constexpr size_t kMaxRemoteFileName = 4096;

// The remote control's own data (the command line's flags and RemoteStatus are in
// core::program()).
struct RemoteControlState {
    std::string RemoteReadFile = "d:\\testcal.cal";
    std::string RemoteWriteFile = "d:\\test.s1p";
    std::vector<std::string> ScriptLines;
    int ScriptLineIndex = 0;
    bool ScriptReadFailed = false; // the last script load found no readable file

    // For the account of an unattended run that ends on a failure: the step in progress (a
    // script line or a remote command), why it failed when its worker knows (else its status
    // tells), and whether it started a sweep (whose end sets the status).
    std::string CurrentStep;
    std::string FailureText;
    bool SweepStep = false;
    // The program's exit status: 1 once a silent run ended on a failure.
    int ExitStatus = 0;
};

RemoteControlState& remoteControl();

// Commands 6 and 7 on a file name: code 0 empties it, 1..255 appends that character (a
// Latin-1 code; 128..255 are stored as UTF-8). False, name unchanged, for any other code and
// when the name would grow beyond kMaxRemoteFileName.
bool ApplyFileNameChar(std::string& name, uint32_t code);

// A file name of a command as the file system sees it: '\' becomes '/'.
std::string RemoteFilePath(const std::string& name);

// The start or stop text of commands 8 and 9: hertz over the unit factor (fUnit 0..3), as
// general text of up to 15 significant digits.
std::string FrequencyEditText(double hertz, int fUnit);

// The status-bar texts of the time per point and the transmit level.
std::string TimePerPointText(double ms);
std::string TXPowerText(int level);

// The log line of a received command: both numbers as signed 32-bit values.
std::string CommandLogLine(uint32_t command, uint32_t parameter);

// The names of a step in the failure account: a script line (its number among the script's
// lines and its text) and a remote command.
std::string ScriptStepName(const std::string& scriptFile, int number, const std::string& line);
std::string CommandStepName(uint32_t command, uint32_t parameter);

// Why a step failed when its worker gave no reason: a sweep's end status (2 no sync mark, 4
// overload, 1 not run to its end, with the main window's status text when there is one), else
// the status number.
std::string StatusFailureText(int status, bool sweep, const std::string& mainStatus);

// The line on standard error when a silent run ends on a failure.
std::string FailureReport(const std::string& step, const std::string& why);

class TFormRC : public QWidget {
    Q_OBJECT
public:
    explicit TFormRC(QWidget* parent = nullptr);
    ~TFormRC() override;

    void FormCreate();

    // Remote mode: listens for other programs at a new window handle. False (logged) when the
    // socket cannot be made; the window still runs scripts.
    bool StartListening();
    platform::WindowHandle Handle() const;
    platform::RemoteWindowServer& Server() { return *server_; }

    // The handshake to the controlling program (when CallbackOn): (0x402, our handle).
    void PostHandshake();

    // -- message handlers
    void StartSession();
    void StepDone();
    void RemoteCommand(uint32_t command, uint32_t parameter);

    // -- workers; each sets RemoteStatus and, unless noted, posts WM_RC_STEP_DONE
    void RemoteSweep(bool S21, bool S11, bool S12, bool S22, bool Continuous);
    void RemoteSpecTest(bool S21, bool S11, bool S12, bool S22);
    bool RemoteLoadCal(const std::string& fileName);
    bool RemoteLoadMasterCal(const std::string& fileName);
    bool RemoteReadSnp(int nPorts, int target, const std::string& fileName);
    int RemoteLoadSpec(const std::string& fileName);
    bool RemoteWriteS2P(const std::string& fileName);
    bool RemoteWriteS1P(const std::string& fileName, int block);
    void RemoteCalSweep(int index, bool prompt);
    void RemoteSetDirection(int reverse);
    void RemoteStopSweep(bool stopSingle);
    // The setters take the parameter as an unsigned 32-bit value; True when applied.
    bool RemoteSetStart(double hertz);
    bool RemoteSetStop(double hertz);
    bool RemoteSetPoints(uint32_t points);
    bool RemoteSetTimePerPoint(double ms);
    bool RemoteSetSweepType(bool logarithmic);
    bool RemoteSetTXPower(uint32_t level);

    // The popup item "Exit ZELK"; also the end of a silent run.
    void ExitZELK1Click();
    // Command 0 and the script's "exitzelk": as ExitZELK1Click without focusing the main
    // window or processing messages.
    void ExitFromCommand();
    bool Exiting() const { return exiting_; }

    // -- scripts (script_files.cpp)
    bool LoadScriptFile(const std::string& fileName);
    void ProcessScriptLine();
    void OpenandrunScript1Click();
    void ReloadandrunScript1Click();

    // -- output
    void PostReply(uint32_t wParam, uint32_t lParam);
    void AddLog(const std::string& line);
    std::vector<std::string> LogLines() const;
    void ShowStatus(const std::string& text);
    std::string StatusText() const;
    void UpdateFileLabels();
    void UpdateScriptLabel();

    // -- controls
    QListWidget* ListBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* ClearScreen1 = nullptr;
    QAction* OpenandrunScript1 = nullptr;
    QAction* ReloadandrunScript1 = nullptr;
    QAction* ExitZELK1 = nullptr;
    QLabel* LabelReadFile = nullptr;
    QLabel* LabelWriteFile = nullptr;
    QLabel* LabelScriptFile = nullptr;
    QStatusBar* StatusBar1 = nullptr;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

    // Closes the main window, which ends the program; True when it closed.
    virtual bool CloseMainWindow();

private:
    void PostStepDone();
    void SetStatusAndPost(int status);
    // A failure with its reason for the account of a silent run.
    void Fail(int status, const std::string& why);
    void BeginStep(std::string name);
    // A silent run ends on a failure: the account on standard error, exit status 1.
    void ReportUnattendedFailure(const std::string& step, const std::string& why);
    void SaveBounds();
    void RestoreBounds();
    // The script's keywords (script_files.cpp).
    void RunScriptKeyword(const std::string& keyword, std::string& rest);

    std::unique_ptr<platform::RemoteWindowServer> server_;
    platform::RemoteWindowClient client_;
    int lastSender_ = 0; // connection of the last command, for replies to handle 0
    bool exiting_ = false;
};

} // namespace core
