/*
 * Drives a full calibration from one window. A button, key or box run calls MeasureStandard, which
 * prepares the instrument, clears the standard's bits and starts a sweep; the message
 * WM_CAL_STEP_DONE then leads to BoxNextStep, which settles the outcome and moves a box run on.
 * The measured and active bits of the paths in cal() are the shared state, and handlers that
 * change them refresh the schemes, status or label afterwards. Opening the dialog overrides sync,
 * port extension and graph settings that FormClose gives back. The free functions at the end reach
 * the single instance through g_form.
 */
#include "calibration/full_cal_dialog.h"

#include "calibration/cal_box.h"
#include "calibration/cal_data.h"
#include "calibration/cal_file_commands.h"
#include "calibration/cal_form_windows.h"
#include "calibration/cal_kit.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/cal_status.h"
#include "calibration/port_extension.h"
#include "calibration/port_extension_dialog.h"
#include "calibration/services.h"
#include "calibration/standard_measurement.h"
#include "core/brix_settings.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/message_wait.h"
#include "core/prompt.h"
#include "core/screen_utils.h"
#include "core/settings_session.h"
#include "core/text_utils.h"
#include "core/window_positions.h"
#include "engine/analyzer_plugin.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "platform/program_folder.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace calibration {

namespace {

// Null before CreateFormCalFull and after DestroyFormCalFull. The routines at the end of the file
// test it before use, and callers of FormCalFull() have to do the same.
TFormCalFull* g_form = nullptr;

// Colours keep red in the lowest byte: 0x0000FF is red and 0xFF0000 is blue, the reverse of the
// usual RGB notation.
QColor ToQColor(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

template <class W> W* Make(QWidget* parent, const char* name) {
    W* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    QPushButton* b = Make<QPushButton>(parent, name);
    b->setText(QString::fromUtf8(caption));
    // In a QDialog, Enter would otherwise press an auto-default button and could start a
    // measurement.
    b->setAutoDefault(false);
    return b;
}

// Starts disabled; ShowCalStatus enables it when the status view allows the group to be switched.
QCheckBox* MakeSwitch(QWidget* parent, const char* name) {
    QCheckBox* c = Make<QCheckBox>(parent, name);
    c->setText(QStringLiteral("on / off"));
    c->setEnabled(false);
    return c;
}

QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

std::string KitLabelText() {
    const std::string& name = kit().CalStdName;
    const size_t slash = name.find_last_of("/\\");
    return "Cal Kit = " + (slash == std::string::npos ? name : name.substr(slash + 1));
}

// Despite the name this only clears: bits given in the masks are removed and the others stay. A
// measured word of 0x7 with the mask 0x2 becomes 0x5. The schemes are not refreshed here, so
// callers have to do that.
void SetBits(int path, int clearMeasured, int clearActive) {
    CalibrationData& c = cal();
    c.CalMeasured[static_cast<size_t>(path)] &= ~clearMeasured;
    c.CalActive[static_cast<size_t>(path)] &= ~clearActive;
}

// Paths 0 and 2 hold the current calibration of the two directions, and 2 - k leads from one to
// the other. Any CalDirection other than 2 counts as 0, so the result can be used as an index.
int CurrentPath() {
    return cal().CalDirection == 2 ? 2 : 0;
}

} // namespace

// ---- small controls ----------------------------------------------------------------------

CalIndicator::CalIndicator(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(25, 25);
}

// ShowCalStatus calls this at every refresh, so an unchanged colour returns without a repaint.
void CalIndicator::setColor(uint32_t color) {
    if (color_ == color) return;
    color_ = color;
    update();
}

void CalIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ToQColor(color_));
    p.setPen(Qt::black);
    // The circle is drawn one pixel inside the widget, so its outline is not cut off at the edge.
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

void CalIndicator::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onPress) onPress();
}

void CalClickLabel::setColor(uint32_t color) {
    color_ = color;
    // A label does not paint its background by default; without this the palette colour set below
    // would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    setPalette(pal);
}

void CalClickLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onPress) onPress();
}

// ---- creation ----------------------------------------------------------------------------

TFormCalFull::TFormCalFull(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCalFull"));
    setWindowTitle(QStringLiteral("Full Calibration"));
    BuildControls();
    // Has to come second: it adds to MainMenu1 and connects LFCal and the first page, which
    // BuildControls creates.
    BuildMenus();
}

// Covers a dialog destroyed in the middle of a box run, when the application still holds the event
// filter. Removing a filter that is not installed does nothing.
TFormCalFull::~TFormCalFull() {
    qApp->removeEventFilter(this);
    if (calBox().TobrinDLLLoaded) UnloadTobrinDLL();
}

