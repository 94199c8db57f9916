/*
 * Modal-style settings window for a calibration kit: it edits the global kit, port extension and
 * simulation settings in place, with no apply or cancel step. Each edit's handler parses the text,
 * scales it from display units to SI units, stores it, refreshes its length label and then
 * triggers recalibration and a redraw. Setting an edit's text from code runs that same handler, so
 * filling the window from the kit or a kit file follows the same path as typing. Expressions
 * differ: typing stores the text, and compiling waits until the field is left, the window is shown
 * or a close is requested. A close is refused while an expression fails to compile. The window
 * exists once, and CreateFormCalSettings must run before the other free functions have an effect.
 */
#include "calibration/cal_settings_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <optional>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/cal_settings_parts.h"
#include "calibration/error_terms.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/kit_expressions.h"
#include "calibration/kit_file.h"
#include "calibration/kit_file_browser.h"
#include "calibration/measurement_simulation.h"
#include "calibration/port_extension.h"
#include "calibration/services.h"
#include "core/alert_beep.h"
#include "core/application.h"
#include "core/comment_dialog.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"
#include "core/prompt.h"
#include "core/screen_utils.h"
#include "core/settings_file.h"
#include "core/window_positions.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "platform/program_folder.h"

namespace calibration {

namespace {

using namespace kitdialog;

// Null until CreateFormCalSettings and again after DestroyFormCalSettings; the free functions at
// the end test it before use.
TFormCalSettings* g_form = nullptr;

// Key under which FormCreate reads the window's position and size and FormClose stores them, so
// both must use the same one.
constexpr const char* kTag = "FCS";
constexpr const char* kStdHint =
    "S normalized to 50 Ohms, impedances in Ohms, admittances in S, press CR to compile";
// Wording for reflection standards, whose delay counts the way in and back; kLength below is for
// the thru, which is passed once.
constexpr const char* kOneWayLength = "=>  one way electrical length = %7.3f mm";
constexpr const char* kLength = "=>  electrical length = %7.3f mm";
// Metres per second, rounded; the length functions multiply by 1000 to get millimetres.
constexpr double kLightSpeed = 3e8;

// The folder of the last kit file saved; both kit file dialogs start there, else in the
// program folder.
std::string& KitFileFolder() {
    static std::string folder;
    return folder;
}

// Keeps the trailing separator: "kits/a.x" gives "kits/". A bare file name gives an empty string,
// which makes KitFileRequest fall back to the program folder.
std::string FolderOfFile(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

core::FileRequest KitFileRequest() {
    core::FileRequest r;
    r.filter = kKitFileFilter;
    r.defaultExt = kKitFileExtension;
    r.initialDir = KitFileFolder().empty() ? platform::ProgramFolder() : KitFileFolder();
    return r;
}

// Takes the delay in seconds. 100 ps at a velocity factor of 1 is 1e-10 * 3e8 * 1000 = 30 mm; a
// factor of 0.66 shortens it to 19.8 mm.
std::string LengthText(double delay) {
    return core::Format(kLength, {delay * kLightSpeed * 1000 * portExtension().PVF});
}

// Compares the masked value with the whole mask, so each bit of the one-path set must be present;
// a partly measured set counts as inactive.
bool ReflectionSetActive() {
    const CalibrationData& c = cal();
    return (c.CalActive[static_cast<size_t>(c.CalDirection)] & kCalOnePathSet) == kCalOnePathSet;
}

} // namespace

namespace kitdialog {

// Half the delay is used because a reflected wave travels through the standard twice: 100 ps at a
// velocity factor of 1 gives 15 mm, where LengthText gives 30 mm.
std::string OneWayLengthText(double delay) {
    return core::Format(kOneWayLength, {delay * 0.5 * kLightSpeed * 1000 * portExtension().PVF});
}

// Sets a flag and returns; nothing is painted inside this call, so repeated requests in one
// handler cost nothing extra.
void RequestRedraw() {
    core::mainWindow().RedrawRequest = true;
}

// The refused text stays in the field for correction, while the caller leaves its stored value as
// it was.
void RefuseInput(QWidget* edit) {
    core::AlertBeep();
    edit->setFocus();
}

} // namespace kitdialog

using namespace kitdialog;

// The list shows the ideal standards first, but the kit numbers them 1 and the simple model 0.
// Hence model 1 is row 0, model 0 is row 1, and other values select row 2, the arbitrary model.
int ComboIndexOfModel(int model) {
    return model == 1 ? 0 : model == 0 ? 1 : 2;
}

// Inverse of ComboIndexOfModel for rows 0 to 2. An index of -1, which Qt reports when nothing is
// selected, also ends up as model 2.
int ModelOfComboIndex(int index) {
    return index == 0 ? 1 : index == 1 ? 0 : 2;
}

// Builds the controls without kit values; FormCreate must follow to restore the geometry and
// compile the expressions.
TFormCalSettings::TFormCalSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCalSettings"));
    setWindowTitle(QStringLiteral("Calibration Settings"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    BuildControls();
}

// Creates the pages first and connects the signals last. Filling a combo box already changes its
// current index, so an earlier connection would run handlers while other controls are still
// missing.
void TFormCalSettings::BuildControls() {
    auto* top = new QVBoxLayout(this);
    PageControl1 = Make<QTabWidget>(this, "PageControl1");
    top->addWidget(PageControl1);
    StatusBar1 = Make<QStatusBar>(this, "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    top->addWidget(StatusBar1);

    // General Settings
    TabStandards = Make<QWidget>(PageControl1, "TabStandards");
    {
        auto* l = new QVBoxLayout(TabStandards);
        auto* row = new QHBoxLayout;
        RadioSOLT = Make<QRadioButton>(TabStandards, "RadioSOLT");
        RadioSOLT->setText(QStringLiteral("SOLT"));
        RadioSOLT->setChecked(true);
        RadioTRL = Make<QRadioButton>(TabStandards, "RadioTRL");
        RadioTRL->setText(QStringLiteral("TRL"));
        // Disabled, so SOLT remains the selected choice.
        RadioTRL->setEnabled(false);
        row->addWidget(RadioSOLT);
        row->addWidget(RadioTRL);
        row->addStretch();
        l->addLayout(row);
        ComboSOLT = Make<QComboBox>(TabStandards, "ComboSOLT");
        // The order of these rows is fixed by ComboIndexOfModel and ModelOfComboIndex; moving a
        // row means changing both.
        ComboSOLT->addItems({QStringLiteral("ideal calibration standards"),
                             QStringLiteral("simple model custom calibration standards"),
                             QStringLiteral("arbitrary model custom calibration standards")});
        l->addWidget(ComboSOLT);
        auto* buttons = new QHBoxLayout;
        BSave = Make<QPushButton>(TabStandards, "BSave");
        BSave->setText(QStringLiteral("Save Settings"));
        BLoad = Make<QPushButton>(TabStandards, "BLoad");
        BLoad->setText(QStringLiteral("Load Settings"));
        for (QPushButton* b : {BSave, BLoad}) {
            // In a QDialog push buttons are auto-default, so Enter in an edit would press one of
            // them. Enter is needed here to finish an edit and compile its expression.
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        buttons->addStretch();
        l->addLayout(buttons);
        LName = Label(TabStandards, "LName", "");
        LComment = Label(TabStandards, "LComment", "");
        l->addWidget(LName);
        l->addWidget(LComment);
        l->addStretch();
    }
    PageControl1->addTab(TabStandards, QStringLiteral("General Settings"));

    // Simple SOLT Model Settings
    TabSOLSim = Make<QWidget>(PageControl1, "TabSOLSim");
    {
        auto* l = new QVBoxLayout(TabSOLSim);
        auto* osl = Make<QGroupBox>(TabSOLSim, "GroupBoxOSL");
        osl->setTitle(QStringLiteral("OSL Calibration Standard Setup"));
        auto* f = new QFormLayout(osl);
        auto edit = [&](const char* name, QWidget* parent) {
            return Make<QLineEdit>(parent, name);
        };
        // Puts edit, unit and an optional label on one form row. A null extra leaves the label
        // out, as for the load values, which have no length to show.
        auto unitRow = [&](QFormLayout* form, const char* caption, QLineEdit* e, const char* unit,
                           QLabel* extra) {
            auto* row = new QHBoxLayout;
            row->addWidget(e);
            row->addWidget(new QLabel(QString::fromUtf8(unit)));
            if (extra) row->addWidget(extra);
            row->addStretch();
            form->addRow(QString::fromUtf8(caption), row);
        };
        EditOpenL = edit("EditOpenL", osl);
        LabelOpen = Label(osl, "LabelOpen", "");
        unitRow(f, "OPEN:      Delay = ", EditOpenL, "ps", LabelOpen);
        EditShortL = edit("EditShortL", osl);
        LabelShort = Label(osl, "LabelShort", "");
        unitRow(f, "SHORT:   Delay = ", EditShortL, "ps", LabelShort);
        EditLoadR = edit("EditLoadR", osl);
        unitRow(f, "LOAD:      R       =", EditLoadR, "Ohms", nullptr);
        EditLoadC = edit("EditLoadC", osl);
        unitRow(f, "C ||   =", EditLoadC, "fF", nullptr);
        QLabel* note = Label(osl, "LabelNote",
                             "Note: The Delays above are correction values, i.e. the NEGATIVE of "
                             "the delays of the standards!");
        note->setStyleSheet(QStringLiteral("color: blue"));
        note->setWordWrap(true);
        f->addRow(note);
        l->addWidget(osl);
        auto* thru = Make<QGroupBox>(TabSOLSim, "GroupBoxThru");
        thru->setTitle(QStringLiteral("THRU Calibration Standard Setup"));
        auto* g = new QFormLayout(thru);
        EditThruTrans = edit("EditThruTrans", thru);
        LabelThruTrans = Label(thru, "LabelThruTrans", "");
        unitRow(g, "THRU: Transmission Factor  = ", EditThruTrans, "", LabelThruTrans);
        EditThruDel = edit("EditThruDel", thru);
        LabelThru = Label(thru, "LabelThru", "");
        unitRow(g, "THRU: Transmission Delay    = ", EditThruDel, "ps", LabelThru);
        l->addWidget(thru);
        l->addStretch();
    }
    PageControl1->addTab(TabSOLSim, QStringLiteral("Simple SOLT Model Settings"));

    // Arbitrary SOLT Model Settings
    TabSOLExt = Make<QWidget>(PageControl1, "TabSOLExt");
    {
        auto* l = new QVBoxLayout(TabSOLExt);
        PageControl2 = Make<QTabWidget>(TabSOLExt, "PageControl2");
        l->addWidget(PageControl2);
        const char* pages[] = {"OPEN", "SHORT", "LOAD", "THRU"};
        const char* tabNames[] = {"TabOpen", "TabShort", "TabLoad", "TabThru"};
        static const char* cNames[] = {"C1", "C2", "C3"};
        static const char* eNames[] = {"E1", "E2", "E3"};
        static const char* wNames[] = {"W1", "W2", "W3"};
        static const char* ldNames[] = {"LD1", "LD2", "LD3"};
        static const char* errText[] = {"LErrText1", "LErrText2", "LErrText3", "LErrText4"};
        static const char* errMsg[] = {"LErrMsg1", "LErrMsg2", "LErrMsg3", "LErrMsg4"};
        // Pages 0 to 2 are the reflection standards and share one layout; page 3 is the thru with
        // its own fields. C, E, W and LD are therefore filled for three pages, but TabStd and the
        // two error labels for four.
        for (int p = 0; p < 4; ++p) {
            QWidget* page = Make<QWidget>(PageControl2, tabNames[p]);
            TabStd[static_cast<size_t>(p)] = page;
            auto* v = new QVBoxLayout(page);
            if (p < 3) {
                auto* row = new QHBoxLayout;
                QComboBox* c = Make<QComboBox>(page, cNames[p]);
                // The row number is stored directly as the kit's model type, 0 for S, 1 for Y and
                // 2 for Z, so this order is part of the data format.
                c->addItems({QStringLiteral("S ="), QStringLiteral("Y ="), QStringLiteral("Z =")});
                QLineEdit* e = Make<QLineEdit>(page, eNames[p]);
                row->addWidget(c);
                row->addWidget(e, 1);
                v->addLayout(row);
                auto* delay = new QHBoxLayout;
                QLineEdit* w = Make<QLineEdit>(page, wNames[p]);
                QLabel* ld = Label(page, ldNames[p], "");
                delay->addWidget(new QLabel(QStringLiteral("Delay =")));
                delay->addWidget(w);
                delay->addWidget(new QLabel(QStringLiteral("ps")));
                delay->addWidget(ld, 1);
                v->addLayout(delay);
                v->addWidget(new QLabel(QString::fromUtf8(kStdHint)));
                C[static_cast<size_t>(p)] = c;
                E[static_cast<size_t>(p)] = e;
                W[static_cast<size_t>(p)] = w;
                LD[static_cast<size_t>(p)] = ld;
            } else {
                auto* f = new QFormLayout;
                ETT = Make<QLineEdit>(page, "ETT");
                ETR = Make<QLineEdit>(page, "ETR");
                f->addRow(QStringLiteral("S21= S12 ="), ETT);
                f->addRow(QStringLiteral("S11= S22 ="), ETR);
                auto* delay = new QHBoxLayout;
                WT = Make<QLineEdit>(page, "WT");
                LD5 = Label(page, "LD5", "");
                delay->addWidget(WT);
                delay->addWidget(new QLabel(QStringLiteral("ps")));
                delay->addWidget(LD5, 1);
                f->addRow(QStringLiteral("Transmission Delay ="), delay);
                v->addLayout(f);
                v->addWidget(
                    new QLabel(QStringLiteral("S normalized to 50 Ohms, press CR to compile")));
            }
            // ShowCompileResult fills this pair by page number, the first label with the offending
            // text and the second with the message.
            LErrText[static_cast<size_t>(p)] = Label(page, errText[p], "");
            LErrMsg[static_cast<size_t>(p)] = Label(page, errMsg[p], "");
            LErrMsg[static_cast<size_t>(p)]->setStyleSheet(QStringLiteral("color: red"));
            v->addWidget(LErrText[static_cast<size_t>(p)]);
            v->addWidget(LErrMsg[static_cast<size_t>(p)]);
            v->addStretch();
            PageControl2->addTab(page, QString::fromLatin1(pages[p]));
        }
        TabMainLLC = Make<QWidget>(PageControl2, "TabMainLLC");
        auto* v = new QVBoxLayout(TabMainLLC);
        // Serves as a placeholder: it is shown while the kit has no low loss capacitor standards
        // and hidden otherwise.
        PanelLLC = Label(TabMainLLC, "PanelLLC",
                         "Right-click to add low loss capacitor standard definitions.");
        PanelLLC->setAlignment(Qt::AlignCenter);
        LLCNote = Label(TabMainLLC, "LLCNote",
                        "\r\n(for info and for estimating recommended frequency range,\r\n"
                        "variable C can be used in ESR expression)");
        v->addWidget(PanelLLC, 1);
        v->addWidget(LLCNote);
        BuildLLCControls(TabMainLLC);
        PageControl2->addTab(TabMainLLC, QStringLiteral("Low Loss C"));
    }
    PageControl1->addTab(TabSOLExt, QStringLiteral("Arbitrary SOLT Model Settings"));

    // SOLT Simulation Settings
    TabRecalc = Make<QWidget>(PageControl1, "TabRecalc");
    {
        auto* l = new QVBoxLayout(TabRecalc);
        Panel5 = Make<QFrame>(TabRecalc, "Panel5");
        Panel5->setFrameStyle(QFrame::Panel | QFrame::Raised);
        // A QFrame has no clicked signal, so eventFilter turns mouse press and release on the
        // panel into a click.
        Panel5->installEventFilter(this);
        auto* p = new QVBoxLayout(Panel5);
        LEvalCal =
            Label(Panel5, "LEvalCal",
                  "To evaluate the influence of the cal\rstandard models on measurement "
                  "results\rCLICK ON THIS FIELD.\rYou will be asked to load "
                  "uncalibrated\rmeasurements of your cal standards and\ran uncalibrated "
                  "measurement of your DUT.\rWhen modifying the cal standard para-\rmeters, "
                  "your DUT measurement will be\rrecalibrated and the result stored in S11.");
        p->addWidget(LEvalCal);
        l->addWidget(Panel5);
        CheckGen = Make<QCheckBox>(TabRecalc, "CheckGen");
        CheckGen->setText(
            QStringLiteral("Generate cal standard S-pars. on click/modify in S11/S21"));
        CheckRecal = Make<QCheckBox>(TabRecalc, "CheckRecal");
        CheckRecal->setText(QStringLiteral(
            "Enable realtime recalibration (S11 only or full Sij / 12 term depending on:"));
        // Starts disabled; SetRecalEnabledFromCal and ComboSOLTChange enable it once the active
        // calibration and the standard model permit.
        CheckRecal->setEnabled(false);
        Label47 = Label(TabRecalc, "Label47",
                        "Full Sij correction, if 12 term available AND \"Real Time Display "
                        "Calibration Options\" allow for 12 term correction.");
        Label47->setWordWrap(true);
        // A plain label has no clicked signal either; eventFilter makes a press on it toggle
        // CheckRecal.
        Label47->installEventFilter(this);
        l->addWidget(CheckGen);
        l->addWidget(CheckRecal);
        l->addWidget(Label47);
        l->addStretch();
    }
    PageControl1->addTab(TabRecalc, QStringLiteral("SOLT Simulation Settings"));

    // Special Settings
    TabSpecial = Make<QWidget>(PageControl1, "TabSpecial");
    {
        auto* l = new QVBoxLayout(TabSpecial);
        auto* compat = Make<QGroupBox>(TabSpecial, "GroupBoxCompat");
        compat->setTitle(QStringLiteral(
            "Compatibility setting to previous software versions. If unused set to zero!"));
        auto* c = new QVBoxLayout(compat);
        auto* row = new QHBoxLayout;
        Edit3 = Make<QLineEdit>(compat, "Edit3");
        LabelTru = Label(compat, "LabelTru", "");
        row->addWidget(new QLabel(QStringLiteral("Delay Thru (formerly in Port Extensions)")));
        row->addWidget(Edit3);
        row->addWidget(new QLabel(QStringLiteral("ps")));
        row->addWidget(LabelTru, 1);
        c->addLayout(row);
        l->addWidget(compat);
        auto* vf = Make<QGroupBox>(TabSpecial, "GroupBoxVF");
        vf->setTitle(
            QStringLiteral("Velocity factor for calculation of calibration standard lengths "));
        auto* r = new QHBoxLayout(vf);
        EVF = Make<QLineEdit>(vf, "EVF");
        r->addWidget(new QLabel(QStringLiteral("Velocity Factor = ")));
        r->addWidget(EVF);
        r->addStretch();
        l->addWidget(vf);
        l->addStretch();
    }
    PageControl1->addTab(TabSpecial, QStringLiteral("Special Settings"));
    BuildSimulationPage();

    // Handlers.
    connect(BSave, &QPushButton::clicked, this, [this] { BSaveClick(); });
    connect(BLoad, &QPushButton::clicked, this, [this] { BLoadClick(); });
    connect(ComboSOLT, &QComboBox::currentIndexChanged, this, [this] { ComboSOLTChange(); });
    // One row per plain number field: the edit, the handler that stores it and the characters it
    // accepts. A new field of this kind needs a row here, plus a branch in WheelStep if a step of
    // 1 does not suit it.
    struct SimpleEdit {
        QLineEdit* edit;
        void (TFormCalSettings::*change)();
        int keys;
    };
    const SimpleEdit simple[] = {
        {EditOpenL, &TFormCalSettings::EditOpenLChange, core::kKeysSignedReal},
        {EditShortL, &TFormCalSettings::EditShortLChange, core::kKeysSignedReal},
        {EditLoadR, &TFormCalSettings::EditLoadRChange, core::kKeysSignedReal},
        {EditLoadC, &TFormCalSettings::EditLoadCChange, core::kKeysSignedReal},
        {EditThruDel, &TFormCalSettings::EditThruDelChange, core::kKeysSignedReal},
        {EditThruTrans, &TFormCalSettings::EditThruTransChange, core::kKeysReal},
        {Edit3, &TFormCalSettings::Edit3Change, core::kKeysSignedReal},
        {EVF, &TFormCalSettings::EVFChange, core::kKeysReal},
    };
    for (const SimpleEdit& s : simple) {
        // Copied out of the row because the lambda outlives the local table; capturing a reference
        // to the row would dangle after this method returns.
        const auto change = s.change;
        connect(s.edit, &QLineEdit::textChanged, this, [this, change] { (this->*change)(); });
        // Leaving a field runs its handler once more, so text that is still invalid is refused
        // again. EditThruTrans is left out and stores on text changes alone.
        if (s.edit != EditThruTrans)
            connect(s.edit, &QLineEdit::editingFinished, this,
                    [this, change] { (this->*change)(); });
        core::FilterNumericKeys(s.edit, s.keys);
        // The filter supplies what QLineEdit does not signal: wheel steps, and a mouse press that
        // draws the standard's trace.
        s.edit->installEventFilter(this);
    }
    // Standards are numbered 1 to 3 in the handlers and the compile calls, while the control and
    // kit arrays start at 0.
    for (int n = 1; n <= 3; ++n) {
        const auto at = static_cast<size_t>(n - 1);
        connect(C[at], &QComboBox::currentIndexChanged, this, [this, n] { CChange(n); });
        // Typing stores the text without compiling it, so a half-written expression shows no
        // error. Compiling waits for editingFinished, that is, Enter or loss of focus.
        connect(E[at], &QLineEdit::textChanged, this, [this, n] { EChange(n); });
        connect(E[at], &QLineEdit::editingFinished, this, [this, n] { EExit(n); });
        connect(W[at], &QLineEdit::textChanged, this, [this, n] { WChange(n); });
        connect(W[at], &QLineEdit::editingFinished, this, [this, n] { WChange(n); });
        core::FilterNumericKeys(W[at], core::kKeysSignedReal);
        W[at]->installEventFilter(this);
    }
    // The thru's two expressions follow the same scheme: store while typing, compile on leaving.
    // ETExit receives 0 for transmission and 1 for reflection.
    connect(ETT, &QLineEdit::textChanged, this, [this] { ETTChange(); });
    connect(ETR, &QLineEdit::textChanged, this, [this] { ETRChange(); });
    connect(ETT, &QLineEdit::editingFinished, this, [this] { ETExit(0); });
    connect(ETR, &QLineEdit::editingFinished, this, [this] { ETExit(1); });
    ETT->installEventFilter(this);
    ETR->installEventFilter(this);
    connect(WT, &QLineEdit::textChanged, this, [this] { WTChange(); });
    connect(WT, &QLineEdit::editingFinished, this, [this] { WTChange(); });
    core::FilterNumericKeys(WT, core::kKeysSignedReal);
    WT->installEventFilter(this);
    // Pages 0 to 2 map to standards 1 to 3. Selecting the thru or low loss capacitor page draws
    // nothing, and neither does -1, the index of a tab widget without a page.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this](int page) {
        if (page >= 0 && page < 3 && CheckGen->isChecked()) GenerateStandardTrace(page + 1);
    });
    // The clicked signal fires for the user's action but not for setChecked. That lets
    // CheckGenClick and CheckRecalClick clear each other's box without calling each other in turn.
    connect(CheckGen, &QCheckBox::clicked, this, [this] { CheckGenClick(); });
    // A recalibration without measured data raises its message: it is shown here, never
    // thrown back through the button's signal.
    connect(CheckRecal, &QCheckBox::clicked, this, [this] {
        core::RunGuarded([this] {
            CheckRecalClick();
            return true;
        });
    });
}

// ---- lifecycle ----------------------------------------------------------------------------

void TFormCalSettings::FormCreate() {
    const core::WindowPosition& p = core::windowPositions()[kTag];
    move(p.Left, p.Top);
    // A saved size of zero or less is ignored and the size from the layout stays.
    if (p.Width > 0 && p.Height > 0) resize(p.Width, p.Height);
    setMinimumHeight(200);
    kitExpressions();
    RebuildLLCPages();
    CompileAllStandardExprs();
    // The qualified name selects the namespace's function, since a member of the same name would
    // otherwise hide it inside this class.
    for (size_t j = 0; j < kit().LLCStandards.size(); ++j)
        calibration::CompileLLCExpr(static_cast<int>(j));
    CompileThruExpr(0, false);
    CompileThruExpr(1, false);
    for (int page = 0; page < 4; ++page)
        ShowCompileResult(page);
    PageControl2->setCurrentWidget(TabMainLLC);
    PanelLLC->setVisible(kit().LLCStandards.empty());
}

// Realtime recalibration needs a complete one-path set in the current direction and a kit that is
// not ideal (model 1).
void TFormCalSettings::SetRecalEnabledFromCal() {
    CheckRecal->setEnabled(ReflectionSetActive() && kit().CalStandardModel != 1);
}

// Brings the window in line with the kit on each show. The model comes first, as it decides which
// tabs are visible; the expressions are compiled after the edits hold the kit's texts.
void TFormCalSettings::FormShow() {
    core::EnsureFormOnScreen(this);
    SetRecalEnabledFromCal();
    {
        // The signal is blocked and ComboSOLTChange called by hand, so the handler runs exactly
        // once. Relying on the signal would skip it when the row is already the right one.
        const QSignalBlocker block(ComboSOLT);
        ComboSOLT->setCurrentIndex(ComboIndexOfModel(kit().CalStandardModel));
    }
    ComboSOLTChange();
    FillSimpleEdits();
    FillArbitraryEdits();
    // Setting the expression edits has stored their texts but compiled nothing, so the three
    // reflection standards are compiled here.
    for (int n = 1; n <= 3; ++n)
        CompileStandard(n, CheckGen->isChecked());
    PanelLLC->setVisible(kit().LLCStandards.empty());
    ShowKitFileLabels();
    UpdateThruDelayLabel();
    SetText(EVF, core::FloatToStr(portExtension().PVF));
}

// Runs after FormShow and on each later activation, picking up changes made to the shared settings
// while another window was in front.
void TFormCalSettings::FormActivate() {
    if (!ReflectionSetActive()) CheckRecal->setChecked(false);
    SetRecalEnabledFromCal();
    {
        const QSignalBlocker block(ComboSOLT);
        ComboSOLT->setCurrentIndex(ComboIndexOfModel(kit().CalStandardModel));
    }
    FillSimpleEdits();
    RebuildLLCPages();
    // The reference delay is held in seconds and edited in picoseconds: 2e-11 becomes 20.
    SetText(Edit3, core::FloatToStr(portExtension().PortExtDelayRef / 1e-12));
    UpdateThruDelayLabel();
    SetText(EVF, core::FloatToStr(portExtension().PVF));
    const KitSimulationSettings& sim = kitSimulation();
    // The order 11, 21, 12, 22 must match the order of the edits in ES, which may hold at most
    // four entries because each index is used here unchecked.
    const std::string* texts[] = {&sim.Sim11, &sim.Sim21, &sim.Sim12, &sim.Sim22};
    for (size_t k = 0; k < ES.size(); ++k)
        ES[k]->setText(Q(*texts[k]));
}

// Compiles every kind of expression in turn and stops at the first failure: it opens the page
// concerned, puts the cursor in the field and returns false, which keeps the window open.
bool TFormCalSettings::FormCloseQuery() {
    // Generation is switched off first, so neither the compiles nor the page changes below
    // overwrite a trace. setChecked does not emit clicked, hence the separate assignment to the
    // flag.
    CheckGen->setChecked(false);
    kitTools().Generate = false;
    for (int n = 1; n <= 3; ++n) {
        if (!CompileStandard(n, false)) {
            PageControl1->setCurrentWidget(TabSOLExt);
            PageControl2->setCurrentWidget(TabStd[static_cast<size_t>(n - 1)]);
            E[static_cast<size_t>(n - 1)]->setFocus();
            return false;
        }
    }
    // The second bound guards the access to LLCPages in the failure branch, should there be fewer
    // pages than standards.
    for (size_t j = 0; j < kit().LLCStandards.size() && j < LLCPages.size(); ++j) {
        if (!CompileLLCExpr(static_cast<int>(j), false)) {
            PageControl1->setCurrentWidget(TabSOLExt);
            PageControl2->setCurrentWidget(TabMainLLC);
            PageControl3->setCurrentIndex(static_cast<int>(j));
            LLCPages[j].ESR->setFocus();
            return false;
        }
    }
    // The thru page is opened before its compiles, so a failure just needs the outer tab and the
    // focus. After a successful check it simply stays selected.
    PageControl2->setCurrentWidget(TabStd[kThruPage]);
    for (int k = 0; k < 2; ++k) {
        if (!CompileThru(k, false)) {
            PageControl1->setCurrentWidget(TabSOLExt);
            (k == 0 ? ETT : ETR)->setFocus();
            return false;
        }
    }
    // CompileThru resets this flag at its start and clears it on failure, so at this point it
    // reflects the last thru compile.
    return CompileOK;
}

// Called from hideEvent, so the geometry is kept for each way the window disappears, not just for
// a close that FormCloseQuery accepted.
void TFormCalSettings::FormClose() {
    core::WindowPosition& p = core::windowPositions()[kTag];
    p.Left = x();
    p.Top = y();
    p.Width = width();
    p.Height = height();
    RequestRedraw();
}

// FormShow must come first: it applies the model and fills the arbitrary model's fields, and
// FormActivate then refreshes the values shared with other windows.
void TFormCalSettings::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
    FormActivate();
}

void TFormCalSettings::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    FormClose();
}

// Does not forward to QDialog::closeEvent, which itself calls reject; reject is overridden below
// to call close.
void TFormCalSettings::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

void TFormCalSettings::reject() {
    close(); // Esc closes as the close box does, asking FormCloseQuery
}

// The visibility test skips activations that arrive before the window is shown, when showEvent has
// yet to fill it. The event still goes to QDialog afterwards.
bool TFormCalSettings::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && isVisible()) FormActivate();
    return QDialog::event(e);
}

