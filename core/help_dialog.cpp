/*
 * Lets the user choose the help method and fetches the PDF manual in the background. The radio
 * buttons and browse labels write straight into the shared instrument settings, without an OK
 * step. A download runs in TDownloadThread, which writes to "tmp/" and touches no widget; it
 * reports through posted messages that TFCHelp::event turns into progress, failure or installation
 * of the file. help().Downloading is set before the thread starts and cleared when it ends or the
 * dialog is destroyed. CreateFCHelp must run before FCHelp gives a usable pointer.
 */
#include "core/help_dialog.h"

#include "core/file_utils.h"
#include "core/form_controls.h"
#include "core/help.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/screen_utils.h"
#include "core/settings_file.h"
#include "core/window_positions.h"
#include "platform/program_folder.h"
#include "platform/window_message.h"

#include <QHideEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QShowEvent>

#include <curl/curl.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace core {

namespace {

// Key of this window's stored position; FormCreate reads the entry that FormClose writes.
constexpr const char* kPositionTag = "FCH";
// Progress carries the total bytes in wParam and the received bytes in lParam; the finished
// message carries the first character of the file name, the failed one nothing.
constexpr unsigned kMsgProgress = platform::WM_USER;
constexpr unsigned kMsgFailed = platform::WM_USER + 1;
constexpr unsigned kMsgFinished = platform::WM_USER + 2;

// Returning a reference to the pointer lets CreateFCHelp and DestroyFCHelp assign it. It is null
// before the one and after the other.
TFCHelp*& Instance() {
    static TFCHelp* f = nullptr;
    return f;
}

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// What the transfer callbacks share with the thread.
struct Transfer {
    TDownloadThread* thread;
    QObject* target;
    // Opened and closed by run(); the callbacks only write to it.
    std::FILE* file;
    // No real count is -1, so the first report differs from these and is posted.
    curl_off_t lastTotal = -1, lastNow = -1;
};

size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // fwrite counts items while curl expects bytes. A smaller number than it delivered, as on a
    // full disk, makes curl end the transfer with an error.
    return std::fwrite(data, size, count, t->file) * size;
}

int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // This is where an abort takes effect: the non-zero result makes curl_easy_perform return an
    // error, and run() then takes its failure path.
    if (t->thread->AbortRequested) return 1; // cancels the transfer
    // curl calls this repeatedly even when nothing has arrived; posting only changes keeps the
    // dialog's queue from filling with repeats.
    if (total != t->lastTotal || now != t->lastNow) {
        t->lastTotal = total;
        t->lastNow = now;
        platform::postMessage(t->target, kMsgProgress, static_cast<platform::WPARAM>(total),
                              static_cast<platform::LPARAM>(now));
    }
    return 0;
}

// The file name shown by a link label: the part after the last folder separator.
QString FileLabel(const std::string& path, const char* none) {
    return path.empty() ? QString::fromLatin1(none) : Text(FileNameOnly(path));
}

} // namespace

// ---- TDownloadThread --------------------------------------------------------------------

TDownloadThread::TDownloadThread(QObject* target, const std::string& fileName,
                                 const std::string& url, const std::string& folder)
    : target_(target), fileName_(fileName), url_(url), folder_(folder) {
    static std::once_flag curlReady;
    // libcurl's global set-up has to be done before the first transfer. The constructor does it in
    // the creating thread, once per process, so run() can rely on it.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TDownloadThread::~TDownloadThread() {
    // A QThread must not be destroyed while it runs. The request makes Progress cancel the
    // transfer, and wait() blocks until run() has returned, so deleting the object can take a
    // moment.
    AbortRequested = true;
    wait();
}

