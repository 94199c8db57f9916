/*
 * Runs the one shared browser window for kit files on top of TFileBrowser. CreateF_OpenCalStd
 * builds the window and sets it up, and until then F_OpenCalStd gives null. For each row the
 * browser opens the kit file to get its model and comment, while folder and column widths live in
 * the shared browser settings and so outlast the window.
 */
#include "calibration/kit_file_browser.h"

#include "calibration/cal_file_browser.h"
#include "calibration/kit_file.h"
#include "core/prompt.h"
#include "platform/program_folder.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QString>

namespace calibration {

namespace {

// Owned here: set by CreateF_OpenCalStd, deleted and reset to null by DestroyF_OpenCalStd.
TF_OpenCalStd* g_form = nullptr;

} // namespace

std::vector<std::string> CalStdInfoRow(const std::string& path, int modelIndex,
                                       const std::string& comment) {
    // The order must match the column captions given in the constructor.
    return {BrowserCaption(path), BrowserExtension(path), BrowserDateText(path),
            CalStdModelText(modelIndex), comment};
}

TF_OpenCalStd* F_OpenCalStd() {
    return g_form;
}

void CreateF_OpenCalStd() {
    if (g_form) return;
    g_form = new TF_OpenCalStd();
    g_form->FormCreate();
}

void DestroyF_OpenCalStd() {
    delete g_form;
    g_form = nullptr;
}

TF_OpenCalStd::TF_OpenCalStd(QWidget* parent)
    : TFileBrowser("F_OpenCalStd", "Open Calibration Kit File", "FOS",
                   {"Name", "Extension", "Date", "Model", "Comment"},
                   "go to Zelk installation folder", "*.ckf", TypedNameRules{kKitFileExtension, 7},
                   parent) {
    DeleteFile1 = MainMenu1->addAction(QStringLiteral("&Delete File"));
    DeleteFile1->setObjectName(QStringLiteral("DeleteFile1"));
}

void TF_OpenCalStd::FormCreate() {
    RestorePosition();
    const std::string& dir = calBrowserSettings().CalStdDir;
    // Without a remembered folder the browser starts in the program's own.
    SetFolderQuietly(dir.empty() ? platform::ProgramFolder() : dir);
    EName->setText(QString::fromStdString(Mask()));
    DetailsClick();
    FillList();
    RestoreColumnWidths();
}

int TF_OpenCalStd::ShowModal() {
    return core::ShowModalForm(*this);
}

void TF_OpenCalStd::StartIn(const std::string& folder) {
    // Compares with the folder last passed in, not with the one on show.
    if (folder == startedIn_) return;
    startedIn_ = folder;
    SetFolderQuietly(folder);
}

bool TF_OpenCalStd::RowTexts(const std::string& path, std::vector<std::string>& cells) {
    const TCalStdInfo info = ReadCalStdInfo(path);
    // Leaves cells untouched when the file cannot be opened.
    if (!info.Read) return false;
    cells = CalStdInfoRow(path, info.ModelIndex, info.KitComment);
    return true;
}

void TF_OpenCalStd::Closing() {
    // The next FormCreate starts from this folder.
    calBrowserSettings().CalStdDir = Folder();
}

std::span<int> TF_OpenCalStd::ColumnWidths() {
    // A view into the settings, not a copy: widths written through it are stored at once.
    return calBrowserSettings().CalStdColWidth;
}

} // namespace calibration