void TFormCalFull::BuildControls() {
    auto* top = new QVBoxLayout(this);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    top->setMenuBar(MainMenu1);

    PageControl1 = Make<QTabWidget>(this, "PageControl1");
    top->addWidget(PageControl1);

    // -- "Calibration Menu"
    QWidget* page1 = Make<QWidget>(PageControl1, "TabSheet1");
    PageControl1->addTab(page1, QStringLiteral("Calibration Menu"));
    auto* p1 = new QVBoxLayout(page1);

    GroupDir = Make<QGroupBox>(page1, "GroupDir");
    GroupDir->setTitle(QStringLiteral("Measurement Direction"));
    auto* dirLayout = new QHBoxLayout(GroupDir);
    RadioFWD = Make<QRadioButton>(GroupDir, "RadioFWD");
    RadioFWD->setText(QStringLiteral("Forward"));
    RadioFWD->setStyleSheet(QStringLiteral("background-color: blue; color: white;"));
    RadioFWD->setChecked(true);
    RadioBWD = Make<QRadioButton>(GroupDir, "RadioBWD");
    RadioBWD->setText(QStringLiteral("Reverse"));
    RadioBWD->setStyleSheet(QStringLiteral("background-color: yellow; color: black;"));
    dirLayout->addWidget(RadioFWD);
    dirLayout->addWidget(RadioBWD);
    p1->addWidget(GroupDir);
    // clicked is emitted for the user's press but not for setChecked. Code can therefore set a
    // radio button without moving the sweep direction, and code that wants the change has to call
    // the handler itself, as BoxSelectDirection does.
    connect(RadioFWD, &QRadioButton::clicked, this, [this] { RadioFWDClick(); });
    connect(RadioBWD, &QRadioButton::clicked, this, [this] { RadioBWDClick(); });

    // The position in these arrays is the group number used throughout: 0 short, 1 open, 2 load, 3
    // all, 4 isolation, 5 thru, 6 match. ForgetIndicatorClick and ShowCalStatus index by the same
    // order, so all three must change together.
    static constexpr std::array<const char*, 7> shapeNames = {
        "ShapeS", "ShapeO", "ShapeL", "ShapeAll", "ShapeIso", "ShapeThru", "ShapeMatch"};
    static constexpr std::array<const char*, 7> labelNames = {
        "LabS", "LabO", "LabL", "LabAll", "LabIso", "LabThru", "LabMatch"};
    auto makeShape = [this](QWidget* parent, int g) {
        CalIndicator* s = Make<CalIndicator>(parent, shapeNames[static_cast<size_t>(g)]);
        s->onPress = [this, g] { ForgetIndicatorClick(g); };
        QLabel* m = Make<QLabel>(s, labelNames[static_cast<size_t>(g)]);
        m->setText(QStringLiteral("M"));
        QFont f = m->font();
        f.setBold(true);
        m->setFont(f);
        m->setAlignment(Qt::AlignCenter);
        // The "M" is placed by hand; this works because the indicator's size was fixed in its
        // constructor.
        m->setGeometry(s->rect());
        // A click on the "M" reaches the indicator below it.
        m->setAttribute(Qt::WA_TransparentForMouseEvents);
        Shapes[static_cast<size_t>(g)] = s;
        MasterLabels[static_cast<size_t>(g)] = m;
        return s;
    };

    // Reflection group.
    GroupBox1 = Make<QGroupBox>(page1, "GroupBox1");
    GroupBox1->setTitle(QStringLiteral("Reflect Calibration"));
    auto* refl = new QHBoxLayout(GroupBox1);
    ButtonShort = MakeButton(GroupBox1, "ButtonShort", "&Short");
    ButtonOpen = MakeButton(GroupBox1, "ButtonOpen", "&Open");
    ButtonLoad = MakeButton(GroupBox1, "ButtonLoad", "&Load");
    refl->addWidget(ButtonShort);
    refl->addWidget(makeShape(GroupBox1, 0));
    refl->addWidget(ButtonOpen);
    refl->addWidget(makeShape(GroupBox1, 1));
    refl->addWidget(ButtonLoad);
    refl->addWidget(makeShape(GroupBox1, 2));
    QLabel* calLabel = Make<QLabel>(GroupBox1, "Label1");
    calLabel->setText(QStringLiteral("Cal"));
    refl->addWidget(calLabel);
    refl->addWidget(makeShape(GroupBox1, 3));
    CheckRCal = MakeSwitch(GroupBox1, "CheckRCal");
    refl->addWidget(CheckRCal);
    LError = Make<QLabel>(GroupBox1, "LError");
    LError->setStyleSheet(
        QStringLiteral("background-color: red; color: yellow; font-weight: bold;"));
    LError->hide();
    refl->addWidget(LError);
    p1->addWidget(GroupBox1);
    connect(ButtonShort, &QPushButton::clicked, this, [this] { ButtonShortClick(); });
    connect(ButtonOpen, &QPushButton::clicked, this, [this] { ButtonOpenClick(); });
    connect(ButtonLoad, &QPushButton::clicked, this, [this] { ButtonLoadClick(); });
    // Connected to clicked and not to toggled, because ShowCalStatus calls setChecked at each
    // refresh and would otherwise run the handler again.
    connect(CheckRCal, &QCheckBox::clicked, this, [this] { CheckRCalClick(); });

    // Thru group.
    GroupBox2 = Make<QGroupBox>(page1, "GroupBox2");
    GroupBox2->setTitle(QStringLiteral("Thru Calibration"));
    auto* thru = new QVBoxLayout(GroupBox2);
    auto* thruRow = new QHBoxLayout();
    ButtonIso = MakeButton(GroupBox2, "ButtonIso", "&Crosstalk Cal");
    ButtonThru = MakeButton(GroupBox2, "ButtonThru", "&Thru Cal");
    ButtonMatch = MakeButton(GroupBox2, "ButtonMatch", "Th&ru Match Cal");
    CheckC = MakeSwitch(GroupBox2, "CheckC");
    CheckT = MakeSwitch(GroupBox2, "CheckT");
    CheckTM = MakeSwitch(GroupBox2, "CheckTM");
    thruRow->addWidget(ButtonIso);
    thruRow->addWidget(makeShape(GroupBox2, 4));
    thruRow->addWidget(CheckC);
    thruRow->addWidget(ButtonThru);
    thruRow->addWidget(makeShape(GroupBox2, 5));
    thruRow->addWidget(CheckT);
    thruRow->addWidget(ButtonMatch);
    thruRow->addWidget(makeShape(GroupBox2, 6));
    thruRow->addWidget(CheckTM);
    thru->addLayout(thruRow);
    ButtonInvalidate =
        MakeButton(GroupBox2, "ButtonInvalidate", "Invalidate All Thru Calibrations");
    thru->addWidget(ButtonInvalidate);
    p1->addWidget(GroupBox2);
    connect(ButtonIso, &QPushButton::clicked, this, [this] { ButtonIsoClick(); });
    connect(ButtonThru, &QPushButton::clicked, this, [this] { ButtonThruClick(); });
    connect(ButtonMatch, &QPushButton::clicked, this, [this] { ButtonMatchClick(); });
    connect(CheckC, &QCheckBox::clicked, this, [this] { CheckCClick(); });
    connect(CheckT, &QCheckBox::clicked, this, [this] { CheckTClick(); });
    connect(CheckTM, &QCheckBox::clicked, this, [this] { CheckTMClick(); });
    connect(ButtonInvalidate, &QPushButton::clicked, this, [this] { ButtonInvalidateClick(); });

    // Low-loss capacitor standards.
    GroupBox3 = Make<QGroupBox>(page1, "GroupBox3");
    GroupBox3->setTitle(QStringLiteral("Reflect Low Loss Capacitor Calibration"));
    auto* llc = new QHBoxLayout(GroupBox3);
    auto* llcLeft = new QVBoxLayout();
    LStd = Make<QLabel>(GroupBox3, "LStd");
    LStd->setText(QStringLiteral("Standard:"));
    LStd->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ButtonLLC = MakeButton(GroupBox3, "ButtonLLC", "Lo&w Loss C");
    llcLeft->addWidget(LStd);
    llcLeft->addWidget(ButtonLLC);
    llc->addLayout(llcLeft);
    // The slot number i counts from 0 and is used for the bit and the data; the user sees i + 1.
    for (int i = 0; i < 8; ++i) {
        auto* column = new QVBoxLayout();
        CalClickLabel* number = new CalClickLabel(GroupBox3);
        number->setObjectName(QStringLiteral("LLCNumber%1").arg(i));
        number->setText(QString::number(i + 1));
        number->setCursor(Qt::PointingHandCursor);
        number->setFont(LStd->font());
        number->onPress = [this, i] { LLCNumberClick(i); };
        CalClickLabel* c = new CalClickLabel(GroupBox3);
        c->setObjectName(QStringLiteral("LLCC%1").arg(i));
        c->setText(QStringLiteral("C"));
        c->setCursor(Qt::PointingHandCursor);
        c->setFont(LStd->font());
        c->onPress = [this, i] { LLCIndicatorClick(i); };
        column->addWidget(number);
        column->addWidget(c);
        llc->addLayout(column);
        LLCNumbers[static_cast<size_t>(i)] = number;
        LLCIndicators[static_cast<size_t>(i)] = c;
    }
    QFont first = LStd->font();
    first.setBold(true);
    first.setUnderline(true);
    LLCNumbers[0]->setFont(first);
    // Stays hidden until FormActivate finds a kit that has low-loss standards in use.
    GroupBox3->hide();
    p1->addWidget(GroupBox3);
    connect(ButtonLLC, &QPushButton::clicked, this, [this] { ButtonLLCClick(); });

    auto* info = new QHBoxLayout();
    LFCal = Make<QLabel>(page1, "LFCal");
    LFCal->setCursor(Qt::PointingHandCursor);
    LFCal->setContextMenuPolicy(Qt::CustomContextMenu);
    LKit = Make<QLabel>(page1, "LKit");
    info->addWidget(LFCal);
    info->addWidget(LKit);
    p1->addLayout(info);

    PProgress = Make<QFrame>(page1, "PProgress");
    PProgress->setFixedHeight(4);
    // Not in a layout: its width is set by hand inside PProgress, so that it can serve as the
    // growing bar.
    ShapeProgress = Make<QFrame>(PProgress, "ShapeProgress");
    ShapeProgress->setStyleSheet(QStringLiteral("background-color: green;"));
    ShapeProgress->setGeometry(0, 1, 0, 2);
    ShapeProgress->hide();
    p1->addWidget(PProgress);

    // -- "Correction Schemes"
    QWidget* page2 = Make<QWidget>(PageControl1, "TabSheet2");
    PageControl1->addTab(page2, QStringLiteral("Correction Schemes"));
    auto* p2 = new QVBoxLayout(page2);
    // The id of each button is its position in the item list, and the click handlers store that id
    // directly as CalOptDisplay or CalOptSPar. Reordering a list would therefore change the
    // meaning of values already stored.
    auto makeRadioGroup = [this, page2, p2](const char* name, const char* title,
                                            const char* const* items, int count,
                                            QButtonGroup*& group) {
        QGroupBox* box = Make<QGroupBox>(page2, name);
        box->setTitle(QString::fromUtf8(title));
        auto* l = new QVBoxLayout(box);
        group = new QButtonGroup(box);
        for (int i = 0; i < count; ++i) {
            auto* r = new QRadioButton(QString::fromUtf8(items[i]), box);
            r->setObjectName(QString::fromLatin1(name) + QString::number(i));
            group->addButton(r, i);
            l->addWidget(r);
        }
        p2->addWidget(box);
        return box;
    };
    RadioDisplay = makeRadioGroup("RadioDisplay", "Real Time Display Calibration Options",
                                  kCalOptDisplayItems.data(),
                                  static_cast<int>(kCalOptDisplayItems.size()), RadioDisplayItems);
    RadioSPar = makeRadioGroup("RadioSPar", "S-Parameter Acquisition Calibration Options",
                               kCalOptSParItems.data(), static_cast<int>(kCalOptSParItems.size()),
                               RadioSParItems);
    connect(RadioDisplayItems, &QButtonGroup::idClicked, this,
            [this](int id) { RadioDisplayClick(id); });
    connect(RadioSParItems, &QButtonGroup::idClicked, this, [this](int id) { RadioSParClick(id); });

    // -- the calibration box
    TabTobrin = Make<QWidget>(PageControl1, "TabTobrin");
    PageControl1->addTab(TabTobrin, QString());
    auto* p3 = new QVBoxLayout(TabTobrin);
    ComboBox1 = Make<QComboBox>(TabTobrin, "ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->addItems(
        {QStringLiteral("S"), QStringLiteral("O"), QStringLiteral("L"), QStringLiteral("T")});
    ComboBox1->setEditText(QStringLiteral("Select Standard"));
    // A choice of the user's (not of the program's) switches the box.
    connect(ComboBox1, &QComboBox::activated, this, [this](int item) { ComboBox1Change(item); });
    Label2 = Make<QLabel>(TabTobrin, "Label2");
    Label3 = Make<QLabel>(TabTobrin, "Label3");
    p3->addWidget(ComboBox1);
    p3->addWidget(Label2);
    p3->addWidget(Label3);
    p3->addStretch();
    // Shown only while a box is mounted.
    PageControl1->setTabVisible(PageControl1->indexOf(TabTobrin), false);

    // Created stopped; FormCreate starts it. It then runs for the life of the dialog, and
    // Timer1Timer decides at each tick whether there is anything to read.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TFormCalFull::BuildMenus() {
    QMenu* exitMenu = MainMenu1->addMenu(QStringLiteral("Exit"));
    exitMenu->setObjectName(QStringLiteral("Exit1Menu"));
    QAction* exit = exitMenu->menuAction();
    exit->setObjectName(QStringLiteral("Exit1"));
    // The menu has no entries and serves as a button: being about to open counts as the click on
    // Exit.
    connect(exitMenu, &QMenu::aboutToShow, this, [this, exitMenu] {
        exitMenu->hide();
        Exit1Click();
    });

    QMenu* calMenu = MainMenu1->addMenu(QStringLiteral("Calibration"));
    calMenu->setObjectName(QStringLiteral("Calibration1"));
    connect(AddItem(calMenu, "LoadCal", "Load"), &QAction::triggered, this,
            [this] { LoadCalClick(); });
    connect(AddItem(calMenu, "SaveCal", "Save as"), &QAction::triggered, this,
            [this] { SaveCalClick(); });
    connect(AddItem(calMenu, "InvalidateCalibration2", "Invalidate"), &QAction::triggered, this,
            [this] { InvalidateCalibration1Click(); });

    QMenu* master = MainMenu1->addMenu(QStringLiteral("Master Calibration"));
    master->setObjectName(QStringLiteral("MasterCalibration1"));
    connect(AddItem(master, "LoadMC", "Load Mastercal"), &QAction::triggered, this,
            [this] { LoadMCClick(); });
    connect(AddItem(master, "SaveasMC", "Save Cal as Mastercal"), &QAction::triggered, this,
            [this] { SaveasMCClick(); });
    connect(AddItem(master, "MasterOff", "Off"), &QAction::triggered, this,
            [this] { MasterCalibrationOff1Click(); });
    connect(AddItem(master, "MasterDelete", "Delete"), &QAction::triggered, this,
            [this] { DeleteMasterCalibration1Click(); });

    QMenu* kitMenu = MainMenu1->addMenu(QStringLiteral("Cal Kit"));
    kitMenu->setObjectName(QStringLiteral("CalKit1"));
    connect(AddItem(kitMenu, "LoadKit", "Load"), &QAction::triggered, this,
            [this] { LoadKitClick(); });
    connect(AddItem(kitMenu, "SaveKit", "Save"), &QAction::triggered, this,
            [this] { SaveKitClick(); });
    connect(AddItem(kitMenu, "Info1", "Info"), &QAction::triggered, this, [this] { Info1Click(); });

    PopupMaster = new QMenu(this);
    PopupMaster->setObjectName(QStringLiteral("PopupMaster"));
    connect(AddItem(PopupMaster, "MasterCalibrationOff1", "Master Calibration Off"),
            &QAction::triggered, this, [this] { MasterCalibrationOff1Click(); });
    connect(AddItem(PopupMaster, "DeleteMasterCalibration1", "Delete Master Calibration"),
            &QAction::triggered, this, [this] { DeleteMasterCalibration1Click(); });
    // The signal gives a position inside the label, while popup() expects screen coordinates.
    connect(LFCal, &QLabel::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMaster->popup(LFCal->mapToGlobal(p)); });

    PopupTobrin = new QMenu(this);
    PopupTobrin->setObjectName(QStringLiteral("PopupTobrin"));
    connect(AddItem(PopupTobrin, "InvalidateCalibration1", "Invalidate Full Calibration"),
            &QAction::triggered, this, [this] { InvalidateCalibration1Click(); });
    connect(AddItem(PopupTobrin, "ScanforTobrin1", "Scan for Box"), &QAction::triggered, this,
            [this] { ScanforTobrin1Click(); });
    QAction* withBox = AddItem(PopupTobrin, "Tobrin1", "Cal with box");
    withBox->setShortcut(QKeySequence(Qt::Key_M));
    connect(withBox, &QAction::triggered, this, [this] { Tobrin1Click(); });
    QWidget* page1 = PageControl1->widget(0);
    page1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(page1, &QWidget::customContextMenuRequested, this,
            [this, page1](const QPoint& p) { PopupTobrin->popup(page1->mapToGlobal(p)); });
}

