/*
 * Runs the print dialog, which turns captured diagrams and the print settings into one page image
 * that is previewed, printed or saved. The constructor builds the controls and calls FormCreate,
 * which captures the diagrams once and loads the settings. After that, a handler for page content
 * stores its setting and calls ComposePage, which rebuilds page_ and redraws preview_. Handlers
 * that change the sheet call LayoutPreview first, since it replaces preview_ with an unfilled
 * image of the new size. FormClose records the window position, either when printing succeeds or
 * from the destructor.
 */
#include "core/print_dialog.h"

#include "core/file_utils.h"
#include "core/numeric_key_filter.h"
#include "core/paths_file.h"
#include "core/picture_files.h"
#include "core/print_bitmap.h"
#include "core/print_layout.h"
#include "core/prompt.h"
#include "core/screen_utils.h"
#include "core/window_positions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <memory>

namespace core {

namespace {

constexpr const char* kPositionTag = "FPR";

// Not owned: nothing here deletes it, so it must stay valid until SetPrintWindow replaces it.
PrintWindow* g_printWindow = nullptr;
// Set by the constructor and cleared by the destructor.
TFPrint* g_fprint = nullptr;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The folder part of a dialog start path ("folder/*.png" gives "folder").
std::string FolderOf(const std::string& path) {
    // Accepts both kinds of slash; a path with neither has no folder part and gives an empty
    // string.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

void SetPrintWindow(PrintWindow* window) {
    g_printWindow = window;
}

PrintWindow* printWindow() {
    return g_printWindow;
}

QPrinter& CurrentPrinter() {
    // Created on the first call rather than at program start, because a QPrinter needs the
    // application object to exist. Orientation and page setup carry over from one dialog to the
    // next.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

TFPrint* FPrint() {
    return g_fprint;
}

TFPrint::TFPrint(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FPrint"));
    g_fprint = this;
    GBPreview = new QGroupBox(QStringLiteral("Preview"), this);
    GBPreview->setObjectName(QStringLiteral("GBPreview"));
    Sheet = new QLabel(GBPreview);
    Sheet->setObjectName(QStringLiteral("Sheet"));
    Sheet->setAutoFillBackground(true);
    Sheet->setStyleSheet(QStringLiteral("background: white; border: 1px solid gray"));
    Preview = new QLabel(GBPreview);
    Preview->setObjectName(QStringLiteral("Preview"));

    SB_Setup = new QGroupBox(QStringLiteral("Printer Setup"), this);
    SB_Setup->setObjectName(QStringLiteral("SB_Setup"));
    BSetup = new QPushButton(QStringLiteral("Setup"), SB_Setup);
    BSetup->setObjectName(QStringLiteral("BSetup"));
    COrient = new QComboBox(SB_Setup);
    COrient->setObjectName(QStringLiteral("COrient"));
    COrient->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    ECopies = new QLineEdit(SB_Setup);
    ECopies->setObjectName(QStringLiteral("ECopies"));
    FilterNumericKeys(ECopies, kKeysDigits);

    CD = new QCheckBox(QStringLiteral("Show Date"), this);
    CD->setObjectName(QStringLiteral("CD"));
    CT = new QCheckBox(QStringLiteral("Show Time"), this);
    CT->setObjectName(QStringLiteral("CT"));
    TH = new QSlider(Qt::Horizontal, this);
    TH->setObjectName(QStringLiteral("TH"));
    TH->setRange(0, 1000);
    TV = new QSlider(Qt::Vertical, this);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setRange(0, 1000);
    TS = new QSpinBox(this);
    TS->setObjectName(QStringLiteral("TS"));
    TS->setRange(2, 30);
    CTrans = new QCheckBox(QStringLiteral("Transparent"), this);
    CTrans->setObjectName(QStringLiteral("CTrans"));
    LT = new QLabel(QStringLiteral("Title"), this);
    LT->setObjectName(QStringLiteral("LT"));
    ET = new QLineEdit(this);
    ET->setObjectName(QStringLiteral("ET"));
    LC = new QLabel(QStringLiteral("Comment"), this);
    LC->setObjectName(QStringLiteral("LC"));
    EC = new QLineEdit(this);
    EC->setObjectName(QStringLiteral("EC"));
    BPrint = new QPushButton(QStringLiteral("Print"), this);
    BPrint->setObjectName(QStringLiteral("BPrint"));
    BSave = new QPushButton(QStringLiteral("Save to File"), this);
    BSave->setObjectName(QStringLiteral("BSave"));
    BAbort = new QPushButton(QStringLiteral("Abort"), this);
    BAbort->setObjectName(QStringLiteral("BAbort"));

    // The options sit at the left, the preview fills the rest.
    SB_Setup->setGeometry(5, 5, 150, 110);
    BSetup->setGeometry(10, 20, 130, 24);
    COrient->setGeometry(10, 48, 130, 24);
    ECopies->setGeometry(10, 76, 130, 24);
    CD->setGeometry(5, 120, 150, 22);
    CT->setGeometry(5, 144, 150, 22);
    TS->setGeometry(5, 170, 60, 24);
    CTrans->setGeometry(70, 170, 100, 24);
    TH->setGeometry(5, 200, 150, 22);
    TV->setGeometry(160, 5, 22, 200);
    resize(700, 560);

    // Must come after all the controls exist, as it fills and places them, and before the
    // connections, so that loading does not run the change handlers.
    FormCreate();

    connect(BSetup, &QPushButton::clicked, this, [this] { SB_SetupClick(); });
    connect(COrient, &QComboBox::currentIndexChanged, this, [this] { COrientChange(); });
    connect(ECopies, &QLineEdit::textChanged, this, [this] { ECopiesChange(); });
    // clicked is emitted for user actions and not by setChecked, which is why LoadControls needs
    // no signal blocker for the check boxes.
    connect(CD, &QCheckBox::clicked, this, [this] { CHAClick(); });
    connect(CT, &QCheckBox::clicked, this, [this] { CHAClick(); });
    connect(ET, &QLineEdit::textChanged, this, [this] { ETChange(); });
    connect(EC, &QLineEdit::textChanged, this, [this] { ECChange(); });
    connect(TH, &QSlider::valueChanged, this, [this] { THChange(); });
    connect(TV, &QSlider::valueChanged, this, [this] { TVChange(); });
    connect(TS, &QSpinBox::valueChanged, this, [this] { TSChange(); });
    connect(CTrans, &QCheckBox::clicked, this, [this] { CTransClick(); });
    connect(BPrint, &QPushButton::clicked, this, [this] { BPrintClick(); });
    connect(BSave, &QPushButton::clicked, this, [this] { BSaveClick(); });
    // Only ends the modal loop; the destructor then calls FormClose.
    connect(BAbort, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TFPrint::~TFPrint() {
    // Covers each way of closing that has not gone through FormClose, such as Abort or the
    // window's close button.
    if (!closed_) FormClose();
    if (g_fprint == this) g_fprint = nullptr;
}

void TFPrint::FormCreate() {
    // Taken once, so the preview, the print and a saved picture all receive the same date and
    // time.
    now_ = QDateTime::currentDateTime();
    // The diagrams are captured a single time; later changes to settings recompose from this copy.
    // Without a print window source_ stays as constructed.
    if (g_printWindow) source_ = g_printWindow->CaptureDiagramImages();
    LoadControls();
    const WindowPosition& p = windowPositions()[kPositionTag];
    // A stored size that is not positive is ignored, which keeps the 700 × 560 set by the
    // constructor.
    if (p.Width > 0 && p.Height > 0) setGeometry(p.Left, p.Top, p.Width, p.Height);
    if (windowPositions().PrintWasMaximized == 1)
        setWindowState(windowState() | Qt::WindowMaximized);
    // FormResize and ComposePage return at once until this is set, so it has to precede the
    // FormResize call below.
    created_ = true;
    UpdateCaption();
    FormResize();
}

void TFPrint::LoadControls() {
    const PrintSettings& s = printSettings();
    // Without the blockers, setting a value could run a handler that writes settings back and
    // composes the page while the other controls are only half loaded.
    const QSignalBlocker b1(COrient), b2(ECopies), b3(TH), b4(TV), b5(TS), b6(ET), b7(EC);
    COrient->setCurrentIndex(s.PLSPT == 1 ? 1 : 0);
    // Set directly because the blocked combo box does not trigger COrientChange.
    CurrentPrinter().setPageOrientation(s.PLSPT == 1 ? QPageLayout::Landscape
                                                     : QPageLayout::Portrait);
    ECopies->setText(QString::number(s.PCopies));
    CD->setChecked(s.PSDate);
    CT->setChecked(s.PSTime);
    TH->setValue(s.PHAlign);
    TV->setValue(s.PVAlign);
    // A size of zero or less shows as 8, and the spin box limits the rest to 2 to 30. The stored
    // setting is not changed here.
    TS->setValue(s.PMSize > 0 ? s.PMSize : 8);
    CTrans->setChecked(s.PMTrans == 1);
    ET->setText(Q(s.PTitle));
    EC->setText(Q(s.PComment));
}

void TFPrint::UpdateCaption() {
    QPrinter& printer = CurrentPrinter();
    const QString name = printer.printerName();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Print") : name);
    // The combo box follows the printer here; unblocked, it would run COrientChange, which sets
    // the printer and composes the page again.
    const QSignalBlocker block(COrient);
    COrient->setCurrentIndex(printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
}

void TFPrint::FormActivate() {
    UpdateCaption();
    ComposePage();
}

void TFPrint::FormClose() {
    // Keeps the destructor from recording the position a second time.
    closed_ = true;
    WindowPositionTable& t = windowPositions();
    const bool maximized = isMaximized();
    t.PrintWasMaximized = maximized ? 1 : 0;
    // For a maximized window the restored geometry is stored, so that un-maximizing next time
    // gives a sensible size. It is read before the maximized state is cleared below.
    const QRect g = maximized && normalGeometry().isValid() ? normalGeometry() : geometry();
    if (maximized) setWindowState(windowState() & ~Qt::WindowMaximized);
    WindowPosition& p = t[kPositionTag];
    p.Left = g.x();
    p.Top = g.y();
    p.Width = g.width();
    p.Height = g.height();
}

// Places the controls from the bottom up: the comment row, the title row above it, and the preview
// in the height that remains. The buttons are then aligned to the preview's lower edge.
void TFPrint::FormResize() {
    if (!created_) return;
    const int w = width(), h = height();
    const int editH = ET->sizeHint().height();
    const int left = 190;
    LC->setGeometry(5, h - 5 - LC->sizeHint().height(), left - 10, LC->sizeHint().height());
    EC->setGeometry(left, LC->y() + (LC->height() - editH) / 2, w - 3 - left, editH);
    LT->setGeometry(5, LC->y() - editH - 5, left - 10, LC->height());
    ET->setGeometry(left, EC->y() - editH - 5, w - 3 - left, editH);
    // The group box starts at 5 and ends 6 pixels above the title label: with the label at 510 it
    // is 499 high and ends at 504. A small window still gets 60.
    GBPreview->setGeometry(left, 5, w - 3 - left, std::max(60, LT->y() - 6 - 5));
    const int buttonH = BPrint->sizeHint().height();
    const int bottom = GBPreview->y() + GBPreview->height();
    BPrint->setGeometry(5, bottom - 3 * buttonH - 5, 150, buttonH);
    BSave->setGeometry(5, BPrint->y() + buttonH + 2, 150, buttonH);
    BAbort->setGeometry(5, BSave->y() + buttonH + 2, 150, buttonH);
    // Has to run before ComposePage, which draws into the preview_ allocated there.
    LayoutPreview();
    ComposePage();
}

void TFPrint::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

void TFPrint::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormActivate();
}

void TFPrint::LayoutPreview() {
    // Sheet and printable area are both measured in device pixels at the same resolution, so one
    // scale factor fits both in the preview.
    QPrinter& printer = CurrentPrinter();
    const int dpi = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    PrinterMetrics m;
    m.PageWidth = full.width();
    m.PageHeight = full.height();
    m.OffsetX = paint.x();
    m.OffsetY = paint.y();
    m.PrintableWidth = paint.width();
    m.PrintableHeight = paint.height();
    // The core:: qualifier is needed because the member function of the same name hides the free
    // one.
    const PreviewLayout r = core::LayoutPreview(m, GBPreview->contentsRect().width(),
                                                GBPreview->contentsRect().height());
    Sheet->setGeometry(r.Sheet.Left, r.Sheet.Top, r.Sheet.Width, r.Sheet.Height);
    Preview->setGeometry(r.Image.Left, r.Image.Top, r.Image.Width, r.Image.Height);
    // At least 1 × 1, so that preview_ is a valid image to paint on even when the layout leaves no
    // room.
    preview_ =
        QImage(std::max(1, r.Image.Width), std::max(1, r.Image.Height), QImage::Format_RGB32);
}

void TFPrint::ComposePage() {
    if (!created_) return;
    // pointSize() is -1 for a font set in pixels; 9 is used then.
    const int fontSize = GBPreview->font().pointSize() > 0 ? GBPreview->font().pointSize() : 9;
    // page_ has its own size, independent of the preview. Printing and saving use page_, so the
    // preview's resolution does not affect them.
    page_ = core::ComposePage(source_, printSettings(), fontSize, now_,
                              QApplication::palette().color(QPalette::Highlight));
    // Clears the new or previous content, since the fitted page may leave margins uncovered.
    preview_.fill(Qt::white);
    DrawBitmapFitted(page_, preview_);
    Preview->setPixmap(QPixmap::fromImage(preview_));
}

// Text that does not parse, such as an empty field, counts as one copy.
int TFPrint::CopiesToPrint() const {
    bool ok = false;
    const int n = ECopies->text().toInt(&ok);
    return ok ? n : 1;
}

void TFPrint::SB_SetupClick() {
    QPageSetupDialog dialog(&CurrentPrinter(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    // Cancelling skips the refresh and leaves PLSPT as it was.
    if (ShowModalForm(dialog) != QDialog::Accepted) return;
    UpdateCaption();
    // UpdateCaption has just set the combo box from the printer with signals blocked, so
    // COrientChange did not store the orientation.
    printSettings().PLSPT = COrient->currentIndex();
    LayoutPreview();
    ComposePage();
}

void TFPrint::COrientChange() {
    printSettings().PLSPT = COrient->currentIndex();
    // The printer must be changed before LayoutPreview, which reads the sheet's shape from it.
    CurrentPrinter().setPageOrientation(COrient->currentIndex() == 1 ? QPageLayout::Landscape
                                                                     : QPageLayout::Portrait);
    LayoutPreview();
    ComposePage();
}

void TFPrint::ECopiesChange() {
    bool ok = false;
    const int n = ECopies->text().toInt(&ok);
    // While the field is empty or unreadable the last valid number stays stored.
    if (ok) printSettings().PCopies = n;
}

// Serves both check boxes, so it stores both states whichever was clicked.
void TFPrint::CHAClick() {
    printSettings().PSDate = CD->isChecked();
    printSettings().PSTime = CT->isChecked();
    ComposePage();
}

void TFPrint::ETChange() {
    printSettings().PTitle = ET->text().toStdString();
    ComposePage();
}

void TFPrint::ECChange() {
    printSettings().PComment = EC->text().toStdString();
    ComposePage();
}

void TFPrint::THChange() {
    printSettings().PHAlign = TH->value();
    ComposePage();
}

void TFPrint::TVChange() {
    printSettings().PVAlign = TV->value();
    ComposePage();
}

void TFPrint::TSChange() {
    printSettings().PMSize = TS->value();
    ComposePage();
}

void TFPrint::CTransClick() {
    // Stored as 1 or 0, and LoadControls ticks the box only for 1.
    printSettings().PMTrans = CTrans->isChecked() ? 1 : 0;
    ComposePage();
}

void TFPrint::BPrintClick() {
    // Rebuilds the page from the current settings and printer just before it is sent.
    LayoutPreview();
    ComposePage();
    QPrinter& printer = CurrentPrinter();
    printer.setCopyCount(CopiesToPrint());
    const std::string title = ET->text().isEmpty() ? "ZELK print" : ET->text().toStdString();
    if (!PrintBitmap(printer, page_, title)) {
        ShowMessage("Printer selected is not valid");
        // The dialog stays open, so another printer can be chosen.
        return;
    }
    // Records the position while the window is still shown; done then hides it.
    FormClose();
    done(mrOk);
}

void TFPrint::BSaveClick() {
    ComposePage();
    FileRequest r;
    r.title = "Save page";
    r.filter = "JPeg files|*.jpg|Bitmap files (*.bmp)|*.bmp|"
               "Portable Network Graphics (*.png)|*.png";
    r.defaultExt = "*.png";
    // Counts from 1 in the order of the filter list above, the numbering PictureFormatFor expects.
    r.filterIndex = 3;
    r.initialDir = FolderOf(paths().BMPDir);
    r.mustExist = false;
    // Starts as PNG, so this applies if the prompt does not set a filter.
    int filter = 3;
    r.chosenFilter = &filter;
    std::string name;
    if (!prompt().saveFile(r, name)) return;
    // Stored before the overwrite question, so the new start path remains even when the user
    // declines.
    paths().BMPDir = MakeFileMask(name);
    if (QFileInfo::exists(Q(name)) &&
        MessageBox("File " + name + " exists.\n\rOk to overwrite?", "Warning", mbOKCancel,
                   PromptIcon::Warning) != mrOk)
        return;
    std::string error;
    if (!SavePicture(PictureFormatFor(name, filter), page_, name, &error)) ShowMessage(error);
}

int ShowPrintDialog() {
    auto dialog = std::make_unique<TFPrint>(QApplication::activeWindow());
    const int result = ShowModalForm(*dialog);
    if (!dialog->isHidden()) dialog->hide();
    // Destroys the dialog before returning, so its position is recorded and FPrint() is nullptr
    // again for the caller. Deleting a child also removes it from its Qt parent, so it is not
    // deleted twice.
    dialog.reset();
    return result;
}

} // namespace core
