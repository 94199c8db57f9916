// The low-loss capacitor standards of the kit dialog: one page per standard in PageControl3
// on "Low Loss C", the naming controls, and the pop-up menu that adds, renames and deletes.
// The list itself is kit().LLCStandards; its computations are calibration/llc_standards.h.

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/cal_settings_parts.h"
#include "calibration/kit_expressions.h"
#include "calibration/llc_standards.h"
#include "calibration/services.h"
#include "core/application.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"

namespace calibration {

using namespace kitdialog;

namespace {

// Builds and runs the tab pages on which the user edits the low-loss capacitor standards of the
// kit. Page j of LLCPages, tab j of PageControl3 and entry j of kit().LLCStandards belong
// together, so adding, deleting and rebuilding keep the three in step. A signal hands its control
// to a handler, LLCPageOf turns the control into the index, and the handler stores the value in SI
// units and asks for traces, a recalibration or a redraw. While Building is set LLCPageOf finds no
// page, which keeps texts written by the program from coming back as input.
constexpr const char* kUseCaption = "Use standard #";
constexpr const char* kNameTaken = "Name not available. Choose a different one!";

// The object name of page n, counted from 1: "LLC3" for the third. The tab's text starts as "LLC
// 3", with a space, and then follows the name the user gives.
std::string PageName(int n) {
    return "LLC" + std::to_string(n);
}

// Runs a handler from a control's signal; a recalibration that cannot run shows its message
// instead of throwing through the signal.
template <class F> void Guarded(F f) {
    // The page handlers return nothing, so the wrapper hands RunGuarded a true once f has come
    // back.
    core::RunGuarded([&f] {
        f();
        return true;
    });
}

} // namespace

// Needs a tab that already has a QVBoxLayout, since the cast is unchecked, and LLCNote and
// PanelLLC already made. The tabs go in at the top and the naming row is then inserted above them;
// ShowLLCNaming shows one or the other.
void TFormCalSettings::BuildLLCControls(QWidget* tab) {
    auto* v = static_cast<QVBoxLayout*>(tab->layout());
    PageControl3 = Make<QTabWidget>(tab, "PageControl3");
    v->insertWidget(0, PageControl3, 1);
    CheckUse = Make<QCheckBox>(tab, "CheckUse");
    CheckUse->setText(QString::fromLatin1(kUseCaption));
    // The box stays hidden and serves as a template: AddLLCPage copies its state to the box of
    // each new page. LLCNote is hidden for the same reason, as the source of the pages' note text.
    CheckUse->setChecked(true);
    CheckUse->hide();
    LLCNote->hide();

    auto* naming = new QHBoxLayout;
    Label28 = Label(tab, "Label28", "Assign unique name:");
    EName = Make<QLineEdit>(tab, "EName");
    BOK = Make<QPushButton>(tab, "BOK");
    BOK->setText(QStringLiteral("&Ok"));
    BAbort = Make<QPushButton>(tab, "BAbort");
    BAbort->setText(QStringLiteral("&Abort"));
    naming->addWidget(Label28);
    naming->addWidget(EName);
    naming->addWidget(BOK);
    naming->addWidget(BAbort);
    naming->addStretch();
    v->insertLayout(0, naming);
    // Push buttons in a QDialog are auto-default, so Enter in an edit could otherwise press Ok or
    // Abort.
    for (QPushButton* b : {BOK, BAbort})
        b->setAutoDefault(false);
    // Touches the tabs and the four naming widgets, so it must come after all of them are made.
    ShowLLCNaming(false);

    PopupLLC = new QMenu(this);
    PopupLLC->setObjectName(QStringLiteral("PopupLLC"));
    addLLCstandard1 = PopupLLC->addAction(QStringLiteral("add LLC standard"));
    addLLCstandard1->setObjectName(QStringLiteral("addLLCstandard1"));
    renamestandard1 = PopupLLC->addAction(QStringLiteral("rename standard"));
    renamestandard1->setObjectName(QStringLiteral("renamestandard1"));
    deletestandard1 = PopupLLC->addAction(QStringLiteral("delete standard"));
    deletestandard1->setObjectName(QStringLiteral("deletestandard1"));
    tab->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tab, &QWidget::customContextMenuRequested, this,
            [this, tab](const QPoint& at) { PopupLLC->popup(tab->mapToGlobal(at)); });
    connect(addLLCstandard1, &QAction::triggered, this, [this] { addLLCstandard1Click(); });
    connect(renamestandard1, &QAction::triggered, this, [this] { renamestandard1Click(); });
    connect(deletestandard1, &QAction::triggered, this, [this] { deletestandard1Click(); });
    connect(BOK, &QPushButton::clicked, this, [this] { BOKClick(); });
    connect(BAbort, &QPushButton::clicked, this, [this] { BAbortClick(); });
    // Removing the last tab reports page -1, and a rebuild switches pages by itself. Neither may
    // overwrite ActiveLLCPage, from which RebuildLLCPages restores the page the user was on.
    connect(PageControl3, &QTabWidget::currentChanged, this, [this](int page) {
        if (!Building && page >= 0) ActiveLLCPage = page;
    });
    SetLLCMenus();
}