void TFormCalFull::FormCreate() {
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const core::WindowPosition& pos = core::windowPositions()["FCF"];
    // Comes before the width is fixed, so the fixed width is the one the controls need. The stored
    // width is not used.
    adjustSize();
    setFixedWidth(width()); // the width is fixed, the height free
    // Without a stored size the window system places the dialog. The stored height is raised to
    // the minimum hint, so controls added since it was saved still fit.
    if (pos.Width > 0 && pos.Height > 0) {
        move(pos.Left, pos.Top);
        resize(width(), std::max(pos.Height, minimumSizeHint().height()));
    }
    // No low-loss standard is chosen yet. MeasureStandard refuses kStdLLC until a click on a slot
    // sets an index that the kit has.
    cal().CalLLCIndex = -1;
    PageControl1->setTabText(PageControl1->indexOf(TabTobrin), QStringLiteral("The BOX"));
    Timer1->start();
}

// ---- showing and closing -----------------------------------------------------------------

void TFormCalFull::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
    FormActivate();
}

void TFormCalFull::PlaceProgress() {
    ShapeProgress->setGeometry(0, 1, PProgress->contentsRect().width(), 2);
}

void TFormCalFull::FormShow() {
    core::EnsureFormOnScreen(this);
    CalibrationData& c = cal();
    // button() gives null for a stored option that has no radio button; the group is then left as
    // it is.
    if (QAbstractButton* b = RadioDisplayItems->button(c.CalOptDisplay)) b->setChecked(true);
    if (QAbstractButton* b = RadioSParItems->button(c.CalOptSPar)) b->setChecked(true);
    UpdateCalStatus(false);
    PlaceProgress();

    const core::InstrumentSettings& is = core::instrumentSettings();
    const core::BrixSettings& brix = core::brixSettings();
    // The thru group depends on what the instrument can transmit. Kinds below -1 ask the plug-in's
    // record, kind -1 shows it unless RFIV is set, and kinds from 0 up show it in ZELK_Mode 0 and
    // 3.
    bool thruVisible = false;
    if (is.InstrumentKind < -1) {
        thruVisible = engine::PluginRecordByte(engine::plugin_record::CanTransmission) != 0;
    } else if (is.InstrumentKind == -1) {
        thruVisible = !brix.RFIV;
    } else {
        thruVisible = is.ZELK_Mode == 0 || is.ZELK_Mode == 3;
    }
    GroupBox2->setVisible(thruVisible);

    if ((is.InstrumentKind >= 0 && (is.ZELK_Mode == 2 || is.ZELK_Mode == 4)) ||
        (is.InstrumentKind == -1 && brix.RFIV)) {
        // Calls the same engine routine as the Forward button, then refreshes again because the
        // direction decides which path the status describes.
        calSweepEngine().ForwdClick();
        UpdateCalStatus(false);
    }
}

