/*
 * Runs a modal file chooser over one folder and one mask. The constructor builds the widgets once;
 * when the dialog is shown it clears the old result, lets the derived class prepare in Activated
 * and fills the list, and when it is hidden it stores position and column widths. Folder_, Mask_
 * and SelectedName_ are the shared state: commands change them and then refill through FillList,
 * which asks the derived class for the cells of each matching file. The name field, "Open" and a
 * double click all meet in Confirm, which closes with mrOk and ResultPath_ or takes over a new
 * mask and lists again.
 */
#include "calibration/file_browser.h"

#include "core/browse_for_folder.h"
#include "core/prompt.h"
#include "core/screen_utils.h"
#include "core/window_positions.h"
#include "platform/program_folder.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace calibration {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QAction* MakeAction(QMenu* menu, const char* name, const char* text) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

// Builds widgets and connections only. RowTexts and ColumnWidths are pure virtual and cannot be
// called while this base is under construction, so stored widths and the first fill have to wait.
// positionTag_ keeps the pointer itself, so the caller's string must outlive the dialog, as a
// literal does.
TFileBrowser::TFileBrowser(const char* objectName, const char* caption, const char* positionTag,
                           const std::vector<const char*>& columns, const char* homeHint,
                           std::string mask, TypedNameRules rules, QWidget* parent)
    : QDialog(parent), positionTag_(positionTag), rules_(std::move(rules)), Mask_(std::move(mask)) {
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(QString::fromUtf8(caption));
    // No minimise and maximise boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    resize(700, 400);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    BrowsePath1 = MainMenu1->addAction(QStringLiteral("&Browse Path"));
    BrowsePath1->setObjectName(QStringLiteral("BrowsePath1"));
    Home1 = MainMenu1->addAction(QStringLiteral("&Home"));
    Home1->setObjectName(QStringLiteral("Home1"));
    Home1->setToolTip(QString::fromUtf8(homeHint));
    View1 = new QMenu(QStringLiteral("&View"), this);
    View1->setObjectName(QStringLiteral("View1"));
    List1 = MakeAction(View1, "List1", "&List");
    Details1 = MakeAction(View1, "Details1", "&Details");
    for (QAction* a : {List1, Details1})
        a->setCheckable(true);
    Details1->setChecked(true);
    MainMenu1->addMenu(View1);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (const char* c : columns)
        headers << QString::fromUtf8(c);
    ListView1->setHeaderLabels(headers);
    // Qt's own sorting stays off, because it would reorder rows by its own comparison; SortRows
    // sets the byte-wise order instead.
    ListView1->setSortingEnabled(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clickable sections make the header emit sectionClicked, which ColumnClick depends on.
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setStretchLastSection(false);
    // Mouse presses in an item view go to its viewport, not to the tree widget, so the filter has
    // to sit there.
    ListView1->viewport()->installEventFilter(this);

    LabelPath = new QLabel(this);
    LabelPath->setObjectName(QStringLiteral("LabelPath"));
    LabelPath->setToolTip(QStringLiteral("click to change"));
    LabelPath->setCursor(Qt::PointingHandCursor);
    LabelPath->setStyleSheet(QStringLiteral("QLabel { color: blue; font-weight: bold; }"));
    LabelPath->installEventFilter(this);
    EName = new QLineEdit(this);
    EName->setObjectName(QStringLiteral("EName"));
    BOpen = new QPushButton(QStringLiteral("Open"), this);
    BOpen->setObjectName(QStringLiteral("BOpen"));
    BAbort = new QPushButton(QStringLiteral("Abort"), this);
    BAbort->setObjectName(QStringLiteral("BAbort"));
    // Enter in the name field confirms once, through the field only.
    for (QPushButton* b : {BOpen, BAbort})
        b->setAutoDefault(false);

    PopupDel = new QMenu(this);
    PopupDel->setObjectName(QStringLiteral("PopupDel"));
    Delete1 = MakeAction(PopupDel, "Delete1", "Delete");

    layout_ = new QVBoxLayout(this);
    layout_->setMenuBar(MainMenu1);
    layout_->addWidget(ListView1, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(EName, 1);
    row->addWidget(BOpen);
    row->addSpacing(20);
    row->addWidget(BAbort);
    row->addSpacing(10);
    row->addWidget(LabelPath, 2);
    layout_->addLayout(row);

    connect(BrowsePath1, &QAction::triggered, this, [this] { BrowsePathClick(); });
    connect(Home1, &QAction::triggered, this, [this] { HomeClick(); });
    connect(List1, &QAction::triggered, this, [this] { ListClick(); });
    connect(Details1, &QAction::triggered, this, [this] { DetailsClick(); });
    connect(Delete1, &QAction::triggered, this, [this] { DeleteClick(); });
    connect(BOpen, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(BAbort, &QPushButton::clicked, this, [this] { BAbortClick(); });
    connect(EName, &QLineEdit::returnPressed, this, [this] { Confirm(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ColumnClick(column); });
    // The row under the mouse is chosen when its button goes down (see eventFilter); a double
    // click chooses its row as well, whatever events came before.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListClickItem(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        SelectedName_ = RowFileName(item);
        ListDblClickItem();
    });
}

// A stored width or height of zero or less leaves the constructor's size; the position is applied
// either way.
void TFileBrowser::RestorePosition() {
    const core::WindowPosition& p = core::windowPositions()[positionTag_];
    move(p.Left, p.Top);
    if (p.Width > 0 && p.Height > 0) resize(p.Width, p.Height);
}

// Stops at the shorter of the two lists, so two stored widths for three columns leave the third
// column alone.
void TFileBrowser::RestoreColumnWidths() {
    const std::span<int> widths = ColumnWidths();
    for (int c = 0; c < ListView1->columnCount() && static_cast<size_t>(c) < widths.size(); ++c)
        ListView1->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}

// The name is in the user data of column 0, where FillList puts it. A null item, as from a press
// below the last row, gives an empty name.
std::string TFileBrowser::RowFileName(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toString().toStdString() : std::string();
}

// clear() deletes the row items, so item pointers taken before a refill are invalid after it. The
// choice survives because SelectedName_ is a string.
void TFileBrowser::FillList() {
    ListView1->clear();
    LabelPath->setText(Q(Folder_));
    std::vector<std::string> cells;
    for (const std::string& name : BrowserFileNames(Folder_, Mask_)) {
        // RowTexts receives the same vector for each file and may append to it, so it is emptied
        // first.
        cells.clear();
        if (!RowTexts(Folder_ + name, cells)) continue;
        auto* item = new QTreeWidgetItem(ListView1);
        for (size_t c = 0; c < cells.size(); ++c)
            item->setText(static_cast<int>(c), Q(cells[c]));
        item->setData(0, Qt::UserRole, Q(name));
    }
    if (sorted_) SortRows();
}

// Does not refill: Confirm lists afterwards itself or closes the dialog.
void TFileBrowser::SetFolderQuietly(const std::string& folder) {
    Folder_ = BrowserFolder(folder);
    LabelPath->setText(Q(Folder_));
}

// Typed text such as "sub/a.cal" is cut to "a.cal"; otherwise the next Confirm would apply "sub/"
// again, relative to the new folder.
void TFileBrowser::ChangeFolder(const std::string& folder) {
    SetFolderQuietly(folder);
    const std::string text = EName->text().toStdString();
    const size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos) EName->setText(Q(text.substr(slash + 1)));
    FillList();
}

void TFileBrowser::SetMask(const std::string& mask) {
    Mask_ = mask;
    EName->setText(Q(mask));
    FillList();
}

void TFileBrowser::BrowsePathClick() {
    std::string dir;
    core::BrowseForFolder("Select folder!", Folder_, false, dir);
    if (!dir.empty()) ChangeFolder(dir);
}

void TFileBrowser::HomeClick() {
    ChangeFolder(platform::ProgramFolder());
}

void TFileBrowser::ListClick() {
    ShowDetails(false);
}

void TFileBrowser::DetailsClick() {
    ShowDetails(true);
}

// Column 0 is not touched, so the names stay visible in both views. Going to details applies the
// stored widths, not widths dragged since they were stored.
void TFileBrowser::ShowDetails(bool details) {
    List1->setChecked(!details);
    Details1->setChecked(details);
    ListView1->setHeaderHidden(!details);
    for (int c = 1; c < ListView1->columnCount(); ++c)
        ListView1->setColumnHidden(c, !details);
    if (details) RestoreColumnWidths();
}

// Sorts by the UTF-8 bytes of the shown text, so "10" comes before "9" and "Z" before "a".
void TFileBrowser::SortRows() {
    const int n = ListView1->topLevelItemCount();
    std::vector<QTreeWidgetItem*> items;
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        items.push_back(item);
        keys.push_back(item->text(SortColumn_).toUtf8().toStdString());
    }
    const std::vector<size_t> order = ByteWiseOrder(keys);
    // Taking an item out passes its ownership to the caller. The order holds each index once, so
    // every item goes back into the tree and none leaks.
    while (ListView1->topLevelItemCount() > 0)
        ListView1->takeTopLevelItem(0);
    for (size_t i : order)
        ListView1->addTopLevelItem(items[i]);
}