void TDownloadThread::run() {
    AbortRequested = false;
    DownloadFailed = false;
    const std::string targetName = folder_ + "tmp/" + fileName_;
    std::error_code ec;
    // A leftover of an earlier download is removed first, so a file found here later comes from
    // this run.
    std::filesystem::remove(targetName, ec);
    bool ok = false;
    // The "tmp" folder must already exist, which L_D_PDFClick sees to; if the file cannot be
    // created, ok stays false and the failure is reported below.
    if (std::FILE* f = std::fopen(targetName.c_str(), "wb")) {
        Transfer t{this, target_, f};
        if (CURL* c = curl_easy_init()) {
            curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
            // The web only, certificates checked; a server error is a failure, not a file.
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
            // Keeps curl from using signals for its timeouts, which would be unsuitable outside
            // the main thread.
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            // A transfer that stalls for a minute ends as an error.
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteChunk);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
            // Progress callbacks are off by default; without this neither the display nor the
            // abort request would work.
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
            ok = curl_easy_perform(c) == CURLE_OK;
            curl_easy_cleanup(c);
        }
        // fclose stands first so that the file is closed even after a failed transfer. Its result
        // counts too, because buffered data may fail to reach the disk only now.
        ok = std::fclose(f) == 0 && ok;
    }
    // An abort that arrives after the last byte still discards the file.
    if (ok && !AbortRequested) {
        platform::postMessage(target_, kMsgFinished,
                              static_cast<unsigned char>(fileName_.empty() ? 0 : fileName_[0]), 0);
        return;
    }
    std::filesystem::remove(targetName, ec); // no half file stays behind
    // Set before the message goes out, so progress messages still waiting in the queue are
    // recognised as outdated.
    DownloadFailed = true;
    platform::postMessage(target_, kMsgFailed, 0, 0);
}

// ---- TLinkLabel -------------------------------------------------------------------------

void TLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    // As with a button, dragging off the label before releasing cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

std::string DownloadProgressText(uint64_t total, uint64_t received) {
    const auto kB = [](uint64_t n) {
        // The text counts in units of 1000 bytes and rounds halves to even by default: 1500 and
        // 2500 bytes both show as 2.
        return std::to_string(static_cast<long long>(std::nearbyint(n / 1000.0)));
    };
    return kB(received) + " kB of " + kB(total) + " kB downloaded.\rClick to ABORT download!";
}

// ---- TFCHelp ----------------------------------------------------------------------------

TFCHelp* FCHelp() {
    return Instance();
}

void CreateFCHelp() {
    // Further calls keep the existing dialog.
    if (Instance()) return;
    Instance() = new TFCHelp();
    // FormCreate takes the window position and the help method from the shared settings, so these
    // must be loaded before this call.
    Instance()->FormCreate();
}

void DestroyFCHelp() {
    // Deleting the dialog waits for a running download to stop; deleting null does nothing.
    delete Instance();
    Instance() = nullptr;
}

TFCHelp::TFCHelp(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FCHelp"));
    setWindowTitle(QStringLiteral("Configure Help Document Viewer"));
    // No minimize and maximize boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    resize(420, 230);
    // The three radio buttons share one parent, so Qt keeps at most one of them checked.
    R_MS = Make<QRadioButton>(this, "R_MS", 10, 10, 180, 22);
    R_MS->setText(QStringLiteral("Microsoft winhlp32"));
    LMS = MakeLabel(this, "LMS", "installed.", 200, 13, 200);
    R_VH = Make<QRadioButton>(this, "R_VH", 10, 40, 180, 22);
    R_VH->setText(QStringLiteral("Alternative Viewer"));
    LViewer = Make<TLinkLabel>(this, "LViewer", 200, 43, 210, 16);
    LViewer->setToolTip(QStringLiteral("Click to browse for alternative viewer."));
    R_PDF = Make<QRadioButton>(this, "R_PDF", 10, 70, 180, 22);
    R_PDF->setText(QStringLiteral("PDF Help"));
    LPDF = Make<TLinkLabel>(this, "LPDF", 200, 73, 210, 16);
    LPDF->setToolTip(QStringLiteral("Click to browse for PDF file."));
    L_D_PDF = Make<TLinkLabel>(this, "L_D_PDF", 200, 93, 210, 16);
    L_D_PDF->setText(QStringLiteral("Download latest PDF"));
    LB = Make<QLabel>(this, "LB", 10, 118, 400, 64);
    LB->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LP = Make<TLinkLabel>(this, "LP", 10, 182, 400, 32);
    PB = Make<QProgressBar>(this, "PB", 10, 214, 400, 10);
    PB->setTextVisible(false);
    PB->setValue(0);
    for (TLinkLabel* l : {LViewer, LPDF, L_D_PDF, LP})
        l->setCursor(Qt::PointingHandCursor);

    // clicked comes from the user, not from setChecked, so FormCreate can preset a button without
    // writing to the settings. Code that checks a button and wants the setting changed has to call
    // the handler itself.
    connect(R_MS, &QRadioButton::clicked, this, [this] { R_MSClick(); });
    connect(R_VH, &QRadioButton::clicked, this, [this] { R_VHClick(); });
    connect(R_PDF, &QRadioButton::clicked, this, [this] { R_PDFClick(); });
    connect(LViewer, &TLinkLabel::clicked, this, [this] { LViewerClick(); });
    connect(LPDF, &TLinkLabel::clicked, this, [this] { LPDFClick(); });
    connect(L_D_PDF, &TLinkLabel::clicked, this, [this] { L_D_PDFClick(); });
    connect(LP, &TLinkLabel::clicked, this, [this] { LPClick(); });
}