// Collects the mouse, wheel and key handling for controls without a suitable signal. Returning
// true consumes the event; returning false lets the control process it as well.
bool TFormCalSettings::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Panel5 && e->type() == QEvent::MouseButtonPress) {
        Panel5MouseDown();
        return true;
    }
    if (watched == Panel5 && e->type() == QEvent::MouseButtonRelease) {
        Panel5MouseUp();
        // Loading measurements can raise an exception, and Qt does not support exceptions passing
        // through its event delivery, so the click runs guarded.
        core::RunGuarded([this] {
            Panel5Click();
            return true;
        });
        return true;
    }
    const int llcPage = LLCPageOf(watched);
    if (e->type() == QEvent::KeyPress && llcPage >= 0) {
        // The refusal below concerns keys that produce text; arrow keys have an empty text and
        // still move the cursor.
        const LLCPage& p = LLCPages[static_cast<size_t>(llcPage)];
        // The range edits take no typed key; their values follow the capacitance.
        if ((watched == p.From || watched == p.To) && !static_cast<QKeyEvent*>(e)->text().isEmpty())
            return true;
    }
    // Handled on release because the edit has taken in the typed character by then, so ES11KeyUp
    // sees the new text. The event is not consumed.
    if (e->type() == QEvent::KeyRelease) {
        for (QLineEdit* edit : ES)
            if (watched == edit) ES11KeyUp(edit);
    }
    if (e->type() == QEvent::Wheel) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // A wheel turn over something other than an edit is left to that widget.
        if (!edit) return false;
        // Qt reports 120 units for one notch of an ordinary wheel, so -240 gives -2. The integer
        // division turns smaller movements, such as 40 from a fine-grained wheel, into 0.
        const int notches = static_cast<QWheelEvent*>(e)->angleDelta().y() / 120;
        // Edits on low loss capacitor pages have their own stepping in W4MouseWheel; the remaining
        // edits go to WheelStep.
        if (notches != 0 && llcPage >= 0) {
            core::RunGuarded([this, edit, notches] {
                W4MouseWheel(edit, notches);
                return true;
            });
        } else if (notches != 0) {
            WheelStep(edit, notches);
        }
        // Consumed even when the movement was less than a notch, so a parent widget does not react
        // to it.
        e->accept();
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress) {
        if (watched == Label47) {
            core::RunGuarded([this] {
                Label47Click();
                return true;
            });
            return true;
        }
        // Neither expression edit has a branch in SimpleClick, so the thru trace is requested
        // here. The press then falls through to the final return, and the edit still places its
        // cursor.
        if (watched == ETT || watched == ETR) GenerateThruTrace();
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) SimpleClick(edit);
    }
    return false;
}