void TFormCalFull::FormActivate() {
    core::InstrumentSettings& is = core::instrumentSettings();
    const core::BrixSettings& brix = core::brixSettings();
    CalibrationData& c = cal();
    // The show event can come again without a close between, for instance after minimising. Saving
    // just once keeps the overridden values from replacing the user's own.
    if (!activated_) {
        savedStopOnNosync_ = is.StopOnNosync;
        savedRestartOnNosync_ = is.RestartOnNosync;
        savedIgnoreNosync_ = engine::sweepControl().IgnoreNosync;
        activated_ = true;
    }
    // A missing sync stops a calibration sweep.
    is.StopOnNosync = true;
    is.RestartOnNosync = 0;
    engine::sweepControl().IgnoreNosync = false;
    engine::sweepControl().ForwardSelected = c.CalDirection == 0;
    // Standards are measured without port extensions; closing gives the switch back.
    portExtension().PortExtOn = false;
    if (engine::SweepWindow* w = engine::sweepGrid().Window)
        w->SetControlVisible("LabelDel", false);
    c.FullCalAvailable = false;

    // The direction choice depends on the instrument: kinds below -1 ask the plug-in's record,
    // kind -1 needs the S-parameter test box without RFIV, and the others need a test set and a
    // ZELK_Mode other than 2.
    bool dirVisible = false;
    if (is.InstrumentKind < -1) {
        dirVisible = engine::PluginRecordByte(engine::plugin_record::DirectionMode) != 0;
    } else if (is.InstrumentKind == -1) {
        dirVisible = brix.SParTestbox && !brix.RFIV;
    } else {
        dirVisible = is.ZELK_Mode != 2 && is.TestSetAvailable;
    }
    // Mode 4 shows the choice even without a test set, because there the radio button picks the
    // receiver for reflection standards in MeasureStandard.
    if (is.InstrumentKind != -1 && is.ZELK_Mode == 4) dirVisible = true;
    GroupDir->setVisible(dirVisible);
    if (c.CalDirection != 0)
        RadioBWD->setChecked(true);
    else
        RadioFWD->setChecked(true);

    LFCal->setText(c.MasterCalLoaded ? QStringLiteral("Master Calibration Activated") : QString());
    const CalKit& k = kit();
    // There are eight slots whatever the size of the kit; slots beyond its list get an empty hint
    // instead of an access past the end.
    for (size_t i = 0; i < LLCNumbers.size(); ++i)
        LLCNumbers[i]->setToolTip(
            i < k.LLCStandards.size() ? QString::fromStdString(k.LLCStandards[i].Name) : QString());
    GroupBox3->setVisible(!k.LLCStandards.empty() && k.CalStandardModel == 2 && AnyLLCStandardOn());
    PlaceProgress();
    LKit->setText(QString::fromStdString(KitLabelText()));
    // Looks for the box at every activation, so the tab and the title match what is attached now;
    // FormClose unloads the library again.
    ScanforTobrin1Click();
}

void TFormCalFull::closeEvent(QCloseEvent* e) {
    FormClose();
    QDialog::closeEvent(e);
}

void TFormCalFull::FormClose() {
    // Comes first, so that the master calibration and the schemes worked out below start from the
    // restored bits.
    RestoreAfterFailedSweep();
    // ShowFormCalFull stores this value, and the flag makes sure it is given back once. A second
    // close would otherwise write an outdated value.
    if (HasSavedNoGraphUpdate) {
        engine::sweepGrid().NoGraphUpdate = SavedNoGraphUpdate;
        HasSavedNoGraphUpdate = false;
    }
    core::InstrumentSettings& is = core::instrumentSettings();
    // Same rule as for the graph setting: nothing is written back unless FormActivate has saved
    // it.
    if (activated_) {
        is.StopOnNosync = savedStopOnNosync_;
        is.RestartOnNosync = savedRestartOnNosync_;
        engine::sweepControl().IgnoreNosync = savedIgnoreNosync_;
        activated_ = false;
    }
    // Counterpart of the switch-off in FormActivate.
    ReapplyPortExtensionSwitch();
    core::WindowPosition& pos = core::windowPositions()["FCF"];
    pos = {x(), y(), width(), height()};
    // Counterpart of DisableOtherForms in ShowFormCalFull; without it the other windows would stay
    // without input after the dialog is gone.
    RestoreDisabledForms();
    calSweepEngine().UpdateSweepDirection();
    CalibrationData& c = cal();
    if (MasterCalExists()) ApplyMasterCal();
    UpdateCalSchemes(c);
    if (engine::sweepGrid().Window) engine::sweepGrid().Window->RequestRedraw();
    if (calBox().TobrinDLLLoaded) UnloadTobrinDLL();
}

// ---- measuring standards ------------------------------------------------------------------

void TFormCalFull::ButtonShortClick() {
    // The buttons pass true, so the user is asked to connect the standard and told when the device
    // is not ready. Callers of MeasureCalStandard can pass false.
    MeasureStandard(kStdShort, true);
}
void TFormCalFull::ButtonOpenClick() {
    MeasureStandard(kStdOpen, true);
}
void TFormCalFull::ButtonLoadClick() {
    MeasureStandard(kStdLoad, true);
}
void TFormCalFull::ButtonIsoClick() {
    MeasureStandard(kStdIsolation, true);
}
void TFormCalFull::ButtonThruClick() {
    MeasureStandard(kStdThru, true);
}
void TFormCalFull::ButtonMatchClick() {
    MeasureStandard(kStdThruMatch, true);
}
void TFormCalFull::ButtonLLCClick() {
    MeasureStandard(kStdLLC, true);
}