TFCHelp::~TFCHelp() {
    // Done while the dialog still exists, because the thread posts to it until the end.
    DownloadThread.reset(); // aborts and waits for a running download
    // The thread's last message no longer reaches this object's handler, so the flag that keeps
    // the program from closing has to be cleared here.
    help().Downloading = false;
}

void TFCHelp::FormCreate() {
    const WindowPosition& p = windowPositions()[kPositionTag];
    move(p.Left, p.Top);
    // A stored size of zero keeps the size set in the constructor.
    if (p.Width > 0 && p.Height > 0) resize(p.Width, p.Height);
    switch (instrumentSettings().HelpByExe) {
    case 0:
        R_MS->setChecked(true);
        break;
    case 1:
        R_VH->setChecked(true);
        break;
    case 2:
        R_PDF->setChecked(true);
        break;
    // An unknown stored method leaves all three buttons unchecked.
    default:
        break;
    }
}

void TFCHelp::FormActivate() {
    InstrumentSettings& s = instrumentSettings();
    // No WinHelp viewer here, and none to download: its line stays for a stored choice.
    LMS->setVisible(WinHelpAvailable());
    LB->setText(QStringLiteral("Downloading the >20MB PDF may take several minutes.\nNote, that "
                               "ZELK cannot be terminated while downloading,\nbut you may close "
                               "this window and continue to work while\ndownloading."));
    // Paths whose file has gone are dropped from the settings, so the labels below invite browsing
    // instead of naming a missing file. This is repeated at every showing.
    if (!s.HelpViewer.empty() && !FileExistsByOpen(s.HelpViewer)) s.HelpViewer.clear();
    if (!s.HelpPDF.empty() && !FileExistsByOpen(s.HelpPDF)) s.HelpPDF.clear();
    LViewer->setText(FileLabel(s.HelpViewer, "browse for viewer"));
    LPDF->setText(FileLabel(s.HelpPDF, "browse for PDF"));
    LP->move(LP->x(), LB->geometry().bottom() + 1 + LB->height());
    LP->clear();
}

void TFCHelp::FormClose() {
    WindowPosition& p = windowPositions()[kPositionTag];
    p.Left = x();
    p.Top = y();
    p.Width = width();
    p.Height = height();
}

void TFCHelp::R_MSClick() {
    instrumentSettings().HelpByExe = 0;
}

void TFCHelp::R_VHClick() {
    InstrumentSettings& s = instrumentSettings();
    s.HelpByExe = 1;
    if (s.HelpViewer.empty()) s.HelpViewer = kHelpViewerName;
}

void TFCHelp::R_PDFClick() {
    instrumentSettings().HelpByExe = 2;
}

void TFCHelp::BrowseFor(const char* ext, std::string& setting, TLinkLabel* label,
                        QRadioButton* radio, void (TFCHelp::*handler)()) {
    FileRequest r;
    r.initialDir = platform::ProgramFolder();
    r.defaultExt = ext;
    // Description and pattern are the same text, for example "*.exe|*.exe".
    r.filter = std::string(ext) + "|" + ext;
    std::string name;
    // Cancelling leaves setting, label and radio button unchanged.
    if (!prompt().openFile(r, name)) return;
    // Must come before the handler call: R_VHClick fills in a default name when it finds the
    // viewer setting empty.
    setting = name;
    label->setText(Text(FileNameOnly(name)));
    radio->setFocus();
    // setChecked does not emit clicked, so the handler is called explicitly afterwards; otherwise
    // HelpByExe would keep the former method.
    radio->setChecked(true);
    (this->*handler)();
}