// Makes a page with default texts and appends it to the tabs and to LLCPages, without touching the
// kit. Until the caller has a standard at the same index, LLCPageOf answers -1 for the new
// controls and their handlers do nothing.
void TFormCalSettings::AddLLCPage() {
    const int n = static_cast<int>(LLCPages.size()) + 1;
    LLCPage p;
    p.Page = Make<QWidget>(PageControl3, PageName(n).c_str());
    auto* g = new QGridLayout(p.Page);
    auto edit = [&p](const char* name, const char* text) {
        QLineEdit* e = Make<QLineEdit>(p.Page, name);
        e->setText(QString::fromLatin1(text));
        return e;
    };
    p.ESR = edit("E4", "0");
    p.Delay = edit("W4", "0");
    p.CNom = Make<QLineEdit>(p.Page, "WLLC");
    // Page n starts at 100·n pF, the value NewLLCStandard gives the standard too: 300 for page 3.
    // The text is set before the signals are connected, so it runs no handler.
    p.CNom->setText(Q(core::FloatToStr(100.0 * n)));
    p.From = edit("Edit1", "1");
    p.To = edit("Edit2", "2");
    p.Length = Label(p.Page, "LDLLC", "");
    p.Note = Label(p.Page, "Label15", "");
    p.Note->setText(LLCNote->text());
    p.Err1 = Label(p.Page, "LLCErr1", "");
    p.Err2 = Label(p.Page, "LLCErr2", "");
    p.Err2->setStyleSheet(QStringLiteral("color: red"));
    p.Use = Make<QCheckBox>(p.Page, "CheckUse");
    p.Use->setText(Q(kUseCaption + std::to_string(n)));
    p.Use->setChecked(CheckUse->isChecked());

    g->addWidget(new QLabel(QStringLiteral("ESR ="), p.Page), 0, 0);
    g->addWidget(p.ESR, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("ESR in Ohms, press CR to compile"), p.Page), 0, 2, 1,
                 4);
    g->addWidget(new QLabel(QStringLiteral("Delay ="), p.Page), 1, 0);
    g->addWidget(p.Delay, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("ps"), p.Page), 1, 2);
    g->addWidget(p.Length, 1, 3, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("C nom ="), p.Page), 2, 0);
    g->addWidget(p.CNom, 2, 1);
    g->addWidget(p.Note, 2, 2, 1, 4);
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("Recommended Frequency Range:    from"), p.Page));
    range->addWidget(p.From);
    range->addWidget(new QLabel(QStringLiteral("MHz"), p.Page));
    range->addWidget(new QLabel(QStringLiteral("to"), p.Page));
    range->addWidget(p.To);
    range->addWidget(new QLabel(QStringLiteral("MHz"), p.Page));
    range->addStretch();
    g->addLayout(range, 3, 0, 1, 6);
    g->addWidget(p.Use, 4, 0, 1, 6);
    g->addWidget(p.Err1, 5, 0, 1, 6);
    g->addWidget(p.Err2, 6, 0, 1, 6);
    g->setRowStretch(7, 1);

    p.Page->setContextMenuPolicy(Qt::CustomContextMenu);
    QWidget* page = p.Page;
    connect(page, &QWidget::customContextMenuRequested, this,
            [this, page](const QPoint& at) { PopupLLC->popup(page->mapToGlobal(at)); });
    // The handlers capture the widget pointer by value: p is a local that is gone after this call,
    // and a captured index would be stale once an earlier page is deleted.
    QLineEdit* esr = p.ESR;
    // The expression is compiled when editing ends, since half-typed text may not compile; the
    // number fields below are taken at each change as well.
    connect(esr, &QLineEdit::editingFinished, this, [this, esr] { Guarded([&] { E4Exit(esr); }); });
    QLineEdit* delay = p.Delay;
    auto delayChange = [this, delay] { Guarded([&] { W4Change(delay); }); };
    connect(delay, &QLineEdit::textChanged, this, delayChange);
    connect(delay, &QLineEdit::editingFinished, this, delayChange);
    core::FilterNumericKeys(delay, core::kKeysSignedReal);
    delay->installEventFilter(this);
    QLineEdit* cnom = p.CNom;
    auto cChange = [this, cnom] { Guarded([&] { WLLCChange(cnom); }); };
    connect(cnom, &QLineEdit::textChanged, this, cChange);
    connect(cnom, &QLineEdit::editingFinished, this, cChange);
    core::FilterNumericKeys(cnom, core::kKeysSignedReal);
    QLineEdit* from = p.From;
    auto fromChange = [this, from] { Guarded([&] { Edit1Change(from); }); };
    connect(from, &QLineEdit::textChanged, this, fromChange);
    connect(from, &QLineEdit::editingFinished, this, fromChange);
    QLineEdit* to = p.To;
    auto toChange = [this, to] { Guarded([&] { Edit2Change(to); }); };
    connect(to, &QLineEdit::textChanged, this, toChange);
    connect(to, &QLineEdit::editingFinished, this, toChange);
    for (QLineEdit* e : {from, to})
        e->installEventFilter(this); // typed keys are discarded
    QCheckBox* use = p.Use;
    // Qt sends clicked for the user's action but not for setChecked, so filling the page in a
    // rebuild does not run CheckUseClick.
    connect(use, &QCheckBox::clicked, this, [this, use] { CheckUseClick(use); });

    PageControl3->addTab(page, Q("LLC " + std::to_string(n)));
    LLCPages.push_back(p);
}