// True means that the sweep was started, not that the standard is measured; the outcome arrives
// later in BoxNextStep. False comes from an unknown index, a call during another preparation, a
// missing LLC choice, a device that is not ready, Escape or Cancel. All of these leave before the
// standard's bits are cleared.
bool TFormCalFull::MeasureStandard(int index, bool interactive) {
    const StandardStep* step = StandardStepOf(index);
    if (!step || measuring_) return false;
    // The prompt and the box wait let other events run; a second start must wait for this one.
    measuring_ = true;
    // Drops the flag on every way out, including the early returns below. A flag left set would
    // block all later measurements.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{measuring_};

    // A sweep that never reported its end gives its standard's bits back first.
    RestoreAfterFailedSweep();

    CalSweepEngine& eng = calSweepEngine();
    const core::InstrumentSettings& is = core::instrumentSettings();
    const bool brixRfIv = core::brixSettings().RFIV;
    const core::PathControlState& pc = core::pathControl();
    CalibrationData& c = cal();

    std::string llcName;
    // The index is tested against the kit's list and not just for -1, because a slot can be chosen
    // that the loaded kit does not fill.
    if (index == kStdLLC) {
        const CalKit& k = kit();
        if (c.CalLLCIndex < 0 || c.CalLLCIndex >= static_cast<int>(k.LLCStandards.size()))
            return false;
        llcName = k.LLCStandards[static_cast<size_t>(c.CalLLCIndex)].Name;
    }

    // 1.-3.
    if (step->BoxScan) ScanforTobrin1Click();
    // Empties the bar that PlaceProgress or the sweep before left at some width.
    ShapeProgress->resize(0, ShapeProgress->height());
    LError->hide();
    if (!eng.CheckDeviceReady()) {
        if (interactive)
            core::MessageBox("Error: Driver or connection problem!", "Error", core::mbOK,
                             core::PromptIcon::Error);
        return false;
    }

    // 4. Port byte.
    const int extra = eng.ExtraPortBits();
    int portByte = 0;
    bool setPort = true;
    // For a reflection standard, kind -1 leaves the port alone, ZELK_Mode 2 takes the transmission
    // setting and everything else takes the reflection setting. For the other standards the step's
    // own ReflectionSwitch flag decides.
    if (step->ReflectionStandard) {
        if (is.InstrumentKind == -1)
            setPort = false;
        else
            portByte = (is.ZELK_Mode == 2 ? pc.SwitchTrans : pc.SwitchRefl) + extra;
    } else {
        portByte = (step->ReflectionSwitch ? pc.SwitchRefl : pc.SwitchTrans) + extra;
    }
    if (setPort) eng.SetPortByte(portByte);

    // 5. Clock multipliers and the reflection/transmission switch.
    if (is.InstrumentKind >= 0) {
        if (is.DDSAutoMult) eng.ApplyFirstMultiplierRow();
        eng.SetS11S21Switch();
    }

    // 6. The box moves to the standard, or the user connects it. Esc while the box settles
    // ends the routine as Cancel on the prompt would.
    if (calBox().TobrinDLLLoaded && step->BoxPosition >= 0) {
        SetCalBoxPosition(step->BoxPosition);
        // Escape is noticed by comparing a counter. Presses from before this wait do not matter,
        // and one that arrives while WaitMs lets events run changes the value.
        const int escapes = escapes_;
        core::WaitMs(100);
        if (escapes_ != escapes) return false;
    } else if (interactive || step->AlwaysPrompt) {
        // A step marked AlwaysPrompt asks even when the caller wanted no prompts. The LLC text is
        // built at run time because it names the chosen standard.
        const std::string text = index == kStdLLC ? LLCPrompt(llcName) : step->Prompt;
        if (core::MessageBox(text, "Calibration", core::mbOKCancel) != core::mrOk) return false;
    }

    // 7. Brix detectors.
    if (step->ReflectionStandard)
        eng.SetBrixDetectors(brixRfIv, !brixRfIv);
    else
        eng.SetBrixDetectors(step->BrixTrans, step->BrixRefl);

    // 8. Masks; two-bridge mode measures reflection standards on path 0 with the receiver of
    // the selected direction.
    const bool rfIvMask =
        (is.InstrumentKind >= 0 && is.ZELK_Mode == 2) || (is.InstrumentKind == -1 && brixRfIv);
    int storePath = CurrentPath();
    int mask = StepMask(*step, storePath, rfIvMask);
    // The sweep itself runs on path 0 for both settings, while the bits belong to storePath. With
    // Reverse chosen, storePath is 2, CalDirection 0, the mask 2 and the port byte SwitchTrans
    // plus the extra bits; this byte replaces the one sent in step 4.
    if (is.InstrumentKind >= 0 && is.ZELK_Mode == 4 && step->ReflectionStandard) {
        storePath = RadioFWD->isChecked() ? 0 : 2;
        c.CalDirection = 0;
        eng.SetSweepDirection(0);
        if (RadioFWD->isChecked()) {
            mask = 1;
            eng.SetPortByte(pc.SwitchRefl + extra);
        } else {
            mask = 2;
            eng.SetPortByte(pc.SwitchTrans + extra);
        }
    }

    // 9. The group's correction stays out of the display while the raw standard is measured;
    // the sweep's end sets the bits again. The bits before are kept in case the sweep fails.
    eng.SetSweepMasks(mask);
    // From here on the buttons take no input, so a second standard cannot be started by hand
    // during the sweep. It also shows the progress bar when that is switched on.
    DisableCalForm();
    const size_t p = static_cast<size_t>(storePath);
    // Must be filled before SetBits below: it copies the words as they were, and
    // RestoreAfterFailedSweep has no other source for them.
    running_ = {true,          storePath, step->ClearMeasured, step->ClearActive, c.CalMeasured[p],
                c.CalActive[p]};
    SetBits(storePath, step->ClearMeasured, step->ClearActive);
    UpdateCalSchemes(c);
    c.CalMeasureKind = step->MeasureKind;

    // 10.
    if (is.ControlMode == 2) eng.SetUSBSwitchWord();
    eng.ShowSweeping();
    eng.InitSweep();
    return true;
}

// Brings back the bits that were set before the start and cleared by it, and leaves later changes
// to other bits alone. Saved 0x7, cleared 0x2 and now 0x5 gives 0x5 | (0x7 & 0x2) = 0x7; had the
// saved word been 0x5, nothing would be added. Active is dropped first, so a second call does
// nothing.
void TFormCalFull::RestoreAfterFailedSweep() {
    if (!running_.Active) return;
    running_.Active = false;
    CalibrationData& c = cal();
    const size_t p = static_cast<size_t>(running_.Path);
    c.CalMeasured[p] |= running_.SavedMeasured & running_.ClearedMeasured;
    c.CalActive[p] |= running_.SavedActive & running_.ClearedActive;
    UpdateCalSchemes(c);
}

// Runs at the end of single measurements as well as in a box run; a single one leaves at the
// BoxStep test after its bits are settled.
void TFormCalFull::BoxNextStep() {
    // The standard's sweep has ended. When its data could not be stored, the bits it cleared
    // come back: a failed sweep leaves the calibration as it was.
    bool failed = false;
    if (running_.Active) {
        failed = calSweepEngine().LastSweepFailed();
        if (failed) {
            RestoreAfterFailedSweep();
            UpdateCalStatus(false);
            UpdateCalLabel();
        }
        // After a good sweep this discards the saved bits, so a later start or close cannot bring
        // them back over the new result.
        running_.Active = false;
    }
    // While BoxWait runs, events are still handled. A message that arrives then must not advance
    // the run, because the waiting code starts the next standard itself.
    if (BoxStep == kNoBoxRun || boxWaiting_) return;
    // A box run goes on only over stored standards; ending with the success message over a
    // missing one would report a calibration that is not there.
    if (failed) {
        // Read before EndBoxRun, which overwrites BoxStep and with it the knowledge of which
        // standard failed.
        const BoxRunStep done = BoxRunStepOf(BoxStep);
        EndBoxRun();
        core::ShowMessage(BoxStandardNotMeasuredText(done.Standard));
        return;
    }
    // The run starts at step 0 with the short, which Tobrin1Click measures itself, so the first
    // message leads to step 1.
    BoxStep = static_cast<uint8_t>(BoxStep + 1);
    const BoxRunStep next = BoxRunStepOf(BoxStep);
    switch (next.Action) {
    case BoxRunAction::Measure:
        MeasureStandard(next.Standard, true);
        break;
    case BoxRunAction::HalfWay:
        if (engine::HasAutoTestSet()) {
            // The test set switches to the reverse path by itself.
            BoxSelectDirection(false);
            // False means the run was ended while waiting, for example by Escape; starting the
            // short then would revive a cancelled run. Otherwise this short opens the second half,
            // on the reverse path.
            if (!BoxWait(core::instrumentSettings().TestSetDelay)) return;
            MeasureStandard(kStdShort, true);
        } else {
            // The standards of a one-path analyzer serve both paths.
            EndBoxRun();
            core::ShowMessage(engine::IsSinglePathDevice() ? kBoxSuccessText : kBoxOneWayText);
        }
        break;
    case BoxRunAction::Done:
        EndBoxRun();
        core::ShowMessage(kBoxSuccessText);
        break;
    }
}

// ---- the calibration box -----------------------------------------------------------------

void TFormCalFull::ScanforTobrin1Click() {
    setWindowTitle(QStringLiteral("Full Calibration"));
    // A library left from an earlier scan is dropped first, so the test below describes the
    // present moment and not the last scan.
    if (calBox().TobrinDLLLoaded) UnloadTobrinDLL();
    const int index = PageControl1->indexOf(TabTobrin);
    // A library that loads is not enough, as the box itself may be missing; it is then unloaded at
    // the end. After a success it stays loaded, and the rest of the dialog reads TobrinDLLLoaded
    // as "a box is there".
    if (LoadTobrinDLL(CalBoxLibraryPath()) == 0 && CalBoxMounted()) {
        PageControl1->setTabVisible(index, true);
        setWindowTitle(QStringLiteral(
            "Full Calibration - The BOX Available. Press \"m\" key to run The BOX."));
        return;
    }
    PageControl1->setTabVisible(index, false);
    if (calBox().TobrinDLLLoaded) UnloadTobrinDLL();
}

