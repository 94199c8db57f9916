#pragma once
// The frequency-list editor "Sweep Frequency List Editor" (TFFList): a grid of segments (start,
// stop, unit, points) for the listed sweep, kept in "FList.csv" in the program folder, with
// commands to open and save other list files.
//
// The window is created once at start-up and shown modally by the listed-sweep commands
// (ShowFrequencyListEditor). Its close checks the grid (files/frequency_list.h) and, with a
// valid list, applies it: the points to the sweep dialog of the instrument and the sweep, start
// and stop to the frequency axis dialog, the frequencies into FreqList; a list that moved
// drops the calibration. A faulty row keeps the window open with the cursor on that row.
//
// Rows are numbered as the user sees them: row 0 is the header row, rows 1 .. RowCount() the
// data rows; column 0 holds the row number, columns 1 to 4 the cells of a segment.

#include "files/frequency_list.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QAction;
class QCloseEvent;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTableWidget;

namespace core {
class CommonSettings;
} // namespace core

namespace files {

inline constexpr const char* kFFListCaption = "Sweep Frequency List Editor";
inline constexpr int kFListGridRows = 20; // data rows of a new grid

// The editor's column widths ("FListColWidth0=" .. "FListColWidth4=" of the common settings).
struct FrequencyListEditorSettings {
    std::array<int, 5> FListColWidth{50, 104, 104, 104, 104};
};

FrequencyListEditorSettings& frequencyListEditorSettings();

// Binds the column widths of the common settings file; the reader applies them to the grid
// when the editor exists, the writer takes them from it.
void RegisterFrequencyListSettings(core::CommonSettings& c);

class TFFList : public QDialog {
    Q_OBJECT
public:
    explicit TFFList(QWidget* parent = nullptr);

    // Window events.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery(); // checks the grid; True when the list may be applied
    void FormClose();      // applies the list checked by FormCloseQuery

    // Fills the grid from a list file; False (grid untouched) when there is no such file.
    bool ReadFListFile(const std::string& fileName);
    // Writes the grid to a list file; throws core::SettingsWriteError (the old file stays).
    void WriteFListFile(const std::string& fileName);
    // Checks the grid and builds the list: 0, or the faulty row (shown in the status bar).
    int BuildFListFreqs();
    // Refills the grid from the sweep's list of segments.
    void ShowFListInGrid();
    // Whether the list's points differ from the sweep's when the editor was activated.
    bool FListChanged() const;

    // What the modal show does without showing the window (a remote-control session): the
    // grid from the sweep's segments, then the close's check and the list applied. False,
    // nothing applied, when the check refuses the list.
    bool ApplyWithoutShowing();

    // Menus.
    void Open1Click();
    void Save1Click();
    void SaveAs1Click();
    void ExitEditor1Click();
    void Clearlist1Click();
    void insertline1Click();
    void deleteline1Click();
    // A mouse press in the grid on row (0 the header row, -1 no cell).
    void StringGrid1MouseDown(int row);

    int RowCount() const; // data rows
    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    FListRows GridRows() const;
    std::string StatusText() const;

    std::string FListFileName;          // the file of the last Open, Save or Save As
    std::vector<double> FreqAtActivate; // the sweep's frequencies when the editor was activated
    bool Accepted = false;              // the last close applied a list

    QMenuBar* MainMenu1 = nullptr;
    QMenu* Files1 = nullptr; // "&Files"
    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* ExitEditor1 = nullptr;
    QMenu* Edit1 = nullptr; // "&Edit"
    QAction* Clearlist1 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* insertline1 = nullptr;
    QAction* deleteline1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

public slots:
    void reject() override; // Esc closes the window through the close's check

private:
    void ShowStatus(const std::string& text);
    void SetGridRowCount(int rows);
    void PrepareGrid();
    void ClearCells();
    void MoveCells(int toRow, int fromRow);
    bool CommitList();
    void RefuseAt(int row, const std::string& text);
    void StoreRect();

    int mouseRow_ = 0;
    FListBuild built_; // the list of the last BuildFListFreqs
};

TFFList* FFList();
void CreateFFList();
void DestroyFFList();

} // namespace files