void TFormCalSettings::DiscardLLCPage(QWidget* page) {
    // A page's own handler may still be running below this call (a message box of its
    // recalibration lets the dialog be activated and its pages rebuilt): the page leaves the
    // table and the tabs now and is freed once control is back in the event loop; its controls
    // then match no page.
    PageControl3->removeTab(PageControl3->indexOf(page));
    page->hide();
    // A rebuild makes a new page of the same name before this one is freed; with its name cleared,
    // a lookup by name cannot find the old page.
    page->setObjectName(QString());
    page->deleteLater();
}

// The index of the page that owns control, or -1 during a rebuild, for a null or unknown control,
// and for a page with no standard behind it yet. With two pages and one standard, a control of the
// second page gives -1. Callers may therefore index both lists with any result from 0 up.
int TFormCalSettings::LLCPageOf(QObject* control) const {
    if (Building || !control) return -1;
    for (size_t j = 0; j < LLCPages.size(); ++j) {
        const LLCPage& p = LLCPages[j];
        for (const QObject* c : {static_cast<QObject*>(p.ESR), static_cast<QObject*>(p.Delay),
                                 static_cast<QObject*>(p.CNom), static_cast<QObject*>(p.From),
                                 static_cast<QObject*>(p.To), static_cast<QObject*>(p.Use)})
            if (c == control) return j < kit().LLCStandards.size() ? static_cast<int>(j) : -1;
    }
    return -1;
}

// The tabs are hidden while a name is entered, so the user cannot switch pages and the current tab
// remains the one being named.
void TFormCalSettings::ShowLLCNaming(bool show) {
    for (QWidget* w : {static_cast<QWidget*>(Label28), static_cast<QWidget*>(EName),
                       static_cast<QWidget*>(BOK), static_cast<QWidget*>(BAbort)})
        w->setVisible(show);
    PageControl3->setVisible(!show);
}