// Step 0 stands for the short, which the caller starts. The filter is put on the application
// because the dialog is disabled during a sweep and a disabled window does not get key presses
// itself.
void TFormCalFull::BeginBoxRun() {
    BoxStep = 0;
    qApp->installEventFilter(this);
}

void TFormCalFull::EndBoxRun() {
    BoxStep = kNoBoxRun;
    qApp->removeEventFilter(this);
}

// Waits with events running and tells whether the run is still at the same step. Escape sets
// BoxStep to kNoBoxRun, so the result is false and the caller has to return without starting
// anything.
bool TFormCalFull::BoxWait(int ms) {
    const uint8_t step = BoxStep;
    boxWaiting_ = true;
    core::WaitMs(ms);
    boxWaiting_ = false;
    return BoxStep == step;
}

void TFormCalFull::BoxSelectDirection(bool forward) {
    if (forward) {
        RadioFWD->setChecked(true);
        RadioFWDClick();
    } else {
        RadioBWD->setChecked(true);
        RadioBWDClick();
    }
}

void TFormCalFull::Tobrin1Click() {
    // A second start while the first waits for the test set would measure twice at once.
    if (boxWaiting_ || measuring_) return;
    // Scans again even if a box was found on opening, since it may have been removed in the
    // meantime; without one the run does not start.
    ScanforTobrin1Click();
    if (!calBox().TobrinDLLLoaded) return;
    BeginBoxRun();
    // With an automatic test set both directions are measured in turn, so both are invalidated and
    // forward comes first. Otherwise there is a single pass, and the reflection and thru groups
    // are forgotten one after the other.
    if (engine::HasAutoTestSet()) {
        InvalidateCalibration();
        BoxSelectDirection(true);
        if (!BoxWait(core::instrumentSettings().TestSetDelay)) return;
    } else {
        ForgetReflectionStandards();
        ButtonInvalidateClick();
    }
    // Only the first standard is started here; BoxNextStep starts the others as each sweep ends.
    MeasureStandard(kStdShort, true);
}

// The row number is passed on as the box position: S, O, L and T are 0 to 3. The order of the
// entries in BuildControls therefore has to match the box.
void TFormCalFull::ComboBox1Change(int item) {
    SetCalBoxPosition(item);
}

// Runs every second but reads the box only while its tab is in front of a visible dialog, so a box
// in use for measuring is not queried for temperatures nobody sees.
void TFormCalFull::Timer1Timer() {
    if (!calBox().TobrinDLLLoaded || PageControl1->currentWidget() != TabTobrin || !isVisible())
        return;
    Label2->setText(QString::fromStdString(TemperatureText("Temperature", CalBoxTemperature(0))));
    Label3->setText(
        QString::fromStdString(TemperatureText("Reference Temperature", CalBoxTemperature(1))));
}

// Catches Escape during a box run while the dialog is disabled. An enabled dialog gets the key
// through keyPressEvent, and taking it here too would handle it twice. The widget test has to come
// before the cast, and the window test leaves keys for other windows, such as a prompt, alone.
bool TFormCalFull::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && BoxStep != kNoBoxRun && !isEnabled() &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        FormKeyPress('\x1b');
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool TFormCalFull::event(QEvent* e) {
    // The end of a sweep arrives as a window message wrapped in a Qt event. Other message numbers
    // are consumed without effect.
    if (e->type() == platform::WindowMessageEvent::eventType()) {
        auto* m = static_cast<platform::WindowMessageEvent*>(e);
        if (m->msg() == WM_CAL_STEP_DONE) BoxNextStep();
        return true;
    }
    return QDialog::event(e);
}

// ---- forgetting standards and switching groups --------------------------------------------

void TFormCalFull::ForgetBitsOfPath(int path, int clearMeasured, int clearActive) {
    SetBits(path, clearMeasured, clearActive);
    UpdateCalSchemes();
    UpdateCalStatus(false);
}

// Updating blocks clicks that arrive while the status is being written. The group number selects
// an Indicator, and ForgetBits says which measured and active bits depend on it, so one click can
// also switch off a correction built on that standard.
void TFormCalFull::ForgetIndicatorClick(int group) {
    if (Updating || group < 0 || group > 6) return;
    static constexpr std::array<Indicator, 7> indicators = {
        Indicator::Short,     Indicator::Open, Indicator::Load, Indicator::All,
        Indicator::Isolation, Indicator::Thru, Indicator::Match};
    const BitChange change = ForgetBits(indicators[static_cast<size_t>(group)]);
    const int k = CurrentPath();
    ForgetBitsOfPath(k, change.ClearMeasured, change.ClearActive);
    // A one-path instrument uses the same standards for both directions, so the other path loses
    // the same bits: k = 0 leads to 2 and k = 2 to 0.
    if (engine::IsSinglePathDevice())
        ForgetBitsOfPath(2 - k, change.ClearMeasured, change.ClearActive);
    UpdateCalLabel();
}

// Chooses the slot for the next LLC measurement and changes no data; a click on the "C" below the
// number is the one that forgets.
void TFormCalFull::LLCNumberClick(int slot) {
    if (Updating) return;
    cal().CalLLCIndex = slot;
    UpdateCalStatus(false);
}

void TFormCalFull::LLCIndicatorClick(int slot) {
    if (Updating || slot < 0 || slot >= kMaxLLCStandards) return;
    CalibrationData& c = cal();
    c.CalLLCIndex = slot;
    // Each slot has its own bit: slot 0 is kCalLLCBit0, slot 3 is that bit shifted left by three.
    const int bit = kCalLLCBit0 << slot;
    const int k = CurrentPath();
    // The data go as well as the bit, because the load refinement takes a non-empty array as the
    // sign that a standard was measured.
    c.CalLLC[static_cast<size_t>(k)][static_cast<size_t>(slot)].clear();
    ForgetBitsOfPath(k, bit, bit);
    if (engine::IsSinglePathDevice()) {
        c.CalLLC[static_cast<size_t>(2 - k)][static_cast<size_t>(slot)].clear();
        ForgetBitsOfPath(2 - k, bit, bit);
    }
    UpdateCalLabel();
}

// The group number follows the order of the switches in ShowCalStatus: reflection, isolation,
// thru, thru match. SwitchGroup gets the measured word too, so the new active word can depend on
// what was really measured.
void TFormCalFull::ApplyGroupSwitch(int group, bool checked) {
    if (Updating) return;
    static constexpr std::array<GroupSwitch, 4> groups = {
        GroupSwitch::Reflection, GroupSwitch::Isolation, GroupSwitch::Thru, GroupSwitch::ThruMatch};
    CalibrationData& c = cal();
    const int k = CurrentPath();
    // Worked out per path, because the two paths can have different standards measured.
    auto apply = [&](int path) {
        const size_t p = static_cast<size_t>(path);
        c.CalActive[p] = SwitchGroup(groups[static_cast<size_t>(group)], checked, c.CalActive[p],
                                     c.CalMeasured[p]);
        UpdateCalSchemes(c);
        UpdateCalStatus(false);
    };
    apply(k);
    // Without a test set the other direction follows the same switch.
    if (!core::instrumentSettings().TestSetAvailable) apply(2 - k);
    UpdateCalLabel();
}

void TFormCalFull::CheckRCalClick() {
    ApplyGroupSwitch(0, CheckRCal->isChecked());
}
void TFormCalFull::CheckCClick() {
    ApplyGroupSwitch(1, CheckC->isChecked());
}
void TFormCalFull::CheckTClick() {
    ApplyGroupSwitch(2, CheckT->isChecked());
}
void TFormCalFull::CheckTMClick() {
    ApplyGroupSwitch(3, CheckTM->isChecked());
}

void TFormCalFull::ButtonInvalidateClick() {
    CalibrationData& c = cal();
    const int k = CurrentPath();
    // Keeps the bits inside kKeepOnInvalidateThru and drops the rest, in the measured word as well
    // as the active one, so a dropped standard has to be measured again before its group can be
    // used.
    auto keep = [&](int path) {
        c.CalMeasured[static_cast<size_t>(path)] &= kKeepOnInvalidateThru;
        c.CalActive[static_cast<size_t>(path)] &= kKeepOnInvalidateThru;
    };
    keep(k);
    if (!core::instrumentSettings().TestSetAvailable) keep(2 - k);
    UpdateCalSchemes(c);
    UpdateCalStatus(false);
    UpdateCalLabel();
}

