/*
 * Runs a window whose table holds the segments of a listed sweep as texts, and turns them into
 * sweep points when the window closes. Texts reach the grid from a list file, the sweep's own
 * segments or the user; BuildFListFreqs reads them back and leaves its result in built_ and in
 * frequencyList(). CommitList copies segments and borders from built_ to the measurement, then
 * FormClose hands the points to the sweep dialog, the axis dialog and FreqList. The order is
 * PrepareGrid, FormActivate, FormCloseQuery, FormClose; the last relies on a query that returned
 * true just before.
 */
#include "files/frequency_list_editor.h"

#include "calibration/services.h"
#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/prompt.h"
#include "core/readout_texts.h"
#include "core/screen_utils.h"
#include "core/settings_file.h"
#include "core/text_utils.h"
#include "core/window_positions.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/dialogs.h"
#include "files/services.h"
#include "platform/program_folder.h"
#include "setup/brix_sweep_dialog.h"
#include "setup/dialogs.h"
#include "setup/sweep_timing.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace files {

namespace {

// Widths of the columns before the common settings give theirs.
constexpr int kFirstColWidths[5] = {45, 95, 95, 40, 75};
constexpr int kDefaultWidth = 640, kDefaultHeight = 480;

QString ToQ(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string FromQ(const QString& s) {
    return s.toUtf8().toStdString();
}

QAction* MakeAction(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// The grid's cells take every keystroke at once, as the grid's own text does, so that the close
// checks what stands in a cell being edited; Esc in a cell closes the window as Esc anywhere in
// it does.
class CellDelegate : public QStyledItemDelegate {
public:
    // The form is also the QObject parent, so it deletes the delegate and form_ stays valid for
    // the delegate's whole life.
    explicit CellDelegate(TFFList* form) : QStyledItemDelegate(form), form_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // createEditor is const but commitData is a non-const signal, hence the cast. textEdited
        // fires for the user's changes and not for setText, so text the view writes back into the
        // editor does not commit again.
        auto* self = const_cast<CellDelegate*>(this);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            connect(edit, &QLineEdit::textEdited, self,
                    [self, edit] { emit self->commitData(edit); });
        return w;
    }

protected:
    bool eventFilter(QObject* editor, QEvent* e) override {
        // The key is consumed even when the close is refused; the base filter would otherwise
        // treat Esc as cancelling the cell editor.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            form_->close();
            return true;
        }
        return QStyledItemDelegate::eventFilter(editor, e);
    }

private:
    TFFList* form_;
};

// The axis dialog's start and stop texts: a frequency in the display unit.
std::string DisplayUnitText(double hz) {
    // The clamp keeps the table index within 0 to 3 whatever fUnit holds. With a factor of 1e6,
    // 2500000000 Hz gives the text for 2500.
    const int unit = std::clamp(engine::sweepGrid().fUnit, 0, 3);
    return core::FloatToStr(hz / core::UnitFactor[static_cast<size_t>(unit)]);
}

// The points edit of the sweep dialog that belongs to the instrument gets the count; its change
// handling applies it.
void SetSweepDialogPoints(int n) {
    // Kind -1 has a dialog of its own, which may not exist; kinds 0 to 999 share the points edit.
    // For other kinds nothing happens here, and FormClose still sets the sweep's count itself.
    const int kind = core::instrumentSettings().InstrumentKind;
    if (kind == -1) {
        if (setup::TFBXSweep* f = setup::dialogs().FBXSweep) f->SetPointsText(n);
    } else if (kind >= 0 && kind <= 999) {
        SetNPointsEdit(n);
    }
}

} // namespace

Dialogs& dialogs() {
    static Dialogs d;
    return d;
}

TFFList* FFList() {
    return dialogs().FFList;
}

// The window has no parent, so DestroyFFList must delete it. Call this once per window: a second
// call would replace the pointer without deleting the first window.
void CreateFFList() {
    dialogs().FFList = new TFFList();
    dialogs().FFList->FormCreate();
}

void DestroyFFList() {
    delete dialogs().FFList;
    // The column-width callback tests FFList() before touching the grid, so the pointer must not
    // outlive the window.
    dialogs().FFList = nullptr;
}