// Call this after each change of the list and when naming ends: it brings back the menu entries
// that renamestandard1Click hides. Adding is offered below kMaxLLCStandards, and PanelLLC shows
// while the list is empty.
void TFormCalSettings::SetLLCMenus() {
    const bool pages = !LLCPages.empty();
    addLLCstandard1->setVisible(kit().LLCStandards.size() < static_cast<size_t>(kMaxLLCStandards));
    renamestandard1->setVisible(pages);
    deletestandard1->setVisible(pages);
    PanelLLC->setVisible(kit().LLCStandards.empty());
}

// Stops at the shorter of the two lists, which differ in length for a moment while a standard is
// being added.
void TFormCalSettings::UpdateLLCLengthLabels() {
    const auto& list = kit().LLCStandards;
    for (size_t j = 0; j < LLCPages.size() && j < list.size(); ++j)
        LLCPages[j].Length->setText(Q(OneWayLengthText(list[j].delay)));
}

// Throws all pages away and makes them again from the kit, leaving any naming in progress.
// Building covers the whole refill, so the setText calls store nothing back.
void TFormCalSettings::RebuildLLCPages() {
    Building = true;
    for (LLCPage& p : LLCPages)
        DiscardLLCPage(p.Page);
    LLCPages.clear();
    ShowLLCNaming(false);
    llcNamingForAdd_ = false;
    // A copy, because CompileLLCExpr below writes to the kit's own entries while this loop reads
    // them.
    const std::vector<T_LLC_Pars> list = kit().LLCStandards;
    for (size_t j = 0; j < list.size(); ++j)
        AddLLCPage();
    const std::string note = LLCNote->text().toStdString();
    for (size_t j = 0; j < list.size(); ++j) {
        const T_LLC_Pars& s = list[j];
        LLCPage& p = LLCPages[j];
        PageControl3->setTabText(static_cast<int>(j), Q(s.Name));
        p.ESR->setText(Q(s.ESR_Expr));
        // The kit holds farads, seconds and hertz; the edits show pF, ps and MHz. A capacitance of
        // 1e-10 F appears as 100, and a start of 25e6 Hz as 25.
        p.CNom->setText(Q(core::FloatToStr(s.C * 1e12)));
        p.Delay->setText(Q(core::FloatToStr(s.delay * 1e12)));
        p.From->setText(Q(core::FloatToStr(s.fStart / 1e6)));
        p.To->setText(Q(core::FloatToStr(s.fStop / 1e6)));
        p.Use->setChecked(s.on);
        p.Use->setText(Q(kUseCaption + std::to_string(j + 1)));
        p.Note->setText(Q(LLCNoteText(s, note)));
        p.Length->setText(Q(OneWayLengthText(s.delay)));
        // Building is still set, so this compiles the expression and shows its errors but
        // generates no trace and does not recalibrate.
        if (!core::mainWindow().FirstFormCreate) CompileLLCExpr(static_cast<int>(j), false);
    }
    if (ActiveLLCPage >= 0 && ActiveLLCPage < PageControl3->count())
        PageControl3->setCurrentIndex(ActiveLLCPage);
    SetLLCMenus();
    Building = false;
    // Building must be off by now, or LLCPageOf would turn each call away. Each call sets the
    // page's range edits again from its capacitance.
    for (const LLCPage& p : LLCPages)
        WLLCChange(p.CNom);
}

// Compiles the ESR text of page j and returns whether it was accepted. With Generate set, success
// outside a rebuild also makes the standard's trace, before the recalibration.
bool TFormCalSettings::CompileLLCExpr(int j, bool Generate) {
    if (j < 0 || static_cast<size_t>(j) >= LLCPages.size() ||
        static_cast<size_t>(j) >= kit().LLCStandards.size())
        return false;
    LLCPage& p = LLCPages[static_cast<size_t>(j)];
    T_LLC_Pars& s = kit().LLCStandards[static_cast<size_t>(j)];
    const std::string before = s.ESR_Expr;
    // CompileLLC gets only the index, so the new text has to be in the kit before the call. If it
    // is refused, the kit gets its former text back while the edit keeps what the user typed,
    // beside the error.
    s.ESR_Expr = p.ESR->text().toStdString();
    const KitCompileResult r = kitExpressions().CompileLLC(j);
    if (!r.Ok) {
        s.ESR_Expr = before;
        p.Err1->setText(Q(r.TextToError));
        p.Err2->setText(Q(r.Message));
        CompileOK = false;
        return false;
    }
    p.Err1->clear();
    p.Err2->clear();
    if (!Building) {
        if (Generate) GenerateStandardTrace(4 + j);
        Recalibrate(CheckRecal->isChecked());
    }
    RequestRedraw();
    return true;
}

