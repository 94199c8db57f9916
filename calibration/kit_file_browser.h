#pragma once
// "Open Calibration Kit File" (TF_OpenCalStd): the browser through which the kit dialog loads
// a calibration kit file. It lists the kit files of one folder with their date, model and
// comment; a typed name gets the extension "ckf"; a typed name that does not exist becomes the
// mask (its first 7 characters). Column widths are kept as "CalStdColWidth0=" ..
// "CalStdColWidth4=", the folder as "CalStdDir=".

#include "calibration/file_browser.h"

#include <span>
#include <string>
#include <vector>

class QAction;

namespace calibration {

// The cells of a kit file's row: name, extension, date, model, comment.
std::vector<std::string> CalStdInfoRow(const std::string& path, int modelIndex,
                                       const std::string& comment);

class TF_OpenCalStd : public TFileBrowser {
    Q_OBJECT
public:
    explicit TF_OpenCalStd(QWidget* parent = nullptr);

    void FormCreate();
    // Shows the browser modally (through the prompt in use): OK with ResultPath(), or Abort.
    int ShowModal();
    // The folder of a kit just saved: the browser shows it from now on. Asked again for the
    // same folder, it keeps the folder the user went to since.
    void StartIn(const std::string& folder);

    QAction* DeleteFile1 = nullptr; // "&Delete File": no action of its own

protected:
    bool RowTexts(const std::string& path, std::vector<std::string>& cells) override;
    void Closing() override;
    std::span<int> ColumnWidths() override;

private:
    std::string startedIn_;
};

TF_OpenCalStd* F_OpenCalStd();
void CreateF_OpenCalStd();
void DestroyF_OpenCalStd();

} // namespace calibration