FrequencyListEditorSettings& frequencyListEditorSettings() {
    static FrequencyListEditorSettings s;
    return s;
}

void RegisterFrequencyListSettings(core::CommonSettings& c) {
    std::array<int, 5>& widths = frequencyListEditorSettings().FListColWidth;
    for (int n = 0; n < 5; ++n) {
        // The reference points into the function-local static settings, so the callback may keep
        // it until the program ends. Setting the column width also runs the sectionResized
        // handler, which stores the same number again.
        int& w = widths[static_cast<size_t>(n)];
        c.Bind(core::SettingKey("FListColWidth", n),
               core::IntSetting(w, core::InRange(0, 32767), [n, &w] {
                   if (TFFList* f = FFList()) f->StringGrid1->setColumnWidth(n, w);
               }));
    }
}

// ---- the window --------------------------------------------------------------------------

TFFList::TFFList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FFList"));
    setWindowTitle(QString::fromLatin1(kFFListCaption));
    // CustomizeWindowHint switches off the default title bar hints, so the title and the close
    // button have to be named.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    Files1 = MainMenu1->addMenu(QStringLiteral("&Files"));
    Files1->setObjectName(QStringLiteral("Files1"));
    Open1 = MakeAction(Files1, "Open1", "&Open...");
    Save1 = MakeAction(Files1, "Save1", "&Save");
    SaveAs1 = MakeAction(Files1, "SaveAs1", "Save &As...");
    Files1->addSeparator();
    ExitEditor1 = MakeAction(Files1, "ExitEditor1", "&Exit Editor");
    Edit1 = MainMenu1->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Clearlist1 = MakeAction(Edit1, "Clearlist1", "&Clear list");

    StringGrid1 = new QTableWidget(0, 5, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Seg.#"), QStringLiteral("start frequency"),
         QStringLiteral("stop frequency"), QStringLiteral("unit"), QStringLiteral("# points")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
        QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // setItemDelegate does not take ownership; the form given to the constructor does.
    StringGrid1->setItemDelegate(new CellDelegate(this));
    // This runs before sectionResized is connected. After it, these first widths would overwrite
    // the stored ones that FormCreate applies.
    for (int c = 0; c < 5; ++c)
        StringGrid1->setColumnWidth(c, kFirstColWidths[c]);
    // A table's mouse presses arrive at its viewports, not at the table itself, so both viewports
    // are watched. The filter notes the pressed row in mouseRow_ for the insert and delete
    // commands.
    StringGrid1->viewport()->installEventFilter(this);
    StringGrid1->horizontalHeader()->viewport()->installEventFilter(this);
    // Widths the user drags are kept for the common settings.
    connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionResized, this,
            [](int column, int, int width) {
                if (column >= 0 && column < 5)
                    frequencyListEditorSettings().FListColWidth[static_cast<size_t>(column)] =
                        width;
            });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    insertline1 = MakeAction(PopupMenu1, "insertline1", "insert line");
    deleteline1 = MakeAction(PopupMenu1, "deleteline1", "delete line");
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport and not from the grid.
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(p));
    });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(StringGrid1);
    layout->addWidget(StatusBar1);

    connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
    connect(Save1, &QAction::triggered, this, [this] { Save1Click(); });
    connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
    connect(ExitEditor1, &QAction::triggered, this, [this] { ExitEditor1Click(); });
    connect(Clearlist1, &QAction::triggered, this, [this] { Clearlist1Click(); });
    connect(insertline1, &QAction::triggered, this, [this] { insertline1Click(); });
    connect(deleteline1, &QAction::triggered, this, [this] { deleteline1Click(); });

    SetGridRowCount(kFListGridRows);
}

// ---- cells -------------------------------------------------------------------------------

int TFFList::RowCount() const {
    return StringGrid1->rowCount();
}

// Gives an empty text for the header row, for a row past the end and for a cell that has no item
// yet, so callers need no check of their own.
std::string TFFList::Cell(int col, int row) const {
    if (row < 1) return {};
    const QTableWidgetItem* item = StringGrid1->item(row - 1, col);
    return item ? FromQ(item->text()) : std::string();
}

