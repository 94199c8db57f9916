#pragma once
// The window both calibration browsers are built on: a menu ("&Browse Path", "&Home",
// "&View" with "&List" and "&Details"), a list of the files of one folder that match a mask,
// the folder label (a click browses), a name field with "Open" and "Abort", and the list's
// pop-up menu "Delete". What a row shows and how a typed name is completed belong to each
// browser; listing, sorting, folders, typed names and masks, delete and the modal results
// are here.
//
// Each row keeps the full name of its file, so a command acts on the file listed even when
// the extension column shows only the first three characters of its extension.

#include "calibration/file_browser_rules.h"

#include <QDialog>

#include <span>
#include <string>
#include <vector>

class QAction;
class QHideEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace calibration {

class TFileBrowser : public QDialog {
    Q_OBJECT
public:
    // The caption, the tag of the window position, the column captions, the "&Home" hint, the
    // initial mask and the typed-name rules.
    TFileBrowser(const char* objectName, const char* caption, const char* positionTag,
                 const std::vector<const char*>& columns, const char* homeHint, std::string mask,
                 TypedNameRules rules, QWidget* parent = nullptr);

    // Rebuilds the list from the folder and mask.
    void FillList();
    // The folder (with a trailing '/') becomes current; the label shows it; the name field
    // keeps only its file-name part; the list is refilled.
    void ChangeFolder(const std::string& folder);

    // Commands.
    void BrowsePathClick(); // "&Browse Path" and a click on the folder label
    void HomeClick();
    void ListClick();
    void DetailsClick();
    void ColumnClick(int column); // sort ascending, byte-wise, by that column
    // A mouse button pressed on a row (nullptr: none): the chosen name; a button other than the
    // left one opens "Delete" at the cursor.
    void ListMouseDown(QTreeWidgetItem* item, Qt::MouseButton button);
    void ListClickItem();    // the name field shows the chosen name
    void ListDblClickItem(); // the same, then Enter
    void DeleteClick();      // deletes the chosen file without asking, refills
    void Confirm();          // Enter in the name field and "Open"
    void BAbortClick();

    const std::string& Folder() const { return Folder_; }
    const std::string& Mask() const { return Mask_; }
    const std::string& SelectedName() const { return SelectedName_; }
    const std::string& ResultPath() const { return ResultPath_; }
    int SortColumn() const { return SortColumn_; }
    // The full file name kept by a row.
    static std::string RowFileName(const QTreeWidgetItem* item);

    QMenuBar* MainMenu1 = nullptr;
    QAction* BrowsePath1 = nullptr;
    QAction* Home1 = nullptr;
    QMenu* View1 = nullptr;
    QAction* List1 = nullptr;
    QAction* Details1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QLabel* LabelPath = nullptr;
    QLineEdit* EName = nullptr;
    QPushButton* BOpen = nullptr;
    QPushButton* BAbort = nullptr;
    QMenu* PopupDel = nullptr;
    QAction* Delete1 = nullptr;

public slots:
    // Escape and the close box: Abort.
    void reject() override;

protected:
    // The cells of the row of one file (name with folder), false to leave it out.
    virtual bool RowTexts(const std::string& path, std::vector<std::string>& cells) = 0;
    // After a typed mask became current.
    virtual void MaskTyped() {}
    // Creation, activation and closing beyond the common part.
    virtual void Activated() {}
    virtual void Closing() {}
    // The stored column widths.
    virtual std::span<int> ColumnWidths() = 0;

    void SetMask(const std::string& mask); // the name field shows it; refills
    void SetFolderQuietly(const std::string& folder);
    void RestorePosition();
    void RestoreColumnWidths();
    QVBoxLayout* Layout() const { return layout_; }

    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SortRows();
    void ShowDetails(bool details); // report view with all columns, else the names only

    const char* positionTag_;
    TypedNameRules rules_;
    QVBoxLayout* layout_ = nullptr;
    std::string Folder_;
    std::string Mask_;
    std::string SelectedName_;
    std::string ResultPath_;
    int SortColumn_ = 0;
    bool sorted_ = false; // a column was clicked: refills keep that order
};

} // namespace calibration