// ---- direction and correction schemes ------------------------------------------------------

void TFormCalFull::RadioFWDClick() {
    // Showing is set while ShowFormCalFull opens the dialog; a handler that runs then must not
    // move the sweep direction.
    if (Showing) return;
    calSweepEngine().ForwdClick();
    UpdateCalStatus(false);
}

void TFormCalFull::RadioBWDClick() {
    if (Showing) return;
    calSweepEngine().BackwdClick();
    UpdateCalStatus(false);
}

void TFormCalFull::RadioDisplayClick(int item) {
    // The id becomes the stored option, so a value outside the item list is dropped here and does
    // not reach code that indexes by it.
    if (Showing || item < 0 || item >= static_cast<int>(kCalOptDisplayItems.size())) return;
    cal().CalOptDisplay = item;
}

void TFormCalFull::RadioSParClick(int item) {
    if (Showing || item < 0 || item >= static_cast<int>(kCalOptSParItems.size())) return;
    cal().CalOptSPar = item;
}

// ---- status --------------------------------------------------------------------------------

void TFormCalFull::ShowCalStatus(const CalStatusView& v) {
    // Paints a finished view and decides nothing itself. The loops run over the widgets, so the
    // view needs an entry for each of the seven indicators, four switches and eight LLC slots.
    for (size_t g = 0; g < Shapes.size(); ++g) {
        Shapes[g]->setColor(v.IndicatorColor[g]);
        QPalette pal = MasterLabels[g]->palette();
        pal.setColor(QPalette::WindowText, ToQColor(v.MasterLabelColor[g]));
        MasterLabels[g]->setPalette(pal);
        // Keeps the colour number as it came, next to the palette entry converted from it.
        MasterLabels[g]->setProperty("calColor", static_cast<uint>(v.MasterLabelColor[g]));
    }
    const std::array<QCheckBox*, 4> switches = {CheckRCal, CheckC, CheckT, CheckTM};
    for (size_t s = 0; s < switches.size(); ++s) {
        switches[s]->setEnabled(v.SwitchEnabled[s]);
        // May run while the user is not involved; setChecked emits no clicked, so the group's
        // handler is not called.
        switches[s]->setChecked(v.SwitchChecked[s]);
    }
    for (size_t j = 0; j < LLCNumbers.size(); ++j) {
        const CalLLCSlotView& slot = v.LLC[j];
        QFont f = LStd->font();
        f.setBold(slot.Selected);
        f.setUnderline(slot.Selected);
        LLCNumbers[j]->setFont(f);
        LLCNumbers[j]->setToolTip(QString::fromStdString(slot.Hint));
        LLCNumbers[j]->setVisible(slot.Visible);
        LLCIndicators[j]->setVisible(slot.Visible);
        LLCIndicators[j]->setColor(slot.Color);
    }
    if (v.ErrorVisible) {
        LError->show();
        LError->setText(QString::fromStdString(v.ErrorText));
    } else {
        LError->hide();
    }
}

// The bar is visible just while the dialog is disabled, which is the time a sweep runs, and only
// if progress bars are switched on.
void TFormCalFull::SetCalFormEnabled(bool enable) {
    setEnabled(enable);
    ShapeProgress->setVisible(engine::sweepGrid().ProgressBarOn && !enable);
}

// ---- master calibration and files ----------------------------------------------------------

void TFormCalFull::MasterCalibrationOff1Click() {
    CalibrationData& c = cal();
    c.MasterCalLoaded = false;
    LFCal->clear();
    c.MasterCalActive = {0, 0};
    c.MasterCalMeasured = {0, 0};
    c.MasterCalFreq.clear();
    // Paths 1 and 3 belong to the master calibration. Paths 0 and 2, the current one, are not
    // touched, and the file on disk stays too.
    c.CalActive[1] = c.CalActive[3] = 0;
    c.CalMeasured[1] = c.CalMeasured[3] = 0;
    UpdateCalSchemes(c);
    UpdateCalStatus(false);
    UpdateCalLabel();
}

void TFormCalFull::DeleteMasterCalibration1Click() {
    // A failed deletion is reported and does not stop the rest: the master calibration is switched
    // off in memory in either case.
    try {
        DeleteMasterCal(core::settingsSession().MasterCalFileName);
    } catch (const std::exception& e) {
        core::ShowMessage(std::string("Could not delete the master calibration: ") + e.what());
    }
    LFCal->clear();
    MasterCalibrationOff1Click();
}

// Asks first because the bits cannot be brought back. A box run calls InvalidateCalibration
// directly and so does not ask.
void TFormCalFull::InvalidateCalibration1Click() {
    if (core::MessageBox("Do you really want to INVALIDATE the current calibration?", "Warning",
                         core::mbOKCancel, core::PromptIcon::Warning) == core::mrOk)
        InvalidateCalibration();
}

void TFormCalFull::SaveasMCClick() {
    CalibrationData& c = cal();
    // Looks at the low 16 bits only. The LLC bits lie above them, as ClearLLCMeasurements shows,
    // so a path with nothing but LLC standards does not count as a calibration.
    if ((c.CalMeasured[0] & 0xFFFF) == 0 && (c.CalMeasured[2] & 0xFFFF) == 0) {
        core::ShowMessage("No valid calibration to convert to a mastercal!\rAborting!");
        return;
    }
    namespace fs = std::filesystem;
    const std::string folder = platform::ProgramFolder();
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        return s;
    };
    static constexpr std::array<const char*, 6> reserved = {"zelk.cal", "zkeb.cal", "zk2b.cal",
                                                            "zkiv.cal", "sa.cal",   "brix.cal"};
    core::FileRequest req;
    req.defaultExt = "cal";
    req.filter = "Calibration files (*.cal)|*.cal";
    req.initialDir = folder;
    req.mustExist = false;
    std::string chosen;
    std::string name;
    // Asks again until both the name and the folder pass. Cancelling leaves before any setting is
    // changed. Both tests run on each round, so a choice that fails twice is reported twice.
    for (;;) {
        req.fileName = core::settingsSession().MasterCalFileName.empty()
                           ? std::string("MasterCal")
                           : core::settingsSession().MasterCalFileName;
        if (!core::prompt().saveFile(req, chosen) || chosen.empty()) return;
        const fs::path path(chosen);
        name = path.filename().string();
        const bool isReserved =
            std::find(reserved.begin(), reserved.end(), lower(name)) != reserved.end();
        if (isReserved)
            core::MessageBox("Reserved filename! Select a different name!", "Error", core::mbOK,
                             core::PromptIcon::Error);
        // Makes two spellings of one folder equal: "/Prog/./Data/" and "/prog/data" both become
        // "/prog/data". The size test keeps the root "/" from being cut to nothing.
        auto normal = [&](const std::string& d) {
            std::string n = fs::path(d).lexically_normal().string();
            while (n.size() > 1 && n.back() == '/')
                n.pop_back();
            return lower(n);
        };
        // A name without a folder counts as lying in the program folder.
        const std::string dir = path.has_parent_path() ? path.parent_path().string() : folder;
        const bool wrongFolder = normal(dir) != normal(folder);
        if (wrongFolder)
            core::MessageBox("Illegal Directory!\rMust be " + folder, "Error", core::mbOK,
                             core::PromptIcon::Error);
        if (!isReserved && !wrongFolder) break;
    }
    // Only the bare name is stored, which is why the loop above insists on the program folder: the
    // full path is put together from that folder and this name.
    core::settingsSession().MasterCalFileName = name;
    core::InstrumentSettings& is = core::instrumentSettings();
    // The name is also kept in the setting of the current instrument or mode, so each can have its
    // own master calibration. A ZELK_Mode outside 0 to 4 changes the session's name only.
    if (is.InstrumentKind == -1) {
        core::brixSettings().MasterCalFile = name;
    } else {
        switch (is.ZELK_Mode) {
        case 0:
            is.ZELK_MasterCal = name;
            break;
        case 1:
            is.ZKEB_MasterCal = name;
            break;
        case 2:
            is.ZKIV_MasterCal = name;
            break;
        case 3:
            is.SA_MasterCal = name;
            break;
        case 4:
            is.ZK2B_MasterCal = name;
            break;
        default:
            break;
        }
    }
    // Takes the master calibration over in memory before the file is written. The label reports it
    // as activated only when writing succeeded.
    StoreMasterCalibration();
    if (WriteCalFile((fs::path(folder) / name).string(), "MasterCal FormCalFull"))
        LFCal->setText(QStringLiteral("Master Calibration Activated"));
    UpdateCalStatus(false);
}