// Writes outside the data rows and columns 1 to 4 are dropped, which protects the row numbers in
// column 0. Items are made on first write, since new table rows have none in these columns.
void TFFList::SetCell(int col, int row, const std::string& text) {
    if (row < 1 || row > RowCount() || col < 1 || col > 4) return;
    if (QTableWidgetItem* item = StringGrid1->item(row - 1, col))
        item->setText(ToQ(text));
    else
        StringGrid1->setItem(row - 1, col, new QTableWidgetItem(ToQ(text)));
}

// Grid row r goes to index r - 1, so the row number BuildFListFreqs reports, counted from 1, is
// the grid row to show. Blank rows at the end are included; the check stops at the first empty
// start cell.
FListRows TFFList::GridRows() const {
    FListRows rows(static_cast<size_t>(RowCount()));
    for (int r = 1; r <= RowCount(); ++r) {
        FListRow& row = rows[static_cast<size_t>(r - 1)];
        row = {Cell(1, r), Cell(2, r), Cell(3, r), Cell(4, r)};
    }
    return rows;
}

// The grid with rows data rows, each numbered in column 0 and as high as the first.
void TFFList::SetGridRowCount(int rows) {
    // Only rows added by this call need a number: growing from 20 to 23 makes indexes 20, 21 and
    // 22, labelled 21, 22 and 23. When the count does not grow the loop does not run.
    const int before = RowCount();
    StringGrid1->setRowCount(rows);
    for (int r = before; r < rows; ++r) {
        auto* number = new QTableWidgetItem(QString::number(r + 1));
        // Without the editable and selectable flags the user cannot change the row number.
        number->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(r, 0, number);
    }
    const int h = rows > 0 ? StringGrid1->rowHeight(0) : 0;
    for (int r = 1; r < rows; ++r)
        StringGrid1->setRowHeight(r, h);
}

void TFFList::ClearCells() {
    for (int r = 1; r <= RowCount(); ++r)
        for (int c = 1; c <= 4; ++c)
            SetCell(c, r, "");
}

// Copies the four segment cells and leaves the source row as it was, so a caller that shifts rows
// has to clear the row left over.
void TFFList::MoveCells(int toRow, int fromRow) {
    for (int c = 1; c <= 4; ++c)
        SetCell(c, toRow, Cell(c, fromRow));
}

std::string TFFList::StatusText() const {
    return FromQ(StatusBar1->currentMessage());
}

void TFFList::ShowStatus(const std::string& text) {
    if (text.empty())
        StatusBar1->clearMessage();
    else
        StatusBar1->showMessage(ToQ(text));
}

// ---- the list ----------------------------------------------------------------------------

bool TFFList::ReadFListFile(const std::string& fileName) {
    // The error_code overload reports a bad path by returning false instead of throwing, and a
    // folder is turned down too. Everything up to the parsing happens before the grid is touched,
    // so each false return leaves the old cells.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return false;
    // Binary mode passes the line ends on unchanged; ParseFListText handles CR, LF and CR LF
    // itself.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return false;
    const FListRows rows = ParseFListText(core::AcceptLegacyText(text));
    // The grid grows to hold every line, so that no segment of a long file is lost.
    if (static_cast<int>(rows.size()) > RowCount()) SetGridRowCount(static_cast<int>(rows.size()));
    // Without this, a file of 5 segments read over a grid of 8 would leave rows 6 to 8 standing,
    // and they would count as part of the new list.
    ClearCells();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        SetCell(1, r, rows[i].Start);
        SetCell(2, r, rows[i].Stop);
        SetCell(3, r, rows[i].Unit);
        SetCell(4, r, rows[i].Points);
    }
    return true;
}

void TFFList::WriteFListFile(const std::string& fileName) {
    core::ReplaceFileContent(fileName, FListText(GridRows()));
}

int TFFList::BuildFListFreqs() {
    // The files:: prefix is needed to reach the free function; the bare name would mean this
    // method. A result of 0 also covers a grid whose first start cell is empty, which CommitList
    // has to refuse.
    built_ = files::BuildFListFreqs(GridRows());
    FrequencyListState& list = frequencyList();
    if (built_.FaultyRow != 0) {
        ShowStatus(FListErrorText(built_.FaultyRow));
        // Clearing keeps the points of an earlier valid list from being taken for those of the
        // faulty grid.
        list.FListFreqs.clear();
        return built_.FaultyRow;
    }
    list.FListFreqs = built_.Freqs;
    ShowStatus("");
    return 0;
}