// ---- filling ------------------------------------------------------------------------------

void TFormCalSettings::SetText(QLineEdit* edit, const std::string& text) {
    // Qt emits textChanged only if the new text differs, so setting an identical text stores,
    // draws and recalibrates nothing.
    edit->setText(Q(text)); // runs the change handler, as the system expects
}

// Converts seconds to picoseconds and farads to femtofarads; the handlers scale back. A delay of
// 1.5e-11 s is shown as 15 and returns as 15 * 1e-12. Working from a copy keeps later fields
// independent of what the earlier handlers write.
void TFormCalSettings::FillSimpleEdits() {
    const CalKit k = kit(); // each edit's handler writes one value back
    SetText(EditOpenL, core::FloatToStr(k.DelayOpen * 1e12));
    SetText(EditShortL, core::FloatToStr(k.DelayShort * 1e12));
    SetText(EditLoadR, core::FloatToStr(k.R_Load));
    SetText(EditLoadC, core::FloatToStr(k.C_Load * 1e15));
    SetText(EditThruTrans, core::FloatToStr(k.CalTThru));
    SetText(EditThruDel, core::FloatToStr(k.CalDelThru * 1e12));
}

void TFormCalSettings::FillArbitraryEdits() {
    const CalKit k = kit();
    for (size_t at = 0; at < 3; ++at) {
        {
            // Blocked because CChange would compile at once, while the edit beside it may still
            // hold the previous expression.
            const QSignalBlocker block(C[at]);
            C[at]->setCurrentIndex(k.CalExtModelType[at]);
        }
        SetText(E[at], k.CalExtModelExpr[at]);
        SetText(W[at], core::FloatToStr(k.CalExtModelDelay[at] * 1e12));
    }
    SetText(ETT, k.CalExtModelThruTrans);
    SetText(ETR, k.CalExtModelThruRef);
    // The thru's delay shares the array with the three reflection standards and sits at its own
    // index.
    SetText(WT, core::FloatToStr(k.CalExtModelDelay[kThruDelayIndex] * 1e12));
}