// ---- the list ---------------------------------------------------------------------------

void TFormCalSettings::addLLCstandard1Click() {
    if (kit().LLCStandards.size() >= static_cast<size_t>(kMaxLLCStandards)) return;
    AddLLCPage();
    const int n = static_cast<int>(LLCPages.size());
    const LLCPage& p = LLCPages.back();
    PageControl3->setCurrentIndex(n - 1);
    renamestandard1Click();
    // Set after renamestandard1Click, which clears it. BAbortClick reads it to tell a new standard
    // from a rename.
    llcNamingForAdd_ = true;
    T_LLC_Pars s = NewLLCStandard(n, p.Use->isChecked());
    s.Name = PageControl3->tabText(n - 1).toStdString();
    kit().LLCStandards.push_back(s);
    // Works only now that the standard is in the list. It fills in the recommended range: page 3
    // with 300 pF gets 8.33 to 16.6 MHz.
    WLLCChange(p.CNom);
    p.Use->setText(Q(kUseCaption + std::to_string(n)));
    PanelLLC->hide();
}

// Hides all three menu entries while the naming row is open, so no standard can be added or
// deleted under the name being edited.
void TFormCalSettings::renamestandard1Click() {
    llcNamingForAdd_ = false;
    for (QAction* a : {addLLCstandard1, renamestandard1, deletestandard1})
        a->setVisible(false);
    EName->setText(PageControl3->tabText(PageControl3->currentIndex()));
    ShowLLCNaming(true);
}

void TFormCalSettings::BOKClick() {
    const int active = PageControl3->currentIndex();
    const QString name = EName->text();
    // The page's own tab is skipped, so confirming an unchanged name is accepted. A name that
    // another tab has leaves the naming row open for a second try.
    for (int k = 0; k < PageControl3->count(); ++k) {
        if (k != active && PageControl3->tabText(k) == name) {
            StatusBar1->showMessage(QString::fromLatin1(kNameTaken));
            return;
        }
    }
    if (active >= 0 && static_cast<size_t>(active) < kit().LLCStandards.size()) {
        PageControl3->setTabText(active, name);
        kit().LLCStandards[static_cast<size_t>(active)].Name = name.toStdString();
        LLCPages[static_cast<size_t>(active)].Note->setText(
            Q("pF    " + LLCNote->text().toStdString()));
    }
    llcNamingForAdd_ = false;
    ShowLLCNaming(false);
    SetLLCMenus();
}

// The flag is read before it is cleared. Aborting a rename keeps the standard; aborting an add
// deletes the current page, which is the one just added.
void TFormCalSettings::BAbortClick() {
    const bool added = llcNamingForAdd_;
    llcNamingForAdd_ = false;
    ShowLLCNaming(false);
    SetLLCMenus();
    if (added) deletestandard1Click();
}

// Removes the current page, its standard and its measurements. The index is taken first because
// removing the tab changes the current one.
void TFormCalSettings::deletestandard1Click() {
    const int d = PageControl3->currentIndex();
    if (d < 0 || static_cast<size_t>(d) >= LLCPages.size()) return;
    DiscardLLCPage(LLCPages[static_cast<size_t>(d)].Page);
    LLCPages.erase(LLCPages.begin() + d);
    DeleteLLCStandard(kit(), cal(), d);
    // Object names and the "Use standard #" captions count positions and are renumbered; the tab
    // texts are the users' names and stay.
    for (size_t k = 0; k < LLCPages.size(); ++k) {
        LLCPages[k].Page->setObjectName(Q(PageName(static_cast<int>(k) + 1)));
        LLCPages[k].Use->setText(Q(kUseCaption + std::to_string(k + 1)));
    }
    // The standards behind the deleted one moved down one evaluator slot.
    for (size_t j = static_cast<size_t>(d); j < kit().LLCStandards.size(); ++j)
        calibration::CompileLLCExpr(static_cast<int>(j));
    // Names the position, not the tab's text: deleting the third page reports LLC3 whatever it was
    // called.
    StatusBar1->showMessage(Q("Standard LLC" + std::to_string(d + 1) + " deleted."));
    SetLLCMenus();
}

