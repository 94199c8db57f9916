#pragma once
// "Open Calibration File" (TF_OpenCal): picks a calibration file while showing, for every file
// of a folder, what its header says: instrument and mode, range, points, the standards
// measured, format version and comment. It reads headers only; the retrieve command shows it
// modally and loads the file it returns.
//
// Beyond the common browser: the label of the last loaded calibration, the "&Extension" menu
// ("*.cal", "*.bak", "*.*") and the filter on the running analyzer and mode. Column widths
// are kept as "CalColWidth0=" .. "CalColWidth9=", the folder as "CalDir=".

#include "calibration/cal_file.h"
#include "calibration/file_browser.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace core {
class CommonSettings;
} // namespace core

namespace calibration {

// The Mode column of a header: the plug-in's name + ".dll", "BRIX-VNA", or the mode name
// followed by the instrument in brackets ("SA (ZELK 2)"); empty for an unknown kind.
std::string CalInfoModeText(const TCalInfo& info);
// The Cal column: seven places "SOLCTMI", each the letter when its standard was measured.
std::string CalStandardsText(int measured);
// The cells of a file's row (name, extension, date, mode, start, stop, points, standards,
// version, comment); cUnit is the readout unit of start and stop.
std::vector<std::string> CalInfoRow(const std::string& path, const TCalInfo& info, int cUnit);

// The column widths of both calibration browsers and the kit browser's folder.
struct CalBrowserSettings {
    std::array<int, 10> CalColWidth{150, 40, 100, 100, 100, 100, 50, 100, 0, 10000};
    std::array<int, 5> CalStdColWidth{150, 40, 100, 100, 10000};
    std::string CalStdDir; // empty: the program folder
};

CalBrowserSettings& calBrowserSettings();

// Binds "CalColWidth0..9=", "CalStdColWidth0..4=" and "CalStdDir=" of the common settings.
void RegisterCalBrowserSettings(core::CommonSettings& c);

class TF_OpenCal : public TFileBrowser {
    Q_OBJECT
public:
    explicit TF_OpenCal(QWidget* parent = nullptr);

    void FormCreate();
    // Shows the browser modally (through the prompt in use): OK with ResultPath(), or Abort.
    int ShowModal();

    void ExtensionClick(int index); // 0 "*.cal", 1 "*.bak", 2 "*.*"
    void FilterClick();             // "&Filter = current instrument mode"
    bool FilterOn() const { return filter_; }

    QLabel* LabelLast = nullptr;
    QMenu* Extension1 = nullptr;
    std::array<QAction*, 3> ExtensionItems{}; // Cal1, Bak1, All1
    QAction* Filter1 = nullptr;

protected:
    bool RowTexts(const std::string& path, std::vector<std::string>& cells) override;
    void MaskTyped() override;
    void Activated() override;
    void Closing() override;
    std::span<int> ColumnWidths() override;

private:
    bool filter_ = false;
};

TF_OpenCal* F_OpenCal();
void CreateF_OpenCal();
void DestroyF_OpenCal();

} // namespace calibration