// Recomputes each length from the stored delays. It is needed when the velocity factor changes,
// since the handler of a single delay refreshes just its own label.
void TFormCalSettings::UpdateLengthLabels() {
    const CalKit& k = kit();
    LabelOpen->setText(Q(OneWayLengthText(k.DelayOpen)));
    LabelShort->setText(Q(OneWayLengthText(k.DelayShort)));
    LabelThru->setText(Q(LengthText(k.CalDelThru)));
    for (size_t at = 0; at < 3; ++at)
        LD[at]->setText(Q(OneWayLengthText(k.CalExtModelDelay[at])));
    LD5->setText(Q(LengthText(k.CalExtModelDelay[kThruDelayIndex])));
    UpdateLLCLengthLabels();
}

// Shows the delay left after subtracting the reference from both ports: 50 ps and 30 ps with a
// reference of 10 ps give 70 ps.
void TFormCalSettings::UpdateThruDelayLabel() {
    const PortExtension& p = portExtension();
    const double delay =
        (p.PortExtDelay1 + p.PortExtDelay2 - portExtension().PortExtDelayRef) / 1e-12;
    LabelTru->setText(Q("Delay S21=" + core::Format("%7f", {delay}) + "ps"));
}

// Takes a page number from 0 to 3. A successful compile empties both labels, which removes the
// message of an earlier failure.
void TFormCalSettings::ShowCompileResult(int page) {
    const KitCompileResult& r = kitCompileResults()[static_cast<size_t>(page)];
    LErrText[static_cast<size_t>(page)]->setText(Q(r.Ok ? std::string() : r.TextToError));
    LErrMsg[static_cast<size_t>(page)]->setText(Q(r.Ok ? std::string() : r.Message));
}