// sorted_ stays set from here on, so later refills are sorted by the same column.
void TFileBrowser::ColumnClick(int column) {
    if (column < 0 || column >= ListView1->columnCount()) return;
    SortColumn_ = column;
    sorted_ = true;
    SortRows();
}

// Runs on the press, so the name is ready before the click is reported or "Delete" is picked. A
// press on empty space clears the choice. popup() returns at once; the deletion comes later
// through DeleteClick.
void TFileBrowser::ListMouseDown(QTreeWidgetItem* item, Qt::MouseButton button) {
    SelectedName_ = RowFileName(item);
    if (item && button != Qt::LeftButton) PopupDel->popup(QCursor::pos());
}

void TFileBrowser::ListClickItem() {
    EName->setText(Q(SelectedName_));
}

void TFileBrowser::ListDblClickItem() {
    ListClickItem();
    Confirm();
}

// Refills whether or not the removal worked, so the list shows the folder as it is. An empty
// choice deletes nothing.
void TFileBrowser::DeleteClick() {
    DeleteBrowserFile(Folder_, SelectedName_);
    FillList();
}

// ConfirmTypedName only decides; its outcome is applied here. The folder is taken over first, so
// that a refill lists the new one.
void TFileBrowser::Confirm() {
    const TypedNameOutcome o =
        ConfirmTypedName(EName->text().toStdString(), Folder_, Mask_, rules_);
    if (o.Folder != Folder_) SetFolderQuietly(o.Folder);
    switch (o.Step) {
    case TypedNameStep::Nothing:
        return;
    case TypedNameStep::Open:
        EName->setText(Q(o.Shown));
        ResultPath_ = o.Path;
        done(core::mrOk);
        return;
    case TypedNameStep::Refill: {
        EName->setText(Q(o.Shown));
        // Compared before Mask_ is overwritten. A completed name keeps the old mask and skips
        // MaskTyped; a new mask calls it before the refill, so what it changes is already listed.
        const bool typedMask = o.Mask != Mask_;
        Mask_ = o.Mask;
        if (typedMask) MaskTyped();
        FillList();
        return;
    }
    }
}