// Shows the segments the sweep holds, not those in built_, so unsaved cell texts are lost.
// Segments beyond the last row are left out, which is why PrepareGrid enlarges the grid first.
void TFFList::ShowFListInGrid() {
    const engine::TAFList& ranges = engine::measurement().FListRanges;
    ClearCells();
    const int shown = std::min(static_cast<int>(ranges.size()), RowCount());
    for (int i = 0; i < shown; ++i) {
        const FListRow row = FListRowOf(ranges[static_cast<size_t>(i)]);
        SetCell(1, i + 1, row.Start);
        SetCell(2, i + 1, row.Stop);
        SetCell(3, i + 1, row.Unit);
        SetCell(4, i + 1, row.Points);
    }
}

bool TFFList::FListChanged() const {
    return files::FListChanged(frequencyList().FListFreqs, FreqAtActivate);
}

// The grid refuses to close: the reason in the status bar, the cursor on column 1 of row (0:
// where it is) and the keyboard in the grid.
void TFFList::RefuseAt(int row, const std::string& text) {
    ShowStatus(text);
    // Grid row r is table row r - 1. Column 1 is the start cell, the first one the user can edit.
    if (row >= 1 && row <= RowCount()) StringGrid1->setCurrentCell(row - 1, 1);
    StringGrid1->setFocus();
}

// The list of the last BuildFListFreqs becomes the sweep's segments, unless the sweep cannot
// take it: a list without any segment, or more points than the analyzer allows (refused with
// the points edit's own message, nothing applied).
bool TFFList::CommitList() {
    // Reached when the first start cell is empty: that is no faulty row for BuildFListFreqs, but
    // FormClose needs at least one point, so row 1 is reported.
    if (built_.Ranges.empty()) {
        RefuseAt(1, FListErrorText(1));
        return false;
    }
    // Both refusals come before the first assignment, so a refused list leaves the sweep's
    // segments and borders as they were.
    const int max = engine::MaxPointsForDevice();
    if (built_.Freqs.size() > static_cast<size_t>(max)) {
        RefuseAt(0, setup::PointCountRefusedText(max));
        return false;
    }
    engine::MeasurementData& m = engine::measurement();
    m.FListRanges = built_.Ranges;
    m.BorderList = built_.Borders;
    return true;
}

// ---- window events -----------------------------------------------------------------------

void TFFList::FormCreate() {
    // A stored width or height of zero or less falls back to the default of 640 by 480.
    const core::WindowPosition& p = core::windowPositions()["FFL"];
    move(p.Left, p.Top);
    resize(p.Width > 0 ? p.Width : kDefaultWidth, p.Height > 0 ? p.Height : kDefaultHeight);
    const std::array<int, 5> widths = frequencyListEditorSettings().FListColWidth;
    for (int c = 0; c < 5; ++c)
        StringGrid1->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    // The minimum section size is lowered before the heights are set, or the header could raise
    // them to the style's minimum. The default size serves rows added later, the loop those
    // already there.
    const int h = StringGrid1->fontMetrics().height();
    StringGrid1->verticalHeader()->setMinimumSectionSize(h);
    StringGrid1->verticalHeader()->setDefaultSectionSize(h);
    StringGrid1->horizontalHeader()->setFixedHeight(h * 4 / 3);
    for (int r = 0; r < RowCount(); ++r)
        StringGrid1->setRowHeight(r, h);

    // Without a readable list file, row 1 gets the current sweep as a single segment, so the grid
    // starts with a list that matches the sweep.
    if (!ReadFListFile(platform::ProgramFolder() + kFListFileName)) {
        const engine::MeasurementData& m = engine::measurement();
        const FListRow row = SweepRangeRow(m.FStart, m.FStop, m.NPoints);
        SetCell(1, 1, row.Start);
        SetCell(2, 1, row.Stop);
        SetCell(3, 1, row.Unit);
        SetCell(4, 1, row.Points);
    }
    // A faulty list's message stays in the status bar; the sweep keeps its frequencies.
    if (BuildFListFreqs() == 0 && !built_.Ranges.empty()) CommitList();
    // Runs after a faulty or refused list too; FListRanges and BorderList are then unchanged.
    engine::UpdateSweepFrequencies();
}