// ---- kit files ----------------------------------------------------------------------------

void TFormCalSettings::ShowKitFileLabels() {
    LComment->setText(Q("Comment: " + kit().CalStdComment));
    LName->setText(Q("Last loaded/saved: " + kit().CalStdName));
}

void TFormCalSettings::BSaveClick() {
    // Edited as a copy, so cancelling the comment dialog leaves the kit's comment alone. Once
    // confirmed, the comment is kept even if the file dialog is then cancelled.
    std::string comment = kit().CalStdComment;
    if (core::ExecuteCommentDialog(comment) != core::mrOk) return;
    kit().CalStdComment = comment;
    core::FileRequest r = KitFileRequest();
    // Allows a new file name; a name that already exists is asked about below.
    r.mustExist = false;
    std::string name;
    if (!core::prompt().saveFile(r, name) || name.empty()) return;
    // The question concerns the file that is written.
    if (core::FileExistsByOpen(name) &&
        core::MessageBox("File " + name + " exists.\n\rOk to overwrite?", "Warning",
                         core::mbOKCancel, core::PromptIcon::Warning) != core::mrOk)
        return;
    // Set before writing, so the kit handed to WriteKitFile already carries the new name. If the
    // write fails, the label and the start folder keep pointing at that file.
    kit().CalStdName = name;
    ShowKitFileLabels();
    KitFileFolder() = FolderOfFile(name);
    try {
        WriteKitFile(name, kit(), portExtension().PVF);
    } catch (const core::SettingsWriteError& e) {
        core::ShowMessage(e.what());
    }
}

