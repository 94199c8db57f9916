/*
 * Builds and runs the About box, a dialog with three tab pages whose texts come partly from the
 * free functions here. The shared dialog is held in Instance(): CreateFormAbout constructs it and
 * then calls FormCreate, which fills in what depends on the running system and finishes by laying
 * out the General page. Qt's show and hide events lead to FormShow and FormClose, and the email
 * button hands over to SendDebugReport.
 */
#include "app/about_box.h"

#include "app/debug_report.h"
#include "app/forms.h"
#include "core/form_controls.h"
#include "core/main_window_state.h"
#include "core/os_info.h"
#include "core/screen_utils.h"
#include "platform/program_folder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHideEvent>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace core {

namespace {

// Returns a reference to the pointer itself, so that CreateFormAbout and DestroyFormAbout can
// assign through it. It is null before creation and after destruction.
TFormAbout*& Instance() {
    static TFormAbout* f = nullptr;
    return f;
}

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

std::string BitnessText() {
    return sizeof(void*) == 8 ? " /  64 bit " : " /  32 bit ";
}

// The bitness text brings its own spaces on both sides, so nothing is added between the parts:
// "Debian" and " /  64 bit " give "Debian /  64 bit detected.". Without a name the bitness is
// dropped as well.
std::string SystemText(const std::string& prettyName, const std::string& bitness) {
    if (prettyName.empty()) return "unknown OS detected.";
    return prettyName + bitness + "detected.";
}

// Lines end in a bare CR, which FormCreate turns into LF for the label. The version number is also
// written out in the constructor's Version label and in CollectDebugReport, so all of them have to
// change together.
std::string SystemInfoText(const std::string& systemText) {
    return "Version:\r\r36.6.2 of 2015.07.06 17:39:28 with USB support\r      for Linux.\r\r" +
           systemText + "\r\r" + "Look at main menu" + "\r      Help - Home -" + "\r" +
           "for software updates!";
}

// The leading std::string is needed because two string literals cannot be joined with +.
// qVersion() names the Qt library loaded at run time, which may differ from the one compiled
// against.
std::string ThirdPartyText() {
    return std::string("This program uses:\r\r") + "Qt " + qVersion() +
           " - The Qt Company and contributors, LGPL 3\r" +
           "libzip - Dieter Baron and Thomas Klausner, BSD 3-clause\r" +
           "zlib - Jean-loup Gailly and Mark Adler, zlib licence\r" +
           "libcurl - Daniel Stenberg and contributors, curl licence\r" +
           "FFTW 3 - Matteo Frigo and Steven G. Johnson, GPL 2 or later\r" +
           "PulseAudio (libpulse) - the PulseAudio developers, LGPL 2.1 or later\r" +
           "libpng - the PNG Reference Library authors, libpng licence\r" +
           "libjpeg - the Independent JPEG Group, IJG licence\r" +
           "libusb 0.1 (loaded at run time) - the libusb developers, LGPL 2.1 or later";
}

TFormAbout* FormAbout() {
    return Instance();
}

// A second call leaves the existing dialog alone, so FormCreate runs once for each dialog made
// here. The dialog gets no parent widget, so it lives until DestroyFormAbout deletes it.
void CreateFormAbout() {
    if (Instance()) return;
    Instance() = new TFormAbout();
    Instance()->FormCreate();
}

// Works without a dialog too, since deleting null does nothing. Clearing the pointer lets
// CreateFormAbout build a new one later.
void DestroyFormAbout() {
    delete Instance();
    Instance() = nullptr;
}

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About Talvor ZELK Software"));
    // No minimize and maximize boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The pages start without a parent; addTab below puts them into the tab widget, which then
    // owns them.
    TabGeneral = new QWidget();
    TabGeneral->setObjectName(QStringLiteral("TabGeneral"));
    TabSystem = new QWidget();
    TabSystem->setObjectName(QStringLiteral("TabSystem"));
    TabThirdParty = new QWidget();
    TabThirdParty->setObjectName(QStringLiteral("TabThirdParty"));
    PageControl1->addTab(TabGeneral, QStringLiteral("General"));
    PageControl1->addTab(TabSystem, QStringLiteral("System Info"));
    PageControl1->addTab(TabThirdParty, QStringLiteral("Third Party"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PageControl1);

    QWidget* g = TabGeneral;
    // The positions and the 10 by 10 sizes of this page's labels are provisional:
    // LayoutGeneralPage moves them and fits them to their text. Only the icon keeps the size given
    // here.
    ProductName = Make<QLabel>(g, "ProductName", 0, 0, 10, 10);
    ProductName->setText(QStringLiteral("Talvor Vector Network Analyzer Software"));
    // The larger font must be set before LayoutGeneralPage measures the title, as the title's
    // width can decide the width of the page.
    QFont big = ProductName->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    ProductName->setFont(big);
    Version = Make<QLabel>(g, "Version", 0, 0, 10, 10);
    Version->setText(QStringLiteral("Version 36.6.2"));
    Comments = Make<QLabel>(g, "Comments", 0, 0, 10, 10);
    Comments->setText(QStringLiteral("for the Talvor ZELK"));
    ProgramIcon = Make<QLabel>(g, "ProgramIcon", 0, 0, 32, 32);
    ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    LFeatured = Make<QLabel>(g, "LFeatured", 0, 0, 10, 10);
    LFeatured->setText(QStringLiteral("featured by"));
    ILogo = Make<QLabel>(g, "ILogo", 0, 0, 10, 10);

    QWidget* s = TabSystem;
    MSysInfo = Make<QLabel>(s, "MSysInfo", 8, 8, 400, 200);
    MSysInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The right edge of this box sets the least width of the pages, and its bottom edge sets the
    // least height of the System Info page.
    GReport = Make<QGroupBox>(s, "GReport", 8, 216, 400, 110);
    GReport->setTitle(QStringLiteral("Report Software Problem"));
    BEmail = Make<QPushButton>(GReport, "BEmail", 10, 22, 380, 28);
    BEmail->setText(QStringLiteral("Email system info and debug info to Talvor"));
    LNote1 = Make<QLabel>(GReport, "LNote1", 10, 56, 380, 32);
    LNote1->setWordWrap(true);
    LNote1->setText(QStringLiteral(
        "Add a detailed description of the problem to the automatically composed email."));
    LNote2 = Make<QLabel>(GReport, "LNote2", 10, 88, 380, 16);
    LNote2->setText(QStringLiteral("Please use this feature with consideration!"));
    // Passing this as the context object ends the connection together with the dialog.
    connect(BEmail, &QPushButton::clicked, this, [this] { BEmailClick(); });

    MThirdParty = Make<QLabel>(TabThirdParty, "MThirdParty", 8, 8, 400, 300);
    MThirdParty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MThirdParty->setWordWrap(true);
}

void TFormAbout::FormCreate() {
    const std::string system = SystemText(OSVersion().OsPrettyName, BitnessText());
    // The label shows the text's CRs as line breaks.
    MSysInfo->setText(Text(SystemInfoText(system)).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    MThirdParty->setText(Text(ThirdPartyText()).replace(QLatin1Char('\r'), QLatin1Char('\n')));

    // The logo and its label only when "logo.bmp" can be read.
    QImage logo;
    // The file name is appended directly, so the folder has to end in a separator. A missing or
    // unreadable file makes load return false, which hides both the logo and "featured by".
    const bool haveLogo = logo.load(Text(platform::ProgramFolder() + "logo.bmp"));
    if (haveLogo) ILogo->setPixmap(QPixmap::fromImage(logo));
    LFeatured->setVisible(haveLogo);
    ILogo->setVisible(haveLogo);
    // Comes last because the layout needs the final logo and the visibility set just above.
    LayoutGeneralPage();
}

// Sizes the labels first, then derives the page width from them, then places the items from top to
// bottom. isVisibleTo(this) is asked instead of isVisible(), which is false for every child until
// the dialog itself is on screen.
void TFormAbout::LayoutGeneralPage() {
    for (QLabel* l : {ProductName, Version, Comments, LFeatured})
        l->resize(QFontMetrics(l->font()).boundingRect(l->text()).size() + QSize(4, 4));
    if (ILogo->isVisibleTo(this) && !ILogo->pixmap().isNull())
        ILogo->resize(ILogo->pixmap().size());
    // The page is as wide as the title plus 57 or the report group's right edge, whichever is
    // larger; the items are centred and stacked.
    const int width = std::max(ProductName->width() + 57, GReport->geometry().right() + 1);
    int y = 8;
    for (QLabel* l : {ProductName, Version, Comments, ProgramIcon, LFeatured, ILogo}) {
        // A hidden logo and its caption take up no height, so the page ends right below the icon.
        if (!l->isVisibleTo(this) && (l == LFeatured || l == ILogo)) continue;
        l->move((width - l->width()) / 2, y);
        // Each item is followed by a gap of 8: one of height 20 placed at 8 puts the next at 36.
        // After the loop y therefore includes the bottom margin.
        y += l->height() + 8;
    }
    TabGeneral->setMinimumSize(width, y);
    TabSystem->setMinimumSize(width, GReport->geometry().bottom() + 8);
    adjustSize();
    // Has to follow adjustSize, which settles the dialog's width. The local variable width hides
    // the member function, so this-> is required.
    setMinimumWidth(this->width());
}

void TFormAbout::FormShow() {
    EnsureFormOnScreen(this);
}

// Only raises the flag; nothing is drawn from here.
void TFormAbout::FormClose() {
    mainWindow().RedrawRequest = true;
}

void TFormAbout::BEmailClick() {
    // The mail program's launcher is waited for with messages flowing: no second report
    // starts meanwhile.
    BEmail->setEnabled(false);
    SendDebugReport(platform::ProgramFolder());
    BEmail->setEnabled(true);
}

void TFormAbout::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. Leaving them out keeps the position check to the program's own showing of the
    // dialog.
    if (!e->spontaneous()) FormShow();
}

void TFormAbout::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (!e->spontaneous()) FormClose();
}

} // namespace core