void TFFList::PrepareGrid() {
    // The grid never shrinks; it grows to hold every segment of the sweep's list (which the
    // importer or a calibration file may have made longer).
    const int needed = static_cast<int>(engine::measurement().FListRanges.size());
    // With 20 rows and 35 segments the grid gets 35 rows; with 5 segments it stays at 20. Growing
    // has to come before ShowFListInGrid, which stops at the last row.
    SetGridRowCount(std::max(RowCount(), needed));
    ShowFListInGrid();
}

void TFFList::FormShow() {
    core::EnsureFormOnScreen(this);
    PrepareGrid();
}

// Takes the frequencies that FListChanged later compares with. It runs at the show and again
// whenever the window becomes active, so a sweep changed from another window in between becomes
// the new base.
void TFFList::FormActivate() {
    FreqAtActivate = engine::measurement().Freq;
}

bool TFFList::FormCloseQuery() {
    // Reset first, so that a refused close does not keep the true of an earlier one.
    Accepted = false;
    const int faulty = BuildFListFreqs();
    if (faulty != 0) {
        RefuseAt(faulty, FListErrorText(faulty));
        return false;
    }
    return CommitList();
}

// Needs a FormCloseQuery that just returned true: it guarantees a list with at least one point,
// without which front() and the clamp to n - 1 would be invalid.
void TFFList::FormClose() {
    engine::MeasurementData& m = engine::measurement();
    // A copy, so nothing the dialogs' change handling does to frequencyList() can alter the points
    // while they are being applied.
    const std::vector<double> list = frequencyList().FListFreqs;
    const int n = static_cast<int>(list.size());
    // 1. The points to the instrument's sweep dialog and to the sweep; 2. start and stop to
    // the axis dialog, whose change handling takes them over.
    SetSweepDialogPoints(n);
    engine::SetNumberOfPoints(n);
    if (display::TFormAx* ax = display::FormAx()) {
        ax->EditL->setText(ToQ(DisplayUnitText(list.front())));
        // NPoints is read again because the sweep's count decides which point is the last. With
        // 201 list points and NPoints 201 the index is 200; with NPoints 0 it is raised from -1 to
        // 0.
        const int last = std::clamp(m.NPoints - 1, 0, n - 1);
        ax->EditR->setText(ToQ(DisplayUnitText(list[static_cast<size_t>(last)])));
    }
    // 3. The frequencies; a list that moved drops the calibration and re-lays the grid.
    m.FreqList.resize(static_cast<size_t>(std::max(m.NPoints, 0)));
    // The smaller of the two sizes is copied, so neither vector is overrun if the sweep's count
    // differs from the list's.
    std::copy_n(list.begin(), std::min(list.size(), m.FreqList.size()), m.FreqList.begin());
    if (FListChanged()) {
        calibration::InvalidateCalibration();
        engine::UpdateSweepFrequencies();
        // Memories without data are skipped. The loop follows UpdateSweepFrequencies so that the
        // interpolation meets the updated frequencies.
        for (int k = 0; k < 4; ++k)
            if (!m.PlotSpaces[static_cast<size_t>(k)].empty()) engine::InterpolateMemory(k);
    }
    core::mainWindow().RedrawRequest = true;
}

void TFFList::StoreRect() {
    // x() and y() include the window frame and width() and height() do not, just as move() and
    // resize() in FormCreate take them, so the window does not drift between sessions.
    core::windowPositions()["FFL"] = {x(), y(), width(), height()};
}

// Follows the order of a show and a close but leaves out the screen check and StoreRect, which
// concern a visible window. PrepareGrid refills the cells, so texts typed earlier are not what
// gets applied.
bool TFFList::ApplyWithoutShowing() {
    PrepareGrid();
    FormActivate();
    if (!FormCloseQuery()) return false;
    FormClose();
    Accepted = true;
    return true;
}

void TFFList::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. Running FormShow then would overwrite the cells being edited.
    if (e->spontaneous()) return;
    FormShow();
    FormActivate();
}