// Does nothing without a browser window or when the selection is cancelled; otherwise the chosen
// path goes to LoadKitFile.
void TFormCalSettings::BLoadClick() {
    TF_OpenCalStd* browser = F_OpenCalStd();
    if (!browser) return;
    // After a kit was saved the browser starts in that kit's folder.
    if (!KitFileFolder().empty()) browser->StartIn(KitFileFolder());
    if (browser->ShowModal() != core::mrOk) return;
    LoadKitFile(browser->ResultPath());
}

// Passes the file through the edits first, so the usual handlers update labels and kit, then
// writes the exact values over the rounded ones. Compiling and the final recalibration come after
// that, once the kit is consistent.
void TFormCalSettings::LoadKitFile(const std::string& fileName) {
    kit().CalStdName = fileName;
    LName->setText(Q("Last loaded/saved: " + kit().CalStdName));
    // A failed read ends here with the name and its label already changed, while the comment and
    // the kit's values stay as they were.
    const std::optional<KitFileValues> read = ReadKitFile(fileName);
    if (!read) return;
    const KitFileValues& v = *read;
    kit().CalStdComment = v.Comment;
    LComment->setText(Q("Comment: " + kit().CalStdComment));
    // Entries missing from the file are empty optionals and leave the current setting in place,
    // here and in the steps below.
    if (v.CalStandardModel) {
        {
            const QSignalBlocker block(ComboSOLT);
            ComboSOLT->setCurrentIndex(ComboIndexOfModel(*v.CalStandardModel));
        }
        ComboSOLTChange();
    }
    // Applies the display scale, for example 1e12 for picoseconds, and goes through SetText so
    // that the field's handler stores the value.
    auto show = [this](QLineEdit* edit, const std::optional<double>& value, double scale) {
        if (value) SetText(edit, core::FloatToStr(*value * scale));
    };
    // The velocity factor goes first, because the handlers of the delays that follow compute their
    // length labels with it.
    show(EVF, v.VelocityFactor, 1);
    show(EditOpenL, v.DelayOpen, 1e12);
    show(EditShortL, v.DelayShort, 1e12);
    show(EditThruDel, v.CalDelThru, 1e12);
    show(EditLoadC, v.C_Load, 1e15);
    show(EditLoadR, v.R_Load, 1);
    show(EditThruTrans, v.CalTThru, 1);
    for (size_t at = 0; at < v.Standards.size(); ++at) {
        const KitFileStandard& s = v.Standards[at];
        if (s.Type) {
            // Blocking keeps CChange from compiling the old expression under the new type, so the
            // type has to be stored by hand below.
            const QSignalBlocker block(C[at]);
            C[at]->setCurrentIndex(*s.Type);
            kit().CalExtModelType[at] = *s.Type;
        }
        if (s.Expr) SetText(E[at], *s.Expr);
        show(W[at], s.Delay, 1e12);
    }
    if (v.ThruTrans) SetText(ETT, *v.ThruTrans);
    if (v.ThruRef) SetText(ETR, *v.ThruRef);
    show(WT, v.ThruDelay, 1e12);
    // The edits show the values with 15 digits; the kit keeps the file's own values.
    ApplyKitFileValues(v, kit(), portExtension().PVF);
    // Only standards the file gives completely are compiled. Generation is off, so loading a kit
    // does not overwrite the trace on display.
    for (size_t at = 0; at < v.Standards.size(); ++at)
        if (v.Standards[at].complete()) CompileStandard(static_cast<int>(at) + 1, false);
    CompileThru(0, false);
    CompileThru(1, false);
    // The labels were computed from the rounded edit values and are recomputed from the values
    // just applied.
    UpdateLengthLabels();
    RebuildLLCPages();
    // Handlers that ran during the load recalibrated with a partly loaded kit; this pass uses the
    // finished one.
    RecalibrateAndRedraw();
}

