#pragma once
// "Configure Help Document Viewer" (TFCHelp): the choice of the help method, the viewer and
// the PDF, and the download of the PDF manual by a background thread (TDownloadThread).
//
// The thread touches no control and no shared data: it reports to the dialog by posted
// messages — WM_USER progress (wParam total bytes, lParam bytes so far), WM_USER+1 failed or
// aborted, WM_USER+2 finished (wParam the first character of the file name) — and the dialog
// frees it on the main thread. Downloads go over http or https only, certificates checked;
// a downloaded file is only ever moved into place, never run.

#include <QDialog>
#include <QLabel>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>

class QHideEvent;
class QProgressBar;
class QRadioButton;
class QShowEvent;

namespace core {

class TDownloadThread : public QThread {
    Q_OBJECT
public:
    // Downloads url into folder + "tmp/" + fileName, reporting to target. Call start().
    TDownloadThread(QObject* target, const std::string& fileName, const std::string& url,
                    const std::string& folder);
    ~TDownloadThread() override;

    std::atomic<bool> AbortRequested{false}; // set by the dialog
    std::atomic<bool> DownloadFailed{false}; // set by the thread

protected:
    void run() override;

private:
    QObject* target_;
    std::string fileName_, url_, folder_;
};

// A label that reacts to a click, as the dialog's link labels do.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The progress text for total and received bytes.
std::string DownloadProgressText(uint64_t total, uint64_t received);

class TFCHelp : public QDialog {
    Q_OBJECT
public:
    explicit TFCHelp(QWidget* parent = nullptr);
    ~TFCHelp() override;

    void FormCreate();
    void FormActivate();
    void FormClose();
    void R_MSClick();
    void R_VHClick();
    void R_PDFClick();
    void LViewerClick();
    void LPDFClick();
    void L_D_PDFClick();
    void LPClick();

    QRadioButton* R_MS = nullptr;  // "Microsoft winhlp32"
    QRadioButton* R_VH = nullptr;  // "Alternative Viewer"
    QRadioButton* R_PDF = nullptr; // "PDF Help"
    QLabel* LMS = nullptr;         // "installed." beside R_MS (never here)
    TLinkLabel* LViewer = nullptr;
    TLinkLabel* LPDF = nullptr;
    TLinkLabel* L_D_PDF = nullptr; // "Download latest PDF"
    QLabel* LB = nullptr;          // the note on downloads
    TLinkLabel* LP = nullptr;      // progress; a click aborts
    QProgressBar* PB = nullptr;

    std::unique_ptr<TDownloadThread> DownloadThread;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // A file dialog for ext ("*.exe"): on OK the setting, the label, the radio button and
    // its handler follow the chosen file.
    void BrowseFor(const char* ext, std::string& setting, TLinkLabel* label, QRadioButton* radio,
                   void (TFCHelp::*handler)());
    void DownloadFinished(unsigned firstChar);
};

TFCHelp* FCHelp();
void CreateFCHelp();
void DestroyFCHelp();

} // namespace core