void TFormCalFull::LoadCalClick() {
    RetrieveCalibration1Click();
    // The kit label is read anew, since loading a calibration may have changed the kit.
    LKit->setText(QString::fromStdString(KitLabelText()));
}

void TFormCalFull::SaveCalClick() {
    SaveCalibration1Click();
}

void TFormCalFull::LoadMCClick() {
    // pending: TFormSetUp.Button2Click of the set-up dialog loads a master calibration
    LFCal->setText(cal().MasterCalLoaded ? QStringLiteral("Master Calibration Activated")
                                         : QString());
    LKit->setText(QString::fromStdString(KitLabelText()));
}

void TFormCalFull::LoadKitClick() {
    // The settings dialog owns the loading and saving of kits. It is created here when nobody has
    // opened it yet, and its button handler is called without showing it.
    if (!FormCalSettings()) CreateFormCalSettings();
    FormCalSettings()->BLoadClick();
    LKit->setText(QString::fromStdString(KitLabelText()));
}

void TFormCalFull::SaveKitClick() {
    if (!FormCalSettings()) CreateFormCalSettings();
    FormCalSettings()->BSaveClick();
}

void TFormCalFull::Info1Click() {
    core::ShowMessage("Cal Kit:\r\r" + kit().CalStdName + "\r\r" + kit().CalStdComment);
}

void TFormCalFull::Exit1Click() {
    // Goes through closeEvent and so through FormClose, which gives the overridden settings back.
    close();
}

// ---- keys ----------------------------------------------------------------------------------

void TFormCalFull::keyPressEvent(QKeyEvent* e) {
    // Taken before QDialog sees it, because Escape here also has to end a box run and stop the
    // sweep.
    if (e->key() == Qt::Key_Escape) {
        FormKeyPress('\x1b');
        return;
    }
    const QString t = e->text();
    // Limits the cast to ASCII; a wider character would be cut to an unrelated char. Enter also
    // arrives here as a control character and ends in the default branch, so it does not reach
    // QDialog.
    if (t.size() == 1 && t.at(0).unicode() < 128) {
        FormKeyPress(static_cast<char>(t.at(0).unicode()));
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFormCalFull::FormKeyPress(char key) {
    switch (key) {
    case '\x1b':
        // Counted before anything else, so a MeasureStandard waiting for the box sees the press
        // and gives up. Ending the run makes a pending BoxWait return false in the same way.
        ++escapes_;
        if (BoxStep != kNoBoxRun) EndBoxRun();
        // Closing hides the dialog but does not delete it, so the code after it, and a routine
        // still waiting further up the stack, can go on using the object.
        close();
        calSweepEngine().RequestSweepStop();
        break;
    case 'M':
        if (calBox().TobrinDLLLoaded) Tobrin1Click();
        break;
    case 'm':
        SaveasMCClick();
        break;
    case 'a':
        SaveCalClick();
        break;
    case 's':
        ButtonShortClick();
        break;
    case 'o':
        ButtonOpenClick();
        break;
    case 'l':
        ButtonLoadClick();
        break;
    case 't':
        ButtonThruClick();
        break;
    case 'r':
        ButtonMatchClick();
        break;
    case 'c':
        ButtonIsoClick();
        break;
    case '<':
        // setChecked does not emit clicked, so the handler is called by hand to change the
        // direction.
        RadioBWD->setChecked(true);
        RadioBWDClick();
        break;
    case '>':
        RadioFWD->setChecked(true);
        RadioFWDClick();
        break;
    default:
        break;
    }
}

// ---- routines for the rest of the program ------------------------------------------------

TFormCalFull* FormCalFull() {
    return g_form;
}

// Without a dialog, forward is assumed.
bool CalForwardSelected() {
    return !g_form || g_form->RadioFWD->isChecked();
}

// For callers outside the dialog. With prompt false the connection error is not shown and only the
// return value tells of it, but steps marked AlwaysPrompt still ask. True means started, as in
// MeasureStandard.
bool MeasureCalStandard(int index, bool prompt) {
    if (index < 0 || index > kStdThruMatch || !g_form) return false;
    return g_form->MeasureStandard(index, prompt);
}

// Clears the bits of both directions of the current calibration and leaves the measured arrays in
// place. The master calibration in paths 1 and 3 stays.
void InvalidateCalibration() {
    CalibrationData& c = cal();
    c.CalActive[0] = c.CalActive[2] = 0;
    c.CalMeasured[0] = c.CalMeasured[2] = 0;
    UpdateCalStatus(false);
    UpdateCalSchemes(c);
    UpdateCalLabel();
    // The name no longer describes what is in memory.
    calFileState().LastCalName.clear();
}

namespace {
// Only the active bits go. The measured bits stay, so a group switched off this way can be
// switched on again without measuring.
void ClearInCurrentPaths(int bits) {
    CalibrationData& c = cal();
    c.CalActive[0] &= ~bits;
    c.CalActive[2] &= ~bits;
    UpdateCalSchemes(c);
    UpdateCalStatus(false);
}
} // namespace

void ReflectionCalOff() {
    ClearInCurrentPaths(kCalReflectionSet);
}
void ThruCalOff() {
    ClearInCurrentPaths(kCalThruAndMatch);
}
void IsolationCalOff() {
    ClearInCurrentPaths(kCalIsolationBit);
}

void ClearLLCMeasurements() {
    CalibrationData& c = cal();
    // Covers all four paths, the master calibration included. The mask keeps the low 16 bits and
    // removes the LLC bits above them: 0x30007 becomes 0x0007.
    for (size_t k = 0; k < 4; ++k) {
        c.CalMeasured[k] &= 0xFFFF;
        c.CalActive[k] &= 0xFFFF;
    }
    UpdateCalStatus(false);
}

void ForgetReflectionStandards() {
    // Group 3 is the "all" indicator, so this does the same as a click on it, including the other
    // path of a one-path instrument.
    if (g_form) g_form->ForgetIndicatorClick(3);
}

bool AnyLLCStandardOn() {
    const CalKit& k = kit();
    return std::any_of(k.LLCStandards.begin(), k.LLCStandards.end(),
                       [](const T_LLC_Pars& p) { return p.on; });
}

void DisableCalForm() {
    if (g_form) g_form->SetCalFormEnabled(false);
}

void EnableCalForm() {
    if (g_form) g_form->SetCalFormEnabled(true);
}

void ShowFormCalFull() {
    TFormCalFull* d = g_form;
    if (!d) return;
    // Set around show(), which runs FormShow and FormActivate at once, so the direction handlers
    // stay quiet while the controls are being filled.
    d->Showing = true;
    d->show();
    d->raise();
    d->Showing = false;
    // Graph updates are allowed while the dialog is open, whatever the setting was; FormClose puts
    // the saved value back.
    d->SavedNoGraphUpdate = engine::sweepGrid().NoGraphUpdate;
    d->HasSavedNoGraphUpdate = true;
    engine::sweepGrid().NoGraphUpdate = false;
    d->LError->hide();
    if (cal().CalDirection == 0)
        d->RadioFWD->setChecked(true);
    else
        d->RadioBWD->setChecked(true);
    // The dialog is the only window that takes input until it closes.
    DisableOtherForms(d);
}

// A second call keeps the existing dialog. g_form is set before FormCreate runs, so routines
// reached from there already find the instance.
void CreateFormCalFull() {
    if (g_form) return;
    g_form = new TFormCalFull();
    g_form->FormCreate();
}

// May be called without a dialog, as deleting null does nothing. Resetting the pointer makes later
// calls of the routines above return early instead of using a deleted object.
void DestroyFormCalFull() {
    delete g_form;
    g_form = nullptr;
}

} // namespace calibration