// ---- model and edits ----------------------------------------------------------------------

void TFormCalSettings::RecalibrateAndRedraw() {
    // Called whether or not the box is checked; its state is passed along as the argument.
    Recalibrate(CheckRecal->isChecked());
    RequestRedraw();
}

// Applies the selected model: 0 shows the simple settings, 2 the arbitrary ones, and both show the
// simulation page, while the ideal model 1 hides all three. Tabs are looked up by widget, so their
// positions may change.
void TFormCalSettings::ComboSOLTChange() {
    CalKit& k = kit();
    k.CalStandardModel = ModelOfComboIndex(ComboSOLT->currentIndex());
    const int model = k.CalStandardModel;
    PageControl1->setTabVisible(PageControl1->indexOf(TabSOLSim), model == 0);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSOLExt), model == 2);
    PageControl1->setTabVisible(PageControl1->indexOf(TabRecalc), model == 0 || model == 2);
    if (model == 0) {
        // Low loss capacitors belong to the arbitrary model, so their measurements are dropped
        // when either of the other models is chosen.
        ClearLLCMeasurements();
        k.IdealStandards = false;
        CheckRecal->setEnabled(ReflectionSetActive());
    } else if (model == 1) {
        ClearLLCMeasurements();
        k.IdealStandards = true;
        // Generating traces is not offered for ideal standards. setChecked does not run
        // CheckGenClick, so the shared flag is cleared separately.
        CheckGen->setChecked(false);
        kitTools().Generate = false;
        CheckRecal->setEnabled(false);
    } else {
        k.IdealStandards = false;
    }
    RecalibrateAndRedraw();
}

// Refuses text that is not a number as well as infinities and NaN, which would otherwise spread
// through the calibration. On false the caller must not use the value.
bool TFormCalSettings::ReadNumber(QLineEdit* edit, double& value) {
    if (core::TryStrToFloat(edit->text().toStdString(), value) && std::isfinite(value)) return true;
    RefuseInput(edit);
    return false;
}

void TFormCalSettings::SimpleClick(QLineEdit* edit) {
    if (!CheckGen->isChecked()) return;
    // Stays null for edits that describe no standard, such as the velocity factor, and the method
    // then returns without touching the data.
    void (*value)(int, core::TComplex&) = nullptr;
    if (edit == EditOpenL)
        value = OpenStandardValue;
    else if (edit == EditShortL)
        value = ShortStandardValue;
    else if (edit == EditLoadR || edit == EditLoadC)
        value = LoadStandardValue;
    else if (edit == EditThruTrans || edit == EditThruDel) {
        GenerateThruTrace();
        return;
    }
    if (!value) return;
    engine::MeasurementData& m = engine::measurement();
    for (int i = 0; i < m.NPoints; ++i) {
        // Writes into the second block of NPoints values: with 201 points the indices run from 201
        // to 401. The loop stops early if the data holds fewer values than that.
        const size_t at = static_cast<size_t>(m.NPoints) + static_cast<size_t>(i);
        if (at >= m.DataSpaces.size()) break;
        value(i, m.DataSpaces[at]);
    }
    RequestRedraw();
}

// Writes the target only after a successful parse, so refused input keeps the last good value. The
// scale converts to SI units: "15" with 1e-12 is stored as 1.5e-11 s.
bool TFormCalSettings::StoreNumber(QLineEdit* edit, double& target, double scale) {
    double v;
    if (!ReadNumber(edit, v)) return false;
    target = v * scale;
    return true;
}

// Draws the standard's trace if generation is on, then recalibrates with the value the caller has
// just stored; it must therefore follow StoreNumber.
void TFormCalSettings::SimpleEdited(QLineEdit* edit) {
    SimpleClick(edit);
    RecalibrateAndRedraw();
}

void TFormCalSettings::EditOpenLChange() {
    if (!StoreNumber(EditOpenL, kit().DelayOpen, 1e-12)) return;
    LabelOpen->setText(Q(OneWayLengthText(kit().DelayOpen)));
    SimpleEdited(EditOpenL);
}

void TFormCalSettings::EditShortLChange() {
    if (!StoreNumber(EditShortL, kit().DelayShort, 1e-12)) return;
    LabelShort->setText(Q(OneWayLengthText(kit().DelayShort)));
    SimpleEdited(EditShortL);
}

void TFormCalSettings::EditLoadRChange() {
    if (StoreNumber(EditLoadR, kit().R_Load, 1)) SimpleEdited(EditLoadR);
}

void TFormCalSettings::EditLoadCChange() {
    if (StoreNumber(EditLoadC, kit().C_Load, 1e-15)) SimpleEdited(EditLoadC);
}

void TFormCalSettings::EditThruDelChange() {
    if (!StoreNumber(EditThruDel, kit().CalDelThru, 1e-12)) return;
    LabelThru->setText(Q(LengthText(kit().CalDelThru)));
    // Called directly instead of through SimpleEdited, because the thru has its own trace
    // function.
    GenerateThruTrace();
    RecalibrateAndRedraw();
}

void TFormCalSettings::EditThruTransChange() {
    double v;
    if (!ReadNumber(EditThruTrans, v)) return;
    // The lower limit keeps the logarithm below finite. A factor of 0.5 shows 6.021 dB; zero or a
    // negative factor is stored as 1e-20 and shows 400 dB.
    kit().CalTThru = std::max(v, 1e-20);
    LabelThruTrans->setText(
        Q(core::Format("=>  attenuation = %7.3f dB", {-20 * std::log10(kit().CalTThru)})));
    GenerateThruTrace();
    RecalibrateAndRedraw();
}