void TFCHelp::LViewerClick() {
    BrowseFor("*.exe", instrumentSettings().HelpViewer, LViewer, R_VH, &TFCHelp::R_VHClick);
}

void TFCHelp::LPDFClick() {
    BrowseFor("*.pdf", instrumentSettings().HelpPDF, LPDF, R_PDF, &TFCHelp::R_PDFClick);
}

void TFCHelp::L_D_PDFClick() {
    // One download at a time; a second click while one runs is ignored.
    if (help().Downloading) return;
    const std::string folder = platform::ProgramFolder();
    std::error_code ec;
    // An error here is not examined, since run() then fails to create its file and reports that.
    std::filesystem::create_directories(folder + "tmp", ec);
    // Set before the thread starts, so there is no moment in which a download runs unannounced.
    help().Downloading = true;
    DownloadThread.reset();
    DownloadThread =
        std::make_unique<TDownloadThread>(this, kHelpPdfName, helpAddresses().HelpPdf, folder);
    DownloadThread->start(QThread::LowPriority);
}

void TFCHelp::LPClick() {
    // Only makes the request. The thread notices it at its next progress call and posts the failed
    // message, whose handler tidies up.
    if (DownloadThread) DownloadThread->AbortRequested = true;
}

void TFCHelp::DownloadFinished(unsigned firstChar) {
    PB->setValue(0);
    // Posting this message was the thread's last step and its file is already closed, so the wait
    // is short.
    DownloadThread.reset();
    LP->setText(QStringLiteral("Download successful!"));
    help().Downloading = false;
    // The message brings only the first character of the name, which must be that of the manual
    // for the file to be installed.
    if (firstChar != static_cast<unsigned char>(kHelpPdfName[0])) return;
    const std::string folder = platform::ProgramFolder();
    const std::string dest = folder + kHelpPdfName;
    // If the user declines to replace the old manual or the move fails, the setting stays as it
    // was.
    if (!ShellMoveFile(folder + "tmp/" + kHelpPdfName, dest, false)) return;
    instrumentSettings().HelpPDF = dest;
    LPDF->setText(QString::fromLatin1(kHelpPdfName));
    R_PDF->setFocus();
    R_PDF->setChecked(true);
    // Called directly because setChecked alone does not store the method.
    R_PDFClick();
}

bool TFCHelp::event(QEvent* e) {
    if (e->type() != platform::WindowMessageEvent::eventType()) return QDialog::event(e);
    auto* m = static_cast<platform::WindowMessageEvent*>(e);
    switch (m->msg()) {
    case kMsgProgress:
        // Progress messages posted before an abort or a failure can still arrive afterwards;
        // without this test they would overwrite the final text and refill the bar.
        if (!DownloadThread || DownloadThread->AbortRequested || DownloadThread->DownloadFailed) {
            PB->setValue(0);
            LP->clear();
            break;
        }
        // The bar counts kilobytes, so totals beyond 2 GB still fit.
        PB->setMaximum(static_cast<int>(m->wParam() / 1024));
        // A total of 25,000,000 bytes gives a maximum of 24414. While curl does not know the size
        // it reports 0, and a bar with a zero range shows as busy.
        PB->setValue(static_cast<int>(static_cast<uint64_t>(m->lParam()) / 1024));
        LP->setText(Text(DownloadProgressText(m->wParam(), static_cast<uint64_t>(m->lParam())))
                        .replace(QLatin1Char('\r'), QLatin1Char('\n')));
        break;
    case kMsgFailed:
        // Waits for the thread to finish before the flag below allows another download.
        DownloadThread.reset();
        help().Downloading = false;
        LP->setText(QStringLiteral("Download aborted or error!"));
        PB->setValue(0);
        break;
    case kMsgFinished:
        DownloadFinished(static_cast<unsigned>(m->wParam()));
        break;
    default:
        return QDialog::event(e);
    }
    return true;
}

void TFCHelp::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, such as restoring a minimised window, and
    // need no refresh.
    if (e->spontaneous()) return;
    // The stored position may lie outside the present screen, for instance after a monitor was
    // removed.
    EnsureFormOnScreen(this);
    FormActivate();
}

void TFCHelp::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    // Minimising is spontaneous and stores nothing; a real close or hide records the position for
    // the next start.
    if (!e->spontaneous()) FormClose();
}

} // namespace core
