#include "app/program_main.h"

#include "app/all_settings.h"
#include "app/command_line.h"
#include "app/form_main.h"
#include "app/forms.h"
#include "app/main_close.h"
#include "app/remote_control.h"
#include "calibration/services.h"
#include "core/application.h"
#include "core/debug_log.h"
#include "core/main_locks.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "engine/sweep_grid.h"
#include "files/services.h"
#include "platform/perf_counter.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
#include "setup/services.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace core {

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminateSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT close the main window (its close handlers run) and end the loop. The
// handler is installed as soon as the application exists, so a signal during start-up is not
// the default's sudden death; it is kept in the pipe and acted on once the main loop runs (the
// returned notifier is enabled then), never inside a wait of the start-up.
QSocketNotifier* InstallTerminateHandler(QObject* parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return nullptr;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
    notifier->setEnabled(false);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [notifier] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &c, 1);
        notifier->setEnabled(false);
        if (TFormMain* main = forms().FormMain) main->close();
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    return notifier;
}

char LocaleDecimalSeparator() {
    const QString dp = QLocale::system().decimalPoint();
    return dp.isEmpty() ? '.' : dp.at(0).toLatin1();
}

} // namespace

int ProgramMain(int argc, char** argv) {
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i)
        params.emplace_back(argv[i]);
    const CommandLineOptions options = ParseCommandLine(params);
    const bool silentRun = options.RemoteMode && options.SilentOption;

    // Before Qt picks a platform: a silent run on a machine without a display draws off
    // screen; a run that needs a screen and has none says so instead of aborting in Qt.
    switch (ChooseDisplay(options, DisplayConfigured())) {
    case DisplayChoice::Offscreen:
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        break;
    case DisplayChoice::Missing:
        std::fprintf(stderr, "%s\n", kNoDisplayText);
        return 1;
    case DisplayChoice::Desktop:
        break;
    }

    MainUnitInitialization();
    TApplication app(argc, argv);
    QSocketNotifier* terminateNotifier = InstallTerminateHandler(&app);
    const std::string folder = platform::ProgramFolder();
    ProgramState& p = program();
    p.CommandLine = params;

    // A second start only brings the running instance to the front, before it touches the
    // debug log, the statistics file, settings, the instrument or the sound devices.
    platform::SingleInstanceGuard guard(folder);
    if (!guard.acquire()) {
        p.SecondInstance = true;
        // A silent run that did nothing must not look like one that succeeded.
        if (silentRun) {
            std::fprintf(stderr,
                         "zelk: another zelk runs with the program folder %s; nothing was run\n",
                         folder.c_str());
            return 1;
        }
        return 0;
    }

    p.PerfFrequency = platform::QueryPerformanceFrequency();
    debugLog().DebugLevel = kDebugOff;
    DebugLogStartup(folder);

    if (debugLog().DebugLevel >= 0) DebugLog("App. initialized");

    // Numbers are read and written with '.' whatever the user's locale, for the whole run.
    p.SystemDecimalSeparator = LocaleDecimalSeparator();
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("ZELK"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZELK"));

    CreateForms();
    TFormMain* main = forms().FormMain;
    guard.setActivateHandler([main] { main->BringToFront(); });

    // First pass: remote mode must be known before the calibration is loaded.
    if (!params.empty()) p.RemoteMode = options.RemoteMode;

    calibration::LoadModeCalibration();
    engine::UpdateSweepLabels();
    engine::SetMenusEnabled(true);
    if (debugLog().DebugLevel >= 0) DebugLog("Data initialized");

    main->Timer2->start();

    std::remove((folder + "statistics").c_str());

    if (params.empty() && main->AutoSoft->isChecked() && !settingsSession().FirstStart)
        setup::StartSoftwareVersionCheck();

    // The first window creation is over: what runs from here on (a state recall's creation
    // run, the activation and show handlers of a silent remote run) is no longer start-up, so
    // grid changes there build the instrument's segment table.
    mainWindow().FirstFormCreate = false;

    if (!params.empty()) {
        if (options.LoadState)
            files::RecallInstrumentState(options.LoadStateFile, options.LoadStateFull);
        p.LoadStateFile.clear();
        p.LoadStateFull = options.LoadStateFull;
        p.CSweepOption = options.CSweepOption;
        p.LoadParamFile = options.LoadParamFile;
        p.RemoteMode = options.RemoteMode;
        p.ScriptMode = options.ScriptMode;
        p.ScriptFileName = options.ScriptFileName;
        TFormRC* rc = forms().FormRC;
        if (p.ScriptMode) rc->LoadScriptFile(p.ScriptFileName);
        if (p.RemoteMode) {
            p.SilentOption = options.SilentOption;
            p.DebugOption = options.DebugOption;
            p.CallbackOn = options.CallbackOn;
            p.CallbackWnd = options.CallbackWnd;
            p.CallbackMsg = options.CallbackMsg;
            rc->setVisible(p.DebugOption);
            // A run without a visible main window gets the same preparation.
            main->FormActivate();
            main->FormShow();
            // Only in remote mode does the window take messages from other programs.
            rc->StartListening();
            rc->PostHandshake();
            platform::postMessage(rc, WM_RC_START, 0, 0);
        }
    }

    if (terminateNotifier) terminateNotifier->setEnabled(true);
    if (!(p.RemoteMode && p.SilentOption)) main->show();

    const int rc = app.exec();
    // Binary and log files chosen before the exit are still being written by their threads.
    if (!WaitForDiskWriters(std::chrono::seconds(30)))
        DebugLog("Exit: disk writers still running after 30 s");
    DestroyForms();
    DebugLogShutdown();
    // An unattended run that ended on a failure tells its caller so.
    return rc != 0 ? rc : remoteControl().ExitStatus;
}

} // namespace core