// Takes n from 1 to 3 and shows the result on page n - 1. CompileOK is reset at the start, so it
// describes the most recent compile and is not a sum over several.
bool TFormCalSettings::CompileStandard(int n, bool generate) {
    CompileOK = true;
    const bool ok = CompileStandardExpr(n, generate);
    ShowCompileResult(n - 1);
    if (!ok) CompileOK = false;
    return ok;
}

// k is 0 for the transmission and 1 for the reflection expression. Both report in the one pair of
// error labels on the thru page.
bool TFormCalSettings::CompileThru(int k, bool generate) {
    CompileOK = true;
    const bool ok = CompileThruExpr(k, generate);
    ShowCompileResult(kThruPage);
    if (!ok) CompileOK = false;
    return ok;
}

// The type decides whether the same expression is read as S, Y or Z, so a change needs a new
// compile although the text is unchanged.
void TFormCalSettings::CChange(int n) {
    kit().CalExtModelType[static_cast<size_t>(n - 1)] =
        C[static_cast<size_t>(n - 1)]->currentIndex();
    CompileStandard(n, CheckGen->isChecked());
}

void TFormCalSettings::EChange(int n) {
    kit().CalExtModelExpr[static_cast<size_t>(n - 1)] =
        E[static_cast<size_t>(n - 1)]->text().toStdString();
}

// Stores the text once more before compiling, so the compile works on what the field shows at that
// moment.
void TFormCalSettings::EExit(int n) {
    EChange(n);
    CompileStandard(n, CheckGen->isChecked());
}

// The delay is kept apart from the expression, so a change needs a new trace and recalibration but
// no compile.
void TFormCalSettings::WChange(int n) {
    const auto at = static_cast<size_t>(n - 1);
    if (!StoreNumber(W[at], kit().CalExtModelDelay[at], 1e-12)) return;
    LD[at]->setText(Q(OneWayLengthText(kit().CalExtModelDelay[at])));
    if (CheckGen->isChecked()) GenerateStandardTrace(n);
    RecalibrateAndRedraw();
}

void TFormCalSettings::ETTChange() {
    kit().CalExtModelThruTrans = ETT->text().toStdString();
}

void TFormCalSettings::ETRChange() {
    kit().CalExtModelThruRef = ETR->text().toStdString();
}

// Stores the expression named by k, then compiles it with trace generation following the CheckGen
// box.
void TFormCalSettings::ETExit(int k) {
    if (k == 0)
        ETTChange();
    else
        ETRChange();
    CompileThru(k, CheckGen->isChecked());
}

void TFormCalSettings::WTChange() {
    if (!StoreNumber(WT, kit().CalExtModelDelay[kThruDelayIndex], 1e-12)) return;
    LD5->setText(Q(LengthText(kit().CalExtModelDelay[kThruDelayIndex])));
    GenerateThruTrace(); // only while CheckGen is checked
    RecalibrateAndRedraw();
}

void TFormCalSettings::Edit3Change() {
    // An empty field is refused before parsing, and the reference delay keeps its last value.
    if (Edit3->text().isEmpty()) {
        core::AlertBeep();
        Edit3->setFocus();
        return;
    }
    if (!StoreNumber(Edit3, portExtension().PortExtDelayRef, 1e-12)) return;
    CompileOK = true;
    // Must follow StoreNumber, as the label subtracts the new reference delay from the two port
    // delays.
    UpdateThruDelayLabel();
    ApplyPortExtensions();
    UpdatePortExtFactors();
    // pending: the legend of the diagrams is refreshed here
    RequestRedraw();
}

// The stored delays do not depend on the factor; only the displayed lengths are refreshed here,
// without recalibrating.
void TFormCalSettings::EVFChange() {
    if (!StoreNumber(EVF, portExtension().PVF, 1)) return;
    UpdateLengthLabels();
}

// Steps a value by a fixed amount per notch: 1 ps for delays, 0.1 ohm for the load resistance, 10
// fF for its capacitance. With 20 in the capacitance field, three notches down give -10. Factors
// and thru expressions ignore the wheel.
void TFormCalSettings::WheelStep(QLineEdit* edit, int notches) {
    double step = 1; // ps
    if (edit == EditLoadR)
        step = 0.1;
    else if (edit == EditLoadC)
        step = 10;
    else if (edit == EditThruTrans || edit == EVF || edit == ETT || edit == ETR)
        return;
    double v;
    if (!ReadNumber(edit, v)) return;
    SetText(edit, core::FloatToStr(v + step * notches)); // runs the change handler
    RecalibrateAndRedraw();
}

// ---- simulation settings ------------------------------------------------------------------

void TFormCalSettings::CheckGenClick() {
    kitTools().Generate = CheckGen->isChecked();
    if (CheckGen->isChecked()) {
        // Trace generation and realtime recalibration exclude each other. setChecked emits no
        // clicked signal, so both the box and the shared flag have to be cleared here.
        CheckRecal->setChecked(false);
        kitTools().Realtime = false;
    }
    RequestRedraw();
}

void TFormCalSettings::CheckRecalClick() {
    kitTools().Realtime = CheckRecal->isChecked();
    if (CheckRecal->isChecked()) {
        CheckGen->setChecked(false);
        kitTools().Generate = false;
    }
    // This may throw when measured data is lacking. The boxes and both flags are already set by
    // then, so they still agree; just the redraw request is skipped.
    Recalibrate(CheckRecal->isChecked());
    RequestRedraw();
}

void TFormCalSettings::Label47Click() {
    // Changing the box from code emits no clicked signal, so its handler is called explicitly to
    // bring the flags and the calibration along.
    CheckRecal->setChecked(!CheckRecal->isChecked());
    CheckRecalClick();
}

// ---- the one instance ---------------------------------------------------------------------

TFormCalSettings* FormCalSettings() {
    // Callers must expect null before creation and after destruction.
    return g_form;
}

void CreateFormCalSettings() {
    // A second call keeps the existing window and its state. The pointer is set before FormCreate
    // runs, so functions that go through it during setup already find the window.
    if (g_form) return;
    g_form = new TFormCalSettings();
    g_form->FormCreate();
}

void DestroyFormCalSettings() {
    // Deleting null is harmless, so this may be called without a window; resetting the pointer
    // allows a later creation.
    delete g_form;
    g_form = nullptr;
}

void ShowFormCalSettings() {
    if (!g_form) return;
    // Does nothing new for a window already open, so the two calls after it bring that window to
    // the front and give it the focus.
    g_form->show();
    g_form->raise();
    g_form->activateWindow();
}

// Lets code outside the window refresh the thru delay text after a port delay changed; without a
// window there is nothing to update.
void UpdateKitThruDelayLabel() {
    if (g_form) g_form->UpdateThruDelayLabel();
}

} // namespace calibration