void TFileBrowser::BAbortClick() {
    done(core::mrAbort);
}

// Gives Escape and the close box the same result code as the Abort button instead of
// QDialog::Rejected.
void TFileBrowser::reject() {
    done(core::mrAbort);
}

void TFileBrowser::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, for example after minimising, and must not
    // clear the result or refill.
    if (e->spontaneous()) return;
    core::EnsureFormOnScreen(this);
    ResultPath_.clear();
    // Comes before FillList, so a folder or mask set by the derived class counts for the first
    // listing.
    Activated();
    FillList();
}

void TFileBrowser::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (e->spontaneous()) return;
    core::WindowPosition& p = core::windowPositions()[positionTag_];
    p.Left = x();
    p.Top = y();
    p.Width = width();
    p.Height = height();
    // A hidden column reports width 0. Skipping it keeps its stored width when the dialog closes
    // in the plain list view.
    const std::span<int> widths = ColumnWidths();
    for (int c = 0; c < ListView1->columnCount() && static_cast<size_t>(c) < widths.size(); ++c)
        if (!ListView1->isColumnHidden(c))
            widths[static_cast<size_t>(c)] = ListView1->columnWidth(c);
    Closing();
}

// A press on the label is consumed, while a press in the list is only watched and passed on, so Qt
// still selects the row and emits itemClicked. The position is already in viewport coordinates, as
// itemAt expects.
bool TFileBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (watched == LabelPath) {
            BrowsePathClick();
            return true;
        }
        if (watched == ListView1->viewport())
            ListMouseDown(ListView1->itemAt(m->position().toPoint()), m->button());
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace calibration