// ---- page handlers ----------------------------------------------------------------------

void TFormCalSettings::E4Exit(QObject* control) {
    const int j = LLCPageOf(control);
    if (j < 0) return;
    CompileLLCExpr(j, CheckGen->isChecked());
    if (CheckGen->isChecked()) GenerateStandardTrace(4 + j + 256);
    RequestRedraw();
}

// The edit is in ps and the kit in seconds, so 5 is stored as 5e-12. When StoreNumber refuses the
// text, the length label, the trace and the calibration are left alone.
void TFormCalSettings::W4Change(QObject* control) {
    const int j = LLCPageOf(control);
    if (j < 0) return;
    LLCPage& p = LLCPages[static_cast<size_t>(j)];
    if (!StoreNumber(p.Delay, kit().LLCStandards[static_cast<size_t>(j)].delay, 1e-12)) return;
    p.Length->setText(Q(OneWayLengthText(kit().LLCStandards[static_cast<size_t>(j)].delay)));
    if (CheckGen->isChecked()) GenerateStandardTrace(4 + j + 256);
    RecalibrateAndRedraw();
}

// One notch is 1 ps: 12.5 turned up by two notches becomes 14.5. A text that is not a number is
// left as it is.
void TFormCalSettings::W4MouseWheel(QObject* control, int notches) {
    const int j = LLCPageOf(control);
    if (j < 0) return;
    QLineEdit* edit = LLCPages[static_cast<size_t>(j)].Delay;
    double v;
    if (!ReadNumber(edit, v)) return;
    SetText(edit, core::FloatToStr(v + notches)); // runs the delay handler
}

// Stores the capacitance and derives the frequency range from it. There is no direct recalibration
// here; it comes with the range, through StoreLLCRange.
void TFormCalSettings::WLLCChange(QObject* control) {
    const int j = LLCPageOf(control);
    if (j < 0) return;
    LLCPage& p = LLCPages[static_cast<size_t>(j)];
    double v;
    if (!ReadNumber(p.CNom, v)) return;
    if (v <= 0) { // no range and no model for a capacitance of zero or less
        RefuseInput(p.CNom);
        return;
    }
    T_LLC_Pars& s = kit().LLCStandards[static_cast<size_t>(j)];
    s.C = v * 1e-12;
    if (CheckGen->isChecked()) GenerateStandardTrace(4 + j + 256);
    const LLCRangeMHz r = RecommendedLLCRange(s.C);
    SetText(p.From, core::FloatToStr(r.From)); // their handlers store the range
    SetText(p.To, core::FloatToStr(r.To));
    RequestRedraw();
}

void TFormCalSettings::Edit1Change(QObject* control) {
    StoreLLCRange(control, false);
}

void TFormCalSettings::Edit2Change(QObject* control) {
    StoreLLCRange(control, true);
}

// Stores one end of the range, fStop if stop is set and fStart otherwise, converting MHz to Hz:
// 7.5 becomes 7.5e6.
void TFormCalSettings::StoreLLCRange(QObject* control, bool stop) {
    const int j = LLCPageOf(control);
    if (j < 0) return;
    const LLCPage& p = LLCPages[static_cast<size_t>(j)];
    T_LLC_Pars& s = kit().LLCStandards[static_cast<size_t>(j)];
    if (!StoreNumber(stop ? p.To : p.From, stop ? s.fStop : s.fStart, 1e6)) return;
    RecalibrateAndRedraw();
}

// For callers outside the dialog; does nothing while there is no form.
void RebuildLLCPages() {
    if (TFormCalSettings* f = FormCalSettings()) f->RebuildLLCPages();
}

void TFormCalSettings::CheckUseClick(QObject* control) {
    const int j = LLCPageOf(control);
    if (j < 0) return;
    kit().LLCStandards[static_cast<size_t>(j)].on =
        LLCPages[static_cast<size_t>(j)].Use->isChecked();
    RequestRedraw();
}

} // namespace calibration