void TFFList::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the window open, with the reason already in the status bar.
    // Position and list are stored only past this point.
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    StoreRect();
    FormClose();
    Accepted = true;
    e->accept();
    // Ends the modal loop; by now the list is applied and Accepted is set for the caller.
    done(QDialog::Accepted);
}

void TFFList::reject() {
    // The base version would hide the dialog without a close event, and so without the check.
    close();
}

bool TFFList::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

bool TFFList::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
        if (watched == StringGrid1->viewport()) {
            // A press in the fourth data row has index 3 and is passed on as 4; a press below the
            // last row gives -1. The event is not consumed, so the grid still handles selection
            // and editing.
            const QModelIndex index = StringGrid1->indexAt(pos);
            StringGrid1MouseDown(index.isValid() ? index.row() + 1 : -1);
        } else if (watched == StringGrid1->horizontalHeader()->viewport()) {
            StringGrid1MouseDown(0);
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ---- commands ----------------------------------------------------------------------------

void TFFList::StringGrid1MouseDown(int row) {
    // Starts at 0, the header row, so insert and delete do nothing until a data cell has been
    // pressed.
    mouseRow_ = row;
}

// Shifts from the bottom up, so each row is read before it is overwritten. With 20 rows and row 3
// pressed, 19 goes to 20, and so on until 3 goes to 4; then row 3 is emptied. The row count stays,
// so the former texts of row 20 drop out.
void TFFList::insertline1Click() {
    const int at = mouseRow_;
    if (at < 1 || at > RowCount()) return; // the header row or no row
    for (int r = RowCount(); r > at; --r)
        MoveCells(r, r - 1);
    for (int c = 1; c <= 4; ++c)
        SetCell(c, at, "");
}

void TFFList::deleteline1Click() {
    const int at = mouseRow_;
    if (at < 1 || at > RowCount()) return;
    // Runs from the top down, the reverse of the insert, for the same reason. For the last row the
    // loop has nothing to move and the row is just emptied.
    for (int r = at; r < RowCount(); ++r)
        MoveCells(r, r + 1);
    for (int c = 1; c <= 4; ++c)
        SetCell(c, RowCount(), "");
}

void TFFList::Clearlist1Click() {
    // The sweep is not touched. Closing with the grid still empty is refused by CommitList at row
    // 1.
    ClearCells();
}

void TFFList::ExitEditor1Click() {
    close();
}

namespace {

core::FileRequest ListFileRequest(const std::string& current, bool save) {
    core::FileRequest r;
    r.filter = kFListFilter;
    r.defaultExt = kFListDefaultExt;
    // Starts in the folder of the current file: "/data/a.csv" gives "/data". The save flag sets
    // the two checks opposite ways, so opening needs an existing file and saving asks before
    // replacing one.
    r.initialDir = current.empty() ? platform::ProgramFolder()
                                   : std::filesystem::path(current).parent_path().string();
    r.fileName = current;
    r.mustExist = !save;
    r.confirmOverwrite = save;
    return r;
}

// Writes the grid; a file that cannot be written is reported in a message box.
void WriteWithMessage(TFFList& form, const std::string& fileName) {
    // Only SettingsWriteError is caught; any other exception passes on to the caller.
    try {
        form.WriteFListFile(fileName);
    } catch (const core::SettingsWriteError& e) {
        core::ShowMessage(e.what());
    }
}

} // namespace

// Fills the grid and nothing else; the sweep takes the list when the window closes. The chosen
// name becomes the target of the next Save.
void TFFList::Open1Click() {
    std::string name;
    if (!core::prompt().openFile(ListFileRequest(FListFileName, false), name)) return;
    FListFileName = name;
    ReadFListFile(name);
}

void TFFList::SaveAs1Click() {
    std::string name;
    if (!core::prompt().saveFile(ListFileRequest(FListFileName, true), name)) return;
    FListFileName = name;
    WriteWithMessage(*this, name);
}

void TFFList::Save1Click() {
    // FormCreate reads the start-up list without setting FListFileName, so the first Save of a
    // session asks for a name unless a file was opened or saved before.
    if (FListFileName.empty()) {
        SaveAs1Click();
        return;
    }
    WriteWithMessage(*this, FListFileName);
}

} // namespace files
